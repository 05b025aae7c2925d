/*
 * Turns lists of prefix lengths and value ranges into decodable Huffman tables and reads integers
 * through them. The lines come from the built-in lists or from a table segment, and both go
 * through one constructor, which assigns the codes and indexes them by length. Decoding then takes
 * one bit at a time, checks the index at each length, and applies the offset bits that follow the
 * code. A list that cannot form a prefix code leaves the table empty: Valid() is then false and a
 * decode reports an error.
 */
#include "engine/parser/filters/jbig2/jbig2_huffman.h"

#include <algorithm>
#include <climits>

namespace jbig2 {
namespace {

using L = HuffmanLine;

HuffmanLine N(int p, int r, int32_t low) {
    return {p, r, low, L::Normal};
}
// An open-ended line has a 32-bit offset. Here it is counted downwards, so low is the highest
// value the line can give.
HuffmanLine Lo(int p, int32_t low) {
    return {p, 32, low, L::Lower};
}
HuffmanLine Up(int p, int32_t low) {
    return {p, 32, low, L::Upper};
}
// No range bits follow: the code alone is the whole message.
HuffmanLine O(int p) {
    return {p, 0, 0, L::Oob};
}

// Order within a list matters, because lines of equal prefix length get their codes in list order.
// In table 3 the line at -256 precedes the lower line at -257, so it takes the smaller of the two
// 8-bit codes.
std::vector<HuffmanLine> StandardLines(int n) {
    switch (n) {
        case 1:
            return {N(1, 4, 0), N(2, 8, 16), N(3, 16, 272), Up(3, 65808)};
        case 2:
            return {N(1, 0, 0), N(2, 0, 1), N(3, 0, 2), N(4, 3, 3), N(5, 6, 11), Up(6, 75), O(6)};
        case 3:
            return {N(8, 8, -256), N(1, 0, 0),  N(2, 0, 1), N(3, 0, 2), N(4, 3, 3),
                    N(5, 6, 11),   Lo(8, -257), Up(7, 75),  O(6)};
        case 4:
            return {N(1, 0, 1), N(2, 0, 2), N(3, 0, 3), N(4, 3, 4), N(5, 6, 12), Up(5, 76)};
        case 5:
            return {N(7, 8, -255), N(1, 0, 1),  N(2, 0, 2),  N(3, 0, 3),
                    N(4, 3, 4),    N(5, 6, 12), Lo(7, -256), Up(6, 76)};
        case 6:
            return {N(5, 10, -2048), N(4, 9, -1024), N(4, 8, -512), N(4, 7, -256), N(5, 6, -128),
                    N(5, 5, -64),    N(4, 5, -32),   N(2, 7, 0),    N(3, 7, 128),  N(3, 8, 256),
                    N(4, 9, 512),    N(4, 10, 1024), Lo(6, -2049),  Up(6, 2048)};
        case 7:
            return {N(4, 9, -1024), N(3, 8, -512), N(4, 7, -256),  N(5, 6, -128), N(5, 5, -64),
                    N(4, 5, -32),   N(4, 5, 0),    N(5, 5, 32),    N(5, 6, 64),   N(4, 7, 128),
                    N(3, 8, 256),   N(3, 9, 512),  N(3, 10, 1024), Lo(5, -1025),  Up(5, 2048)};
        case 8:
            return {N(8, 3, -15), N(9, 1, -7), N(8, 1, -5),  N(9, 0, -3),  N(7, 0, -2),  N(4, 0, -1),
                    N(2, 1, 0),   N(5, 0, 2),  N(6, 0, 3),   N(3, 4, 4),   N(6, 1, 20),  N(4, 4, 22),
                    N(4, 5, 38),  N(5, 6, 70), N(5, 7, 134), N(6, 7, 262), N(7, 8, 390), N(6, 10, 646),
                    Lo(9, -16),   Up(9, 1670), O(2)};
        case 9:
            return {N(8, 4, -31),   N(9, 2, -15), N(8, 2, -11), N(9, 1, -7),  N(7, 1, -5),  N(4, 1, -3),
                    N(3, 1, -1),    N(3, 1, 1),   N(5, 1, 3),   N(6, 1, 5),   N(3, 5, 7),   N(6, 2, 39),
                    N(4, 5, 43),    N(4, 6, 75),  N(5, 7, 139), N(5, 8, 267), N(6, 8, 523), N(7, 9, 779),
                    N(6, 11, 1291), Lo(9, -32),   Up(9, 3339),  O(2)};
        case 10:
            return {N(7, 4, -21), N(8, 0, -5),  N(7, 0, -4),  N(5, 0, -3),  N(2, 2, -2),    N(5, 0, 2),
                    N(6, 0, 3),   N(7, 0, 4),   N(8, 0, 5),   N(2, 6, 6),   N(5, 5, 70),    N(6, 5, 102),
                    N(6, 6, 134), N(6, 7, 198), N(6, 8, 326), N(6, 9, 582), N(6, 10, 1094), N(7, 11, 2118),
                    Lo(8, -22),   Up(8, 4166),  O(2)};
        case 11:
            return {N(1, 0, 1),  N(2, 1, 2),  N(4, 0, 4),  N(4, 1, 5),  N(5, 1, 7),  N(5, 2, 9), N(6, 2, 13),
                    N(7, 2, 17), N(7, 3, 21), N(7, 4, 29), N(7, 5, 45), N(7, 6, 77), Up(7, 141)};
        case 12:
            return {N(1, 0, 1),  N(2, 0, 2),  N(3, 1, 3),  N(5, 0, 5),  N(5, 1, 6),  N(6, 1, 8), N(7, 0, 10),
                    N(7, 1, 11), N(7, 2, 13), N(7, 3, 17), N(7, 4, 25), N(8, 5, 41), Up(8, 73)};
        case 13:
            return {N(1, 0, 1),  N(3, 0, 2),  N(4, 0, 3),  N(5, 0, 4),  N(4, 1, 5),  N(3, 3, 7), N(6, 1, 15),
                    N(6, 2, 17), N(6, 3, 21), N(6, 4, 29), N(6, 5, 45), N(7, 6, 77), Up(7, 141)};
        case 14:
            return {N(3, 0, -2), N(3, 0, -1), N(1, 0, 0), N(3, 0, 1), N(3, 0, 2)};
        case 15:
            return {N(7, 4, -24), N(6, 2, -8), N(5, 1, -4), N(4, 0, -2), N(3, 0, -1), N(1, 0, 0), N(3, 0, 1),
                    N(4, 0, 2),   N(5, 1, 3),  N(6, 2, 5),  N(7, 4, 9),  Lo(7, -25),  Up(7, 25)};
        default:
            return {};
    }
}

}  // namespace

HuffmanTable::HuffmanTable(std::vector<HuffmanLine> lines) : m_lines(std::move(lines)) {
    // Canonical code assignment: codes of each prefix length follow on from the shorter ones.
    int maxLength = 0;
    for (const HuffmanLine& l : m_lines)
        maxLength = std::max(maxLength, l.prefixLength);
    // Codes are held in 32 bits, so a longer prefix makes the whole table invalid.
    if (maxLength > 32) {
        m_lines.clear();
        return;
    }
    std::vector<uint32_t> count(size_t(maxLength) + 1, 0);
    for (const HuffmanLine& l : m_lines)
        count[size_t(l.prefixLength)]++;
    // Lines of length 0 have no code; counting them would shift the first code of every real
    // length.
    count[0] = 0;
    uint64_t firstCode = 0;
    m_runs.assign(size_t(maxLength) + 1, LengthRun());
    for (int len = 1; len <= maxLength; ++len) {
        // For table 1, with lengths 1, 2, 3, 3, the first codes are 0, then (0 + 1) << 1 = 10
        // binary, then (2 + 1) << 1 = 110 binary; the second line of length 3 gets 111.
        firstCode = (firstCode + count[size_t(len) - 1]) << 1;
        uint64_t code = firstCode;
        // The start index is taken before this length's entries are appended, so first and count
        // describe one contiguous block of m_entries.
        m_runs[size_t(len)] = {uint32_t(m_entries.size()), count[size_t(len)], uint32_t(firstCode)};
        for (const HuffmanLine& l : m_lines) {
            if (l.prefixLength == len) {
                // Three lines of length 1 would ask for codes 0, 1 and 2; the last gives 2 >> 1 =
                // 1 and empties the table.
                if (code >> len) {  // more codes than the length allows: not a prefix code
                    m_lines.clear();
                    m_entries.clear();
                    m_runs.clear();
                    return;
                }
                m_entries.push_back({uint32_t(code), l});
                ++code;
            }
        }
    }
    // Set only on success: a refused table keeps 0, and Decode then fails without reading a bit.
    m_maxLength = maxLength;
}

const HuffmanTable& HuffmanTable::Standard(int number) {
    static const std::vector<HuffmanTable> tables = [] {
        std::vector<HuffmanTable> t;
        // An empty table at index 0 makes index and table number agree, and serves as the answer
        // for unknown numbers.
        t.emplace_back();
        for (int i = 1; i <= 15; ++i)
            t.emplace_back(StandardLines(i));
        return t;
    }();
    return number >= 1 && number <= 15 ? tables[size_t(number)] : tables[0];
}

HuffmanTable::Result HuffmanTable::Decode(BitStream& bits, int32_t* value) const {
    uint32_t code = 0;
    for (int len = 1; len <= m_maxLength; ++len) {
        const int b = bits.Bit();
        if (b < 0)
            return Error;
        code = (code << 1) | uint32_t(b);
        // The codes of one length are consecutive: the entry, if any, is found directly.
        const LengthRun& run = m_runs[size_t(len)];
        // Comparing with firstCode first keeps the unsigned subtraction from wrapping round.
        if (code >= run.firstCode && code - run.firstCode < run.count) {
            const Entry& e = m_entries[run.first + (code - run.firstCode)];
            if (e.line.kind == HuffmanLine::Oob)
                return OutOfBand;
            uint32_t offset = 0;
            // In table 1 the bits 10 00000101 select the line at 16 with an 8-bit offset of 5,
            // which gives 21.
            if (e.line.rangeLength > 0 && !bits.Bits(e.line.rangeLength, &offset))
                return Error;
            int64_t v = e.line.kind == HuffmanLine::Lower ? int64_t(e.line.rangeLow) - offset
                                                          : int64_t(e.line.rangeLow) + offset;
            // A 32-bit offset can carry an open-ended line beyond int32_t, so the sum is made in
            // 64 bits and clamped.
            v = std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v));
            *value = int32_t(v);
            return Value;
        }
    }
    return Error;
}

bool HuffmanTable::FromSegment(const uint8_t* data, size_t size, HuffmanTable* out) {
    // The fixed header is nine bytes: flags, then the low and the high bound, big-endian.
    if (size < 9)
        return false;
    const uint8_t flags = data[0];
    const bool oob = flags & 1;
    // Both field widths are stored less one: flags 0x42 give 2 bits per prefix length and 5 bits
    // per range length.
    const int prefixBits = ((flags >> 1) & 7) + 1;
    const int rangeBits = ((flags >> 4) & 7) + 1;
    auto be32 = [&](size_t o) {
        return int32_t(uint32_t(data[o]) << 24 | uint32_t(data[o + 1]) << 16 | uint32_t(data[o + 2]) << 8 |
                       data[o + 3]);
    };
    const int32_t low = be32(1), high = be32(5);
    if (high <= low)
        return false;
    BitStream bits(data + 9, size - 9);
    std::vector<HuffmanLine> lines;
    int64_t current = low;
    while (current < high) {
        uint32_t p, r;
        // A range field can be 8 bits wide and hold 255, so the cap of 31 keeps the shift below
        // defined. The cap on lines bounds memory when tiny ranges cover a huge interval.
        if (!bits.Bits(prefixBits, &p) || !bits.Bits(rangeBits, &r) || r > 31 || lines.size() > 100000)
            return false;
        lines.push_back(N(int(p), int(r), int32_t(current)));
        // Ranges follow on from each other, so only their lengths are stored: from low 0, range
        // lengths 3 and 4 give 0..7 and 8..23.
        current += int64_t(1) << r;
    }
    uint32_t p;
    if (!bits.Bits(prefixBits, &p))
        return false;
    lines.push_back(Lo(int(p), int32_t(int64_t(low) - 1)));
    if (!bits.Bits(prefixBits, &p))
        return false;
    lines.push_back(Up(int(p), high));
    if (oob) {
        if (!bits.Bits(prefixBits, &p))
            return false;
        lines.push_back(O(int(p)));
    }
    // Lines with prefix length 0 take no code.
    lines.erase(
        std::remove_if(lines.begin(), lines.end(), [](const HuffmanLine& l) { return l.prefixLength == 0; }),
        lines.end());
    *out = HuffmanTable(std::move(lines));
    // If all prefix lengths were 0, no line is left and the segment counts as malformed.
    return out->Valid();
}

}  // namespace jbig2
