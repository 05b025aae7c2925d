#pragma once

#include <QSizeF>

// One row of the standard paper table. Rows are in Qt's page-size id order, so a row's index is
// its QPageSize::PageSizeId; the "Custom" row has every size -1.
struct StandardPageSize {
    int id;
    int widthPoints;  // whole points
    int heightPoints;
    double widthMillimetres;
    double heightMillimetres;
    double widthInches;
    double heightInches;
    const char* key;  // "A4", "ISOB5", "Letter", "Executive.7.5x10in", ...
};

// Number of rows of the table (Qt's page-size ids 0 to QPageSize::LastPageSize).
constexpr int kStandardPageSizeCount = 119;
// Row of the "Custom" entry.
constexpr int kCustomPageSizeRow = 30;

// The row at an index; an index outside the table gives row 0 (A4).
const StandardPageSize& StandardPageSizeRow(int row);

// The size of a row in a unit: 2 millimetres, 1 inches, any other value whole points.
// A row outside the table gives row 0; the "Custom" row gives -1 x -1.
QSizeF StandardPageSizeAt(int unit, int row);

// First row whose size in the unit (0 points, 1 inches, any other value millimetres) equals the
// size, or the size turned by 90 degrees, with a relative tolerance of 1e-12; -1 when none does.
int FindStandardPageSize(const QSizeF& size, int unit);
