#include "pageview/enginepageexports.h"

#include <QImage>
#include <QList>

#include "document/exportwriters.h"
#include "engine/core/fx_coordinates.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "model/enginepageset.h"
#include "model/pageimageexport.h"
#include "pageview/pageshapeexport.h"
#include "shapes/pageshapelist.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapetextblock.h"

namespace {

// One page's shapes for an export, made with the settings of a new page view (normal grips,
// 100 % zoom) and deleted with it.
class ExportedPageShapes {
public:
    ExportedPageShapes(EnginePageSet& set, int index) {
        page = set.EnginePage(index);
        parts.page = page;
        parts.width = set.Width(index);
        parts.height = set.Height(index);
        if (page) {
            pageBox = page->GetPageBBox();
            parts.rotation = page->GetPageRotation();
        } else {
            // A page the engine cannot give: its fallback size stands for its boxes.
            pageBox = CFX_FloatRect(0, 0, float(parts.width), float(parts.height));
        }
        parts.pageBox = &pageBox;
        parts.shapes = &shapes;
        CPDFSDK_PageView* view = nullptr;
        if (page && set.FormHandle()) {
            auto* env = reinterpret_cast<CPDFDoc_Environment*>(set.FormHandle());
            if (CPDFSDK_Document* sdk = env->GetSDKDocument())
                view = sdk->GetPageView(page, false);
        }
        QList<CPDFSDK_Annot*> replies;
        AppendPageShapes(page, view, &pageBox, 0, 1.0, parts.rotation, shapes, replies);
    }
    ~ExportedPageShapes() { qDeleteAll(shapes); }
    ExportedPageShapes(const ExportedPageShapes&) = delete;
    ExportedPageShapes& operator=(const ExportedPageShapes&) = delete;

    // The text-block settings of a new page view, grouped loosely as for every export.
    TextBlockPageState TextBlockState() const {
        TextBlockPageState state;
        state.blockMode = true;
        state.editMode = 5;
        state.matchFontNames = true;
        state.pageBox = &pageBox;
        state.largeGrips = 0;
        state.zoom = 1.0;
        state.rotation = parts.rotation;
        return state;
    }

    CPDF_Page* page = nullptr;
    CFX_FloatRect pageBox;
    QList<PDFShape*> shapes;
    PageShapeExportParts parts;
};

}  // namespace

void EnginePageExports::ExportPageTables(PageExportJob* job, int position) {
    auto* tables = dynamic_cast<TableDocument*>(job);
    if (!tables || position < 0 || position >= pages.Count())
        return;
    ExportedPageShapes page(pages, position);
    // The page at 300 dpi with its annotations, as printed.
    const int w = qRound(page.parts.width * 300.0 / 72.0), h = qRound(page.parts.height * 300.0 / 72.0);
    // In the table search's format, so that it reads the page's pixels without a copy of its own;
    // the drawing goes as soon as it is converted.
    QImage image = RenderEnginePageContent(page.page, w, h, false, false, true).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return;
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    TextBlockPageState state = page.TextBlockState();
    ExportPageShapeTables(tables, image, page.parts, state, position);
}

void EnginePageExports::ExportPageToWord(PageExportJob* job, int position, bool lastPage) {
    auto* word = dynamic_cast<WordDocument*>(job);
    if (!word || position < 0 || position >= pages.Count())
        return;
    ExportedPageShapes page(pages, position);
    ExportPageShapesToWord(word, page.parts, lastPage);
}
