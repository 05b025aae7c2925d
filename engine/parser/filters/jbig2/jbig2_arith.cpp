#include "engine/parser/filters/jbig2/jbig2_arith.h"

#include <algorithm>
#include <climits>

namespace jbig2 {

const QeEntry kQeTable[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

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
    const int64_t magnitude = int64_t(v) + offset;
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
