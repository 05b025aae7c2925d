/*
 * Edits a DocSecurityInfo for encryption to certificates: who may open the document, what they may
 * do and which AES key length is used. SetSecurityInfo copies the caller's record into record_ and
 * the widgets, the handlers update record_ as the user works, and GetSecurityInfo reads the boxes
 * once more and returns the result. Recipients live in three parallel string lists of record_ plus
 * the table, with one index for all four. loading_ is raised while code sets widgets, so that the
 * handlers do not take this for a change by the user.
 */
#include "security/certificatesecuritydialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/widgets/qrtfcombobox.h"
#include "platform/crypto/certificate.h"

namespace {
// Indexes into boxes_. The order must match the list of boxes in the constructor and the flags
// array in SetSecurityInfo; a value moved in only one place would tie a permission to the wrong
// box.
enum Box { Print, HighPrint, Accessible, Copy, Assemble, Fill, Notes, Edit };
}  // namespace

SecurityCertificateDialog::SecurityCertificateDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Certificate Security"));
    resize(514, 630);
    auto* layout = new QVBoxLayout(this);
    auto* chooser = new QGroupBox(this);
    chooser->setObjectName(QStringLiteral("groupBox_5"));
    auto* chooserRow = new QHBoxLayout(chooser);
    certificate_ = new QRTFComboBox(chooser);
    certificate_->setObjectName(QStringLiteral("comboBox_certificate"));
    add_ = new QPushButton(tr("Add"), chooser);
    add_->setObjectName(QStringLiteral("pushButton_add"));
    chooserRow->addWidget(new QLabel(tr("Recipient"), chooser));
    chooserRow->addWidget(certificate_, 1);
    chooserRow->addWidget(add_);
    layout->addWidget(chooser);

    auto* recipients = new QGroupBox(tr("Recipients"), this);
    recipients->setObjectName(QStringLiteral("groupBox_2"));
    auto* recipientsLayout = new QVBoxLayout(recipients);
    table_ = new QTableWidget(0, 2, recipients);
    table_->setObjectName(QStringLiteral("tableWidget_recipients"));
    table_->setHorizontalHeaderLabels({tr("Name"), tr("Email")});
    table_->setColumnWidth(0, 180);
    table_->setColumnWidth(1, 180);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    delete_ = new QPushButton(tr("Delete"), recipients);
    delete_->setObjectName(QStringLiteral("pushButton_del"));
    recipientsLayout->addWidget(table_);
    recipientsLayout->addWidget(delete_, 0, Qt::AlignLeft);
    layout->addWidget(recipients);

    permissions_ = new QGroupBox(tr("Permissions"), this);
    permissions_->setObjectName(QStringLiteral("groupBox_Permissions"));
    // Checked means that permissions are restricted box by box. Unchecked, the group disables its
    // boxes, and updatePermissions grants everything.
    permissions_->setCheckable(true);
    auto* permLayout = new QVBoxLayout(permissions_);
    const QList<QPair<const char*, QString>> boxes = {
        {"ch_pdf_print", tr("Printing the document")},
        {"ch_pdf_highprint", tr("Print a high resolution version of the document")},
        {"ch_pdf_accessible", tr("Content copying for accessibility")},
        {"ch_pdf_copy", tr("Extract the content of the document")},
        {"ch_pdf_assemble", tr("Manage Pages and bookmarks")},
        {"ch_pdf_fillandsign", tr("Fill in existing form or signature fields")},
        {"ch_pdf_editnotes", tr("Commenting")},
        {"ch_pdf_edit", tr("Modifying document")}};
    for (const auto& b : boxes) {
        auto* box = new QCheckBox(b.second, permissions_);
        box->setObjectName(QLatin1String(b.first));
        // Set before the toggled handlers are connected, so the starting state does not mark the
        // record as changed.
        box->setChecked(true);
        permLayout->addWidget(box);
        boxes_ << box;
    }
    layout->addWidget(permissions_);

    auto* encryption = new QGroupBox(tr("Encryption"), this);
    encryption->setObjectName(QStringLiteral("groupBox"));
    auto* encLayout = new QVBoxLayout(encryption);
    aes128_ = new QRadioButton(tr("128 bit AES"), encryption);
    aes128_->setObjectName(QStringLiteral("radioButton_128"));
    aes256_ = new QRadioButton(tr("256 bit AES"), encryption);
    aes256_->setObjectName(QStringLiteral("radioButton_256"));
    aes128_->setChecked(true);
    encLayout->addWidget(aes128_);
    encLayout->addWidget(aes256_);
    layout->addWidget(encryption);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    ok_ = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, &SecurityCertificateDialog::pushButton_add);
    connect(delete_, &QPushButton::clicked, this, &SecurityCertificateDialog::pushButton_del);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &SecurityCertificateDialog::updateButtons);
    // Connected before the combo is filled, so updateButtons can already run during the filling;
    // the table and all the buttons it touches must exist by now.
    connect(certificate_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SecurityCertificateDialog::updateButtons);
    // Listening to one button is enough: the two exclude each other, so each switch toggles this
    // one too.
    connect(aes256_, &QRadioButton::toggled, this, [this](bool) {
        if (loading_)
            return;
        record_.changed = true;
        record_.aes = true;
        record_.keyLength = aes256_->isChecked() ? 256 : 128;
    });
    connect(permissions_, &QGroupBox::toggled, this, &SecurityCertificateDialog::updatePermissions);
    // The same chains as for passwords: checking a box checks what it depends on, unchecking
    // it unchecks what depends on it.
    const QList<QPair<int, QList<int>>> dependsOn = {
        {HighPrint, {Print}}, {Copy, {Accessible}}, {Fill, {Assemble}}, {Notes, {Assemble, Fill}},
        {Edit, {Assemble, Fill, Notes}}};
    // setChecked fires the same handler for the box it changes, so a rule spreads by itself and
    // stops at boxes already in the wanted state. Unchecking Assemble, for example, unchecks Fill,
    // Notes and Edit; checking Edit checks Assemble, Fill and Notes.
    for (int i = 0; i < boxes_.size(); ++i) {
        connect(boxes_[i], &QCheckBox::toggled, this, [this, i, dependsOn](bool on) {
            if (loading_)
                return;
            for (const auto& rule : dependsOn) {
                if (on && rule.first == i)
                    for (int needed : rule.second)
                        boxes_[needed]->setChecked(true);
                if (!on && rule.second.contains(i))
                    boxes_[rule.first]->setChecked(false);
            }
            updatePermissions();
        });
    }

    QPDFSignature store;
    store.LoadCertificates(false);
    // Kept in the order of the combo, one item for each record, because pushButton_add uses the
    // combo's index to find the certificate.
    certificates_ = store.GetCertificates();
    for (const SigningCertificateInfo& record : certificates_) {
        QString name = record.text(SigningCertificateInfo::CommonName);
        if (name.isEmpty())
            name = record.text(SigningCertificateInfo::Subject);
        // The list shows the certificate's rich-text summary (its names escaped).
        certificate_->AddRichTextItem(name, record.text(SigningCertificateInfo::Description));
        certificate_->setItemData(certificate_->count() - 1, record.text(SigningCertificateInfo::Subject),
                                  Qt::ToolTipRole);
    }
    // Starts without a choice, so Add stays disabled until the user picks a recipient.
    certificate_->setCurrentIndex(-1);
    updateButtons();
}

SecurityCertificateDialog::~SecurityCertificateDialog() = default;

// Adds to the table only; the caller keeps the lists of record_ in step. The address in the
// subject wins, and the given email is used only if the subject has none.
void SecurityCertificateDialog::addRow(const QString& subject, const QString& email) {
    QString name = X500Attribute(subject, QStringLiteral("CN="));
    if (name.isEmpty())
        name = subject;
    QString mail = X500Attribute(subject, QStringLiteral("E="));
    if (mail.isEmpty())
        mail = email;
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(name));
    table_->setItem(row, 1, new QTableWidgetItem(mail));
}

// Call before exec. Whatever the caller's record says about changes is kept, since loading_ mutes
// the handlers that would set the flag here.
void SecurityCertificateDialog::SetSecurityInfo(const DocSecurityInfo& record) {
    loading_ = true;
    record_ = record;
    // Certificate security takes the place of passwords. FileSettings tests the passwords first
    // when it picks the method to show, so one left here would make it show password security.
    record_.userPassword.clear();
    record_.ownerPassword.clear();
    table_->setRowCount(0);
    // The names decide the number of rows; value() gives an empty string where the list of texts
    // is shorter.
    for (int i = 0; i < record_.recipientNames.size(); ++i)
        addRow(record_.recipientNames.at(i), record_.recipientTexts.value(i));
    (record_.keyLength == 256 ? aes256_ : aes128_)->setChecked(true);
    // In the order of Box, not in that of the record's fields.
    const bool flags[] = {record_.print,    record_.printHighQuality, record_.accessibility, record_.copy,
                          record_.assemble, record_.fillForms,        record_.annotate,      record_.modify};
    bool all = true;
    for (int i = 0; i < boxes_.size(); ++i) {
        boxes_[i]->setChecked(flags[i]);
        all = all && flags[i];
    }
    // With all eight granted there is no restriction to show and the group is unchecked; a single
    // missing permission checks it.
    permissions_->setChecked(!all);
    loading_ = false;
    updateButtons();
}

DocSecurityInfo SecurityCertificateDialog::GetSecurityInfo() {
    record_.print = boxes_[Print]->isChecked();
    record_.printHighQuality = boxes_[HighPrint]->isChecked();
    record_.accessibility = boxes_[Accessible]->isChecked();
    record_.copy = boxes_[Copy]->isChecked();
    record_.assemble = boxes_[Assemble]->isChecked();
    record_.fillForms = boxes_[Fill]->isChecked();
    record_.annotate = boxes_[Notes]->isChecked();
    record_.modify = boxes_[Edit]->isChecked();
    // Runs after the eight booleans are stored, since it is handed the record that holds them.
    DocumentPermissions::ToFlags(record_);
    // Without a recipient serial the handler kind stays as it came in, because no certificate
    // could be found again for encryption.
    if (!record_.recipientSerials.isEmpty())
        record_.handlerKind = 2;
    return record_;
}

void SecurityCertificateDialog::pushButton_add() {
    const int index = certificate_->currentIndex();
    if (index < 0 || index >= certificates_.size()) {
        add_->setEnabled(false);
        return;
    }
    const SigningCertificateInfo& c = certificates_.at(index);
    // All three lists grow together, and the table row comes right after, so that a row number
    // stays valid for each of them.
    record_.recipientNames << c.text(SigningCertificateInfo::Subject);
    record_.recipientTexts << c.text(SigningCertificateInfo::Email);
    record_.recipientSerials << c.text(SigningCertificateInfo::Serial);
    addRow(c.text(SigningCertificateInfo::Subject), c.text(SigningCertificateInfo::Email));
    record_.changed = true;
    updateButtons();
}

void SecurityCertificateDialog::pushButton_del() {
    const int row = table_->currentRow();
    if (row >= 0 && row < table_->rowCount()) {
        table_->removeRow(row);
        // Each list is checked on its own, as a loaded record may carry lists of different
        // lengths.
        for (QStringList* list : {&record_.recipientNames, &record_.recipientTexts, &record_.recipientSerials})
            if (row < list->size())
                list->removeAt(row);
        record_.changed = true;
    }
    updateButtons();
}

void SecurityCertificateDialog::updatePermissions() {
    if (loading_)
        return;
    // Mutes the boxes' own handlers: without it, checking all of them below would run the
    // dependency rules and come back into this method for each box.
    loading_ = true;
    if (!permissions_->isChecked())
        for (QCheckBox* box : boxes_)
            box->setChecked(true);
    record_.print = boxes_[Print]->isChecked();
    record_.printHighQuality = boxes_[HighPrint]->isChecked();
    record_.accessibility = boxes_[Accessible]->isChecked();
    record_.copy = boxes_[Copy]->isChecked();
    record_.assemble = boxes_[Assemble]->isChecked();
    record_.fillForms = boxes_[Fill]->isChecked();
    record_.annotate = boxes_[Notes]->isChecked();
    record_.modify = boxes_[Edit]->isChecked();
    record_.changed = true;
    loading_ = false;
}

void SecurityCertificateDialog::updateButtons() {
    add_->setEnabled(certificate_->currentIndex() >= 0);
    delete_->setEnabled(!table_->selectedItems().isEmpty());
    // At least one recipient is needed, because otherwise nobody could open the encrypted
    // document.
    ok_->setEnabled(table_->rowCount() > 0);
}
