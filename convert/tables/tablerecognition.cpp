/*
 * Finds tables in two passes over contours delivered by the table kit. DetectTables makes the page
 * image grey, turns its contours into cells, and lets BuildTables pick the frames whose children
 * fill them; each frame becomes a region with its own cut of the image. Table::FindCells later
 * runs the contour search again on that cut, and FilterTableCells reduces the result to the
 * table's cells. Cells, hierarchy and areas are parallel lists, where the fourth hierarchy element
 * is the index of the parent contour or -1.
 */
#include "convert/tables/tablerecognition.h"

#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <map>

#include "convert/tables/tablekit.h"
#include "shapes/pdfshape.h"

// Without the kit an image that is not yet grey becomes null, and the search after it finds
// nothing.
void PrepareTableImage(QImage& image) {
    if (image.format() == QImage::Format_Grayscale8)
        return;
    const TableKitFunctions* kit = TableKit();
    image = kit ? kit->greyPage(image) : QImage();
}

void ExtractTableLines(const QImage& grey, QImage& mask) {
    const TableKitFunctions* kit = TableKit();
    mask = kit ? kit->tableLines(grey) : QImage();
}

// Hierarchy entries match cells by index only if `cells` is empty on entry, as it is in both
// callers here.
std::vector<cv::Vec4i> FindCellContours(const QImage& grey, std::vector<TableCell>& cells) {
    std::vector<cv::Vec4i> hierarchy;
    const TableKitFunctions* kit = TableKit();
    if (!kit)
        return hierarchy;
    std::vector<std::array<cv::Point2f, 4>> boxes;
    kit->lineContours(grey, boxes, hierarchy);
    for (const auto& box : boxes)
        cells.push_back(MakeTableCell(box));
    return hierarchy;
}

std::vector<TableRegion> BuildTables(const QImage& grey,
                                     const std::vector<TableCell>& cells,
                                     const std::vector<cv::Vec4i>& hierarchy,
                                     const std::vector<double>& areas) {
    std::vector<TableRegion> regions;
    const size_t n = std::min({cells.size(), hierarchy.size(), areas.size()});
    std::vector<int> childCount(n, 0);
    std::vector<double> childArea(n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        const int parent = hierarchy[j][3];
        if (parent >= 0 && size_t(parent) < n) {
            ++childCount[size_t(parent)];
            childArea[size_t(parent)] += areas[j];
        }
    }
    for (size_t i = 0; i < n; ++i) {
        // A frame needs at least three direct children covering more than half of it. With an area
        // of 10000, three children of 2000 pass (6000 > 5000), while two of 4500 fail on the
        // count.
        if (!(childArea[i] > 0.5 * areas[i] && childCount[i] > 2))
            continue;
        float x0 = cells[i].corners[0].x, x1 = x0, y0 = cells[i].corners[0].y, y1 = y0;
        bool negative = false;
        for (const cv::Point2f& p : cells[i].corners) {
            negative = negative || p.x < 0 || p.y < 0;
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        if (negative)
            continue;
        const QRectF box(QPointF(x0, y0), QPointF(x1, y1));
        // The rounded box of a frame touching the image's edge reaches past it: cut what is there.
        const QRect cut = QRect(int(std::lround(float(box.x()))), int(std::lround(float(box.y()))),
                                int(std::lround(float(box.width()))), int(std::lround(float(box.height()))))
                              .intersected(grey.rect());
        if (cut.width() <= 0 || cut.height() <= 0)
            continue;
        // The region keeps the unrounded box but an image cut at whole pixels. `found` stays null,
        // so a Table built from it searches the image.
        regions.push_back(TableRegion{box, grey.copy(cut)});
    }
    return regions;
}

// Parent links are positions in the unfiltered list and are not renumbered on removal. Only the
// first step may use them as indices, and it collects all its drops before erasing; afterwards a
// link serves just as a family label.
void FilterTableCells(std::vector<TableCell>& cells, std::vector<cv::Vec4i>& hierarchy) {
    struct Entry {
        TableCell cell;
        cv::Vec4i link;
        double area;
    };
    std::vector<Entry> list;
    const size_t count = std::min(cells.size(), hierarchy.size());
    for (size_t i = 0; i < count; ++i)
        list.push_back({cells[i], hierarchy[i], CellArea(cells[i])});
    // Erases from the highest position down, so the positions still to come stay valid.
    auto removeAll = [&list](std::vector<size_t> positions) {
        std::sort(positions.rbegin(), positions.rend());
        for (size_t p : positions)
            list.erase(list.begin() + long(p));
    };

    // Tiny contours nested in a much larger one (letters inside a cell).
    {
        std::vector<size_t> drop;
        for (size_t i = 0; i < list.size(); ++i) {
            const int parent = list[i].link[3];
            if (parent == -1 || parent == 0 || size_t(parent) >= list.size())
                continue;
            // A parent of 20000 drops a child of 150 (20000 > 15000) but keeps one of 250.
            // Top-level contours and direct children of contour 0 are exempt.
            if (list[size_t(parent)].area > 100.0 * list[i].area)
                drop.push_back(i);
        }
        removeAll(drop);
    }
    // The largest family of siblings: the holes of one frame.
    {
        std::map<int, int> perParent;
        for (const Entry& e : list)
            ++perParent[e.link[3]];
        int winner = 0, best = -1;
        // The map runs in ascending parent order and the test is strict, so a tie goes to the
        // lowest parent index.
        for (const auto& [parent, n] : perParent)
            if (n > best) {
                best = n;
                winner = parent;
            }
        std::vector<size_t> drop;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].link[3] != winner)
                drop.push_back(i);
        removeAll(drop);
    }
    // A cell enclosing (nearly) all others is the frame.
    if (!list.empty()) {
        size_t largest = 0;
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i].area > list[largest].area)
                largest = i;
        if (list[largest].area > 0) {
            size_t inside = 0;
            for (size_t i = 0; i < list.size(); ++i)
                if (i != largest && CellContains(list[largest].cell, list[i].cell))
                    ++inside;
            const size_t n = list.size();
            // The count n includes the frame itself. Of 21 entries, 19 inside are enough (19 >
            // 18.9), so one stray cell does not save the frame.
            if (inside == n - 1 || double(inside) > 0.9 * double(n))
                removeAll({largest});
        }
    }
    // Slivers.
    if (!list.empty()) {
        // The mean is taken after the frame is gone, which would otherwise inflate it. With a mean
        // of 3000, cells under 100 are dropped.
        double mean = 0;
        for (const Entry& e : list)
            mean += e.area;
        mean /= double(list.size());
        std::vector<size_t> drop;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].area < mean / 30.0)
                drop.push_back(i);
        removeAll(drop);
    }
    cells.clear();
    hierarchy.clear();
    for (const Entry& e : list) {
        cells.push_back(e.cell);
        hierarchy.push_back(e.link);
    }
}

void Table::FindCells() {
    cells.clear();
    imageSize = cv::Size(image.width(), image.height());
    if (image.isNull())
        return;
    std::vector<TableCell> found;
    std::vector<cv::Vec4i> hierarchy = FindCellContours(image, found);
    FilterTableCells(found, hierarchy);
    // The cells are kept in the reverse of the contour order.
    std::reverse(found.begin(), found.end());
    for (const TableCell& c : found)
        cells.emplace_back(c);
}

std::vector<TableRegion> DetectTables(QImage& image,
                                      const QSize& imageSize,
                                      const QSizeF& pageSize,
                                      const QList<PDFShape*>& shapes) {
    PrepareTableImage(image);
    std::vector<TableCell> cells;
    const std::vector<cv::Vec4i> hierarchy = FindCellContours(image, cells);
    const std::vector<double> areas = CellAreas(cells);
    std::vector<TableRegion> regions = BuildTables(image, cells, hierarchy, areas);
    // Text bounds are in page units, so the pixel box is scaled before the test: 2000 pixels on a
    // 500 unit page turn x = 400 into 100. Text must lie wholly inside. With an empty image size
    // the test is skipped and the regions all stay.
    if (imageSize.width() > 0 && imageSize.height() > 0) {
        const double sx = pageSize.width() / imageSize.width(), sy = pageSize.height() / imageSize.height();
        // Walks backwards so that erasing a region does not shift those still to be checked.
        for (size_t k = regions.size(); k-- > 0;) {
            const QRectF& r = regions[k].rect;
            const QRectF scaled(QPointF(r.left() * sx, r.top() * sy), QPointF(r.right() * sx, r.bottom() * sy));
            bool hasText = false;
            for (PDFShape* s : shapes)
                if (s && s->GetKind() == ShapeKindText && scaled.contains(s->GetRectF())) {
                    hasText = true;
                    break;
                }
            if (!hasText)
                regions.erase(regions.begin() + long(k));
        }
    }
    // Orders by left plus top: a table at (100,50) with 150 comes before one at (20,200) with 220.
    std::sort(regions.begin(), regions.end(), [](const TableRegion& a, const TableRegion& b) {
        return a.rect.left() + a.rect.top() < b.rect.left() + b.rect.top();
    });
    return regions;
}
