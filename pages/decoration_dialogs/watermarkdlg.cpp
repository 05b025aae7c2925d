/*
 * Builds the watermark and background dialogs on a common base and turns their controls into
 * option objects and back. The base constructor makes the shared controls; a derived constructor
 * makes its own source controls, calls FinishLayout, which also creates the preview, and then adds
 * presets, the preview callback and a first forced update. GetOptions feeds the preview, the
 * presets and the comparison with the last previewed options, while ShowShared writes options into
 * the controls. Control changes go to the preview pane's Schedule, and accept checks the file and
 * the pages before the accepted signal lets units and presets be stored.
 */
#include "pages/decoration_dialogs/watermarkdlg.h"

#include <QCheckBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/constants.h"
#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "app/widgets/qtcolorcombobox.h"
#include "model/decorationobjects.h"
#include "document/qpdfdocument.h"
#include "pages/decoration_dialogs/appearanceoptionsdlg.h"
#include "pages/decoration_dialogs/decorationpresets.h"
#include "pages/decoration_dialogs/decorationsubdialogs.h"
#include "pages/decoration_dialogs/headerandfooterdlg.h"
#include "pages/decoration_dialogs/previewpane.h"
#include "pages/decorations/previewupdater.h"

QString CheckDecorationSourceFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return DecorationDialogBase::tr("Error! Check if the file is valid and exists");
    // The suffix is compared without case, so PDF and pdf both skip this block. For other files
    // the size is asked of QImageReader without calling read, so a huge picture is turned away
    // before GetFilePageCount is given it.
    if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (!reader.canRead())
            return DecorationDialogBase::tr("Error! Check if the file is valid and exists");
        // Both factors are widened before multiplying: 60000 by 60000 is 3,600,000,000, which does
        // not fit a 32-bit int. The limit itself passes, so 10000 by 5000 gets through this test
        // and 10000 by 5001 is refused.
        if (qint64(size.width()) * qint64(size.height()) > 50000000)
            return DecorationDialogBase::tr("The image is too large.");
    }
    if (GetFilePageCount(path) < 1)
        return DecorationDialogBase::tr("Error! Check if the file is valid and exists");
    return QString();
}

namespace {
// These names must match the keys written by SharedPreset and read by ReadSharedPreset. A key
// renamed in one place would make ReadSharedPreset fall back to its default without an error. A
// dialog appends its own keys to a copy, so the static list stays the same for both dialogs.
const QStringList& SharedPresetKeys() {
    static const QStringList keys = {"is_file",   "fileName",      "pageNumber",         "rotation",
                                     "opacity",   "scale",         "fileScale",          "scaleRelative",
                                     "verticalDistance", "horizontalDistance", "verticalDistanceIndex",
                                     "horizontalDistanceIndex", "showPrint", "showScreen", "background"};
    return keys;
}

// Takes the distances as the options hold them, already multiplied by UnitFactor in ReadShared, so
// a preset does not depend on the unit shown when it was stored.
QVariantMap SharedPreset(const DecorationOptionsBase& o) {
    return {{"is_file", o.fromFile},
            {"fileName", o.filePath},
            {"pageNumber", o.filePageNumber},
            {"rotation", o.rotation},
            {"opacity", o.opacity},
            {"scale", o.scale},
            {"fileScale", o.fileScale},
            {"scaleRelative", o.scaleRelative},
            {"verticalDistance", o.verticalDistance},
            {"horizontalDistance", o.horizontalDistance},
            {"verticalDistanceIndex", o.verticalAlignment},
            {"horizontalDistanceIndex", o.horizontalAlignment},
            {"showPrint", o.showPrint},
            {"showScreen", o.showScreen},
            {"background", o.background}};
}

// A missing key takes a default. Opacity and background fall back to what the caller has already
// put in o, so the caller must set those first: a watermark preset without an opacity keeps 50.
// The page number is raised to at least 1, and a missing alignment becomes 1, the centre entry of
// both combo boxes.
void ReadSharedPreset(const QVariantMap& m, DecorationOptionsBase& o) {
    o.fromFile = m.value("is_file", false).toBool();
    o.filePath = m.value("fileName").toString();
    o.filePageNumber = std::max(1, m.value("pageNumber", 1).toInt());
    o.rotation = m.value("rotation", 0).toInt();
    o.opacity = m.value("opacity", o.opacity).toInt();
    o.scale = m.value("scale", 100).toInt();
    o.fileScale = m.value("fileScale", 100).toInt();
    o.scaleRelative = m.value("scaleRelative", false).toBool();
    o.verticalDistance = m.value("verticalDistance", 0).toDouble();
    o.horizontalDistance = m.value("horizontalDistance", 0).toDouble();
    o.verticalAlignment = m.value("verticalDistanceIndex", 1).toInt();
    o.horizontalAlignment = m.value("horizontalDistanceIndex", 1).toInt();
    o.showPrint = m.value("showPrint", true).toBool();
    o.showScreen = m.value("showScreen", true).toBool();
    o.background = m.value("background", o.background).toBool();
}
}  // namespace

// Creates the shared controls but does not place them; the derived constructor must call
// FinishLayout for that. The OK state cannot be worked out here either, because UpdateOk may call
// OwnSourceReady, which is still pure virtual while the base is being constructed.
DecorationDialogBase::DecorationDialogBase(QWidget* parent, QPDFDocument* document, bool watermark)
    : QDialog(parent), document_(document), pageCount_(document ? document->PageCount() : 0), watermark_(watermark) {
    rangeText_ = QStringLiteral("1-") + QString::number(pageCount_);
    layout_ = new QVBoxLayout;
    fromFile_ = new QRadioButton(tr("File"), this);
    fromFile_->setObjectName(QStringLiteral("radioButton_file"));
    filePath_ = new QLineEdit(this);
    filePath_->setObjectName(QStringLiteral("lineEdit_file"));
    filePage_ = new QSpinBox(this);
    filePage_->setObjectName(QStringLiteral("spinBox_page"));
    // One page until the path handler in FinishLayout counts the pages of an existing file and
    // widens the range.
    filePage_->setRange(1, 1);
    rotation_ = new QSpinBox(this);
    rotation_->setObjectName(QStringLiteral("spinBox_rotation"));
    rotation_->setRange(-360, 360);
    rotation_->setSuffix(QStringLiteral("°"));
    opacity_ = new QSpinBox(this);
    opacity_->setObjectName(QStringLiteral("spinBox_opacity"));
    opacity_->setRange(0, 100);
    opacity_->setValue(watermark ? 50 : 100);
    opacity_->setSuffix(QStringLiteral(" %"));
    scale_ = new QSpinBox(this);
    scale_->setObjectName(QStringLiteral("spinBox_scale"));
    scale_->setRange(1, 1000);
    scale_->setValue(100);
    scale_->setSuffix(QStringLiteral(" %"));
    relative_ = new QCheckBox(tr("Scale relative to target page"), this);
    relative_->setObjectName(QStringLiteral("checkBox_relative"));
    vertical_ = new QComboBox(this);
    vertical_->setObjectName(QStringLiteral("comboBox_vertical"));
    // The order of the entries is the stored value: 0 top, 1 centre, 2 bottom, as ReadShared saves
    // the index itself. Reordering them would change the meaning of stored presets.
    vertical_->addItems({tr("Top"), tr("Center"), tr("Bottom")});
    vertical_->setCurrentIndex(1);
    horizontal_ = new QComboBox(this);
    horizontal_->setObjectName(QStringLiteral("comboBox_horizontal"));
    horizontal_->addItems({tr("Left"), tr("Center"), tr("Right")});
    horizontal_->setCurrentIndex(1);
    verticalDistance_ = new QDoubleSpinBox(this);
    verticalDistance_->setObjectName(QStringLiteral("doubleSpinBox_verticalDistance"));
    verticalDistance_->setRange(-10000, 10000);
    verticalDistance_->setSuffix(tr(" pt"));
    horizontalDistance_ = new QDoubleSpinBox(this);
    horizontalDistance_->setObjectName(QStringLiteral("doubleSpinBox_horizontalDistance"));
    horizontalDistance_->setRange(-10000, 10000);
    horizontalDistance_->setSuffix(tr(" pt"));
    units_ = new QComboBox(this);
    units_->setObjectName(QStringLiteral("comboBox_units"));
    units_->addItems({tr("Points"), tr("Inches"), tr("Millimeters")});
    const QString group = watermark ? QStringLiteral("WatermarkDlg") : QStringLiteral("BackgroundDlg");
    const QString stored = GlobalSettings::Instance()->ValueAbsolute(group + QStringLiteral("/units")).toString();
    // The unit is stored by its untranslated name, so it does not depend on the interface
    // language. A missing or unknown name gives points. SetUnit needs both distance boxes and the
    // unit box to exist, and it runs before the connection below, so setting the box here does not
    // call it again.
    SetUnit(stored == QLatin1String("Inches") ? 1 : stored == QLatin1String("Millimeters") ? 2 : 0);
    connect(units_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DecorationDialogBase::SetUnit);
    connect(this, &QDialog::accepted, this, [this, group] {
        // Same order as the entries of the unit box. SetUnit keeps unit_ within 0 to 2, so the
        // index stays inside the array.
        const char* names[3] = {"Points", "Inches", "Millimeters"};
        GlobalSettings* settings = GlobalSettings::OpenGroup(group);
        settings->SetValue(QStringLiteral("units"), QLatin1String(names[unit_]));
        GlobalSettings::CloseGroup(settings);
    });
    location_ = new QComboBox(this);
    location_->setObjectName(QStringLiteral("comboBox_location"));
    location_->addItems({tr("On the Top"), tr("On the Background")});
    // Index 1 is what ReadShared turns into the background flag. The background dialog is fixed to
    // it, so the box is disabled there.
    location_->setCurrentIndex(watermark ? 0 : 1);
    location_->setEnabled(watermark);
}

// Called once from the derived constructor, after the controls that OwnSourceReady reads exist,
// since the UpdateOk call below reaches the derived override. It creates ok_ and preview_, so
// connections to the preview and the preset callbacks must come after it.
void DecorationDialogBase::FinishLayout(QWidget* ownSource) {
    auto* source = new QGroupBox(tr("Source"), this);
    auto* sourceLayout = new QVBoxLayout(source);
    sourceLayout->addWidget(ownSource);
    auto* fileRow = new QHBoxLayout;
    auto* browse = new QPushButton(tr("Browse..."), source);
    browse->setObjectName(QStringLiteral("pushButton_browse"));
    fileRow->addWidget(fromFile_);
    fileRow->addWidget(filePath_, 1);
    fileRow->addWidget(browse);
    fileRow->addWidget(new QLabel(tr("Page Number"), source));
    fileRow->addWidget(filePage_);
    sourceLayout->addLayout(fileRow);
    layout_->addWidget(source);

    auto* appearance = new QGroupBox(tr("Appearance"), this);
    auto* form = new QFormLayout(appearance);
    form->addRow(tr("Rotation:"), rotation_);
    form->addRow(tr("Opacity:"), opacity_);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(scale_);
    scaleRow->addWidget(relative_);
    form->addRow(tr("Scale:"), scaleRow);
    form->addRow(tr("Location:"), location_);
    auto* options = new QPushButton(tr("Options"), appearance);
    options->setObjectName(QStringLiteral("pushButton_appearance"));
    options->setFlat(true);
    QFont underlined = options->font();
    underlined.setUnderline(true);
    options->setFont(underlined);
    options->setCursor(Qt::PointingHandCursor);
    options->setToolTip(tr("Whether it shows when printing and on screen"));
    form->addRow(QString(), options);
    connect(options, &QPushButton::clicked, this, [this] { ChooseAppearance(); });
    layout_->addWidget(appearance);

    auto* position = new QGroupBox(tr("Position"), this);
    auto* grid = new QGridLayout(position);
    grid->addWidget(new QLabel(tr("Vertical Distance"), position), 0, 0);
    grid->addWidget(verticalDistance_, 0, 1);
    grid->addWidget(new QLabel(tr("from"), position), 0, 2);
    grid->addWidget(vertical_, 0, 3);
    grid->addWidget(new QLabel(tr("Horizontal Distance"), position), 1, 0);
    grid->addWidget(horizontalDistance_, 1, 1);
    grid->addWidget(new QLabel(tr("from"), position), 1, 2);
    grid->addWidget(horizontal_, 1, 3);
    grid->addWidget(new QLabel(tr("Units:"), position), 2, 0);
    grid->addWidget(units_, 2, 1);
    layout_->addWidget(position);
    preview_ = new PreviewPane(this, document_, 2);

    auto* range = new QCommandLinkButton(tr("Page Range Options..."), this);
    range->setObjectName(QStringLiteral("commandLinkButton_pageRange"));
    layout_->addWidget(range);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &DecorationDialogBase::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(range, &QCommandLinkButton::clicked, this, [this] { ChoosePageRange(); });
    // Runs on each change of the path. A path that is no existing file counts as 0 pages, which
    // gives the range 1 to 1; a file with 8 pages gives 1 to 8. Narrowing the range also pulls the
    // current page number into it.
    connect(filePath_, &QLineEdit::textChanged, this, [this](const QString& path) {
        const int count = QFileInfo(path).isFile() ? GetFilePageCount(path) : 0;
        filePage_->setRange(1, qMax(1, count));
        UpdateOk();
    });
    connect(fromFile_, &QRadioButton::toggled, this, [this] { UpdateOk(); });
    UpdateOk();
    // The dialog's settings and its preview side by side.
    auto* outer = new QVBoxLayout(this);
    auto* sides = new QHBoxLayout;
    auto* settings = new QWidget(this);
    // layout_ was made without a parent, so it can still be given to this widget, which then
    // becomes the parent of the controls placed in it.
    settings->setLayout(layout_);
    sides->addWidget(settings, 1);
    sides->addWidget(preview_);
    outer->addLayout(sides);
    outer->addWidget(buttons);
    // Setting several controls at once, as a preset does, sends several signals, but Schedule
    // starts one timer for those that arrive within the delay.
    for (QSpinBox* box : {filePage_, rotation_, opacity_, scale_})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), preview_, &PreviewPane::Schedule);
    for (QDoubleSpinBox* box : {verticalDistance_, horizontalDistance_})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), preview_, &PreviewPane::Schedule);
    for (QComboBox* box : {vertical_, horizontal_, location_})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), preview_, &PreviewPane::Schedule);
    connect(relative_, &QCheckBox::toggled, preview_, &PreviewPane::Schedule);
    connect(fromFile_, &QRadioButton::toggled, preview_, &PreviewPane::Schedule);
    connect(filePath_, &QLineEdit::textChanged, preview_, &PreviewPane::Schedule);
}

// The pages count from 0. Until a range has been accepted this is the whole document, so three
// pages give 0, 1, 2. Afterwards the chosen list is returned even if it is empty, a case that
// accept refuses.
QList<int> DecorationDialogBase::GetPages() const {
    if (pagesChosen_)
        return pages_;
    QList<int> all;
    for (int i = 0; i < pageCount_; ++i)
        all << i;
    return all;
}

bool DecorationDialogBase::IsFromFile() const {
    return fromFile_->isChecked();
}

// The old unit is kept so that ShowInUnit can be told both sides of the change. A call from code
// then moves the combo box, whose signal enters here again with old and new unit equal; the index
// now matches, so it ends there. An index outside 0 to 2, such as -1 for no selection, changes
// nothing.
void DecorationDialogBase::SetUnit(int unit) {
    if (unit < 0 || unit > 2)
        return;
    const int previous = unit_;
    unit_ = unit;
    for (QDoubleSpinBox* box : {verticalDistance_, horizontalDistance_})
        ShowInUnit(box, previous, unit);
    if (units_->currentIndex() != unit)
        units_->setCurrentIndex(unit);
}

// A light test for frequent changes: for a file it looks only at existence and leaves the content
// to accept. Before FinishLayout has set ok_ there is nothing to enable, so early signals are
// ignored.
void DecorationDialogBase::UpdateOk() {
    if (!ok_)
        return;
    const bool ready = fromFile_->isChecked() ? QFileInfo(filePath_->text()).isFile() : OwnSourceReady();
    ok_->setEnabled(ready);
}

// Each refusal returns without calling QDialog::accept, so the dialog stays open and the accepted
// signal, to which storing the unit and the presets is tied, is not sent. The file is examined in
// full here because UpdateOk only knows that it exists.
void DecorationDialogBase::accept() {
    if (fromFile_->isChecked()) {
        const QString problem = CheckDecorationSourceFile(filePath_->text());
        if (!problem.isEmpty()) {
            QMessageBox::warning(this, QString::fromLatin1(Pardeel::kProductName), problem);
            return;
        }
    }
    if (pagesChosen_ && pages_.isEmpty()) {
        QMessageBox::warning(this, QString::fromLatin1(Pardeel::kProductName), tr("No pages selected."));
        return;
    }
    QDialog::accept();
}

void DecorationDialogBase::Browse() {
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open File"), QFileInfo(filePath_->text()).absolutePath(),
        tr("PDF and image files (*.pdf *.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.svg);;All files (*)"));
    // An empty path means the user cancelled, and the earlier source stays. Otherwise the new text
    // updates the page range through its change signal before the file source is selected.
    if (!path.isEmpty()) {
        filePath_->setText(path);
        fromFile_->setChecked(true);
    }
}

// The dialog starts from the range state kept from last time, and a cancel leaves pages_ and that
// state as they were. pagesChosen_ is set only after acceptance, and from then on GetPages returns
// pages_ instead of the whole document.
void DecorationDialogBase::ChoosePageRange() {
    DlgPageRange dialog(pageCount_, document_ ? document_->CurrentPage() : 0, this);
    dialog.SetRangeState(rangeSubset_, rangeText_, rangeOption_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.GetPages(pages_);
    dialog.GetRangeState(rangeSubset_, rangeText_, rangeOption_);
    pagesChosen_ = true;
    preview_->Schedule();
}

// These flags have no control in the main dialog. They live in members that are read when the
// options are gathered, and they change here only when the options dialog is accepted.
void DecorationDialogBase::ChooseAppearance() {
    AppearanceOptionsDlg dialog;
    dialog.SetOptions(showPrint_, showScreen_, keepPrintPosition_, watermark_);
    if (dialog.exec() == QDialog::Accepted)
        dialog.GetOptions(showPrint_, showScreen_, keepPrintPosition_, watermark_);
}

void DecorationDialogBase::ReadShared(DecorationOptionsBase& o) const {
    o.fromFile = fromFile_->isChecked();
    o.filePath = filePath_->text();
    o.filePageNumber = filePage_->value();
    o.rotation = rotation_->value();
    o.opacity = opacity_->value();
    o.scale = scale_->value();
    o.scaleRelative = relative_->isChecked();
    // fileScale follows the scale box only for relative scaling: 150 with the check box ticked
    // gives scale 150 and fileScale 150, without it scale 150 and fileScale 100.
    o.fileScale = relative_->isChecked() ? scale_->value() : 100;
    o.verticalDistance = verticalDistance_->value() * UnitFactor(unit_);
    o.horizontalDistance = horizontalDistance_->value() * UnitFactor(unit_);
    o.verticalAlignment = vertical_->currentIndex();
    o.horizontalAlignment = horizontal_->currentIndex();
    o.background = location_->currentIndex() == 1;
    o.showPrint = showPrint_;
    o.showScreen = showScreen_;
}

void DecorationDialogBase::ShowShared(const DecorationOptionsBase& o) {
    showPrint_ = o.showPrint;
    showScreen_ = o.showScreen;
    location_->setCurrentIndex(o.background ? 1 : 0);
    fromFile_->setChecked(o.fromFile);
    // The path must be set before the page number. Its change signal widens the range of
    // filePage_, so page 5 of an 8-page file is kept; set first, the number would be clipped to
    // the old range, which is 1 to 1 in a new dialog.
    filePath_->setText(o.filePath);
    filePage_->setValue(o.filePageNumber);
    rotation_->setValue(o.rotation);
    opacity_->setValue(o.opacity);
    scale_->setValue(o.scale);
    relative_->setChecked(o.scaleRelative);
    verticalDistance_->setValue(o.verticalDistance / UnitFactor(unit_));
    horizontalDistance_->setValue(o.horizontalDistance / UnitFactor(unit_));
    vertical_->setCurrentIndex(o.verticalAlignment);
    horizontal_->setCurrentIndex(o.horizontalAlignment);
}

WatermarkDlg::WatermarkDlg(QWidget* parent, QPDFDocument* document) : DecorationDialogBase(parent, document, true) {
    setObjectName(QStringLiteral("WatermarkDlg"));
    setWindowTitle(tr("Add Watermark"));
    auto* own = new QWidget(this);
    auto* ownLayout = new QGridLayout(own);
    ownLayout->setContentsMargins(0, 0, 0, 0);
    auto* fromText = fromText_ = new QRadioButton(tr("Text"), own);
    fromText->setObjectName(QStringLiteral("radioButton_text"));
    fromText->setChecked(true);
    text_ = new QCustomPlainTextEdit(own);
    text_->setObjectName(QStringLiteral("textEdit_text"));
    text_->setMinimumHeight(60);
    font_ = new QtFontComboBox(own);
    font_->setObjectName(QStringLiteral("comboBox_font"));
    FillFontComboBox(font_, document ? document->GetFonts() : nullptr, false);
    // Prefers this font when the list has it; otherwise findText gives -1 and the box keeps its
    // selection.
    const int liberation = font_->findText(QStringLiteral("Liberation Sans"));
    if (liberation >= 0)
        font_->setCurrentIndex(liberation);
    fontSize_ = new QDoubleSpinBox(own);
    fontSize_->setObjectName(QStringLiteral("doubleSpinBox_fontSize"));
    fontSize_->setRange(0.5, 1024);
    fontSize_->setValue(48);
    colour_ = new QtColorComboBox(own);
    colour_->AddStandardColors();
    colour_->SetCurrentColor(Qt::black);
    underline_ = new QToolButton(own);
    underline_->setText(QStringLiteral("U"));
    underline_->setCheckable(true);
    ownLayout->addWidget(fromText, 0, 0);
    ownLayout->addWidget(text_, 0, 1, 1, 4);
    ownLayout->addWidget(font_, 1, 1);
    ownLayout->addWidget(fontSize_, 1, 2);
    ownLayout->addWidget(colour_, 1, 3);
    ownLayout->addWidget(underline_, 1, 4);
    // The two radio buttons end up under different parent widgets, so Qt's automatic exclusivity
    // would not link them; the group makes them exclude each other.
    auto* group = new QButtonGroup(this);
    group->addButton(fromText);
    group->addButton(fromFile_);
    connect(text_, &QTextEdit::textChanged, this, [this] { UpdateOk(); });
    FinishLayout(own);
    resize(900, 620);
    text_->setFocus();
    // These connections need preview_, which FinishLayout has just created. Typing reaches the
    // preview through KeyIsReleased, while textChanged above serves the OK button.
    connect(text_, &QCustomPlainTextEdit::KeyIsReleased, preview_, &PreviewPane::Schedule);
    connect(fontSize_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), preview_, &PreviewPane::Schedule);
    connect(font_, &QComboBox::currentTextChanged, preview_, &PreviewPane::Schedule);
    connect(colour_, QOverload<int>::of(&QComboBox::currentIndexChanged), preview_, &PreviewPane::Schedule);
    connect(underline_, &QToolButton::toggled, preview_, &PreviewPane::Schedule);
    QStringList keys = SharedPresetKeys();
    keys << "fontName" << "fontSize" << "fontColor" << "fontUnderline" << "text" << "keepPrintPosition";
    // The first callback gathers the current settings into a map, the second puts a map into the
    // controls. The keys they use must agree with the list passed in. The second also uses
    // preview_, so the presets are made after FinishLayout.
    presets_ = new DecorationPresets(
        this, QStringLiteral("Watermarks"), QStringLiteral("WatermarkDlg"), keys,
        [this] {
            const WatermarkOptions o = GetOptions();
            QVariantMap m = SharedPreset(o);
            m.insert("fontName", o.fontName);
            m.insert("fontSize", o.fontSize);
            m.insert("fontColor", o.fontColor);
            m.insert("fontUnderline", o.fontUnderline);
            m.insert("text", o.text);
            m.insert("keepPrintPosition", o.keepPrintPosition);
            return m;
        },
        [this](const QVariantMap* preset) {
            // A null preset shows these defaults. They are set before ReadSharedPreset because it
            // falls back to the opacity already in o.
            WatermarkOptions o;
            o.opacity = 50;
            o.fontSize = 48;
            o.fontName = QStringLiteral("Liberation Sans");
            if (preset) {
                ReadSharedPreset(*preset, o);
                o.fontName = preset->value("fontName", o.fontName).toString();
                o.fontSize = preset->value("fontSize", o.fontSize).toDouble();
                // A missing value, or one that is no colour, converts to an invalid QColor, which
                // becomes black on the next line.
                const QColor colour = preset->value("fontColor").value<QColor>();
                o.fontColor = colour.isValid() ? colour : QColor(Qt::black);
                o.fontUnderline = preset->value("fontUnderline", false).toBool();
                o.text = preset->value("text").toString();
                o.keepPrintPosition = preset->value("keepPrintPosition", false).toBool();
            }
            ShowShared(o);
            keepPrintPosition_ = o.keepPrintPosition;
            text_->setPlainText(o.text);
            // A font missing from the list leaves the selection as it was, so GetOptions then
            // reports the selected font and not the name in the preset.
            const int font = font_->findText(o.fontName);
            if (font >= 0)
                font_->setCurrentIndex(font);
            fontSize_->setValue(o.fontSize);
            colour_->SetCurrentColor(o.fontColor);
            underline_->setChecked(o.fontUnderline);
            // Qt ignores unchecking the selected button of an exclusive group, so ShowShared alone
            // cannot leave the file source; checking the other button does it.
            if (!o.fromFile)
                fromText_->setChecked(true);
            UpdateOk();
            preview_->Schedule();
        });
    layout_->insertWidget(0, presets_);
    presets_->ShowRemembered();
    connect(this, &QDialog::accepted, presets_, &DecorationPresets::Store);
    // Options equal to the last ones are skipped unless always is set, as it is when the page
    // number differs from the last requested one. lastPreviewed_ changes only when the updater has
    // been called, so it describes the last request and not merely the last look at the controls.
    preview_->SetApply([this](int page, bool always, bool renderForce) {
        const WatermarkOptions shown = GetOptions();
        if (!always && shown == lastPreviewed_)
            return;
        preview_->Updater()->UpdateWatermarkPreview(shown, page, GetPages(), renderForce);
        lastPreviewed_ = shown;
    });
    // Schedule does nothing while the window is hidden, as it is during construction, so the first
    // picture is requested directly. Forcing it gets past the comparison with a lastPreviewed_
    // that still holds its defaults. The callback must be set before this call.
    preview_->Update(true);
}

// Blanks alone count as ready; only an empty text disables OK while the text source is selected.
bool WatermarkDlg::OwnSourceReady() const {
    return !text_->toPlainText().isEmpty();
}

void WatermarkDlg::SetText(const QString& text) {
    text_->setPlainText(text);
}

// ReadShared fills the common part and the text controls give the rest. keepPrintPosition_ comes
// from a member because it is set by the appearance options or by a preset, not by a control of
// this dialog.
WatermarkOptions WatermarkDlg::GetOptions() const {
    WatermarkOptions o;
    ReadShared(o);
    o.text = text_->toPlainText();
    o.fontName = font_->currentText();
    o.fontSize = fontSize_->value();
    o.fontColor = colour_->CurrentColor();
    o.fontUnderline = underline_->isChecked();
    o.keepPrintPosition = keepPrintPosition_;
    return o;
}

// Keeps the order of the watermark constructor: own controls, FinishLayout, presets, preview
// callback, first update. OwnSourceReady returns true for a colour, so OK is disabled only for a
// file source whose path is no existing file.
BackgroundDlg::BackgroundDlg(QWidget* parent, QPDFDocument* document)
    : DecorationDialogBase(parent, document, false) {
    setObjectName(QStringLiteral("BackgroundDlg"));
    setWindowTitle(tr("Add Background"));
    auto* own = new QWidget(this);
    auto* ownLayout = new QHBoxLayout(own);
    ownLayout->setContentsMargins(0, 0, 0, 0);
    auto* fromColour = fromColour_ = new QRadioButton(tr("From Color"), own);
    fromColour->setObjectName(QStringLiteral("radioButton_color"));
    fromColour->setChecked(true);
    colour_ = new QtColorComboBox(own);
    colour_->AddStandardColors();
    colour_->SetCurrentColor(Qt::white);
    ownLayout->addWidget(fromColour);
    ownLayout->addWidget(colour_, 1);
    auto* group = new QButtonGroup(this);
    group->addButton(fromColour);
    group->addButton(fromFile_);
    FinishLayout(own);
    resize(900, 560);
    connect(colour_, QOverload<int>::of(&QComboBox::currentIndexChanged), preview_, &PreviewPane::Schedule);
    QStringList keys = SharedPresetKeys();
    keys << "color";
    presets_ = new DecorationPresets(
        this, QStringLiteral("Backgrounds"), QStringLiteral("BackgroundDlg"), keys,
        [this] {
            const BackgroundOptions o = GetOptions();
            QVariantMap m = SharedPreset(o);
            m.insert("color", o.color);
            return m;
        },
        [this](const QVariantMap* preset) {
            BackgroundOptions o;
            // Set before the preset is read, so a preset without this key stays true and
            // ShowShared selects the entry the disabled location box is fixed to.
            o.background = true;
            if (preset) {
                ReadSharedPreset(*preset, o);
                const QColor colour = preset->value("color").value<QColor>();
                // White replaces a missing or unusable colour, the same colour the box starts
                // with.
                o.color = colour.isValid() ? colour : QColor(Qt::white);
            }
            ShowShared(o);
            colour_->SetCurrentColor(o.color);
            // The file button cannot be unchecked on its own here either, so the colour source is
            // selected explicitly.
            if (!o.fromFile)
                fromColour_->setChecked(true);
            UpdateOk();
            preview_->Schedule();
        });
    layout_->insertWidget(0, presets_);
    presets_->ShowRemembered();
    connect(this, &QDialog::accepted, presets_, &DecorationPresets::Store);
    preview_->SetApply([this](int page, bool always, bool renderForce) {
        const BackgroundOptions shown = GetOptions();
        if (!always && shown == lastPreviewed_)
            return;
        preview_->Updater()->UpdateBackgroundPreview(shown, page, GetPages(), renderForce);
        lastPreviewed_ = shown;
    });
    preview_->Update(true);
}

BackgroundOptions BackgroundDlg::GetOptions() const {
    BackgroundOptions o;
    ReadShared(o);
    // Replaces the flag ReadShared took from the location box, so a preset that holds false for it
    // still yields a background.
    o.background = true;
    o.color = colour_->CurrentColor();
    return o;
}
