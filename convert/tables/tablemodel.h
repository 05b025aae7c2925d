// The model of a ruled table found on a page image, shared by the CSV and spreadsheet exports:
// cells kept by their four corners, the region of a page image a table was found in, what the
// page hands over with its tables, and the small geometric operations on cells.
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <opencv2/core/types.hpp>

#include <array>
#include <memory>
#include <variant>
#include <vector>

#include "libs/xlsx/xlsxworkbook.h"

class CPDF_Page;
class PDFShape;

using CellCorners = std::array<cv::Point2f, 4>;

// One cell: corners top-left, top-right, bottom-right, bottom-left, and the text a layout gives it.
struct TableCell {
    CellCorners corners{};
    QString text;

    cv::Point2f Corner(int i) const { return corners[size_t(i)]; }
    cv::Point2f TopLeft() const { return corners[0]; }
    cv::Point2f TopRight() const { return corners[1]; }
    cv::Point2f BottomRight() const { return corners[2]; }
    cv::Point2f BottomLeft() const { return corners[3]; }
};

// A cell of the CSV layout, with its 0-based row and column.
struct CsvCell : TableCell {
    int row = 0;
    int column = 0;
    void SetRowColumn(int r, int c) {
        row = r;
        column = c;
    }
};

// A piece of text found in a spreadsheet cell: one text object's text and bounds.
struct TextPiece {
    QString text;
    QRectF rect;
};

// The text of the page's text objects inside the cell's rules: an object whose glyphs all stand in
// the cell gives one piece; one that reaches across rules gives the runs of its glyphs inside the
// cell. `fontFrom` (when given) gets the first object with glyphs in the cell.
QList<TextPiece> TextPiecesInCell(const TableCell& cell, const QList<PDFShape*>& shapes, PDFShape** fontFrom = nullptr);

// A cell of the spreadsheet grid: the grid columns and rows it spans ([start, end) along each axis,
// axis 0 columns and 1 rows), its format, the text found in it and the text blocks that meet it.
struct ExcelCell : TableCell {
    int columnStart = 0, rowStart = 0, columnEnd = 0, rowEnd = 0;
    XlsxFormat format;
    QList<TextPiece> pieces;
    QList<PDFShape*> shapes;

    int GetStart(int axis) const { return axis == 0 ? columnStart : rowStart; }
    int GetEnd(int axis) const { return axis == 0 ? columnEnd : rowEnd; }
    int& Start(int axis) { return axis == 0 ? columnStart : rowStart; }
    int& End(int axis) { return axis == 0 ? columnEnd : rowEnd; }
    double Width() const;
    double Height() const;
    void SetExtent(int axis, int side, double size);
    QList<QRectF> CutAround(const QRectF& inner) const;
    void AddPiece(const TextPiece& piece) { pieces.append(piece); }
    void AddShape(PDFShape* shape) { shapes.append(shape); }
    void AddShapes(const QList<PDFShape*>& list) { shapes.append(list); }
    void RemoveShape(PDFShape* shape) { shapes.removeAll(shape); }
    bool HasShapes() const { return !shapes.isEmpty(); }
    QList<PDFShape*> GetShapes() const { return shapes; }
    void SetFontFrom(PDFShape* textObject);
    void SetThinBorder();
    void BuildText();
    void AlignFromPieces();
};

using CellVariant = std::variant<TableCell, CsvCell, ExcelCell>;

// The TableCell part of any cell form.
const TableCell& CellBase(const CellVariant& cell);
TableCell& CellBase(CellVariant& cell);

// One table found by the page detector: its box in page-image pixels (not rounded) and a copy of
// its part of the grey page image.
struct TableRegion {
    QRectF rect;
    QImage image;
    // The cells found in the image once, kept so that the layouts need not search again.
    std::shared_ptr<const std::vector<TableCell>> found;
};

// What goes with the tables of one page. Everything is borrowed for the call.
struct PageInfo {
    QSizeF imageSize;
    QSizeF pageSize;
    QList<PDFShape*> shapes;
    int pageIndex = -1;
    CPDF_Page* enginePage = nullptr;
};

// A ruled table: its region and the cells found in its image.
class Table {
public:
    // Finds the cells of the region's image.
    explicit Table(const TableRegion& region);
    Table() = default;
    virtual ~Table() = default;

    // Corners from the table image's pixels to page-image pixels.
    void TranslateCells();
    // Corners from page-image pixels to page units.
    void ScaleCells(const QSizeF& imageSize, const QSizeF& pageSize);
    // Draws every cell's edges into an image, for looking at what was found.
    virtual void DrawCellBorders(QImage& image, const std::vector<CellVariant>& cells) const;
    void FindCells();

    const std::vector<CellVariant>& Cells() const { return cells; }
    QRectF Rect() const { return rect; }
    cv::Size ImageSize() const { return imageSize; }

protected:
    QRectF rect;
    QImage image;
    std::vector<CellVariant> cells;
    cv::Size imageSize{0, 0};
};

TableCell MakeTableCell(const CellCorners& points);
void OrderCorners(CellCorners& corners);
// The first corner nearest to the origin and the first farthest from it.
void NearestAndFarthest(const CellCorners& corners, int& nearest, int& farthest);
double CellArea(const TableCell& cell);
std::vector<double> CellAreas(const std::vector<TableCell>& cells);
bool CellContains(const TableCell& outer, const TableCell& inner);
bool CellContainsShapeCentre(const TableCell& cell, PDFShape* shape);
bool CellContainsPoint(const TableCell& cell, const QPointF& point);
cv::Point2f CellCentre(const TableCell& cell);
cv::Point2f NearestCorner(const TableCell& cell);
QRectF CellRect(const TableCell& cell);
double ShortestSide(const TableCell& cell);
bool SameCorners(const TableCell& a, const TableCell& b);
double CornerDistance(const cv::Point2f& a, const cv::Point2f& b);

// The font size of a text object: the text-state size unless that is exactly 1, else the matrix
// element that carries the scale for the page rotation (quarter turns).
ExcelCell MakeExcelCell(const CellCorners& points, const QPoint& start, const QPoint& end);

double EffectiveFontSize(double size, int rotation, const std::array<float, 6>& matrix);
