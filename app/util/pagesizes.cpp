/*
 * Holds a table of paper sizes in points, millimetres and inches, built from QPageSize on first
 * use, and answers lookups both ways: row to size, and size to row or name. Unit conversion sits
 * beside it and uses its own factors, not the table. Functions that take a plain int unit accept
 * any value, but their fallback differs: points in some, millimetres in others.
 */
#include "app/util/pagesizes.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QPageSize>
#include <QtMath>

#include "app/util/textformatting.h"

namespace {

constexpr int kInsertedRow = 69;

// `row` is the index in this table and `id` is Qt's own; from row 70 on they differ, so Qt is
// asked only by `id`. Any defining unit other than inches is recorded as millimetres.
StandardPageSize RowFromQt(int row, QPageSize::PageSizeId id) {
    StandardPageSize r;
    r.id = row;
    r.windowsId = QPageSize::windowsId(id);
    r.definingUnit = QPageSize::definitionUnits(id) == QPageSize::Inch ? Inches : Millimeters;
    const QSize points = QPageSize::sizePoints(id);
    r.widthPoints = points.width();
    r.heightPoints = points.height();
    const QSizeF mm = QPageSize::size(id, QPageSize::Millimeter);
    r.widthMillimetres = mm.width();
    r.heightMillimetres = mm.height();
    const QSizeF in = QPageSize::size(id, QPageSize::Inch);
    r.widthInches = in.width();
    r.heightInches = in.height();
    r.key = QPageSize::key(id);
    // Custom has no standard size; -1 in each unit keeps the row from matching a page of ordinary
    // size.
    if (id == QPageSize::Custom) {
        r.windowsId = 256;
        r.definingUnit = Millimeters;
        r.widthPoints = r.heightPoints = -1;
        r.widthMillimetres = r.heightMillimetres = r.widthInches = r.heightInches = -1;
        r.key = QStringLiteral("Custom");
    }
    return r;
}

QList<StandardPageSize> BuildTable() {
    QList<StandardPageSize> table;
    for (int qtId = 0; qtId <= int(QPageSize::LastPageSize); ++qtId) {
        // When Qt's id 69 comes up the table already has 69 rows, so the extra row takes index 69
        // and id 69 lands in row 70.
        if (table.size() == kInsertedRow)
            table.append({kInsertedRow, 0, Inches, 720, 1224, 254, 431.8, 10, 17, QStringLiteral("10x17")});
        table.append(RowFromQt(table.size(), QPageSize::PageSizeId(qtId)));
    }
    return table;
}

double RowWidth(const StandardPageSize& r, int unit) {
    return unit == Millimeters ? r.widthMillimetres : unit == Inches ? r.widthInches : r.widthPoints;
}

double RowHeight(const StandardPageSize& r, int unit) {
    return unit == Millimeters ? r.heightMillimetres : unit == Inches ? r.heightInches : r.heightPoints;
}

// Factor from one unit to another: multiplied when the target is points, divided otherwise.
double Factor(MeasureUnit from, MeasureUnit to) {
    // 25.4 mm to points is 25.4 * 2.83464567, about 72; 10 inches to millimetres is 10 /
    // 0.0393700787, about 254. Equal units must not come here: points to points would give
    // 2.83464567.
    if (to == Points)
        return from == Inches ? 72.0 : 2.83464567;
    if (to == Inches)
        return from == Points ? 72.0 : 25.4;
    return from == Points ? 2.83464567 : 0.0393700787;
}

}  // namespace

// The table is kept until the process ends, so references to its rows stay valid.
const QList<StandardPageSize>& StandardPageSizeTable() {
    static const QList<StandardPageSize> table = BuildTable();
    return table;
}

const StandardPageSize& StandardPageSizeRow(int row) {
    const QList<StandardPageSize>& table = StandardPageSizeTable();
    if (row < 0 || row >= table.size())
        row = 0;
    return table.at(row);
}

MeasureUnit ClampUnit(int index) {
    return index == 0 ? Points : index == 1 ? Inches : Millimeters;
}

MeasureUnit UnitFromName(const QString& name) {
    if (name == QLatin1String("Points"))
        return Points;
    if (name == QLatin1String("Inches"))
        return Inches;
    return Millimeters;
}

QString UnitSuffix(MeasureUnit unit) {
    switch (unit) {
        case Points:
            return QCoreApplication::translate("QObject", " pt");
        case Inches:
            return QCoreApplication::translate("QObject", " in");
        default:
            return QCoreApplication::translate("QObject", " mm");
    }
}

QList<double> ConvertUnitList(const QList<double>& values, MeasureUnit from, MeasureUnit to, QString& suffix) {
    if (to == Points)
        suffix = UnitSuffix(Points);
    // Equal inches or millimetres leave `suffix` untouched, so the caller must have set it
    // beforehand.
    if (from == to)
        return values;
    suffix = UnitSuffix(to);
    const double factor = Factor(from, to);
    QList<double> out;
    out.reserve(values.size());
    for (double v : values)
        out.append(to == Points ? v * factor : v / factor);
    return out;
}

double ConvertUnits(double value, MeasureUnit from, MeasureUnit to, QString& suffix) {
    return ConvertUnitList({value}, from, to, suffix).first();
}

QSizeF StandardPageSizeAt(int unit, int row) {
    const StandardPageSize& r = StandardPageSizeRow(row);
    const int u = (unit == Millimeters || unit == Inches) ? unit : Points;
    return QSizeF(RowWidth(r, u), RowHeight(r, u));
}

int FindStandardPageSize(const QSizeF& size, int unit) {
    const int u = (unit == Points || unit == Inches) ? unit : Millimeters;
    // Pages are often a fraction of a point off the table's whole points (A4 as 595.276 x
    // 841.89): a size within a point of a row is that row; the nearest row wins.
    const double tolerance = u == Points ? 1.0 : u == Inches ? 1.0 / 72.0 : 25.4 / 72.0;
    // Rounding may push a difference of exactly one point just over the limit; this tiny margin
    // still admits it.
    const double slack = tolerance * 1e-9;
    const QList<StandardPageSize>& table = StandardPageSizeTable();
    int best = -1;
    double bestDistance = 0;
    for (int row = 0; row < table.size(); ++row) {
        const double w = RowWidth(table.at(row), u);
        const double h = RowHeight(table.at(row), u);
        // The larger of the two side differences counts, so both sides must fit. For 595.276 x
        // 841.89 against A4's 595 x 842 it is 0.276, within the 1-point tolerance.
        const double upright = std::max(std::abs(size.width() - w), std::abs(size.height() - h));
        const double turned = std::max(std::abs(size.width() - h), std::abs(size.height() - w));
        const double distance = std::min(upright, turned);
        if (distance <= tolerance + slack && (best < 0 || distance < bestDistance)) {
            best = row;
            bestDistance = distance;
        }
    }
    return best;
}

// In points, 595.276 x 841.89 rounds to 595 x 842 and finds A4. Unlike FindStandardPageSize, this
// takes the first exact match of whole numbers, not the nearest row.
QString StandardPageSizeName(const QSizeF& size, int unit) {
    const int u = (unit == Millimeters || unit == Inches) ? unit : Points;
    const qint64 w = qFloor(size.width() + 0.5);
    const qint64 h = qFloor(size.height() + 0.5);
    for (const StandardPageSize& r : StandardPageSizeTable()) {
        if (qint64(RowWidth(r, u)) == w && qint64(RowHeight(r, u)) == h)
            return LocalizeCustomLabel(r.key);
    }
    return QString();
}
