/*
 * Puts the four corners of a cell into a fixed order and builds the geometric tests on it: areas,
 * containment, bounds and the text standing inside a cell. MakeTableCell applies that order
 * through OrderCorners, and the functions that name a corner or side depend on it. A Table takes
 * over cells already found or searches its own image. Its corners start in table-image pixels;
 * TranslateCells has to come before ScaleCells, because the offset it adds is in page-image
 * pixels, not page units.
 */
#include "convert/tables/tablemodel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "shapes/pdfshape.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapes/pdfshapetext.h"

// The explicit return type gives all alternatives one common reference type, as std::visit
// requires, and avoids copying the cell. The reference is good only while the variant keeps its
// present alternative.
const TableCell& CellBase(const CellVariant& cell) {
    return std::visit([](const auto& c) -> const TableCell& { return c; }, cell);
}

TableCell& CellBase(CellVariant& cell) {
    return std::visit([](auto& c) -> TableCell& { return c; }, cell);
}

double CornerDistance(const cv::Point2f& a, const cv::Point2f& b) {
    const double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

namespace {

double OriginDistance(const cv::Point2f& p) {
    return CornerDistance(p, cv::Point2f(0.f, 0.f));
}

}  // namespace

// Both indices start at corner 0 and move only on a strictly smaller or larger distance, so the
// lowest index wins a tie.
void NearestAndFarthest(const CellCorners& corners, int& n, int& f) {
    n = f = 0;
    double nearest = OriginDistance(corners[0]), farthest = nearest;
    for (int i = 1; i < 4; ++i) {
        const double d = OriginDistance(corners[size_t(i)]);
        if (d < nearest) {
            nearest = d;
            n = i;
        }
        if (d > farthest) {
            farthest = d;
            f = i;
        }
    }
}

// Takes the nearest and farthest corners as top-left and bottom-right and places the other two by
// their side of the midpoint. For (10,10), (10,50), (90,50), (90,10) the midpoint is (50,30), so
// (10,50) is bottom-left and (90,10) top-right. If either place stays empty, as with a diamond,
// the corners keep their old order.
void OrderCorners(CellCorners& corners) {
    int n = 0, f = 0;
    NearestAndFarthest(corners, n, f);
    const float cx = (corners[size_t(n)].x + corners[size_t(f)].x) / 2.f;
    const float cy = (corners[size_t(n)].y + corners[size_t(f)].y) / 2.f;
    int bottomLeft = -1, topRight = -1;
    for (int i = 0; i < 4; ++i) {
        if (i == n || i == f)
            continue;
        const cv::Point2f& p = corners[size_t(i)];
        if (p.x <= cx && p.y >= cy)
            bottomLeft = i;
        else if (p.x >= cx && p.y <= cy)
            topRight = i;
    }
    if (bottomLeft < 0 || topRight < 0)
        return;
    corners = {corners[size_t(n)], corners[size_t(topRight)], corners[size_t(f)], corners[size_t(bottomLeft)]};
}

TableCell MakeTableCell(const CellCorners& points) {
    TableCell cell;
    cell.corners = points;
    OrderCorners(cell.corners);
    return cell;
}

// Top side times right side, 80 x 40 = 3200 for instance; exact for a rectangle and an estimate
// for a skewed cell.
double CellArea(const TableCell& c) {
    return CornerDistance(c.TopLeft(), c.TopRight()) * CornerDistance(c.TopRight(), c.BottomRight());
}

std::vector<double> CellAreas(const std::vector<TableCell>& cells) {
    std::vector<double> areas;
    areas.reserve(cells.size());
    for (const TableCell& c : cells)
        areas.push_back(CellArea(c));
    return areas;
}

// Shared edges count as inside, so a cell contains itself and a caller counting contained cells
// has to skip it.
bool CellContains(const TableCell& o, const TableCell& i) {
    return i.TopLeft().x >= o.TopLeft().x && i.TopLeft().y >= o.TopLeft().y && o.TopRight().x >= i.TopRight().x &&
           i.TopRight().y >= o.TopRight().y && o.BottomRight().x >= i.BottomRight().x &&
           o.BottomRight().y >= i.BottomRight().y && i.BottomLeft().x >= o.BottomLeft().x &&
           o.BottomLeft().y >= i.BottomLeft().y;
}

// Tests the upright bounding box, so corner order does not matter. Edges are inclusive: a point on
// the rule between two cells belongs to both.
bool CellContainsPoint(const TableCell& cell, const QPointF& p) {
    float x0 = cell.corners[0].x, x1 = x0, y0 = cell.corners[0].y, y1 = y0;
    for (const cv::Point2f& c : cell.corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return p.x() >= x0 && p.x() <= x1 && p.y() >= y0 && p.y() <= y1;
}

bool CellContainsShapeCentre(const TableCell& cell, PDFShape* shape) {
    return shape && CellContainsPoint(cell, shape->GetRectF().center());
}

namespace {

// Where each glyph of a text object stands on the shown page (page units, y down, the page's
// rotation applied): its advance along the baseline, from a little below the baseline to the
// height of capitals.
QVector<QRectF> GlyphBoxes(PdfShapeText* text) {
    QVector<QRectF> boxes;
    const QVector<QRectF> advances = text->GetCharRectsCached();
    const QVector<float>& xs = text->GetCharX();
    const CPDF_TextObject* object = text->GetTextObject();
    if (!object || advances.size() != xs.size())
        return boxes;
    const CFX_Matrix m = text->GetMatrix();
    const double xUnit = std::fabs(m.GetXUnit());
    const double size = std::fabs(object->m_TextState.GetFontSize());
    for (int i = 0; i < xs.size(); ++i) {
        // The matrix is applied to the whole box below, so its horizontal scale is first divided
        // out of the width: 12 with a unit of 2 becomes 6.
        const double width = xUnit > 0 ? advances[i].width() / xUnit : 0;
        float x0 = xs[i], y0 = float(-0.2 * size), x1 = float(xs[i] + width), y1 = float(0.7 * size);
        m.TransformPoint(x0, y0);
        m.TransformPoint(x1, y1);
        const QPointF a = text->PageToView(x0, y0), b = text->PageToView(x1, y1);
        boxes << QRectF(a, b).normalized();
    }
    return boxes;
}

}  // namespace

QList<TextPiece> TextPiecesInCell(const TableCell& cell, const QList<PDFShape*>& shapes, PDFShape** fontFrom) {
    QList<TextPiece> pieces;
    const QRectF area = CellRect(cell).normalized();
    for (PDFShape* s : shapes) {
        if (!s || s->GetKind() != ShapeKindText)
            continue;
        const QRectF bounds = s->GetRectF();
        // QRectF::intersects is false for a rectangle without width or height; the centre test
        // still lets such bounds through.
        if (!bounds.intersects(area) && !CellContainsPoint(cell, bounds.center()))
            continue;
        auto* text = dynamic_cast<PdfShapeText*>(s);
        const QVector<QRectF> boxes = text ? GlyphBoxes(text) : QVector<QRectF>();
        const QList<QString> chars = text ? text->GetCharTexts() : QList<QString>();
        bool allInside = true, anyInside = false;
        for (int i = 0; i < boxes.size(); ++i) {
            const bool in = CellContainsPoint(cell, boxes[i].center());
            allInside = allInside && in;
            anyInside = anyInside || in;
        }
        if (boxes.isEmpty() || boxes.size() != chars.size() || (allInside && CellContainsPoint(cell, bounds.center()))) {
            // Glyphs unknown, or all inside: the object's centre decides, as for one piece.
            if (!CellContainsPoint(cell, bounds.center()))
                continue;
            pieces.append({s->GetText(), bounds});
        } else {
            if (!anyInside)
                continue;
            // The runs of glyphs inside the cell, each its own piece.
            TextPiece run;
            bool open = false;
            // Runs one step past the last glyph so that a run still open there is closed by the
            // same branch. With only glyphs 1, 2 and 4 of six inside, the pieces are 1-2 and 4.
            for (int i = 0; i <= boxes.size(); ++i) {
                const bool in = i < boxes.size() && CellContainsPoint(cell, boxes[i].center());
                if (in) {
                    run.text += chars[i];
                    run.rect = open ? run.rect.united(boxes[i]) : boxes[i];
                    open = true;
                } else if (open) {
                    if (!run.text.trimmed().isEmpty())
                        pieces.append({run.text.trimmed(), run.rect});
                    run = TextPiece();
                    open = false;
                }
            }
        }
        if (fontFrom && !*fontFrom)
            *fontFrom = s;
    }
    return pieces;
}

cv::Point2f NearestCorner(const TableCell& cell) {
    int n = 0, f = 0;
    NearestAndFarthest(cell.corners, n, f);
    return cell.corners[size_t(n)];
}

cv::Point2f CellCentre(const TableCell& cell) {
    int n = 0, f = 0;
    NearestAndFarthest(cell.corners, n, f);
    return (cell.corners[size_t(n)] + cell.corners[size_t(f)]) * 0.5f;
}

// Each setter moves two edges and later calls win: left and bottom come from corner 3, top from
// corner 1, right from corner 2. Unordered corners can give negative sizes, which TextPiecesInCell
// normalizes.
QRectF CellRect(const TableCell& cell) {
    QRectF r;
    auto q = [](const cv::Point2f& p) { return QPointF(p.x, p.y); };
    r.setTopLeft(q(cell.corners[0]));
    r.setTopRight(q(cell.corners[1]));
    r.setBottomRight(q(cell.corners[2]));
    r.setBottomLeft(q(cell.corners[3]));
    return r;
}

double ShortestSide(const TableCell& c) {
    return std::min({CornerDistance(c.TopLeft(), c.TopRight()), CornerDistance(c.TopRight(), c.BottomRight()),
                     CornerDistance(c.BottomRight(), c.BottomLeft()), CornerDistance(c.BottomLeft(), c.TopLeft())});
}

bool SameCorners(const TableCell& a, const TableCell& b) {
    for (size_t i = 0; i < 4; ++i)
        if (a.corners[i].x != b.corners[i].x || a.corners[i].y != b.corners[i].y)
            return false;
    return true;
}

// At size 1 the scale is read from the matrix: m[0] = 12 at rotation 0 gives 12, and m[0] = -12 at
// rotation 2 is negated to 12.
double EffectiveFontSize(double size, int rotation, const std::array<float, 6>& m) {
    if (size != 1.0)
        return size;
    switch (rotation) {
        case 1:
            return m[1];
        case 2:
            return -m[0];
        case 3:
            return m[2];
        default:
            return m[0];
    }
}

// A null `found` means no search was made yet; an empty list is a finished search without cells
// and is not repeated. FindCells sets imageSize itself, so only the other path does it here.
Table::Table(const TableRegion& region) : rect(region.rect), image(region.image) {
    if (!region.found) {
        FindCells();
        return;
    }
    imageSize = cv::Size(image.width(), image.height());
    for (const TableCell& c : *region.found)
        cells.emplace_back(c);
}

void Table::TranslateCells() {
    const cv::Point2f offset(float(rect.left()), float(rect.top()));
    for (CellVariant& v : cells)
        for (cv::Point2f& p : CellBase(v).corners)
            p += offset;
}

// An empty source size leaves the corners alone instead of dividing by zero. From 1000 to 500
// wide, x = 300 becomes 150; rect and imageSize keep their pixel values.
void Table::ScaleCells(const QSizeF& from, const QSizeF& to) {
    if (from.width() <= 0 || from.height() <= 0)
        return;
    const double sx = to.width() / from.width(), sy = to.height() / from.height();
    for (CellVariant& v : cells)
        for (cv::Point2f& p : CellBase(v).corners) {
            p.x = float(p.x * sx);
            p.y = float(p.y * sy);
        }
}

void Table::DrawCellBorders(QImage& target, const std::vector<CellVariant>& list) const {
    QPainter painter(&target);
    painter.setPen(QPen(Qt::red, 2));
    for (const CellVariant& v : list) {
        const TableCell& c = CellBase(v);
        for (int i = 0; i < 4; ++i) {
            const cv::Point2f a = c.Corner(i), b = c.Corner((i + 1) % 4);
            painter.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
        }
    }
}
