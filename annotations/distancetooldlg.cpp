/*
 * Shows live measurements of distance, perimeter or area, and formats them as text for labels.
 * Points come in page units, are converted to the first unit and multiplied by the ratio of the
 * two scale boxes; the second unit labels the result. SetMeasurementType clears the old results
 * and picks the value box that the text getters read, so call it before sending points.
 * UpdatePerimeter falls back on the figure UpdateDistance left, so the distance should be updated
 * first. Units and ratio are loaded on construction and saved on destruction.
 */
#include "annotations/distancetooldlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/settings/globalsettings.h"
#include "app/widgets/qcustomdoublespinbox.h"

namespace {

// Ends in a slash, so the keys are formed by simply appending a name.
const char kGroup[] = "DistanceTool/";
constexpr double kMaxValue = 1e11;

// The position is the unit number used throughout: in the combo boxes, UnitIndex, UnitSuffix,
// Convert and the clamps in SaveSettings. A new unit has to be added to all of them.
const char* const kUnitKeys[] = {"pt", "in", "mm", "ft"};

// The search starts at 1 because an unknown or missing key falls back to 0, points, anyway.
int UnitIndex(const QString& key) {
    for (int i = 1; i < 4; ++i)
        if (key == QLatin1String(kUnitKeys[i]))
            return i;
    return 0;
}

// The suffix starts with a space, so the text getters add none. It is translated, whereas the keys
// saved in the settings are not.
QString UnitSuffix(int index) {
    switch (index) {
    case 1:
        return DistanceToolDlg::tr(" in");
    case 2:
        return DistanceToolDlg::tr(" mm");
    case 3:
        return DistanceToolDlg::tr(" ft");
    default:
        return DistanceToolDlg::tr(" pt");
    }
}

// One template serves both the whole-number angle box and the decimal value boxes. The boxes only
// display results, hence no arrows and no typing.
template <class Box>
Box* ReadOnlyBox(QWidget* parent, const char* name) {
    auto* box = new Box(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

QDoubleSpinBox* ValueBox(QWidget* parent, const char* name, int decimals) {
    auto* box = ReadOnlyBox<QCustomDoubleSpinBox>(parent, name);
    // Decimals are set before the range, because the box rounds its limits and values to them.
    box->setDecimals(decimals);
    // Values below zero are clamped, so a cursor position left of or below the origin shows 0.
    box->setRange(0, kMaxValue);
    return box;
}

QDoubleSpinBox* ScaleBox(QWidget* parent, const char* name) {
    auto* box = new QCustomDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(5);
    // The lower limit keeps the ratio from ever dividing by zero in Scale.
    box->setRange(0.01, kMaxValue);
    box->setValue(1);
    return box;
}

QComboBox* UnitBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const char* unit : kUnitKeys)
        box->addItem(QLatin1String(unit));
    return box;
}

double Length(const QPointF& a, const QPointF& b) {
    return QLineF(a, b).length();
}

}  // namespace

DistanceToolDlg::DistanceToolDlg(QWidget* parent) : QWidget(parent) {
    setWindowTitle(tr("Distance Tool"));
    resize(688, 609);
    auto* outer = new QVBoxLayout(this);

    title_ = new QLabel(tr("Distance"), this);
    title_->setObjectName(QStringLiteral("label_window"));
    QFont bold = title_->font();
    bold.setWeight(75);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignCenter);
    outer->addWidget(title_);

    auto* measurement = new QGroupBox(tr("Measurement"), this);
    auto* measurementGrid = new QGridLayout(measurement);
    distance_ = ValueBox(measurement, "doubleSpinBox_distance", 3);
    measurementGrid->addWidget(new QLabel(tr("Distance:"), measurement), 0, 0);
    measurementGrid->addWidget(distance_, 0, 1);
    valueTitle_ = new QLabel(tr("Distance:"), measurement);
    valueTitle_->setObjectName(QStringLiteral("label_distance"));
    value_ = ValueBox(measurement, "doubleSpinBox_distance_2", 3);
    measurementGrid->addWidget(valueTitle_, 1, 0);
    measurementGrid->addWidget(value_, 1, 1);
    angle_ = ReadOnlyBox<QSpinBox>(measurement, "spinBox_angle");
    angle_->setRange(0, 1000000000);
    angle_->setSuffix(QStringLiteral("°"));
    measurementGrid->addWidget(new QLabel(tr("Angle:"), measurement), 2, 0);
    measurementGrid->addWidget(angle_, 2, 1);
    measurementGrid->setColumnStretch(1, 1);
    outer->addWidget(measurement);

    auto* cursor = new QGroupBox(tr("Cursor Location"), this);
    auto* cursorGrid = new QGridLayout(cursor);
    x_ = ValueBox(cursor, "doubleSpinBox_x", 2);
    y_ = ValueBox(cursor, "doubleSpinBox_y", 2);
    cursorGrid->addWidget(new QLabel(tr("X:"), cursor), 0, 0);
    cursorGrid->addWidget(x_, 0, 1);
    cursorGrid->addWidget(new QLabel(tr("Y:"), cursor), 1, 0);
    cursorGrid->addWidget(y_, 1, 1);
    cursorGrid->setColumnStretch(1, 1);
    outer->addWidget(cursor);

    auto* units = new QGroupBox(tr("Units and Markup Settings"), this);
    auto* unitsGrid = new QGridLayout(units);
    unitsGrid->addWidget(new QLabel(tr("Scale Ratio:"), units), 0, 0, 1, 3);
    scaleFirst_ = ScaleBox(units, "doubleSpinBox_scaleFirst");
    unitFirst_ = UnitBox(units, "comboBox_unitFirst");
    scaleSecond_ = ScaleBox(units, "doubleSpinBox_scaleSecond");
    unitSecond_ = UnitBox(units, "comboBox_unitSecond");
    // Two lines, so that the ratio stays readable in a narrow inspector.
    unitsGrid->addWidget(scaleFirst_, 1, 0);
    unitsGrid->addWidget(unitFirst_, 1, 1);
    unitsGrid->addWidget(new QLabel(QStringLiteral("="), units), 1, 2);
    unitsGrid->addWidget(scaleSecond_, 2, 0);
    unitsGrid->addWidget(unitSecond_, 2, 1);
    unitsGrid->setColumnStretch(0, 1);
    unitsGrid->addWidget(new QLabel(tr("Annotation:"), units), 3, 0, 1, 3);
    note_ = new QLineEdit(units);
    note_->setObjectName(QStringLiteral("lineEdit_annotation"));
    unitsGrid->addWidget(note_, 4, 0, 1, 3);
    outer->addWidget(units);
    outer->addStretch(1);

    valueTitle_->hide();
    value_->hide();
    // Runs before the connection below, so it applies the unit suffix itself and does not depend
    // on the signal.
    LoadSettings();
    connect(unitSecond_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DistanceToolDlg::ChangeMeasurementUnit);
    distance_->setValue(0);
    value_->setValue(0);
}

DistanceToolDlg::~DistanceToolDlg() {
    // The child widgets still exist here, because the base class deletes them after this body, so
    // their values can be read.
    SaveSettings();
}

void DistanceToolDlg::LoadSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    const QString group = QLatin1String(kGroup);
    unitFirst_->setCurrentIndex(UnitIndex(s->Value(group + QLatin1String("units"), QStringLiteral("pt")).toString()));
    unitSecond_->setCurrentIndex(
        UnitIndex(s->Value(group + QLatin1String("units_1"), QStringLiteral("pt")).toString()));
    scaleFirst_->setValue(s->Value(group + QLatin1String("value"), 1.0).toDouble());
    scaleSecond_->setValue(s->Value(group + QLatin1String("value_1"), 1.0).toDouble());
    // Called directly because setCurrentIndex sends no signal when the index stays the same, and
    // the suffixes would then be missing.
    ChangeMeasurementUnit(unitSecond_->currentIndex());
}

void DistanceToolDlg::SaveSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    const QString group = QLatin1String(kGroup);
    // An empty selection has index -1; the clamp turns it into 0, so the table is never read out
    // of bounds.
    s->SetValue(group + QLatin1String("units"), QLatin1String(kUnitKeys[std::clamp(unitFirst_->currentIndex(), 0, 3)]));
    s->SetValue(group + QLatin1String("units_1"),
                QLatin1String(kUnitKeys[std::clamp(unitSecond_->currentIndex(), 0, 3)]));
    s->SetValue(group + QLatin1String("value"), scaleFirst_->value());
    s->SetValue(group + QLatin1String("value_1"), scaleSecond_->value());
}

// There are 72 points to the inch and 864 to the foot: 144 points give 2 in, 50.8 mm or about
// 0.167 ft.
double DistanceToolDlg::Convert(double points, int unit) {
    switch (unit) {
    case 1:
        return points / 72.0;
    case 2:
        return points / 72.0 * 25.4;
    case 3:
        return points / 864.0;
    default:
        return points;
    }
}

// With 1 in = 10 ft the ratio is 10, so 144 points become 2 in and are shown as 20 ft.
double DistanceToolDlg::Scale() const {
    return scaleSecond_->value() / scaleFirst_->value();
}

void DistanceToolDlg::SetMeasurementType(int kind) {
    distance_->setValue(0);
    value_->setValue(0);
    angle_->setValue(0);
    kind_ = kind;
    const QString title = kind == Perimeter ? tr("Perimeter") : kind == Area ? tr("Area") : tr("Distance");
    // Plain distance has its own box, so the second one is shown for perimeter and area only.
    const bool second = kind == Perimeter || kind == Area;
    valueTitle_->setVisible(second);
    value_->setVisible(second);
    if (kind == Area)
        value_->setSuffix(tr(" sq"));
    else if (kind == Perimeter)
        value_->setSuffix(UnitSuffix(unitSecond_->currentIndex()));
    title_->setText(title);
    // Set even while the title is hidden, since GetLabelText takes its wording from it.
    valueTitle_->setText(title);
}

void DistanceToolDlg::SetCursorPosition(const QPointF& point) {
    // The position is converted straight to the second unit; the scale ratio is not applied.
    x_->setValue(Convert(point.x(), unitSecond_->currentIndex()));
    y_->setValue(Convert(point.y(), unitSecond_->currentIndex()));
}

void DistanceToolDlg::UpdateDistance(const QPointF& from, const QPointF& to) {
    distance_->setValue(Convert(Length(from, to), unitFirst_->currentIndex()) * Scale());
    // Page points run upwards, so the angle is counter-clockwise as the page shows it.
    double degrees = std::atan2(to.y() - from.y(), to.x() - from.x()) * 180.0 / M_PI;
    // atan2 returns -180 to 180. A line pointing straight down gives -90 and is shown as 270.
    if (degrees < 0)
        degrees += 360.0;
    // A tiny negative angle can round to exactly 360 after the addition, so the result is capped
    // at 359.
    angle_->setValue(std::min(359, int(degrees)));
}

void DistanceToolDlg::UpdatePerimeter(const QList<QPointF>& points) {
    // An area is not known while its outline is still being drawn, so the box shows 0 until
    // UpdateArea.
    if (kind_ == Area) {
        value_->setValue(0);
        return;
    }
    if (kind_ != Perimeter)
        return;
    // With fewer than two points there is no finished segment, so the current distance stands in
    // for the sum.
    if (points.size() < 2) {
        value_->setValue(distance_->value());
        return;
    }
    // Adds the segments between neighbouring points without closing the path: (0,0), (72,0),
    // (72,144) give 72 + 144 = 216 points, or 3 in at a ratio of 1.
    double sum = 0;
    for (int i = 1; i < points.size(); ++i)
        sum += Length(points[i - 1], points[i]);
    value_->setValue(Convert(sum, unitFirst_->currentIndex()) * Scale());
}

// Counts the whole-number grid points inside the outline, row by row, by the even-odd rule. A 10
// by 10 square gives 10 rows of 10, so 100. Slanted sides make it an approximation: (0,0), (4,0),
// (0,4) gives 4 + 3 + 2 + 1 = 10, while the exact area is 8.
qint64 DistanceToolDlg::LatticeArea(const QList<QPointF>& points) {
    if (points.size() < 3)
        return 0;
    std::vector<QPointF> polygon;
    polygon.reserve(size_t(points.size()));
    for (const QPointF& p : points)
        polygon.emplace_back(std::floor(p.x() + 0.5), std::floor(p.y() + 0.5));
    double left = polygon[0].x(), right = left, top = polygon[0].y(), bottom = top;
    for (const QPointF& p : polygon) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    const double xStart = std::trunc(left);
    qint64 count = 0;
    std::vector<double> crossings;
    for (double y = std::trunc(top); y < bottom; y += 1) {
        crossings.clear();
        // j trails i and starts at the last point, so the outline is closed without repeating the
        // first one.
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const QPointF& a = polygon[i];
            // The strict comparison counts a corner shared by two edges consistently and skips
            // level edges, so the division below never has a zero divisor.
            const QPointF& b = polygon[j];
            if ((a.y() > y) != (b.y() > y))
                crossings.push_back((b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()) + a.x());
        }
        std::sort(crossings.begin(), crossings.end());
        // A point lies inside when an odd number of crossings lie to its right: between the
        // first and second crossing, the third and fourth, and so on.
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const double lo = std::max(crossings[k], xStart);
            const double hi = std::min(crossings[k + 1], right);
            // Takes grid points from lo up to but not including hi, so shapes that share a side do
            // not count it twice: 0 to 10 gives 10.
            if (hi > lo)
                count += qint64(std::ceil(hi) - std::ceil(lo));
        }
    }
    return count;
}

void DistanceToolDlg::UpdateArea(const QList<QPointF>& points, double /*zoom*/) {
    const qint64 lattice = LatticeArea(points);
    if (lattice <= 0) {
        value_->setValue(0);
        return;
    }
    const int unit = unitFirst_->currentIndex();
    // Square units need the length conversion and the ratio twice: 5184 square points are 1 square
    // inch, and at 1 in = 10 ft the result is 100.
    const double area = Convert(Convert(double(lattice), unit), unit) * Scale() * Scale();
    value_->setValue(QString::number(area, 'f', 2).toDouble());
}

// Both text getters go through this, so they report the figure that belongs to the current kind.
QDoubleSpinBox* DistanceToolDlg::ShownValueBox() const {
    return kind_ == Perimeter || kind_ == Area ? value_ : distance_;
}

QString DistanceToolDlg::GetValueText() const {
    const QDoubleSpinBox* box = ShownValueBox();
    // QString::number writes a decimal point whatever the locale, so the text can differ from what
    // the box shows.
    return QString::number(box->value(), 'f', 3) + box->suffix();
}

// The user's note, if there is one, gets its own line above the result: "Wall" with 12.346 in
// gives "Wall", then "Distance: 12.35 in" with the colon only if the title has one.
QString DistanceToolDlg::GetLabelText() {
    QString text;
    if (!note_->text().isEmpty())
        text = note_->text() + QLatin1Char('\n');
    const QDoubleSpinBox* box = ShownValueBox();
    return text + valueTitle_->text() + QLatin1Char(' ') + QString::number(box->value(), 'f', 2) + box->suffix();
}

// Changes the suffixes only; the numbers follow with the next cursor move or update. The area box
// keeps its own suffix.
void DistanceToolDlg::ChangeMeasurementUnit(int index) {
    const QString suffix = UnitSuffix(index);
    x_->setSuffix(suffix);
    y_->setSuffix(suffix);
    distance_->setSuffix(suffix);
    if (kind_ != Area)
        value_->setSuffix(suffix);
}
