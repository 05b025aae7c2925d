/*
 * Converts PDF text strings to wide text and back. Decoding looks at the leading byte-order mark
 * to choose a Unicode decoder, and without one maps each byte through two small tables. Encoding
 * tries the single-byte form first and starts over in UTF-16BE at the first character that has no
 * code. Both directions read the same tables, so a changed entry affects decoding and encoding
 * together.
 */
#include "engine/core/fx_textcodec.h"

#include <cstring>

#include "engine/core/fx_utf16.h"

namespace {

// 0x18-0x1F and 0x80-0xA0 differ from Latin-1; 0 marks an undefined code.
const wchar_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by code minus 0x80, so 0xA0 is entry 32, the last one; the order of entries is the
// encoding itself.
const wchar_t kHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                           0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                           0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                           0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

}  // namespace

// Byte 0 also gives 0, so the result alone can't tell it from an undefined code.
wchar_t PDF_DocEncodingToUnicode(uint8_t code) {
    if (code >= 0x18 && code <= 0x1F)
        return kLow[code - 0x18];
    if (code >= 0x80 && code <= 0xA0)
        return kHigh[code - 0x80];
    if (code == 0x7F || code == 0xAD)
        return 0;
    return static_cast<wchar_t>(code);
}

int PDF_UnicodeToDocEncoding(wchar_t ch) {
    uint32_t c = static_cast<uint32_t>(ch);
    // These characters are their own codes. U+00A0 is left out because byte 0xA0 stands for
    // another character, and control characters other than tab, line feed and carriage return get
    // -1.
    if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F) ||
        (c >= 0xA1 && c <= 0xFF && c != 0xAD))
        return static_cast<int>(c);
    for (int i = 0; i < 8; ++i)
        if (kLow[i] == ch)
            return 0x18 + i;
    // The test for a nonzero entry keeps U+0000 from matching the undefined code 0x9F.
    for (int i = 0; i < 33; ++i)
        if (kHigh[i] && kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

CFX_WideString PDF_DecodeText(const uint8_t* data, size_t size) {
    if (!data || !size)
        return CFX_WideString();
    std::wstring out;
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return FX_DecodeUTF16(data + 2, size - 2, true);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return CFX_WideString::FromUTF16LEBytes(data + 2, size - 2);
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return CFX_WideString::FromUTF8(reinterpret_cast<const char*>(data + 3),
                                        static_cast<FX_STRSIZE>(size - 3));
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        wchar_t c = PDF_DocEncodingToUnicode(data[i]);
        // An undefined code keeps its byte value, so 0x9F becomes U+009F and no input byte is
        // dropped.
        out += c ? c : static_cast<wchar_t>(data[i]);
    }
    return CFX_WideString(std::move(out));
}

CFX_WideString PDF_DecodeText(const CFX_ByteString& bytes) {
    return PDF_DecodeText(bytes.raw_str(), bytes.GetLength());
}

CFX_ByteString PDF_EncodeText(const wchar_t* text, FX_STRSIZE len) {
    if (!text)
        return CFX_ByteString();
    if (len < 0)
        len = static_cast<FX_STRSIZE>(wcslen(text));
    std::string out;
    out.reserve(len);
    bool plain = true;
    for (FX_STRSIZE i = 0; i < len; ++i) {
        // One character without a code is enough to give up the single-byte form for the whole
        // text.
        int code = PDF_UnicodeToDocEncoding(text[i]);
        if (code < 0) {
            plain = false;
            break;
        }
        out += static_cast<char>(code);
    }
    if (plain)
        return CFX_ByteString(std::move(out));
    // Encodes again from the first character; the bytes gathered in out are discarded. "A"
    // followed by U+4E2D gives FE FF 00 41 4E 2D.
    return CFX_ByteString("\xFE\xFF" + FX_EncodeUTF16(text, size_t(len), true));
}

CFX_ByteString PDF_EncodeText(const CFX_WideString& text) {
    return PDF_EncodeText(text.c_str(), text.GetLength());
}
