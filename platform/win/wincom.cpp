// GUIDs, last-error values, interface identifiers and the table search of QueryInterface.
#include <cstdio>
#include <cstring>

#include "platform/win/cominterfaces.h"

namespace {
// One value per thread, as on Windows, so a failure in one thread does not overwrite the code
// another is about to read.
thread_local DWORD t_lastError = 0;

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The caller must make sure that from + digits lies inside the text. The output is written only
// when every digit is valid, and up to 16 digits fit.
bool ReadHex(const std::u16string& text, size_t from, size_t digits, uint64_t* value) {
    uint64_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = HexValue(text[from + i]);
        if (d < 0)
            return false;
        // Each digit moves the earlier ones up four bits: "1F" gives 0x1, then 0x1F.
        v = (v << 4) | uint64_t(d);
    }
    *value = v;
    return true;
}
}  // namespace

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

bool IsEqualGUID(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

std::u16string GuidToString(const GUID& g) {
    // The text has 38 characters, so with its terminator it takes 39 of these bytes.
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    // Widening char by char is correct because the text is pure ASCII.
    return std::u16string(text, text + std::strlen(text));
}

// Accepts just the form GuidToString writes, braces included, with hex digits in either case. The
// output stays untouched on failure, as the parts are gathered in a local first.
bool GuidFromString(const std::u16string& text, GUID* guid) {
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
        text[19] != u'-' || text[24] != u'-')
        return false;
    uint64_t v;
    GUID g{};
    if (!ReadHex(text, 1, 8, &v))
        return false;
    g.Data1 = uint32_t(v);
    if (!ReadHex(text, 10, 4, &v))
        return false;
    g.Data2 = uint16_t(v);
    if (!ReadHex(text, 15, 4, &v))
        return false;
    g.Data3 = uint16_t(v);
    // Where each byte's two digits start. The step from 22 to 25 skips the dash at 24.
    const size_t bytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, bytePositions[i], 2, &v))
            return false;
        g.Data4[i] = uint8_t(v);
    }
    *guid = g;
    return true;
}

// A const object at namespace scope is private to its source file unless declared extern first.
// The included header does that, which lets other files link to these.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IInitializeWithStream = {0xB824B49D, 0x22AC, 0x4161, {0xAC, 0x8A, 0x99, 0x16, 0xE8, 0xFA, 0x3F, 0x7F}};
const IID IID_IThumbnailProvider = {0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};
const IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPreviewHandler = {0x8895B1C6, 0xB41F, 0x4C1C, {0xA5, 0x62, 0x0D, 0x56, 0x42, 0x50, 0x83, 0x6F}};
const IID IID_IPreviewHandlerVisuals = {0x196BF9A5, 0xB346, 0x4EF0, {0xAA, 0x1E, 0x5D, 0xCD, 0xB7, 0x67, 0x68, 0xB1}};
const IID IID_IPreviewHandlerFrame = {0xFEC87AAF, 0x35F9, 0x447A, {0xAD, 0xB7, 0x20, 0x23, 0x44, 0x91, 0x40, 0x1A}};
const IID IID_IOleWindow = {0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IObjectWithSite = {0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};

// The output is nulled before any lookup, so a caller never sees a stale pointer after
// E_NOINTERFACE.
HRESULT QISearch(const QITAB* table, size_t count, REFIID riid, void** result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!table || count == 0)
        return E_NOINTERFACE;
    IUnknown* found = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown)) {
        // COM takes two pointers for the same object when their IUnknown pointers are equal, so
        // this answer must not vary. The first row of a table therefore has to stay the same for
        // an object's whole life.
        found = table[0].pointer;
    } else {
        // A row whose pointer is null does not end the search, so a later row for the same
        // interface can still answer.
        for (size_t i = 0; i < count && !found; ++i)
            if (table[i].piid && IsEqualGUID(*table[i].piid, riid))
                found = table[i].pointer;
    }
    if (!found)
        return E_NOINTERFACE;
    // The reference belongs to the caller, who must Release it.
    found->AddRef();
    *result = found;
    return S_OK;
}
