/*
 * Computes where pasted items land and moves them there in page space. PlanPaste fixes one target
 * for the whole group, PastedItemCentre derives each item's centre from that plan, and the two
 * insert functions take such a centre. Both measure the item's present bounds in view units with
 * PageRectToView, turn the distance to the centre into a page-space move with PageDelta, apply it
 * and then clear the page's render cache. Images and text use the separate size and position
 * functions, which need no plan.
 */
#include "document/pasteplacement.h"

#include <QImage>

#include <memory>

#include "model/pageedits.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_number.h"
#include "engine_ext/annotwriter/annotwriter.h"

namespace {

constexpr double kInchesPerMetre = 39.37007874015748;

// The page-space move that takes the view point from to the view point to.
void PageDelta(const QPointF& from, const QPointF& to, int rotation, const CFX_FloatRect& box, float* dx,
               float* dy) {
    // Both points are converted and then subtracted, so the page box's origin cancels out and only
    // turn and direction remain. On an unturned page a view move of (10, 20) becomes (10, -20),
    // because page y runs upwards.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    DeviceToPdfPoint(from, x1, y1, rotation, 1.0, box);
    DeviceToPdfPoint(to, x2, y2, rotation, 1.0, box);
    *dx = float(x2 - x1);
    *dy = float(y2 - y1);
}

// Adds dx to every even and dy to every odd number of the array (points x y x y ...).
void TranslatePoints(CPDF_Array* points, float dx, float dy) {
    if (!points)
        return;
    for (int i = 0; i < points->GetCount(); ++i) {
        CPDF_Object* item = points->GetElementValue(i);
        // A skipped entry still counts in i, so the x and y of later points stay in step.
        if (!item || !item->IsNumber())
            continue;
        points->SetAt(i, std::make_unique<CPDF_Number>(item->GetNumber() + (i % 2 ? dy : dx)));
    }
}

// The appearance needs no change of its own, since PDF fits it to Rect. Example: L [10 20 30 40]
// moved by (5, -3) becomes [15 17 35 37].
void TranslateAnnotation(CPDF_Dictionary* annot, float dx, float dy) {
    if (CPDF_Array* rect = annot->GetArrayBy("Rect")) {
        CFX_FloatRect r = rect->GetRect();
        r.Normalize();
        r.Translate(dx, dy);
        annot->SetAtRect("Rect", r);
    }
    for (const char* key : {"QuadPoints", "Vertices", "L", "CL"})
        TranslatePoints(annot->GetArrayBy(key), dx, dy);
    // InkList nests one point array per stroke, so it cannot go through the loop above.
    if (CPDF_Array* ink = annot->GetArrayBy("InkList")) {
        for (int i = 0; i < ink->GetCount(); ++i)
            TranslatePoints(ink->GetArrayAt(i), dx, dy);
    }
}

bool IsFormField(const CPDF_Dictionary* annot) {
    // FT must be in the annotation's own dictionary; a widget that only inherits it from a parent
    // is not counted.
    return annot->GetStringBy("Subtype") == "Widget" && annot->KeyExist("FT");
}

// Lists the field among the document's top-level fields.
void AddTopLevelField(CPDF_Document* document, CPDF_Dictionary* field) {
    CPDF_Dictionary* root = document->GetRoot();
    if (!root)
        return;
    CPDF_Dictionary* form = root->GetDictBy("AcroForm");
    if (!form) {
        auto created = std::make_unique<CPDF_Dictionary>();
        // The pointer is taken before the move hands ownership to the document; created is null
        // afterwards.
        form = created.get();
        root->SetAtReference("AcroForm", document, document->AddIndirectObject(std::move(created)));
    }
    ArrayOrNew(form, "Fields")->AddReference(document, field->GetObjNum());
}

}  // namespace

PastePlan PlanPaste(const QVector<PageCopyRecord>& records, const QPointF& mouse, const QRectF& pageRect,
                    bool atMouse) {
    QRectF united;
    for (const PageCopyRecord& record : records)
        united = united.isNull() ? record.sourceRect.normalized() : united.united(record.sourceRect.normalized());
    PastePlan plan;
    plan.copiedCentre = united.center();
    QRectF atPointer = united;
    atPointer.moveCenter(mouse);
    // An overlap of any part with the page is enough. With no records the union has no area and
    // meets nothing, so both points stay at (0, 0).
    plan.target = atMouse && atPointer.intersects(pageRect) ? mouse : plan.copiedCentre;
    return plan;
}

// Example: items centred at (20, 20) and (60, 20) have copiedCentre (40, 20); with the target at
// (200, 100) they go to (180, 100) and (220, 100).
QPointF PastedItemCentre(const PageCopyRecord& record, const PastePlan& plan) {
    return plan.target + (record.sourceRect.normalized().center() - plan.copiedCentre);
}

int PastedImageDpi(const QImage& image) {
    const int dpi = int(image.dotsPerMeterX() / kInchesPerMetre);
    // 3780 dots per metre give 96. An image without a resolution gives 0 and takes 72, which also
    // keeps PastedImageSize from dividing by zero.
    return dpi <= 1 ? 72 : dpi;
}

QSizeF PastedImageSize(const QImage& image) {
    const double dpi = PastedImageDpi(image);
    // The horizontal resolution serves both sides: 960 x 480 pixels at 96 dpi make 720 x 360
    // points.
    return QSizeF(image.width() / dpi * 72, image.height() / dpi * 72);
}

QPointF PastePosition(const QSizeF& size, const QPointF& cursor, const QSizeF& pageSize, double zoom) {
    QRectF centred(QPointF(), size);
    centred.moveCenter(cursor);
    // The test runs in points; only the returned position is scaled by the zoom.
    if (centred.intersects(QRectF(QPointF(), pageSize)))
        return cursor * zoom;
    return QPointF(pageSize.width() / 2, pageSize.height() / 2) * zoom;
}

QRectF PageRectToView(const CFX_FloatRect& rect, int rotation, const CFX_FloatRect& pageBox) {
    double x1 = rect.left, y1 = rect.bottom, x2 = rect.right, y2 = rect.top;
    PdfToDeviceCorners(x1, y1, x2, y2, rotation, 1.0, pageBox);
    // The flip of y and the page's turn can swap the corners, so the rectangle is put in order
    // again.
    return QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
}

int InsertPastedObject(CPDF_Page* page, const PageCopyRecord& record, const QPointF& centre, int rotation) {
    if (!page || !record.pastedObject)
        return -1;
    // The page's own objects must be in the list before the append, or the returned index would
    // not count them.
    if (!page->IsParsed())
        page->ParseContent();
    // The record keeps its object, so it can be pasted again.
    std::unique_ptr<CPDF_PageObject> object = record.pastedObject->Clone();
    if (!object)
        return -1;
    object->CalcBoundingBox();
    const CFX_FloatRect box = page->GetPageBBox();
    const QRectF now = PageRectToView(object->GetBBox(), rotation, box);
    float dx = 0, dy = 0;
    PageDelta(now.center(), centre, rotation, box, &dx, &dy);
    object->Transform(CFX_Matrix(1, 0, 0, 1, dx, dy));
    // The matrix moved the object, so the bounds measured before it are out of date.
    object->CalcBoundingBox();
    const int index = page->GetPageObjectList()->Append(std::move(object));
    page->ClearRenderCache();
    return index;
}

CPDF_Dictionary* InsertPastedAnnotation(CPDF_Page* page, CPDF_Document* document, const PageCopyRecord& record,
                                        const QPointF& centre, int rotation) {
    CPDF_Dictionary* pageDict = page ? page->GetFormDict() : nullptr;
    // Unlike a page object, the annotation itself is placed, not a copy.
    CPDF_Dictionary* annot = record.pastedAnnotation;
    // Only an annotation of this document, not yet on a page, is added.
    if (!pageDict || !document || !annot || !annot->GetObjNum() ||
        document->GetIndirectObject(annot->GetObjNum()) != annot || annot->KeyExist("P"))
        return nullptr;
    const CFX_FloatRect box = page->GetPageBBox();
    CPDF_Array* rectArray = annot->GetArrayBy("Rect");
    CFX_FloatRect rect = rectArray ? rectArray->GetRect() : CFX_FloatRect();
    rect.Normalize();
    const QRectF now = PageRectToView(rect, rotation, box);
    float dx = 0, dy = 0;
    PageDelta(now.center(), centre, rotation, box, &dx, &dy);
    TranslateAnnotation(annot, dx, dy);
    if (IsFormField(annot)) {
        const CFX_ByteString name = annot->GetStringBy("T");
        annot->SetAtString("T", MakeUniqueFieldName(document, name.IsEmpty() ? CFX_ByteString("Field") : name,
                                                    int(annot->GetObjNum())));
        AddTopLevelField(document, annot);
    }
    // P marks the annotation as placed: a second call with it is turned away by the check above.
    annot->SetAtReference("P", document, pageDict->GetObjNum());
    ArrayOrNew(pageDict, "Annots")->AddReference(document, annot->GetObjNum());
    page->ClearRenderCache();
    return annot;
}
