/*
 * Edits a page box and the content box inside it as they appear on screen, where quarter turns
 * swap the axes. SetPageBoxes converts the boxes into four shown edges and four margins, the
 * fields hold these in the chosen unit, and ReadValues with ShownToBoxes convert them back for the
 * check on OK and for GetPageBoxes. The size list and the edge fields drive each other, and
 * updating_ stops a change made by code from coming back as user input. Call SetPageBoxes after
 * construction, since the constructor leaves the fields without box values.
 */
#include "pages/page_dialogs/pagelayoutdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>

#include "app/settings/globalsettings.h"
#include "app/util/pagesizes.h"
#include "app/widgets/qpagesizecombobox.h"
#include "pages/page_dialogs/dialogmessages.h"
#include "pages/page_dialogs/newpagedialog.h"
#include "panels/pagerangewidget.h"

namespace {

QDoubleSpinBox* Field(QWidget* parent, const char* name, double minimum) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, 100000);
    box->setDecimals(2);
    return box;
}

// Unit 1 is inches, 2 is millimeters and any other value counts as points. For example 210 mm
// gives 210 * 2.83464567 = 595.28 points.
double PointsPerUnit(int unit) {
    return unit == 1 ? 72.0 : unit == 2 ? 2.83464567 : 1.0;
}

// Prefix of the keys of both check boxes. The constructor reads and its toggled handlers write the
// same keys, so a key must change in both places.
const char kGroup[] = "PageLayoutDefault/";

}  // namespace

// The settings are loaded and the fields built before the signals are connected, so construction
// runs none of the slots and writes no setting. All widgets end up under this dialog, which
// deletes them.
PageLayoutDialog::PageLayoutDialog(const QList<int>& pages, QWidget* parent, int pageCount, int currentPage)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PageLayoutDialog"));
    setWindowTitle(tr("Page Layout"));
    resize(731, 654);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_4"));
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumWidth(300);
    grid->addWidget(preview_, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("widget_control"));
    auto* panelGrid = new QGridLayout(panel);
    auto* sizeBox = new QGroupBox(tr("Page Size"), panel);
    sizeBox->setObjectName(QStringLiteral("groupBox"));
    auto* sizeGrid = new QGridLayout(sizeBox);
    sizeGrid->addWidget(new QLabel(tr("Page Size"), sizeBox), 0, 0);
    pageSize_ = new QPageSizeComboBox(sizeBox);
    pageSize_->setObjectName(QStringLiteral("pageSize"));
    sizeGrid->addWidget(pageSize_, 0, 1, 1, 2);
    sizeGrid->addWidget(new QLabel(tr("Orientation"), sizeBox), 1, 0);
    orientation_ = new QComboBox(sizeBox);
    orientation_->setObjectName(QStringLiteral("orientation"));
    orientation_->addItems({tr("Portrait"), tr("Landscape")});
    sizeGrid->addWidget(orientation_, 1, 1, 1, 2);
    sizeGrid->addWidget(new QLabel(tr("Left"), sizeBox), 2, 0);
    sizeGrid->addWidget(new QLabel(tr("Right"), sizeBox), 2, 2);
    // sp_width and sp_height hold edge positions, not lengths: the width is sp_width minus sp_left
    // and the height is sp_height minus sp_top.
    sp_left = Field(sizeBox, "sp_left", -100000);
    sp_width = Field(sizeBox, "sp_width", -100000);
    sizeGrid->addWidget(sp_left, 3, 0, 1, 2);
    sizeGrid->addWidget(sp_width, 3, 2);
    sizeGrid->addWidget(new QLabel(tr("Top"), sizeBox), 4, 0);
    sizeGrid->addWidget(new QLabel(tr("Bottom"), sizeBox), 4, 2);
    sp_top = Field(sizeBox, "sp_top", -100000);
    sp_height = Field(sizeBox, "sp_height", -100000);
    sizeGrid->addWidget(sp_top, 5, 0, 1, 2);
    sizeGrid->addWidget(sp_height, 5, 2);
    checkBox_scaleContents = new QCheckBox(tr("Scale contents with size change"), sizeBox);
    checkBox_scaleContents->setObjectName(QStringLiteral("checkBox_scaleContents"));
    checkBox_maintainAspectRatio = new QCheckBox(tr("Maintain aspect ratio"), sizeBox);
    checkBox_maintainAspectRatio->setObjectName(QStringLiteral("checkBox_maintainAspectRatio"));
    sizeGrid->addWidget(checkBox_scaleContents, 6, 0, 1, 3);
    sizeGrid->addWidget(checkBox_maintainAspectRatio, 7, 0, 1, 3);
    panelGrid->addWidget(sizeBox, 0, 1, 1, 2);
    groupBox_2 = new QGroupBox(tr("Contents Size"), panel);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    groupBox_2->setCheckable(true);
    groupBox_2->setChecked(false);
    auto* marginGrid = new QGridLayout(groupBox_2);
    sp_crop_left = Field(groupBox_2, "sp_crop_left", 0);
    sp_crop_top = Field(groupBox_2, "sp_crop_top", 0);
    sp_crop_right = Field(groupBox_2, "sp_crop_right", 0);
    sp_crop_bottom = Field(groupBox_2, "sp_crop_bottom", 0);
    marginGrid->addWidget(new QLabel(tr("Left margin"), groupBox_2), 0, 0);
    marginGrid->addWidget(sp_crop_left, 0, 1);
    marginGrid->addWidget(new QLabel(tr("Top margin"), groupBox_2), 1, 0);
    marginGrid->addWidget(sp_crop_top, 1, 1);
    marginGrid->addWidget(new QLabel(tr("Right margin"), groupBox_2), 2, 0);
    marginGrid->addWidget(sp_crop_right, 2, 1);
    marginGrid->addWidget(new QLabel(tr("Bottom margin"), groupBox_2), 3, 0);
    marginGrid->addWidget(sp_crop_bottom, 3, 1);
    panelGrid->addWidget(groupBox_2, 1, 1, 1, 2);
    panelGrid->addWidget(new QLabel(tr("Units"), panel), 2, 1, Qt::AlignRight);
    comboBox_inch_ = new QComboBox(panel);
    comboBox_inch_->setObjectName(QStringLiteral("comboBox_inch"));
    comboBox_inch_->addItems({tr("Points"), tr("Inches"), tr("Millimeters")});
    panelGrid->addWidget(comboBox_inch_, 2, 2);
    range_ = new PageRangeWidget(this, pageCount, currentPage, 0);
    // With an empty list the range stays as PageRangeWidget set it up.
    if (!pages.isEmpty())
        range_->SetPages(&pages);
    panelGrid->addWidget(range_, 3, 1, 1, 2);
    grid->addWidget(panel, 0, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("dialogButtonBox"));
    grid->addWidget(buttons, 1, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    GlobalSettings* s = GlobalSettings::Instance();
    checkBox_scaleContents->setChecked(
        s->Value(QLatin1String(kGroup) + QStringLiteral("ScaleContentsWithSizeChange"), false).toBool());
    checkBox_maintainAspectRatio->setChecked(
        s->Value(QLatin1String(kGroup) + QStringLiteral("MaintainAspectRatio"), false).toBool());
    // Keeping the aspect ratio has a meaning only while the contents are scaled, so this box
    // follows the other one, here at the start and later in the toggled handler.
    checkBox_maintainAspectRatio->setEnabled(checkBox_scaleContents->isChecked());
    connect(checkBox_scaleContents, &QCheckBox::toggled, this, [this](bool on) {
        GlobalSettings::Instance()->SetValue(QLatin1String(kGroup) + QStringLiteral("ScaleContentsWithSizeChange"), on);
        checkBox_maintainAspectRatio->setEnabled(on);
    });
    connect(checkBox_maintainAspectRatio, &QCheckBox::toggled, this, [](bool on) {
        GlobalSettings::Instance()->SetValue(QLatin1String(kGroup) + QStringLiteral("MaintainAspectRatio"), on);
    });
    connect(pageSize_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PageLayoutDialog::pageSizeChanged);
    connect(orientation_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PageLayoutDialog::comboBox_Orientation);
    connect(comboBox_inch_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PageLayoutDialog::comboBox_inch);
    // Margins are left out, because they do not alter the page size that the list and the
    // orientation show.
    for (QDoubleSpinBox* edge : {sp_left, sp_top, sp_width, sp_height})
        connect(edge, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &PageLayoutDialog::sp_change);
}

// Edges come out as left, top, right, bottom, with the lower coordinate of each axis first. Turns
// 1 and 3 swap the axes: a page of 0,0 to 612,792 at rotation 1 gives the edges 0, 0, 792, 612, so
// it is shown 792 wide and 612 high. The rotation must already be 0 to 3, as other values are
// taken as unrotated.
void PageLayoutDialog::BoxesToShown(const CFX_FloatRect& p, const CFX_FloatRect& c, int rotation, double e[4],
                                    double m[4]) {
    const bool turned = rotation == 1 || rotation == 3;
    e[0] = turned ? p.bottom : p.left;
    e[1] = turned ? p.left : p.bottom;
    e[2] = turned ? p.top : p.right;
    e[3] = turned ? p.right : p.top;
    // Margins are measured inward from the page box. Content that reaches outside the page gives a
    // negative margin, which the fields raise to their minimum of 0.
    const double left = c.left - p.left, right = p.right - c.right, bottom = c.bottom - p.bottom,
                 top = p.top - c.top;
    switch (rotation) {
        // A clockwise quarter turn brings the page's bottom edge to the left of the screen and its
        // left edge to the top. A left margin of 10 points therefore lands in m[1], the shown top
        // margin.
        case 1:
            m[0] = bottom, m[1] = left, m[2] = top, m[3] = right;
            break;
        case 2:
            m[0] = right, m[1] = bottom, m[2] = left, m[3] = top;
            break;
        case 3:
            m[0] = top, m[1] = right, m[2] = bottom, m[3] = left;
            break;
        default:
            m[0] = left, m[1] = top, m[2] = right, m[3] = bottom;
    }
}

// Exact inverse of BoxesToShown, case by case, so a change to one mapping needs the same change in
// the other. With rotation 1 the edges 0, 0, 792, 612 give back left 0, bottom 0, right 612, top
// 792.
void PageLayoutDialog::ShownToBoxes(const double e[4], const double m[4], int rotation, CFX_FloatRect& p,
                                    CFX_FloatRect& c) {
    const bool turned = rotation == 1 || rotation == 3;
    p.left = float(turned ? e[1] : e[0]);
    p.right = float(turned ? e[3] : e[2]);
    p.bottom = float(turned ? e[0] : e[1]);
    p.top = float(turned ? e[2] : e[3]);
    // margins in page terms: left, right, bottom, top
    double left, right, bottom, top;
    switch (rotation) {
        case 1:
            bottom = m[0], left = m[1], top = m[2], right = m[3];
            break;
        case 2:
            right = m[0], bottom = m[1], left = m[2], top = m[3];
            break;
        case 3:
            top = m[0], right = m[1], bottom = m[2], left = m[3];
            break;
        default:
            left = m[0], top = m[1], right = m[2], bottom = m[3];
    }
    // The content box is built from the page box just computed, so the page edges must be set
    // first. Zero margins make both boxes equal.
    c.left = float(p.left + left);
    c.right = float(p.right - right);
    c.bottom = float(p.bottom + bottom);
    c.top = float(p.top - top);
}

// Takes points and shows them in the current unit, so 792 points appear as 11.00 in inches. unit_
// must be set before the call.
void PageLayoutDialog::ShowValues(const double e[4], const double m[4]) {
    // The old flag is put back instead of false, because SetPageBoxes calls this while it holds
    // the flag itself. Without the flag each setValue would reach sp_change, which would look up a
    // size from half-updated edges.
    const bool wasUpdating = updating_;
    updating_ = true;
    QDoubleSpinBox* edges[] = {sp_left, sp_top, sp_width, sp_height};
    QDoubleSpinBox* margins[] = {sp_crop_left, sp_crop_top, sp_crop_right, sp_crop_bottom};
    const double factor = PointsPerUnit(unit_);
    for (int i = 0; i < 4; ++i) {
        edges[i]->setValue(e[i] / factor);
        margins[i]->setValue(m[i] / factor);
    }
    updating_ = wasUpdating;
}

// Returns points, whatever unit is shown. An unticked Contents Size group counts as zero margins,
// which makes the content box the whole page box even if the margin fields still hold numbers.
void PageLayoutDialog::ReadValues(double e[4], double m[4]) const {
    const QDoubleSpinBox* edges[] = {sp_left, sp_top, sp_width, sp_height};
    const QDoubleSpinBox* margins[] = {sp_crop_left, sp_crop_top, sp_crop_right, sp_crop_bottom};
    const double factor = PointsPerUnit(unit_);
    for (int i = 0; i < 4; ++i) {
        e[i] = edges[i]->value() * factor;
        m[i] = groupBox_2->isChecked() ? margins[i]->value() * factor : 0.0;
    }
}

void PageLayoutDialog::SetPageBoxes(const CFX_FloatRect& pageBox, const CFX_FloatRect& contentBox, int,
                                    int rotation) {
    // The remainder keeps the sign of a negative number in C++, so 4 is added before the second
    // one: -1 becomes 3 and 5 becomes 1.
    rotation_ = ((rotation % 4) + 4) % 4;
    const QString unitName =
        GlobalSettings::Instance()->Value(QStringLiteral("Units"), QStringLiteral("Points")).toString();
    updating_ = true;
    // unit_ is set before the combo box changes, because comboBox_inch does not look at updating_.
    // It then converts from the new unit to the same unit and leaves the values alone. An unknown
    // unit name falls back to points.
    unit_ = unitName == QLatin1String("Inches") ? 1 : unitName == QLatin1String("Millimeters") ? 2 : 0;
    comboBox_inch_->setCurrentIndex(unit_);
    for (QDoubleSpinBox* box : findChildren<QDoubleSpinBox*>())
        box->setSuffix(UnitSuffix(ClampUnit(unit_)));
    double e[4], m[4];
    BoxesToShown(pageBox, contentBox, rotation_, e, m);
    ShowValues(e, m);
    const bool differs = contentBox.left != pageBox.left || contentBox.right != pageBox.right ||
                         contentBox.bottom != pageBox.bottom || contentBox.top != pageBox.top;
    // Equal boxes leave the group unticked, so ReadValues then returns a content box equal to the
    // page box. This must follow ShowValues or precede it freely, but come before the dialog is
    // read.
    groupBox_2->setChecked(differs);
    // Opening never changes the shown size: a standard entry is selected only when it matches.
    SelectSizeFromEdges();
    updating_ = false;
}

// Matches the edges against the standard sizes and falls back to the custom row when none is
// found. Distances are absolute, so swapped edges still find their size. Edges 0, 0, 792, 612 give
// w 792 and h 612, hence landscape; a square page counts as portrait.
void PageLayoutDialog::SelectSizeFromEdges() {
    const double w = std::abs(sp_width->value() - sp_left->value());
    const double h = std::abs(sp_height->value() - sp_top->value());
    // Setting the two combo boxes would otherwise run pageSizeChanged, which would overwrite the
    // edges just read with those of the list entry.
    const bool wasUpdating = updating_;
    updating_ = true;
    const int row = FindStandardPageSize(QSizeF(w, h), unit_);
    pageSize_->setCurrentIndex(row >= 0 ? row : kCustomPageSizeRow);
    orientation_->setCurrentIndex(w > h ? 1 : 0);
    updating_ = wasUpdating;
}

void PageLayoutDialog::SetPreviewImage(const QImage& image) {
    preview_->setPixmap(QPixmap::fromImage(image));
}

// Keeps the left and top fields and moves the opposite ones. With left at 10 points, a 612 by 792
// size sets sp_width to 622 in portrait and 802 in landscape. The custom row has no size of its
// own, so it leaves the edges alone.
void PageLayoutDialog::pageSizeChanged() {
    if (updating_ || pageSize_->currentIndex() == kCustomPageSizeRow)
        return;
    QSizeF size = pageSize_->CurrentPageSize(unit_);
    if (orientation_->currentIndex() == 1)
        size.transpose();
    // Between the two setValue calls the width is new and the height still old. The flag keeps
    // sp_change from matching that mixed size and switching the list to another row.
    updating_ = true;
    sp_width->setValue(sp_left->value() + size.width());
    sp_height->setValue(sp_top->value() + size.height());
    updating_ = false;
}

void PageLayoutDialog::comboBox_Orientation(int) {
    if (!updating_)
        pageSizeChanged();
}

// The fields have to be read while unit_ still names the old unit, then unit_ changes and the same
// points are shown again: 612 points become 8.50 inches.
void PageLayoutDialog::comboBox_inch(int index) {
    double e[4], m[4];
    ReadValues(e, m);
    const bool contents = groupBox_2->isChecked();
    // ReadValues reports zero for an unticked group. The real margins are read here so that a
    // change of unit does not wipe numbers the user may want on ticking the group again.
    if (!contents) {
        const QDoubleSpinBox* margins[] = {sp_crop_left, sp_crop_top, sp_crop_right, sp_crop_bottom};
        for (int i = 0; i < 4; ++i)
            m[i] = margins[i]->value() * PointsPerUnit(unit_);
    }
    unit_ = ClampUnit(index);
    for (QDoubleSpinBox* box : findChildren<QDoubleSpinBox*>())
        box->setSuffix(UnitSuffix(ClampUnit(unit_)));
    ShowValues(e, m);
}

// Counterpart of pageSizeChanged: a typed edge updates the list and orientation, and the edges
// themselves stay as typed.
void PageLayoutDialog::sp_change(double) {
    if (!updating_)
        SelectSizeFromEdges();
}

// Reading the result also stores the unit for the next SetPageBoxes; switching units in the combo
// box alone stores nothing. The names are untranslated, follow the order of unit_ and must match
// the strings compared there.
void PageLayoutDialog::GetPageBoxes(CFX_FloatRect& pageBox, CFX_FloatRect& contentBox) {
    double e[4], m[4];
    ReadValues(e, m);
    ShownToBoxes(e, m, rotation_, pageBox, contentBox);
    const QString names[] = {QStringLiteral("Points"), QStringLiteral("Inches"), QStringLiteral("Millimeters")};
    GlobalSettings::Instance()->SetValue(QStringLiteral("Units"), names[unit_]);
}

QList<int> PageLayoutDialog::GetPages() const {
    QList<int> pages;
    range_->GetPages(pages, 3);
    return pages;
}

bool PageLayoutDialog::IsScaleContents() const {
    return checkBox_scaleContents->isChecked();
}

// A ticked but disabled box counts as off, so the ratio is reported only together with scaling.
bool PageLayoutDialog::IsMaintainAspectRatio() const {
    return checkBox_maintainAspectRatio->isEnabled() && checkBox_maintainAspectRatio->isChecked();
}

// QDialog::accept ends in done, so the checks sit here and returning early keeps the dialog open
// with its values. Any result other than Accepted skips them.
void PageLayoutDialog::done(int result) {
    if (result == QDialog::Accepted) {
        if (!range_->CheckPageRange())
            return;
        CFX_FloatRect page, content;
        double e[4], m[4];
        ReadValues(e, m);
        ShownToBoxes(e, m, rotation_, page, content);
        // Boxes without width or height, inverted, or a content box outside the page are refused.
        const CFX_FloatRect local(0, 0, page.right - page.left, page.top - page.bottom);
        // IsUsableBox takes a page that starts at 0,0, so the content box is shifted by the page
        // origin. For a page from 10 to 622 and content from 20 to 612, the width is 612 and the
        // content runs from 10 to 602.
        const CFX_FloatRect contentLocal(content.left - page.left, content.bottom - page.bottom,
                                         content.right - page.left, content.top - page.bottom);
        if (!NewPageDialog::IsUsableBox(local.right, local.top, contentLocal)) {
            PageDialogMessages::Show(this, tr("The page box or the content box has no width or height, is inverted, "
                                              "or the content box lies outside the page box."));
            return;
        }
    }
    QDialog::done(result);
}
