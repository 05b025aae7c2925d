/*
 * Turns numbers into text and back, and appends values to a growing byte buffer. A float is scaled
 * by a power of ten and rounded to an integer, and WriteScaled then places the decimal point with
 * integer arithmetic, so the C locale's decimal sign plays no part. The streaming operators append
 * to one std::string and return the buffer, so calls chain in order; the float one shares its
 * digits with the string-returning FX_ftoa. FX_atof reads the same plain notation without needing
 * a terminator.
 */
#include "engine/core/fx_textbuf.h"
#include "engine/core/fx_fixed.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Writes the sign, then `scaled` / 10^digits with its fraction's trailing zeros dropped.
int WriteScaled(bool negative, uint64_t scaled, int digits, char* buf) {
    int len = 0;
    if (negative)
        buf[len++] = '-';
    // With scaled 125000 and 4 digits the divisor is 10000: the integer part is 12, the fraction
    // 5000, and the text "12.5".
    uint64_t divisor = 1;
    for (int i = 0; i < digits; ++i)
        divisor *= 10;
    uint64_t intPart = scaled / divisor;
    uint64_t fraction = scaled % divisor;
    len += snprintf(buf + len, 32, "%llu", static_cast<unsigned long long>(intPart));
    if (fraction) {
        char frac[16];
        // Zero padding keeps the fraction's leading zeros: 1.05 arrives as 105000 with 5 digits,
        // its fraction 5000 prints as "05000" and is trimmed to "05". Without padding it would
        // read 1.5.
        snprintf(frac, sizeof(frac), "%0*llu", digits, static_cast<unsigned long long>(fraction));
        int fl = digits;
        while (fl > 0 && frac[fl - 1] == '0')
            --fl;
        buf[len++] = '.';
        memcpy(buf + len, frac, fl);
        len += fl;
    }
    buf[len] = '\0';
    return len;
}

int WriteZero(char* buf) {
    buf[0] = '0';
    buf[1] = '\0';
    return 1;
}

}  // namespace

int FX_ftoa(float value, char* buf) {
    if (value == 0 || std::isnan(value) || std::isinf(value))
        return WriteZero(buf);
    const bool negative = value < 0;
    const double magnitude = std::fabs(static_cast<double>(value));
    // Scale until about six significant digits or six fraction digits are in the integer.
    int digits = 0;
    double scale = 1;
    double scaled = std::round(magnitude);
    // Adds one decimal digit per pass, rounding afresh from the magnitude so that errors don't
    // build up. 12.5 goes 13, 125, 1250, 12500, 125000 and stops with 4 digits.
    while (scaled < 100000 && digits < 6) {
        ++digits;
        scale *= 10;
        scaled = std::round(magnitude * scale);
    }
    // A value too small for six fraction digits, such as -0.0000001, ends here and gives "0"
    // rather than "-0".
    if (scaled == 0)
        return WriteZero(buf);
    // Keeps the conversion to uint64_t below within range.
    if (scaled >= 1e18) {
        // Only reachable with digits == 0: print the rounded integer as it is.
        int len = 0;
        if (negative)
            buf[len++] = '-';
        len += snprintf(buf + len, 48 - len, "%.0f", scaled);
        return len;
    }
    return WriteScaled(negative, static_cast<uint64_t>(scaled), digits, buf);
}

// The decimals are an upper limit, since WriteScaled still drops trailing zeros: 1.5 with 3
// decimals becomes 1500 and prints as "1.5".
int FX_ftoaFixed(float value, int decimals, char* buf) {
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const uint64_t scaled = static_cast<uint64_t>(std::llround(std::fabs(static_cast<double>(value)) * scale));
    if (scaled == 0)
        return WriteZero(buf);
    return WriteScaled(value < 0, scaled, decimals, buf);
}

CFX_ByteString FX_ftoa(float value) {
    char buf[64];
    int len = FX_ftoa(value, buf);
    return CFX_ByteString(buf, len);
}

// Input without digits gives zero. "-12.25x" collects 12, then adds 2 tenths and 5 hundredths,
// stops at the x and applies the sign last.
float FX_atof(const char* p, size_t len) {
    const char* end = p + len;
    bool negative = false;
    while (p < end && (*p == '+' || *p == '-')) {
        if (*p == '-')
            negative = true;
        ++p;
    }
    double value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        double scale = 0.1;
        while (p < end && *p >= '0' && *p <= '9') {
            value += (*p - '0') * scale;
            scale *= 0.1;
            ++p;
        }
    }
    // The limit lies just under the largest float, so a long run of digits converts to a finite
    // number.
    if (value > 3.4e38)
        value = 3.4e38;
    return static_cast<float>(negative ? -value : value);
}

CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(int value) {
    m_Buf += std::to_string(value);
    return *this;
}
CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(unsigned int value) {
    m_Buf += std::to_string(value);
    return *this;
}
CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(long value) {
    m_Buf += std::to_string(value);
    return *this;
}
CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(unsigned long value) {
    m_Buf += std::to_string(value);
    return *this;
}
CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(long long value) {
    m_Buf += std::to_string(value);
    return *this;
}
CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(unsigned long long value) {
    m_Buf += std::to_string(value);
    return *this;
}
CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(float value) {
    char buf[64];
    int len = FX_ftoa(value, buf);
    m_Buf.append(buf, len);
    return *this;
}
// A null pointer appends nothing. Text ends at the first zero byte, so binary data has to go
// through AppendBlock.
CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(const char* s) {
    if (s)
        m_Buf += s;
    return *this;
}
CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(const CFX_ByteString& s) {
    m_Buf += s.str();
    return *this;
}
CFX_ByteTextBuf& CFX_ByteTextBuf::operator<<(const CFX_ByteTextBuf& other) {
    m_Buf += other.m_Buf;
    return *this;
}

// Takes the size from the caller, so zero bytes inside the block are kept.
void CFX_ByteTextBuf::AppendBlock(const void* data, size_t size) {
    if (data && size)
        m_Buf.append(static_cast<const char*>(data), size);
}
