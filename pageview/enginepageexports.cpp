/*
 * Exports single pages of the document model as tables, Word content, plain text or image files.
 * Tables, Word and images share one path: the position is checked, the page's shapes are built in
 * a local object, a shared writer receives them, and they are deleted on return. Text takes a
 * shorter way, reading the engine's text page without building shapes. Nothing is kept between
 * calls, so pages can be exported in any order.
 */
#include "pageview/enginepageexports.h"

#include <QImage>
#include <QList>

#include "document/exportwriters.h"
#include "engine/page/cpdf_page.h"
#include "engine/text/cpdf_textpage.h"
#include "model/enginepageset.h"
#include "model/pageimageexport.h"
#include "pageview/enginepageshapes.h"
#include "pageview/pageimageextraction.h"
#include "pageview/pageshapeexport.h"
#include "pageview/readingorder.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapetextblock.h"

void EnginePageExports::ExportPageTables(PageExportJob* job, int position) {
    // A job that is not a table document gives null here, as does a null job, and the call then
    // does nothing.
    auto* tables = dynamic_cast<TableDocument*>(job);
    if (!tables || position < 0 || position >= pages.Count())
        return;
    // Sizes are in points, 72 to the inch. A page of 612 by 792 is drawn at 612 * 300 / 72 = 2550
    // by 3300 pixels.
    EnginePageShapes page(pages, position);
    // The page at 300 dpi with its annotations, as printed.
    const int w = qRound(page.parts.width * 300.0 / 72.0), h = qRound(page.parts.height * 300.0 / 72.0);
    // In the table search's format, so that it reads the page's pixels without a copy of its own;
    // the drawing goes as soon as it is converted.
    QImage image =
        RenderEnginePageContent(page.page, w, h, false, false, true).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return;
    // The same 300 dpi in dots per metre: 300 / 0.0254 is about 11811. It must change together
    // with the size of the drawing.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    TextBlockPageState state = page.TextBlockState();
    ExportPageShapeTables(tables, image, page.parts, state, position);
}

void EnginePageExports::ExportPageToWord(PageExportJob* job, int position, bool lastPage) {
    auto* word = dynamic_cast<WordDocument*>(job);
    if (!word || position < 0 || position >= pages.Count())
        return;
    EnginePageShapes page(pages, position);
    ExportPageShapesToWord(word, page.parts, lastPage);
}

QString EnginePageExports::PageText(int position) {
    if (position < 0 || position >= pages.Count())
        return QString();
    CPDF_Page* page = pages.EnginePage(position);
    if (!page)
        return QString();
    const CFX_FloatRect box = page->GetPageBBox();
    const int rotation = page->GetPageRotation();
    CPDF_TextPage text(page);
    // The annotations' text has to be added before ParseTextPage, and the returned object is held
    // until the reading order has been made.
    const AnnotationText annotationText = AddAnnotationText(text, *page);
    if (!text.ParseTextPage())
        return QString();
    return ReadingOrderText(
        text, [box, rotation](double x, double y) { return PDFShape::PageToView(box, rotation, x, y); },
        ReadingMediaBox(*page));
}

bool EnginePageExports::ExportPageImages(int position,
                                         const QString& base,
                                         const QString& format,
                                         QStringList* written) {
    // A position without a page has nothing to write, which counts as success; false is kept for a
    // failed image.
    if (position < 0 || position >= pages.Count())
        return true;
    EnginePageShapes page(pages, position);
    // Positions count from 0, while the writer is given the page number counted from 1.
    return WritePageShapeImages(page.shapes, page.page ? page.page->m_pResources : nullptr, base, format,
                                position + 1, written);
}
