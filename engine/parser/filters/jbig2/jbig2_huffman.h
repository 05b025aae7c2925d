// JBIG2 Huffman tables (standard tables B.1-B.15 and table segments) and a bit reader.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jbig2 {

class BitStream {
public:
    BitStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // -1 past the end.
    int Bit() {
        if (m_bit >= m_size * 8)
            return -1;
        const int b = (m_data[m_bit >> 3] >> (7 - (m_bit & 7))) & 1;
        ++m_bit;
        return b;
    }
    // Up to 32 bits; false past the end.
    bool Bits(int n, uint32_t* value) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const int b = Bit();
            if (b < 0)
                return false;
            v = (v << 1) | uint32_t(b);
        }
        *value = v;
        return true;
    }
    void AlignToByte() { m_bit = (m_bit + 7) & ~size_t(7); }
    size_t BytePosition() const { return (m_bit + 7) >> 3; }
    void SkipBytes(size_t n) { m_bit = std::min(m_size * 8, ((m_bit + 7) & ~size_t(7)) + n * 8); }
    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    bool AtEnd() const { return m_bit >= m_size * 8; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_bit = 0;
};

struct HuffmanLine {
    int prefixLength;
    int rangeLength;
    int32_t rangeLow;
    enum Kind : uint8_t { Normal, Lower, Upper, Oob } kind = Normal;
};

class HuffmanTable {
public:
    HuffmanTable() = default;
    explicit HuffmanTable(std::vector<HuffmanLine> lines);
    // Standard table 1..15; an empty table for other numbers.
    static const HuffmanTable& Standard(int number);
    // A table segment's data; false when it is malformed.
    static bool FromSegment(const uint8_t* data, size_t size, HuffmanTable* out);

    bool Valid() const { return !m_lines.empty(); }
    enum Result { Value, OutOfBand, Error };
    Result Decode(BitStream& bits, int32_t* value) const;

private:
    struct Entry {
        uint32_t code;
        HuffmanLine line;
    };
    std::vector<HuffmanLine> m_lines;
    // Entries with their codes, ordered by prefix length; the codes of one length follow on
    // from each other.
    std::vector<Entry> m_entries;
    // Per prefix length: index of its first entry, how many there are, and the first code.
    struct LengthRun {
        uint32_t first = 0;
        uint32_t count = 0;
        uint32_t firstCode = 0;
    };
    std::vector<LengthRun> m_runs;
    int m_maxLength = 0;
};

}  // namespace jbig2
