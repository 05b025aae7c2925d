/*
 * Lets the user edit paper size, margins, resolution and paper source in points, inches or
 * millimetres. A caller fills the dialog with SetValues and reads it with GetValues; both pass
 * margins in inches and page sizes in millimetres, whatever unit is on screen. The numbers live in
 * the spin boxes, and units_ says which unit they are in, so the two must change together.
 * updating_ keeps the slots from reacting while values are being set by code, and portrait_
 * decides whether a listed size is shown with its sides swapped.
 */
#include "print/pagesetupdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"
#include "app/widgets/qpagesizecombobox.h"
#include "print/printdialog.h"

namespace {

// Must stay in ascending order, because SetValues searches for the last entry that is not above
// the wanted value. The first four are also the ones kept when high resolutions are not allowed.
const int kResolutions[] = {72, 96, 100, 150, 200, 240, 300, 400, 600, 760, 800, 1200, 2400};

struct Source {
    const char* text;
    QPrinter::PaperSource source;
};
// The row number is also the index in the paper source box, so the box must be filled in this
// order.
const Source kSources[] = {{"Auto", QPrinter::Auto},
                           {"Cassette", QPrinter::Cassette},
                           {"Envelope", QPrinter::Envelope},
                           {"Envelope Manual", QPrinter::EnvelopeManual},
                           {"Form Source", QPrinter::FormSource},
                           {"Large Capacity", QPrinter::LargeCapacity},
                           {"Large Format", QPrinter::LargeFormat},
                           {"Lower", QPrinter::Lower},
                           {"MaxPage Source", QPrinter::MaxPageSource},
                           {"Middle", QPrinter::Middle},
                           {"Manual", QPrinter::Manual},
                           {"OnlyOne", QPrinter::OnlyOne},
                           {"Tractor", QPrinter::Tractor},
                           {"SmallFormat", QPrinter::SmallFormat},
                           {"Upper", QPrinter::Upper},
                           {"Custom Source", QPrinter::CustomSource},
                           {"Last Paper Source", QPrinter::LastPaperSource}};

}  // namespace

// The unit index is clamped to 0 to 2, so a stored 7 becomes 2 (millimetres). The printer may be
// null; paper source choices are then ignored.
PageSetupDialog::PageSetupDialog(int unitsShown, QWidget* parent, QPrinter* printer)
    : QDialog(parent), printer_(printer), units_(qBound(0, unitsShown, 2)) {
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(tr("Printer Settings"));
    resize(458, 483);
    auto* layout = new QVBoxLayout(this);
    auto* paper = new QGroupBox(tr("Paper"), this);
    auto* paperForm = new QFormLayout(paper);
    pageSizeBox_ = new QPageSizeComboBox(paper);
    pageSizeBox_->setEditable(true);
    pageSizeBox_->lineEdit()->setReadOnly(true);
    auto number = [this](QWidget* parent, const char* name, double max) {
        auto* box = new QDoubleSpinBox(parent);
        box->setObjectName(QLatin1String(name));
        box->setRange(0, max);
        box->setDecimals(2);
        return box;
    };
    width_ = number(paper, "pageWidth", 9999.99);
    height_ = number(paper, "pageHeight", 9999.99);
    paperForm->addRow(tr("Page size:"), pageSizeBox_);
    paperForm->addRow(tr("Width:"), width_);
    paperForm->addRow(tr("Height:"), height_);
    layout->addWidget(paper);
    auto* marginsBox = new QGroupBox(tr("Margins"), this);
    auto* grid = new QGridLayout(marginsBox);
    top_ = number(marginsBox, "topMargin", 999.99);
    left_ = number(marginsBox, "leftMargin", 999.99);
    right_ = number(marginsBox, "rightMargin", 999.99);
    bottom_ = number(marginsBox, "bottomMargin", 999.99);
    const QList<QPair<QDoubleSpinBox*, QString>> tips = {
        {top_, tr("top margin")}, {left_, tr("left margin")}, {right_, tr("right margin")}, {bottom_, tr("bottom margin")}};
    for (const auto& t : tips) {
        t.first->setToolTip(t.second);
        t.first->setAccessibleName(t.second);
    }
    grid->addWidget(top_, 0, 1);
    grid->addWidget(left_, 1, 0);
    grid->addWidget(right_, 1, 2);
    grid->addWidget(bottom_, 2, 1);
    layout->addWidget(marginsBox);
    auto* form = new QFormLayout;
    resolution_ = new QComboBox(this);
    resolution_->setObjectName(QStringLiteral("comboBox_Resolution"));
    for (int dpi : kResolutions)
        resolution_->addItem(QString::number(dpi));
    form->addRow(tr("Resolution"), resolution_);
    // units is the combo box, while units_ is the index of the unit the spin boxes hold at the
    // moment.
    units = new QComboBox(this);
    units->setObjectName(QStringLiteral("comboBox_units"));
    units->addItems({tr("Points"), tr("Inches"), tr("Millimeters")});
    units->setCurrentIndex(units_);
    form->addRow(QString(), units);
    paperSource_ = new QComboBox(this);
    paperSource_->setObjectName(QStringLiteral("comboBox_paper_source"));
    updating_ = true;
    for (const Source& s : kSources)
        paperSource_->addItem(tr(s.text));
    updating_ = false;
    form->addRow(tr("Paper Source"), paperSource_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    SetSuffix(units_);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the boxes are filled, so building the dialog neither converts a value nor
    // changes the printer's paper source.
    connect(pageSizeBox_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PageSetupDialog::pageSizeChanged);
    connect(units, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PageSetupDialog::on_comboBox_units_currentIndexChanged);
    connect(paperSource_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PageSetupDialog::comboBox_paper_source);
}

PageSetupDialog::~PageSetupDialog() {
    // Runs however the dialog was closed, so the unit is remembered after Cancel too.
    GlobalSettings::Instance()->SetValue(QStringLiteral("PageSetupDefault/DefaultUnits"), units_);
}

// Lists the boxes that hold a length. One left out would keep its old number and suffix when the
// unit changes.
QList<QDoubleSpinBox*> PageSetupDialog::Boxes() const {
    return {height_, width_, left_, top_, right_, bottom_};
}

void PageSetupDialog::SetSuffix(int unit) {
    const QString suffix = unit == 1 ? QStringLiteral(" in") : unit == 2 ? QStringLiteral(" mm") : QStringLiteral(" pt");
    for (QDoubleSpinBox* box : Boxes())
        box->setSuffix(suffix);
}

// Converts each box from the old unit to the new one, so 1.00 in becomes 25.40 mm. units_ must
// keep the old unit until the loop is done. Each result is rounded to two decimals and held within
// the range of its box.
void PageSetupDialog::on_comboBox_units_currentIndexChanged(int index) {
    if (updating_ || index < 0)
        return;
    updating_ = true;
    for (QDoubleSpinBox* box : Boxes())
        box->setValue(ConvertLength(box->value(), MeasureUnit(units_), MeasureUnit(index)));
    SetSuffix(index);
    units_ = index;
    updating_ = false;
}

// A listed size fills width and height in the current unit and locks them; a custom size leaves
// the numbers alone and unlocks them.
void PageSetupDialog::pageSizeChanged() {
    if (updating_)
        return;
    updating_ = true;
    const bool custom = pageSizeBox_->CurrentPageSizeId() == QPageSize::Custom;
    if (!custom) {
        QSizeF size = pageSizeBox_->CurrentPageSize(units_);
        if (!portrait_)
            size.transpose();
        width_->setValue(size.width());
        height_->setValue(size.height());
    }
    width_->setEnabled(custom);
    height_->setEnabled(custom);
    updating_ = false;
}

// The choice goes to the printer at once, without waiting for OK.
void PageSetupDialog::comboBox_paper_source(int index) {
    if (updating_ || index < 0 || index >= int(std::size(kSources)) || !printer_)
        return;
    printer_->setPaperSource(kSources[index].source);
}

void PageSetupDialog::SetValues(const QMarginsF& margins, const QSizeF& pageSizeMM, bool portrait, int resolution,
                                bool highResolutionAllowed) {
    // Margins arrive in inches, so the boxes are switched to inches before they are filled.
    // Without this the numbers would be taken as being in the unit shown before.
    units->setCurrentIndex(1);
    updating_ = true;
    portrait_ = portrait;
    left_->setValue(margins.left());
    top_->setValue(margins.top());
    right_->setValue(margins.right());
    bottom_->setValue(margins.bottom());
    updating_ = false;
    // Has to run with updating_ cleared, or the slot would return early and the margins would not
    // be converted. A margin of 0.5 in becomes 12.70 mm here, and the boxes are then ready for a
    // page size in millimetres.
    units->setCurrentIndex(2);
    pageSizeBox_->SelectByMillimetres(pageSizeMM);
    updating_ = false;
    // Called directly because selecting the entry that is already current sends no signal, yet
    // width and height must still follow the new orientation.
    pageSizeChanged();
    // A custom size is entered as given, without swapping for landscape; GetValues returns it
    // unswapped as well.
    if (pageSizeBox_->CurrentPageSizeId() == QPageSize::Custom) {
        width_->setValue(pageSizeMM.width());
        height_->setValue(pageSizeMM.height());
    }
    // Picks the highest listed value that does not exceed the request: 350 selects 300, and 5000
    // selects 2400. Anything below 72 leaves the selection alone.
    if (resolution > 71) {
        int index = 0;
        for (int i = 0; i < int(std::size(kResolutions)); ++i)
            if (kResolutions[i] <= resolution)
                index = i;
        resolution_->setCurrentIndex(index);
    }
    if (!highResolutionAllowed) {
        // Moves the selection to 150 before the higher entries go, so the current entry is not
        // among those removed. A request from 150 to 199 has already landed on 150.
        if (resolution >= 200)
            resolution_->setCurrentText(QStringLiteral("150"));
        // Leaves 72, 96, 100 and 150.
        while (resolution_->count() > 4)
            resolution_->removeItem(4);
    }
}

void PageSetupDialog::GetValues(QMarginsF& margins, QSizeF& pageSizeMM, int& resolution) const {
    const MeasureUnit from = MeasureUnit(units_);
    auto inches = [from](QDoubleSpinBox* box) { return ConvertLength(box->value(), from, MeasureUnit::Inches); };
    margins = QMarginsF(inches(left_), inches(top_), inches(right_), inches(bottom_));
    pageSizeMM = QSizeF(ConvertLength(width_->value(), from, MeasureUnit::Millimeters),
                        ConvertLength(height_->value(), from, MeasureUnit::Millimeters));
    // Undoes the swap made for display, so a listed size comes back in its unrotated form: A4
    // landscape is shown as 297 by 210 and returned as 210 by 297. The caller has to apply the
    // orientation itself.
    if (!portrait_ && pageSizeBox_->CurrentPageSizeId() != QPageSize::Custom)
        pageSizeMM.transpose();
    resolution = resolution_->currentText().toInt();
}
