#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

// Length units of the page and paper dialogs; the settings store the name ("Points", "Inches",
// "Millimeters").
enum MeasureUnit : int { Points = 0, Inches = 1, Millimeters = 2 };

// One row of the standard paper table. The table follows Qt's page-size order with a "10x17"
// row at 69, so rows 70 and after are Qt's ids one lower: code that reaches QPageSize goes by
// key or by size, never by row.
struct StandardPageSize {
    int id;            // the row's own index
    int windowsId;     // DMPAPER value, 0 where there is none, 256 for "Custom"
    int definingUnit;  // MeasureUnit the size is defined in: 1 inches, 2 millimetres
    int widthPoints;   // whole points
    int heightPoints;
    double widthMillimetres;
    double heightMillimetres;
    double widthInches;
    double heightInches;
    QString key;  // "A4", "ISOB5", "Letter", "Executive.7.5x10in", ...
};

constexpr int kStandardPageSizeCount = 120;
constexpr int kCustomPageSizeRow = 30;

// The whole table, built once; every row has the sizes of its standard ("Custom" -1 x -1).
const QList<StandardPageSize>& StandardPageSizeTable();

// The row at an index; an index outside the table gives row 0 (A4).
const StandardPageSize& StandardPageSizeRow(int row);

// 0 and 1 give that unit, any other index millimetres.
MeasureUnit ClampUnit(int index);
// "Points" and "Inches" give that unit, any other text millimetres (case-sensitive).
MeasureUnit UnitFromName(const QString& name);
// The translated display suffix of a unit: " pt", " in", " mm".
QString UnitSuffix(MeasureUnit unit);

// Values converted between units. The suffix receives the target's suffix when the units differ,
// and " pt" whenever the target is points; with equal units the values come back as they are.
QList<double> ConvertUnitList(const QList<double>& values, MeasureUnit from, MeasureUnit to, QString& suffix);
double ConvertUnits(double value, MeasureUnit from, MeasureUnit to, QString& suffix);

// The size of a row in a unit: 2 millimetres, 1 inches, any other value whole points.
// A row outside the table gives row 0; the "Custom" row gives -1 x -1.
QSizeF StandardPageSizeAt(int unit, int row);

// The row whose size in the unit (0 points, 1 inches, any other value millimetres) is within a
// point of the size, or of the size turned by 90 degrees (the nearest such row, the first of equals);
// -1 when none is.
int FindStandardPageSize(const QSizeF& size, int unit);

// The key of the first row whose whole-number size in the unit (millimetres and inches truncated)
// equals the size rounded, in the stored orientation only; "Custom" translated; empty when none.
QString StandardPageSizeName(const QSizeF& size, int unit);
