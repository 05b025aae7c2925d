// The page's part of the table and Word exports, run over the page's shape list
// (pageview/pageshapeexport.h), and the reading order of its shapes.
#include <QSizeF>

#include <algorithm>
#include <cmath>

#include "document/exportwriters.h"
#include "engine/page/cpdf_page.h"
#include "pageview/docpagebase.h"
#include "pageview/pageshapeexport.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapetextblock.h"

// Text shapes are taken when nonText is false, the other shapes when it is true. The result holds
// indexes into shapes, so it goes stale once that list changes.
void DocPageBase::BuildReadingOrder(bool nonText) {
    QList<int> order;
    for (int i = 0; i < shapes.size(); ++i)
        if (shapes[i]->IsText() != nonText)
            order.append(i);
    auto top = [this](int i) { return shapes[i]->GetRectF().top(); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return top(a) < top(b); });
    // Shapes whose centres lie within half the first one's height form a line, read left to right.
    auto byLeft = [this](int a, int b) { return shapes[a]->GetRectF().left() < shapes[b]->GetRectF().left(); };
    int lineStart = 0;
    double base = 0, height = 0;
    // Runs one step past the end so that the last line also gets its left-to-right sort.
    for (int k = 0; k <= order.size(); ++k) {
        const bool end = k == order.size();
        const QRectF r = end ? QRectF() : shapes[order[k]]->GetRectF();
        if (!end && k > lineStart && std::abs(r.center().y() - base) < height * 0.5) {
            // The line's centre drifts with its members while height stays the first one's. With
            // height 20 and centre 100, a centre at 108 joins and moves base to 104, so 113 joins
            // too, although it lies 13 from the first.
            base = (base + r.center().y()) / 2;
            continue;
        }
        if (k > lineStart)
            std::stable_sort(order.begin() + lineStart, order.begin() + k, byLeft);
        lineStart = k;
        base = r.center().y();
        height = r.height();
    }
    readingOrder = order;
}

TextBlockPageState DocPageBase::ExportTextBlockState() const {
    TextBlockPageState state;
    state.blockMode = editTextAsBlocks;
    state.editMode = int(editMode);
    state.matchFontNames = changeFont;
    state.pageBox = &pageBox;
    state.largeGrips = largeGrips ? 1 : 0;
    state.zoom = zoom_;
    state.rotation = rotation;
    return state;
}

// A job that is not a TableDocument is passed over silently.
void DocPageBase::ExportTables(PageExportJob* job, int position) {
    if (auto* tables = dynamic_cast<TableDocument*>(job))
        ExportTables(tables, position);
}

void DocPageBase::ExportToWord(PageExportJob* job, bool lastPage) {
    if (auto* word = dynamic_cast<WordDocument*>(job))
        ExportPageToWord(word, lastPage);
}

void DocPageBase::ExportTables(TableDocument* job, int index) {
    if (!job)
        return;
    // The page is rendered first, and a null image ends the export before the shape list is asked
    // for.
    const QImage image = RenderPageImage();
    if (image.isNull())
        return;
    EnsureShapeList();
    TextBlockPageState state = ExportTextBlockState();
    ExportPageShapeTables(job, image, ExportParts(), state, index);
    textBlocksDirty = true;
}

void DocPageBase::ExportPageToWord(WordDocument* word, bool lastPage) {
    if (!word)
        return;
    EnsureShapeList();
    ExportPageShapesToWord(word, ExportParts(), lastPage);
}

// The parts borrow the page, the live shape list and the page box. They must not outlive this
// object or a rebuild of the shapes, and page is null when no engine page is loaded.
PageShapeExportParts DocPageBase::ExportParts() {
    PageShapeExportParts parts;
    parts.page = enginePage_.get();
    parts.shapes = &shapes;
    parts.pageBox = &pageBox;
    parts.rotation = rotation;
    parts.width = GetPageWidth();
    parts.height = GetPageHeight();
    return parts;
}
