/*
 * Lets the user choose printer, pages, layout and options, shows a preview, and leaves a
 * configured PrintingMode for the caller to print with. settings_ is the record in use:
 * ReadControls fills it from the widgets, ApplyPresetToControls goes the other way, and
 * ApplySettings passes it with the page job to mode_. After that the sheet navigation and the
 * preview are renewed. updating_ keeps slots quiet while code sets widgets, and navigating_ does
 * the same for the page spin box and slider. mode_ is created on printer_, so replacing the
 * printer also takes a new mode.
 */
#include "print/printdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPageSize>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "panels/pagerangewidget.h"
#include "platform/printing/printerpapersize.h"
#include "platform/system/openfiles.h"
#include "print/advancedprintdialog.h"
#include "print/pagesetupdialog.h"
#include "print/printpreview.h"

namespace {

// Three places in the settings: the array of saved presets, the group with the last print's record
// and the preset name chosen then, and the group for the dialog's own state.
// PrintCommands::PrintWithPreset reads the array under the same literal name, so the two must
// change together.
const QString kPresetArray = QStringLiteral("PrintDialog");
const QString kDefaultGroup = QStringLiteral("PrintDefault");
const QString kUiGroup = QStringLiteral("PrintDialogUI");

// Points in one unit: 72 to the inch, 72 / 25.4 to the millimetre. The record keeps overlay and
// spacing in points, so ReadControls multiplies by this factor and ApplyPresetToControls divides
// by it.
double PointsPer(MeasureUnit unit) {
    switch (unit) {
    case MeasureUnit::Inches:
        return 72.0;
    case MeasureUnit::Millimeters:
        return 2.83464567;
    default:
        return 1.0;
    }
}

QString SuffixOf(MeasureUnit unit) {
    switch (unit) {
    case MeasureUnit::Inches:
        return QStringLiteral(" inch");
    case MeasureUnit::Millimeters:
        return QStringLiteral(" mm");
    default:
        return QStringLiteral(" pt");
    }
}

// Pages per sheet entries and their columns and rows.
struct PerSheet {
    const char* text;
    int x;
    int y;
};
// The position here is also the index in comboBox_pagePerSheet_, with "Custom" following as index
// 5. SelectPagesPerSheet relies on that, and PagesPerSheetChanged finds an entry by its text.
constexpr PerSheet kPerSheet[] = {{"2", 2, 1}, {"4", 2, 2}, {"6", 3, 2}, {"9", 3, 3}, {"16", 4, 4}};

}  // namespace

double ConvertLength(double value, MeasureUnit from, MeasureUnit to) {
    if (from == to)
        return value;
    // Through points, with the factors the dialog has always shown.
    if (from == MeasureUnit::Inches && to == MeasureUnit::Millimeters)
        return value / 0.0393700787;
    if (from == MeasureUnit::Millimeters && to == MeasureUnit::Inches)
        return value / 25.4;
    const double points = value * PointsPer(from);
    return points / PointsPer(to);
}

PrintDialog::PrintDialog(QWidget* parent, QPDFDocument* document, const QList<int>* pages)
    : QDialog(parent), document_(document) {
    setWindowTitle(tr("Print"));
    setObjectName(QStringLiteral("PrintDialog"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // Clamped so that a document reporting a negative current page starts on page 0; this value
    // indexes the preview cache and the single-page job.
    currentPage_ = qMax(0, document_->CurrentPage());
    BuildForm();
    preselected_ = pages && !pages->isEmpty();
    if (preselected_)
        pageRange_->SetPages(pages);

    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup(kUiGroup);
    // Any stored number is forced into 0 to 2, the three units there are. unit_ is set before
    // SetUnits runs, so that call sets suffixes and unit lists without converting the box values.
    unit_ = MeasureUnit(qBound(0, s->Value(QStringLiteral("default_units"), 0).toInt(), 2));
    s->EndGroup();
    updating_ = true;
    SetUnits(unit_);
    updating_ = false;

    // The box lists the presets in store order behind "None", so preset i is entry i + 1
    // throughout the dialog.
    presets_ = LoadPresetList();
    for (const PrinterPreset& p : presets_)
        comboBox_name_->addItem(p.Name);
    s->BeginGroup(kDefaultGroup);
    const QString defaultName = s->Value(QStringLiteral("DefaultName")).toString();
    PrinterPreset record = ReadPrintPreset(s);
    s->EndGroup();
    // A remembered preset that was deleted since falls back to the last print's settings.
    const int chosen = defaultName.isEmpty() ? -1 : FindPreset(defaultName);
    if (chosen >= 0) {
        record = presets_[chosen];
        updating_ = true;
        comboBox_name_->setCurrentIndex(chosen + 1);
        pushButton_del_->setEnabled(true);
        updating_ = false;
    }

    int printerIndex = printerList_->findText(record.PrinterName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The first entry stands in for a printer that is missing or not named. Printers come first in
    // the list, so this is the file entry when the system has no printer.
    if (record.PrinterName.isEmpty() || printerIndex < 0) {
        printerIndex = 0;
        record.PrinterName = printerList_->itemText(0);
        // A printer the settings do not know yet starts on the paper it is set to.
        double height = 0, width = 0;
        // GetPrinterPaperSize takes the height before the width, while QSizeF takes the width
        // first.
        if (record.PrinterName != PrintToFileName() && GetPrinterPaperSize(record.PrinterName, &height, &width))
            record.PageSizeMM = QSizeF(width, height);
    }
    // The guard keeps PrinterChanged from running: it would build another printer and overwrite
    // parts of settings_ before the record has been applied.
    updating_ = true;
    printerList_->setCurrentIndex(printerIndex);
    updating_ = false;
    ApplyPresetToPrinter(record, printer_);
    // This has to come before the controls are read back, because ReadControls drops a duplex
    // choice whose entry is disabled.
    UpdateDuplexEntries(printerList_->currentText());
    ApplyPresetToControls(record);
    // The dialog opens on all pages unless pages were handed in or the record names its range.
    if (!preselected_ && !record.CurrentPage && !record.CurrentView && !record.CurrentSelection) {
        updating_ = true;
        pageRange_->SelectOption(1);
        updating_ = false;
        record.AllPages = true;
    }
    settings_ = record;

    // The mode needs the finished record and printer. ApplySettings then gives it the job, without
    // which the sheet count and the position of the current page in UpdateSheetNavigation would
    // mean nothing.
    mode_ = CreatePrintingMode(settings_, document_, printer_);
    pageRange_->CheckPageRange();
    ApplySettings();
    UpdateSheetNavigation();
    UpdatePreview();
    UpdatePageSizeLabel();
    resize(1117, 772);
}

// Runs after Print as well as after Cancel and writes the whole list, so presets changed in the
// store by other code while the dialog was open are replaced by presets_. The unit chosen last is
// remembered the same way.
PrintDialog::~PrintDialog() {
    // Deletions made in the dialog reach the store here, also after Cancel.
    WritePresetList(presets_);
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup(kUiGroup);
    s->SetValue(QStringLiteral("default_units"), int(unit_));
    s->EndGroup();
    s->Flush();
}

// Builds the widgets first and connects them at the end. Filling a combo box or setting a value
// emits change signals, and slots reached that early would find no mode, no printer and half of
// the widgets.
void PrintDialog::BuildForm() {
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    top->addLayout(left, 0);

    auto* printerBox = new QWidget(this);
    printerBox->setObjectName(QStringLiteral("widget_printer"));
    auto* printerGrid = new QGridLayout(printerBox);
    printerGrid->setContentsMargins(0, 0, 0, 0);
    printerGrid->addWidget(new QLabel(tr("Printer"), printerBox), 0, 0);
    printerList_ = new QComboBox(printerBox);
    printerList_->setObjectName(QStringLiteral("printerList"));
    printerList_->addItems(QPrinterInfo::availablePrinterNames());
    printerList_->addItem(PrintToFileName());
    printerGrid->addWidget(printerList_, 0, 2);
    auto* properties = new QPushButton(tr("Properties"), printerBox);
    properties->setObjectName(QStringLiteral("pb_properties"));
    // Without this, Enter could press the button instead of Print while it has the focus.
    properties->setAutoDefault(false);
    auto* menu = new QMenu(properties);
    connect(menu->addAction(tr("Page Setup")), &QAction::triggered, this, &PrintDialog::pressedPageSetup);
    connect(menu->addAction(tr("System Properties")), &QAction::triggered, this, &PrintDialog::pressedSystemProperties);
    properties->setMenu(menu);
    printerGrid->addWidget(properties, 0, 3);
    printerGrid->setColumnStretch(2, 1);
    left->addWidget(printerBox);

    auto* presetBox = new QGroupBox(tr("Saved Settings"), this);
    presetBox->setObjectName(QStringLiteral("groupBox_settings"));
    auto* presetRow = new QHBoxLayout(presetBox);
    comboBox_name_ = new QComboBox(presetBox);
    comboBox_name_->setObjectName(QStringLiteral("comboBox_name"));
    // "None" keeps index 0 for good; index 0 means no preset and disables Delete.
    comboBox_name_->addItem(tr("None"));
    pushButton_save_ = new QPushButton(tr("Save"), presetBox);
    pushButton_save_->setObjectName(QStringLiteral("pushButton_save"));
    pushButton_del_ = new QPushButton(tr("Delete"), presetBox);
    pushButton_del_->setObjectName(QStringLiteral("pushButton_del"));
    pushButton_del_->setEnabled(false);
    presetRow->addWidget(comboBox_name_, 1);
    presetRow->addWidget(pushButton_save_);
    presetRow->addWidget(pushButton_del_);
    left->addWidget(presetBox);

    pageRange_ = new PageRangeWidget(this, document_->PageCount(), document_->CurrentPage(), 4);
    left->addWidget(pageRange_);

    auto* copiesRow = new QHBoxLayout;
    copiesRow->addWidget(new QLabel(tr("Number of copies"), this));
    spinBox_num_copies_ = new QSpinBox(this);
    spinBox_num_copies_->setObjectName(QStringLiteral("spinBox_num_copies"));
    spinBox_num_copies_->setRange(1, 99);
    copiesRow->addWidget(spinBox_num_copies_);
    checkBox_collate_ = new QCheckBox(tr("Collate"), this);
    checkBox_collate_->setObjectName(QStringLiteral("checkBox_collate"));
    copiesRow->addWidget(checkBox_collate_);
    copiesRow->addStretch();
    left->addLayout(copiesRow);

    auto* modeRow = new QHBoxLayout;
    pushButton_size_ = new QPushButton(tr("Size"), this);
    pushButton_poster_ = new QPushButton(tr("Poster"), this);
    pushButton_multiple_ = new QPushButton(tr("Multiple"), this);
    pushButton_size_->setObjectName(QStringLiteral("pushButton_size"));
    pushButton_poster_->setObjectName(QStringLiteral("pushButton_poster"));
    pushButton_multiple_->setObjectName(QStringLiteral("pushButton_multiple"));
    // The buttons are checkable but not in an exclusive group. SetMode and ApplyPresetToControls
    // keep exactly one of them checked.
    for (QPushButton* b : {pushButton_size_, pushButton_poster_, pushButton_multiple_}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        modeRow->addWidget(b);
    }
    left->addLayout(modeRow);

    // The order of the pages is fixed: 0 is size, 1 poster, 2 several pages per sheet. SetMode and
    // ApplyPresetToControls compute the same numbers from the mode's name.
    stackedWidget_size_ = new QStackedWidget(this);
    stackedWidget_size_->setObjectName(QStringLiteral("stackedWidget_size"));
    // Size page.
    auto* sizePage = new QWidget;
    auto* sizeGrid = new QGridLayout(sizePage);
    radioButton_fit_page_ = new QRadioButton(tr("Fit Page"), sizePage);
    radioButton_fit_page_->setChecked(true);
    // Index 1, "Keep aspect ratio", is the value ApplyScalingState forces for the other scaling
    // choices, so the order of these entries matters.
    cb_aspectRatio_ = new QComboBox(sizePage);
    cb_aspectRatio_->addItems({tr("Ignore aspect ratio"), tr("Keep aspect ratio"), tr("Keep aspect ratio by expanding")});
    radioButton_shrink_ = new QRadioButton(tr("Shrink to printable area"), sizePage);
    radioButton_actual_size_ = new QRadioButton(tr("Actual Size"), sizePage);
    radioButton_scale_ = new QRadioButton(tr("Scale"), sizePage);
    spinBox_scale_ = new QSpinBox(sizePage);
    spinBox_scale_->setRange(1, 500);
    spinBox_scale_->setValue(100);
    spinBox_scale_->setSuffix(QStringLiteral("%"));
    ch_center_ = new QCheckBox(tr("Center"), sizePage);
    sizeGrid->addWidget(radioButton_fit_page_, 0, 0);
    sizeGrid->addWidget(cb_aspectRatio_, 0, 1);
    sizeGrid->addWidget(radioButton_shrink_, 1, 0, 1, 2);
    sizeGrid->addWidget(radioButton_actual_size_, 2, 0, 1, 2);
    sizeGrid->addWidget(radioButton_scale_, 3, 0);
    sizeGrid->addWidget(spinBox_scale_, 3, 1);
    sizeGrid->addWidget(ch_center_, 4, 0);
    auto* scaling = new QButtonGroup(sizePage);
    for (QRadioButton* b : {radioButton_fit_page_, radioButton_shrink_, radioButton_actual_size_, radioButton_scale_})
        scaling->addButton(b);
    stackedWidget_size_->addWidget(sizePage);
    // Poster page.
    auto* posterPage = new QWidget;
    auto* posterForm = new QFormLayout(posterPage);
    spinBox_posterScale_ = new QSpinBox(posterPage);
    spinBox_posterScale_->setRange(1, 500);
    spinBox_posterScale_->setValue(100);
    spinBox_posterScale_->setSuffix(QStringLiteral("%"));
    spinBox_overlay_ = new QDoubleSpinBox(posterPage);
    spinBox_overlay_->setDecimals(2);
    spinBox_overlay_->setSingleStep(0.1);
    spinBox_overlay_->setRange(0, 99.99);
    comboBox_unitsPoster_ = new QComboBox(posterPage);
    // The order has to follow MeasureUnit, because SetUnits uses the unit's number as the index
    // and UnitsChanged turns the index back into a unit. The same holds for the list on the
    // multiple page.
    comboBox_unitsPoster_->addItems({tr("Points"), tr("Inches"), tr("Millimeters")});
    checkBox_scaleCenter_ = new QCheckBox(tr("Center"), posterPage);
    auto* overlayRow = new QHBoxLayout;
    overlayRow->addWidget(spinBox_overlay_);
    overlayRow->addWidget(comboBox_unitsPoster_);
    posterForm->addRow(tr("Scale"), spinBox_posterScale_);
    posterForm->addRow(tr("Overlay"), overlayRow);
    posterForm->addRow(checkBox_scaleCenter_);
    stackedWidget_size_->addWidget(posterPage);
    // Several pages per sheet.
    auto* multiplePage = new QWidget;
    auto* multipleForm = new QFormLayout(multiplePage);
    comboBox_pagePerSheet_ = new QComboBox(multiplePage);
    for (const PerSheet& entry : kPerSheet)
        comboBox_pagePerSheet_->addItem(QLatin1String(entry.text));
    comboBox_pagePerSheet_->addItem(tr("Custom"));
    spinBox_pagesX_ = new QSpinBox(multiplePage);
    spinBox_pagesY_ = new QSpinBox(multiplePage);
    for (QSpinBox* b : {spinBox_pagesX_, spinBox_pagesY_}) {
        // SelectPagesPerSheet clamps a record's grid to the same 1 to 20.
        b->setRange(1, 20);
        b->setValue(2);
    }
    auto* xyRow = new QHBoxLayout;
    xyRow->addWidget(spinBox_pagesX_);
    xyRow->addWidget(new QLabel(QStringLiteral("x"), multiplePage));
    xyRow->addWidget(spinBox_pagesY_);
    comboBox_orderMultiple_ = new QComboBox(multiplePage);
    comboBox_orderMultiple_->addItems(
        {tr("Horizontal"), tr("Horizontal Reversed"), tr("Vertical"), tr("Vertical Reversed")});
    checkBox_centerMultiple_ = new QCheckBox(tr("Center pages in cells"), multiplePage);
    doubleSpinBox_spacing_ = new QDoubleSpinBox(multiplePage);
    doubleSpinBox_spacing_->setRange(0, 99.99);
    comboBox_unitsMultiple_ = new QComboBox(multiplePage);
    comboBox_unitsMultiple_->addItems({tr("Points"), tr("Inches"), tr("Millimeters")});
    auto* spacingRow = new QHBoxLayout;
    spacingRow->addWidget(doubleSpinBox_spacing_);
    spacingRow->addWidget(comboBox_unitsMultiple_);
    multipleForm->addRow(tr("Pages per sheet:"), comboBox_pagePerSheet_);
    multipleForm->addRow(QString(), xyRow);
    multipleForm->addRow(tr("Page order:"), comboBox_orderMultiple_);
    multipleForm->addRow(checkBox_centerMultiple_);
    multipleForm->addRow(tr("Additional spacing:"), spacingRow);
    stackedWidget_size_->addWidget(multiplePage);
    left->addWidget(stackedWidget_size_);

    auto* optionsForm = new QFormLayout;
    comboBox_what_ = new QComboBox(this);
    comboBox_what_->addItems({tr("Document"), tr("Document and Annotations")});
    optionsForm->addRow(tr("Print:"), comboBox_what_);
    comboBox_orientation_ = new QComboBox(this);
    // The index is stored as the record's Orientation: 0 automatic, 1 portrait, 2 landscape.
    comboBox_orientation_->addItems({tr("Auto"), tr("Portrait"), tr("Landscape")});
    optionsForm->addRow(tr("Orientation"), comboBox_orientation_);
    left->addLayout(optionsForm);
    ch_grayscale_ = new QCheckBox(tr("Print as Grayscale"), this);
    left->addWidget(ch_grayscale_);
    auto* duplexRow = new QHBoxLayout;
    checkBox_duplex_ = new QCheckBox(tr("Duplex Printing"), this);
    comboBox_duplex_ = new QComboBox(this);
    // The record stores these indexes. UpdateDuplexEntries enables or disables 1 to 3 according to
    // the printer, and 4 is what GetPrintJob takes as manual duplex.
    comboBox_duplex_->addItems({tr("None"), tr("Auto"), tr("Long side"), tr("Short side"),
                                tr("Manually print on both sides")});
    comboBox_duplex_->setVisible(false);
    duplexRow->addWidget(checkBox_duplex_);
    duplexRow->addWidget(comboBox_duplex_, 1);
    left->addLayout(duplexRow);
    checkBox_reversePages_ = new QCheckBox(tr("Reverse Pages"), this);
    left->addWidget(checkBox_reversePages_);
    left->addStretch();

    // Preview side.
    auto* right = new QVBoxLayout;
    top->addLayout(right, 1);
    label_page_size_ = new QLabel(this);
    right->addWidget(label_page_size_);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* frameGrid = new QGridLayout(frame);
    frameGrid->setContentsMargins(0, 0, 0, 0);
    preview_ = new PrintPreview(frame);
    frameGrid->addWidget(preview_);
    right->addWidget(frame, 1);
    auto* navRow = new QHBoxLayout;
    navRow->addWidget(new QLabel(tr("Page"), this));
    spinBox_pages_ = new QSpinBox(this);
    spinBox_pages_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // A wide range to begin with; UpdateSheetNavigation narrows it to the number of sheets.
    spinBox_pages_->setRange(1, 100000);
    navRow->addWidget(spinBox_pages_);
    label_of_ = new QLabel(tr("of:"), this);
    navRow->addWidget(label_of_);
    pageSlider_ = new QSlider(Qt::Horizontal, this);
    navRow->addWidget(pageSlider_, 1);
    right->addLayout(navRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton* printButton = buttons->addButton(tr("Print"), QDialogButtonBox::AcceptRole);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setDefault(true);
    // A button of ResetRole triggers neither accepted nor rejected, so the dialog stays open and
    // the click needs its own connection.
    QPushButton* advanced = buttons->addButton(tr("Advanced"), QDialogButtonBox::ResetRole);
    advanced->setObjectName(QStringLiteral("advancedButton"));
    connect(advanced, &QPushButton::clicked, this, &PrintDialog::pushButtonAdvanced);
    right->addWidget(buttons);

    // Object names the window tests look for.
    const QList<QPair<QObject*, const char*>> names = {
        {comboBox_what_, "comboBox_what"}, {radioButton_fit_page_, "radioButton_fit_page"},
        {cb_aspectRatio_, "cb_aspectRatio"}, {radioButton_shrink_, "radioButton_shrink"},
        {radioButton_actual_size_, "radioButton_actual_size"}, {radioButton_scale_, "radioButton_scale"},
        {spinBox_scale_, "spinBox_scale"}, {ch_center_, "ch_center"}, {spinBox_posterScale_, "spinBox_posterScale"},
        {spinBox_overlay_, "spinBox_overlay"}, {comboBox_unitsPoster_, "comboBox_unitsPoster"},
        {checkBox_scaleCenter_, "checkBox_scaleCenter"}, {comboBox_pagePerSheet_, "comboBox_pagePerSheet"},
        {spinBox_pagesX_, "spinBox_pagesX"}, {spinBox_pagesY_, "spinBox_pagesY"},
        {comboBox_orderMultiple_, "comboBox_orderMultiple"}, {checkBox_centerMultiple_, "checkBox_centerMultiple"},
        {doubleSpinBox_spacing_, "doubleSpinBox_spacing"}, {comboBox_unitsMultiple_, "comboBox_unitsMultiple"},
        {ch_grayscale_, "ch_grayscale"}, {checkBox_duplex_, "checkBox_duplex"}, {comboBox_duplex_, "comboBox_duplex"},
        {checkBox_reversePages_, "checkBox_reversePages"}, {comboBox_orientation_, "comboBox_orientation"},
        {spinBox_pages_, "spinBox_pages"}, {label_of_, "label_of"}, {pageSlider_, "pageSlider"},
        {label_page_size_, "label_page_size"}};
    for (const auto& n : names)
        n.first->setObjectName(QLatin1String(n.second));

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Accepting goes through print(), which closes the dialog once the page range and the output
    // file are settled.
    connect(buttons, &QDialogButtonBox::accepted, this, &PrintDialog::print);
    connect(printerList_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PrintDialog::PrinterChanged);
    // activated fires when the user picks an entry, not when code calls setCurrentIndex. Code can
    // therefore move this box without loading a preset, and ResetPresetChoice has to call the slot
    // itself.
    connect(comboBox_name_, QOverload<int>::of(&QComboBox::activated), this, &PrintDialog::comboBox_name);
    connect(pushButton_save_, &QPushButton::clicked, this, &PrintDialog::pushButton_save);
    connect(pushButton_del_, &QPushButton::clicked, this, &PrintDialog::pushButton_del);
    // clicked is not emitted by setChecked, so the mode and scaling buttons can be set from code
    // without running their slots.
    connect(pushButton_size_, &QPushButton::clicked, this, &PrintDialog::pushButton_size);
    connect(pushButton_poster_, &QPushButton::clicked, this, &PrintDialog::pushButton_poster);
    connect(pushButton_multiple_, &QPushButton::clicked, this, &PrintDialog::pushButton_multiple);
    for (QRadioButton* b : {radioButton_fit_page_, radioButton_shrink_, radioButton_actual_size_, radioButton_scale_})
        connect(b, &QRadioButton::clicked, this, &PrintDialog::ScalingChosen);
    // Common slot for plain options: it reads the controls, configures the mode and redraws. With
    // keepPreset false the preset box also falls back to "None". That call comes after updating_
    // is cleared, since ResetPresetChoice returns at once while it is set.
    auto guardedRefresh = [this](bool keepPreset) {
        if (updating_)
            return;
        updating_ = true;
        Refresh();
        updating_ = false;
        if (!keepPreset)
            ResetPresetChoice();
    };
    connect(cb_aspectRatio_, QOverload<int>::of(&QComboBox::activated), this, [guardedRefresh] { guardedRefresh(false); });
    connect(ch_center_, &QCheckBox::toggled, this, [guardedRefresh] { guardedRefresh(false); });
    connect(comboBox_what_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [guardedRefresh] { guardedRefresh(false); });
    // editingFinished waits for Enter or the loss of focus, so the sheet is not rendered again for
    // each typed digit.
    connect(spinBox_scale_, &QSpinBox::editingFinished, this, [guardedRefresh] { guardedRefresh(true); });
    connect(spinBox_posterScale_, &QSpinBox::editingFinished, this, [guardedRefresh] { guardedRefresh(true); });
    connect(spinBox_overlay_, &QDoubleSpinBox::editingFinished, this, [guardedRefresh] { guardedRefresh(true); });
    connect(checkBox_scaleCenter_, &QCheckBox::toggled, this, [guardedRefresh] { guardedRefresh(true); });
    connect(checkBox_centerMultiple_, &QCheckBox::toggled, this, [guardedRefresh] { guardedRefresh(true); });
    connect(doubleSpinBox_spacing_, &QDoubleSpinBox::editingFinished, this, [guardedRefresh] { guardedRefresh(true); });
    connect(comboBox_orderMultiple_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [guardedRefresh] { guardedRefresh(true); });
    // The grid decides how many pages share a sheet, so these two boxes also renew the sheet count
    // and position and not just the picture.
    auto guardedNavigation = [this] {
        if (updating_)
            return;
        updating_ = true;
        RefreshWithNavigation();
        updating_ = false;
    };
    connect(spinBox_pagesX_, QOverload<int>::of(&QSpinBox::valueChanged), this, guardedNavigation);
    connect(spinBox_pagesY_, QOverload<int>::of(&QSpinBox::valueChanged), this, guardedNavigation);
    connect(comboBox_pagePerSheet_, &QComboBox::currentTextChanged, this, &PrintDialog::PagesPerSheetChanged);
    connect(comboBox_unitsPoster_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PrintDialog::UnitsChanged);
    connect(comboBox_unitsMultiple_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintDialog::UnitsChanged);
    connect(ch_grayscale_, &QCheckBox::toggled, this, &PrintDialog::ch_grayscale);
    connect(checkBox_duplex_, &QCheckBox::toggled, this, &PrintDialog::DuplexChanged);
    connect(comboBox_duplex_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PrintDialog::DuplexChanged);
    connect(comboBox_orientation_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintDialog::comboBox_orientation);
    // All choices of the range widget end in one slot, which asks the widget for its state instead
    // of relying on which signal came.
    for (auto sig : {&PageRangeWidget::radioButtonClickedAll, &PageRangeWidget::radioButtonClickedSelectPages,
                     &PageRangeWidget::radioButtonClickedCurrent, &PageRangeWidget::radioButtonClickedCurrentView,
                     &PageRangeWidget::finishedEditing})
        connect(pageRange_, sig, this, &PrintDialog::RangeOptionChanged);
    connect(pageRange_, &PageRangeWidget::evenOddChanged, this, &PrintDialog::RangeOptionChanged);
    connect(checkBox_reversePages_, &QCheckBox::toggled, this, &PrintDialog::ReversePagesCheckboxToggled);
    // Spin box and slider share a slot; ShowSheet copies the new value to both under navigating_,
    // which stops one from answering the other.
    connect(spinBox_pages_, QOverload<int>::of(&QSpinBox::valueChanged), this, &PrintDialog::spinBox_pages);
    connect(pageSlider_, &QSlider::valueChanged, this, &PrintDialog::spinBox_pages);
}

QList<PrinterPreset> PrintDialog::LoadPresetList() {
    QList<PrinterPreset> list;
    GlobalSettings* s = GlobalSettings::Instance();
    const int size = s->BeginReadArray(kPresetArray);
    for (int i = 0; i < size; ++i) {
        s->SetArrayIndex(i);
        list.append(ReadPrintPreset(s));
    }
    s->EndArray();
    return list;
}

void PrintDialog::WritePresetList(const QList<PrinterPreset>& presets) {
    GlobalSettings* s = GlobalSettings::Instance();
    // The key beside the array elements, used by the preset shortcuts, survives the rewrite.
    const QVariant shortcutDefault = s->Value(kPresetArray + QStringLiteral("/DefaultName"));
    // Elements beyond the new size go too, so the store holds exactly the list.
    for (const QString& rest : s->KeysContaining(kPresetArray + QLatin1Char('/')))
        s->Remove(kPresetArray + QLatin1Char('/') + rest);
    s->Remove(kPresetArray);
    s->BeginWriteArraySized(kPresetArray, presets.size());
    for (int i = 0; i < presets.size(); ++i) {
        s->SetArrayIndex(i);
        WritePrintPreset(presets[i], s);
    }
    s->EndArray();
    if (shortcutDefault.isValid())
        s->SetValue(kPresetArray + QStringLiteral("/DefaultName"), shortcutDefault);
    s->Flush();
}

// Compares names exactly, case included, and returns the first match or -1. Add 1 to get the index
// in comboBox_name_.
int PrintDialog::FindPreset(const QString& name) const {
    for (int i = 0; i < presets_.size(); ++i)
        if (presets_[i].Name == name)
            return i;
    return -1;
}

// Keeps the lengths and changes how they are shown: an overlay of 0.5 inch turns into 12.7 mm.
// unit_ still holds the old unit during the loop and is replaced afterwards, since ConvertLength
// needs both.
void PrintDialog::SetUnits(MeasureUnit unit) {
    const bool was = updating_;
    updating_ = true;
    for (QDoubleSpinBox* box : {spinBox_overlay_, doubleSpinBox_spacing_}) {
        const double value = ConvertLength(box->value(), unit_, unit);
        box->setSuffix(SuffixOf(unit));
        box->setValue(value);
    }
    comboBox_unitsPoster_->setCurrentIndex(int(unit));
    comboBox_unitsMultiple_->setCurrentIndex(int(unit));
    unit_ = unit;
    // The earlier state is restored instead of false, so a caller that is itself updating stays
    // guarded.
    updating_ = was;
    // The constructor calls this before there is a printer, when there is no page size to show.
    if (printer_)
        UpdatePageSizeLabel();
}

void PrintDialog::UnitsChanged(int index) {
    if (updating_)
        return;
    SetUnits(MeasureUnit(qBound(0, index, 2)));
}

// Copies the widgets into r. Name, margins, paper size and resolution have no widget here and stay
// as r had them, so callers pass settings_ or a copy of it.
void PrintDialog::ReadControls(PrinterPreset& r) {
    const int range = pageRange_->GetRangeMode();
    // Range modes as used in this dialog: 0 current page, 1 all pages, 2 typed pages, 4 current
    // view. In mode 2 none of these flags is set.
    r.CurrentPage = range == 0;
    r.CurrentView = range == 4;
    r.AllPages = range == 1;
    r.CurrentSelection = false;
    r.PrintWhat = comboBox_what_->currentIndex();
    r.PrinterName = printerList_->currentText();
    r.AspectRatioMode = cb_aspectRatio_->currentIndex();
    r.IsCenter = ch_center_->isChecked();
    r.IsGrayscale = ch_grayscale_->isChecked();
    r.IsActualSize = radioButton_actual_size_->isChecked();
    r.IsShrinkArea = radioButton_shrink_->isChecked();
    r.IsScale = radioButton_scale_->isChecked();
    r.Scale = spinBox_scale_->value();
    r.ScalePoster = spinBox_posterScale_->value();
    r.Orientation = comboBox_orientation_->currentIndex();
    const int duplex = comboBox_duplex_->currentIndex();
    // A choice counts when the box is checked and the printer offers the entry. Otherwise the list
    // goes back to "None" and 0 is stored, so for example "Long side" does not survive a change to
    // a printer without it.
    const bool enabledEntry = comboBox_duplex_->model()->index(duplex, 0).flags() & Qt::ItemIsEnabled;
    if (checkBox_duplex_->isChecked() && enabledEntry) {
        r.Duplex = duplex;
    } else {
        const bool was = updating_;
        updating_ = true;
        comboBox_duplex_->setCurrentIndex(0);
        updating_ = was;
        r.Duplex = 0;
    }
    PrintingLog(QStringLiteral("Print dialog, duplex updated: ") + QString::number(r.Duplex));
    r.CenterPoster = checkBox_scaleCenter_->isChecked();
    // Stored in points whatever the unit shown: 0.5 inch becomes 0.5 * 72 = 36.
    r.OverlayPoster = spinBox_overlay_->value() * PointsPer(unit_);
    r.MultipleCenter = checkBox_centerMultiple_->isChecked();
    r.MultipleSpacing = doubleSpinBox_spacing_->value() * PointsPer(unit_);
    r.MultipleX = spinBox_pagesX_->value();
    r.MultipleY = spinBox_pagesY_->value();
    r.MultipleOrder = comboBox_orderMultiple_->currentIndex();
    r.reversePages = checkBox_reversePages_->isChecked();
    if (pushButton_poster_->isChecked())
        r.Printmode = QStringLiteral("poster");
    else if (pushButton_multiple_->isChecked())
        r.Printmode = QStringLiteral("multiple");
    else
        r.Printmode = QStringLiteral("size");
}

// Makes the dependent widgets fit the scaling choice. The aspect ratio can be chosen with Fit Page
// and is set to "Keep" otherwise; shrinking forces centring and locks it. Callers hold updating_,
// because setting ch_center_ would otherwise start a refresh of its own.
void PrintDialog::ApplyScalingState() {
    const bool fit = radioButton_fit_page_->isChecked();
    if (!fit)
        cb_aspectRatio_->setCurrentIndex(1);
    cb_aspectRatio_->setEnabled(fit);
    spinBox_scale_->setEnabled(radioButton_scale_->isChecked());
    if (radioButton_shrink_->isChecked())
        ch_center_->setChecked(true);
    ch_center_->setEnabled(!radioButton_shrink_->isChecked());
}

void PrintDialog::SelectPagesPerSheet(int x, int y) {
    // The entry matching the record's grid, or "Custom" for any other grid.
    int index = comboBox_pagePerSheet_->count() - 1;
    // A 3 by 2 grid finds "6" at index 2. A 2 by 3 grid also has six cells but matches no entry,
    // so it becomes "Custom" and its two spin boxes are enabled.
    for (int i = 0; i < int(std::size(kPerSheet)); ++i)
        if (kPerSheet[i].x == x && kPerSheet[i].y == y)
            index = i;
    comboBox_pagePerSheet_->setCurrentIndex(index);
    const bool custom = index == comboBox_pagePerSheet_->count() - 1;
    spinBox_pagesX_->setEnabled(custom);
    spinBox_pagesY_->setEnabled(custom);
    spinBox_pagesX_->setValue(qBound(1, x, 20));
    spinBox_pagesY_->setValue(qBound(1, y, 20));
}

// Fills the widgets from a record and makes it the current one. r can be settings_ itself, as in
// pressedSystemProperties; updating_ then matters doubly, because a slot running ReadControls
// midway would overwrite the values still to be shown.
void PrintDialog::ApplyPresetToControls(const PrinterPreset& r) {
    const bool was = updating_;
    updating_ = true;
    pushButton_save_->setEnabled(true);
    comboBox_what_->setCurrentIndex(qBound(0, r.PrintWhat, 1));
    const int page = r.Printmode == QLatin1String("poster") ? 1 : r.Printmode == QLatin1String("multiple") ? 2 : 0;
    pushButton_size_->setChecked(page == 0);
    pushButton_poster_->setChecked(page == 1);
    pushButton_multiple_->setChecked(page == 2);
    stackedWidget_size_->setCurrentIndex(page);
    // The same rule as in ApplyScalingState: a record that does not fit the page shows "Keep
    // aspect ratio", whatever it stores.
    cb_aspectRatio_->setCurrentIndex(r.IsActualSize || r.IsScale || r.IsShrinkArea ? 1 : qBound(0, r.AspectRatioMode, 2));
    if (r.CurrentPage)
        pageRange_->SelectOption(0);
    else if (r.CurrentView)
        pageRange_->SelectOption(4);
    else if (r.AllPages)
        pageRange_->SelectOption(1);
    else if (!r.CurrentSelection && !pageRange_->RangeEdit()->text().isEmpty())
        pageRange_->SelectOption(2);
    ch_center_->setChecked(r.IsCenter);
    if (r.IsActualSize)
        radioButton_actual_size_->setChecked(true);
    else if (r.IsShrinkArea)
        radioButton_shrink_->setChecked(true);
    else if (r.IsScale)
        radioButton_scale_->setChecked(true);
    else
        radioButton_fit_page_->setChecked(true);
    ApplyScalingState();
    spinBox_scale_->setValue(r.Scale);
    ch_grayscale_->setChecked(r.IsGrayscale);
    PrintingLog(QStringLiteral("Print dialog, loaded duplex ") + QString::number(r.Duplex));
    comboBox_duplex_->setCurrentIndex(qBound(0, r.Duplex, 4));
    checkBox_duplex_->setChecked(comboBox_duplex_->currentIndex() != 0);
    comboBox_duplex_->setVisible(checkBox_duplex_->isChecked());
    if (printer_ && !r.PageSizeMM.isEmpty()) {
        // The paper is set when it really differs from the printer's. FuzzyMatch lets a size close
        // to a standard one become that standard size, so the label can show its name instead of
        // "Custom".
        const QSizeF current = printer_->pageLayout().pageSize().size(QPageSize::Millimeter);
        if (!qFuzzyCompare(current.width(), r.PageSizeMM.width()) ||
            !qFuzzyCompare(current.height(), r.PageSizeMM.height()))
            printer_->setPageSize(QPageSize(r.PageSizeMM, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    }
    if (r.Orientation >= 0 && r.Orientation <= 2)
        comboBox_orientation_->setCurrentIndex(r.Orientation);
    spinBox_posterScale_->setValue(r.ScalePoster);
    checkBox_scaleCenter_->setChecked(r.CenterPoster);
    // The reverse of ReadControls: 36 points are shown as 0.5 with inches selected.
    spinBox_overlay_->setValue(r.OverlayPoster / PointsPer(unit_));
    checkBox_centerMultiple_->setChecked(r.MultipleCenter);
    checkBox_reversePages_->setChecked(r.reversePages);
    doubleSpinBox_spacing_->setValue(r.MultipleSpacing / PointsPer(unit_));
    SelectPagesPerSheet(r.MultipleX, r.MultipleY);
    comboBox_orderMultiple_->setCurrentIndex(qBound(0, r.MultipleOrder, 3));
    settings_ = r;
    if (printer_)
        UpdatePageSizeLabel();
    updating_ = was;
}

// ReadControls has to come first: GetPrintJob looks at settings_ to decide between the current
// page and the range. With no mode yet, just the record is updated.
void PrintDialog::ApplySettings() {
    ReadControls(settings_);
    if (mode_) {
        mode_->SetPreset(settings_);
        mode_->Configure(GetPrintJob());
    }
}

// The preview was given a pointer to a cache entry, so it is told to let go of it when the entries
// are removed.
void PrintDialog::ClearPreviewCache() {
    previewCache_.clear();
    preview_->SetSheet(nullptr);
}

void PrintDialog::UpdatePreview() {
    if (!mode_)
        return;
    // Sheets are cached under currentPage_ but rendered by currentSheet_, so both must be up to
    // date before this is called. An empty rendering is not cached: the preview is cleared and the
    // next call tries again.
    auto cached = previewCache_.find(currentPage_);
    if (cached == previewCache_.end()) {
        PreviewSheet sheet = mode_->RenderPreview(currentSheet_);
        if (!sheet.images.isEmpty())
            cached = previewCache_.insert(currentPage_, sheet);
    }
    preview_->SetSheet(cached == previewCache_.end() ? nullptr : &cached.value());
    preview_->FitToParent();
    preview_->update();
}

// With 5 sheets and currentPage_ 2 this reads "of 5 (Current Page: 3)"; the page is kept 0-based
// and shown 1-based.
QString PrintDialog::NavigationText() const {
    return tr("of ") + QString::number(sheetCount_) + " (" + tr("Current Page") + ": " +
           QString::number(currentPage_ + 1) + ")";
}

// Call this after the mode has been configured. It asks the mode for the number of sheets and for
// the sheet holding the current page, so the view stays on the same page when the layout changes.
void PrintDialog::UpdateSheetNavigation() {
    if (!mode_)
        return;
    sheetCount_ = mode_->GetSheetCount();
    currentSheet_ = mode_->IndexOfPage(currentPage_);
    const bool was = navigating_;
    // Narrowing the range can move the value and emit valueChanged; the guard keeps that from
    // being taken as the user turning pages. The qMax gives a job without sheets the valid range 1
    // to 1.
    navigating_ = true;
    spinBox_pages_->setRange(1, qMax(1, sheetCount_));
    pageSlider_->setRange(1, qMax(1, sheetCount_));
    navigating_ = was;
    // A negative index means the current page is not part of the job, for example page 7 after the
    // range was cut to pages 1 to 3. The first sheet is shown then.
    if (currentSheet_ < 0) {
        ShowSheet(0);
        return;
    }
    navigating_ = true;
    spinBox_pages_->setValue(currentSheet_ + 1);
    pageSlider_->setValue(currentSheet_ + 1);
    navigating_ = was;
    label_of_->setText(NavigationText());
}

void PrintDialog::ShowSheet(int i) {
    currentSheet_ = i;
    if (mode_) {
        // currentPage_ follows the sheet shown. After browsing to page 7, choosing "current page"
        // therefore prints page 7 and not the page the dialog opened on. If the mode has no page
        // for the sheet, the old one stays.
        const int page = mode_->PageAt(i);
        if (page >= 0)
            currentPage_ = page;
    }
    const bool was = navigating_;
    navigating_ = true;
    spinBox_pages_->setValue(i + 1);
    pageSlider_->setValue(i + 1);
    navigating_ = was;
    label_of_->setText(NavigationText());
    UpdatePreview();
}

void PrintDialog::spinBox_pages(int value) {
    if (navigating_)
        return;
    ShowSheet(value - 1);
}

// For changes that leave the number and order of sheets alone. The cached pictures belong to the
// old settings and have to go before the preview is drawn.
void PrintDialog::Refresh() {
    ApplySettings();
    ClearPreviewCache();
    UpdatePreview();
}

void PrintDialog::RefreshWithNavigation() {
    ApplySettings();
    // UpdateSheetNavigation may already draw sheet 0, possibly from the old cache. Clearing and
    // drawing afterwards makes sure the picture comes from the new settings.
    UpdateSheetNavigation();
    ClearPreviewCache();
    UpdatePreview();
}

// Called after a change that makes the settings differ from the chosen preset. The slot is called
// by hand because setCurrentIndex does not emit activated; with index 0 it disables Delete and
// returns.
void PrintDialog::ResetPresetChoice() {
    if (updating_)
        return;
    comboBox_name_->setCurrentIndex(0);
    comboBox_name(0);
}

void PrintDialog::ScalingChosen() {
    if (updating_)
        return;
    updating_ = true;
    ApplyScalingState();
    Refresh();
    updating_ = false;
    ResetPresetChoice();
}

void PrintDialog::PagesPerSheetChanged(const QString& text) {
    if (updating_)
        return;
    // Both spin boxes change below. The guard merges their signals into the single refresh at the
    // end, so no sheet is laid out with one new and one old value.
    updating_ = true;
    const bool custom = text == tr("Custom");
    spinBox_pagesX_->setEnabled(custom);
    spinBox_pagesY_->setEnabled(custom);
    for (const PerSheet& entry : kPerSheet) {
        if (text == QLatin1String(entry.text)) {
            spinBox_pagesX_->setValue(entry.x);
            spinBox_pagesY_->setValue(entry.y);
        }
    }
    RefreshWithNavigation();
    updating_ = false;
}

void PrintDialog::ch_grayscale(bool on) {
    if (updating_)
        return;
    updating_ = true;
    // The colour mode is set on the printer and then applied through the mode, which first needs
    // the new record from ApplySettings.
    printer_->setColorMode(on ? QPrinter::GrayScale : QPrinter::Color);
    ApplySettings();
    if (mode_)
        mode_->ApplyColorMode();
    ClearPreviewCache();
    UpdatePreview();
    updating_ = false;
    ResetPresetChoice();
}

void PrintDialog::DuplexChanged() {
    if (updating_)
        return;
    updating_ = true;
    comboBox_duplex_->setVisible(checkBox_duplex_->isChecked());
    const int index = comboBox_duplex_->currentIndex();
    // An unchecked box counts as entry 0, whatever the hidden list still shows.
    printer_->setDuplex(DuplexModeFor(checkBox_duplex_->isChecked() ? index : 0));
    PrintingLog(QStringLiteral("Print dialog, duplex set ") + QString::number(index));
    // The printer is asked what it accepted. If "Long side", entry 2, reads back as no duplex, the
    // list returns to "None" before ApplySettings stores it. Entries 0 and 4 are left out, since
    // neither asks the printer for duplex.
    if (checkBox_duplex_->isChecked() && index != 4 && index != 0 && printer_->duplex() == QPrinter::DuplexNone)
        comboBox_duplex_->setCurrentIndex(0);
    ApplySettings();
    if (mode_)
        mode_->ApplyDuplex();
    ClearPreviewCache();
    UpdatePreview();
    updating_ = false;
    ResetPresetChoice();
}

void PrintDialog::comboBox_orientation(int index) {
    // The old value is kept for the comparison below, because settings_ takes the new one at once,
    // even while updating_ is set.
    const int previous = settings_.Orientation;
    if (index >= 0 && index <= 2)
        settings_.Orientation = index;
    if (!navigating_ && !updating_)
        ResetPresetChoice();
    if (index != previous && !updating_) {
        ApplySettings();
        if (mode_)
            mode_->ApplyOrientation();
        ClearPreviewCache();
        UpdatePreview();
    }
}

void PrintDialog::RangeOptionChanged() {
    if (updating_)
        return;
    updating_ = true;
    const int range = pageRange_->GetRangeMode();
    // Sheets can be turned with all pages or typed pages. In the other modes the job is a single
    // page, and the two navigation widgets are disabled.
    const bool navigable = range == 1 || range == 2;
    spinBox_pages_->setEnabled(navigable);
    pageSlider_->setEnabled(navigable);
    navigating_ = true;
    RefreshWithNavigation();
    navigating_ = false;
    updating_ = false;
    // Comes after updating_ is cleared, as it has no effect while that is set.
    ResetPresetChoice();
}

void PrintDialog::ReversePagesCheckboxToggled(bool) {
    if (updating_)
        return;
    if (mode_) {
        ReadControls(settings_);
        mode_->SetPreset(settings_);
        mode_->Configure(GetPrintJob());
    }
    // Reversing changes the place of each page in the job, so the sheet number of the current page
    // is looked up again.
    UpdateSheetNavigation();
    ClearPreviewCache();
    UpdatePreview();
}

// Which mode is made depends on settings_, so the record has to name the new Printmode before this
// call. The new mode has no job until RefreshWithNavigation configures it.
void PrintDialog::ReplaceMode() {
    mode_ = CreatePrintingMode(settings_, document_, printer_);
    RefreshWithNavigation();
}

void PrintDialog::SetMode(const QString& mode) {
    if (updating_ || settings_.Printmode == mode ||
        (mode == QLatin1String("size") && settings_.Printmode != QLatin1String("poster") &&
         settings_.Printmode != QLatin1String("multiple"))) {
        // The button of the mode in use stays the only checked one.
        pushButton_size_->setChecked(stackedWidget_size_->currentIndex() == 0);
        pushButton_poster_->setChecked(stackedWidget_size_->currentIndex() == 1);
        pushButton_multiple_->setChecked(stackedWidget_size_->currentIndex() == 2);
        return;
    }
    updating_ = true;
    const int page = mode == QLatin1String("poster") ? 1 : mode == QLatin1String("multiple") ? 2 : 0;
    // The buttons are set before ReplaceMode: it runs ReadControls, which takes Printmode from the
    // checked button and would otherwise write the old mode back.
    pushButton_size_->setChecked(page == 0);
    pushButton_poster_->setChecked(page == 1);
    pushButton_multiple_->setChecked(page == 2);
    stackedWidget_size_->setCurrentIndex(page);
    // Preset box and Delete button are reset by hand, as ResetPresetChoice does nothing while
    // updating_ is set.
    comboBox_name_->setCurrentIndex(0);
    settings_.Printmode = mode;
    ReplaceMode();
    pushButton_del_->setEnabled(false);
    updating_ = false;
}

void PrintDialog::pushButton_size() {
    SetMode(QStringLiteral("size"));
}

void PrintDialog::pushButton_poster() {
    SetMode(QStringLiteral("poster"));
}

void PrintDialog::pushButton_multiple() {
    SetMode(QStringLiteral("multiple"));
}

// Builds a new printer instead of renaming the old one, takes its settings into the record and
// gives it a new mode. The guard matters in the constructor and wherever code selects an entry
// itself.
void PrintDialog::PrinterChanged(int index) {
    if (updating_ || index < 0)
        return;
    const QString requested = printerList_->itemText(index);
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (requested == PrintToFileName()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer->setPrinterName(requested);
        PrintingLog(QStringLiteral("Print dialog, set printer name: ") + requested);
        PrintingLog(QStringLiteral("Print dialog, printer name: ") + printer->printerName());
        // QPrinter can refuse a name and keep another printer. The name is read back, the user is
        // told, and the list moves to the printer really in use, under the guard so that this slot
        // is not entered again.
        if (printer->printerName() != requested) {
            QMessageBox::warning(this, QCoreApplication::applicationName(),
                                 requested + " " + tr("Printer cannot be selected"));
            updating_ = true;
            const int actual = printerList_->findText(printer->printerName());
            if (actual >= 0)
                printerList_->setCurrentIndex(actual);
            updating_ = false;
            PrintingLog(QStringLiteral("Print dialog, change to printer : ") + printer->printerName());
        }
    }
    printer_ = printer;
    UpdateDuplexEntries(requested);
    // A new printer starts on the full sheet without margins.
    printer_->setFullPage(true);
    printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    ReadPrinterIntoPreset(settings_, *printer_, true);
    printer_->setResolution(settings_.Resolution > 0 ? settings_.Resolution : 300);
    mode_ = CreatePrintingMode(settings_, document_, printer_);
    // The orientation comes from the box again, so the one chosen by the user outlives the change
    // of printer. The new printer has not seen it, so ApplyOrientation has to pass it on.
    settings_.Orientation = comboBox_orientation_->currentIndex();
    ApplySettings();
    mode_->ApplyOrientation();
    RefreshWithNavigation();
    UpdatePageSizeLabel();
    ResetPresetChoice();
}

void PrintDialog::UpdateDuplexEntries(const QString& printerName) {
    // Duplex entries follow what the printer offers; a file takes none of them. "None" and the
    // manual entry are always there.
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    const QList<QPrinter::DuplexMode> modes = info.isNull() ? QList<QPrinter::DuplexMode>() : info.supportedDuplexModes();
    auto* model = qobject_cast<QStandardItemModel*>(comboBox_duplex_->model());
    const QPrinter::DuplexMode entries[] = {QPrinter::DuplexAuto, QPrinter::DuplexLongSide, QPrinter::DuplexShortSide};
    // Entries 1 to 3 of the list correspond to entries[0] to entries[2]; 0 and 4 are not touched.
    for (int i = 0; i < 3; ++i)
        if (model && model->item(i + 1))
            model->item(i + 1)->setEnabled(modes.contains(entries[i]));
}

void PrintDialog::comboBox_name(int index) {
    // The button is set before the early return, since ResetPresetChoice calls this with 0 just
    // for that effect.
    pushButton_del_->setEnabled(index != 0);
    if (updating_ || index <= 0 || index > presets_.size())
        return;
    const PrinterPreset preset = presets_[index - 1];
    const int printerIndex = printerList_->findText(preset.PrinterName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Changing the printer list runs PrinterChanged, which ends by setting this box to "None". The
    // choice and the Delete button are therefore put back before the preset itself is loaded.
    if (printerIndex >= 0 && printerIndex != printerList_->currentIndex()) {
        printerList_->setCurrentIndex(printerIndex);  // runs PrinterChanged, which resets the choice
        comboBox_name_->setCurrentIndex(index);
        pushButton_del_->setEnabled(true);
    }
    updating_ = true;
    ApplyPresetToControls(preset);
    // The pointer goes in empty and is used right after, so ApplyPresetToPrinter has to fill it.
    // printer_ and then mode_ are replaced together, so that the mode does not keep the old
    // printer.
    std::shared_ptr<QPrinter> printer;
    ApplyPresetToPrinter(preset, printer);
    if (printerList_->currentText() == PrintToFileName())
        printer->setOutputFormat(QPrinter::PdfFormat);
    printer_ = printer;
    mode_ = CreatePrintingMode(settings_, document_, printer_);
    RefreshWithNavigation();
    updating_ = false;
}

// Works on a copy, so settings_ does not take the name. An index within the list replaces that
// preset, any other appends. The store is written at once and a later Cancel does not undo it.
void PrintDialog::SavePreset(const QString& name, int index) {
    PrinterPreset copy = settings_;
    copy.Name = name;
    ReadControls(copy);
    if (index >= 0 && index < presets_.size())
        presets_[index] = copy;
    else
        presets_.append(copy);
    WritePresetList(presets_);
}

void PrintDialog::AddPresetEntry(const QString& name) {
    const bool was = updating_;
    updating_ = true;
    comboBox_name_->addItem(name);
    // The new entry comes last in the box and, with presets_.size() as index, SavePreset appends
    // it to the list as well, which keeps box entry and preset one apart.
    comboBox_name_->setCurrentIndex(comboBox_name_->count() - 1);
    pushButton_del_->setEnabled(comboBox_name_->count() > 1);
    SavePreset(name, presets_.size());
    updating_ = was;
}

void PrintDialog::SavePresetAs(const QString& name) {
    if (name.isEmpty())
        return;
    const int existing = FindPreset(name);
    // Replacing keeps the preset's place, so its entry in the box just has to be selected. An
    // answer other than Ok leaves everything as it was.
    if (existing >= 0) {
        const auto answer = QMessageBox::question(
            this, QCoreApplication::applicationName(),
            tr("Settings with this name already exist. Do you want to replace the old settings?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        if (answer != QMessageBox::Ok)
            return;
        updating_ = true;
        comboBox_name_->setCurrentIndex(existing + 1);
        pushButton_del_->setEnabled(true);
        SavePreset(name, existing);
        updating_ = false;
        return;
    }
    AddPresetEntry(name);
}

void PrintDialog::pushButton_save() {
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("Save Settings"), tr("Save current settings as:"), QLineEdit::Normal, QString(), &ok);
    if (ok)
        SavePresetAs(name);
}

void PrintDialog::pushButton_del() {
    const int index = comboBox_name_->currentIndex();
    if (index <= 0)
        return;
    const auto answer = QMessageBox::question(
        this, QCoreApplication::applicationName(),
        tr("Are you sure you want to delete the setting ") + comboBox_name_->itemText(index) + tr(" ?"),
        QMessageBox::Ok | QMessageBox::No, QMessageBox::Ok);
    if (answer == QMessageBox::No)
        return;
    comboBox_name_->removeItem(index);
    // Entry 3 of the box is presets_[2]. The removal is in memory first and reaches the store with
    // the next SavePreset or in the destructor.
    presets_.removeAt(index - 1);
    ResetPresetChoice();
}

void PrintDialog::UpdatePageSizeLabel() {
    const QPageSize size = printer_->pageLayout().pageSize();
    QString text;
    // A standard size is shown by its key, such as A4. A custom one is shown by its measures in
    // the current unit, with up to six significant digits.
    if (size.id() == QPageSize::Custom) {
        const QSizeF points = size.sizePoints();
        text = tr("Custom") + " - " + QString::number(ConvertLength(points.width(), MeasureUnit::Points, unit_), 'g', 6) +
               "x" + QString::number(ConvertLength(points.height(), MeasureUnit::Points, unit_), 'g', 6) +
               SuffixOf(unit_);
    } else {
        text = size.key();
    }
    label_page_size_->setText(tr("Page size") + ": " + text);
}

// 300 stands in for an unset resolution. Without the right to print in high quality, values from
// 151 up become 150: 600 gives 150, while 100 stays 100.
int PrintDialog::EffectiveResolution() const {
    const int wanted = settings_.Resolution > 0 ? settings_.Resolution : 300;
    if (!HighResolutionAllowed() && wanted >= 151)
        return 150;
    return wanted;
}

// Needs an up-to-date settings_ for the choice between the current page and the range. The
// document name is left empty for PrintCommands to fill in.
PrintJob PrintDialog::GetPrintJob() {
    PrintJob job;
    if (settings_.CurrentPage || settings_.CurrentView) {
        job.pages = {currentPage_};
    } else {
        pageRange_->GetPages(job.pages, 3);
        // The reversal happens here, so a manual duplex split later works on the list already
        // turned round.
        if (checkBox_reversePages_->isChecked())
            std::reverse(job.pages.begin(), job.pages.end());
    }
    job.copies = spinBox_num_copies_->value();
    job.collate = checkBox_collate_->isChecked();
    job.manualDuplex = checkBox_duplex_->isChecked() && comboBox_duplex_->currentIndex() == 4;
    return job;
}

void PrintDialog::print() {
    // An invalid page range keeps the dialog open.
    if (!pageRange_->CheckPageRange())
        return;
    if (printer_->outputFormat() == QPrinter::PdfFormat && printer_->outputFileName().isEmpty()) {
        const QString file = QFileDialog::getSaveFileName(this, tr("Print to File (PDF)"), QString(),
                                                          tr("PDF files (*.pdf)"));
        if (file.isEmpty())
            return;
        // "report" becomes "report.pdf", while "report.PDF" is kept, as the ending is compared
        // without regard to case.
        printer_->setOutputFileName(file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? file : file + ".pdf");
    }
    // A print to file never lands on the file of an open tab; the dialog stays for another name.
    if (printer_->outputFormat() == QPrinter::PdfFormat) {
        const QString refusal = OpenFiles::RefusalText(printer_->outputFileName());
        if (!refusal.isEmpty()) {
            // The name is cleared because the question above is asked while it is empty; otherwise
            // the next press of Print would meet the same refusal without a chance to pick another
            // file.
            printer_->setOutputFileName(QString());
            QMessageBox::warning(this, tr("Print to File (PDF)"), refusal);
            return;
        }
    }
    GlobalSettings* s = GlobalSettings::Instance();
    const int chosen = comboBox_name_->currentIndex();
    // Without margins the printer uses the whole sheet. With them, full page mode has to be off,
    // and the values are given in inches.
    if (!settings_.HasMargins()) {
        printer_->setFullPage(true);
        printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    } else {
        printer_->setFullPage(false);
        printer_->setPageMargins(QMarginsF(settings_.MarginsLeft, settings_.MarginsTop, settings_.MarginsRight,
                                           settings_.MarginsBottom),
                                 QPageLayout::Inch);
    }
    // The lowered value goes to the printer, while settings_.Resolution keeps the wanted one. A
    // preset asking for 600 is thus stored with 600 even if this document allows 150.
    printer_->setResolution(EffectiveResolution());
    ReadControls(settings_);
    s->BeginGroup(kDefaultGroup);
    // An empty name makes the next dialog start from the record written here instead of from a
    // preset.
    s->SetValue(QStringLiteral("DefaultName"), chosen > 0 ? comboBox_name_->itemText(chosen) : QString());
    WritePrintPreset(settings_, s);
    s->EndGroup();
    // The settings of each accepted print are also kept as a preset of this name. The first time
    // adds it, later prints overwrite it in place.
    const QString previous = tr("Previous preset");
    const int existing = FindPreset(previous);
    if (existing >= 0)
        SavePreset(previous, existing);
    else
        AddPresetEntry(previous);
    if (mode_) {
        mode_->SetPreset(settings_);
        mode_->Configure(GetPrintJob());
    }
    accept();
}

// Either the high quality right or full access is enough.
bool PrintDialog::HighResolutionAllowed() const {
    const DocSecurityInfo security = document_->GetSecurity();
    return security.printHighQuality || security.fullAccess;
}

void PrintDialog::ApplyPrinterSettingsToMode() {
    if (!mode_)
        return;
    // The mode gets the record and the job before the three calls below, which apply its margins,
    // paper and resolution.
    mode_->SetPreset(settings_);
    mode_->Configure(GetPrintJob());
    mode_->ApplyMargins();
    mode_->ApplyPageSize();
    mode_->ApplyResolution();
}

void PrintDialog::pressedPageSetup() {
    PageSetupDialog setup(int(unit_), nullptr, printer_.get());
    setup.SetValues(QMarginsF(settings_.MarginsLeft, settings_.MarginsTop, settings_.MarginsRight,
                              settings_.MarginsBottom),
                    settings_.PageSizeMM, settings_.Orientation == 1, settings_.Resolution, HighResolutionAllowed());
    if (setup.exec() != QDialog::Accepted)
        return;
    QMarginsF margins;
    QSizeF size;
    int resolution = 300;
    setup.GetValues(margins, size, resolution);
    updating_ = true;
    settings_.MarginsLeft = margins.left();
    settings_.MarginsTop = margins.top();
    settings_.MarginsRight = margins.right();
    settings_.MarginsBottom = margins.bottom();
    // An empty size from the page setup leaves the paper as it was.
    if (!size.isEmpty())
        settings_.PageSizeMM = size;
    settings_.Resolution = resolution;
    updating_ = false;
    ResetPresetChoice();
    ApplyPrinterSettingsToMode();
    // The printer's pages may have changed size: the sheets are laid out again.
    UpdateSheetNavigation();
    ClearPreviewCache();
    UpdatePreview();
    // The unit is changed last: the box values are converted from the old unit_ to the one chosen
    // in the page setup.
    SetUnits(MeasureUnit(setup.GetUnits()));
    UpdatePageSizeLabel();
}

void PrintDialog::pressedSystemProperties() {
    // The desktop's printer dialog on this printer; what it changes is read back.
    QPrintDialog system(printer_.get(), this);
    system.setOption(QAbstractPrintDialog::PrintToFile, printer_->outputFormat() == QPrinter::PdfFormat);
    // The result is not looked at: the printer is read back either way, and the values pass from
    // it to the record, then to the widgets, then to the mode.
    system.exec();
    if (!updating_)
        ResetPresetChoice();
    ReadPrinterIntoPreset(settings_, *printer_, false);
    ApplyPresetToControls(settings_);
    ApplyPrinterSettingsToMode();
    if (mode_)
        mode_->ApplyOrientation();
    ClearPreviewCache();
    UpdatePreview();
}

void PrintDialog::pushButtonAdvanced() {
    AdvancedPrintDialog advanced(settings_, this);
    if (advanced.exec() != QDialog::Accepted)
        return;
    if (!updating_)
        ResetPresetChoice();
    // The whole record is replaced, and the mode is configured with it again. Cancel leaves
    // settings_ alone.
    settings_ = advanced.Preset();
    if (mode_) {
        mode_->SetPreset(settings_);
        mode_->Configure(GetPrintJob());
    }
}

// True lets PrintCommands::PrintDocument go on with the second pass; Cancel or closing the box
// ends the job after the first.
bool PrintDialog::AskForSecondSide(QWidget* parent) {
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(),
                    tr("Please remove the printout of first side from tray and place it in the input bin. Then press "
                       "Ok to continue printing."),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    return box.exec() == QMessageBox::Ok;
}

void PrintDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The preview takes its size from its frame, so it has to be fitted again after each change of
    // size.
    if (mode_)
        preview_->FitToParent();
}

void PrintDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The frame gets its final size when the dialog is laid out for showing, later than the
    // constructor's first preview, so the sheet is fitted and drawn once more.
    if (mode_)
        preview_->FitToParent();
    UpdatePreview();
}
