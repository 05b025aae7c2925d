/*
 * Builds the shapes for one page and sorts out the annotations that are replies. Page objects are
 * handled first and annotations after them, so the list keeps that order. Results are appended,
 * and whatever the two lists already hold stays in front.
 */
#include "shapes/pageshapelist.h"

#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshapecontainer.h"

bool IsReplyAnnotation(CPDFSDK_Annot* annot) {
    CPDF_Dictionary* dict = annot ? annot->GetAnnotDict() : nullptr;
    // "Group" is the only "RT" value that stops an annotation with an "IRT" dictionary from being
    // a reply.
    return dict && dict->GetDictBy("IRT") && dict->GetNameBy("RT") != "Group";
}

void AppendPageShapes(CPDF_Page* page, CPDFSDK_PageView* view, const CFX_FloatRect* pageBox,
                      unsigned char largeGrips, double zoom, int rotation, QList<PDFShape*>& shapes,
                      QList<CPDFSDK_Annot*>& replies) {
    if (!page)
        return;
    for (const auto& object : *page->GetPageObjectList())
        if (PDFShape* shape = CreatePageObjectShape(object.get(), pageBox, largeGrips, zoom, rotation))
            shapes.append(shape);
    if (!view)
        return;
    for (int i = 0; i < view->CountAnnots(); ++i) {
        CPDFSDK_Annot* annot = view->GetAnnot(i);
        // Popups are passed over before the reply test, so they are neither hidden nor listed
        // here.
        if (!annot || annot->GetSubType() == "Popup")
            continue;
        if (IsReplyAnnotation(annot)) {
            // A reply hangs under the comment it answers instead of getting a shape.
            annot->SetVisible(false);
            replies.append(annot);
            continue;
        }
        if (AnnotShape* shape = CreateAnnotShape(pageBox, largeGrips, zoom, rotation, annot))
            shapes.append(shape);
    }
}
