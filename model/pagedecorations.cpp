/*
 * Places, matches, removes and temporarily rescales the decoration form objects in a page's object
 * list. Geometry is worked out in a space with its origin top left and y down: DisplayMatrix leads
 * there, and its inverse leads back wherever a matrix is stored. The functions that walk the list
 * or insert into it parse the page first, because they need its objects loaded. DecorationKey
 * joins a stamp and a kind digit, and DecorationMatches takes the same string apart, so the two
 * must change together.
 */
#include "model/pagedecorations.h"

#include <algorithm>
#include <cmath>

#include "model/decorationobjects.h"
#include "model/headerfootermacros.h"
#include "model/watermarkoptions.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_stream.h"

namespace {

// Page space to the page as shown: origin top left, y down, one unit a point.
CFX_Matrix DisplayMatrix(const CPDF_Page* page) {
    CFX_Matrix m = page->GetPageMatrix();
    // Flips y about the page height: on a page 800 high, y = 800 becomes 0 and y = 0 becomes 800.
    m.Concat(CFX_Matrix(1, 0, 0, -1, 0, page->GetPageHeight()));
    return m;
}

// The box is in form space, before the object's matrix. The stream's own BBox wins; without one
// the box comes from the content, and without a form it is empty, which makes the placement skip
// its scaling.
CFX_FloatRect FormBox(const CPDF_FormObject* form) {
    const CPDF_Stream* stream = form->m_pForm ? form->m_pForm->GetFormStream() : nullptr;
    const CPDF_Dictionary* dict = stream ? stream->GetDict() : nullptr;
    if (dict && dict->GetArrayBy("BBox"))
        return dict->GetRectBy("BBox");
    return form->m_pForm ? form->m_pForm->CalcBoundingBox() : CFX_FloatRect();
}

void EnsureParsed(CPDF_Page* page) {
    if (!page->IsParsed())
        page->ParseContent();
}

// One-way: asking for headers also finds Bates boxes, but asking for Bates boxes does not find
// headers.
bool KindMatches(int objectKind, int kind) {
    return objectKind == kind || (kind == CPDF_FormObject::kHeader && objectKind == CPDF_FormObject::kBatesN);
}

}  // namespace

// Builds one matrix step by step: form to shown page, turn, scale, shift, then back to page space.
// Each Concat applies after the earlier ones, so the order matters: the box is measured again
// after turning and scaling, and alignment uses that final size.
int PlaceFormObjectOnPage(CPDF_Page* page, std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                          const DecorationPlacement* placement, const QRectF* target, double referenceLine) {
    if (!page || !form)
        return -1;
    EnsureParsed(page);
    const float pageWidth = page->GetPageWidth(), pageHeight = page->GetPageHeight();
    const CFX_Matrix display = DisplayMatrix(page);
    // Form space to the page as shown. The object's matrix holds the form's own Matrix (the page
    // rotation) and any turn of its source; where it stood so far does not matter.
    CFX_Matrix m = form->m_FormMatrix;
    m.Concat(display);
    const CFX_FloatRect formBox = FormBox(form.get());

    if (placement && placement->rotation % 360 != 0) {
        const double a = placement->rotation * M_PI / 180.0;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        // y points down here, so this turns the decoration counter-clockwise as seen.
        m.Concat(CFX_Matrix(c, -s, s, c, 0, 0));
    }
    CFX_FloatRect box = m.TransformRect(formBox);
    if (placement && box.Width() > 0 && box.Height() > 0) {
        // Zero means keep the natural size. Relative scale takes precedence; the file scale counts
        // only when a target is given and it differs from 100.
        int percent = 0;
        if (placement->relativeScale)
            percent = placement->scale;
        else if (target && placement->fileScale != 100)
            percent = placement->fileScale;
        if (percent > 0) {
            // The smaller ratio keeps the proportions and fits both limits. A 200 x 100 box at 50
            // percent of a 600 x 800 page gets min(300/200, 400/100) = 1.5 and becomes 300 x 150.
            const float s = std::min(pageWidth * percent / 100.0f / box.Width(),
                                     pageHeight * percent / 100.0f / box.Height());
            m.Concat(CFX_Matrix(s, 0, 0, s, 0, 0));
            box = m.TransformRect(formBox);
        }
    }
    // In display space box.bottom is the visual top edge.
    float x = box.left, y = box.bottom;
    const float w = box.Width(), h = box.Height();
    if (placement) {
        // With a page 600 wide, a box 300 wide and a distance of 10, x is 10 at the left, 160 when
        // centred and 290 at the right. When centred, a positive distance shifts right or down.
        const float hd = float(placement->horizontalDistance), vd = float(placement->verticalDistance);
        x = placement->horizontalAlignment == 0 ? hd
            : placement->horizontalAlignment == 2 ? pageWidth - hd - w
                                                  : (pageWidth - w) / 2 + hd;
        y = placement->verticalAlignment == 0 ? vd
            : placement->verticalAlignment == 2 ? pageHeight - vd - h
                                                : (pageHeight - h) / 2 + vd;
    } else if (point) {
        x = float(point->x());
        // A reference line at 700 and a box 20 high give y = 680, so the lower edge rests on the
        // line.
        y = referenceLine >= 0 ? float(referenceLine) - h : float(point->y());
    }
    // Shifts by the difference between the wanted and the current corner, so wherever the object
    // stood before cancels out. The inverse must come last, as the stored matrix has to end in
    // page space.
    m.Concat(CFX_Matrix(1, 0, 0, 1, x - box.left, y - box.bottom));
    m.Concat(display.GetInverse());
    form->m_FormMatrix = m;
    // Refreshes the object's box after the matrix change; DecorationBoxPosition reads that box.
    form->CalcBoundingBox();

    CPDF_PageObjectList* list = page->GetPageObjectList();
    if (placement && placement->behindPage) {
        // Moving the pointer into the list empties the caller's; only the early return of -1
        // leaves the form with the caller.
        list->InsertAtHead(std::move(form));
        return 0;
    }
    return list->Append(std::move(form));
}

int DecorationBoxPosition(CPDF_Page* page, const CPDF_FormObject* form) {
    if (!page || !form)
        return -1;
    // Only the centre of the box decides. On a page 600 x 800, a centre shown at (450, 700) is in
    // column 2 of the lower half, so the result is 5; a centre exactly on a boundary goes to the
    // right or lower side.
    const CFX_FloatRect box = DisplayMatrix(page).TransformRect(form->GetBBox());
    const float cx = (box.left + box.right) / 2, cy = (box.bottom + box.top) / 2;
    const float third = page->GetPageWidth() / 3;
    const int column = cx < third ? 0 : cx < 2 * third ? 1 : 2;
    return (cy < page->GetPageHeight() / 2 ? 0 : 3) + column;
}

bool DecorationMatches(CPDF_Page* page, const CPDF_FormObject* form, int position, const QString& key, int kind) {
    if (!form)
        return false;
    const int objectKind = form->GetDecorationKind();
    if (!KindMatches(objectKind, kind))
        return false;
    // A key overrides the position, which is then ignored. The exact kind comparison keeps a
    // header and a Bates box with the same stamp apart, although KindMatches lets both through for
    // a header request.
    if (!key.isEmpty()) {
        const QString stamp = key.left(key.size() - 1);
        const int keyKind = key.right(1).toInt();
        return DecorationLastModified(form) == stamp && objectKind == keyKind;
    }
    return position < 0 || DecorationBoxPosition(page, form) == position;
}

int RemovePageDecorations(CPDF_Page* page, int position, const QString& key, int kind) {
    if (!page)
        return 0;
    EnsureParsed(page);
    CPDF_PageObjectList* list = page->GetPageObjectList();
    int removed = 0;
    // Runs backwards so that removing an object does not shift the indexes still to be visited.
    for (int i = list->GetCount() - 1; i >= 0; --i) {
        CPDF_PageObject* object = list->GetObjectAt(i);
        if (object && object->IsForm() &&
            DecorationMatches(page, static_cast<CPDF_FormObject*>(object), position, key, kind)) {
            list->RemoveAt(i);
            ++removed;
        }
    }
    return removed;
}

bool PageHasDecoration(CPDF_Page* page, int kind) {
    if (!page)
        return false;
    EnsureParsed(page);
    for (const auto& object : *page->GetPageObjectList())
        if (object && object->IsForm() &&
            KindMatches(static_cast<const CPDF_FormObject*>(object.get())->GetDecorationKind(), kind))
            return true;
    return false;
}

namespace {

bool KeepsPrintPosition(const CPDF_FormObject* form) {
    const CPDF_Stream* stream = form->m_pForm ? form->m_pForm->GetFormStream() : nullptr;
    const CPDF_Dictionary* dict = stream ? stream->GetDict() : nullptr;
    if (!dict || CPDF_FormObject::DecorationKindOf(dict) != CPDF_FormObject::kWatermark)
        return false;
    const CPDF_Dictionary* tag = dict->GetDictBy("PieceInfo")->GetDictBy("ADBE_CompoundType");
    return tag->GetBooleanBy("KeepPrintPosition");
}

}  // namespace

KeptPrintWatermarks::KeptPrintWatermarks(CPDF_Page* page, const QSizeF& target, double scale) : page_(page) {
    // Written as !(x > 0) so that NaN is refused too. Every early return leaves saved_ empty,
    // which makes the destructor do nothing, even for a null page.
    if (!page || !(scale > 0) || target.isEmpty() || !(page->GetPageWidth() > 0) || !(page->GetPageHeight() > 0))
        return;
    EnsureParsed(page);
    // Example: a page 600 wide drawn 1200 pixels wide has scale 2; with a wanted scale of 4, kx is
    // 2 and the watermark doubles in width.
    const double kx = scale / (target.width() / page->GetPageWidth());
    const double ky = scale / (target.height() / page->GetPageHeight());
    if (qAbs(kx - 1) < 1e-4 && qAbs(ky - 1) < 1e-4)
        return;
    const CFX_Matrix display = DisplayMatrix(page);
    const CFX_Matrix back = display.GetInverse();
    for (const auto& object : *page->GetPageObjectList()) {
        if (!object || !object->IsForm())
            continue;
        auto* form = static_cast<CPDF_FormObject*>(object.get());
        if (!KeepsPrintPosition(form))
            continue;
        // The original matrix is saved before the change. Only a plain pointer to the form is
        // kept, so the page and these objects must outlive this instance.
        saved_.append({form, form->m_FormMatrix});
        // Page space to the page as shown, scaled there about the watermark's centre, and back.
        const CFX_FloatRect box = display.TransformRect(form->GetBBox());
        const float cx = (box.left + box.right) / 2, cy = (box.bottom + box.top) / 2;
        CFX_Matrix change = display;
        change.Concat(CFX_Matrix(1, 0, 0, 1, -cx, -cy));
        change.Concat(CFX_Matrix(float(kx), 0, 0, float(ky), 0, 0));
        change.Concat(CFX_Matrix(1, 0, 0, 1, cx, cy));
        change.Concat(back);
        form->m_FormMatrix.Concat(change);
        form->CalcBoundingBox();
    }
    if (!saved_.isEmpty())
        page->ClearRenderCache();
}

KeptPrintWatermarks::~KeptPrintWatermarks() {
    if (saved_.isEmpty())
        return;
    // Puts back the saved matrices rather than applying an inverse scale, so no rounding error
    // builds up over repeated drawing.
    for (const Saved& saved : saved_) {
        saved.form->m_FormMatrix = saved.matrix;
        saved.form->CalcBoundingBox();
    }
    page_->ClearRenderCache();
}

QString DecorationKey(const CPDF_FormObject* form) {
    return form ? DecorationLastModified(form) + QString::number(form->GetDecorationKind()) : QString();
}

void CollectPageHeaderFooterEntries(CPDF_Page* page, int pageIndex, HeaderFooterEntries& entries) {
    if (!page)
        return;
    EnsureParsed(page);
    for (const auto& object : *page->GetPageObjectList()) {
        if (!object || !object->IsForm())
            continue;
        const auto* form = static_cast<const CPDF_FormObject*>(object.get());
        const int kind = form->GetDecorationKind();
        if (kind != CPDF_FormObject::kHeader && kind != CPDF_FormObject::kBatesN)
            continue;
        const QString key = DecorationKey(form);
        auto it = entries.find(key);
        // The settings are parsed only for the first box seen with this key; later boxes and pages
        // just add their page index.
        if (it == entries.end()) {
            ManageHeaderData data;
            data.kind = kind;
            ReadHeaderFooterXml(data.definition, QString::fromUtf8(DecorationSettings(form)));
            for (int box = 0; box < 6; ++box) {
                QString& text = data.definition.GetText(box);
                // Keeps a text only if having a Bates macro agrees with the kind, so a definition
                // mixing both is split between its two entries.
                if (ContainsBatesNumber(text) != (kind == CPDF_FormObject::kBatesN))
                    text.clear();
            }
            it = entries.insert(key, data);
        }
        QList<int>& pages = it->pages;
        // Several boxes of one application can sit on the same page, so the index is added once.
        if (!pages.contains(pageIndex)) {
            pages.append(pageIndex);
            std::sort(pages.begin(), pages.end());
        }
    }
}
