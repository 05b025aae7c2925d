/*
 * Lets the user compose a header and footer definition and see it on a preview page. The widgets
 * hold the texts, margins and font: SetDefinition writes a definition into them and
 * GetHeadersAndFooters reads one back, with margins in points on both sides and unit_ telling
 * which unit the margin boxes show. Formats, start page and page range live in members that the
 * sub-dialogs update. Edits schedule the preview, whose callback reads the definition anew and
 * remembers it in lastPreviewed_. Presets pass through the same two methods as a map of named
 * values.
 */
#include "pages/decoration_dialogs/headerandfooterdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "app/widgets/qtcolorcombobox.h"
#include "model/headerfootermacros.h"
#include "document/qpdfdocument.h"
#include "pages/decoration_dialogs/decorationpresets.h"
#include "pages/decoration_dialogs/decorationsubdialogs.h"
#include "pages/decoration_dialogs/previewpane.h"
#include "pages/decorations/previewupdater.h"

double UnitFactor(int unit) {
    // A millimetre is 72 / 25.4 = 2.83464567 points. Any index other than 1 or 2 counts as points,
    // so the factor is never zero and callers can divide by it.
    return unit == 1 ? 72.0 : unit == 2 ? 2.83464567 : 1.0;
}

QString UnitSuffix(int unit) {
    // The leading space belongs to the suffix, so a box reads "1.000 in".
    return unit == 1 ? HeaderAndFooterDlg::tr(" in") : unit == 2 ? HeaderAndFooterDlg::tr(" mm")
                                                                   : HeaderAndFooterDlg::tr(" pt");
}

void ShowInUnit(QDoubleSpinBox* box, int from, int to) {
    // The conversion goes through points, and the value must be read before setDecimals, which
    // rounds what the box holds. For example, 0.125 in gives 9 points here; read after a change to
    // 2 decimals it would no longer be exact.
    const double points = box->value() * UnitFactor(from);
    box->setDecimals(to == 1 ? 3 : 2);
    box->setSuffix(UnitSuffix(to));
    // Set after the decimals, since the box rounds to the decimals in force: 10 pt become 0.139 in
    // with three decimals and would be 0.14 with two.
    box->setValue(points / UnitFactor(to));
}

namespace {
// Same order as boxes_ and GetText(i): left, center, right for the header, then for the footer.
const char* const kBoxNames[6] = {"textEdit_leftHeader", "textEdit_centerHeader", "textEdit_rightHeader",
                                  "textEdit_leftFooter", "textEdit_centerFooter", "textEdit_rightFooter"};
// The index order left, right, top, bottom is the one SetDefinition and GetHeadersAndFooters use
// for margins_.
const char* const kMarginNames[4] = {"spinBox_left", "spinBox_right", "spinBox_top", "spinBox_bottom"};


// The position of a key matters: PresetOf pairs key i with value i. The list is built once, on the
// first call.
const QStringList& PresetKeys() {
    static const QStringList keys = {"left_margin",        "right_margin",       "top_margin",
                                     "bottom_margin",      "left_header_text",   "center_header_text",
                                     "right_header_text",  "left_footer_text",   "center_footer_text",
                                     "right_footer_text",  "font_size",          "font_color",
                                     "font_name",          "font_underline"};
    return keys;
}

QVariantMap PresetOf(const headers_and_footers& d) {
    QVariantMap m;
    // These 14 values must stay in step with PresetKeys in number and order. A key without a value
    // would make the loop read past the end of the array, and a swapped pair would store a value
    // under the wrong name. The page offset is not part of a preset.
    const QVariant values[] = {d.leftMargin,  d.rightMargin, d.topMargin,  d.bottomMargin,
                               d.headerLeft,  d.headerCenter, d.headerRight, d.footerLeft,
                               d.footerCenter, d.footerRight, d.fontSize,   d.color,
                               d.fontFamily,  d.underline};
    for (int i = 0; i < PresetKeys().size(); ++i)
        m.insert(PresetKeys()[i], values[i]);
    return m;
}

// The definition d comes in by value with the defaults. Its family is used when the preset names
// none, and fields without a key, such as the page offset, pass through unchanged. Missing margins
// fall back to 72 and 36 points and missing texts become empty.
headers_and_footers DefinitionOf(const QVariantMap& m, headers_and_footers d) {
    d.leftMargin = m.value("left_margin", 72).toDouble();
    d.rightMargin = m.value("right_margin", 72).toDouble();
    d.topMargin = m.value("top_margin", 36).toDouble();
    d.bottomMargin = m.value("bottom_margin", 36).toDouble();
    const char* texts[6] = {"left_header_text", "center_header_text", "right_header_text",
                            "left_footer_text", "center_footer_text", "right_footer_text"};
    for (int i = 0; i < 6; ++i)
        d.GetText(i) = m.value(texts[i]).toString();
    // A missing size becomes 0, which SetDefinition shows as 10.
    d.fontSize = m.value("font_size", 0).toDouble();
    // A missing or unreadable colour gives an invalid QColor, which is replaced by black.
    const QColor colour = m.value("font_color").value<QColor>();
    d.color = colour.isValid() ? colour : QColor(Qt::black);
    d.fontFamily = m.value("font_name", d.fontFamily).toString();
    d.underline = m.value("font_underline", false).toBool();
    return d;
}

// Margins are in points: 72 is one inch at the sides, 36 half an inch at top and bottom.
headers_and_footers DefaultDefinition(const QString& family) {
    headers_and_footers d;
    d.leftMargin = 72;
    d.rightMargin = 72;
    d.topMargin = 36;
    d.bottomMargin = 36;
    d.fontSize = 10;
    d.color = Qt::black;
    d.fontFamily = family;
    return d;
}
}  // namespace

// The order of construction matters: widgets first, then the stored formats and unit, then the
// definition, and the preview connections last, so that filling the fields does not trigger those
// connections. A null document gives a page count of 0. A null entry means a new definition rather
// than an edited one.
HeaderAndFooterDlg::HeaderAndFooterDlg(QWidget* parent, QPDFDocument* document, bool batch,
                                       const QPair<QString, ManageHeaderData>* entry)
    : QDialog(parent), document_(document), batch_(batch), pageCount_(document ? document->PageCount() : 0) {
    setObjectName(QStringLiteral("HeaderAndFooterDlg"));
    setWindowTitle(entry ? tr("Edit Header and Footer") : tr("Add Header and Footer"));
    pageFormat_ = QStringLiteral("1");
    dateFormat_ = QStringLiteral("m/d");
    rangeText_ = QStringLiteral("1-") + QString::number(pageCount_);

    auto* layout = new QVBoxLayout(this);
    // Font row.
    auto* fontRow = new QHBoxLayout;
    fontBox_ = new QtFontComboBox(this);
    fontBox_->setObjectName(QStringLiteral("comboBox_font"));
    FillFontComboBox(fontBox_, document ? document->GetFonts() : nullptr, false);
    fontSize_ = new QDoubleSpinBox(this);
    fontSize_->setObjectName(QStringLiteral("doubleSpinBox_fontSize"));
    fontSize_->setRange(0.5, 1024);
    fontSize_->setDecimals(1);
    colourBox_ = new QtColorComboBox(this);
    colourBox_->AddStandardColors();
    underline_ = new QToolButton(this);
    underline_->setObjectName(QStringLiteral("toolButton_T"));
    underline_->setText(QStringLiteral("U"));
    underline_->setCheckable(true);
    fontRow->addWidget(new QLabel(tr("Font:"), this));
    fontRow->addWidget(fontBox_, 1);
    fontRow->addWidget(new QLabel(tr("Size:"), this));
    fontRow->addWidget(fontSize_);
    fontRow->addWidget(colourBox_);
    fontRow->addWidget(underline_);
    layout->addLayout(fontRow);

    // Margins.
    auto* marginBox = new QGroupBox(tr("Margin"), this);
    auto* marginGrid = new QGridLayout(marginBox);
    const QString marginLabels[4] = {tr("Left:"), tr("Right:"), tr("Top:"), tr("Bottom:")};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = new QDoubleSpinBox(marginBox);
        margins_[i]->setObjectName(QLatin1String(kMarginNames[i]));
        margins_[i]->setRange(0, 10000);
        margins_[i]->setDecimals(2);
        // Label and box alternate along one row: margin i takes columns 2i and 2i + 1, so the four
        // fill columns 0 to 7 and the units follow in 8 and 9.
        marginGrid->addWidget(new QLabel(marginLabels[i], marginBox), 0, 2 * i);
        marginGrid->addWidget(margins_[i], 0, 2 * i + 1);
    }
    units_ = new QComboBox(marginBox);
    units_->setObjectName(QStringLiteral("comboBox_units"));
    units_->addItems({tr("Points"), tr("Inches"), tr("Millimeters")});
    marginGrid->addWidget(new QLabel(tr("Units:"), marginBox), 0, 8);
    marginGrid->addWidget(units_, 0, 9);
    layout->addWidget(marginBox);

    // The six boxes.
    auto* boxGrid = new QGridLayout;
    const QString captions[6] = {tr("Left Header Text"), tr("Center Header Text"), tr("Right Header Text"),
                                 tr("Left Footer Text"), tr("Center Footer Text"), tr("Right Footer Text")};
    for (int i = 0; i < 6; ++i) {
        boxes_[i] = new QCustomPlainTextEdit(this);
        boxes_[i]->setObjectName(QLatin1String(kBoxNames[i]));
        boxes_[i]->SetFocusSignalEnabled(true);
        boxes_[i]->setMinimumHeight(60);
        QCustomPlainTextEdit* box = boxes_[i];
        // Clicking a macro button takes the focus away from the box, so the box that had it last
        // must be remembered for InsertMacro.
        connect(box, &QCustomPlainTextEdit::SetFocus, this, [this, box] { current_ = box; });
        // Captions stand in rows 0 and 2 with their boxes one row below. Box 4, the center footer,
        // gets its caption in row 2, column 1 and its editor in row 3, column 1.
        const int row = i < 3 ? 0 : 2;
        boxGrid->addWidget(new QLabel(captions[i], this), row, i % 3);
        boxGrid->addWidget(boxes_[i], row + 1, i % 3);
    }
    current_ = boxes_[0];
    preview_ = new PreviewPane(this, document, 2, entry ? entry->first : QString());
    showPreview_ = new QToolButton(this);
    showPreview_->setObjectName(QStringLiteral("toolButton_ShowPreview"));
    showPreview_->setText(tr("Show Preview"));
    showPreview_->setCheckable(true);
    showPreview_->setChecked(true);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(showPreview_, 0, Qt::AlignRight);
    previewColumn->addWidget(preview_, 1);
    previewColumn->addStretch();  // keeps the button at the top while the preview is hidden
    auto* middle = new QHBoxLayout;
    middle->addLayout(boxGrid, 1);
    middle->addLayout(previewColumn);
    layout->addLayout(middle);
    // clicked is used instead of toggled because ShowPreview itself calls setChecked; that call
    // emits no clicked and so does not enter the method again.
    connect(showPreview_, &QToolButton::clicked, this, &HeaderAndFooterDlg::ShowPreview);

    // Macros and pages.
    auto* macroRow = new QHBoxLayout;
    auto* pageNumber = new QPushButton(tr("Insert Page Number"), this);
    pageNumber->setObjectName(QStringLiteral("pushButton_pageNumber"));
    auto* date = new QPushButton(tr("Insert Date"), this);
    date->setObjectName(QStringLiteral("pushButton_date"));
    auto* bates = new QPushButton(tr("Insert Bates Number"), this);
    bates->setObjectName(QStringLiteral("pushButton_bates"));
    auto* formats = new QCommandLinkButton(tr("Page Number and Date Format..."), this);
    formats->setObjectName(QStringLiteral("commandLinkButton_format"));
    auto* range = new QCommandLinkButton(tr("Page Range Options..."), this);
    range->setObjectName(QStringLiteral("commandLinkButton_pageRange"));
    // In a batch each file brings its own page range from the file list, so there is no range to
    // choose here.
    range->setEnabled(!batch);
    macroRow->addWidget(pageNumber);
    macroRow->addWidget(date);
    macroRow->addWidget(bates);
    macroRow->addWidget(formats);
    macroRow->addWidget(range);
    layout->addLayout(macroRow);
    keepPages_ = new QCheckBox(tr("Apply to the pages of the edited header and footer"), this);
    keepPages_->setObjectName(QStringLiteral("checkBox_keepPages"));
    keepPages_->setVisible(entry != nullptr);
    keepPages_->setChecked(entry != nullptr);
    layout->addWidget(keepPages_);
    // The first callback turns the present fields into a map, the second applies a map. A null
    // preset stands for the defaults. defaultFamily_ is read when the callback runs, so it must be
    // set before ShowRemembered is called below.
    presets_ = new DecorationPresets(
        this, QStringLiteral("HeaderAndFooters"), QStringLiteral("HeaderAndFooter"), PresetKeys(),
        [this] { return PresetOf(GetHeadersAndFooters()); },
        [this](const QVariantMap* preset) {
            const headers_and_footers defaults = DefaultDefinition(defaultFamily_);
            SetDefinition(preset ? DefinitionOf(*preset, defaults) : defaults);
            preview_->Schedule();
        });
    // Created late because its callbacks work on the other widgets, yet shown at the top of the
    // dialog.
    layout->insertWidget(0, presets_);
    // The format is read at the time of the click, so the form chosen last is used: "1/n" is
    // inserted as <<1/n>>.
    connect(pageNumber, &QPushButton::clicked, this,
            [this] { InsertMacro(QStringLiteral("<<") + pageFormat_ + QStringLiteral(">>")); });
    connect(date, &QPushButton::clicked, this,
            [this] { InsertMacro(QStringLiteral("<<") + dateFormat_ + QStringLiteral(">>")); });
    connect(bates, &QPushButton::clicked, this, &HeaderAndFooterDlg::InsertBatesNumber);
    connect(formats, &QCommandLinkButton::clicked, this, &HeaderAndFooterDlg::ChooseFormats);
    connect(range, &QCommandLinkButton::clicked, this, &HeaderAndFooterDlg::ChoosePageRange);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The default family comes from the catalogue: embedding the document's default font here
    // would change a document the user may still cancel on.
    QString family = QStringLiteral("Liberation Sans");
    // When the list lacks this family, its first entry takes over; with an empty list the name
    // stays as it is.
    if (fontBox_->findText(family) < 0 && fontBox_->count() > 0)
        family = fontBox_->itemText(0);
    defaultFamily_ = family;
    GlobalSettings* stored = GlobalSettings::Instance();
    // The form set at the top of the constructor serves as the fallback when nothing is stored.
    pageFormat_ = stored->ValueAbsolute(QStringLiteral("HeaderAndFooter/page_format"), pageFormat_).toString();
    dateFormat_ = stored->ValueAbsolute(QStringLiteral("HeaderAndFooter/date_format"), dateFormat_).toString();
    const QString storedUnit = stored->ValueAbsolute(QStringLiteral("HeaderAndFooter/units")).toString();
    // The unit is stored under fixed English names, independent of the translated entries of the
    // combo box. Anything else, including no stored value, means points.
    unit_ = storedUnit == QLatin1String("Inches") ? 1 : storedUnit == QLatin1String("Millimeters") ? 2 : 0;
    // Set before the connection to SetUnit is made, so no conversion runs on the still empty
    // margins. For that reason the suffixes are set by hand just below, and SetDefinition sets the
    // decimals.
    units_->setCurrentIndex(unit_);
    for (QDoubleSpinBox* margin : margins_)
        margin->setSuffix(UnitSuffix(unit_));
    connect(units_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &HeaderAndFooterDlg::SetUnit);
    // An edited entry shows its own definition. The remembered preset is asked for only for a new
    // one, after the defaults have filled the fields.
    if (entry) {
        editedPages_ = entry->second.pages;
        headers_and_footers edited = entry->second.definition;
        SetDefinition(edited);
    } else {
        SetDefinition(DefaultDefinition(family));
        presets_->ShowRemembered();
    }
    connect(this, &QDialog::accepted, this, [this] {
        presets_->Store();
        // The index is unit_, and the names must equal the ones compared when the unit is read
        // back above.
        const char* names[3] = {"Points", "Inches", "Millimeters"};
        GlobalSettings* group = GlobalSettings::OpenHeaderAndFooterGroup();
        group->SetValue(QStringLiteral("units"), QLatin1String(names[unit_]));
        group->SetValue(QStringLiteral("page_format"), pageFormat_);
        group->SetValue(QStringLiteral("date_format"), dateFormat_);
        GlobalSettings::CloseHeaderAndFooterGroup(group);
    });
    resize(1100, 600);
    // On a screen too small for the dialog the preview starts hidden.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty() && screens.first()->availableGeometry().height() < height())
        showPreview_->click();
    boxes_[0]->setFocus();
    // Every change of the definition schedules one refresh of the preview.
    for (QCustomPlainTextEdit* box : boxes_)
        connect(box, &QCustomPlainTextEdit::KeyIsReleased, preview_, &PreviewPane::Schedule);
    for (QDoubleSpinBox* margin : margins_)
        connect(margin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), preview_, &PreviewPane::Schedule);
    connect(fontSize_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), preview_, &PreviewPane::Schedule);
    connect(fontBox_, &QComboBox::currentTextChanged, preview_, &PreviewPane::Schedule);
    connect(colourBox_, QOverload<int>::of(&QComboBox::currentIndexChanged), preview_, &PreviewPane::Schedule);
    connect(underline_, &QToolButton::toggled, preview_, &PreviewPane::Schedule);
    // The callback has to be in place before the first Update below. It does nothing when the
    // definition equals the one drawn last, unless always is set.
    preview_->SetApply([this](int page, bool always, bool renderForce) {
        const headers_and_footers shown = GetHeadersAndFooters();
        if (!always && shown == lastPreviewed_)
            return;
        preview_->Updater()->UpdateHeaderPreview(shown, page, GetPages(), renderForce);
        lastPreviewed_ = shown;
    });
    preview_->Update(true);
}

HeaderAndFooterDlg::~HeaderAndFooterDlg() = default;

void HeaderAndFooterDlg::ShowPreview(bool shown) {
    // Keeps the button in step when the method is called from code and not by a click.
    if (showPreview_->isChecked() != shown)
        showPreview_->setChecked(shown);
    // isVisibleTo tells whether the preview would show once the dialog does. Plain isVisible is
    // false until the dialog is on screen, and the constructor's request to hide would then be
    // taken as already done.
    if (shown == preview_->isVisibleTo(this))
        return;
    if (shown) {
        preview_->show();
        // The room is added to the present size, so a resize made in between is kept: hidden at
        // 1100 with 300 given up, widened from 800 to 900, the dialog comes back at 1200.
        if (hiddenRoom_.isValid())
            resize(width() + hiddenRoom_.width(), height() + hiddenRoom_.height());
        hiddenRoom_ = QSize();
        // Changes made while it was hidden were not drawn.
        preview_->Update(true);
        return;
    }
    const QSize before = size();
    preview_->hide();
    // The layout has to take note of the hidden preview first; otherwise the minimum size still
    // includes it and limits the resize below.
    layout()->activate();
    resize(std::max(minimumSizeHint().width(), before.width() - preview_->width()), before.height());
    // Measures the room really given up, which is less than the preview's width when the minimum
    // size stops the shrinking. The lower bound of 0 keeps the size valid.
    hiddenRoom_ = QSize(std::max(0, before.width() - width()), std::max(0, before.height() - height()));
}

// Fills the widgets from a definition in points, converted to the unit on display: a margin of 72
// shows as 72.00 pt, 1.000 in or 25.40 mm.
void HeaderAndFooterDlg::SetDefinition(const headers_and_footers& d) {
    const double values[4] = {d.leftMargin, d.rightMargin, d.topMargin, d.bottomMargin};
    const int decimals = unit_ == 1 ? 3 : 2;
    for (int i = 0; i < 4; ++i) {
        // Decimals come before the value, which would otherwise be rounded to the old precision.
        margins_[i]->setDecimals(decimals);
        margins_[i]->setValue(values[i] / UnitFactor(unit_));
    }
    for (int i = 0; i < 6; ++i)
        boxes_[i]->setPlainText(d.GetText(i));
    fontSize_->setValue(d.fontSize > 0 ? d.fontSize : 10);
    colourBox_->SetCurrentColor(d.color.isValid() ? d.color : QColor(Qt::black));
    const int fontIndex = fontBox_->findText(d.fontFamily);
    // A family that is not listed is put in as text, so GetHeadersAndFooters returns it unchanged.
    // An empty family leaves the present choice alone.
    if (fontIndex >= 0)
        fontBox_->setCurrentIndex(fontIndex);
    else if (!d.fontFamily.isEmpty())
        fontBox_->setEditText(d.fontFamily);
    underline_->setChecked(d.underline);
    // Page numbers start at 1 at the lowest; an offset of 0 or less is taken as not set.
    startPage_ = d.pageOffset > 0 ? d.pageOffset : 1;
}

void HeaderAndFooterDlg::SetUnit(int unit) {
    // A combo box reports -1 when it has no current entry, and such an index must not reach unit_,
    // which later serves as an array index.
    if (unit < 0 || unit > 2 || unit == unit_)
        return;
    const int previous = unit_;
    unit_ = unit;
    for (QDoubleSpinBox* margin : margins_)
        ShowInUnit(margin, previous, unit);
    // Needed when the unit is set from code. The signal this raises calls the method again, and it
    // returns at once because unit_ already holds the new unit.
    if (units_->currentIndex() != unit)
        units_->setCurrentIndex(unit);
}

headers_and_footers HeaderAndFooterDlg::GetHeadersAndFooters() const {
    headers_and_footers d;
    // The reverse of SetDefinition: whatever unit is shown, the margins leave in points, so 0.500
    // in gives 36.
    const double factor = UnitFactor(unit_);
    d.leftMargin = margins_[0]->value() * factor;
    d.rightMargin = margins_[1]->value() * factor;
    d.topMargin = margins_[2]->value() * factor;
    d.bottomMargin = margins_[3]->value() * factor;
    for (int i = 0; i < 6; ++i)
        d.GetText(i) = boxes_[i]->toPlainText();
    d.fontSize = fontSize_->value();
    d.color = colourBox_->CurrentColor();
    d.fontFamily = fontBox_->currentText();
    d.underline = underline_->isChecked();
    // The start page has no widget in this dialog; it comes from the format dialog or the
    // definition set last.
    d.pageOffset = startPage_;
    return d;
}

QList<int> HeaderAndFooterDlg::GetPages() const {
    if (keepPages_->isVisible() || keepPages_->isChecked()) {
        // An edited entry without pages of its own falls through to the chosen range.
        if (keepPages_->isChecked() && !editedPages_.isEmpty())
            return editedPages_;
    }
    if (!selectedPages_.isEmpty())
        return selectedPages_;
    QList<int> all;
    // Page indexes count from 0: a document of three pages gives 0, 1, 2.
    for (int i = 0; i < pageCount_; ++i)
        all << i;
    return all;
}

void HeaderAndFooterDlg::InsertMacro(const QString& macro) {
    QCustomPlainTextEdit* box = current_ ? current_ : boxes_[0];
    // Goes in at the cursor and replaces a selection. No key is released here, so the preview has
    // to be scheduled by hand below, and the focus goes back to the box so typing can continue.
    box->insertPlainText(macro);
    box->setFocus();
    preview_->Schedule();
}

void HeaderAndFooterDlg::ChooseFormats() {
    DlgPageNumberDateFormat dialog(this);
    dialog.SetFormats(pageFormat_, dateFormat_, startPage_);
    // Cancel leaves the three members as they were. New formats apply to macros inserted from now
    // on, while the start page belongs to the whole definition.
    if (dialog.exec() == QDialog::Accepted)
        dialog.GetFormats(pageFormat_, dateFormat_, startPage_);
    preview_->Schedule();
}

void HeaderAndFooterDlg::ChoosePageRange() {
    DlgPageRange dialog(pageCount_, document_ ? document_->CurrentPage() : 0, this);
    dialog.SetRangeState(rangeSubset_, rangeText_, rangeOption_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The pages go to GetPages, and the range state is kept beside them so the next run opens with
    // the same choice.
    dialog.GetPages(selectedPages_);
    dialog.GetRangeState(rangeSubset_, rangeText_, rangeOption_);
    // While this stays checked, GetPages prefers the pages of the edited entry and the new range
    // would have no effect.
    keepPages_->setChecked(false);
    preview_->Schedule();
}

void HeaderAndFooterDlg::InsertBatesNumber() {
    BatesNumberingOptionsDialog dialog(pageCount_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The Bates macro is wrapped in the same double angle brackets as the page and date macros.
    InsertMacro(QStringLiteral("<<") +
                MakeBatesMacro(dialog.GetNumberOfDigits(), dialog.GetStartNumber(), dialog.GetPrefix(),
                               dialog.GetSuffix()) +
                QStringLiteral(">>"));
}
