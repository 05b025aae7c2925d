/*
 * Applies the redaction marks of one page by walking its shape list and using each shape's marked
 * flag to note what has to go. Shapes that meet a mark are flagged or cut, overlays are then drawn
 * over the marks' areas, and the flagged shapes are removed together at the end. The order
 * matters: cutting first keeps the new overlays away from the cutter, and removing last keeps the
 * marks in the list while their rectangles are still read. The two reply functions stand apart
 * from this and hang annotation replies on the shapes they answer, or delete them again.
 */
#include "pageview/redactionpass.h"

#include <QFont>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <memory>

#include "app/settings/globalsettings.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "engine/core/fx_path.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/paint/pdfpaintdevice.h"
#include "pageview/rectgeometry.h"
#include "pageview/redactionarea.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapecontainer.h"

namespace {

// The bounds of a shape in page space.
CFX_FloatRect ShapePageRect(PDFShape* shape) {
    if (CPDF_PageObject* object = shape->GetPageObject())
        return object->GetBBox();
    if (shape->IsAnnotation()) {
        if (auto* annot = static_cast<AnnotShape*>(shape)->GetAnnotDict()) {
            // The two corners of Rect may be stored in either order. The overlap and containment
            // tests of the pass compare left with right and bottom with top, so they need the
            // ordered form.
            CFX_FloatRect r = annot->GetRectBy("Rect");
            r.Normalize();
            return r;
        }
    }
    // A shape with neither a page object nor an annotation dictionary gets the empty rectangle at
    // the origin.
    return CFX_FloatRect();
}

// A widget under a mark takes its field's value with it. When the field has other widgets it
// stays with them, and they are drawn again without the value.
void ClearValueOfSharedField(CPDFSDK_Annot* annot) {
    auto* widget = annot && annot->IsWidget() ? static_cast<CPDFSDK_Widget*>(annot) : nullptr;
    CPDF_FormField* field = widget ? widget->GetFormField() : nullptr;
    // A field with a single widget is left alone here; only a field that lives on in other widgets
    // has a value to clear and appearances to redraw.
    if (!field || field->CountControls() < 2 || !widget->GetInterForm())
        return;
    int depth = 0;
    switch (field->GetType()) {
    case CPDF_FormField::RadioButton:
    case CPDF_FormField::CheckBox:
        field->CheckControl(0, false);
        break;
    case CPDF_FormField::Text:
    case CPDF_FormField::RichText:
    case CPDF_FormField::File:
    case CPDF_FormField::ListBox:
    case CPDF_FormField::ComboBox:
        // The value is the field's own or inherited from the nearest ancestor that holds one.
        for (CPDF_Dictionary* d = field->GetFieldDict(); d && depth < CPDF_InterForm::kMaxFieldDepth; d = d->GetDictBy("Parent"), ++depth) {
            // Read before the removal below, because afterwards the key is gone and the loop could
            // not tell where the value was. If only the grandparent holds V, the field and its
            // parent lose at most RV and I, the grandparent loses V, and the climb ends there. The
            // depth limit ends it as well when the Parent links form a ring.
            const bool holds = d->KeyExist("V");
            for (const char* key : {"V", "RV", "I"})
                d->RemoveAt(key);
            if (holds)
                break;
        }
        break;
    default:
        return;
    }
    widget->GetInterForm()->ResetFieldAppearance(field, nullptr, true);
}

// The largest whole-point size at which the text fits the area, at least 1.
int FittedFontSize(QPainter& painter, QFont font, const QRectF& area, const QString& text, const QTextOption& option) {
    // Grows the size until the text's box reaches the area in height or width, then steps back by
    // one: if 13 still fits and 14 does not, the result is 13. A text too big even at size 1 still
    // gets 1, and the search gives up at 1001, which yields 1000. The font is a copy, but the
    // painter keeps the last size tried, so the caller has to set its font again.
    int size = 1;
    for (;;) {
        font.setPointSize(size);
        painter.setFont(font);
        const QRectF box = painter.boundingRect(area, text, option);
        if (box.height() >= area.height() || box.width() >= area.width() || size > 1000)
            break;
        ++size;
    }
    return std::max(1, size - 1);
}

// The text repeated as often as it still fits the area (once at least).
QString RepeatedToFit(QPainter& painter, const QRectF& area, const QString& text, const QTextOption& option) {
    QString best = text;
    // The text must not be empty, or the candidate would never grow and the loop would not end;
    // MakeRedactionTextOverlay turns empty text away beforehand. The length limit bounds the work
    // for tiny text in a large area: a text of four characters stops at 9996. The first copy is
    // not measured, so it is returned even when it is too large.
    for (QString candidate = text + text; candidate.size() < 10000; candidate += text) {
        const QRectF box = painter.boundingRect(area, candidate, option);
        if (box.width() > area.width() || box.height() > area.height())
            break;
        best = candidate;
    }
    return best;
}

// Covers each mark's area: with the overlay text of the settings, or else with a rectangle in
// the fill colour of redactions. True when anything was drawn.
bool DrawRedactionOverlays(RedactionPage& page, QFontSubset* overlayContext) {
    CPDF_Page* enginePage = page.EnginePage();
    QList<PDFShape*>& shapes = page.Shapes();
    const QColor fill = GlobalSettings::GetRedactedAreaFillColor(GlobalSettings::Instance());
    // The rectangles are gathered before anything is drawn, since the loop below inserts into the
    // same shape list and would disturb a walk over it.
    QList<CFX_FloatRect> areas;
    for (PDFShape* shape : shapes)
        if (shape->IsRedaction())
            areas.append(ShapePageRect(shape));
    bool added = false;
    for (const CFX_FloatRect& r : areas) {
        int position = 0;
        // A null overlay means that no text overlay could be made, and the plain rectangle below
        // takes its place.
        if (PDFShape* overlay = MakeRedactionTextOverlay(page, r, overlayContext, &position)) {
            page.PlaceOverlayShape(overlay, position);
            added = true;
            continue;
        }
        auto path = std::make_unique<CPDF_PathObject>();
        path->DefaultStates();
        path->m_Path.AppendRect(r.left, r.bottom, r.right, r.top);
        path->m_FillType = FXFILL_ALTERNATE;
        path->m_bStroke = true;
        path->CalcBoundingBox();
        // The raw pointer is kept because Append takes the ownership, while the shape still has to
        // be made for this object.
        CPDF_PathObject* raw = path.get();
        const int at = enginePage->GetPageObjectList()->Append(std::move(path));
        PDFShape* shape = CreatePageObjectShape(raw, page.PageBox(), page.LargeGrips(), page.Zoom(), page.Rotation());
        if (!shape)
            continue;
        // Outline and inside get the same colour, so the stroked path shows no separate border.
        shape->SetPathColors(fill, fill);
        shape->UpdateBounds();
        shape->SetSelected(true);
        // The shape goes to the index its object got, which keeps shapes and page objects in the
        // same order.
        shapes.insert(at, shape);
        added = true;
    }
    if (added)
        page.OverlaysDrawn();
    return added;
}

}  // namespace

void RedactionPage::PlaceOverlayShape(PDFShape* shape, int position) {
    // The position counts page objects, not shapes, so it is limited to the end of the list:
    // position 7 in a list of 5 shapes inserts at 5.
    Shapes().insert(std::min(position, int(Shapes().size())), shape);
}

RedactionOutcome ApplyPageRedactions(RedactionPage& page, QFontSubset* overlayContext) {
    RedactionOutcome outcome;
    CPDF_Page* enginePage = page.EnginePage();
    if (!enginePage)
        return outcome;
    QList<PDFShape*>& shapes = page.Shapes();
    // Flags left from earlier work would be taken for shapes under a mark and removed at the end,
    // so all are cleared first.
    for (PDFShape* shape : shapes)
        shape->SetMarked(false);
    // The area cuts what a mark touches but does not cover; an object it cannot cut goes whole.
    std::unique_ptr<RedactionArea> cutter = CreateRedactionArea(enginePage, page.Document());
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* mark = shapes[i];
        if (!mark->IsRedaction())
            continue;
        outcome.marks = true;
        // The mark is flagged too, so it leaves the page together with what it covers.
        mark->SetMarked(true);
        const CFX_FloatRect area = ShapePageRect(mark);
        cutter->SetRect(area);
        for (int j = 0; j < shapes.size(); ++j) {
            PDFShape* shape = shapes[j];
            // Marks do not act on each other, and a shape already bound to go needs no cutting. A
            // shape that was only cut stays unflagged, so a second mark can cut it again.
            if (shape->IsRedaction() || shape->IsMarked())
                continue;
            const CFX_FloatRect bounds = ShapePageRect(shape);
            if (!FloatRectsOverlap(bounds, area))
                continue;
            // Annotations are not cut: one that overlaps the mark at all goes whole. With a mark
            // from (100,100) to (200,200), a page object from (120,120) to (180,140) is flagged
            // here, while one from (150,150) to (250,170) goes on to the cutter.
            if (shape->IsAnnotation() || area.Contains(bounds)) {
                shape->SetMarked(true);
                continue;
            }
            // The list does not change inside these loops, so j names the same shape in both
            // hooks. Each of the three results below calls AfterCut once, which lets a page pair
            // the two calls.
            page.BeforeCut(j);
            // Untouched objects (a box that meets the mark, glyphs that do not) stay as they are.
            switch (cutter->Apply(shape)) {
            case RedactionResult::Cut:
                shape->UpdateBounds();
                page.AfterCut(j, true);
                ++outcome.steps;
                break;
            case RedactionResult::NothingLeft:
                // Only flagged here, and counted as part of the removal rather than as a step of
                // its own.
                shape->SetMarked(true);
                page.AfterCut(j, false);
                break;
            case RedactionResult::Untouched:
                page.AfterCut(j, false);
                break;
            }
        }
    }
    // All overlays together count as one step. Two cuts, the overlays of three marks and the
    // removal therefore give 2 + 1 + 1 = 4 steps.
    if (DrawRedactionOverlays(page, overlayContext))
        ++outcome.steps;
    // This hook runs on a page without marks too, so an override must cope with nothing having
    // changed.
    page.BeforeRemoval();
    if (!outcome.marks)
        return outcome;
    // The indexes are collected only now because each overlay may have moved the shapes behind it:
    // an overlay inserted at 2 pushes a mark from 2 to 3. Walking forward gives the ascending
    // order RemoveShapes expects.
    QList<int> doomed;
    for (int i = 0; i < shapes.size(); ++i)
        if (shapes[i]->IsMarked())
            doomed.append(i);
    // The fields are cleared while the widgets still exist, since the field is reached through the
    // widget's annotation.
    for (int i : doomed)
        if (shapes[i]->IsWidget())
            ClearValueOfSharedField(shapes[i]->GetAnnot());
    page.RemoveShapes(doomed);
    ++outcome.steps;
    return outcome;
}

PDFShape* MakeRedactionTextOverlay(RedactionPage& page, const CFX_FloatRect& r, QFontSubset* overlayContext,
                                   int* position) {
    GlobalSettings* s = GlobalSettings::Instance();
    const QString text = GlobalSettings::GetRedactedText(s);
    CPDF_Document* document = page.Document();
    CPDF_Page* enginePage = page.EnginePage();
    if (!GlobalSettings::GetRedactedOverlayText(s) || text.isEmpty() || !document || !enginePage)
        return nullptr;
    // The overlay is laid out as the page is shown and turned back by the form's matrix.
    CFX_FloatRect ordered = r;
    // At scale 1.0 the mark's size is measured as the viewer sees it. On a page turned by a
    // quarter, a mark 200 wide and 50 high gives an area of about 50 by 200, so the text runs
    // along the reader's lines.
    ordered.Normalize();
    QRect shown;
    PdfToDeviceQRect(shown, ordered, 1.0, page.Rotation(), *page.PageBox());
    const QRectF area(0, 0, shown.width(), shown.height());
    if (area.isEmpty())
        return nullptr;
    auto resources = std::make_unique<CPDF_Dictionary>();
    QByteArray content;
    {
        // The device writes into content and resources through pointers. The braces end the
        // painter first and then the device, before either result is used below.
        PDFPaintDevice device(area.size().toSize(), area.toRect(), overlayContext, 1.0, &content, document,
                              resources.get(), nullptr);
        QPainter painter(&device);
        // Left wins when both left and right are set, and centre is used when neither is.
        QTextOption option(Qt::AlignVCenter | (GlobalSettings::GetRedactedAlignLeft(s)    ? Qt::AlignLeft
                                               : GlobalSettings::GetRedactedAlignRight(s) ? Qt::AlignRight
                                                                                          : Qt::AlignHCenter));
        // Breaking inside words lets repeated or long text fill a narrow area line by line.
        option.setWrapMode(QTextOption::WrapAnywhere);
        QFont font(GlobalSettings::GetRedactedFontName(s));
        font.setPointSize(GlobalSettings::GetRedactedAutoSizeFont(s)
                              ? FittedFontSize(painter, font, area, text, option)
                              : std::max(1, int(GlobalSettings::GetRedactedFontSize(s))));
        painter.setFont(font);
        const QString drawn =
            GlobalSettings::GetRedactedRepeatText(s) ? RepeatedToFit(painter, area, text, option) : text;
        const QColor fill = GlobalSettings::GetRedactedAreaFillColor(s);
        // The rectangle comes first so that the text lies on top of it; the pen is then changed
        // because drawText takes its colour from the pen.
        painter.setPen(fill);
        painter.setBrush(fill);
        painter.drawRect(area);
        painter.setPen(GlobalSettings::GetRedactedFontColor(s));
        painter.drawText(area, drawn, option);
    }
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    auto bbox = std::make_unique<CPDF_Array>();
    for (double v : {0.0, 0.0, area.width(), area.height()})
        bbox->AddNumber(float(v));
    dict->SetAt("BBox", std::move(bbox));
    dict->SetAt("Matrix", CreateRotationMatrixArray(page.Rotation()));
    // Both raw pointers, here and for the stream, are taken before ownership moves on to the
    // dictionary and the document, because the form still needs them.
    CPDF_Dictionary* resourcesRaw = resources.get();
    dict->SetAt("Resources", std::move(resources));
    auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(content.constData()),
                                                size_t(content.size()), std::move(dict));
    CPDF_Stream* streamRaw = stream.get();
    document->AddIndirectObject(std::move(stream));
    auto form = std::make_unique<CPDF_FormObject>();
    form->DefaultStates();
    form->m_pForm = std::make_shared<CPDF_Form>(document, enginePage->m_pPageResources, streamRaw, resourcesRaw);
    form->m_pForm->ParseContent(nullptr, nullptr, nullptr, nullptr);
    form->CalcBoundingBox();
    CPDF_FormObject* raw = form.get();
    *position = enginePage->GetPageObjectList()->Append(std::move(form));
    auto* container = new PDFShape_Container(raw, page.PageBox(), page.LargeGrips(), page.Zoom(), page.Rotation());
    // The content was drawn from the origin, so the shape has to be moved to the corner measured
    // for the mark.
    container->MoveTo(QPointF(shown.topLeft()));
    container->SetSelected(true);
    return container;
}

void AdoptPageReplies(QList<PDFShape*>& shapes, QList<CPDFSDK_Annot*>& pending) {
    // A reply to a reply may come before the reply it answers: offer what is left until a round
    // hangs nothing more.
    bool progress = true;
    // Suppose C answers B, B answers A, and only A has a shape. If C comes first, the first round
    // hangs B on A and the second finds a place for C. Each further round needs at least one
    // adoption, so the loop ends even when replies answer nothing on this page.
    while (progress && !pending.isEmpty()) {
        progress = false;
        for (int i = 0; i < pending.size();) {
            CPDF_Dictionary* irt = pending[i]->GetAnnotDict()->GetDictBy("IRT");
            // Zero stands for a missing or unnumbered target; such a reply matches no shape and
            // stays in pending.
            const FX_DWORD target = irt ? irt->GetObjNum() : 0;
            bool adopted = false;
            for (PDFShape* shape : shapes) {
                if (target && shape->IsAnnotation() && shape->ContainsAnnot(target)) {
                    static_cast<AnnotShape*>(shape)->AdoptReply(pending[i]);
                    adopted = true;
                    break;
                }
            }
            // After a removal the next reply moves to index i, so i advances only when nothing was
            // taken out.
            if (adopted) {
                pending.removeAt(i);
                progress = true;
            } else {
                ++i;
            }
        }
    }
}

void DeletePageReplies(AnnotShape* shape, CPDFSDK_PageView* view) {
    if (!shape || !view)
        return;
    // Takes the first reply each time because RemoveReply shortens the list. The reply's own
    // replies are deleted before it, as they are reached through it.
    while (shape->GetReplyCount() > 0) {
        AnnotShape* reply = shape->GetReply(0);
        DeletePageReplies(reply, view);
        const FX_DWORD objNum = reply->GetObjNum();
        if (objNum) {
            shape->RemoveReply(objNum, view);
        } else {
            // A reply without an object number cannot be named: it goes with the tree alone.
            break;
        }
    }
}
