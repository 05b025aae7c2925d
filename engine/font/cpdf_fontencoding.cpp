#include "engine/font/cpdf_fontencoding.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/core/fx_textcodec.h"
#include "engine/font/fx_fonttables.h"

namespace {

bool LookupListName(const char* name, uint32_t* unicode) {
    const FX_GlyphNameEntry* begin = kGlyphNameTable;
    const FX_GlyphNameEntry* end = kGlyphNameTable + kGlyphNameTableSize;
    const FX_GlyphNameEntry* it = std::lower_bound(
        begin, end, name, [](const FX_GlyphNameEntry& e, const char* n) { return strcmp(e.name, n) < 0; });
    if (it == end || strcmp(it->name, name) != 0)
        return false;
    *unicode = it->unicode;
    return true;
}

const std::unordered_map<uint32_t, const char*>& ReverseList() {
    static const std::unordered_map<uint32_t, const char*> map = [] {
        std::unordered_map<uint32_t, const char*> m;
        // Names of the standard encoding win over other list names of the same character.
        for (int c = 0; c < 256; ++c) {
            const char* n = kStandardEncodingNames[c];
            uint32_t u = 0;
            if (n && LookupListName(n, &u))
                m.emplace(u, n);
        }
        for (size_t i = 0; i < kGlyphNameTableSize; ++i)
            m.emplace(kGlyphNameTable[i].unicode, kGlyphNameTable[i].name);
        return m;
    }();
    return map;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool ParseHex(const std::string& s, size_t pos, size_t len, uint32_t* value, bool upperOnly) {
    uint32_t v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        int h = HexValue(s[i]);
        if (h < 0 || (upperOnly && s[i] >= 'a'))
            return false;
        v = v * 16 + h;
    }
    *value = v;
    return true;
}

bool IsValidScalar(uint32_t v) {
    return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
}

// One component of a glyph name (no '_' inside).
void AppendComponent(const std::string& comp, CFX_WideString& out) {
    if (comp.empty())
        return;
    uint32_t u = 0;
    if (LookupListName(comp.c_str(), &u)) {
        FX_AppendCodePoint(out, u);
        return;
    }
    if (comp.size() >= 7 && comp.compare(0, 3, "uni") == 0 && (comp.size() - 3) % 4 == 0) {
        CFX_WideString part;
        for (size_t p = 3; p < comp.size(); p += 4) {
            uint32_t v = 0;
            if (!ParseHex(comp, p, 4, &v, true) || !IsValidScalar(v))
                return;
            FX_AppendCodePoint(part, v);
        }
        out += part;
        return;
    }
    if (comp.size() >= 5 && comp.size() <= 7 && comp[0] == 'u') {
        uint32_t v = 0;
        if (ParseHex(comp, 1, comp.size() - 1, &v, true) && IsValidScalar(v))
            FX_AppendCodePoint(out, v);
    }
}

}  // namespace

void FX_AppendCodePoint(CFX_WideString& str, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF)
        return;
    str += static_cast<wchar_t>(cp);
}

int PDF_EncodingFromName(const CFX_ByteString& name) {
    if (name == "WinAnsiEncoding")
        return PDFFONT_ENCODING_WINANSI;
    if (name == "MacRomanEncoding")
        return PDFFONT_ENCODING_MACROMAN;
    if (name == "MacExpertEncoding")
        return PDFFONT_ENCODING_MACEXPERT;
    if (name == "StandardEncoding")
        return PDFFONT_ENCODING_STANDARD;
    if (name == "PDFDocEncoding")
        return PDFFONT_ENCODING_PDFDOC;
    return PDFFONT_ENCODING_BUILTIN;
}

CFX_ByteString PDF_EncodingName(int encoding) {
    switch (encoding) {
        case PDFFONT_ENCODING_WINANSI:
            return "WinAnsiEncoding";
        case PDFFONT_ENCODING_MACROMAN:
            return "MacRomanEncoding";
        case PDFFONT_ENCODING_STANDARD:
            return "StandardEncoding";
        default:
            return CFX_ByteString();
    }
}

const char* PDF_CharNameFromPredefinedEncoding(int encoding, uint8_t code) {
    switch (encoding) {
        case PDFFONT_ENCODING_WINANSI:
            return kWinAnsiEncodingNames[code];
        case PDFFONT_ENCODING_MACROMAN:
            return kMacRomanEncodingNames[code];
        case PDFFONT_ENCODING_STANDARD:
            return kStandardEncodingNames[code];
        case PDFFONT_ENCODING_ADOBE_SYMBOL:
            return kSymbolEncodingNames[code];
        case PDFFONT_ENCODING_ZAPFDINGBATS:
            return kZapfDingbatsEncodingNames[code];
        case PDFFONT_ENCODING_PDFDOC: {
            wchar_t u = PDF_DocEncodingToUnicode(code);
            if (!u || code < 0x18)
                return nullptr;
            auto it = ReverseList().find(static_cast<uint32_t>(u));
            return it == ReverseList().end() ? nullptr : it->second;
        }
        default:
            return nullptr;
    }
}

uint32_t PDF_UnicodeFromPredefinedEncoding(int encoding, uint8_t code) {
    if (encoding == PDFFONT_ENCODING_PDFDOC)
        return code < 0x18 ? 0 : static_cast<uint32_t>(PDF_DocEncodingToUnicode(code));
    const char* name = PDF_CharNameFromPredefinedEncoding(encoding, code);
    uint32_t u = 0;
    return name && LookupListName(name, &u) ? u : 0;
}

int PDF_CharCodeFromUnicode(int encoding, uint32_t unicode) {
    if (!unicode)
        return -1;
    for (int c = 0; c < 256; ++c) {
        if (PDF_UnicodeFromPredefinedEncoding(encoding, static_cast<uint8_t>(c)) == unicode)
            return c;
    }
    return -1;
}

CFX_WideString FX_UnicodeStringFromGlyphName(const CFX_ByteString& name) {
    std::string base = name.str();
    size_t dot = base.find('.');
    if (dot != std::string::npos)
        base.resize(dot);
    CFX_WideString out;
    if (base.size() > 256)
        return out;
    size_t start = 0;
    while (start <= base.size()) {
        size_t us = base.find('_', start);
        if (us == std::string::npos)
            us = base.size();
        AppendComponent(base.substr(start, us - start), out);
        start = us + 1;
    }
    return out;
}

uint32_t FX_UnicodeFromGlyphName(const CFX_ByteString& name) {
    CFX_WideString s = FX_UnicodeStringFromGlyphName(name);
    return s.IsEmpty() ? 0 : static_cast<uint32_t>(s.GetAt(0));
}

CFX_ByteString FX_GlyphNameFromUnicode(uint32_t unicode) {
    auto it = ReverseList().find(unicode);
    if (it != ReverseList().end())
        return it->second;
    if (unicode <= 0xFFFF)
        return CFX_ByteString::Format("uni%04X", unicode);
    return CFX_ByteString::Format("u%06X", unicode);
}
