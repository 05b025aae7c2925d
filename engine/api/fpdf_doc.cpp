/*
 * Answers questions about a document's outline, destinations, actions, links, page labels and
 * information text through plain C entries. The handles are the engine's own dictionary and array
 * pointers cast to opaque types, so they stay usable only while the document keeps those objects.
 * An entry typically checks its handles, wraps them in a short-lived engine object, asks that
 * object, and casts the resulting pointer back. Text results share one copy helper that reports
 * the size needed, so a caller can ask for the size first and then call again with a buffer.
 */
#include "engine/api/fpdf_doc.h"

#include <cstring>

#include "engine/doc/cpdf_bookmark.h"
#include "engine/doc/cpdf_link.h"
#include "engine/doc/cpdf_metadata.h"
#include "engine/doc/cpdf_nametree.h"
#include "engine/doc/cpdf_pagelabel.h"
#include "engine/doc/cpdf_viewerpreferences.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {
// The void* parameter takes different handle types without a check. Destination handles are arrays
// and must not pass through here.
CPDF_Dictionary* AsDict(void* handle) {
    return static_cast<CPDF_Dictionary*>(handle);
}

// Copies all or nothing and returns the full size either way. With size 12 and buflen 10 the
// buffer stays untouched and 12 comes back, so the caller must compare the result with buflen.
unsigned long CopyOut(const void* data, unsigned long size, void* buffer, unsigned long buflen) {
    if (buffer && buflen >= size && size)
        memcpy(buffer, data, size);
    return size;
}

// The two zero bytes form one UTF-16 terminator and count in the result: "Abc" needs 8 bytes, an
// empty text 2.
unsigned long CopyWide(const CFX_WideString& text, void* buffer, unsigned long buflen) {
    CFX_ByteString utf16 = text.UTF16LE_Encode();
    utf16 += '\0';
    utf16 += '\0';
    return CopyOut(utf16.c_str(), static_cast<unsigned long>(utf16.GetLength()), buffer, buflen);
}
}  // namespace

int FPDFDoc_GetPageMode(FPDF_DOCUMENT document) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    return doc ? CPDF_ViewerPreferences::GetPageMode(doc) : PAGEMODE_UNKNOWN;
}

// A null document is passed on instead of being caught here; the header gives the answer for that
// case.
int GetCatalogPageLayout(FPDF_DOCUMENT document) {
    return CPDF_ViewerPreferences::GetPageLayout(CPDFDocumentFromFPDFDocument(document));
}

// A null bookmark becomes an empty CPDF_Bookmark, which stands for the outline root. A walk of the
// outline therefore starts with null.
FPDF_BOOKMARK FPDFBookmark_GetFirstChild(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc)
        return nullptr;
    CPDF_Bookmark child = CPDF_BookmarkTree(doc).GetFirstChild(CPDF_Bookmark(AsDict(bookmark)));
    return reinterpret_cast<FPDF_BOOKMARK>(child.GetDict());
}

// Null is refused here, since the root has no siblings.
FPDF_BOOKMARK FPDFBookmark_GetNextSibling(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || !bookmark)
        return nullptr;
    CPDF_Bookmark next = CPDF_BookmarkTree(doc).GetNextSibling(CPDF_Bookmark(AsDict(bookmark)));
    return reinterpret_cast<FPDF_BOOKMARK>(next.GetDict());
}

// Only a null bookmark gives 0; an empty title still reports its terminator.
unsigned long FPDFBookmark_GetTitle(FPDF_BOOKMARK bookmark, void* buffer, unsigned long buflen) {
    if (!bookmark)
        return 0;
    return CopyWide(CPDF_Bookmark(AsDict(bookmark)).GetTitle(), buffer, buflen);
}

// Does not turn to the bookmark's action itself, as FPDFLink_GetDest does for links; a caller asks
// FPDFBookmark_GetAction for that.
FPDF_DEST FPDFBookmark_GetDest(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || !bookmark)
        return nullptr;
    return reinterpret_cast<FPDF_DEST>(CPDF_Bookmark(AsDict(bookmark)).GetDest(doc).GetArray());
}

FPDF_ACTION FPDFBookmark_GetAction(FPDF_BOOKMARK bookmark) {
    if (!bookmark)
        return nullptr;
    return reinterpret_cast<FPDF_ACTION>(CPDF_Bookmark(AsDict(bookmark)).GetAction().GetDict());
}

// The plain cast relies on the PDFACTION_ values matching the CPDF_Action enumeration; change them
// together.
unsigned long FPDFAction_GetType(FPDF_ACTION action) {
    return action ? static_cast<unsigned long>(CPDF_Action(AsDict(action)).GetType()) : PDFACTION_UNSUPPORTED;
}

FPDF_DEST FPDFAction_GetDest(FPDF_DOCUMENT document, FPDF_ACTION action) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || !action)
        return nullptr;
    return reinterpret_cast<FPDF_DEST>(CPDF_Action(AsDict(action)).GetDest(doc).GetArray());
}

unsigned long FPDFAction_GetURIPath(FPDF_DOCUMENT document,
                                    FPDF_ACTION action,
                                    void* buffer,
                                    unsigned long buflen) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || !action)
        return 0;
    CPDF_Action act(AsDict(action));
    if (act.GetType() != CPDF_Action::URI)
        return 0;
    CFX_ByteString uri = act.GetURI(doc);
    // The added 1 covers the terminator of c_str(): a URI of 20 bytes reports 21, and 0 remains
    // for "not a URI action".
    return CopyOut(uri.c_str(), static_cast<unsigned long>(uri.GetLength() + 1), buffer, buflen);
}

int FPDFDest_GetPageIndex(FPDF_DOCUMENT document, FPDF_DEST dest) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || !dest)
        return -1;
    return CPDF_Dest(reinterpret_cast<CPDF_Array*>(dest)).GetPageIndex(doc);
}

FPDF_DEST FPDF_GetNamedDestByName(FPDF_DOCUMENT document, FPDF_BYTESTRING name) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || !name)
        return nullptr;
    return reinterpret_cast<FPDF_DEST>(CPDF_NameTree::LookupNamedDest(doc, CFX_ByteString(name)));
}

// Works from the page dictionary found by index, so the page need not be loaded. The link list is
// local, but the handle returned is the link's dictionary.
FPDF_LINK FPDFLink_GetLinkAtPoint(FPDF_DOCUMENT document, int pageIndex, double x, double y) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    CPDF_Dictionary* page = doc ? doc->GetPage(pageIndex) : nullptr;
    if (!page)
        return nullptr;
    CPDF_LinkList links(doc);
    return reinterpret_cast<FPDF_LINK>(
        links.GetLinkAtPoint(page, static_cast<float>(x), static_cast<float>(y)).GetDict());
}

FPDF_DEST FPDFLink_GetDest(FPDF_DOCUMENT document, FPDF_LINK link) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || !link)
        return nullptr;
    CPDF_Link item(AsDict(link));
    CPDF_Dest dest = item.GetDest(doc);
    // The link's own destination wins; the action's is used only when the link has no valid one.
    if (!dest.IsValid())
        dest = item.GetAction().GetDest(doc);
    return reinterpret_cast<FPDF_DEST>(dest.GetArray());
}

FPDF_ACTION FPDFLink_GetAction(FPDF_LINK link) {
    return link ? reinterpret_cast<FPDF_ACTION>(CPDF_Link(AsDict(link)).GetAction().GetDict()) : nullptr;
}

unsigned long FPDF_GetPageLabel(FPDF_DOCUMENT document, int pageIndex, void* buffer, unsigned long buflen) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    CFX_WideString label;
    // A page without a label gives 0, while a label that exists but is empty gives 2.
    if (!doc || !CPDF_PageLabel(doc).GetLabel(pageIndex, &label))
        return 0;
    return CopyWide(label, buffer, buflen);
}

unsigned long FPDF_GetMetaText(FPDF_DOCUMENT document,
                               FPDF_BYTESTRING tag,
                               void* buffer,
                               unsigned long buflen) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    if (!doc || !tag)
        return 0;
    return CopyWide(CPDF_Metadata(doc).GetInfoText(CFX_ByteString(tag)), buffer, buflen);
}
