/*
 * Asks for the size, content margins, position and number of pages to insert, and remembers the
 * answers in the global settings. Sizes are stored and returned in points, while the fields show
 * the chosen unit; comboBox_units converts them and unit_ tells what they hold now. The page-size
 * list, the orientation and the two size fields change one another through their slots, and
 * updating_ mutes those slots while code sets the values. On OK, pb_ok reads the fields back in
 * points, checks that content room is left, saves and accepts; the getters then read the same
 * fields.
 */
#include "pages/page_dialogs/newpagedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

#include "app/settings/globalsettings.h"
#include "app/util/pagesizes.h"
#include "app/widgets/qpagesizecombobox.h"
#include "pages/page_dialogs/dialogmessages.h"

namespace {

// The stored names of the positions, in the order of radioButton_1 to radioButton_4. Loading and
// saving both go by this index, so the order must match the buttons, and a changed string would no
// longer match settings already stored.
const char* const kPositions[] = {"before_current", "after_current", "before_first", "after_last"};

// The spin box's default minimum of 0 stays in force, so neither sizes nor margins can be
// negative. setValue also limits to the maximum and rounds to two decimals, which is why callers
// read the value back after setting it.
QDoubleSpinBox* LengthBox(QWidget* parent, const char* name) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaximum(10000);
    box->setDecimals(2);
    return box;
}

// These names go into the settings and are deliberately not translated: the constructor compares
// them literally, whatever the language of the interface.
QString UnitName(int unit) {
    return unit == 1 ? QStringLiteral("Inches") : unit == 2 ? QStringLiteral("Millimeters") : QStringLiteral("Points");
}

}  // namespace

NewPageDialog::NewPageDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewPageDialog"));
    resize(516, 543);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_5"));

    auto* groupBox = new QGroupBox(tr("Page Size"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* sizeGrid = new QGridLayout(groupBox);
    cb_pageSize_ = new QPageSizeComboBox(groupBox);
    cb_pageSize_->setObjectName(QStringLiteral("cb_pageSize"));
    sizeGrid->addWidget(cb_pageSize_, 0, 0);
    sizeGrid->addWidget(new QLabel(tr("Width"), groupBox), 0, 2, Qt::AlignRight);
    sp_width = LengthBox(groupBox, "sp_width");
    sizeGrid->addWidget(sp_width, 0, 3);
    cb_orientation_ = new QComboBox(groupBox);
    cb_orientation_->setObjectName(QStringLiteral("cb_orientation"));
    // The index has meaning: ApplyStandardSize swaps the sides for index 1, and index -1 stands
    // for no orientation.
    cb_orientation_->addItems({tr("Portrait"), tr("Landscape")});
    sizeGrid->addWidget(cb_orientation_, 1, 0);
    sizeGrid->addWidget(new QLabel(tr("Height"), groupBox), 1, 2, Qt::AlignRight);
    sp_height = LengthBox(groupBox, "sp_height");
    sizeGrid->addWidget(sp_height, 1, 3);
    sizeGrid->addWidget(new QLabel(tr("Units"), groupBox), 2, 2);
    comboBox_inch = new QComboBox(groupBox);
    comboBox_inch->setObjectName(QStringLiteral("comboBox_inch"));
    // The index of an entry is the unit number used throughout: 0 points, 1 inches, 2 millimeters.
    comboBox_inch->addItems({tr("Points"), tr("Inches"), tr("Millimeters")});
    sizeGrid->addWidget(comboBox_inch, 2, 3);
    grid->addWidget(groupBox, 0, 0);

    groupBox_contents_size = new QGroupBox(tr("Contents Size"), this);
    groupBox_contents_size->setObjectName(QStringLiteral("groupBox_contents_size"));
    // The check box of the group decides whether ReadBack applies the margins; unchecked, the
    // content box is the whole page.
    groupBox_contents_size->setCheckable(true);
    groupBox_contents_size->setChecked(false);
    auto* marginGrid = new QGridLayout(groupBox_contents_size);
    spinBox_left = LengthBox(groupBox_contents_size, "spinBox_left");
    spinBox_right = LengthBox(groupBox_contents_size, "spinBox_right");
    spinBox_top = LengthBox(groupBox_contents_size, "spinBox_top");
    spinBox_bottom = LengthBox(groupBox_contents_size, "spinBox_bottom");
    marginGrid->addWidget(new QLabel(tr("Left margin"), groupBox_contents_size), 0, 0);
    marginGrid->addWidget(spinBox_left, 0, 1);
    marginGrid->addWidget(new QLabel(tr("Right margin"), groupBox_contents_size), 0, 2);
    marginGrid->addWidget(spinBox_right, 0, 3);
    marginGrid->addWidget(new QLabel(tr("Top margin"), groupBox_contents_size), 1, 0);
    marginGrid->addWidget(spinBox_top, 1, 1);
    marginGrid->addWidget(new QLabel(tr("Bottom margin"), groupBox_contents_size), 1, 2);
    marginGrid->addWidget(spinBox_bottom, 1, 3);
    grid->addWidget(groupBox_contents_size, 1, 0);

    groupBox_position = new QGroupBox(tr("Position"), this);
    groupBox_position->setObjectName(QStringLiteral("groupBox_position"));
    auto* positionGrid = new QGridLayout(groupBox_position);
    radioButton_1 = new QRadioButton(tr("Before current page"), groupBox_position);
    radioButton_2 = new QRadioButton(tr("After current page"), groupBox_position);
    radioButton_3 = new QRadioButton(tr("Before first page"), groupBox_position);
    radioButton_4 = new QRadioButton(tr("After last page"), groupBox_position);
    radioButton_1->setObjectName(QStringLiteral("radioButton_1"));
    radioButton_2->setObjectName(QStringLiteral("radioButton_2"));
    radioButton_3->setObjectName(QStringLiteral("radioButton_3"));
    radioButton_4->setObjectName(QStringLiteral("radioButton_4"));
    // Stays the choice when the stored position matches none of the known names.
    radioButton_1->setChecked(true);
    positionGrid->addWidget(radioButton_1, 0, 0);
    positionGrid->addWidget(radioButton_3, 0, 1);
    positionGrid->addWidget(radioButton_2, 1, 0);
    positionGrid->addWidget(radioButton_4, 1, 1);
    grid->addWidget(groupBox_position, 2, 0);

    auto* groupBox_4 = new QGroupBox(tr("Number of pages"), this);
    groupBox_4->setObjectName(QStringLiteral("groupBox_4"));
    auto* countGrid = new QGridLayout(groupBox_4);
    countGrid->addWidget(new QLabel(tr("Create"), groupBox_4), 0, 0);
    sp_num_pages = new QSpinBox(groupBox_4);
    sp_num_pages->setObjectName(QStringLiteral("sp_num_pages"));
    sp_num_pages->setRange(1, 10000);
    countGrid->addWidget(sp_num_pages, 0, 1);
    countGrid->addWidget(new QLabel(tr("Page(s)"), groupBox_4), 0, 2);
    grid->addWidget(groupBox_4, 3, 0);
    grid->setRowStretch(4, 1);
    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox, 5, 0);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setTabOrder(cb_pageSize_, cb_orientation_);
    setTabOrder(cb_orientation_, sp_num_pages);
    setTabOrder(sp_num_pages, radioButton_1);
    setTabOrder(radioButton_1, radioButton_2);
    setTabOrder(radioButton_2, radioButton_3);
    setTabOrder(radioButton_3, radioButton_4);
    setTabOrder(radioButton_4, comboBox_inch);
    setTabOrder(comboBox_inch, sp_width);
    setTabOrder(sp_width, sp_height);
    setTabOrder(sp_height, groupBox_contents_size);
    setTabOrder(groupBox_contents_size, spinBox_left);
    setTabOrder(spinBox_left, spinBox_top);
    setTabOrder(spinBox_top, spinBox_right);
    setTabOrder(spinBox_right, spinBox_bottom);

    // Construction, step 1: the stored orientation and size in points, no handlers yet.
    GlobalSettings* s = GlobalSettings::Instance();
    orientation_ = s->Value(QStringLiteral("new_page_orientation"), 0).toInt();
    // SaveSettings stores -1 when no orientation is selected, as after typing a custom size. That
    // value, like any other outside 0 and 1, comes back here as an empty and disabled list.
    cb_orientation_->setCurrentIndex(orientation_ < 0 || orientation_ > 1 ? -1 : orientation_);
    if (cb_orientation_->currentIndex() < 0)
        cb_orientation_->setEnabled(false);
    sp_width->setValue(s->Value(QStringLiteral("new_page_width"), 595.0).toDouble());
    sp_height->setValue(s->Value(QStringLiteral("new_page_height"), 842.0).toDouble());

    connect(cb_orientation_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NewPageDialog::cb_orientation);
    connect(cb_pageSize_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &NewPageDialog::cb_pageSize);
    connect(sp_width, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &NewPageDialog::valueChangeW);
    connect(sp_height, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &NewPageDialog::valueChangeH);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &NewPageDialog::pb_ok);
    // The fields were just filled in points; comboBox_units below converts from this unit.
    unit_ = 0;

    // The slots are connected now. Without the flag, filling the fields would count as user input
    // and could replace the stored size or orientation.
    updating_ = true;
    cb_pageSize_->SelectByPoints(QSizeF(sp_width->value(), sp_height->value()));
    const QString position = s->Value(QStringLiteral("new_page_position"), QStringLiteral("before_current")).toString();
    QRadioButton* buttons[] = {radioButton_1, radioButton_2, radioButton_3, radioButton_4};
    for (int i = 0; i < 4; ++i)
        if (position == QLatin1String(kPositions[i]))
            buttons[i]->setChecked(true);
    // Taken from the fields, not the settings, so that they hold the rounded and limited values
    // that SizeTyped compares against.
    width_ = sp_width->value();
    height_ = sp_height->value();
    spinBox_left->setValue(s->Value(QStringLiteral("new_page_left_margin"), 0.0).toDouble());
    spinBox_right->setValue(s->Value(QStringLiteral("new_page_right_margin"), 0.0).toDouble());
    spinBox_top->setValue(s->Value(QStringLiteral("new_page_top_margin"), 0.0).toDouble());
    // SaveSettings writes exactly this key; changing it on one side only would make the bottom
    // margin fall back to 0.
    spinBox_bottom->setValue(s->Value(QStringLiteral("new_page_bootom_margin"), 0.0).toDouble());
    // The count is stored as a double, hence the rounding; the spin box then limits it to 1 to
    // 10000.
    sp_num_pages->setValue(qRound(s->Value(QStringLiteral("new_page_num_pages"), 1.0).toDouble()));
    const bool anyMargin = spinBox_left->value() > 0 || spinBox_right->value() > 0 || spinBox_top->value() > 0 ||
                           spinBox_bottom->value() > 0;
    // A stored tick counts only together with some margin above 0; with four zero margins the
    // group opens unchecked.
    groupBox_contents_size->setChecked(s->Value(QStringLiteral("new_page_contents_size"), false).toBool() && anyMargin);

    const QString unitName = s->Value(QStringLiteral("Units"), QStringLiteral("Points")).toString();
    const int stored = unitName == QLatin1String("Inches") ? 1 : unitName == QLatin1String("Millimeters") ? 2 : 0;
    comboBox_inch->setCurrentIndex(stored);
    // Called directly because the signal is connected only further down. It is needed for points
    // too, where the index does not change, since it also sets the suffixes.
    comboBox_units(stored);
    updating_ = false;
    connect(comboBox_inch, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &NewPageDialog::comboBox_units);

    if (QScreen* screen = this->screen()) {
        const double dpi = screen->logicalDotsPerInch();
        // Enlarges the minimum size on denser screens: at 144 dpi a width of 516 gives a minimum
        // of 774.
        if (dpi > 96)
            setMinimumSize(qRound(width() * dpi / 96), qRound(height() * dpi / 96));
    }
}

NewPageDialog::~NewPageDialog() = default;

// Converts the size and the margins from unit_ to the unit of index. It does not touch the
// selection in comboBox_inch, so ReadBack and SaveSettings can switch the fields to points while
// the list still shows the user's unit.
void NewPageDialog::comboBox_units(int index) {
    // The former state is put back at the end rather than cleared, because callers such as the
    // constructor may have the flag set already.
    const bool wasUpdating = updating_;
    updating_ = true;
    // fields and values are paired by index, so both lists must keep the same order.
    QDoubleSpinBox* fields[] = {sp_width, sp_height, spinBox_left, spinBox_right, spinBox_top, spinBox_bottom};
    QList<double> values = {width_, height_, spinBox_left->value(), spinBox_right->value(), spinBox_top->value(),
                            spinBox_bottom->value()};
    QString suffix;
    values = ConvertUnitList(values, ClampUnit(unit_), ClampUnit(index), suffix);
    for (int i = 0; i < 6; ++i) {
        fields[i]->setDecimals(2);
        fields[i]->setValue(values[i]);
        fields[i]->setSuffix(UnitSuffix(ClampUnit(index)));
    }
    // Read back after rounding, so that the stored size equals what the fields now hold.
    width_ = sp_width->value();
    height_ = sp_height->value();
    // Must follow the conversion, which needs the old unit, and precede ApplyStandardSize, which
    // asks for the size in the new one.
    unit_ = ClampUnit(index);
    // A standard size is fetched afresh in the new unit instead of keeping the rounded conversion:
    // 595 points show as 8.26 inches, which would go back as 594.72.
    if (cb_pageSize_->currentIndex() != kCustomPageSizeRow)
        ApplyStandardSize();
    updating_ = wasUpdating;
}

void NewPageDialog::ApplyStandardSize() {
    if (cb_pageSize_->currentIndex() == kCustomPageSizeRow)
        return;
    const bool wasUpdating = updating_;
    updating_ = true;
    QSizeF size = cb_pageSize_->CurrentPageSize(unit_);
    // Only index 1 swaps the sides, so 210 x 297 becomes 297 x 210; with no orientation selected
    // the size stays as the list gives it.
    if (cb_orientation_->currentIndex() == 1)
        size.transpose();
    sp_width->setValue(size.width());
    sp_height->setValue(size.height());
    width_ = sp_width->value();
    height_ = sp_height->value();
    updating_ = wasUpdating;
}

// Picking an entry makes the orientation usable again after SizeTyped disabled it. If none is
// selected, the fields decide: 595 wide and 842 high gives portrait, equal sides give landscape.
void NewPageDialog::cb_pageSize(int) {
    if (updating_)
        return;
    // Mutes cb_orientation, so the size is applied once, at the end. Clearing the flag afterwards
    // is correct because the slot returns early when it was already set.
    updating_ = true;
    cb_orientation_->setEnabled(true);
    if (cb_orientation_->currentIndex() < 0)
        cb_orientation_->setCurrentIndex(sp_height->value() > sp_width->value() ? 0 : 1);
    updating_ = false;
    ApplyStandardSize();
}

void NewPageDialog::cb_orientation(int index) {
    if (index != -1)
        orientation_ = index;
    // While updating_ is set, the code that changed the orientation takes care of the size itself.
    if (!updating_)
        ApplyStandardSize();
}

void NewPageDialog::valueChangeW(double value) {
    SizeTyped(width_, value);
}

void NewPageDialog::valueChangeH(double value) {
    SizeTyped(height_, value);
}

// Shared by both size fields; stored is a reference to width_ or height_, so the assignment
// updates the member. A value equal to the stored one is no change and keeps the selected page
// size.
void NewPageDialog::SizeTyped(double& stored, double value) {
    if (updating_ || value == stored)
        return;
    stored = value;
    const bool wasUpdating = updating_;
    updating_ = true;
    // Going through the custom row first makes the later selection a real change even if the same
    // entry is found again; Qt sends no signal when the index stays the same.
    cb_pageSize_->setCurrentIndex(kCustomPageSizeRow);
    cb_orientation_->setCurrentIndex(-1);
    cb_orientation_->setEnabled(false);
    updating_ = wasUpdating;
    // A size of the standard table selects its entry; the page-size slot then picks the
    // orientation from the fields.
    const int row = FindStandardPageSize(QSizeF(width_, height_), unit_);
    // The flag is off again here, so this change reaches cb_pageSize, which enables the
    // orientation and applies the exact size of the entry. Under the flag the orientation would
    // stay empty and disabled.
    if (row >= 0)
        cb_pageSize_->setCurrentIndex(row);
}

// The comparisons are negated so that NaN is refused as well. On a page 100 wide, margins of 60
// left and 50 right give left 60 and right 50, which fails; two margins of 50 leave zero width and
// fail too.
bool NewPageDialog::IsUsableBox(float width, float height, const CFX_FloatRect& box) {
    if (!(width > 0) || !(height > 0))
        return false;
    if (!(box.right > box.left) || !(box.top > box.bottom))
        return false;
    return box.left >= 0 && box.bottom >= 0 && box.right <= width && box.top <= height;
}

void NewPageDialog::pb_ok() {
    // A page without width or height, or margins that leave no content, are never written.
    float width = 0;
    float height = 0;
    int count = 0;
    CFX_FloatRect box;
    // ReadBack sets unit_ to points, so the user's unit has to be kept beforehand.
    const int unit = unit_;
    ReadBack(width, height, count, box);
    if (!IsUsableBox(width, height, box)) {
        // The dialog stays open with comboBox_inch still showing the user's unit, so the fields
        // must return to it.
        comboBox_units(unit);
        PageDialogMessages::Show(this, tr("The page size or the margins leave no room for the page's contents."));
        return;
    }
    // SaveSettings stores the name of unit_, so the user's unit must be back in place before it
    // runs.
    comboBox_units(unit);
    SaveSettings();
    accept();
}

void NewPageDialog::SaveSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    // Has to come before the switch to points, which resets unit_ and would make the stored unit
    // always points.
    s->SetValue(QStringLiteral("Units"), UnitName(unit_));
    comboBox_units(0);
    s->SetValue(QStringLiteral("new_page_orientation"), cb_orientation_->currentIndex());
    s->SetValue(QStringLiteral("new_page_width"), sp_width->value());
    s->SetValue(QStringLiteral("new_page_height"), sp_height->value());
    s->SetValue(QStringLiteral("new_page_left_margin"), spinBox_left->value());
    s->SetValue(QStringLiteral("new_page_right_margin"), spinBox_right->value());
    s->SetValue(QStringLiteral("new_page_top_margin"), spinBox_top->value());
    s->SetValue(QStringLiteral("new_page_bootom_margin"), spinBox_bottom->value());
    s->SetValue(QStringLiteral("new_page_num_pages"), double(sp_num_pages->value()));
    s->SetValue(QStringLiteral("new_page_contents_size"), groupBox_contents_size->isChecked());
    // A position hidden by HidePosition was never offered, so the stored one is left alone.
    // isVisibleTo asks about the group itself, whether or not the dialog is on screen.
    if (groupBox_position->isVisibleTo(this)) {
        const int position = radioButton_1->isChecked()   ? 0
                             : radioButton_2->isChecked() ? 1
                             : radioButton_3->isChecked() ? 2
                                                          : 3;
        s->SetValue(QStringLiteral("new_page_position"), QLatin1String(kPositions[position]));
    }
}

// Leaves the fields and unit_ in points; a caller that keeps the dialog open must convert back.
// The box counts from the bottom left corner: a 595 x 842 page with margins left 10, right 20, top
// 30 and bottom 40 gives left 10, right 575, bottom 40 and top 812.
void NewPageDialog::ReadBack(float& width, float& height, int& count, CFX_FloatRect& box) {
    comboBox_units(0);
    width = float(sp_width->value());
    height = float(sp_height->value());
    count = sp_num_pages->value();
    if (groupBox_contents_size->isChecked()) {
        box.left = float(spinBox_left->value());
        box.right = width - float(spinBox_right->value());
        box.bottom = float(spinBox_bottom->value());
        box.top = height - float(spinBox_top->value());
    } else {
        box.left = 0;
        box.right = width;
        box.bottom = 0;
        box.top = height;
    }
}

void NewPageDialog::GetInsertOptions(int& position, float& width, float& height, CFX_FloatRect& box, int& count) {
    // Counts from 1, unlike the index into kPositions: "After last page" is 4 here and 3 there.
    position = radioButton_1->isChecked() ? 1 : radioButton_2->isChecked() ? 2 : radioButton_3->isChecked() ? 3 : 4;
    ReadBack(width, height, count, box);
}

void NewPageDialog::GetPageSize(float& width, float& height, int& count, CFX_FloatRect& box) {
    ReadBack(width, height, count, box);
}

// Call it before the dialog is confirmed, since SaveSettings looks at the group's visibility at
// that moment.
void NewPageDialog::HidePosition() {
    groupBox_position->hide();
}
