/*
 * Each entry turns an opaque handle back into a heap struct, checks it and forwards to the text
 * engine. A text page comes first: loading builds the page object, then its parsed text, and the
 * find and web-link handles are both made from that text. Finding runs its first search as soon as
 * it starts, and a small state in the handle decides when that hit is reported. Results go to
 * caller-owned memory, and a null handle gives a fixed failure value instead of a crash. Every
 * handle made here is released by its own close call.
 */
#include "engine/api/fpdf_text.h"

#include <QString>

#include <algorithm>
#include <memory>

#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_linkextract.h"
#include "engine/text/cpdf_textpage.h"
#include "engine/text/cpdf_textpagefind.h"

namespace {
// The text is built from a raw pointer to the page, so the page must outlive it. Members are
// destroyed in reverse order of declaration, so `text` has to stay below `page`.
struct TextPageHandle {
    std::unique_ptr<CPDF_Page> page;
    std::unique_ptr<CPDF_TextPage> text;
};

// `found` keeps the result of the search made in FPDFText_FindStart; when it is false, both
// FindNext and FindPrev fail without touching the finder.
struct FindHandle {
    std::unique_ptr<CPDF_TextPageFind> find;
    bool started = false;  // FindNext after FindStart moves to the first hit
    bool found = false;
};

// `rects` gets one slot per link at load time, so a link index that passed Links() is also a valid
// index into it.
struct LinkHandle {
    std::unique_ptr<CPDF_LinkExtract> links;
    std::vector<std::vector<CFX_FloatRect>> rects;  // per link, made when first asked for
};

// The shared check for entries that take a link index: a null handle and an index outside 0 to
// CountLinks() - 1 both come back as null.
LinkHandle* Links(FPDF_PAGELINK handle, int linkIndex) {
    auto* h = reinterpret_cast<LinkHandle*>(handle);
    return h && linkIndex >= 0 && linkIndex < h->links->CountLinks() ? h : nullptr;
}

CPDF_TextPage* Text(FPDF_TEXTPAGE handle) {
    return handle ? reinterpret_cast<TextPageHandle*>(handle)->text.get() : nullptr;
}
}  // namespace

FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_DOCUMENT document, int pageIndex) {
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    CPDF_Dictionary* dict = doc ? doc->GetPage(pageIndex) : nullptr;
    if (!dict)
        return nullptr;
    auto handle = std::make_unique<TextPageHandle>();
    // The order matters: the text object takes the page pointer, and it must be parsed before the
    // handle is given out, since the other entries read it without parsing.
    handle->page = std::make_unique<CPDF_Page>(doc, dict);
    handle->text = std::make_unique<CPDF_TextPage>(handle->page.get());
    handle->text->ParseTextPage();
    return reinterpret_cast<FPDF_TEXTPAGE>(handle.release());
}

void FPDFText_ClosePage(FPDF_TEXTPAGE textPage) {
    if (!textPage)
        return;
    auto* handle = reinterpret_cast<TextPageHandle*>(textPage);
    // The text goes before the page it was built from.
    handle->text.reset();
    delete handle;
}

int FPDFText_CountChars(FPDF_TEXTPAGE textPage) {
    CPDF_TextPage* text = Text(textPage);
    return text ? text->CountChars() : -1;
}

unsigned int FPDFText_GetUnicode(FPDF_TEXTPAGE textPage, int index) {
    PAGECHAR_INFO info;
    CPDF_TextPage* text = Text(textPage);
    // `info` is read only after GetCharInfo succeeds; 0 therefore stands for a null handle as well
    // as a refused index.
    return text && text->GetCharInfo(index, &info) ? static_cast<unsigned int>(info.m_Unicode) : 0;
}

double FPDFText_GetFontSize(FPDF_TEXTPAGE textPage, int index) {
    PAGECHAR_INFO info;
    CPDF_TextPage* text = Text(textPage);
    return text && text->GetCharInfo(index, &info) ? info.m_FontSize : 0;
}

FPDF_BOOL FPDFText_GetCharBox(FPDF_TEXTPAGE textPage,
                              int index,
                              double* left,
                              double* right,
                              double* bottom,
                              double* top) {
    PAGECHAR_INFO info;
    CPDF_TextPage* text = Text(textPage);
    // All four pointers are required, and nothing is written on failure. The order here is left,
    // right, bottom, top, unlike FPDFText_GetRect, which takes left, top, right, bottom.
    if (!text || !left || !right || !bottom || !top || !text->GetCharInfo(index, &info))
        return false;
    *left = info.m_CharBox.left;
    *right = info.m_CharBox.right;
    *bottom = info.m_CharBox.bottom;
    *top = info.m_CharBox.top;
    return true;
}

int FPDFText_GetCharIndexAtPos(FPDF_TEXTPAGE textPage,
                               double x,
                               double y,
                               double xTolerance,
                               double yTolerance) {
    CPDF_TextPage* text = Text(textPage);
    // -3 is the answer for a null handle. Coordinates are narrowed to float before the lookup.
    return text ? text->GetIndexAtPos(float(x), float(y), float(xTolerance), float(yTolerance)) : -3;
}

int FPDFText_GetText(FPDF_TEXTPAGE textPage, int start, int count, unsigned short* result) {
    CPDF_TextPage* text = Text(textPage);
    // A start equal to the character count passes. These failures return 0 and leave `result`
    // untouched, while a successful call returns at least 1 for the terminator.
    if (!text || !result || start < 0 || count < 0 || start > text->CountChars())
        return 0;
    // UTF-16 may need two units a character; the caller's room is count + 1 units.
    CFX_ByteString utf16 = text->GetPageText(start, count).UTF16LE_Encode();
    // Cutting at `count` units keeps the terminator inside the caller's buffer. With count 5 and
    // 12 encoded bytes there are 6 units; 5 are copied, the 0 goes to result[5] and 6 is returned.
    int units = std::min(utf16.GetLength() / 2, count);
    for (int i = 0; i < units; ++i)
        result[i] = static_cast<unsigned short>(utf16[2 * i] | (utf16[2 * i + 1] << 8));
    result[units] = 0;
    return units + 1;
}

int FPDFText_CountRects(FPDF_TEXTPAGE textPage, int start, int count) {
    CPDF_TextPage* text = Text(textPage);
    return text ? text->CountRects(start, count) : 0;
}

FPDF_BOOL FPDFText_GetRect(FPDF_TEXTPAGE textPage,
                           int index,
                           double* left,
                           double* top,
                           double* right,
                           double* bottom) {
    CPDF_TextPage* text = Text(textPage);
    float l, t, r, b;
    if (!text || !left || !top || !right || !bottom || !text->GetRect(index, &l, &t, &r, &b))
        return false;
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
    return true;
}

FPDF_SCHHANDLE FPDFText_FindStart(FPDF_TEXTPAGE textPage,
                                  FPDF_WIDESTRING findWhat,
                                  unsigned long flags,
                                  int startIndex) {
    CPDF_TextPage* text = Text(textPage);
    if (!text || !findWhat)
        return nullptr;
    // With no length given, fromUtf16 reads up to the terminating 0, so the search text must have
    // one.
    QString what = QString::fromUtf16(findWhat);
    if (!(flags & FPDF_MATCHCASE))
        what = what.toLower();
    auto handle = std::make_unique<FindHandle>();
    handle->find = std::make_unique<CPDF_TextPageFind>(text);
    // The mask keeps just the match-case and whole-word bits. The first search happens here, so a
    // handle is returned even when nothing matches; the caller learns that from FindNext.
    handle->found = handle->find->FindFirst(CFX_WideString(what.toStdWString()), static_cast<int>(flags & 3),
                                            startIndex < 0 ? 0 : startIndex);
    return reinterpret_cast<FPDF_SCHHANDLE>(handle.release());
}

FPDF_BOOL FPDFText_FindNext(FPDF_SCHHANDLE handle) {
    auto* h = reinterpret_cast<FindHandle*>(handle);
    if (!h || !h->found)
        return false;
    // The hit from FindFirst has not been reported yet, so the first call hands it over without
    // moving. Searching on at once would skip it.
    if (!h->started) {
        h->started = true;
        return true;
    }
    return h->find->FindNext();
}

FPDF_BOOL FPDFText_FindPrev(FPDF_SCHHANDLE handle) {
    auto* h = reinterpret_cast<FindHandle*>(handle);
    // Going back needs a reported hit, so this fails until FindNext has been called once.
    if (!h || !h->found || !h->started)
        return false;
    return h->find->FindPrev();
}

int FPDFText_GetSchResultIndex(FPDF_SCHHANDLE handle) {
    auto* h = reinterpret_cast<FindHandle*>(handle);
    // Before the first FindNext there is no current hit for the caller, and the answer is 0; a
    // real hit at index 0 gives the same value.
    return h && h->started ? h->find->GetCurOrder() : 0;
}

int FPDFText_GetSchCount(FPDF_SCHHANDLE handle) {
    auto* h = reinterpret_cast<FindHandle*>(handle);
    // Despite the name, this is the length of the current match, not the number of matches.
    return h && h->started ? h->find->GetMatchLength() : 0;
}

void FPDFText_FindClose(FPDF_SCHHANDLE handle) {
    delete reinterpret_cast<FindHandle*>(handle);
}

FPDF_PAGELINK FPDFLink_LoadWebLinks(FPDF_TEXTPAGE textPage) {
    CPDF_TextPage* text = Text(textPage);
    if (!text)
        return nullptr;
    auto handle = std::make_unique<LinkHandle>();
    handle->links = std::make_unique<CPDF_LinkExtract>(text);
    handle->links->ExtractLinks();
    // Slots start empty and are filled by FPDFLink_CountRects or FPDFLink_GetRect.
    handle->rects.resize(static_cast<size_t>(handle->links->CountLinks()));
    return reinterpret_cast<FPDF_PAGELINK>(handle.release());
}

int FPDFLink_CountWebLinks(FPDF_PAGELINK linkPage) {
    auto* h = reinterpret_cast<LinkHandle*>(linkPage);
    return h ? h->links->CountLinks() : -1;
}

int FPDFLink_GetURL(FPDF_PAGELINK linkPage, int linkIndex, unsigned short* buffer, int bufferLength) {
    LinkHandle* h = Links(linkPage, linkIndex);
    if (!h)
        return 0;
    CFX_ByteString utf16 = h->links->GetURL(linkIndex).UTF16LE_Encode();
    // One unit is added for the terminator, so an empty URL still needs 1.
    int needed = utf16.GetLength() / 2 + 1;
    if (!buffer || bufferLength <= 0)
        return needed;
    // One unit is held back for the 0. If 21 units are needed and the buffer has 10, 9 are copied
    // and 10 is returned. That value does not reveal the cut, so a caller wanting the whole URL
    // asks for the size first.
    int units = std::min(needed, bufferLength) - 1;
    for (int i = 0; i < units; ++i)
        buffer[i] = static_cast<unsigned short>(uint8_t(utf16[2 * i]) | (uint8_t(utf16[2 * i + 1]) << 8));
    buffer[units] = 0;
    return units + 1;
}

int FPDFLink_CountRects(FPDF_PAGELINK linkPage, int linkIndex) {
    LinkHandle* h = Links(linkPage, linkIndex);
    if (!h)
        return 0;
    // The slot is refilled on each call, whereas FPDFLink_GetRect reuses what is there.
    h->rects[linkIndex] = h->links->GetRects(linkIndex);
    return static_cast<int>(h->rects[linkIndex].size());
}

FPDF_BOOL FPDFLink_GetRect(FPDF_PAGELINK linkPage,
                           int linkIndex,
                           int rectIndex,
                           double* left,
                           double* top,
                           double* right,
                           double* bottom) {
    LinkHandle* h = Links(linkPage, linkIndex);
    if (!h || !left || !top || !right || !bottom || rectIndex < 0)
        return false;
    std::vector<CFX_FloatRect>& rects = h->rects[linkIndex];
    // This lets GetRect work without an earlier FPDFLink_CountRects. A link with no rectangles is
    // simply asked for again on the next call.
    if (rects.empty())
        rects = h->links->GetRects(linkIndex);
    if (rectIndex >= static_cast<int>(rects.size()))
        return false;
    const CFX_FloatRect& r = rects[rectIndex];
    *left = r.left;
    *top = r.top;
    *right = r.right;
    *bottom = r.bottom;
    return true;
}

void FPDFLink_CloseWebLinks(FPDF_PAGELINK linkPage) {
    delete reinterpret_cast<LinkHandle*>(linkPage);
}
