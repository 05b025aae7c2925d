/*
 * Turns a recognised table, or a page laid out without one, into a grid of spreadsheet cells with
 * text, fonts, alignment and borders. For a recognised region, nested cells are cut apart, cell
 * edges are grouped into rules that give the column and row indices, the corners are translated
 * and scaled, and texts are then assigned by position. Indices start at 0 while the grid is built
 * and at 1 from PrepareCells on, and the later steps rely on that. Content outside the table can
 * still widen the grid, so the size factors are computed last.
 */
#include "convert/tables/tableexcel.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "app/util/planegeometry.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapetext.h"
#include "shapes/pdfshapetextblock.h"

namespace {

// Marks an extent or position that has not been found; callers compare against it exactly, so it
// must not be scaled or added to before that test.
const double kNoExtent = std::numeric_limits<double>::max();
// The order is top left, top right, bottom right, bottom left. Width, Height, SetExtent and
// AddLine all index the corners by it.
CellCorners RectCorners(const QRectF& r) {
    return {cv::Point2f(float(r.left()), float(r.top())), cv::Point2f(float(r.right()), float(r.top())),
            cv::Point2f(float(r.right()), float(r.bottom())), cv::Point2f(float(r.left()), float(r.bottom()))};
}

QRectF NormalRect(const TableCell& c) {
    return CellRect(c).normalized();
}

}  // namespace

// ---- cells -----------------------------------------------------------------------------------------------

ExcelCell MakeExcelCell(const CellCorners& points, const QPoint& start, const QPoint& end) {
    ExcelCell cell;
    static_cast<TableCell&>(cell) = MakeTableCell(points);
    // The points carry the column in x and the row in y. The end is one past the last, so a cell
    // in column 3 alone has 3 and 4.
    cell.columnStart = start.x();
    cell.rowStart = start.y();
    cell.columnEnd = end.x();
    cell.rowEnd = end.y();
    return cell;
}

// Only the corners count, not text or indices, so two copies of a cell are the same even when
// their contents differ.
bool SameExcelCell(const ExcelCell& a, const ExcelCell& b) {
    return SameCorners(a, b);
}

double ExcelCell::Width() const {
    return CornerDistance(corners[0], corners[1]);
}

double ExcelCell::Height() const {
    return CornerDistance(corners[0], corners[3]);
}

// Axis 0 sets the height and axis 1 the width. Side 1 keeps the top or left edge and moves the
// opposite one; side 0 does the reverse. With size 12 on axis 0, a top edge at 40 puts the bottom
// at 52 for side 1, while a bottom edge at 40 puts the top at 28 for side 0.
void ExcelCell::SetExtent(int axis, int side, double size) {
    const float s = float(size);
    if (axis == 0) {
        if (side == 1) {
            corners[3].y = corners[0].y + s;
            corners[2].y = corners[1].y + s;
        } else {
            corners[0].y = corners[3].y - s;
            corners[1].y = corners[2].y - s;
        }
    } else {
        if (side == 1) {
            corners[1].x = corners[0].x + s;
            corners[2].x = corners[3].x + s;
        } else {
            corners[0].x = corners[1].x - s;
            corners[3].x = corners[2].x - s;
        }
    }
}

// Returns the strips of this cell left over around the inner rectangle. For a cell from 0 to 100
// and an inner one from 20 to 60 of the same height, the strips are 0 to 20 and 60 to 100. Left
// and right strips take the full height, since they are cut first; top and bottom strips only span
// what remains between them.
QList<QRectF> ExcelCell::CutAround(const QRectF& inner) const {
    QRectF r = CellRect(*this);
    QRectF u = inner;
    // Edges closer than a tenth of the inner size are taken as one and both move to the outer
    // position. With an inner width of 40, a gap of 3 vanishes instead of leaving a sliver cell 3
    // wide.
    const double tx = 0.1 * u.width(), ty = 0.1 * u.height();
    if (std::abs(r.left() - u.left()) < tx) {
        const double v = std::min(r.left(), u.left());
        r.setLeft(v);
        u.setLeft(v);
    }
    if (std::abs(r.right() - u.right()) < tx) {
        const double v = std::max(r.right(), u.right());
        r.setRight(v);
        u.setRight(v);
    }
    if (std::abs(r.top() - u.top()) < ty) {
        const double v = std::min(r.top(), u.top());
        r.setTop(v);
        u.setTop(v);
    }
    if (std::abs(r.bottom() - u.bottom()) < ty) {
        const double v = std::max(r.bottom(), u.bottom());
        r.setBottom(v);
        u.setBottom(v);
    }
    QList<QRectF> pieces;
    // Each round settles one side, so four rounds end it.
    for (int round = 0; round < 4 && r != u; ++round) {
        QRectF piece = r;
        if (!qFuzzyCompare(r.left(), u.left())) {
            piece.setRight(u.left());
            r.setLeft(u.left());
        } else if (!qFuzzyCompare(r.right(), u.right())) {
            piece.setLeft(u.right());
            r.setRight(u.right());
        } else if (!qFuzzyCompare(r.top(), u.top())) {
            piece.setBottom(u.top());
            r.setTop(u.top());
        } else {
            piece.setTop(u.bottom());
            r.setBottom(u.bottom());
        }
        // Where the inner rectangle sticks out past this one, the strip comes out with a negative
        // size and is dropped here.
        if (piece.width() > 0 && piece.height() > 0)
            pieces << piece;
    }
    return pieces;
}

// Shapes that are not text leave the format untouched.
void ExcelCell::SetFontFrom(PDFShape* shape) {
    auto* text = dynamic_cast<PdfShapeText*>(shape);
    if (!text)
        return;
    const CFX_Matrix m = text->GetMatrix();
    const double stateSize = text->GetTextObject() ? text->GetTextObject()->m_TextState.GetFontSize() : 1.0;
    const double size = EffectiveFontSize(stateSize, text->GetRotation(), {m.a, m.b, m.c, m.d, m.e, m.f});
    // The size is rounded and kept within 1 to 409: 0.3 becomes 1 and 500 becomes 409. A size that
    // is not finite falls back to 11.
    format.fontSize = std::isfinite(size) ? std::clamp(qRound(size), 1, 409) : 11;
    format.fontColour = text->GetFillColor();
    if (!format.fontColour.isValid())
        format.fontColour = Qt::black;
    format.wrap = true;
}

void ExcelCell::SetThinBorder() {
    format.thinBorder = true;
    format.borderColour = Qt::black;
}

// Rebuilds the text from all pieces and replaces the old one, so it can run again after more
// pieces were added. Pieces are sorted by top, grouped into lines, sorted by left within a line,
// then joined with spaces and line breaks.
void ExcelCell::BuildText() {
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const TextPiece& a, const TextPiece& b) { return a.rect.top() < b.rect.top(); });
    QList<QList<TextPiece>> lines;
    double limit = -1;
    for (const TextPiece& p : pieces) {
        const double h = p.rect.height();
        // A piece opens a new line when its top, lowered by a tenth of its height, lies below the
        // previous piece's bottom raised by a tenth. After a piece from 100 to 110 the limit is
        // 109: one 10 high starting at 102 gives 103 and stays on the line, one starting at 112
        // gives 113 and opens the next.
        if (limit == -1 || limit < p.rect.top() + h / 10 || lines.isEmpty())
            lines.append(QList<TextPiece>());
        lines.last().append(p);
        limit = p.rect.bottom() - h / 10;
    }
    QStringList texts;
    for (QList<TextPiece>& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const TextPiece& a, const TextPiece& b) { return a.rect.left() < b.rect.left(); });
        QStringList words;
        for (const TextPiece& p : line) {
            // Control characters are no text a cell can hold (a workbook refuses them).
            QString word;
            for (QChar ch : p.text)
                if (ch.unicode() >= 0x20 || ch == QLatin1Char('\t') || ch == QLatin1Char('\n'))
                    word += ch;
            // Pieces left empty by the filter are skipped, so they add no double spaces, and a
            // line without words adds no blank line.
            if (!word.isEmpty())
                words << word;
        }
        if (!words.isEmpty())
            texts << words.join(QLatin1Char(' '));
    }
    text = texts.join(QLatin1Char('\n'));
}

namespace {

// The gap on one side must exceed the other by the factor k to count as alignment. In a cell 100
// wide with gaps 5 and 55, k is 200 / 60, about 3.3; 3.3 times 5 is less than 55, so the text is
// left-aligned. Gaps of 30 and 35 give about 3.1 and stay centred.
XlsxFormat::Horizontal HorizontalFromGaps(double gl, double gr, double k) {
    if (std::isfinite(k) && gl > k * gr)
        return XlsxFormat::Right;
    if (std::isfinite(k) && k * gl < gr)
        return XlsxFormat::Left;
    return XlsxFormat::Centre;
}

// The same test as for the horizontal gaps, with the larger gap above meaning bottom and the
// larger gap below meaning top.
XlsxFormat::Vertical VerticalFromGaps(double gt, double gb, double m) {
    if (std::isfinite(m) && gt > m * gb)
        return XlsxFormat::Bottom;
    if (std::isfinite(m) && m * gt < gb)
        return XlsxFormat::Top;
    return XlsxFormat::Middle;
}

}  // namespace

// Compares the united rectangle of the pieces with the cell. A cell without pieces is measured
// against an empty rectangle at the origin: one spanning 100 to 200 gets gaps 0 and 200 and ends
// up left-aligned.
void ExcelCell::AlignFromPieces() {
    const QRectF c = CellRect(*this);
    QRectF u;
    bool first = true;
    for (const TextPiece& p : pieces) {
        u = first ? p.rect : u.united(p.rect);
        first = false;
    }
    // Text reaching past an edge of the cell is clipped to it, so that its overhang is not
    // measured as a gap.
    const double left = std::max(c.left(), u.left()), right = std::min(c.right(), u.right());
    const double top = std::max(c.top(), u.top()), bottom = std::min(c.bottom(), u.bottom());
    const double gl = std::abs(c.left() - left), gr = std::abs(c.right() - right);
    const double gt = std::abs(c.top() - top), gb = std::abs(c.bottom() - bottom);
    // Text that fills the cell leaves no gaps to divide by; the infinite factor then selects
    // centre or middle.
    const double k = gl + gr != 0 ? 2 * c.width() / (gl + gr) : std::numeric_limits<double>::infinity();
    const double m = gt + gb != 0 ? 2 * c.height() / (gt + gb) : std::numeric_limits<double>::infinity();
    format.horizontal = HorizontalFromGaps(gl, gr, k);
    format.vertical = VerticalFromGaps(gt, gb, m);
}

// ---- the table -------------------------------------------------------------------------------------------

TableExcel::TableExcel(const TableRegion& region, const PageInfo* pageInfo, bool exportOtherContent)
    : Table(region), info(pageInfo), fromRecognisedTable(true) {
    if (info)
        shapes = info->shapes;
    // The base class fills in plain table cells. Each becomes an ExcelCell here, since the steps
    // below reach them through Cell and set indices, text and format on them.
    for (CellVariant& v : cells) {
        ExcelCell c;
        static_cast<TableCell&>(c) = MakeTableCell(CellBase(v).corners);
        v = c;
    }
    // The grid needs only the cells' positions relative to each other, so it is built before the
    // move and the scaling. Assigning texts compares cells with the page's shapes and therefore
    // has to wait for both.
    BuildGrid();
    TranslateCells();
    if (info)
        ScaleCells(info->imageSize, info->pageSize);
    PrepareCells();
    if (exportOtherContent)
        AddOtherContent();
    ComputeSizeFactors();
}

// Used without a region: a row of cells from a template, or one default cell, gives the columns
// that the page's content is then laid out in. Other content is added unconditionally here, and no
// borders are drawn because no rules were recognised.
TableExcel::TableExcel(const PageInfo* pageInfo, const QList<ExcelCell>& templateRow) : info(pageInfo) {
    if (info)
        shapes = info->shapes;
    if (templateRow.isEmpty())
        AddDefaultCell(info ? info->pageSize : QSizeF(50, 20));
    else
        LayOutTemplateRow(templateRow);
    BuildGrid();
    PrepareCells();
    AddOtherContent();
    ComputeSizeFactors();
}

// Takes the cells as they are: indices, texts and formats stay the caller's, and neither the grid
// nor the size factors are computed.
TableExcel::TableExcel(const std::vector<ExcelCell>& list, const PageInfo* pageInfo) : info(pageInfo) {
    if (info)
        shapes = info->shapes;
    for (const ExcelCell& c : list)
        cells.emplace_back(c);
}

// Returns copies, which lets AddLine walk a fixed list while it prepares new cells.
std::vector<ExcelCell> TableExcel::AllCells() const {
    std::vector<ExcelCell> all;
    for (size_t i = 0; i < cells.size(); ++i)
        all.push_back(Cell(i));
    return all;
}

QRectF TableExcel::CellsUnion() const {
    QRectF u;
    for (size_t i = 0; i < cells.size(); ++i)
        u = i == 0 ? NormalRect(Cell(i)) : u.united(NormalRect(Cell(i)));
    return u;
}

// Labels each cell with its column range and then its row range, ends exclusive, so the cell in
// the first column and first two rows reads 1-2,1-3 once indices start at 1.
void TableExcel::DrawCellBorders(QImage& target, const std::vector<CellVariant>& list) const {
    Table::DrawCellBorders(target, list);
    QPainter painter(&target);
    painter.setPen(Qt::blue);
    for (const CellVariant& v : list)
        if (const auto* c = std::get_if<ExcelCell>(&v)) {
            const cv::Point2f centre = CellCentre(*c);
            painter.drawText(QPointF(centre.x, centre.y), QStringLiteral("%1-%2,%3-%4")
                                                              .arg(c->columnStart)
                                                              .arg(c->columnEnd)
                                                              .arg(c->rowStart)
                                                              .arg(c->rowEnd));
        }
}

// Splitting comes first because the pieces it makes have no indices of their own yet; the counts
// are read from the finished indices.
void TableExcel::BuildGrid() {
    SplitNestedCells();
    AssignGridFromRules();
    UpdateCounts();
}

void TableExcel::AssignGridFromRules() {
    for (int axis = 0; axis < 2; ++axis) {
        if (cells.empty())
            return;
        std::vector<std::pair<double, double>> spans;
        double smallest = kNoExtent;
        for (size_t i = 0; i < cells.size(); ++i) {
            const QRectF r = NormalRect(Cell(i));
            const double lo = axis == 0 ? r.left() : r.top(), hi = axis == 0 ? r.right() : r.bottom();
            spans.emplace_back(lo, hi);
            if (hi - lo > 0)
                smallest = std::min(smallest, hi - lo);
        }
        // The two cells either side of a rule stop short of it by the rule's width; edges closer
        // than a good part of the smallest cell stand on one rule.
        const double tolerance = smallest == kNoExtent ? 0.0 : 0.4 * smallest;
        std::vector<double> edges;
        for (const auto& [lo, hi] : spans) {
            edges.push_back(lo);
            edges.push_back(hi);
        }
        std::sort(edges.begin(), edges.end());
        // Two cells spanning 0 to 48 and 52 to 100 give a tolerance of 19.2 and the groups 0, 48
        // to 52, and 100, stored as 0, 52 and 100. Each edge is compared with the last one of its
        // group, so a run of close edges can chain into one rule.
        std::vector<double> groupEnds;  // the last edge of each rule
        for (double e : edges)
            if (groupEnds.empty() || e - groupEnds.back() > tolerance)
                groupEnds.push_back(e);
            else
                groupEnds.back() = e;
        // Finds the first group whose last edge is not before the value. With 0, 52 and 100
        // stored, both 48 and 52 give index 1, so the left cell ends where the right one starts.
        auto rule = [&groupEnds](double v) {
            return int(std::lower_bound(groupEnds.begin(), groupEnds.end(), v) - groupEnds.begin());
        };
        for (size_t i = 0; i < cells.size(); ++i) {
            ExcelCell& c = Cell(i);
            c.Start(axis) = rule(spans[i].first);
            // A cell whose two edges fall on the same rule still takes up one column or row.
            c.End(axis) = std::max(c.Start(axis) + 1, rule(spans[i].second));
        }
    }
}

// Replaces a cell that contains others by the strips around them, one such cell per round, until
// none is left. A cell from 0 to 100 holding one from 0 to 40 of the same height becomes the strip
// 40 to 100.
void TableExcel::SplitNestedCells() {
    // Each split removes a cell that held others; the bound only guards against a pathological input.
    for (int round = 0; round < 10000; ++round) {
        int found = -1;
        QRectF inner;
        for (size_t i = 0; i < cells.size() && found < 0; ++i) {
            const QRectF outer = CellRect(Cell(i));
            QRectF u;
            for (size_t j = 0; j < cells.size(); ++j) {
                // Skips the cell itself and any duplicate with the same corners, which would
                // otherwise count as nested in it.
                if (SameExcelCell(Cell(i), Cell(j)))
                    continue;
                const QRectF r = CellRect(Cell(j));
                // The centre decides, so a neighbour that merely overlaps an edge is not taken as
                // nested.
                if (outer.contains(r.center()))
                    u = u.isNull() ? r.normalized() : u.united(r.normalized());
            }
            if (u.width() > 0 && u.height() > 0) {
                found = int(i);
                inner = u;
            }
        }
        if (found < 0)
            return;
        // Must be a copy: appending the pieces can reallocate the vector, and the erase below
        // still compares against it.
        const ExcelCell cut = Cell(size_t(found));
        for (const QRectF& piece : cut.CutAround(inner))
            cells.emplace_back(MakeExcelCell(RectCorners(piece), QPoint(), QPoint()));
        // Removes duplicates of the cut cell too; one left behind would still hold the inner cells
        // and be cut again.
        cells.erase(std::remove_if(cells.begin(), cells.end(),
                                   [&cut](const CellVariant& v) {
                                       return SameExcelCell(std::get<ExcelCell>(v), cut);
                                   }),
                    cells.end());
    }
}

// Without cells both counts stay at -1, which ComputeSizeFactors treats as zero.
void TableExcel::UpdateCounts() {
    rowCount = columnCount = -1;
    for (size_t i = 0; i < cells.size(); ++i) {
        rowCount = std::max(rowCount, Cell(i).rowEnd);
        columnCount = std::max(columnCount, Cell(i).columnEnd);
    }
}

// Moves all cells one place along the axis, 0 for columns and 1 for rows. PrepareCells uses it to
// go from 0-based to 1-based indices, AddLine to make room before the first line.
void TableExcel::ShiftIndices(int axis) {
    for (size_t i = 0; i < cells.size(); ++i) {
        ++Cell(i).Start(axis);
        ++Cell(i).End(axis);
    }
}

// Dimension 0 means width, anything else height. Cells without extent are ignored, and kNoExtent
// comes back when no other is left, so callers must test for it.
double TableExcel::MinCellExtent(int dimension, const std::vector<ExcelCell>& list) {
    double smallest = kNoExtent;
    for (const ExcelCell& c : list) {
        const double v = dimension == 0 ? c.Width() : c.Height();
        if (v != 0 && v < smallest)
            smallest = v;
    }
    return smallest;
}

// Steps through the narrowest spans along an axis; the caller starts with both values at -1. For
// cells 0-1, 0-2 and 1-2 it yields 0-1, then 1-2, then false because the end has reached the
// largest one.
bool TableExcel::NextSpan(int axis, int& start, int& end) const {
    if (cells.empty())
        return false;
    int largest = std::numeric_limits<int>::min();
    for (size_t i = 0; i < cells.size(); ++i)
        largest = std::max(largest, Cell(i).GetEnd(axis));
    if (end == largest)
        return false;
    // The smallest start (after the previous one); none left ends the spans.
    std::optional<int> next;
    for (size_t i = 0; i < cells.size(); ++i) {
        const int s = Cell(i).GetStart(axis);
        if ((start == -1 || s > start) && (!next || s < *next))
            next = s;
    }
    if (!next)
        return false;
    start = *next;
    std::optional<int> nextEnd;
    for (size_t i = 0; i < cells.size(); ++i)
        if (Cell(i).GetStart(axis) == start && (!nextEnd || Cell(i).GetEnd(axis) < *nextEnd))
            nextEnd = Cell(i).GetEnd(axis);
    end = *nextEnd;
    return true;
}

// Returns the cell whose centre lies furthest down or right for side 1, furthest up or left for
// side 0. The first one wins a tie, and an empty list gives no cell.
std::optional<ExcelCell> TableExcel::PickOutermost(const std::vector<ExcelCell>& list, int axis, int side) {
    std::optional<ExcelCell> pick;
    double best = side == 1 ? -1.0 : 3.4028235e38;
    for (const ExcelCell& c : list) {
        const cv::Point2f centre = CellCentre(c);
        const double position = axis == 0 ? centre.y : centre.x;
        if ((side == 1 && position > best) || (side == 0 && position < best)) {
            best = position;
            pick = c;
        }
    }
    return pick;
}

// Adds a row for axis 0 or a column for axis 1, after the table for side 1 and before it for side
// 0. One new cell is made per narrowest span, so a merged cell at the edge gets several new
// neighbours.
void TableExcel::AddLine(int axis, int side) {
    std::vector<ExcelCell> made;
    const std::vector<ExcelCell> existing = AllCells();
    int s = -1, e = -1;
    while (NextSpan(axis, s, e)) {
        std::vector<ExcelCell> covering, exact;
        for (const ExcelCell& c : existing) {
            if (c.GetStart(axis) <= s && c.GetEnd(axis) >= e)
                covering.push_back(c);
            if (c.GetStart(axis) == s && c.GetEnd(axis) == e)
                exact.push_back(c);
        }
        // The first pick may span more than this column or row and tells where the table ends
        // here; the second spans exactly this one and tells how wide or high the new cell has to
        // be.
        const std::optional<ExcelCell> a = PickOutermost(covering, axis, side);
        const std::optional<ExcelCell> b = PickOutermost(exact, axis, side);
        if (!a || !b)
            continue;
        double w = MinCellExtent(0, covering), h = MinCellExtent(1, covering);
        if (w == kNoExtent)
            w = 0;
        if (h == kNoExtent)
            h = 0;
        const CellCorners& p = a->corners;
        CellCorners n;
        const float fw = float(w), fh = float(h);
        if (axis == 0 && side == 1)
            n = {p[3], p[2], cv::Point2f(p[2].x, p[2].y + fh), cv::Point2f(p[3].x, p[3].y + fh)};
        else if (axis == 0)
            n = {cv::Point2f(p[0].x, p[0].y - fh), cv::Point2f(p[1].x, p[1].y - fh), p[1], p[0]};
        else if (side == 1)
            n = {p[1], cv::Point2f(p[1].x + fw, p[1].y), cv::Point2f(p[2].x + fw, p[2].y), p[2]};
        else
            n = {cv::Point2f(p[0].x - fw, p[0].y), p[0], p[3], cv::Point2f(p[3].x - fw, p[3].y)};
        // Replaces the coordinates across the new line, so that beside a merged cell the new one
        // is only as large as its own column or row.
        for (size_t k = 0; k < 4; ++k) {
            if (axis == 0)
                n[k].x = b->corners[k].x;
            else
                n[k].y = b->corners[k].y;
        }
        QPoint start, end;
        if (axis == 0) {
            start.setX(b->columnStart);
            end.setX(b->columnEnd);
            start.setY(side == 1 ? a->rowEnd : a->rowStart - 1);
            end.setY(side == 1 ? a->rowEnd + 1 : a->rowStart);
        } else {
            start.setY(b->rowStart);
            end.setY(b->rowEnd);
            start.setX(side == 1 ? a->columnEnd : a->columnStart - 1);
            end.setX(side == 1 ? a->columnEnd + 1 : a->columnStart);
        }
        made.push_back(MakeExcelCell(n, start, end));
    }
    // The new cells were sized span by span; all now take the smallest size so that the line has
    // one height or width.
    const double size = MinCellExtent(axis == 0 ? 1 : 0, made);
    if (size != kNoExtent)
        for (ExcelCell& c : made)
            c.SetExtent(axis, side, size);
    for (const ExcelCell& c : made)
        cells.emplace_back(c);
    // A line put before index 0 was numbered -1. Moving everything up by one brings it to 0 and
    // the old first line to 1. Rows are index axis 1 although a new row is axis 0 here, hence the
    // swap.
    if (side == 0 && !made.empty())
        ShiftIndices(axis == 0 ? 1 : 0);
}

// AddLine only appends, so the new row is whatever follows the old cell count. The cells also stay
// in this table.
QList<ExcelCell> TableExcel::AddTemplateRow() {
    const size_t n = cells.size();
    AddLine(0, 1);
    QList<ExcelCell> row;
    for (size_t i = n; i < cells.size(); ++i)
        row << Cell(i);
    return row;
}

// At most 50 by 20, less on a smaller page: a page 30 wide gives a cell 30 wide.
void TableExcel::AddDefaultCell(const QSizeF& pageSize) {
    const float w = float(std::min(qRound(pageSize.width()), 50)), h = float(std::min(qRound(pageSize.height()), 20));
    cells.emplace_back(MakeExcelCell({cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)},
                                     QPoint(), QPoint()));
}

// Keeps only the horizontal positions of the template and moves its cells to the top of the page,
// all with the smallest height found, or 20 when there is none. Cells wholly off the page are
// dropped, and a left edge before the page moves to 0.
void TableExcel::LayOutTemplateRow(const QList<ExcelCell>& templateRow) {
    const double h = MinCellExtent(1, std::vector<ExcelCell>(templateRow.begin(), templateRow.end()));
    const float fh = float(h == kNoExtent ? 20.0 : h);
    const double pageWidth = info ? info->pageSize.width() : 0;
    for (const ExcelCell& t : templateRow) {
        const QRectF r = CellRect(t);
        if (r.right() <= 0 || r.left() >= pageWidth)
            continue;
        const float x0 = std::max(t.corners[0].x, 0.f), x1 = std::max(t.corners[1].x, 0.f);
        cells.emplace_back(MakeExcelCell(
            {cv::Point2f(x0, 0), cv::Point2f(x1, 0), cv::Point2f(x1, fh), cv::Point2f(x0, fh)}, QPoint(), QPoint()));
    }
    if (cells.empty())
        AddDefaultCell(info ? info->pageSize : QSizeF(50, 20));
}

// The first cell that covers a single column or row sets its size; merged cells say nothing about
// one column alone. Indices must already start at 1, since 1 is subtracted to find the slot.
void TableExcel::ComputeSizeFactors() {
    std::vector<double> rows(size_t(std::max(rowCount, 0)), -1.0), columns(size_t(std::max(columnCount, 0)), -1.0);
    for (size_t i = 0; i < cells.size(); ++i) {
        const ExcelCell& c = Cell(i);
        const int column = c.columnStart - 1, row = c.rowStart - 1;
        if (c.columnEnd - c.columnStart == 1 && column >= 0 && size_t(column) < columns.size() &&
            columns[size_t(column)] == -1)
            columns[size_t(column)] = c.Width();
        if (c.rowEnd - c.rowStart == 1 && row >= 0 && size_t(row) < rows.size() && rows[size_t(row)] == -1)
            rows[size_t(row)] = c.Height();
    }
    // A height of 15 gives the factor 1.5, and below a width of 90 gives 3. Slots that no cell has
    // set are still negative and become 1.
    for (double& r : rows) {
        r /= 10;
        if (!(r > 0))
            r = 1;
    }
    for (double& c : columns) {
        c /= 30;
        if (!(c > 0))
            c = 1;
    }
    rowFactors = rows;
    columnFactors = columns;
}

void TableExcel::PrepareCells() {
    ShiftIndices(0);
    ShiftIndices(1);
    AssignTextObjects();
    for (size_t i = 0; i < cells.size(); ++i)
        Cell(i).BuildText();
    for (size_t i = 0; i < cells.size(); ++i)
        Cell(i).AlignFromPieces();
    if (fromRecognisedTable)
        for (size_t i = 0; i < cells.size(); ++i)
            Cell(i).SetThinBorder();
}

// The font comes from the one shape that the search reports for the cell, and only while the cell
// has no format yet.
void TableExcel::AssignTextObjects() {
    for (size_t i = 0; i < cells.size(); ++i) {
        ExcelCell& cell = Cell(i);
        PDFShape* fontFrom = nullptr;
        for (const TextPiece& piece : TextPiecesInCell(cell, shapes, &fontFrom))
            cell.AddPiece(piece);
        if (fontFrom && cell.format.IsEmpty())
            cell.SetFontFrom(fontFrom);
    }
}

// Without a region the whole page counts as other content. With one, a shape that even partly
// overlaps the cells is left out here.
void TableExcel::AddOtherContent() {
    QList<PDFShape*> other;
    if (rect.isEmpty()) {
        other = shapes;
    } else {
        const QRectF u = CellsUnion();
        for (PDFShape* s : shapes)
            if (s && !s->GetRectF().intersects(u))
                other << s;
    }
    LayOutOtherContent(other);
}

namespace {

// Sorted positions, those closer than `tolerance` to the previous one left out.
std::vector<double> DistinctPositions(std::vector<double> values, double tolerance) {
    // Unlike the grouping of rules, this compares with the last position kept, so close values
    // cannot chain: 10, 12 and 14 with a tolerance of 3 give 10 and 14.
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    for (double v : values)
        if (out.empty() || v - out.back() > tolerance)
            out.push_back(v);
    return out;
}

// The interval of `bounds` (ascending starts) holding v: the last start at or before it (with a
// little slack), the first interval for a value before every start.
int IntervalOf(const std::vector<double>& bounds, double v) {
    // With starts at 0, 50 and 100, the value 49.7 already falls into the second interval because
    // of the half unit of slack, while 49.4 stays in the first. The result counts from 0, so
    // callers add 1.
    int k = int(std::upper_bound(bounds.begin(), bounds.end(), v + 0.5) - bounds.begin()) - 1;
    return std::max(k, 0);
}

}  // namespace

// Extends the grid by columns and rows for content around the table, renumbers the table's cells
// to match, and then places texts and images. Indices must already start at 1.
void TableExcel::LayOutOtherContent(const QList<PDFShape*>& list) {
    if (cells.empty())
        return;
    // The grid of the table: the page positions where its columns and rows start, and its far edges.
    int columns = 0, rows = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        columns = std::max(columns, Cell(i).columnEnd - 1);
        rows = std::max(rows, Cell(i).rowEnd - 1);
    }
    if (columns < 1 || rows < 1)
        return;
    // Slot 0 stays unused so that the 1-based indices fit directly.
    std::vector<double> columnAt(size_t(columns) + 1, kNoExtent), rowAt(size_t(rows) + 1, kNoExtent);
    double right = -kNoExtent, bottom = -kNoExtent;
    for (size_t i = 0; i < cells.size(); ++i) {
        const ExcelCell& c = Cell(i);
        const QRectF r = NormalRect(c);
        if (c.columnStart >= 1 && c.columnStart <= columns)
            columnAt[size_t(c.columnStart)] = std::min(columnAt[size_t(c.columnStart)], r.left());
        if (c.rowStart >= 1 && c.rowStart <= rows)
            rowAt[size_t(c.rowStart)] = std::min(rowAt[size_t(c.rowStart)], r.top());
        right = std::max(right, r.right());
        bottom = std::max(bottom, r.bottom());
    }
    // A column (row) no cell starts in begins where a cell before it ends.
    for (size_t i = 0; i < cells.size(); ++i) {
        const ExcelCell& c = Cell(i);
        const QRectF r = NormalRect(c);
        if (c.columnEnd >= 1 && c.columnEnd <= columns && columnAt[size_t(c.columnEnd)] == kNoExtent)
            columnAt[size_t(c.columnEnd)] = r.right();
        if (c.rowEnd >= 1 && c.rowEnd <= rows && rowAt[size_t(c.rowEnd)] == kNoExtent)
            rowAt[size_t(c.rowEnd)] = r.bottom();
    }
    // A column that no cell starts or ends at takes the position of the one before it. The two
    // then share one bound, which the removal of duplicates below merges.
    for (int k = 1; k <= columns; ++k)
        if (columnAt[size_t(k)] == kNoExtent)
            columnAt[size_t(k)] = k > 1 ? columnAt[size_t(k - 1)] : 0;
    for (int k = 1; k <= rows; ++k)
        if (rowAt[size_t(k)] == kNoExtent)
            rowAt[size_t(k)] = k > 1 ? rowAt[size_t(k - 1)] : 0;
    const double left = columns >= 1 ? columnAt[1] : 0, top = rows >= 1 ? rowAt[1] : 0;

    // Content beside the table starts columns of its own, content above or below it rows of its
    // own, one per line; within the table's span the table's columns and rows hold it.
    std::vector<double> xs, ys;
    QList<PDFShape*> items;
    for (PDFShape* s : list) {
        if (!s || (s->GetKind() != ShapeKindText && s->GetKind() != ShapeKindImage))
            continue;
        const QRectF r = s->GetRectF();
        if (!(r.width() > 0 && r.height() > 0))
            continue;
        items << s;
        if (r.left() < left - 3.0 || r.left() >= right)
            xs.push_back(r.left());
        // A text's row starts a quarter down its height and the text is placed by its middle. One
        // from 200 to 212 opens a row at 203 and falls into it with 206, even when a neighbour on
        // the same line starts slightly higher or lower.
        const double middle = s->GetKind() == ShapeKindText ? r.center().y() : r.top();
        if (middle < top || middle >= bottom)
            ys.push_back(s->GetKind() == ShapeKindText ? r.top() + r.height() / 4 : r.top());
    }
    std::vector<double> xBounds(columnAt.begin() + 1, columnAt.end()), yBounds(rowAt.begin() + 1, rowAt.end());
    // The far edges are bounds too: they close the last column and row, give cells that end there
    // a position to look up, and open the interval for content beyond the table.
    xBounds.push_back(right);
    yBounds.push_back(bottom);
    for (double x : DistinctPositions(xs, 3.0))
        xBounds.push_back(x);
    for (double y : DistinctPositions(ys, 2.0))
        yBounds.push_back(y);
    std::sort(xBounds.begin(), xBounds.end());
    std::sort(yBounds.begin(), yBounds.end());
    xBounds.erase(std::unique(xBounds.begin(), xBounds.end()), xBounds.end());
    yBounds.erase(std::unique(yBounds.begin(), yBounds.end()), yBounds.end());
    // Table cells move to the columns and rows of the grown grid.
    auto newIndex = [](const std::vector<double>& bounds, double v) {
        // Turns a known position into its 1-based index; the tiny slack lets a value match its own
        // bound despite rounding.
        return int(std::lower_bound(bounds.begin(), bounds.end(), v - 1e-6) - bounds.begin()) + 1;
    };
    // With table columns at 100 and 200, a right edge at 300 and content at 20, the bounds are 20,
    // 100, 200 and 300. The cell in column 1 moves to 2-3 and the one in column 2 to 3-4.
    for (size_t i = 0; i < cells.size(); ++i) {
        ExcelCell& c = Cell(i);
        const int cs = newIndex(xBounds, columnAt[size_t(std::clamp(c.columnStart, 1, columns))]);
        const int ce = c.columnEnd - 1 >= columns ? newIndex(xBounds, right)
                                                  : newIndex(xBounds, columnAt[size_t(std::max(c.columnEnd, 1))]);
        const int rs = newIndex(yBounds, rowAt[size_t(std::clamp(c.rowStart, 1, rows))]);
        const int re = c.rowEnd - 1 >= rows ? newIndex(yBounds, bottom) : newIndex(yBounds, rowAt[size_t(std::max(c.rowEnd, 1))]);
        c.columnStart = cs;
        // Every cell keeps at least one column and one row, even where two old bounds merged.
        c.columnEnd = std::max(ce, cs + 1);
        c.rowStart = rs;
        c.rowEnd = std::max(re, rs + 1);
    }
    // Each text object goes to the cell where it starts; a second one starting in the same cell
    // of a row moves on to the next column, so that the row keeps the page's order.
    struct Placed {
        PDFShape* shape;
        int row, column;
    };
    std::vector<Placed> placed;
    for (PDFShape* s : items) {
        const QRectF r = s->GetRectF();
        const double y = s->GetKind() == ShapeKindText ? r.center().y() : r.top();
        placed.push_back({s, IntervalOf(yBounds, y) + 1, IntervalOf(xBounds, r.left()) + 1});
    }
    // Reading order matters: the loop below only ever moves a text to the right, past the one
    // placed before it in the same row.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.row != b.row ? a.row < b.row : a.shape->GetRectF().left() < b.shape->GetRectF().left();
    });
    // Maps row and column to an index in the cell list, with a merged cell entered at each place
    // it covers. The indices stay valid because cells are only appended from here on.
    QHash<QPair<int, int>, size_t> at;
    for (size_t i = 0; i < cells.size(); ++i)
        for (int r = Cell(i).rowStart; r < Cell(i).rowEnd; ++r)
            for (int c = Cell(i).columnStart; c < Cell(i).columnEnd; ++c)
                at.insert({r, c}, i);
    // Runs parallel to the cell list and marks the cells that received text in this step; each
    // cell added in the loop below needs its own entry.
    std::vector<bool> filled(cells.size(), false);
    int lastRow = -1, lastColumn = 0;
    for (const Placed& p : placed) {
        if (p.shape->GetKind() == ShapeKindImage) {
            // The group key has the column first, the reverse of the row and column order used for
            // the cell map.
            AddToImageGroup({p.column, p.row}, p.shape);
            continue;
        }
        int column = p.column;
        if (p.row == lastRow && column <= lastColumn)
            column = lastColumn + 1;
        // A cell of the table keeps what its rules hold.
        while (at.contains({p.row, column}) && !filled[at.value({p.row, column})] &&
               !Cell(at.value({p.row, column})).pieces.isEmpty())
            ++column;
        lastRow = p.row;
        lastColumn = column;
        if (!at.contains({p.row, column})) {
            // A text pushed past the last bound has no column to take its edges from, so its own
            // left edge and width are used.
            const double x0 = size_t(column - 1) < xBounds.size() ? xBounds[size_t(column - 1)] : p.shape->GetRectF().left();
            const double x1 = size_t(column) < xBounds.size() ? xBounds[size_t(column)] : x0 + p.shape->GetRectF().width();
            const double y0 = size_t(p.row - 1) < yBounds.size() ? yBounds[size_t(p.row - 1)] : p.shape->GetRectF().top();
            const double y1 = size_t(p.row) < yBounds.size() ? yBounds[size_t(p.row)] : y0 + p.shape->GetRectF().height();
            cells.emplace_back(MakeExcelCell(RectCorners(QRectF(QPointF(x0, y0), QPointF(std::max(x1, x0 + 1), std::max(y1, y0 + 1)))),
                                             QPoint(column, p.row), QPoint(column + 1, p.row + 1)));
            at.insert({p.row, column}, cells.size() - 1);
            filled.push_back(true);
        }
        const size_t target = at.value({p.row, column});
        filled[target] = true;
        ExcelCell& cell = Cell(target);
        // A merged cell can receive several texts this way, since a cell filled in this step no
        // longer turns others away; BuildText puts them in order afterwards.
        cell.AddPiece({p.shape->GetText(), p.shape->GetRectF()});
        if (cell.format.IsEmpty())
            cell.SetFontFrom(p.shape);
    }
    // Rows and columns nothing landed in keep their page size through an empty cell.
    for (size_t k = 0; k + 1 < xBounds.size(); ++k)
        if (!at.contains({1, int(k) + 1}))
            cells.emplace_back(MakeExcelCell(RectCorners(QRectF(QPointF(xBounds[k], yBounds.front()),
                                                                QPointF(xBounds[k + 1], yBounds.front() + 1))),
                                             QPoint(int(k) + 1, 1), QPoint(int(k) + 2, 2)));
    for (size_t k = 0; k + 1 < yBounds.size(); ++k)
        if (!at.contains({int(k) + 1, 1}))
            cells.emplace_back(MakeExcelCell(RectCorners(QRectF(QPointF(xBounds.front(), yBounds[k]),
                                                                QPointF(xBounds.front() + 1, yBounds[k + 1]))),
                                             QPoint(1, int(k) + 1), QPoint(2, int(k) + 2)));
    // Only cells that gained text here are built again; the others keep the text and alignment
    // they already have.
    for (size_t i = 0; i < filled.size(); ++i) {
        if (!filled[i])
            continue;
        ExcelCell& cell = Cell(i);
        cell.BuildText();
        // A line reaching past its cell runs on to the right, as it does on the page.
        QRectF u;
        for (const TextPiece& p : cell.pieces)
            u = u.isNull() ? p.rect : u.united(p.rect);
        // A text 80 wide in a cell 50 wide is set left without wrapping, because wrapping would
        // break the line into several.
        if (u.width() > cell.Width()) {
            cell.format.horizontal = XlsxFormat::Left;
            cell.format.wrap = false;
        } else {
            cell.AlignFromPieces();
        }
    }
    // The grid may have grown, and ComputeSizeFactors sizes its lists by these counts.
    UpdateCounts();
}

// The first image for a key creates its group, and the same image is not entered twice.
void TableExcel::AddToImageGroup(const QPair<int, int>& key, PDFShape* image) {
    QList<PDFShape*>& group = imageGroups[key];
    if (!group.contains(image))
        group << image;
}
