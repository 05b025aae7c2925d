// Growing byte buffer used by every content writer, and the engine's float format.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/fx_string.h"

// The engine's number format: single precision, at most six fraction digits and at most
// about six significant digits, no exponent, no locale. 0, NaN and infinities give "0".
CFX_ByteString FX_ftoa(float value);
// Writes FX_ftoa(value) into buf (at least 32 bytes); returns the length.
int FX_ftoa(float value, char* buf);
// Reads a PDF number (optional signs, digits, optional '.' and digits; no exponent) from the
// start of the bytes; stops at the first other byte. A run of signs counts as one minus when
// any of them is '-'.
float FX_atof(const char* data, size_t len);

class CFX_ByteTextBuf {
public:
    CFX_ByteTextBuf() = default;

    // A single character, not its code.
    CFX_ByteTextBuf& operator<<(char ch) {
        m_Buf += ch;
        return *this;
    }
    CFX_ByteTextBuf& operator<<(int value);
    CFX_ByteTextBuf& operator<<(unsigned int value);
    CFX_ByteTextBuf& operator<<(long value);
    CFX_ByteTextBuf& operator<<(unsigned long value);
    CFX_ByteTextBuf& operator<<(long long value);
    CFX_ByteTextBuf& operator<<(unsigned long long value);
    CFX_ByteTextBuf& operator<<(float value);
    CFX_ByteTextBuf& operator<<(double value) { return *this << static_cast<float>(value); }
    CFX_ByteTextBuf& operator<<(const char* s);
    CFX_ByteTextBuf& operator<<(const CFX_ByteString& s);
    CFX_ByteTextBuf& operator<<(const CFX_ByteTextBuf& other);

    void AppendBlock(const void* data, size_t size);
    void AppendChar(char ch) { m_Buf += ch; }
    void AppendString(const CFX_ByteString& s) { m_Buf += s.str(); }
    void AppendByte(uint8_t b) { m_Buf += static_cast<char>(b); }

    size_t GetSize() const { return m_Buf.size(); }
    FX_STRSIZE GetLength() const { return static_cast<FX_STRSIZE>(m_Buf.size()); }
    const uint8_t* GetBuffer() const { return reinterpret_cast<const uint8_t*>(m_Buf.data()); }
    CFX_ByteString GetByteString() const { return CFX_ByteString(m_Buf); }
    const std::string& str() const { return m_Buf; }
    void Clear() { m_Buf.clear(); }
    void Reserve(size_t n) { m_Buf.reserve(n); }

private:
    std::string m_Buf;
};
