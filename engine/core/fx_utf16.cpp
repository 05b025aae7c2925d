/*
 * Converts between UTF-16 and wide text in which each wchar_t is treated as a whole character.
 * Byte input is first assembled into 16-bit units and then goes through the same unit decoder that
 * callers can use directly, so surrogates are handled in one place. Encoding works the other way,
 * splitting large characters into pairs and writing each unit in the requested byte order.
 */
#include "engine/core/fx_utf16.h"

#include <vector>

CFX_WideString FX_DecodeUTF16Units(const unsigned short* units, FX_STRSIZE len) {
    if (!units)
        return CFX_WideString();
    // A negative length requires a terminating 0 unit, as nothing else ends this count.
    if (len < 0) {
        len = 0;
        while (units[len])
            ++len;
    }
    std::wstring out;
    out.reserve(len);
    for (FX_STRSIZE i = 0; i < len; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < len && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment then
            // skips the low half, which would otherwise be decoded again as a lone surrogate.
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += L'\xFFFD';
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return CFX_WideString(std::move(out));
}

CFX_WideString FX_DecodeUTF16(const uint8_t* bytes, size_t size, bool bigEndian) {
    if (!bytes)
        return CFX_WideString();
    std::vector<unsigned short> units(size / 2);
    // Offset of the high byte within each pair; the low byte is at 1 - high.
    const int high = bigEndian ? 0 : 1;
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<unsigned short>((bytes[2 * i + high] << 8) | bytes[2 * i + 1 - high]);
    // The explicit length keeps 0 units inside the text instead of stopping at them.
    return FX_DecodeUTF16Units(units.data(), static_cast<FX_STRSIZE>(units.size()));
}

std::string FX_EncodeUTF16(const wchar_t* text, size_t len, bool bigEndian) {
    std::string out;
    if (!text)
        return out;
    out.reserve(len * 2);
    auto put = [&out, bigEndian](uint32_t u) {
        const char high = static_cast<char>((u >> 8) & 0xFF), low = static_cast<char>(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (size_t i = 0; i < len; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose top ten bits 0x3D and low ten bits 0x200 become D83D
            // DE00.
            c -= 0x10000;
            put(0xD800 | (c >> 10));
            put(0xDC00 | (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}
