// The document model's engine document: loading, creating, closing, and the security record.
#include "model/documentmodel.h"

#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/enginepageset.h"
#include "model/pagemodel.h"
#include "model/documentdecorations.h"

DocumentModel::DocumentModel(QObject* parent) : QObject(parent) {}

DocumentModel::~DocumentModel() {
    // The views are gone by now: the pages the history kept went with them.
    pages_ = nullptr;
    // The steps go while the model is still whole, because their destructors ask it for its pages.
    // Close comes last, after the history has let go of the document's page dictionaries.
    pendingPageList_.reset();
    history_.Clear();
    Close();
}

PageModel* DocumentModel::Page(int index) {
    CPDF_Dictionary* dict = document_ && index >= 0 && index < document_->GetPageCount() ? document_->GetPage(index) : nullptr;
    if (!dict)
        return nullptr;
    // The key is the page dictionary, not the index, so a moved page keeps its model. The
    // reference makes an empty slot on first use, which is filled just below.
    std::unique_ptr<PageModel>& page = pageModels_[dict];
    if (!page)
        page = std::make_unique<PageModel>(*this, dict);
    return page.get();
}

void DocumentModel::ReloadInteractiveForm() {
    auto* environment = reinterpret_cast<CPDFDoc_Environment*>(formHandle_);
    CPDFSDK_Document* sdk = environment ? environment->GetSDKDocument() : nullptr;
    CPDFSDK_InterForm* form = sdk ? sdk->GetInterForm() : nullptr;
    if (form && form->GetInterForm())
        form->GetInterForm()->Reload();
}

int DocumentModel::Load(const QString& path, const QString& password, DocumentQuestions* questions) {
    Close();
    // Close can leave document_ set when the document is still in use. Forget clears it, so a
    // failed load ends with no document.
    Forget();
    const std::wstring widePath = path.toStdWString();
    QString tried = password;
    FPDF_DOCUMENT handle = nullptr;
    // The loop goes round only for a password error with someone to ask. Success, another error or
    // no questions object ends it.
    for (bool again = false;; again = true) {
        const QByteArray passwordBytes = tried.toUtf8();
        handle = FPDF_LoadDocumentW(widePath.c_str(), passwordBytes.constData());
        if (handle || !questions || FPDF_GetLastError() != FPDF_ERR_PASSWORD)
            break;
        // The flag tells whether a password has already failed: false on the first question when
        // the caller gave none, true on each later one.
        tried = questions->AskPassword(path, again || !password.isEmpty());
        if (tried.isEmpty())
            return int(FPDF_ERR_PASSWORD);
    }
    if (!handle)
        return int(FPDF_GetLastError());
    document_ = CPDFDocumentFromFPDFDocument(handle);
    docType_ = 0;
    if (CPDF_Dictionary* root = document_->GetRoot()) {
        CPDF_Dictionary* acroForm = root->GetDictBy("AcroForm");
        if (acroForm && acroForm->KeyExist("XFA"))
            docType_ = root->GetBooleanBy("NeedsRendering", false) ? 1 : 2;
    }
    // Uses the password that opened the file, which may be an answer rather than the caller's
    // argument.
    ReadDocSecurity(document_, tried, security_);
    security_.changed = false;
    // Content removed from an earlier document's pages does not concern this one's saves.
    fullSavesOnly_ = false;
    filePath_ = path;
    return 0;
}

int DocumentModel::CreateEmpty() {
    Close();
    Forget();
    FPDF_DOCUMENT handle = FPDF_CreateNewDocument();
    if (!handle)
        return int(FPDF_GetLastError());
    document_ = CPDFDocumentFromFPDFDocument(handle);
    docType_ = 0;
    security_ = DocSecurityInfo();
    filePath_.clear();
    return 0;
}

void DocumentModel::Close() {
    // Engine pages and page models refer to the document's dictionaries, so they go before it is
    // closed. They go even when the document itself stays open.
    DropEnginePages();
    pageModels_.clear();
    formHandle_ = nullptr;
    docType_ = 0;
    if (!document_ || document_->IsInUse())
        return;  // the main window keeps documents whose objects were pasted elsewhere
    FPDF_CloseDocument(reinterpret_cast<FPDF_DOCUMENT>(document_));
    document_ = nullptr;
}

// Only the pointer is dropped here; the document is not closed, so whoever still uses it can go
// on.
void DocumentModel::Forget() {
    pageModels_.clear();
    document_ = nullptr;
    docType_ = 0;
}

// Pages with 2, 0 and 3 marks give a result of 5 and set pages to 2. Without a document both are
// 0.
int DocumentModel::CountRedactionMarks(int* pages) const {
    int marks = 0, marked = 0;
    for (int i = 0, n = document_ ? document_->GetPageCount() : 0; i < n; ++i) {
        CPDF_Dictionary* page = document_->GetPage(i);
        CPDF_Array* annots = page ? page->GetArrayBy("Annots") : nullptr;
        int here = 0;
        for (int k = 0; annots && k < annots->GetCount(); ++k) {
            CPDF_Dictionary* annot = annots->GetDictAt(k);
            here += annot && annot->GetNameBy("Subtype") == "Redact" ? 1 : 0;
        }
        marks += here;
        marked += here > 0 ? 1 : 0;
    }
    if (pages)
        *pages = marked;
    return marks;
}
