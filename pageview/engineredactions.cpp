/*
 * Places redaction marks on the model's engine pages and later applies them, with no page view
 * involved. Marking adds a Redact annotation through the page's form-layer view. Applying looks
 * for pages that list such an annotation, wraps each one's shapes in an adapter, and gives that to
 * the redaction pass shared through the RedactionPage interface. Pages that the pass changed are
 * reported to the page set and lose their extra data.
 */
#include "pageview/engineredactions.h"

#include <QList>

#include "engine/core/fx_coordinates.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "model/enginepageset.h"
#include "model/redactionsupport.h"
#include "pageview/enginepageshapes.h"
#include "pageview/redactionpass.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"

namespace {

// Whether the page dictionary lists a Redact annotation, read without loading the page.
bool ListsRedactMark(CPDF_Dictionary* pageDict) {
    // A missing page dictionary or a page without an Annots array counts as having no mark, and
    // entries that are not dictionaries are skipped.
    CPDF_Array* annots = pageDict ? pageDict->GetArrayBy("Annots") : nullptr;
    for (int k = 0; annots && k < int(annots->GetCount()); ++k) {
        CPDF_Dictionary* annot = annots->GetDictAt(k);
        if (annot && annot->GetNameBy("Subtype") == "Redact")
            return true;
    }
    return false;
}

// One engine page's shapes for the pass, made as for the exports, with the replies hung on the
// comments they answer as the page view hangs them; deleted with it.
class EngineRedactionPage : public RedactionPage {
public:
    EngineRedactionPage(EnginePageSet& set, int index, CPDF_Document* document)
        : built(set, index), document(document) {
        // Without a form-layer view no annotations were read, so there are no replies to hang.
        if (built.view)
            AdoptPageReplies(built.shapes, built.replies);
    }

    QList<PDFShape*>& Shapes() override { return built.shapes; }
    CPDF_Page* EnginePage() override { return built.page; }
    CPDF_Document* Document() override { return document; }
    const CFX_FloatRect* PageBox() override { return &built.pageBox; }
    // Grips and zoom repeat the values EnginePageShapes builds its shapes with, so the two places
    // must agree.
    unsigned char LargeGrips() override { return 0; }
    double Zoom() override { return 1.0; }
    int Rotation() override { return built.parts.rotation; }
    void RemoveShapes(const QList<int>& indexes) override {
        QList<PDFShape*>& shapes = built.shapes;
        CPDF_PageObjectList* list = built.page->GetPageObjectList();
        // Indexes must be in ascending order, as the walk runs from the last to the first. With 2
        // and 5, shape 5 goes first and index 2 still means the same shape; the other way round, 5
        // would hit its neighbour.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            if (*it < 0 || *it >= shapes.size())
                continue;
            PDFShape* shape = shapes.takeAt(*it);
            if (shape->IsAnnotation()) {
                // The replies go before the comment they hang under, and the shape itself is
                // deleted last because both steps still need it.
                CPDFSDK_Annot* annot = shape->GetAnnot();
                DeletePageReplies(static_cast<AnnotShape*>(shape), built.view);
                if (built.view && annot)
                    built.view->DeleteAnnot(annot);
            } else if (shape->GetPageObject()) {
                list->Remove(shape->GetPageObject());
            }
            delete shape;
        }
    }

private:
    EnginePageShapes built;
    CPDF_Document* document;
};

}  // namespace

bool EnginePageRedactions::Mark(int index, const CFX_FloatRect& area) {
    if (index < 0 || index >= pages.Count())
        return false;
    CPDF_Page* page = pages.EnginePage(index);
    CPDFSDK_PageView* view = EnginePageShapes::FormView(pages, page);
    // A mark is an annotation, so a page without a form-layer view cannot take one.
    if (!page || !view || !document)
        return false;
    CFX_FloatRect r = area;
    // Corners may come in any order: left 200 and right 100 become 100 and 200. An area without
    // width or height is refused.
    r.Normalize();
    if (r.IsEmpty())
        return false;
    MarkupRect marked;
    marked.x1 = r.left, marked.x2 = r.right, marked.y1 = r.bottom, marked.y2 = r.top;
    CPDF_Dictionary* dict =
        CreateRedactAnnot(document, r.left, r.right, r.bottom, r.top, {marked}, page->GetPageRotation());
    if (!dict)
        return false;
    if (!view->AddAnnot(dict)) {
        // Object number 0 means the document has not taken the dictionary as an indirect object,
        // so it is freed here. With a number it belongs to the document and must not be deleted.
        if (dict->GetObjNum() == 0)
            delete dict;
        return false;
    }
    return true;
}

bool EnginePageRedactions::Apply(QFontSubset* overlayContext, QString* error) {
    // The overlay font is checked before any page is touched, so a font problem leaves the whole
    // document unchanged.
    const QString fontProblem = RedactionOverlayFontProblem();
    if (!fontProblem.isEmpty()) {
        if (error)
            *error = fontProblem;
        return false;
    }
    bool changed = false;
    for (int i = 0; i < pages.Count(); ++i) {
        // A page without a mark stays as it is: it is not even loaded.
        if (!ListsRedactMark(document ? document->GetPage(i) : nullptr))
            continue;
        EngineRedactionPage page(pages, i, document);
        // A page may list a Redact annotation and still yield no marks in the pass; it is then not
        // reported as changed.
        if (!ApplyPageRedactions(page, overlayContext).marks)
            continue;
        pages.ObjectsChanged(i);
        changed = true;
        // The page's thumbnail and private application data may still show what went.
        DropRedactedPageExtras(page.EnginePage()->GetFormDict());
    }
    // False also means that no mark was applied. In that case error is left untouched, so a caller
    // tells the two apart by its text.
    return changed;
}
