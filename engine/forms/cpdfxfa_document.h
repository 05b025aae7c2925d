// Documents with an XFA form: detection of the form kind and the wrapper that the program
// holds for every document (FPDF_DOCUMENT). Static XFA forms work through their AcroForm;
// a dynamic XFA document shows its PDF pages.
#pragma once

#include <memory>
#include <vector>

#include "engine/parser/cfpdf_dochandle.h"

class CPDF_Document;
class CPDFXFA_Page;
class CPDFDoc_Environment;
class CPDFSDK_Document;
class CPDFXFA_Document;

// Document kinds of GetDocType.
constexpr int DOCTYPE_PDF = 0;
constexpr int DOCTYPE_DYNAMIC_XFA = 1;
constexpr int DOCTYPE_STATIC_XFA = 2;

// Finds the XFA form kind of a document: true with type 1 (the catalog's /NeedsRendering is
// true) or 2 when /AcroForm has /XFA; false (type untouched) otherwise.
bool CPDF_GetXFAType(const CPDF_Document* doc, int* docType);

// The application object of the XFA layer; the program creates none, so it is only declared.
class CPDFXFA_App;

// Hands out the SDK document of a form-fill environment; the form-fill layer installs it.
using CPDFXFA_SDKDocumentFactory = CPDFSDK_Document* (*)(CPDFXFA_Document*, CPDFDoc_Environment*);

class CPDFXFA_Document : public CFPDF_DocHandle {
public:
    // Takes over the document (which may be null: a wrapper "over none").
    explicit CPDFXFA_Document(CPDF_Document* pdfDoc, CPDFXFA_App* app = nullptr);
    ~CPDFXFA_Document() override;
    CPDFXFA_Document(const CPDFXFA_Document&) = delete;
    CPDFXFA_Document& operator=(const CPDFXFA_Document&) = delete;

    CPDF_Document* GetPDFDocument() override { return m_pPDFDoc.get(); }
    CPDF_Document* GetPDFDoc() const { return m_pPDFDoc.get(); }
    CPDFXFA_App* GetApp() const { return m_pApp; }

    // Reads the form kind (0 plain, 1 dynamic, 2 static); convertXFA is the setting that
    // turns XFA documents into plain AcroForm ones on opening (removing /XFA).
    bool LoadXFADoc(bool convertXFA = false);
    int GetDocType() const { return m_DocType; }
    // Re-reads the kind after /XFA was removed or changed.
    void RefreshDocType();
    // Turns the document into a plain AcroForm document: /AcroForm /XFA and /NeedsRendering
    // go. Saving a static XFA document whose field values changed does this first.
    void DowngradeToAcroForm();
    // Called by the save: downgrades when field values changed since loading.
    void PrepareForSave(bool fieldValuesChanged);

    int GetPageCount() const;
    // The page wrapper (created on first use; null for a bad index or a missing page).
    CPDFXFA_Page* GetPage(int index);
    bool DeletePage(int index);
    // Drops a page wrapper the caller closed.
    void RemovePage(CPDFXFA_Page* page);

    // The SDK document of the environment; with a null environment it creates nothing and
    // returns the one made before (if any).
    CPDFSDK_Document* GetSDKDocument(CPDFDoc_Environment* env);
    void SetSDKDocument(CPDFSDK_Document* sdkDoc) { m_pSDKDoc = sdkDoc; }
    static void SetSDKDocumentFactory(CPDFXFA_SDKDocumentFactory factory);

private:
    std::unique_ptr<CPDF_Document> m_pPDFDoc;
    CPDFXFA_App* m_pApp;
    int m_DocType = DOCTYPE_PDF;
    std::vector<std::unique_ptr<CPDFXFA_Page>> m_Pages;
    CPDFSDK_Document* m_pSDKDoc = nullptr;
    bool m_bLoaded = false;
};

// The C entry: document handle of either kind. Type 1 dynamic, 2 static.
bool FPDF_HasXFAField(void* document, int* docType);
