/*
 * Builds and runs the live annotation list of one page. Loading turns the page's /Annots
 * dictionaries into wrapper objects, making widgets of those that have a control in the form and
 * registering them with the form by dictionary. Drawing and hit-testing both walk that list,
 * forward to paint and backward to find the topmost widget. Mouse and key events are turned into
 * calls on the document's form filler, steered by two raw pointers into the list, the captured and
 * the hovered annotation. These must be cleared whenever their annotation goes, and the document
 * is told of an annotation's end while the object still exists. Focus is held by the document, not
 * here, so a view first checks that the focused annotation is its own.
 */
#include "engine/forms/cpdfsdk_pageview.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/doc/cpdf_annot.h"
#include "engine/forms/cffl_formfiller.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfxfa_document.h"
#include "engine/page/cpdf_graphicstates.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/render/cpdf_rendercontext.h"
#include "engine/render/fx_renderdevice.h"

namespace {

// Annotations read from one page at most.
constexpr int kMaxViewPageAnnots = 10000;

// RT counts as "R" when absent, so an annotation with IRT alone is a reply, while one with RT
// "Group" is not. Popups are exempt even when they carry IRT.
bool IsReply(const CPDF_Dictionary* dict) {
    return dict->KeyExist("IRT") && dict->GetStringBy("RT", "R") == "R" && dict->GetStringBy("Subtype") != "Popup";
}

// The appearance stream to draw: the down one while pressed (when it exists), else normal.
CPDF_Stream* WidgetAppearance(const CPDF_Dictionary* annot, bool pressed) {
    const CPDF_Dictionary* ap = annot->GetDictBy("AP");
    if (!ap)
        return nullptr;
    CPDF_Object* entry = nullptr;
    if (pressed)
        entry = ap->GetDirectObjectBy("D");
    // Falls back to N only when D is missing altogether. A D that exists but has no stream for the
    // current state gives null, not the normal appearance.
    if (!entry)
        entry = ap->GetDirectObjectBy("N");
    if (!entry)
        return nullptr;
    if (entry->IsStream())
        return static_cast<CPDF_Stream*>(entry);
    // A dictionary here holds one stream per state, and AS names the one to use: with AS "Yes" the
    // stream under "Yes" is drawn. Without AS no state can be chosen, so nothing is drawn.
    if (entry->IsDictionary()) {
        CFX_ByteString state = annot->GetStringBy("AS");
        return state.IsEmpty() ? nullptr : entry->GetDict()->GetStreamBy(state);
    }
    return nullptr;
}

// One maker for the whole process, shared by the views of every document; null until
// SetImageFormMaker is called.
CPDFSDK_PageView::ImageFormMaker g_ImageFormMaker = nullptr;

}  // namespace

CPDFSDK_PageView::CPDFSDK_PageView(CPDFSDK_Document* doc, CPDF_Page* page) : m_pSDKDoc(doc), m_pPage(page) {}

void CPDFSDK_PageView::SetImageFormMaker(ImageFormMaker maker) {
    g_ImageFormMaker = maker;
}

CPDF_Stream* CPDFSDK_PageView::AddImageFormXObject(const CFX_WideString& path) {
    if (!g_ImageFormMaker || !m_pSDKDoc || !m_pSDKDoc->GetPDFDocument())
        return nullptr;
    return g_ImageFormMaker(m_pSDKDoc->GetPDFDocument(), path, 0);
}

// The document is told first, in the body, because the list and its annotations are destroyed only
// after the body ends.
CPDFSDK_PageView::~CPDFSDK_PageView() {
    for (auto& annot : m_Annots)
        m_pSDKDoc->OnAnnotDeleted(annot.get());
}

// Finds the index by comparing page dictionaries, so it follows the current page order but costs a
// walk over the pages on each call. Gives -1 when the page is not, or no longer, in the document.
int CPDFSDK_PageView::GetPageIndex() const {
    CPDF_Document* doc = m_pSDKDoc->GetPDFDocument();
    const CPDF_Dictionary* dict = m_pPage ? m_pPage->GetPageDict() : nullptr;
    if (!doc || !dict)
        return -1;
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        if (doc->GetPage(i) == dict)
            return i;
    }
    return -1;
}

// Pointers got earlier from GetAnnot, GetAnnotByDict or AddAnnot are dangling after this call, as
// the old annotations are destroyed even when the page then turns out to have no dictionary.
void CPDFSDK_PageView::LoadPageViewAnnotations() {
    for (auto& annot : m_Annots)
        m_pSDKDoc->OnAnnotDeleted(annot.get());
    m_Annots.clear();
    m_pCaptured = m_pHover = nullptr;
    CPDF_Document* doc = m_pSDKDoc->GetPDFDocument();
    CPDF_Dictionary* pageDict = m_pPage ? m_pPage->GetPageDict() : nullptr;
    if (!doc || !pageDict)
        return;
    CPDFSDK_InterForm* form = m_pSDKDoc->GetInterForm();
    // Runs before the loop, because GetControlByDict there decides which dictionaries become
    // widgets.
    form->GetInterForm()->FixPageFields(pageDict);
    int xfaType = 0;
    const bool staticXFA = CPDF_GetXFAType(doc, &xfaType) && xfaType == DOCTYPE_STATIC_XFA;

    // Stays set until the end of the function, covering the appearance pass as well. A return
    // added in between would have to reset it.
    m_pSDKDoc->SetLoadingAnnots(true);
    std::vector<CPDFSDK_Widget*> regenerate;
    if (CPDF_Array* annots = pageDict->GetArrayBy("Annots")) {
        // A dictionary listed twice gets one annotation. The form's map is keyed by dictionary, so
        // a second widget for it would compete for the same entry.
        std::set<const CPDF_Dictionary*> seen;
        // The limit counts entries of the array, including those skipped as duplicates or
        // non-dictionaries.
        for (int i = 0; i < annots->GetCount() && i < kMaxViewPageAnnots; ++i) {
            CPDF_Dictionary* dict = annots->GetDictAt(i);
            if (!dict || !seen.insert(dict).second)
                continue;
            auto* annot = new CPDF_Annot(dict, doc);
            std::unique_ptr<CPDFSDK_Annot> sdk;
            // A Widget annotation for which the form has no control falls to the else branch below
            // and is kept as a plain annotation, without an entry in the form's map.
            CPDF_FormControl* control =
                annot->GetSubtype() == "Widget" ? form->GetInterForm()->GetControlByDict(dict) : nullptr;
            if (control) {
                auto widget = std::make_unique<CPDFSDK_Widget>(annot, this, form);
                form->AddMap(control, widget.get());
                if (staticXFA)
                    widget->SetXFADoubled(true);
                // Only noted here: OnFormat can run scripts, so it waits until the page's widgets
                // are all listed and mapped. The raw pointer stays good because moving the
                // unique_ptr does not move the widget.
                if (form->GetInterForm()->AsksForNewAppearance(dict, control))
                    regenerate.push_back(widget.get());
                sdk = std::move(widget);
            } else {
                sdk = std::make_unique<CPDFSDK_Annot>(annot, this);
            }
            // Replies stay in the list and can be found by index or dictionary, but the visibility
            // tests in drawing and hit-testing pass over them.
            if (IsReply(dict))
                sdk->SetVisible(false);
            m_Annots.push_back(std::move(sdk));
        }
    }
    // Widgets saved without an appearance (or in a form asking for new ones) show their
    // values: their appearance is made now, without marking the document changed.
    for (CPDFSDK_Widget* widget : regenerate) {
        CPDF_FormField* field = widget->GetFormField();
        if (!field)
            continue;
        bool formatted = false;
        // The returned text counts only when formatted comes back true; otherwise null is passed
        // on and the text is dropped.
        CFX_WideString text = form->OnFormat(field, 0, &formatted);
        widget->ResetAppearance(formatted ? &text : nullptr, false);
    }
    m_pSDKDoc->SetLoadingAnnots(false);
}

CPDFSDK_Annot* CPDFSDK_PageView::GetAnnot(int index) const {
    return index >= 0 && index < CountAnnots() ? m_Annots[static_cast<size_t>(index)].get() : nullptr;
}

CPDFSDK_Annot* CPDFSDK_PageView::GetAnnotByDict(const CPDF_Dictionary* dict) const {
    for (auto& annot : m_Annots) {
        if (annot->GetAnnotDict() == dict)
            return annot.get();
    }
    return nullptr;
}

// A dictionary with object number 0 must be a heap object that nobody else owns, as the document
// takes it over. One that already has a number is only referred to.
CPDFSDK_Annot* CPDFSDK_PageView::AddAnnot(CPDF_Dictionary* annotDict) {
    CPDF_Document* doc = m_pSDKDoc->GetPDFDocument();
    CPDF_Dictionary* pageDict = m_pPage ? m_pPage->GetPageDict() : nullptr;
    if (!doc || !pageDict || !annotDict)
        return nullptr;
    CPDF_Array* annots = pageDict->GetArrayBy("Annots");
    if (!annots) {
        pageDict->SetAt("Annots", std::make_unique<CPDF_Array>());
        // Fetched again because SetAt has taken over the new array.
        annots = pageDict->GetArrayBy("Annots");
    }
    // /Annots gets a reference, which needs an object number, so a new dictionary is registered
    // with the document first.
    if (annotDict->GetObjNum() == 0)
        doc->AddIndirectObject(std::unique_ptr<CPDF_Object>(annotDict));
    annots->Add(std::make_unique<CPDF_Reference>(doc, annotDict->GetObjNum()));
    if (!annotDict->KeyExist("P"))
        annotDict->SetAtReference("P", doc, pageDict);
    CPDFSDK_InterForm* form = m_pSDKDoc->GetInterForm();
    // A new widget that is its own field joins the form's field tree, as other readers find
    // fields only there.
    if (annotDict->GetNameBy("Subtype") == "Widget" &&
        (annotDict->GetDictBy("Parent") || annotDict->KeyExist("FT") || annotDict->KeyExist("T")))
        form->GetInterForm()->AddNewField(annotDict);
    // Comes after the field has joined the tree and before the control lookup, whose result
    // decides between a widget and a plain annotation.
    form->GetInterForm()->FixPageFields(pageDict);
    auto* annot = new CPDF_Annot(annotDict, doc);
    std::unique_ptr<CPDFSDK_Annot> sdk;
    if (CPDF_FormControl* control = form->GetInterForm()->GetControlByDict(annotDict)) {
        auto widget = std::make_unique<CPDFSDK_Widget>(annot, this, form);
        form->AddMap(control, widget.get());
        sdk = std::move(widget);
    } else {
        sdk = std::make_unique<CPDFSDK_Annot>(annot, this);
    }
    m_Annots.push_back(std::move(sdk));
    m_pSDKDoc->SetChangeMark();
    return m_Annots.back().get();
}

namespace {

// Whether a page other than `own` lists the object in its annotations.
bool ListedOnOtherPage(CPDF_Document* doc, const CPDF_Dictionary* own, unsigned objnum) {
    // Compares the object numbers of references, so an annotation written directly into another
    // page's array is not matched. Walks the lists of the whole document until a match, which is
    // acceptable for a deletion but not for drawing.
    for (int p = 0; p < doc->GetPageCount(); ++p) {
        const CPDF_Dictionary* page = doc->GetPage(p);
        const CPDF_Array* annots = page && page != own ? page->GetArrayBy("Annots") : nullptr;
        for (int i = 0; annots && i < int(annots->GetCount()); ++i) {
            const CPDF_Object* entry = annots->GetElement(i);
            const CPDF_Reference* ref = entry ? entry->AsReference() : nullptr;
            if (ref && ref->GetRefObjNum() == objnum)
                return true;
        }
    }
    return false;
}

}  // namespace

// Returns false, changing nothing, for an annotation that is not in this view's list. After true
// the caller's pointer is dangling.
bool CPDFSDK_PageView::DeleteAnnot(CPDFSDK_Annot* annot) {
    auto it = std::find_if(m_Annots.begin(), m_Annots.end(), [&](auto& a) { return a.get() == annot; });
    if (it == m_Annots.end())
        return false;
    CPDF_Document* doc = m_pSDKDoc->GetPDFDocument();
    CPDF_Dictionary* dict = annot->GetAnnotDict();
    CPDF_Dictionary* pageDict = m_pPage ? m_pPage->GetPageDict() : nullptr;
    if (pageDict) {
        if (CPDF_Array* annots = pageDict->GetArrayBy("Annots")) {
            // Goes backward so that a removal does not shift entries still to be looked at, and
            // does not stop at the first match: from [A B A], deleting A leaves [B].
            for (int i = annots->GetCount() - 1; i >= 0; --i) {
                if (annots->GetDictAt(i) == dict)
                    annots->RemoveAt(i);
            }
        }
    }
    CPDFSDK_InterForm* form = m_pSDKDoc->GetInterForm();
    // The widget leaves its field's kids (or the form's fields), and so does a field it leaves
    // without widgets: no list names the object deleted below.
    if (annot->IsWidget() && dict)
        CPDF_InterForm::DetachFromFieldTree(form->GetInterForm()->GetFormDict(), dict);
    if (m_pCaptured == annot)
        m_pCaptured = nullptr;
    if (m_pHover == annot)
        m_pHover = nullptr;
    // The order matters from here: the document hears of the deletion while the annotation is
    // alive, the object number is read before anything is freed, and only then does the list entry
    // go.
    m_pSDKDoc->OnAnnotDeleted(annot);
    unsigned objnum = dict ? dict->GetObjNum() : 0;
    m_Annots.erase(it);
    // Reads the fields anew from the tree the widget has just left, before its dictionary is
    // deleted below. Control pointers taken before this call must not be used after it.
    form->GetInterForm()->Reload();
    // An annotation that another page lists too stays: that page still shows it.
    if (doc && objnum && !ListedOnOtherPage(doc, pageDict, objnum))
        doc->DeleteIndirectObject(objnum);
    m_pSDKDoc->SetChangeMark();
    return true;
}

// Drawing goes forward through the list, so a later widget lies on top; searching from the end
// finds that one first where two overlap.
CPDFSDK_Widget* CPDFSDK_PageView::GetFXWidgetAtPoint(float x, float y) const {
    for (auto it = m_Annots.rbegin(); it != m_Annots.rend(); ++it) {
        CPDFSDK_Annot* annot = it->get();
        if (!annot->IsWidget() || !annot->IsVisible())
            continue;
        int flags = annot->GetFlags();
        if (flags & (ANNOTFLAG_HIDDEN | ANNOTFLAG_INVISIBLE | ANNOTFLAG_NOVIEW))
            continue;
        if (annot->GetRect().Contains(x, y))
            return static_cast<CPDFSDK_Widget*>(annot);
    }
    return nullptr;
}

// Null when the focus is on another page, which is what keeps key events and the focused field's
// drawing to a single view.
CPDFSDK_Annot* CPDFSDK_PageView::GetFocusAnnot() const {
    CPDFSDK_Annot* focus = m_pSDKDoc->GetFocusAnnot();
    return focus && focus->GetPageView() == this ? focus : nullptr;
}

bool CPDFSDK_PageView::SetFocusAnnot(CPDFSDK_Annot* annot, int flags) {
    return m_pSDKDoc->SetFocusAnnot(annot, flags);
}

bool CPDFSDK_PageView::KillFocusAnnot(int flags) {
    return m_pSDKDoc->KillFocusAnnot(flags);
}

// Works in layers: appearances are collected and rendered together, highlights are laid over them,
// and the focused field is drawn last. The saved device state brackets it all, so the early return
// must stay above SaveState.
void CPDFSDK_PageView::PageView_OnDraw(CFX_RenderDevice* device, const CFX_Matrix& pageToDevice, bool highlight,
                                       const FX_RECT& clip, bool widgetsOnly) {
    if (!device || !m_pPage)
        return;
    CPDFSDK_InterForm* form = m_pSDKDoc->GetInterForm();
    CFFL_FormFiller* filler = m_pSDKDoc->GetFormFiller();
    device->SaveState();
    // An empty clip rectangle means no extra clipping, not that nothing is drawn.
    if (clip.left < clip.right && clip.top < clip.bottom)
        device->SetClip_Rect(clip);
    CPDF_RenderContext context(m_pPage);
    // Owns the parsed appearances until Render has run, since the context is handed only plain
    // pointers to them.
    std::vector<std::unique_ptr<CPDF_Form>> forms;
    // Field highlights, drawn once the appearances are: a field's own opaque background would
    // hide a highlight laid under it.
    std::vector<std::pair<FX_RECT, uint32_t>> highlights;
    for (auto& annot : m_Annots) {
        if (!annot->IsVisible())
            continue;
        if (widgetsOnly && !annot->IsWidget())
            continue;
        if (annot->GetSubType() == "Popup")
            continue;
        int flags = annot->GetFlags();
        if (flags & (ANNOTFLAG_HIDDEN | ANNOTFLAG_NOVIEW))
            continue;
        CPDF_Dictionary* dict = annot->GetAnnotDict();
        // Page space throughout: the highlight and the appearance's placement both start from it.
        const CFX_FloatRect rect = annot->GetRect();
        if (rect.IsEmpty() || !dict)
            continue;
        if (!annot->IsWidget() && !dict->KeyExist("AP")) {
            if (flags & ANNOTFLAG_READONLY)
                continue;
            annot->GenerateMarkupAppearance();
        }
        // Stands before the appearance checks, so a widget that has no appearance to draw still
        // gets its highlight.
        if (annot->IsWidget() && highlight) {
            auto* widget = static_cast<CPDFSDK_Widget*>(annot.get());
            int type = widget->GetFieldType();
            if (form->IsNeedHighlight(type) && !widget->IsReadOnly()) {
                uint32_t bgr = form->GetHighlightColor(type);
                uint32_t required;
                if ((widget->GetFieldFlags() & FORMFLAG_REQUIRED) && form->GetRequiredHighlightColor(&required))
                    bgr = required;
                // The stored colour has red in its lowest byte: 0x00FFE4DD gives red 0xDD, green
                // 0xE4 and blue 0xFF.
                uint32_t argb = ArgbEncode(form->GetHighlightAlpha(), bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
                highlights.emplace_back(pageToDevice.TransformRect(rect).GetOutterRect(), argb);
            }
        }
        const bool pressed = annot->IsWidget() && filler->IsPressed(static_cast<CPDFSDK_Widget*>(annot.get()));
        CPDF_Stream* ap = WidgetAppearance(dict, pressed);
        if (!ap || !ap->GetDict())
            continue;
        CFX_FloatRect bbox = ap->GetDict()->GetRectBy("BBox");
        bbox.Normalize();
        CFX_Matrix formMatrix = ap->GetDict()->GetMatrixBy("Matrix");
        // The appearance's box is its BBox as changed by its own Matrix, and that box is then
        // fitted to the annotation's rectangle. With a BBox of 0 0 100 20, an identity Matrix and
        // a rectangle of 50 700 250 740, the fit scales by 2 both ways and moves by (50, 700), so
        // the corner (100, 20) lands on (250, 740).
        CFX_FloatRect box = formMatrix.TransformRect(bbox);
        if (box.IsEmpty())
            continue;
        CFX_Matrix fit;
        fit.MatchRect(rect, box);
        CFX_Matrix m = formMatrix;
        // Order counts: content passes through its own Matrix, then the fit into page space, and
        // last the page-to-device matrix added below.
        m.Concat(fit);
        auto apForm = std::make_unique<CPDF_Form>(m_pSDKDoc->GetPDFDocument(), m_pPage->m_pPageResources, ap,
                                                  m_pPage->m_pPageResources);
        CPDF_ParseOptions parse;
        apForm->ParseContent(nullptr, nullptr, nullptr, &parse, 0);
        m.Concat(pageToDevice);
        context.AppendLayer(apForm.get(), m);
        forms.push_back(std::move(apForm));
    }
    CPDF_RenderOptions options;
    context.Render(device, &options);
    // Multiplied over the drawn field: its background takes the colour, its dark text stays as
    // it is. A device without blending gets a frame of the colour round the field instead.
    for (const auto& highlight : highlights) {
        const FX_RECT& box = highlight.first;
        if (device->FillRect(&box, highlight.second, 0, nullptr, FXDIB_BLEND_MULTIPLY))
            continue;
        // The frame is made fully opaque, whatever the highlight alpha.
        const uint32_t frame = highlight.second | 0xFF000000u;
        // A sixth of the shorter side, held between 1 and 3 pixels: a height of 12 gives 2, 24
        // gives 4 cut to 3, and 5 gives 0 raised to 1.
        const int side = std::max(1, std::min(3, std::min(box.Width(), box.Height()) / 6));
        const FX_RECT edges[] = {FX_RECT(box.left, box.top, box.right, box.top + side),
                                 FX_RECT(box.left, box.bottom - side, box.right, box.bottom),
                                 FX_RECT(box.left, box.top, box.left + side, box.bottom),
                                 FX_RECT(box.right - side, box.top, box.right, box.bottom)};
        for (const FX_RECT& edge : edges)
            device->FillRect(&edge, frame);
    }
    // Comes after the highlights so that they do not tint what the filler draws, and before
    // RestoreState so that the clip still holds.
    if (CPDFSDK_Annot* focus = GetFocusAnnot())
        filler->Draw(device, pageToDevice, static_cast<CPDFSDK_Widget*>(focus));
    device->RestoreState(false);
}

bool CPDFSDK_PageView::OnLButtonDown(const CFX_PointF& point, int flags) {
    CFFL_FormFiller* filler = m_pSDKDoc->GetFormFiller();
    CPDFSDK_Annot* focus = GetFocusAnnot();
    // The focused field's popup is asked before the widgets, because it can lie over other widgets
    // that would otherwise take the click.
    if (focus && filler->PopupHitTest(point)) {
        m_pCaptured = focus;
        return filler->OnLButtonDown(static_cast<CPDFSDK_Widget*>(focus), point, flags);
    }
    CPDFSDK_Widget* widget = GetFXWidgetAtPoint(point.x, point.y);
    if (!widget) {
        // A press on empty page area ends the focus, yet returns false so the caller can still use
        // the click.
        m_pSDKDoc->KillFocusAnnot(flags);
        return false;
    }
    // Set before the filler is called: if handling the press deletes the widget, DeleteAnnot can
    // then clear the pointer.
    m_pCaptured = widget;
    return filler->OnLButtonDown(widget, point, flags);
}

bool CPDFSDK_PageView::OnLButtonUp(const CFX_PointF& point, int flags) {
    CFFL_FormFiller* filler = m_pSDKDoc->GetFormFiller();
    // The release goes to the annotation that took the press, even when the pointer has since left
    // it. Without a capture, the widget under the point gets it. The capture is dropped before the
    // filler runs, so it never outlasts one release.
    CPDFSDK_Annot* target = m_pCaptured;
    m_pCaptured = nullptr;
    if (!target)
        target = GetFXWidgetAtPoint(point.x, point.y);
    if (!target || !target->IsWidget())
        return false;
    return filler->OnLButtonUp(static_cast<CPDFSDK_Widget*>(target), point, flags);
}

bool CPDFSDK_PageView::OnLButtonDblClk(const CFX_PointF& point, int flags) {
    CPDFSDK_Widget* widget = GetFXWidgetAtPoint(point.x, point.y);
    if (!widget)
        return false;
    return m_pSDKDoc->GetFormFiller()->OnLButtonDblClk(widget, point, flags);
}

bool CPDFSDK_PageView::OnMouseMove(const CFX_PointF& point, int flags) {
    CFFL_FormFiller* filler = m_pSDKDoc->GetFormFiller();
    // During a drag the captured widget gets the moves wherever the pointer is, and the hover
    // state stands still until the button is released.
    if (m_pCaptured && m_pCaptured->IsWidget())
        return filler->OnMouseMove(static_cast<CPDFSDK_Widget*>(m_pCaptured), point, flags);
    CPDFSDK_Widget* widget = GetFXWidgetAtPoint(point.x, point.y);
    // Enter and exit are sent only when the widget under the pointer changes, the old one's exit
    // before the new one's enter. Moving onto empty page area sends just the exit.
    if (widget != m_pHover) {
        if (m_pHover && m_pHover->IsWidget())
            filler->OnMouseExit(static_cast<CPDFSDK_Widget*>(m_pHover), flags);
        m_pHover = widget;
        if (widget)
            filler->OnMouseEnter(widget, flags);
    }
    // Checked after the hover update, so a widget beneath the popup may still get its enter call,
    // while the move itself goes to the focused field.
    if (GetFocusAnnot() && filler->PopupHitTest(point))
        return filler->OnMouseMove(static_cast<CPDFSDK_Widget*>(GetFocusAnnot()), point, flags);
    return widget != nullptr;
}

bool CPDFSDK_PageView::OnKeyDown(int keyCode, int flags) {
    if (!GetFocusAnnot())
        return false;
    return m_pSDKDoc->GetFormFiller()->OnKeyDown(keyCode, flags);
}

// Nothing is passed to the filler; the result only claims the key for a page that has the focus,
// in line with OnKeyDown.
bool CPDFSDK_PageView::OnKeyUp(int, int) {
    return GetFocusAnnot() != nullptr;
}

bool CPDFSDK_PageView::OnChar(int charCode, int flags) {
    if (!GetFocusAnnot())
        return false;
    return m_pSDKDoc->GetFormFiller()->OnChar(charCode, flags);
}

void CPDFSDK_PageView::UpdateRect(const CFX_FloatRect& rect) {
    m_pSDKDoc->GetEnv()->FFI_Invalidate(m_pPage, rect);
}
