/*
 * Documents are opened from a path, memory or a caller's reader, and the various load entries
 * differ just in the parser call they pass to one shared routine. That routine gives the parser to
 * a new document, parses, loads the document structure and records a load code for the current
 * thread. Successful loads return an opaque handle to the document's base class, which the query
 * entries convert back after checking its kind. Pages are separate heap objects with their own
 * close call.
 */
#include "engine/api/fpdfview.h"

#include <memory>

#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"

namespace {

// Kept per thread, so loads running in parallel do not overwrite each other's code.
thread_local unsigned long g_LastError = FPDF_ERR_SUCCESS;

// Both security handler errors share one code. A value outside the listed cases falls through to
// FPDF_ERR_UNKNOWN.
int LoadCodeFromParserError(CPDF_Parser::Error error) {
    switch (error) {
        case CPDF_Parser::SUCCESS:
            return FPDF_ERR_SUCCESS;
        case CPDF_Parser::FILE_ERROR:
            return FPDF_ERR_FILE;
        case CPDF_Parser::FORMAT_ERROR:
            return FPDF_ERR_FORMAT;
        case CPDF_Parser::PASSWORD_ERROR:
            return FPDF_ERR_PASSWORD;
        case CPDF_Parser::HANDLER_ERROR:
        case CPDF_Parser::PUBKEY_ERROR:
            return FPDF_ERR_SECURITY;
    }
    return FPDF_ERR_UNKNOWN;
}

// `start` receives the parser and runs before this returns, so the lambdas can safely capture the
// caller's pointers. On either failure the unique_ptr frees the document, and the caller has
// nothing to close.
template <typename StartFn>
FPDF_DOCUMENT LoadWith(FPDF_BYTESTRING password, StartFn start) {
    auto parser = std::make_unique<CPDF_Parser>();
    // The password has to be set before parsing starts; a null one leaves the parser without any.
    if (password)
        parser->SetPassword(CFX_ByteString(password));
    // Taken before the move, because `parser` is empty afterwards while the parse still needs the
    // object the document now holds.
    CPDF_Parser* raw = parser.get();
    auto doc = std::make_unique<CPDF_Document>(std::move(parser));
    CPDF_Parser::Error error = start(raw);
    if (error != CPDF_Parser::SUCCESS) {
        g_LastError = LoadCodeFromParserError(error);
        return nullptr;
    }
    // Parsing succeeded but the document could not be built from the result, which is reported as
    // a format error.
    if (!doc->LoadDoc()) {
        g_LastError = FPDF_ERR_FORMAT;
        return nullptr;
    }
    // Cleared on success too, so a code from an earlier failed load does not linger.
    g_LastError = FPDF_ERR_SUCCESS;
    return FPDFDocumentFromCPDFDocument(doc.release());
}

}  // namespace

unsigned long FPDF_GetLastError() {
    return g_LastError;
}

CPDF_Document* CPDFDocumentFromFPDFDocument(FPDF_DOCUMENT document) {
    if (!document)
        return nullptr;
    CFPDF_DocHandle* handle = reinterpret_cast<CFPDF_DocHandle*>(document);
    // The kind is read from the object itself, so the handle must still be open; this check does
    // not detect a closed one.
    CFPDF_DocHandle::Kind kind = handle->GetHandleKind();
    if (kind != CFPDF_DocHandle::kPDFDocument && kind != CFPDF_DocHandle::kXFADocument)
        return nullptr;
    return handle->GetPDFDocument();
}

FPDF_DOCUMENT FPDFDocumentFromCPDFDocument(CPDF_Document* document) {
    // The static_cast to the base class comes first because the entries cast the handle back to
    // CFPDF_DocHandle. Casting the document pointer directly would break if the base were not at
    // its start.
    return reinterpret_cast<FPDF_DOCUMENT>(static_cast<CFPDF_DocHandle*>(document));
}

FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING path, FPDF_BYTESTRING password) {
    if (!path) {
        g_LastError = FPDF_ERR_FILE;
        return nullptr;
    }
    return LoadWith(password, [path](CPDF_Parser* parser) { return parser->StartParse(path); });
}

FPDF_DOCUMENT FPDF_LoadDocumentToRead(FPDF_STRING path, FPDF_BYTESTRING password) {
    if (!path) {
        g_LastError = FPDF_ERR_FILE;
        return nullptr;
    }
    return LoadWith(password, [path](CPDF_Parser* parser) { return parser->StartParseMappedToRead(path); });
}

FPDF_DOCUMENT FPDF_LoadDocumentW(const wchar_t* path, FPDF_BYTESTRING password) {
    if (!path) {
        g_LastError = FPDF_ERR_FILE;
        return nullptr;
    }
    return LoadWith(password, [path](CPDF_Parser* parser) { return parser->StartParse(path); });
}

FPDF_DOCUMENT FPDF_LoadMemDocument(const void* data, int size, FPDF_BYTESTRING password) {
    // A size of 0 is let through and left for the parser to judge.
    if (!data || size < 0) {
        g_LastError = FPDF_ERR_FILE;
        return nullptr;
    }
    return LoadWith(password, [data, size](CPDF_Parser* parser) {
        return parser->StartParseMemory(data, static_cast<size_t>(size));
    });
}

FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* access, FPDF_BYTESTRING password) {
    if (!access || !access->m_GetBlock) {
        g_LastError = FPDF_ERR_FILE;
        return nullptr;
    }
    return LoadWith(password, [access](CPDF_Parser* parser) {
        // The reader is a local of the lambda, so it exists just while StartParse runs and must
        // not be kept by the parser.
        CPDF_CustomAccess reader(access);
        return parser->StartParse(&reader);
    });
}

CPDF_Document* FPDF_LoadDocumentInternal(const char* utf8Path,
                                         const CFX_ByteString& password,
                                         int* loadCode) {
    FPDF_DOCUMENT doc = FPDF_LoadDocument(utf8Path, password.c_str());
    // Read straight after the load on the same thread, before another load can replace it.
    if (loadCode)
        *loadCode = static_cast<int>(g_LastError);
    return CPDFDocumentFromFPDFDocument(doc);
}

// The last error is left as it was, since nothing is parsed here.
FPDF_DOCUMENT FPDF_CreateNewDocument() {
    auto doc = std::make_unique<CPDF_Document>();
    doc->CreateNewDoc();
    return FPDFDocumentFromCPDFDocument(doc.release());
}

void FPDF_CloseDocument(FPDF_DOCUMENT document) {
    if (!document)
        return;
    CFPDF_DocHandle* handle = reinterpret_cast<CFPDF_DocHandle*>(document);
    CFPDF_DocHandle::Kind kind = handle->GetHandleKind();
    if (kind != CFPDF_DocHandle::kPDFDocument && kind != CFPDF_DocHandle::kXFADocument)
        return;
    // Deleted through the base class, so one call serves both kinds of document.
    delete handle;
}

int FPDF_GetPageCount(FPDF_DOCUMENT document) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc)
        return 0;
    CFX_DocLock lock(doc);
    return doc->GetPageCount();
}

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int pageIndex) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || pageIndex < 0)
        return nullptr;
    // Held until the function returns, so the range check, the page lookup and the content parse
    // happen under one lock.
    CFX_DocLock lock(doc);
    if (pageIndex >= doc->GetPageCount())
        return nullptr;
    CPDF_Dictionary* dict = doc->GetPage(pageIndex);
    if (!dict)
        return nullptr;
    auto page = std::make_unique<CPDF_Page>(doc, dict, true);
    page->ParseContent();
    return reinterpret_cast<FPDF_PAGE>(page.release());
}

void FPDF_ClosePage(FPDF_PAGE page) {
    // A null page is fine here, as delete ignores it.
    delete reinterpret_cast<CPDF_Page*>(page);
}

double FPDF_GetPageWidth(FPDF_PAGE page) {
    const CPDF_Page* p = reinterpret_cast<const CPDF_Page*>(page);
    return p ? p->GetPageWidth() : 0.0;
}

double FPDF_GetPageHeight(FPDF_PAGE page) {
    const CPDF_Page* p = reinterpret_cast<const CPDF_Page*>(page);
    return p ? p->GetPageHeight() : 0.0;
}

FPDF_BOOL FPDF_GetFileVersion(FPDF_DOCUMENT document, int* fileVersion) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    // A document made by FPDF_CreateNewDocument was given no parser and has no header version;
    // `fileVersion` is then left unwritten.
    if (!doc || !fileVersion || !doc->GetParser())
        return false;
    *fileVersion = doc->GetFileVersion();
    return true;
}

unsigned long FPDF_GetDocPermissions(FPDF_DOCUMENT document) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    // A bad handle yields 0, which reads as no permission granted.
    if (!doc)
        return 0;
    return doc->GetUserPermissions();
}

int FPDF_GetSecurityHandlerRevision(FPDF_DOCUMENT document) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    // Each link of the chain is tested before use: no parser, no security handler, or a handler
    // that is not the standard one all give -1.
    if (!doc || !doc->GetParser() || !doc->GetParser()->GetSecurityHandler())
        return -1;
    CPDF_StandardSecurityHandler* standard = doc->GetParser()->GetSecurityHandler()->GetStandardHandler();
    return standard ? standard->GetRevision() : -1;
}
