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
    EnginePageShapes(EnginePageSet& set, int index) {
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
    CFX_FloatRect pageBox;
    QList<PDFShape*> shapes;
    PageShapeExportParts parts;
};
