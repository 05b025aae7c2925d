/*
 * Implements searching, editing, formatting, number parsing and encoding conversion for the byte
 * and wide strings. Both classes share the templates MidOf and ReplaceIn, so slicing and replacing
 * follow the same rules in each. Byte strings treat case and white space as ASCII only, while wide
 * strings ask the C library, whose answers depend on the locale. Numbers in wide strings are
 * parsed by encoding them to UTF-8 and using the byte-string code. UTF-8 is converted here, UTF-16
 * through the FX_EncodeUTF16 and FX_DecodeUTF16 helpers.
 */
#include "engine/core/fx_string.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "engine/core/fx_textbuf.h"
#include "engine/core/fx_utf16.h"

namespace {

// A fixed ASCII set, so trimming and number parsing don't change with the locale.
bool IsSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Clamps instead of failing: a negative first becomes 0 without shortening count, a first at or
// past the end gives an empty string, and a negative count means up to the end. For "abcdef",
// first 4 and count 10 give "ef".
template <typename S>
S MidOf(const S& s, FX_STRSIZE first, FX_STRSIZE count) {
    FX_STRSIZE len = static_cast<FX_STRSIZE>(s.size());
    if (first < 0)
        first = 0;
    if (first >= len)
        return S();
    // Written as len - first because first + count could overflow.
    if (count < 0 || count > len - first)
        count = len - first;
    return s.substr(first, count);
}

template <typename S>
FX_STRSIZE ReplaceIn(S& s, const S& from, const S& to) {
    // An empty pattern matches at every position, so the loop below would not end.
    if (from.empty())
        return 0;
    FX_STRSIZE n = 0;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != S::npos) {
        s.replace(pos, from.size(), to);
        // Resumes after the inserted text, so replacing "a" with "aa" in "ba" gives "baa" and
        // stops.
        pos += to.size();
        ++n;
    }
    return n;
}

// Saturates at INT_MAX in both directions, so the lowest result is -INT_MAX. Parsing stops at the
// first non-digit: " -12pt" gives -12.
int64_t ParseLeadingInteger(const char* p, const char* end) {
    while (p < end && IsSpaceByte(*p))
        ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    int64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Digits stop counting once v reaches INT_MAX, which keeps v far inside int64_t. For
        // "99999999999", v is 9999999999 after ten digits, the eleventh is skipped, and the clamp
        // gives 2147483647.
        if (v < INT_MAX)
            v = v * 10 + (*p - '0');
        ++p;
    }
    if (v > INT_MAX)
        v = INT_MAX;
    return neg ? -v : v;
}

}  // namespace

// Values above 0x10FFFF and surrogates have no UTF-8 form and are written as U+FFFD. The lead byte
// carries the top bits and each later byte six more: U+20AC becomes E2 82 AC.
void FX_AppendUTF8(std::string& out, uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ---- CFX_ByteString ----------------------------------------------------------------------------

bool CFX_ByteString::EqualNoCase(const CFX_ByteString& other) const {
    if (m_Str.size() != other.m_Str.size())
        return false;
    for (size_t i = 0; i < m_Str.size(); ++i) {
        char a = m_Str[i], b = other.m_Str[i];
        // Only A to Z are folded, by the ASCII distance of 32; other bytes must match exactly, so
        // accented letters in UTF-8 or Latin-1 keep their case.
        if (a >= 'A' && a <= 'Z')
            a += 32;
        if (b >= 'A' && b <= 'Z')
            b += 32;
        if (a != b)
            return false;
    }
    return true;
}

CFX_ByteString CFX_ByteString::Mid(FX_STRSIZE first, FX_STRSIZE count) const {
    return CFX_ByteString(MidOf(m_Str, first, count));
}

CFX_ByteString CFX_ByteString::Right(FX_STRSIZE count) const {
    if (count <= 0)
        return CFX_ByteString();
    if (count >= GetLength())
        return *this;
    return Mid(GetLength() - count, count);
}

FX_STRSIZE CFX_ByteString::Find(const CFX_ByteString& sub, FX_STRSIZE start) const {
    // start may equal the length: an empty sub is found there, and anything else gives -1.
    if (start < 0 || start > GetLength())
        return -1;
    size_t p = m_Str.find(sub.m_Str, start);
    return p == std::string::npos ? -1 : static_cast<FX_STRSIZE>(p);
}

FX_STRSIZE CFX_ByteString::Find(char ch, FX_STRSIZE start) const {
    if (start < 0 || start > GetLength())
        return -1;
    size_t p = m_Str.find(ch, start);
    return p == std::string::npos ? -1 : static_cast<FX_STRSIZE>(p);
}

FX_STRSIZE CFX_ByteString::ReverseFind(char ch) const {
    size_t p = m_Str.rfind(ch);
    return p == std::string::npos ? -1 : static_cast<FX_STRSIZE>(p);
}

FX_STRSIZE CFX_ByteString::Replace(const CFX_ByteString& from, const CFX_ByteString& to) {
    return ReplaceIn(m_Str, from.m_Str, to.m_Str);
}

FX_STRSIZE CFX_ByteString::Insert(FX_STRSIZE index, char ch) {
    // An index outside the string is clamped, so the character lands at the nearest end.
    index = std::max<FX_STRSIZE>(0, std::min(index, GetLength()));
    m_Str.insert(m_Str.begin() + index, ch);
    return GetLength();
}

FX_STRSIZE CFX_ByteString::Delete(FX_STRSIZE index, FX_STRSIZE count) {
    if (index >= 0 && index < GetLength() && count > 0)
        m_Str.erase(index, std::min(count, GetLength() - index));
    return GetLength();
}

void CFX_ByteString::TrimLeft() {
    size_t i = 0;
    while (i < m_Str.size() && IsSpaceByte(m_Str[i]))
        ++i;
    m_Str.erase(0, i);
}

void CFX_ByteString::TrimRight() {
    while (!m_Str.empty() && IsSpaceByte(m_Str.back()))
        m_Str.pop_back();
}

void CFX_ByteString::TrimLeft(char ch) {
    size_t i = 0;
    while (i < m_Str.size() && m_Str[i] == ch)
        ++i;
    m_Str.erase(0, i);
}

void CFX_ByteString::TrimRight(char ch) {
    while (!m_Str.empty() && m_Str.back() == ch)
        m_Str.pop_back();
}

void CFX_ByteString::MakeLower() {
    // Bytes from 0x80 up are left alone, so UTF-8 text stays valid.
    for (char& c : m_Str)
        if (c >= 'A' && c <= 'Z')
            c += 32;
}

void CFX_ByteString::MakeUpper() {
    for (char& c : m_Str)
        if (c >= 'a' && c <= 'z')
            c -= 32;
}

CFX_ByteString CFX_ByteString::FormatV(const char* fmt, va_list args) {
    va_list copy;
    // The first vsnprintf uses up its argument list, so it runs on a copy and args is left for the
    // second pass.
    va_copy(copy, args);
    char small[256];
    int n = vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    if (n < 0)
        return CFX_ByteString();
    // n excludes the terminator, so 255 characters still fit the stack buffer, while 256 need the
    // second pass with 257 bytes.
    if (n < static_cast<int>(sizeof(small)))
        return CFX_ByteString(small, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&big[0], big.size(), fmt, args);
    // Drops the terminator that vsnprintf wrote.
    big.resize(n);
    return CFX_ByteString(std::move(big));
}

CFX_ByteString CFX_ByteString::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CFX_ByteString r = FormatV(fmt, args);
    va_end(args);
    return r;
}

CFX_ByteString CFX_ByteString::FormatInteger(int64_t value) {
    return CFX_ByteString(std::to_string(value));
}

CFX_ByteString CFX_ByteString::FormatFloat(float value) {
    return FX_ftoa(value);
}

int CFX_ByteString::GetInteger() const {
    return static_cast<int>(ParseLeadingInteger(m_Str.data(), m_Str.data() + m_Str.size()));
}

float CFX_ByteString::GetFloat() const {
    return FX_atof(m_Str.data(), m_Str.size());
}

CFX_WideString CFX_ByteString::ToUnicode() const {
    return CFX_WideString::FromLatin1(*this);
}

CFX_WideString CFX_ByteString::UTF8Decode() const {
    return CFX_WideString::FromUTF8(*this);
}

CFX_ByteString CFX_ByteString::FromUnicode(const CFX_WideString& s) {
    std::string out;
    out.reserve(s.GetLength());
    // The unsigned cast keeps a negative wchar_t from passing as below 256. Each element gives
    // exactly one byte, so the length is unchanged.
    for (wchar_t c : s.str())
        out += static_cast<uint32_t>(c) < 256 ? static_cast<char>(c) : '?';
    return CFX_ByteString(std::move(out));
}

// ---- CFX_WideString ----------------------------------------------------------------------------

int CFX_WideString::CompareNoCase(const CFX_WideString& o) const {
    // Returns at the first difference after lower-casing; if there is none, the shorter string
    // sorts first, so "AB" comes before "abc".
    size_t n = std::min(m_Str.size(), o.m_Str.size());
    for (size_t i = 0; i < n; ++i) {
        wint_t a = towlower(m_Str[i]), b = towlower(o.m_Str[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (m_Str.size() == o.m_Str.size())
        return 0;
    return m_Str.size() < o.m_Str.size() ? -1 : 1;
}

CFX_WideString CFX_WideString::Mid(FX_STRSIZE first, FX_STRSIZE count) const {
    return CFX_WideString(MidOf(m_Str, first, count));
}

CFX_WideString CFX_WideString::Right(FX_STRSIZE count) const {
    if (count <= 0)
        return CFX_WideString();
    if (count >= GetLength())
        return *this;
    return Mid(GetLength() - count, count);
}

FX_STRSIZE CFX_WideString::Find(const CFX_WideString& sub, FX_STRSIZE start) const {
    if (start < 0 || start > GetLength())
        return -1;
    size_t p = m_Str.find(sub.m_Str, start);
    return p == std::wstring::npos ? -1 : static_cast<FX_STRSIZE>(p);
}

FX_STRSIZE CFX_WideString::Find(wchar_t ch, FX_STRSIZE start) const {
    if (start < 0 || start > GetLength())
        return -1;
    size_t p = m_Str.find(ch, start);
    return p == std::wstring::npos ? -1 : static_cast<FX_STRSIZE>(p);
}

FX_STRSIZE CFX_WideString::ReverseFind(wchar_t ch) const {
    size_t p = m_Str.rfind(ch);
    return p == std::wstring::npos ? -1 : static_cast<FX_STRSIZE>(p);
}

FX_STRSIZE CFX_WideString::Replace(const CFX_WideString& from, const CFX_WideString& to) {
    return ReplaceIn(m_Str, from.m_Str, to.m_Str);
}

FX_STRSIZE CFX_WideString::Insert(FX_STRSIZE index, wchar_t ch) {
    index = std::max<FX_STRSIZE>(0, std::min(index, GetLength()));
    m_Str.insert(m_Str.begin() + index, ch);
    return GetLength();
}

FX_STRSIZE CFX_WideString::Delete(FX_STRSIZE index, FX_STRSIZE count) {
    if (index >= 0 && index < GetLength() && count > 0)
        m_Str.erase(index, std::min(count, GetLength() - index));
    return GetLength();
}

void CFX_WideString::TrimLeft() {
    size_t i = 0;
    while (i < m_Str.size() && iswspace(m_Str[i]))
        ++i;
    m_Str.erase(0, i);
}

void CFX_WideString::TrimRight() {
    while (!m_Str.empty() && iswspace(m_Str.back()))
        m_Str.pop_back();
}

void CFX_WideString::MakeLower() {
    for (wchar_t& c : m_Str)
        c = static_cast<wchar_t>(towlower(c));
}

void CFX_WideString::MakeUpper() {
    for (wchar_t& c : m_Str)
        c = static_cast<wchar_t>(towupper(c));
}

CFX_WideString CFX_WideString::Format(const wchar_t* fmt, ...) {
    // vswprintf reports a short buffer only as a negative value, without the size needed, so the
    // buffer doubles and the arguments are started afresh each time. The last of the 12 attempts
    // has 524288 elements; longer text, or a format that fails for another reason, gives an empty
    // string.
    std::vector<wchar_t> buf(256);
    for (int attempt = 0; attempt < 12; ++attempt) {
        va_list args;
        va_start(args, fmt);
        int n = vswprintf(buf.data(), buf.size(), fmt, args);
        va_end(args);
        if (n >= 0 && static_cast<size_t>(n) < buf.size())
            return CFX_WideString(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
    return CFX_WideString();
}

CFX_WideString CFX_WideString::FormatInteger(int64_t value) {
    return CFX_WideString(std::to_wstring(value));
}

int CFX_WideString::GetInteger() const {
    // Only ASCII digits, signs and spaces count, since the byte parser sees other characters as
    // UTF-8 bytes.
    return UTF8Encode().GetInteger();
}

float CFX_WideString::GetFloat() const {
    return UTF8Encode().GetFloat();
}

CFX_WideString CFX_WideString::FromUTF8(const char* s, FX_STRSIZE len) {
    if (!s)
        return CFX_WideString();
    // A negative len means zero-terminated; with an explicit len, zero bytes are decoded like
    // others.
    if (len < 0)
        len = static_cast<FX_STRSIZE>(strlen(s));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* end = p + len;
    std::wstring out;
    out.reserve(len);
    while (p < end) {
        uint8_t b = *p++;
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            continue;
        }
        int extra;
        uint32_t c;
        uint32_t min;
        // extra is the number of continuation bytes, c starts with the lead byte's payload, and
        // min is the lowest code point that needs this length. min rejects overlong forms: C0 80
        // gives c = 0, below 0x80, hence U+FFFD.
        if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            out += L'\xFFFD';
            continue;
        }
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // The offending byte isn't consumed and starts the next character: E2 82 41 gives
            // U+FFFD, then 'A'.
            if (p >= end || (*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            out += L'\xFFFD';
        else
            out += static_cast<wchar_t>(c);
    }
    return CFX_WideString(std::move(out));
}

CFX_ByteString CFX_WideString::UTF8Encode() const {
    std::string out;
    out.reserve(m_Str.size());
    // Works one wchar_t at a time, so a surrogate pair held as two elements becomes two U+FFFD.
    for (wchar_t c : m_Str)
        FX_AppendUTF8(out, static_cast<uint32_t>(c));
    return CFX_ByteString(std::move(out));
}

CFX_WideString CFX_WideString::FromLatin1(const CFX_ByteString& s) {
    std::wstring out;
    out.reserve(s.GetLength());
    // char may be signed, so going through uint8_t keeps 0xE9 at U+00E9.
    for (char c : s.str())
        out += static_cast<wchar_t>(static_cast<uint8_t>(c));
    return CFX_WideString(std::move(out));
}

CFX_ByteString CFX_WideString::UTF16LE_Encode() const {
    return CFX_ByteString(FX_EncodeUTF16(m_Str.data(), m_Str.size(), false));
}

CFX_WideString CFX_WideString::FromUTF16LE(const unsigned short* units, FX_STRSIZE len) {
    return FX_DecodeUTF16Units(units, len);
}

CFX_WideString CFX_WideString::FromUTF16LEBytes(const uint8_t* bytes, size_t size) {
    return FX_DecodeUTF16(bytes, size, false);
}
