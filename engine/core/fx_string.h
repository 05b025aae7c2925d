// Byte and wide strings of the engine.
//
// CFX_ByteString holds bytes (PDF names, byte strings, Latin-1 or UTF-8 text); CFX_WideString
// holds UTF-32 wchar_t text on Linux. Both are value types over the standard strings.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/fx_system.h"

// Named only, so that users of this header don't need the Qt headers; the conversions can be
// declared with it while it is incomplete.
class QString;
class CFX_WideString;

// Positions and lengths are signed: -1 serves as "not found" in results and as "up to the end" in
// Mid. Out-of-range positions and null text pointers are absorbed rather than reported, so a
// caller that must know has to check for them itself.
class CFX_ByteString {
public:
    CFX_ByteString() = default;
    CFX_ByteString(const char* s) : m_Str(s ? s : "") {}
    // A len of 0 or less gives an empty string; it does not ask for strlen. Zero bytes within len
    // are kept.
    CFX_ByteString(const char* s, FX_STRSIZE len)
        : m_Str(s && len > 0 ? std::string(s, len) : std::string()) {}
    CFX_ByteString(const uint8_t* s, FX_STRSIZE len)
        : m_Str(s && len > 0 ? std::string(reinterpret_cast<const char*>(s), len) : std::string()) {}
    CFX_ByteString(const std::string& s) : m_Str(s) {}
    CFX_ByteString(std::string&& s) : m_Str(std::move(s)) {}
    explicit CFX_ByteString(char ch) : m_Str(1, ch) {}

    FX_STRSIZE GetLength() const { return static_cast<FX_STRSIZE>(m_Str.size()); }
    bool IsEmpty() const { return m_Str.empty(); }
    const char* c_str() const { return m_Str.c_str(); }
    // Valid only until the string is changed or destroyed. Use it with GetLength(), as the bytes
    // may include zeros.
    const uint8_t* raw_str() const { return reinterpret_cast<const uint8_t*>(m_Str.data()); }
    const uint8_t* GetPtr() const { return raw_str(); }
    const std::string& str() const { return m_Str; }
    // The class keeps no other state, so edits through this reference need no follow-up.
    std::string& str() { return m_Str; }
    // Lets the string go where a C string is expected. The pointer dies with the object, so one
    // taken from a temporary must not be stored.
    operator const char*() const { return m_Str.c_str(); }

    // Returns 0 past either end, so a scan can look one byte ahead without a length check; a
    // stored zero byte looks the same. The unsigned type gives 0x80 to 0xFF as 128 to 255.
    uint8_t GetAt(FX_STRSIZE i) const {
        return i >= 0 && i < GetLength() ? static_cast<uint8_t>(m_Str[i]) : 0;
    }
    uint8_t operator[](FX_STRSIZE i) const { return GetAt(i); }
    void SetAt(FX_STRSIZE i, char ch) {
        if (i >= 0 && i < GetLength())
            m_Str[i] = ch;
    }
    void Empty() { m_Str.clear(); }

    // Null counts as the empty string. s ends at its first zero byte, so a string with a zero
    // inside never equals it.
    bool Equal(const char* s) const { return m_Str == (s ? s : ""); }
    bool EqualNoCase(const CFX_ByteString& other) const;
    bool operator==(const CFX_ByteString& o) const { return m_Str == o.m_Str; }
    bool operator!=(const CFX_ByteString& o) const { return m_Str != o.m_Str; }
    bool operator==(const char* s) const { return Equal(s); }
    bool operator!=(const char* s) const { return !Equal(s); }
    // Orders by unsigned byte values, independent of the locale, with a prefix before the longer
    // string.
    bool operator<(const CFX_ByteString& o) const { return m_Str < o.m_Str; }

    CFX_ByteString& operator+=(const CFX_ByteString& s) {
        m_Str += s.m_Str;
        return *this;
    }
    CFX_ByteString& operator+=(const char* s) {
        if (s)
            m_Str += s;
        return *this;
    }
    CFX_ByteString& operator+=(char ch) {
        m_Str += ch;
        return *this;
    }
    // Takes a length instead of a terminator, so zero bytes are appended too; null or a len of 0
    // or less changes nothing.
    void Append(const uint8_t* data, FX_STRSIZE len) {
        if (data && len > 0)
            m_Str.append(reinterpret_cast<const char*>(data), len);
    }

    CFX_ByteString Mid(FX_STRSIZE first, FX_STRSIZE count = -1) const;
    // A negative count reaches Mid as "up to the end" and returns the whole string, whereas Right
    // returns an empty one.
    CFX_ByteString Left(FX_STRSIZE count) const { return Mid(0, count); }
    CFX_ByteString Right(FX_STRSIZE count) const;
    // Index of the first occurrence at or after `start`, or -1.
    FX_STRSIZE Find(const CFX_ByteString& sub, FX_STRSIZE start = 0) const;
    FX_STRSIZE Find(char ch, FX_STRSIZE start = 0) const;
    FX_STRSIZE ReverseFind(char ch) const;
    // Returns the number of replacements, whereas Insert and Delete return the new length.
    FX_STRSIZE Replace(const CFX_ByteString& from, const CFX_ByteString& to);
    FX_STRSIZE Insert(FX_STRSIZE index, char ch);
    // A count running past the end is cut there; an index outside the string removes nothing.
    FX_STRSIZE Delete(FX_STRSIZE index, FX_STRSIZE count = 1);
    void TrimLeft();
    void TrimRight();
    void Trim() {
        TrimRight();
        TrimLeft();
    }
    void TrimLeft(char ch);
    void TrimRight(char ch);
    void MakeLower();
    void MakeUpper();

    // printf-style formatting in the C locale.
    static CFX_ByteString Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static CFX_ByteString FormatV(const char* fmt, va_list args);
    static CFX_ByteString FormatInteger(int64_t value);
    static CFX_ByteString FormatFloat(float value);  // the engine float format (FX_ftoa)

    // Leading integer (optional sign, decimal digits); 0 when there is none. Saturates.
    int GetInteger() const;
    float GetFloat() const;

    // Latin-1 ↔ QString.
    QString ToQString() const;
    static CFX_ByteString FromQString(const QString& s);
    // UTF-8 ↔ QString.
    QString ToQStringUTF8() const;
    static CFX_ByteString FromQStringUTF8(const QString& s);
    // "Local 8-bit": the locale's codec (UTF-8 on a usual Linux system).
    static CFX_ByteString FromLocal8Bit(const CFX_WideString& s);
    CFX_WideString ToLocalUnicode() const;

    // Each byte as a character (Latin-1).
    CFX_WideString ToUnicode() const;
    // Differs from ToUnicode on bytes above 0x7F: C3 A9 becomes the single character U+00E9 here,
    // but U+00C3 U+00A9 there.
    CFX_WideString UTF8Decode() const;
    static CFX_ByteString FromUnicode(const CFX_WideString& s);  // Latin-1, '?' for the rest

private:
    // Carries no mark of its encoding; the caller has to know which conversion fits.
    std::string m_Str;
};

// The + operators copy the left side and append with +=, so a null pointer on either side adds
// nothing.
inline CFX_ByteString operator+(const CFX_ByteString& a, const CFX_ByteString& b) {
    CFX_ByteString r(a);
    r += b;
    return r;
}
inline CFX_ByteString operator+(const CFX_ByteString& a, const char* b) {
    CFX_ByteString r(a);
    r += b;
    return r;
}
inline CFX_ByteString operator+(const char* a, const CFX_ByteString& b) {
    CFX_ByteString r(a);
    r += b;
    return r;
}
inline CFX_ByteString operator+(const CFX_ByteString& a, char b) {
    CFX_ByteString r(a);
    r += b;
    return r;
}

// Mirrors the rules of CFX_ByteString for positions, counts and null pointers. Each wchar_t is one
// element, so lengths count code points as long as no surrogates are stored.
class CFX_WideString {
public:
    CFX_WideString() = default;
    CFX_WideString(const wchar_t* s) : m_Str(s ? s : L"") {}
    CFX_WideString(const wchar_t* s, FX_STRSIZE len)
        : m_Str(s && len > 0 ? std::wstring(s, len) : std::wstring()) {}
    CFX_WideString(const std::wstring& s) : m_Str(s) {}
    CFX_WideString(std::wstring&& s) : m_Str(std::move(s)) {}
    explicit CFX_WideString(wchar_t ch) : m_Str(1, ch) {}

    FX_STRSIZE GetLength() const { return static_cast<FX_STRSIZE>(m_Str.size()); }
    bool IsEmpty() const { return m_Str.empty(); }
    const wchar_t* c_str() const { return m_Str.c_str(); }
    const std::wstring& str() const { return m_Str; }
    std::wstring& str() { return m_Str; }
    operator const wchar_t*() const { return m_Str.c_str(); }

    wchar_t GetAt(FX_STRSIZE i) const { return i >= 0 && i < GetLength() ? m_Str[i] : 0; }
    wchar_t operator[](FX_STRSIZE i) const { return GetAt(i); }
    void SetAt(FX_STRSIZE i, wchar_t ch) {
        if (i >= 0 && i < GetLength())
            m_Str[i] = ch;
    }
    void Empty() { m_Str.clear(); }

    bool Equal(const wchar_t* s) const { return m_Str == (s ? s : L""); }
    bool operator==(const CFX_WideString& o) const { return m_Str == o.m_Str; }
    bool operator!=(const CFX_WideString& o) const { return m_Str != o.m_Str; }
    bool operator==(const wchar_t* s) const { return Equal(s); }
    bool operator!=(const wchar_t* s) const { return !Equal(s); }
    bool operator<(const CFX_WideString& o) const { return m_Str < o.m_Str; }
    // Only the sign of the result has a meaning, as with std::wstring, while CompareNoCase returns
    // exactly -1, 0 or 1.
    int Compare(const CFX_WideString& o) const { return m_Str.compare(o.m_Str); }
    int CompareNoCase(const CFX_WideString& o) const;

    CFX_WideString& operator+=(const CFX_WideString& s) {
        m_Str += s.m_Str;
        return *this;
    }
    CFX_WideString& operator+=(const wchar_t* s) {
        if (s)
            m_Str += s;
        return *this;
    }
    CFX_WideString& operator+=(wchar_t ch) {
        m_Str += ch;
        return *this;
    }

    CFX_WideString Mid(FX_STRSIZE first, FX_STRSIZE count = -1) const;
    CFX_WideString Left(FX_STRSIZE count) const { return Mid(0, count); }
    CFX_WideString Right(FX_STRSIZE count) const;
    FX_STRSIZE Find(const CFX_WideString& sub, FX_STRSIZE start = 0) const;
    FX_STRSIZE Find(wchar_t ch, FX_STRSIZE start = 0) const;
    FX_STRSIZE ReverseFind(wchar_t ch) const;
    FX_STRSIZE Replace(const CFX_WideString& from, const CFX_WideString& to);
    FX_STRSIZE Insert(FX_STRSIZE index, wchar_t ch);
    FX_STRSIZE Delete(FX_STRSIZE index, FX_STRSIZE count = 1);
    void TrimLeft();
    void TrimRight();
    void Trim() {
        TrimRight();
        TrimLeft();
    }
    void MakeLower();
    void MakeUpper();

    // Has no format attribute, unlike the byte version, so the compiler is not told to check the
    // arguments against fmt. As in the C library's wide printf, %ls takes wchar_t text and %s char
    // text; pass c_str(), not the string object.
    static CFX_WideString Format(const wchar_t* fmt, ...);
    static CFX_WideString FormatInteger(int64_t value);

    int GetInteger() const;
    float GetFloat() const;

    // UTF-8. Invalid sequences decode to U+FFFD.
    static CFX_WideString FromUTF8(const char* s, FX_STRSIZE len = -1);
    // Passes the stored length, so zero bytes inside don't end the text and an empty string isn't
    // measured with strlen.
    static CFX_WideString FromUTF8(const CFX_ByteString& s) { return FromUTF8(s.c_str(), s.GetLength()); }
    CFX_ByteString UTF8Encode() const;
    // "Local 8-bit" text through the locale's codec.
    static CFX_WideString FromLocal(const char* s, FX_STRSIZE len = -1);
    static CFX_WideString FromLocal(const CFX_ByteString& s) { return FromLocal(s.c_str(), s.GetLength()); }
    CFX_ByteString ToLocal() const;
    static CFX_WideString FromLatin1(const CFX_ByteString& s);
    // UTF-16LE bytes without a terminator (surrogate pairs for characters above U+FFFF).
    CFX_ByteString UTF16LE_Encode() const;
    // From UTF-16 code units; len < 0 stops at the first 0 unit.
    static CFX_WideString FromUTF16LE(const unsigned short* units, FX_STRSIZE len = -1);
    // From UTF-16LE bytes (an odd last byte is ignored).
    static CFX_WideString FromUTF16LEBytes(const uint8_t* bytes, size_t size);

    QString ToQString() const;
    static CFX_WideString FromQString(const QString& s);

private:
    std::wstring m_Str;
};

inline CFX_WideString operator+(const CFX_WideString& a, const CFX_WideString& b) {
    CFX_WideString r(a);
    r += b;
    return r;
}
inline CFX_WideString operator+(const CFX_WideString& a, const wchar_t* b) {
    CFX_WideString r(a);
    r += b;
    return r;
}
inline CFX_WideString operator+(const wchar_t* a, const CFX_WideString& b) {
    CFX_WideString r(a);
    r += b;
    return r;
}

// Appends the UTF-8 bytes of one code point.
void FX_AppendUTF8(std::string& out, uint32_t codePoint);

namespace std {
// Lets byte strings be keys of unordered containers. It hashes the whole content, zeros included,
// as operator== compares it, so equal strings share a hash.
template <>
struct hash<CFX_ByteString> {
    size_t operator()(const CFX_ByteString& s) const { return std::hash<std::string>()(s.str()); }
};
// The same rule holds here: the hash and operator== must keep looking at the same content.
template <>
struct hash<CFX_WideString> {
    size_t operator()(const CFX_WideString& s) const { return std::hash<std::wstring>()(s.str()); }
};
}  // namespace std
