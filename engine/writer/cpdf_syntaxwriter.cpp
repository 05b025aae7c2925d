/*
 * Turns names, strings and numbers into PDF token bytes appended to the caller's string. The
 * functions keep no state and add no white space, so the caller must separate tokens that would
 * otherwise run together, such as two integers.
 */
#include "engine/writer/cpdf_syntaxwriter.h"

#include <charconv>

#include "engine/core/fx_textbuf.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

// Covers control bytes, the space, bytes from 0x7F up, the PDF delimiters, and '#' itself, which
// would otherwise read as the start of an escape.
bool NeedsNameEscape(uint8_t c) {
    if (c < 0x21 || c > 0x7E)
        return true;
    switch (c) {
        case '#':
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
            return true;
        default:
            return false;
    }
}

}  // namespace

void PDF_AppendName(std::string& out, const char* name, size_t len) {
    out.push_back('/');
    for (size_t i = 0; i < len; ++i) {
        // Unsigned, so that bytes from 0x80 up give table indices of 0 to 15 below. The name "A
        // B#" becomes "/A#20B#23".
        uint8_t c = static_cast<uint8_t>(name[i]);
        if (NeedsNameEscape(c)) {
            out.push_back('#');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

void PDF_AppendLiteralString(std::string& out, const char* data, size_t len) {
    out.reserve(out.size() + len + 2);
    out.push_back('(');
    for (size_t i = 0; i < len; ++i) {
        // Runs of characters that need no escape go out in one piece.
        size_t run = i;
        while (run < len && data[run] != '(' && data[run] != ')' && data[run] != '\\' && data[run] != '\r' &&
               data[run] != '\n')
            ++run;
        // After a run, i stands on the byte that ended it, which the switch escapes, or on len,
        // which ends the loop. Thus "a(b" becomes "(a\(b)".
        if (run > i) {
            out.append(data + i, run - i);
            i = run;
            if (i == len)
                break;
        }
        char c = data[i];
        switch (c) {
            case '(':
            case ')':
            case '\\':
                out.push_back('\\');
                out.push_back(c);
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out.push_back(c);
        }
    }
    out.push_back(')');
}

void PDF_AppendHexString(std::string& out, const char* data, size_t len) {
    // Two digits per byte plus the brackets is the exact size: bytes 0A FF give "<0AFF>".
    out.reserve(out.size() + 2 * len + 2);
    out.push_back('<');
    for (size_t i = 0; i < len; ++i) {
        uint8_t c = static_cast<uint8_t>(data[i]);
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    out.push_back('>');
}

void PDF_AppendInteger(std::string& out, int64_t value) {
    // The longest int64_t text has 20 characters. std::to_chars writes no terminator, so the
    // length comes from res.ptr.
    char tmp[24];
    auto res = std::to_chars(tmp, tmp + sizeof(tmp), value);
    out.append(tmp, res.ptr);
}

void PDF_AppendReal(std::string& out, float value) {
    char tmp[64];
    int n = FX_ftoa(value, tmp);
    out.append(tmp, static_cast<size_t>(n));
}
