// C entries of the engine: library set-up, loading and closing documents, load errors, and
// the document queries that need no page content.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/fx_string.h"
#include "engine/parser/cpdf_customaccess.h"

class CPDF_Document;
class CFPDF_DocHandle;

// Handles. FPDF_DOCUMENT points at a CFPDF_DocHandle: a CPDF_Document or an XFA wrapper; every
// entry accepts both.
typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_pageobject_t__* FPDF_PAGEOBJECT;
typedef struct fpdf_formhandle_t__* FPDF_FORMHANDLE;
typedef int FPDF_BOOL;
typedef int FPDF_RESULT;
typedef unsigned long FPDF_DWORD;
typedef const char* FPDF_STRING;
typedef const char* FPDF_BYTESTRING;
// UTF-16LE, zero-terminated.
typedef const unsigned short* FPDF_WIDESTRING;

// Load codes (FPDF_GetLastError).
#define FPDF_ERR_SUCCESS 0
#define FPDF_ERR_UNKNOWN 1
#define FPDF_ERR_FILE 2
#define FPDF_ERR_FORMAT 3
#define FPDF_ERR_PASSWORD 4
#define FPDF_ERR_SECURITY 5
#define FPDF_ERR_PAGE 6

// Library set-up. Reference-counted and thread-safe: every init needs one destroy; the last
// destroy releases the library's shared state. The module handle is ignored.
void FPDF_InitLibrary(void* moduleHandle = nullptr);
void FPDF_DestroyLibrary();

// The load code of the last load on this thread.
unsigned long FPDF_GetLastError();

// Path in UTF-8 (the wide variant takes UTF-32 wchar_t). Password bytes as given (null: none).
FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING path, FPDF_BYTESTRING password);
FPDF_DOCUMENT FPDF_LoadDocumentW(const wchar_t* path, FPDF_BYTESTRING password);
// The file mapped rather than read, whatever its size: for a road that only reads the
// document while nothing changes the file (a save of it cannot copy from the file itself).
FPDF_DOCUMENT FPDF_LoadDocumentToRead(FPDF_STRING path, FPDF_BYTESTRING password);
// The bytes are copied: the caller may free them after the call.
FPDF_DOCUMENT FPDF_LoadMemDocument(const void* data, int size, FPDF_BYTESTRING password);
// Reads every block through the record during the call.
FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* access, FPDF_BYTESTRING password);
// A new empty document: catalog, empty page tree, Info with /Creator "Pardeel" and /CreationDate.
FPDF_DOCUMENT FPDF_CreateNewDocument();
// Frees either kind of document (an XFA wrapper together with its document).
void FPDF_CloseDocument(FPDF_DOCUMENT document);

int FPDF_GetPageCount(FPDF_DOCUMENT document);

// A page with its content parsed (FPDF_PAGE is a CPDF_Page); null for an index outside the page
// list or a page the document cannot return. Close it with FPDF_ClosePage.
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int pageIndex);
void FPDF_ClosePage(FPDF_PAGE page);
// Size in points: the crop box clipped to the media box, swapped for quarter-turn rotations.
// 0 for a null page.
double FPDF_GetPageWidth(FPDF_PAGE page);
double FPDF_GetPageHeight(FPDF_PAGE page);
// Header version times ten (14 for 1.4). False for a new document or a bad handle.
FPDF_BOOL FPDF_GetFileVersion(FPDF_DOCUMENT document, int* fileVersion);
// Permission bits /P (every bit set when not encrypted or opened by the owner).
unsigned long FPDF_GetDocPermissions(FPDF_DOCUMENT document);
// Standard security handler revision, or -1 when not encrypted by it.
int FPDF_GetSecurityHandlerRevision(FPDF_DOCUMENT document);

// Handle conversions for the engine's C++ users.
CPDF_Document* CPDFDocumentFromFPDFDocument(FPDF_DOCUMENT document);
FPDF_DOCUMENT FPDFDocumentFromCPDFDocument(CPDF_Document* document);
// Loads with the parser error kept (for loaders that need it); sets the last error too.
CPDF_Document* FPDF_LoadDocumentInternal(const char* utf8Path, const CFX_ByteString& password, int* loadCode);
