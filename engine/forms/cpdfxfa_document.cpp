/*
 * Detects whether a PDF carries an XFA form and wraps the document for the rest of the program.
 * The form kind comes from the catalog through CPDF_GetXFAType, which both the handle entry point
 * and RefreshDocType use. Loading caches that kind in the wrapper, and removing the XFA entries
 * reads it again, so the cached value follows the dictionaries. Page wrappers are created on
 * demand and owned by the document, while the SDK document comes from a factory shared by the
 * whole process and is held as a plain pointer.
 */
#include "engine/forms/cpdfxfa_document.h"

#include <atomic>

#include "engine/forms/cpdfxfa_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {
std::atomic<CPDFXFA_SDKDocumentFactory> g_SDKFactory{nullptr};
}

// Both pointers may be null. The XFA entry decides the result, so NeedsRendering without /AcroForm
// /XFA still gives false.
bool CPDF_GetXFAType(const CPDF_Document* doc, int* docType) {
    CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    CPDF_Dictionary* form = root ? root->GetDictBy("AcroForm") : nullptr;
    if (!form || !form->GetElementValue("XFA"))
        return false;
    if (docType)
        *docType = root->GetBooleanBy("NeedsRendering", false) ? DOCTYPE_DYNAMIC_XFA : DOCTYPE_STATIC_XFA;
    return true;
}

bool FPDF_HasXFAField(void* document, int* docType) {
    if (!document)
        return false;
    // The void pointer carries no type, so callers must pass one that was made from a
    // CFPDF_DocHandle pointer; the kind can only be checked after this cast.
    auto* handle = static_cast<CFPDF_DocHandle*>(document);
    CFPDF_DocHandle::Kind kind = handle->GetHandleKind();
    if (kind != CFPDF_DocHandle::kPDFDocument && kind != CFPDF_DocHandle::kXFADocument)
        return false;
    return CPDF_GetXFAType(handle->GetPDFDocument(), docType);
}

CPDFXFA_Document::CPDFXFA_Document(CPDF_Document* pdfDoc, CPDFXFA_App* app)
    : CFPDF_DocHandle(kXFADocument), m_pPDFDoc(pdfDoc), m_pApp(app) {}

// Pages are built from the PDF document's dictionaries, so they must go while m_pPDFDoc is still
// alive.
CPDFXFA_Document::~CPDFXFA_Document() {
    m_Pages.clear();
}

bool CPDFXFA_Document::LoadXFADoc(bool convertXFA) {
    if (!m_pPDFDoc)
        return false;
    m_bLoaded = true;
    RefreshDocType();
    if (convertXFA && m_DocType != DOCTYPE_PDF) {
        DowngradeToAcroForm();
    }
    return true;
}

void CPDFXFA_Document::RefreshDocType() {
    int type = DOCTYPE_PDF;
    if (!CPDF_GetXFAType(m_pPDFDoc.get(), &type))
        type = DOCTYPE_PDF;
    m_DocType = type;
}

void CPDFXFA_Document::DowngradeToAcroForm() {
    CPDF_Dictionary* root = m_pPDFDoc ? m_pPDFDoc->GetRoot() : nullptr;
    if (!root)
        return;
    if (CPDF_Dictionary* form = root->GetDictBy("AcroForm"))
        form->RemoveAt("XFA");
    root->RemoveAt("NeedsRendering");
    // Without this the cached kind would stay 1 or 2 after the entries are gone.
    RefreshDocType();
}

void CPDFXFA_Document::PrepareForSave(bool fieldValuesChanged) {
    // The XFA packets are not rewritten: once the AcroForm values differ from them, the packets
    // would show stale values, so they go.
    if (fieldValuesChanged && m_DocType == DOCTYPE_STATIC_XFA)
        DowngradeToAcroForm();
}

int CPDFXFA_Document::GetPageCount() const {
    return m_pPDFDoc ? m_pPDFDoc->GetPageCount() : 0;
}

CPDFXFA_Page* CPDFXFA_Document::GetPage(int index) {
    if (!m_pPDFDoc || index < 0 || index >= GetPageCount())
        return nullptr;
    for (const auto& page : m_Pages) {
        if (page->GetPageIndex() == index)
            return page.get();
    }
    // A page that fails to load is not stored, so a later call tries again. Stored wrappers are
    // held by unique_ptr, so returned pointers stay valid when the vector grows.
    auto page = std::make_unique<CPDFXFA_Page>(this, index);
    if (!page->LoadPDFPage())
        return nullptr;
    m_Pages.push_back(std::move(page));
    return m_Pages.back().get();
}

bool CPDFXFA_Document::DeletePage(int index) {
    for (auto it = m_Pages.begin(); it != m_Pages.end(); ++it) {
        if ((*it)->GetPageIndex() == index) {
            m_Pages.erase(it);
            return true;
        }
    }
    return false;
}

void CPDFXFA_Document::RemovePage(CPDFXFA_Page* page) {
    for (auto it = m_Pages.begin(); it != m_Pages.end(); ++it) {
        if (it->get() == page) {
            m_Pages.erase(it);
            return;
        }
    }
}

// The first non-null result is kept, and later calls return it whatever environment they pass. A
// null result is not remembered, so the factory is asked again.
CPDFSDK_Document* CPDFXFA_Document::GetSDKDocument(CPDFDoc_Environment* env) {
    if (!m_pSDKDoc && env) {
        if (CPDFXFA_SDKDocumentFactory factory = g_SDKFactory.load())
            m_pSDKDoc = factory(this, env);
    }
    return m_pSDKDoc;
}

void CPDFXFA_Document::SetSDKDocumentFactory(CPDFXFA_SDKDocumentFactory factory) {
    g_SDKFactory.store(factory);
}
