/*
 * Turns arithmetic-coded JBIG2 bytes into integers and symbol IDs. ArithDecoder keeps the code
 * register and the interval; its constructor preloads them and ByteIn refills the register when
 * its bits run out. IntDecoder and IdDecoder ask it for one bit at a time and choose the context
 * by the bits already read, so values must be decoded in stream order.
 */
#include "engine/parser/filters/jbig2/jbig2_arith.h"

#include <algorithm>
#include <climits>

namespace jbig2 {

ArithDecoder::ArithDecoder(const uint8_t* data, size_t size) : m_data(data), m_size(size) {
    m_c = uint32_t(ByteAt(0)) << 16;
    ByteIn();
    m_c <<= 7;
    m_ct -= 7;
    m_a = 0x8000;
}

void ArithDecoder::ByteIn() {
    if (ByteAt(m_pos) == 0xFF) {
        if (ByteAt(m_pos + 1) > 0x8F) {
            // A marker: feed ones without moving on.
            m_c += 0xFF00;
            m_ct = 8;
            if (m_pos >= m_size)
                ++m_pos;  // count the overrun so callers can stop
        } else {
            ++m_pos;
            m_c += uint32_t(ByteAt(m_pos)) << 9;
            m_ct = 7;
        }
    } else {
        ++m_pos;
        m_c += uint32_t(ByteAt(m_pos)) << 8;
        m_ct = 8;
    }
}

int IntDecoder::Bit(ArithDecoder& d, uint32_t& prev) {
    const int bit = d.Decode(m_cx[prev]);
    // From the ninth bit on, prev stays within 256..511: a fixed top bit above the latest eight
    // bits.
    prev = prev < 256 ? (prev << 1) | uint32_t(bit) : (((prev << 1) | uint32_t(bit)) & 511) | 256;
    return bit;
}

bool IntDecoder::Decode(ArithDecoder& d, int32_t* value) {
    uint32_t prev = 1;
    const int s = Bit(d, prev);
    int bits;
    uint32_t offset;
    if (!Bit(d, prev)) {
        bits = 2;
        offset = 0;
    } else if (!Bit(d, prev)) {
        bits = 4;
        offset = 4;
    } else if (!Bit(d, prev)) {
        bits = 6;
        offset = 20;
    } else if (!Bit(d, prev)) {
        bits = 8;
        offset = 84;
    } else if (!Bit(d, prev)) {
        bits = 12;
        offset = 340;
    } else {
        bits = 32;
        offset = 4436;
    }
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i)
        v = (v << 1) | uint32_t(Bit(d, prev));
    // After the sign, prefix 10 selects 4 bits and offset 4, so 0101 gives 9.
    const int64_t magnitude = int64_t(v) + offset;
    // Minus zero is the out-of-band value; *value is left untouched.
    if (s && magnitude == 0)
        return false;
    const int64_t signedValue = s ? -magnitude : magnitude;
    // Values beyond 32 bits only come from corrupt data; clamp them.
    *value = int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, signedValue)));
    return true;
}

uint32_t IdDecoder::Decode(ArithDecoder& d) {
    uint32_t prev = 1;
    for (int i = 0; i < m_length; ++i)
        prev = (prev << 1) | uint32_t(d.Decode(m_cx[prev]));
    return prev - (uint32_t(1) << m_length);
}

}  // namespace jbig2
