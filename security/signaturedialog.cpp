/*
 * Lets the user choose a signing certificate and design the visible signature beside a live
 * preview. The controls push each appearance setting into the preview through their signals, and
 * the preview later paints the field's appearance stream, so what is shown is also what is
 * written. Settings and named presets are read from GlobalSettings in the constructor and written
 * back on save, delete and sign. The certificate list is empty until LoadIdentities runs. Once
 * pb_sign has selected a certificate and accepted the dialog, SignDocumentAs passes the signature,
 * the texts and a drawing callback to SignDocumentFile.
 */
#include "security/signaturedialog.h"

#include <algorithm>

#include <QComboBox>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"
#include "app/widgets/qrtfcombobox.h"
#include "app/widgets/qtcolorcombobox.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/paint/pdfpaintdevice.h"
#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "platform/crypto/certificate.h"
#include "platform/crypto/certificatedialog.h"
#include "security/certificatemanager.h"
#include "security/securityprompts.h"
#include "security/texteditdlg.h"
#include "security/widgetsignature.h"

namespace {

// The Sign As entries keep the index of their certificate record under this role (the rich text
// takes Qt::UserRole).
constexpr int kRecordRole = Qt::UserRole + 1;

// The colour of the GOST layout, offered as border colour 18 in a Russian interface.
const QColor kGostColor(61, 51, 179);

// Preview pixels per page unit: 1.33 on a screen of up to 96 dots per inch.
double PreviewScale(const QWidget* widget) {
    // The scale grows with the screen's density: 96 dots per inch give 1.33, and 144 give 144 / 96
    // * 1.33 = 1.995.
    const double dpi = widget->logicalDpiX();
    return dpi < 97 ? 1.33 : dpi / 96.0 * 1.33;
}

// Whether the interface is Russian: "lang" "ru_ru", or "default" on a Russian system.
bool RussianInterface() {
    // A setting that is absent counts as "default" and so follows the system. The locale name
    // includes the country, so only ru_RU matches there, not Russian as used in another country.
    const QString lang = GlobalSettings::Instance()->Value(QStringLiteral("lang"), QStringLiteral("default")).toString();
    return lang == QLatin1String("ru_ru") ||
           (lang == QLatin1String("default") && QLocale::system().name() == QLatin1String("ru_RU"));
}

}  // namespace

// The order matters: widgets first, then the preview, then the connections, then the date format
// and the stored settings. The restored values thus reach the preview through the same slots as
// the user's clicks. The empty QPDFSignature made here gives the slots a valid object to ask
// before LoadIdentities replaces it.
SignatureDialog::SignatureDialog(QWidget* parent, const SignatureFieldLook& field)
    : QDialog(parent), signature_(new QPDFSignature), field_(field) {
    setWindowTitle(tr("Signature Properties"));
    auto* layout = new QVBoxLayout(this);

    auto* signGroup = new QGroupBox(this);
    signGroup->setObjectName(QStringLiteral("groupBox_5"));
    auto* identityRow = new QHBoxLayout(signGroup);
    signAs_ = new QRTFComboBox(signGroup);
    signAs_->setObjectName(QStringLiteral("comboBox_signAs"));
    info_ = new QPushButton(tr("Info"), signGroup);
    info_->setObjectName(QStringLiteral("pushButton_info"));
    auto* manager = new QPushButton(tr("Certificate &Manager..."), signGroup);
    manager->setObjectName(QStringLiteral("pushButton_certificateManager"));
    auto* signAsLabel = new QLabel(tr("Sign &As"), signGroup);
    signAsLabel->setObjectName(QStringLiteral("label_2"));
    // The buddy makes the label's mnemonic key move the focus to the certificate list.
    signAsLabel->setBuddy(signAs_);
    identityRow->addWidget(signAsLabel);
    identityRow->addWidget(signAs_, 1);
    identityRow->addWidget(info_);
    identityRow->addWidget(manager);
    layout->addWidget(signGroup);

    auto* presetGroup = new QGroupBox(tr("Saved Settings"), this);
    presetGroup->setObjectName(QStringLiteral("groupBox_settings"));
    auto* presetRow = new QHBoxLayout(presetGroup);
    presets_ = new QComboBox(presetGroup);
    presets_->setObjectName(QStringLiteral("comboBox_name"));
    presets_->setMinimumWidth(250);
    // Entry 0 stays "None". The preset at saved_[i] sits at combo index i + 1, and the methods
    // that add, delete or apply presets rely on that offset.
    presets_->addItem(tr("None"));
    deletePreset_ = new QPushButton(tr("Delete"), presetGroup);
    deletePreset_->setObjectName(QStringLiteral("pushButton_del"));
    deletePreset_->setEnabled(false);
    auto* savePreset = new QPushButton(tr("Save"), presetGroup);
    savePreset->setObjectName(QStringLiteral("pushButton_save"));
    presetRow->addWidget(presets_, 1);
    presetRow->addWidget(deletePreset_);
    presetRow->addWidget(savePreset);
    layout->addWidget(presetGroup);

    auto* textGroup = new QGroupBox(tr("Text For Signing"), this);
    textGroup->setObjectName(QStringLiteral("groupBox_3"));
    auto* form = new QFormLayout(textGroup);
    reason_ = new QComboBox(textGroup);
    reason_->setObjectName(QStringLiteral("comboBox_reason"));
    reason_->setEditable(true);
    // The blank first entry lets the user go without a reason, which hides that line in the
    // preview. The combo is editable, so the other entries are only suggestions.
    reason_->addItems({QString(), tr("I am the author of this document"), tr("I have reviewed this document"),
                       tr("I am approving this document"),
                       tr("I attest to the accuracy and integrity of this document"),
                       tr("I agree to specified parts of this document")});
    form->addRow(tr("&Reason"), reason_);
    location_ = new QLineEdit(textGroup);
    location_->setObjectName(QStringLiteral("lineEdit_location"));
    form->addRow(tr("&Location"), location_);
    layout->addWidget(textGroup);
    lock_ = new QCheckBox(tr("Lock document after signing"), this);
    lock_->setObjectName(QStringLiteral("checkBox_lock"));
    layout->addWidget(lock_);

    // Appearance: the preview and its settings.
    auto* previewFrame = new QWidget(this);
    previewFrame->setObjectName(QStringLiteral("frame_preview"));
    auto* previewLayout = new QHBoxLayout(previewFrame);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    auto* previewGroup = new QGroupBox(tr("Signature Preview"), previewFrame);
    previewGroup->setObjectName(QStringLiteral("groupBox_preview"));
    auto* previewGroupLayout = new QVBoxLayout(previewGroup);
    auto* scroll = new QScrollArea(previewGroup);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setAlignment(Qt::AlignCenter);
    previewGroupLayout->addWidget(scroll);
    previewLayout->addWidget(previewGroup, 1);
    auto* settingsGroup = new QGroupBox(tr("Appearance Settings"), previewFrame);
    settingsGroup->setObjectName(QStringLiteral("groupBox_4"));
    auto* settingsLayout = new QVBoxLayout(settingsGroup);
    auto* tabs = new QTabWidget(settingsGroup);
    tabs->setObjectName(QStringLiteral("tabWidget_options"));
    settingsLayout->addWidget(tabs);
    previewLayout->addWidget(settingsGroup, 1);
    layout->addWidget(previewFrame, 1);

    auto* textTab = new QWidget(tabs);
    auto* textTabLayout = new QVBoxLayout(textTab);
    // The button is hidden again at the end of the constructor unless the interface is Russian.
    gost_ = new QPushButton(QString::fromUtf8("Формат  по ГОСТу"), textTab);
    gost_->setObjectName(QStringLiteral("pushButton_RusGOSTFormat"));
    textTabLayout->addWidget(gost_);
    showText_ = new QGroupBox(tr("Show Text"), textTab);
    showText_->setObjectName(QStringLiteral("groupBox_text"));
    showText_->setCheckable(true);
    showText_->setChecked(true);
    auto* showTextLayout = new QGridLayout(showText_);
    // Nothing is connected when this sets the check mark, so no slot runs. The starting states
    // given here last only until ReadSettings applies the stored ones.
    auto box = [this](const QString& text, const char* name, bool checked, QWidget* parent) {
        auto* b = new QCheckBox(text, parent);
        b->setObjectName(QLatin1String(name));
        b->setChecked(checked);
        return b;
    };
    showName_ = box(tr("Name"), "checkBox_text_name", true, showText_);
    showSignedBy_ = box(tr("Signed By"), "checkBox_text_signedBy", true, showText_);
    showDate_ = box(tr("Date /Time"), "checkBox_text_date", false, showText_);
    showEmail_ = box(tr("E-mail"), "checkBox_text_email", true, showText_);
    custom_ = box(tr("Custom"), "checkBox_text_custom", false, showText_);
    editText_ = new QPushButton(tr("Edit"), showText_);
    editText_->setObjectName(QStringLiteral("pushButton_text"));
    editText_->setEnabled(false);
    dateFormats_ = new QComboBox(showText_);
    dateFormats_->setObjectName(QStringLiteral("comboBox_date"));
    dateFormats_->setEditable(true);
    // The entries show translated formats in the order of SignatureDateFormats, so that a combo
    // index leads back to the untranslated format in FormatTextDateTime.
    for (const QString& format : SignatureDateFormats())
        dateFormats_->addItem(tr(format.toLatin1().constData()));
    showTextLayout->addWidget(showName_, 0, 0);
    showTextLayout->addWidget(showSignedBy_, 0, 1);
    showTextLayout->addWidget(showDate_, 1, 0);
    showTextLayout->addWidget(showEmail_, 1, 1);
    showTextLayout->addWidget(custom_, 2, 0);
    showTextLayout->addWidget(editText_, 2, 1);
    showTextLayout->addWidget(new QLabel(tr("Date Format"), showText_), 3, 0);
    showTextLayout->addWidget(dateFormats_, 3, 1);
    textTabLayout->addWidget(showText_);
    textTabLayout->addStretch();
    tabs->addTab(textTab, tr("Text"));

    auto* borderTab = new QWidget(tabs);
    auto* borderTabLayout = new QVBoxLayout(borderTab);
    border_ = new QGroupBox(tr("Show Border"), borderTab);
    border_->setObjectName(QStringLiteral("groupBox_border"));
    border_->setCheckable(true);
    border_->setChecked(false);
    auto* borderLayout = new QVBoxLayout(border_);
    rounded_ = box(tr("Rounded Border"), "checkBox_rounded_border", false, border_);
    borderColor_ = new QtColorComboBox(border_);
    borderColor_->setObjectName(QStringLiteral("comboBox_border_color"));
    borderColor_->AddStandardColors(true);
    borderLayout->addWidget(rounded_);
    borderLayout->addWidget(borderColor_);
    borderTabLayout->addWidget(border_);
    borderTabLayout->addStretch();
    tabs->addTab(borderTab, tr("Border"));

    auto* imageTab = new QWidget(tabs);
    auto* imageTabLayout = new QVBoxLayout(imageTab);
    image_ = new QGroupBox(tr("Show Image"), imageTab);
    image_->setObjectName(QStringLiteral("checkBox_image"));
    image_->setCheckable(true);
    image_->setChecked(false);
    auto* imageLayout = new QGridLayout(image_);
    stretch_ = box(tr("Stretch Image"), "checkBox_stretch", true, image_);
    imagePath_ = new QLineEdit(image_);
    imagePath_->setObjectName(QStringLiteral("lineEdit_image"));
    // The path changes only through the browse button or a preset, never by typing.
    imagePath_->setReadOnly(true);
    auto* browse = new QToolButton(image_);
    browse->setObjectName(QStringLiteral("toolButton_browse"));
    browse->setText(QStringLiteral("..."));
    imageLayout->addWidget(stretch_, 0, 0, 1, 2);
    imageLayout->addWidget(imagePath_, 1, 0);
    imageLayout->addWidget(browse, 1, 1);
    imageTabLayout->addWidget(image_);
    imageTabLayout->addStretch();
    tabs->addTab(imageTab, tr("Image"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The button box's accepted signal is left unconnected. A click goes to pb_sign, which closes
    // the dialog only if the key can be used.
    sign_ = buttons->addButton(tr("&Sign"), QDialogButtonBox::AcceptRole);
    sign_->setObjectName(QStringLiteral("pushButton_sign"));
    layout->addWidget(buttons);

    // The preview, as large as the field at the screen's scale.
    preview_ = new WidgetSignature(scroll, nullptr, false, field_.visible);
    preview_->SetTextFont(field_.fontName, field_.textColor.isValid() ? field_.textColor : QColor(Qt::black));
    // The preview is the field's size times the scale: a field of 200 by 100 units at 1.33 gives
    // 266 by 133 pixels. An invisible field hides the whole frame but keeps a small preview,
    // because the slots and the settings code call it without testing for one.
    if (field_.visible) {
        scale_ = PreviewScale(this);
        preview_->SetScale(scale_);
        preview_->setFixedSize(int(std::lround(field_.size.width() * scale_)),
                               int(std::lround(field_.size.height() * scale_)));
    } else {
        previewFrame->hide();
        scale_ = 1;
        preview_->setFixedSize(10, 10);
    }
    // The scroll area takes ownership of the preview. Its minimum size follows the preview up to
    // 640 by 400 and it scrolls beyond that; a preview of 266 by 133 asks for 270 by 137.
    scroll->setWidget(preview_);
    // The whole preview shows where the screen allows.
    if (field_.visible)
        scroll->setMinimumSize(std::min(preview_->width() + 4, 640), std::min(preview_->height() + 4, 400));

    connect(sign_, &QPushButton::clicked, this, &SignatureDialog::pb_sign);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(manager, &QPushButton::clicked, this, &SignatureDialog::ShowCertificateManager);
    connect(info_, &QPushButton::clicked, this, [this] {
        // With nothing chosen currentData is an invalid variant and toInt gives 0, which is a
        // valid record number. The test of currentIndex keeps record 0 from being shown in that
        // case.
        const int index = signAs_->currentData(kRecordRole).toInt();
        if (signAs_->currentIndex() < 0 || index < 0 || index >= signature_->GetCertificates().size())
            return;
        CertificateDialog dialog(signature_->GetCertificates().at(index).certificate, {}, this);
        dialog.exec();
    });
    connect(signAs_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        updateButtons();
        comboBox_singAs(signAs_->currentIndex());
    });
    connect(reason_, &QComboBox::editTextChanged, this, &SignatureDialog::comboBox_reason);
    // Both groups and the stretch box end in one slot that rereads the controls. ToNone comes
    // first, as the settings then no longer match the chosen preset. Reason, location, lock and
    // date format do not call it, so changing them leaves the preset selected.
    for (QWidget* w : {static_cast<QWidget*>(image_), static_cast<QWidget*>(showText_)})
        connect(qobject_cast<QGroupBox*>(w), &QGroupBox::toggled, this, [this](bool on) {
            ToNone();
            comboBox_textImageChecked(on);
        });
    connect(stretch_, &QCheckBox::toggled, this, [this](bool on) {
        ToNone();
        comboBox_textImageChecked(on);
    });
    connect(browse, &QToolButton::clicked, this, &SignatureDialog::toolButton_browse);
    connect(editText_, &QPushButton::clicked, this, &SignatureDialog::pushButton_text);
    connect(custom_, &QCheckBox::toggled, this, [this](bool on) {
        ToNone();
        checkBox_text_custom(on);
    });
    // These boxes differ only in the preview setter they drive, so one table and one loop connect
    // them. The setter is copied into the lambda because `show` ends with each turn of the loop.
    const QList<QPair<QCheckBox*, void (WidgetSignature::*)(bool)>> shows = {
        {showName_, &WidgetSignature::SetShowName},
        {showSignedBy_, &WidgetSignature::SetShowSignedBy},
        {showEmail_, &WidgetSignature::SetShowEmail},
        {showDate_, &WidgetSignature::SetShowDate},
        {rounded_, &WidgetSignature::SetRoundedBorder}};
    for (const auto& show : shows) {
        auto setter = show.second;
        connect(show.first, &QCheckBox::toggled, this, [this, setter](bool on) {
            ToNone();
            (preview_->*setter)(on);
        });
    }
    connect(border_, &QGroupBox::toggled, this, [this](bool on) {
        ToNone();
        preview_->SetShowBorder(on);
    });
    // Code that sets the colour index itself calls SetBorderColor right after, so it does not
    // depend on this signal.
    connect(borderColor_, &QtColorComboBox::activated, this, [this](const QColor&) {
        ToNone();
        preview_->SetBorderColor(borderColor_->CurrentColor());
    });
    connect(gost_, &QPushButton::clicked, this, &SignatureDialog::SetRusGOSTFormat);
    // Before a certificate is chosen there is nothing to reformat, and comboBox_singAs calls
    // FormatTextDateTime on the first choice anyway. A pick from the list can raise both this
    // signal and the text signal below; the second run just sets the same texts again.
    connect(dateFormats_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        if (certificateUsed_)
            FormatTextDateTime();
    });
    connect(dateFormats_, &QComboBox::currentTextChanged, this, [this](const QString&) {
        if (certificateUsed_)
            FormatTextDateTime();
    });

    gost_->hide();
    russian_ = RussianInterface();
    // This has to precede ReadSettings: ReadPreset falls back on dateFormat_ when no format is
    // stored, and ApplyPreset checks a stored border colour against the number of colours in the
    // list.
    if (russian_) {
        SelectDateFormat(QStringLiteral("dd.MM.yyyy"));
        gost_->show();
        // Presets keep the border colour as an index and SetRusGOSTFormat selects 18 by number, so
        // this position must not move.
        borderColor_->InsertColor(18, kGostColor, QString::fromUtf8("Подпись"));
    } else {
        SelectDateFormat(QStringLiteral("MM.dd.yyyy"));
    }
    ReadSettings();
    // Connected after ReadSettings, which calls comboBox_name itself. The activated signal comes
    // only from the user, so setCurrentIndex in the preset code does not apply a preset.
    connect(presets_, QOverload<int>::of(&QComboBox::activated), this, &SignatureDialog::comboBox_name);
    connect(deletePreset_, &QPushButton::released, this, &SignatureDialog::pushButton_del);
    connect(savePreset, &QPushButton::released, this, &SignatureDialog::pushButton_save);
    comboBox_textImageChecked(false);
    tabs->setCurrentIndex(0);
    updateButtons();
    signAs_->setFocus();
}

SignatureDialog::~SignatureDialog() = default;

// Rebuilds the signature object and the list from scratch, and leaves nothing chosen. References
// to records of the former signature_ are invalid afterwards.
void SignatureDialog::LoadIdentities() {
    signature_.reset(new QPDFSignature);
    signature_->LoadCertificates(true);
    // A combo box selects its first item by itself when one is added to an empty list. With
    // signals blocked, neither that nor clear() reaches comboBox_singAs.
    signAs_->blockSignals(true);
    signAs_->clear();
    const QList<SigningCertificateInfo>& records = signature_->GetCertificates();
    for (int i = 0; i < records.size(); ++i) {
        const SigningCertificateInfo& record = records.at(i);
        // Records without an identity file are left out, so list positions and record numbers
        // drift apart. If record 1 of 0, 1 and 2 is skipped, entries 0 and 1 carry the numbers 0
        // and 2 under kRecordRole.
        if (record.identityPath.isEmpty())
            continue;
        // The label is the common name, or the whole subject when there is none, followed by the
        // e-mail address in angle brackets if the record has one.
        QString text = record.text(SigningCertificateInfo::CommonName);
        if (text.isEmpty())
            text = record.text(SigningCertificateInfo::Subject);
        const QString email = record.text(SigningCertificateInfo::Email);
        if (!email.isEmpty())
            text += QStringLiteral(" <") + email + QLatin1Char('>');
        // The list shows the record's rich-text summary (its names escaped); the closed box
        // the label.
        signAs_->AddRichTextItem(text, record.text(SigningCertificateInfo::Description));
        signAs_->setItemData(signAs_->count() - 1, i, kRecordRole);
    }
    // No entry is preselected, so the user must choose one before signing. The signals are still
    // blocked here, hence the direct call of updateButtons.
    signAs_->setCurrentIndex(-1);
    signAs_->blockSignals(false);
    updateButtons();
}

// Counts the listed entries, which can be fewer than the records of signature_.
int SignatureDialog::IdentityCount() const {
    return signAs_->count();
}

// Blanks at the ends are dropped for the signature, while CollectSettings stores the text as
// typed.
QString SignatureDialog::Reason() const {
    return reason_->currentText().trimmed();
}

QString SignatureDialog::Location() const {
    return location_->text().trimmed();
}

bool SignatureDialog::LockFields() const {
    return lock_->isChecked();
}

// Sign and Info both need a chosen entry; a current index of -1 turns them off.
void SignatureDialog::updateButtons() {
    const bool chosen = signAs_->currentIndex() >= 0;
    sign_->setEnabled(chosen);
    info_->setEnabled(chosen);
}

// ---- the chosen certificate --------------------------------------------------------------------

void SignatureDialog::comboBox_singAs(int index) {
    // An index of -1 becomes record -1 and returns before anything changes. Nor does a choice
    // count while a preset is being applied.
    const int record = index >= 0 ? signAs_->itemData(index, kRecordRole).toInt() : -1;
    if (applyingPreset_ || record < 0 || record >= signature_->GetCertificates().size())
        return;
    // From now on changes of the date format reach the preview; the flag is not reset in this
    // file.
    certificateUsed_ = true;
    const SigningCertificateInfo& info = signature_->GetCertificates().at(record);
    QString name = info.text(SigningCertificateInfo::Name);
    if (name.isEmpty())
        name = info.text(SigningCertificateInfo::Subject);
    // The positions in certificate_ are fixed: 0 and 1 the name, 2 the e-mail address, 3 the
    // serial number, 4 the organisation, 5 its unit, 6 and 7 the start and end of validity.
    // TransformText reads by the same numbers, so both must change together.
    certificate_[0] = name;
    certificate_[1] = name;
    certificate_[3] = info.text(SigningCertificateInfo::Serial);
    certificate_[4] = info.text(SigningCertificateInfo::Organisation);
    certificate_[5] = X500Attribute(info.text(SigningCertificateInfo::Subject), QStringLiteral("OU="));
    certificate_[6] = info.text(SigningCertificateInfo::ValidFrom);
    certificate_[7] = info.text(SigningCertificateInfo::ValidTo);
    FormatTextDateTime();
    preview_->SetShowName(showName_->isChecked());
    preview_->SetShowSignedBy(showSignedBy_->isChecked());
    preview_->SetShowDate(showDate_->isChecked());
    const QString email = info.text(SigningCertificateInfo::Email);
    if (!email.isEmpty()) {
        preview_->SetShowEmail(showEmail_->isChecked());
        certificate_[2] = email;
    } else {
        // Without an address the e-mail line is hidden whatever its check box says.
        preview_->SetShowEmail(false);
    }
    preview_->SetCertificateInfo(certificate_[0], certificate_[1], certificate_[2], certificate_[3], certificate_[4],
                                 certificate_[5], certificate_[6], certificate_[7]);
    comboBox_reason(reason_->currentText());
    // FormatTextDateTime above expanded the custom text before the e-mail address was filled in,
    // so the text is expanded once more.
    if (custom_->isChecked()) {
        QString text = customText_;
        TransformText(text);
        preview_->SetCustomText(text);
    }
}

void SignatureDialog::comboBox_reason(const QString&) {
    // The text is read from the combo and the argument ignored, so the signal and the direct call
    // from comboBox_singAs behave alike. An empty reason removes the line instead of showing a
    // bare "Reason:".
    const QString text = reason_->currentText();
    if (text.isEmpty()) {
        preview_->SetShowReason(false);
    } else {
        preview_->SetShowReason(true);
        preview_->SetReasonText(tr("Reason:") + QLatin1Char(' ') + text);
    }
}

void SignatureDialog::TransformText(QString& html) const {
    // The validity dates are kept as text in Qt::TextDate form. A text that does not parse is put
    // in unchanged rather than lost.
    auto date = [this](const QString& text) {
        const QDateTime when = QDateTime::fromString(text, Qt::TextDate);
        return when.isValid() ? when.toString(dateFormat_) : text;
    };
    // The table is built anew on each call, so it reflects the present certificate and format, and
    // "date" is the moment of the call.
    const QHash<QString, QString> values = {
        {QStringLiteral("name"), certificate_[0]},
        {QStringLiteral("organization"), certificate_[4]},
        {QStringLiteral("org_unit"), certificate_[5]},
        {QStringLiteral("serial_number"), certificate_[3]},
        {QStringLiteral("email"), certificate_[2]},
        {QStringLiteral("from"), date(certificate_[6])},
        {QStringLiteral("to"), date(certificate_[7])},
        {QStringLiteral("date"), QDateTime::currentDateTime().toString(dateFormat_)}};
    // One pass over the text: a certificate text that reads like a placeholder stays as it is.
    // Certificate texts may hold "<" or "&": they go into the HTML escaped.
    static const QRegularExpression placeholder(
        QStringLiteral("&lt;&lt;(name|organization|org_unit|serial_number|email|from|to|date)&gt;&gt;"));
    QString out;
    // `from` is the end of the last placeholder replaced. If "Dear " is followed by the name
    // placeholder, 5 characters are copied, the name is added, and as the escaped placeholder is
    // 20 characters long the next copy starts at 25.
    int from = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += html.midRef(from, match.capturedStart() - from);
        out += values.value(match.captured(1)).toHtmlEscaped();
        from = match.capturedEnd();
    }
    // Adds what follows the last placeholder. Without any match `from` is still 0 and the text
    // passes through whole.
    out += html.midRef(from);
    html = out;
}

// Fills the slots by position. value() gives an empty string past the end, so a short list clears
// the remaining slots and surplus strings are ignored. The preview is not updated here.
void SignatureDialog::SetCertificateStrings(const QStringList& strings) {
    for (int i = 0; i < certificate_.size(); ++i)
        certificate_[i] = strings.value(i);
}

void SignatureDialog::SetCustomText(const QString& html) {
    // customText_ keeps the placeholders and only the expanded copy goes to the preview. That way
    // a later change of certificate or date format can expand the text afresh.
    customText_ = html;
    QString text = html;
    TransformText(text);
    preview_->SetCustomText(text);
}

void SignatureDialog::FormatTextDateTime() {
    // Typing in an editable combo leaves the current index where it was, so the index counts only
    // while the entry's own text is still showing. If entry 2 was chosen and "yyyy" is then typed,
    // the index is still 2 but the texts differ, and "yyyy" is used. An emptied box keeps the last
    // format.
    const int index = dateFormats_->currentIndex();
    const QString typed = dateFormats_->currentText();
    // A typed format that is none of the offered ones is used as typed.
    if (index >= 0 && index < SignatureDateFormats().size() && dateFormats_->itemText(index) == typed)
        dateFormat_ = SignatureDateFormats().at(index);
    else if (!typed.isEmpty())
        dateFormat_ = typed;
    preview_->SetDateText(tr("Date:") + QLatin1Char(' ') + QDateTime::currentDateTime().toString(dateFormat_));
    preview_->SetDateFormat(dateFormat_);
    // The custom text may hold date placeholders, so it has to be expanded again with the new
    // format.
    QString text = customText_;
    TransformText(text);
    preview_->SetCustomText(text);
}

void SignatureDialog::SelectDateFormat(const QString& format) {
    // Set directly, because the combo's signals lead to FormatTextDateTime only after a
    // certificate has been chosen. A format outside the offered list goes into the edit field as
    // text.
    dateFormat_ = format;
    const int index = SignatureDateFormats().indexOf(format);
    if (index >= 0)
        dateFormats_->setCurrentIndex(index);
    else
        dateFormats_->setEditText(format);
}

// ---- appearance settings -----------------------------------------------------------------------

void SignatureDialog::ToNone() {
    // Marks the settings as belonging to no preset; the values themselves stay. The same check box
    // signals also fire when code applies a preset or works on the list, and the two flags keep
    // that from undoing the selection.
    if (!applyingPreset_ && !presetListBusy_) {
        presets_->setCurrentIndex(0);
        deletePreset_->setEnabled(false);
    }
}

// Brings the preview in line with the image, stretch and text controls. The argument is unused, so
// callers may pass either value.
void SignatureDialog::comboBox_textImageChecked(bool) {
    if (image_->isChecked()) {
        // With the image switched on but no path yet, the preview's image state is left as it is.
        if (!imagePath_->text().isEmpty()) {
            preview_->SetShowImage(true);
            // The path turns red when the image cannot be loaded or the file is gone, so a preset
            // that points to a missing file is noticed.
            const bool loaded = preview_->LoadImage(imagePath_->text());
            QPalette p = imagePath_->palette();
            p.setColor(QPalette::Text, loaded && QFileInfo::exists(imagePath_->text()) ? QColor(Qt::black)
                                                                                       : QColor(Qt::red));
            imagePath_->setPalette(p);
        }
    } else {
        preview_->SetShowImage(false);
    }
    preview_->SetShowText(showText_->isChecked());
    // "Stretch Image" draws it at its own size; unchecked, it is fitted into the box.
    preview_->SetFitImage(!stretch_->isChecked());
}

// The button sits inside the checkable image group, which disables its children when unchecked. It
// can therefore be clicked only while "Show Image" is on, and the image is shown without testing
// that again. Cancel changes nothing.
void SignatureDialog::toolButton_browse() {
    QString path;
    if (!SecurityPrompts::AskOpenPath(this, tr("Open Image"), tr("Image Files (*.tif *.png *.jpg *.jpeg *.bmp)"), path))
        return;
    imagePath_->setText(path);
    preview_->SetShowImage(true);
    preview_->LoadImage(path);
    imageFolder_ = QFileInfo(path).absolutePath() + QDir::separator();
    GlobalSettings::Instance()->SetValue(QStringLiteral("openimagepath"), imageFolder_);
    ToNone();
}

// Switches the preview between custom text and the separate lines. The text is expanded before the
// mode changes, so the preview has the current version when it switches. The boxes for the single
// lines are disabled while the custom text is on.
void SignatureDialog::checkBox_text_custom(bool on) {
    if (on) {
        QString text = customText_;
        TransformText(text);
        preview_->SetCustomText(text);
    }
    editText_->setEnabled(on);
    preview_->SetCustomTextMode(on);
    preview_->SetGostMode(gostText_);
    for (QCheckBox* b : {showDate_, showEmail_, showName_, showSignedBy_})
        b->setEnabled(!on);
}

void SignatureDialog::pushButton_text() {
    // The GOST layout is turned into ordinary HTML first, so the editor opens with what the
    // preview can build for the present certificate.
    if (gostText_)
        customText_ = preview_->BuildGostText(false);
    // The editor works at the preview's size, the field's size times the scale, so lines have the
    // same room in both.
    TextEditDlg editor(QSize(int(std::lround(field_.size.width() * scale_)),
                             int(std::lround(field_.size.height() * scale_))),
                       this);
    editor.SetHtml(customText_);
    if (editor.exec() != QDialog::Accepted)
        return;
    // An accepted edit makes this ordinary custom text, so the GOST mode ends both here and in the
    // preview. On Cancel the flag stays as it was.
    gostText_ = false;
    SetCustomText(editor.GetHtml());
    preview_->SetGostMode(false);
    preview_->SetCustomTextMode(true);
    ToNone();
}

void SignatureDialog::SetRusGOSTFormat() {
    customText_ = preview_->BuildGostText(false);
    // The check boxes below still run their slots and update the preview; the flag only holds back
    // ToNone, which is called once at the end.
    applyingPreset_ = true;
    rounded_->setChecked(true);
    border_->setChecked(true);
    // Index 18 is the colour that the constructor inserts for a Russian interface, the only one in
    // which the button is shown.
    borderColor_->setCurrentIndex(18);
    preview_->SetBorderColor(borderColor_->ColorAt(18));
    custom_->setChecked(true);
    applyingPreset_ = false;
    // Called directly because toggled is not emitted when the box was already checked. At this
    // point gostText_ may still hold the old value, so the GOST mode is set on the preview
    // afterwards.
    checkBox_text_custom(true);
    gostText_ = true;
    preview_->SetGostMode(true);
    ToNone();
}

// ---- presets -----------------------------------------------------------------------------------

QString SignatureDialog::DefaultCustomText() const {
    // ReadPreset uses this when no custom text is stored. It goes through tr, so the default
    // follows the interface language.
    return QStringLiteral("<p style=\"color:#000000\";>") + tr("I am the author of this document") +
           QStringLiteral("</p>");
}

// Reads from wherever `s` stands: the top level for the last used settings, or the array element
// set by SetArrayIndex. Keys must match those of WritePreset letter for letter, "sing_" included,
// or stored settings are no longer found.
SignaturePreset SignatureDialog::ReadPreset(GlobalSettings* s) const {
    SignaturePreset p;
    auto text = [s](const char* key, const QString& fallback = QString()) {
        return s->Value(QLatin1String(key), fallback).toString();
    };
    auto flag = [s](const char* key, bool fallback) { return s->Value(QLatin1String(key), fallback).toBool(); };
    p.name = text("name");
    p.selectedName = text("Signature/name");
    p.reason = text("sing_reason");
    p.customText = text("sing_custom_text", DefaultCustomText());
    p.customTextOn = flag("draw_custom_signature_text", false);
    p.location = text("sing_location");
    p.imagePath = text("signature_image");
    p.showBorder = flag("show_border", false);
    p.roundedBorder = flag("show_rounded_border", false);
    p.borderColor = s->Value(QStringLiteral("border_color"), 0).toInt();
    p.showName = flag("show_name", true);
    p.showEmail = flag("show_email", true);
    p.showSignedBy = flag("show_signed_by", true);
    p.showDate = flag("show_date", true);
    // The fallback is the format already in force, which the constructor sets by interface
    // language before the first read.
    p.dateFormat = text("date_time_format", dateFormat_);
    p.lockFields = flag("locked_forms", false);
    p.gostText = flag("rus_sign", false);
    p.showImage = flag("draw_signature_image", false);
    p.showText = flag("draw_signature_text", true);
    p.stretchImage = flag("signature_image_stretch", false);
    return p;
}

// Counterpart of ReadPreset, with the same keys at the top level and in the array elements.
void SignatureDialog::WritePreset(GlobalSettings* s, const SignaturePreset& p) const {
    if (!p.imagePath.isEmpty())
        s->SetValue(QStringLiteral("signature_image"), p.imagePath);
    s->SetValue(QStringLiteral("sing_location"), p.location);
    s->SetValue(QStringLiteral("sing_reason"), p.reason);
    s->SetValue(QStringLiteral("signature_image_stretch"), p.stretchImage);
    s->SetValue(QStringLiteral("draw_signature_text"), p.showText);
    s->SetValue(QStringLiteral("draw_signature_image"), p.showImage);
    s->SetValue(QStringLiteral("draw_custom_signature_text"), p.customTextOn);
    s->SetValue(QStringLiteral("show_name"), p.showName);
    s->SetValue(QStringLiteral("show_signed_by"), p.showSignedBy);
    s->SetValue(QStringLiteral("show_email"), p.showEmail);
    s->SetValue(QStringLiteral("show_date"), p.showDate);
    s->SetValue(QStringLiteral("date_time_format"), p.dateFormat);
    s->SetValue(QStringLiteral("show_border"), p.showBorder);
    s->SetValue(QStringLiteral("show_rounded_border"), p.roundedBorder);
    s->SetValue(QStringLiteral("border_color"), p.borderColor);
    s->SetValue(QStringLiteral("rus_sign"), p.gostText);
    s->SetValue(QStringLiteral("locked_forms"), p.lockFields);
    // Text that is switched off is not written, so this call leaves a text stored earlier under
    // the key alone.
    if (p.customTextOn)
        s->SetValue(QStringLiteral("sing_custom_text"), p.customText);
    s->SetValue(QStringLiteral("name"), p.name);
    // Every element gets the name selected in the combo, not its own. With presets A and B and B
    // selected, both store "B"; on reading, only the element whose own name is also "B" matches,
    // and that one is selected again.
    s->SetValue(QStringLiteral("Signature/name"), presets_->currentText());
}

// Puts the values into the controls and lets their signals update the preview. Meanwhile
// applyingPreset_ holds back ToNone and comboBox_singAs.
void SignatureDialog::ApplyPreset(const SignaturePreset& p) {
    applyingPreset_ = true;
    reason_->setEditText(p.reason);
    // Both must be set before custom_ is toggled, because its slot reads the text and the GOST
    // flag.
    customText_ = p.customText;
    gostText_ = p.gostText;
    custom_->setChecked(p.customTextOn);
    editText_->setEnabled(p.customTextOn);
    location_->setText(p.location);
    showText_->setChecked(p.showText);
    // The path goes in before the group is checked: the toggled slot loads the image from this
    // field.
    imagePath_->setText(p.imagePath);
    image_->setChecked(p.showImage);
    stretch_->setChecked(p.stretchImage);
    showName_->setChecked(p.showName);
    showSignedBy_->setChecked(p.showSignedBy);
    showEmail_->setChecked(p.showEmail);
    showDate_->setChecked(p.showDate);
    // An empty format keeps the present one.
    if (!p.dateFormat.isEmpty())
        SelectDateFormat(p.dateFormat);
    border_->setChecked(p.showBorder);
    rounded_->setChecked(p.roundedBorder);
    // An index outside the list is ignored and the colour stays. This can happen when the preset
    // was saved with the extra Russian colour and is read in another interface.
    if (p.borderColor >= 0 && p.borderColor < borderColor_->ColorCount()) {
        borderColor_->setCurrentIndex(p.borderColor);
        preview_->SetBorderColor(borderColor_->ColorAt(p.borderColor));
    }
    lock_->setChecked(p.lockFields);
    // setChecked emits toggled only on a change. If the image was already on and just the path
    // differs, no slot has run, so the state is pushed to the preview explicitly; the same goes
    // for the custom text below.
    comboBox_textImageChecked(false);
    checkBox_text_custom(p.customTextOn);
    applyingPreset_ = false;
}

void SignatureDialog::CollectSettings() {
    // The name comes from the combo, so callers that store a preset select its entry first. The
    // custom text is taken with its placeholders and the date format untranslated.
    current_.name = presets_->currentIndex() > 0 ? presets_->currentText() : tr("None");
    current_.reason = reason_->currentText();
    current_.customText = customText_;
    current_.customTextOn = custom_->isChecked();
    current_.location = location_->text();
    current_.showImage = image_->isChecked();
    current_.showText = showText_->isChecked();
    current_.imagePath = imagePath_->text();
    current_.stretchImage = stretch_->isChecked();
    current_.showBorder = border_->isChecked();
    current_.roundedBorder = rounded_->isChecked();
    current_.borderColor = borderColor_->currentIndex();
    current_.lockFields = lock_->isChecked();
    current_.showName = showName_->isChecked();
    current_.showEmail = showEmail_->isChecked();
    current_.showSignedBy = showSignedBy_->isChecked();
    current_.showDate = showDate_->isChecked();
    current_.dateFormat = dateFormat_;
    current_.gostText = gostText_;
}

void SignatureDialog::ReadSettings() {
    // Keeps ToNone and comboBox_name idle while the list is being filled.
    presetListBusy_ = true;
    GlobalSettings* s = GlobalSettings::Instance();
    // The last used settings are applied first. They stay in force if no preset turns out to be
    // selected.
    current_ = ReadPreset(s);
    ApplyPreset(current_);
    const int count = s->BeginReadArray(QStringLiteral("Signatures"));
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
        s->SetArrayIndex(i);
        const SignaturePreset p = ReadPreset(s);
        saved_.append(p);
        presets_->addItem(p.name);
        // The element matches when its own name equals the selected name stored with it. The combo
        // index is one higher because of "None": the second preset has i = 1 and gives 2.
        if (!p.name.isEmpty() && p.name == p.selectedName)
            chosen = i + 1;
    }
    s->EndArray();
    presets_->setCurrentIndex(chosen);
    // The flag must be cleared first, or comboBox_name would return at once and the selected
    // preset would not be applied.
    presetListBusy_ = false;
    comboBox_name(chosen);
    preview_->SetGostMode(gostText_);
}

// Takes a fresh snapshot of the controls, then writes it at the top level and rewrites the whole
// preset array. Changes to saved_ have to be made before this call to be stored.
void SignatureDialog::SaveSettings() {
    CollectSettings();
    GlobalSettings* s = GlobalSettings::Instance();
    WritePreset(s, current_);
    s->BeginWriteArray(QStringLiteral("Signatures"));
    for (int i = 0; i < saved_.size(); ++i) {
        s->SetArrayIndex(i);
        WritePreset(s, saved_.at(i));
    }
    s->EndArray();
}

void SignatureDialog::comboBox_name(int index) {
    if (presetListBusy_)
        return;
    // "None" applies nothing: the controls keep their values and only Delete is disabled.
    if (index <= 0 || index > saved_.size()) {
        deletePreset_->setEnabled(false);
        return;
    }
    deletePreset_->setEnabled(true);
    editText_->setEnabled(custom_->isChecked());
    const SignaturePreset p = saved_.at(index - 1);
    ApplyPreset(p);
    if (p.customTextOn && custom_->isChecked())
        checkBox_text_custom(true);
}

void SignatureDialog::pushButton_save() {
    QString name;
    // Cancel and an empty name both end the action without a change.
    if (!SecurityPrompts::AskText(this, tr("Save Settings"), tr("Save current settings as:"), name) || name.isEmpty())
        return;
    int existing = -1;
    // The comparison is case-sensitive, so names that differ only in case are separate presets.
    for (int i = 0; i < saved_.size(); ++i)
        if (saved_.at(i).name == name)
            existing = i;
    if (existing >= 0) {
        if (!SecurityPrompts::AskQuestion(
                this, tr("Settings with this name already exist. Do you want to replace the old settings?")))
            return;
        presetListBusy_ = true;
        // The entry is selected before the snapshot because CollectSettings takes the preset's
        // name from the combo. The flag is set so that no slot reacts meanwhile.
        presets_->setCurrentIndex(existing + 1);
        CollectSettings();
        saved_[existing] = current_;
        SaveSettings();
        presetListBusy_ = false;
    } else {
        presets_->addItem(name);
        presetListBusy_ = true;
        // The new entry is last in the combo just as the preset is appended last to saved_, which
        // keeps the offset of one. With two presets stored, the new one gets combo index 3 and
        // becomes saved_[2].
        presets_->setCurrentIndex(presets_->count() - 1);
        presetListBusy_ = false;
        CollectSettings();
        saved_.append(current_);
        SaveSettings();
    }
    deletePreset_->setEnabled(true);
}

void SignatureDialog::pushButton_del() {
    const int index = presets_->currentIndex();
    // "None" cannot be deleted, nor can an index without a stored preset.
    if (index <= 0 || index > saved_.size())
        return;
    presetListBusy_ = true;
    if (!SecurityPrompts::AskQuestion(this, tr("Are you sure you want to delete the setting ") +
                                                presets_->currentText() + tr(" ?"))) {
        presetListBusy_ = false;
        return;
    }
    // Entry and preset go together, one apart: combo index 2 is saved_[1].
    presets_->removeItem(index);
    saved_.removeAt(index - 1);
    // "None" is selected before saving, so the name written as the selected preset is no longer
    // the deleted one.
    presets_->setCurrentIndex(0);
    SaveSettings();
    presetListBusy_ = false;
    deletePreset_->setEnabled(false);
}

// ---- signing -----------------------------------------------------------------------------------

void SignatureDialog::pb_sign() {
    // This is the record number, not the list position. As with Info, an empty selection would
    // read as 0, so the current index is tested too.
    const int index = signAs_->currentData(kRecordRole).toInt();
    if (signAs_->currentIndex() < 0 || index < 0 || index >= signature_->GetCertificates().size())
        return;
    // Stored before the key is tried, so the settings are kept even if it cannot be unlocked.
    SaveSettings();
    signature_->SelectCertificate(index);
    // A budget of zero or less after the selection is taken as a key that could not be unlocked.
    // The dialog then stays open and another certificate can be chosen.
    if (signature_->GetHexBudget() <= 0) {
        SecurityPrompts::Message(tr("The key of this certificate could not be unlocked."));
        return;
    }
    accept();
}

void SignatureDialog::ShowCertificateManager() {
    CertificateManagerDialog manager(this);
    manager.exec();
    // The user may have added or removed certificates in the manager, so the list is read again.
    // This also drops the earlier choice.
    LoadIdentities();
    // Back to choosing an identity.
    activateWindow();
    signAs_->setFocus();
}

// Writes the lock and the appearance into the signature field; SignDocumentAs passes it to
// SignDocumentFile as a callback. A null document or field is ignored.
void SignatureDialog::WriteFieldAppearance(CPDF_Document* document, CPDF_Dictionary* field) const {
    if (!document || !field)
        return;
    // Comes before the visibility test, so an invisible signature can lock the document too. In
    // PDF terms "All" covers every field and P 1 permits no further changes.
    if (lock_->isChecked()) {
        auto lock = std::make_unique<CPDF_Dictionary>();
        lock->SetAtName("Type", "SigFieldLock");
        lock->SetAtName("Action", "All");
        lock->SetAtInteger("P", 1);
        field->RemoveAt("Lock");
        field->SetAtReference("Lock", document, document->AddIndirectObject(std::move(lock)));
    }
    if (!preview_->IsSignatureVisible())
        return;
    // The appearance is recorded in preview pixels and the BBox has the same size. A PDF viewer
    // fits the BBox to the field's rectangle, so the preview scale cancels out: 266 by 133 lands
    // on a field of 200 by 100.
    const QSize size = preview_->size();
    const QRect target(QPoint(0, 0), size);
    QByteArray content;
    auto resources = std::make_unique<CPDF_Dictionary>();
    {
        // The block ends the painter first and then the device, so painting is finished before
        // `content` is read and `resources` is moved into the dictionary below.
        PDFPaintDevice device(size, target, preview_->Fonts(), scale_, &content, document, resources.get(), nullptr);
        QPainter painter(&device);
        preview_->PaintSignature(painter, target);
    }
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    dict->SetAtRect("BBox", CFX_FloatRect(0, 0, float(size.width()), float(size.height())));
    dict->SetAt("Matrix", CreateRotationMatrixArray(field_.rotation));
    dict->SetAt("Resources", std::move(resources));
    auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(content.constData()),
                                                size_t(content.size()), std::move(dict));
    // The document now owns the stream, and only its object number is needed to refer to it.
    const FX_DWORD streamNum = document->AddIndirectObject(std::move(stream));
    // An existing AP dictionary is reused so that its other entries survive; only the normal
    // appearance, N, is replaced. A new one is fetched again after SetAt because ownership has
    // moved to the field.
    CPDF_Dictionary* ap = field->GetDictBy("AP");
    if (!ap) {
        field->SetAt("AP", std::make_unique<CPDF_Dictionary>());
        ap = field->GetDictBy("AP");
    }
    ap->SetAtReference("N", document, streamNum);
}

// Expects a dialog that was accepted, since pb_sign is where the certificate gets selected. The
// callback holds a reference to the dialog and paints from its preview, so the dialog must outlive
// the call. Result and error text come from SignDocumentFile.
bool SignDocumentAs(SignatureDialog& dialog, const QString& inPath, const QString& password, const QString& outPath,
                    const QString& fieldName, QString* error) {
    // A named variable, because the pointer from constData is valid only as long as the byte array
    // exists. An empty password is passed as a null pointer.
    const QByteArray pw = password.toUtf8();
    return SignDocumentFile(
        dialog.Signature(), inPath, outPath, fieldName, password.isEmpty() ? nullptr : pw.constData(), error,
        dialog.Reason(), dialog.Location(),
        [&dialog](CPDF_Document* document, CPDF_Dictionary* field) { dialog.WriteFieldAppearance(document, field); });
}
