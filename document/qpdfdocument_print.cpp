// Pages drawn outside the view: for printing, thumbnails and the exports' page loops.
#include <QImage>
#include <QPainter>

#include <functional>
#include <utility>

#include "document/qpdfdocument.h"
#include "model/pagedecorations.h"
#include "model/pageexportloops.h"

void QPDFDocument::ReleaseCachesUnlessCurrent(int page) {
    // Printing or exporting a long document must not keep every page parsed; the page on
    // screen keeps its caches.
    if (page != currentPage_)
        if (PageWidget* p = PageAt(page))
            p->ReleasePageCaches(true);
}

// Returns false for a page without a widget. The caches are released after the drawing whether or
// not it succeeded, unless the page is the current one.
bool QPDFDocument::RenderPageToImage(QImage& image, int page, double zoom, bool grayscale, bool annotations,
                                     int layerMode) {
    PageWidget* p = PageAt(page);
    if (!p)
        return false;
    const bool ok = p->RenderToImage(image, zoom, grayscale, false, annotations, false, layerMode);
    ReleaseCachesUnlessCurrent(page);
    return ok;
}

// Nothing is released here, since the page on screen keeps its caches.
bool QPDFDocument::RenderCurrentPageToImage(QImage& image, double zoom, bool grayscale, bool annotations,
                                            int layerMode) {
    PageWidget* p = Current();
    return p && p->RenderToImage(image, zoom, grayscale, false, annotations, true, layerMode);
}

bool QPDFDocument::PaintPage(QPainter* painter, QRect target, double zoom, int page, bool grayscale,
                             bool annotations, int layerMode, double keptWatermarkScale) {
    PageWidget* p = PageAt(page);
    if (!p)
        return false;
    bool ok = false;
    {
        // A scale above zero asks for watermarks to be kept; the shapes are loaded before the
        // engine page is requested for that.
        if (keptWatermarkScale > 0)
            p->LoadShapes();
        // kept works on the engine page, so its lifetime matters: the inner block ends it after
        // painting but before ReleaseCachesUnlessCurrent drops the page's caches. With a scale of
        // zero or less it gets a null page.
        const KeptPrintWatermarks kept(keptWatermarkScale > 0 ? p->GetEnginePage() : nullptr, QSizeF(target.size()),
                                       keptWatermarkScale);
        ok = p->PaintToPainter(painter, target, zoom, grayscale, annotations, false, layerMode);
    }
    ReleaseCachesUnlessCurrent(page);
    return ok;
}

bool QPDFDocument::PaintCurrentPage(QPainter* painter, QRect target, double zoom, bool grayscale, bool annotations,
                                    int layerMode) {
    PageWidget* p = Current();
    return p && p->PaintToPainter(painter, target, zoom, grayscale, annotations, true, layerMode);
}

bool QPDFDocument::PrintPageToDevice(QPainter* painter, int& page, QRect target, bool grayscale, bool annotations) {
    PageWidget* p = PageAt(page);
    return p && p->RenderToDevice(painter, target, grayscale, annotations);
}

void QPDFDocument::HideColouredHairlines(int& page) {
    if (PageWidget* p = PageAt(page))
        p->HideColouredHairlines();
}

void QPDFDocument::TakeColouredHairlines(QList<PDFShape*>& paths, int& page) {
    // Cleared first, so a page without a widget gives an empty list rather than the caller's old
    // entries.
    paths.clear();
    if (PageWidget* p = PageAt(page))
        paths = p->TakeColouredHairlines();
}

// Gives the visible part of the current page in unzoomed page units, or an empty rectangle when
// there is no page, no usable zoom or nothing visible.
QRect QPDFDocument::GetCurrentPageRect() const {
    PageWidget* p = Current();
    const double zoom = p ? p->GetZoom() : 0;
    // Written as a negated comparison so that NaN is refused along with zero and negative values,
    // before the divisions below.
    if (!p || !(zoom > 0))
        return QRect();
    const QRect visible = p->VisiblePageRect();
    if (visible.isEmpty())
        return QRect();
    // Built from two corners because QRect counts its right and bottom edges as inside: 100 to 599
    // at zoom 2 becomes 50 to 299, a width of 250. The conversions cut off fractions.
    return QRect(QPoint(int(visible.left() / zoom), int(visible.top() / zoom)),
                 QPoint(int(visible.right() / zoom), int(visible.bottom() / zoom)));
}

QString QPDFDocument::GetPageText(int page) const {
    QString text;
    if (PageWidget* p = PageAt(page))
        p->GetText(text, false);
    return text;
}

// One counter passes through all pages and gathers failures, so a failing page does not stop the
// later ones. The result is also true for a document without pages.
bool QPDFDocument::ExportAllImages(const QString& folder, const QString& format) {
    PageImageCounter counter;
    for (int i = 0; i < pages_.size(); ++i) {
        // Numbers start at 1 and follow the position in the document, so a page without a widget
        // still uses up its number.
        counter.pageNumber = i + 1;
        if (PageWidget* p = PageAt(i))
            p->ExportImages(folder, format, counter);
    }
    return !counter.failed;
}

namespace {

// The view's page widgets as the pages of the model's table and Word export loops.
class PageWidgetExports : public PageExportPages {
public:
    // The widgets are reached through a lookup function, asked anew for each position; a position
    // for which it returns null is skipped.
    explicit PageWidgetExports(std::function<PageWidget*(int)> pageAt) : pageAt(std::move(pageAt)) {}
    void ExportPageTables(PageExportJob* job, int position) override {
        if (PageWidget* p = pageAt(position))
            p->ExportTables(job, position);
    }
    void ExportPageToWord(PageExportJob* job, int position, bool lastPage) override {
        // position only finds the widget here; the Word export itself is told just whether this is
        // the last page.
        if (PageWidget* p = pageAt(position))
            p->ExportToWord(job, lastPage);
    }

private:
    std::function<PageWidget*(int)> pageAt;
};

}  // namespace

void QPDFDocument::ExportTables(PageExportJob* job) {
    // The adapter is a local object and its lambda holds this, so it serves only for the duration
    // of the call below.
    PageWidgetExports pages([this](int i) { return PageAt(i); });
    ExportTablesOfPages(pages, job);
}

void QPDFDocument::ExportToWord(PageExportJob* job) {
    PageWidgetExports pages([this](int i) { return PageAt(i); });
    ExportPagesToWord(pages, job);
}
