// One page's shapes built over the document model's engine pages, for the roads that need a
// page's objects as shapes where no page view exists.
#pragma once

#include <QList>

#include "engine/core/fx_coordinates.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "model/enginepageset.h"
#include "pageview/pageshapeexport.h"
#include "shapes/pageshapelist.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapetextblock.h"

// One page's shapes over the document model's engine pages, made with the settings of a new
// page view (normal grips, 100 % zoom) and deleted with it: what the exports and the image pass
// of Save Optimized work on where no page view exists.
class EnginePageShapes {
public:
    // The model's form-layer view of a loaded page, null without one.
    static CPDFSDK_PageView* FormView(EnginePageSet& set, CPDF_Page* page) {
        if (!page || !set.FormHandle())
            return nullptr;
        auto* env = reinterpret_cast<CPDFDoc_Environment*>(set.FormHandle());
        CPDFSDK_Document* sdk = env->GetSDKDocument();
        return sdk ? sdk->GetPageView(page, false) : nullptr;
    }

    // withAnnotations false: the page's objects alone, no annotation read.
    EnginePageShapes(EnginePageSet& set, int index, bool withAnnotations = true) {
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
        if (withAnnotations)
            view = FormView(set, page);
        AppendPageShapes(page, view, &pageBox, 0, 1.0, parts.rotation, shapes, replies);
    }
    ~EnginePageShapes() { qDeleteAll(shapes); }
    EnginePageShapes(const EnginePageShapes&) = delete;
    EnginePageShapes& operator=(const EnginePageShapes&) = delete;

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
    CPDFSDK_PageView* view = nullptr;  // the page's form-layer view, when annotations were read
    CFX_FloatRect pageBox;
    QList<PDFShape*> shapes;
    // The replies, which get no shape of their own; AdoptPageReplies hangs them on their comments.
    QList<CPDFSDK_Annot*> replies;
    PageShapeExportParts parts;
};
