/*
 * Holds the form-filling state of one document: its page views, the interactive form, the form
 * filler, the layer visibility context and the focused annotation. The form and the filler are
 * made on first request, page views on lookup. Focus changes go through the form filler, which may
 * refuse them, and a shared flag rejects nested changes while it is being asked. The focus pointer
 * is not owned, so it has to be cleared before its annotation or view disappears.
 */
#include "engine/forms/cpdfsdk_document.h"

#include "engine/doc/cpdf_occontext.h"
#include "engine/forms/cffl_formfiller.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"

namespace {
// Permission bits that allow changing the document: modify (4), annotations and forms (6),
// fill in (9).
constexpr unsigned kChangeBits = (1u << 3) | (1u << 5) | (1u << 8);
}  // namespace

CPDFSDK_Document::CPDFSDK_Document(CPDF_Document* doc, CPDFDoc_Environment* env) : m_pDocument(doc), m_pEnv(env) {
    // Every render of the document follows this context from now on (see GetOCContext).
    GetOCContext();
}

CPDFSDK_Document::~CPDFSDK_Document() {
    // Views hold widgets the filler and the form point at: drop the pointers first.
    m_pFocusAnnot = nullptr;
    m_pFormFiller.reset();
    m_PageViews.clear();
    // The form goes after the views, because their widgets keep a plain pointer to it.
    m_pInterForm.reset();
    // Takes back the shared context only if it is still this one; a context registered since then
    // by another owner stays.
    if (m_pOCContext && CPDF_GetSharedOCContext(m_pDocument) == m_pOCContext.get())
        CPDF_SetSharedOCContext(m_pDocument, nullptr);
}

CPDFSDK_InterForm* CPDFSDK_Document::GetInterForm() {
    if (!m_pInterForm)
        m_pInterForm = std::make_unique<CPDFSDK_InterForm>(this);
    return m_pInterForm.get();
}

CFFL_FormFiller* CPDFSDK_Document::GetFormFiller() {
    if (!m_pFormFiller)
        m_pFormFiller = std::make_unique<CFFL_FormFiller>(this);
    return m_pFormFiller.get();
}

CPDF_OCContext* CPDFSDK_Document::GetOCContext() {
    if (!m_pOCContext && m_pDocument) {
        m_pOCContext = std::make_unique<CPDF_OCContext>(m_pDocument, CPDF_OCContext::View);
        CPDF_SetSharedOCContext(m_pDocument, m_pOCContext.get());
    }
    return m_pOCContext.get();
}

unsigned CPDFSDK_Document::GetUserPermissions() const {
    return m_pDocument ? m_pDocument->GetUserPermissions() : 0;
}

CFX_WideString CPDFSDK_Document::RunScript(const CFX_WideString& script) {
    return m_pEnv->GetActionHandler()->RunScript(this, script);
}

CPDFSDK_PageView* CPDFSDK_Document::GetPageView(CPDF_Page* page, bool create) {
    if (!page)
        return nullptr;
    auto it = m_PageViews.find(page);
    if (it != m_PageViews.end())
        return it->second.get();
    // A page of another document gets no view.
    if (!create || page->GetDocument() != m_pDocument)
        return nullptr;
    auto view = std::make_unique<CPDFSDK_PageView>(this, page);
    CPDFSDK_PageView* raw = view.get();
    // The view is stored before its annotations load, so a lookup of the same page during loading
    // finds it and makes no second one.
    m_PageViews[page] = std::move(view);
    raw->LoadPageViewAnnotations();
    return raw;
}

CPDFSDK_PageView* CPDFSDK_Document::GetPageViewByIndex(int index) {
    if (!m_pDocument || index < 0 || index >= m_pDocument->GetPageCount())
        return nullptr;
    // Views are compared by page dictionary, so a view made over a different CPDF_Page object of
    // the same page is reused.
    const CPDF_Dictionary* dict = m_pDocument->GetPage(index);
    for (auto& entry : m_PageViews) {
        if (entry.first->GetPageDict() == dict)
            return entry.second.get();
    }
    // The host's page object is preferred; the own one serves when the host gives none.
    CPDF_Page* page = m_pEnv->FFI_GetPage(index);
    if (!page)
        page = GetOwnPage(index);
    return GetPageView(page, true);
}

CPDF_Page* CPDFSDK_Document::GetOwnPage(int index) {
    if (!m_pDocument || index < 0 || index >= m_pDocument->GetPageCount())
        return nullptr;
    auto it = m_OwnPages.find(index);
    if (it != m_OwnPages.end())
        return it->second.get();
    auto page = std::make_unique<CPDF_Page>(m_pDocument, m_pDocument->GetPage(index));
    CPDF_Page* raw = page.get();
    m_OwnPages[index] = std::move(page);
    return raw;
}

void CPDFSDK_Document::RemovePageView(CPDF_Page* page) {
    auto it = m_PageViews.find(page);
    if (it == m_PageViews.end())
        return;
    CPDFSDK_PageView* view = it->second.get();
    if (m_pFocusAnnot && m_pFocusAnnot->GetPageView() == view)
        KillFocusAnnot(0);
    // KillFocusAnnot can be refused, but the view is erased in any case, so the pointer is dropped
    // here.
    if (m_pFocusAnnot && m_pFocusAnnot->GetPageView() == view)
        m_pFocusAnnot = nullptr;
    m_PageViews.erase(it);
}

bool CPDFSDK_Document::SetFocusAnnot(CPDFSDK_Annot* annot, int flags) {
    if (m_bChangingFocus)
        return false;
    if (annot == m_pFocusAnnot)
        return true;
    // The old focus is given up before the new annotation is examined: a null or hidden target
    // returns false with the earlier focus already gone.
    if (m_pFocusAnnot && !KillFocusAnnot(flags))
        return false;
    if (!annot || !annot->IsWidget() || !annot->IsVisible())
        return false;
    m_bChangingFocus = true;
    bool ok = GetFormFiller()->OnSetFocus(static_cast<CPDFSDK_Widget*>(annot), flags);
    m_bChangingFocus = false;
    if (ok)
        m_pFocusAnnot = annot;
    return ok;
}

bool CPDFSDK_Document::KillFocusAnnot(int flags) {
    if (!m_pFocusAnnot)
        return true;
    if (m_bChangingFocus)
        return false;
    CPDFSDK_Annot* old = m_pFocusAnnot;
    m_bChangingFocus = true;
    bool ok = GetFormFiller()->OnKillFocus(static_cast<CPDFSDK_Widget*>(old), flags);
    m_bChangingFocus = false;
    // OnAnnotDeleted may have cleared the focus during the call, hence the comparison.
    if (ok && m_pFocusAnnot == old)
        m_pFocusAnnot = nullptr;
    return ok;
}

void CPDFSDK_Document::OnAnnotDeleted(CPDFSDK_Annot* annot) {
    if (m_pFocusAnnot == annot)
        m_pFocusAnnot = nullptr;
    if (annot->IsWidget()) {
        // Tests the member and not GetFormFiller(), so that a deletion creates no filler, even
        // while the document object is being destroyed.
        if (m_pFormFiller)
            m_pFormFiller->OnWidgetDeleted(static_cast<CPDFSDK_Widget*>(annot));
    }
}

void CPDFSDK_Document::SetChangeMark() {
    if (m_bLoadingAnnots)
        return;
    // One of the three bits is enough: permissions of 0x100 (fill in only) pass.
    if ((GetUserPermissions() & kChangeBits) == 0)
        return;
    m_bChangeMark = true;
    m_pEnv->FFI_OnChange();
}
