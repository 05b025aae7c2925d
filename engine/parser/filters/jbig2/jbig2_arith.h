// JBIG2 arithmetic decoding: the MQ decoder, the integer decoders and the IAID decoder.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/jbig2/jbig2mq.h"

namespace jbig2 {

// One adaptive context: probability state index and the more probable symbol.
struct ArithContext {
    uint8_t index = 0;
    uint8_t mps = 0;
};

// The probability estimation table.
using QeEntry = Jbig2Mq::QeRow;
using Jbig2Mq::kQeTable;

class ArithDecoder {
public:
    ArithDecoder(const uint8_t* data, size_t size);
    int Decode(ArithContext& cx);
    // Bytes read so far (reading past the end counts as 0xFF bytes that are not there).
    size_t Position() const { return m_pos; }
    // True when the decoder has run well past the end of its data (a corrupt stream).
    bool Overrun() const { return m_pos > m_size + 8; }

private:
    uint8_t ByteAt(size_t pos) const { return pos < m_size ? m_data[pos] : 0xFF; }
    void ByteIn();

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    uint32_t m_c = 0;
    uint32_t m_a = 0;
    int m_ct = 0;
};

inline int ArithDecoder::Decode(ArithContext& cx) {
    const QeEntry& q = kQeTable[cx.index];
    int d;
    m_a -= q.qe;
    if ((m_c >> 16) < q.qe) {
        // LPS exchange.
        if (m_a < q.qe) {
            d = cx.mps;
            cx.index = q.nmps;
        } else {
            d = 1 - cx.mps;
            if (q.sw)
                cx.mps = uint8_t(1 - cx.mps);
            cx.index = q.nlps;
        }
        m_a = q.qe;
    } else {
        m_c -= uint32_t(q.qe) << 16;
        if (m_a & 0x8000)
            return cx.mps;
        // MPS exchange.
        if (m_a < q.qe) {
            d = 1 - cx.mps;
            if (q.sw)
                cx.mps = uint8_t(1 - cx.mps);
            cx.index = q.nlps;
        } else {
            d = cx.mps;
            cx.index = q.nmps;
        }
    }
    do {
        if (m_ct == 0)
            ByteIn();
        m_a <<= 1;
        m_c <<= 1;
        --m_ct;
    } while ((m_a & 0x8000) == 0);
    return d;
}

// Integer decoding procedure with its own 512 contexts (IADH, IADW, IAEX, ...).
class IntDecoder {
public:
    IntDecoder() : m_cx(512) {}
    // False for the out-of-band value.
    bool Decode(ArithDecoder& d, int32_t* value);

private:
    int Bit(ArithDecoder& d, uint32_t& prev);
    std::vector<ArithContext> m_cx;
};

// Symbol ID decoding with codeLength bits.
class IdDecoder {
public:
    explicit IdDecoder(int codeLength) : m_length(codeLength), m_cx(size_t(1) << (codeLength + 1)) {}
    uint32_t Decode(ArithDecoder& d);

private:
    int m_length;
    std::vector<ArithContext> m_cx;
};

}  // namespace jbig2
