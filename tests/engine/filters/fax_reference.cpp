// The first fax decoder, kept as the oracle for the table-driven one: the two must agree on
// every input, damaged or not, down to the status and the bytes consumed. Decode only; it
// reads codes through a 13-bit look-up, one row of changing elements at a time.

#include "fax_reference.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace faxref {
using fx_filters::FaxOptions;
using fx_filters::FaxResult;
using fx_filters::kFaxMaxDimension;
namespace {

// One run length and its code word, written as '0' and '1' characters in the order the bits
// arrive. Fill turns the text into look-up entries, so it may not be longer than kLookupBits.
struct Code {
    int run;
    const char* bits;
};

// Runs 0 to 63 are terminating codes and end a run; the multiples of 64 are makeup codes and must
// be followed by another code. ReadRun tells them apart by the run value alone.
const Code kWhiteCodes[] = {
    {0, "00110101"},     {1, "000111"},       {2, "0111"},         {3, "1000"},         {4, "1011"},
    {5, "1100"},         {6, "1110"},         {7, "1111"},         {8, "10011"},        {9, "10100"},
    {10, "00111"},       {11, "01000"},       {12, "001000"},      {13, "000011"},      {14, "110100"},
    {15, "110101"},      {16, "101010"},      {17, "101011"},      {18, "0100111"},     {19, "0001100"},
    {20, "0001000"},     {21, "0010111"},     {22, "0000011"},     {23, "0000100"},     {24, "0101000"},
    {25, "0101011"},     {26, "0010011"},     {27, "0100100"},     {28, "0011000"},     {29, "00000010"},
    {30, "00000011"},    {31, "00011010"},    {32, "00011011"},    {33, "00010010"},    {34, "00010011"},
    {35, "00010100"},    {36, "00010101"},    {37, "00010110"},    {38, "00010111"},    {39, "00101000"},
    {40, "00101001"},    {41, "00101010"},    {42, "00101011"},    {43, "00101100"},    {44, "00101101"},
    {45, "00000100"},    {46, "00000101"},    {47, "00001010"},    {48, "00001011"},    {49, "01010010"},
    {50, "01010011"},    {51, "01010100"},    {52, "01010101"},    {53, "00100100"},    {54, "00100101"},
    {55, "01011000"},    {56, "01011001"},    {57, "01011010"},    {58, "01011011"},    {59, "01001010"},
    {60, "01001011"},    {61, "00110010"},    {62, "00110011"},    {63, "00110100"},    {64, "11011"},
    {128, "10010"},      {192, "010111"},     {256, "0110111"},    {320, "00110110"},   {384, "00110111"},
    {448, "01100100"},   {512, "01100101"},   {576, "01101000"},   {640, "01100111"},   {704, "011001100"},
    {768, "011001101"},  {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};

// The longest words here have 13 bits, which sets kLookupBits.
const Code kBlackCodes[] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
    {64, "0000001111"},
    {128, "000011001000"},
    {192, "000011001001"},
    {256, "000001011011"},
    {320, "000000110011"},
    {384, "000000110100"},
    {448, "000000110101"},
    {512, "0000001101100"},
    {576, "0000001101101"},
    {640, "0000001001010"},
    {704, "0000001001011"},
    {768, "0000001001100"},
    {832, "0000001001101"},
    {896, "0000001110010"},
    {960, "0000001110011"},
    {1024, "0000001110100"},
    {1088, "0000001110101"},
    {1152, "0000001110110"},
    {1216, "0000001110111"},
    {1280, "0000001010010"},
    {1344, "0000001010011"},
    {1408, "0000001010100"},
    {1472, "0000001010101"},
    {1536, "0000001011010"},
    {1600, "0000001011011"},
    {1664, "0000001100100"},
    {1728, "0000001100101"},
};

// Makeup codes above 1728, shared by both colours.
const Code kExtendedCodes[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// Must be at least the length of the longest code word: Fill shifts by kLookupBits - len, and a
// negative shift is undefined.
constexpr int kLookupBits = 13;

struct TableEntry {
    int16_t run = -1;  // -1: no code
    // Bits that the code really uses, out of the 13 peeked; ReadRun skips this many.
    uint8_t length = 0;
};

// Each table is indexed by the next 13 input bits, so one access finds both the run and the code
// length. Patterns that begin with no code keep run -1.
struct Tables {
    std::array<TableEntry, 1 << kLookupBits> white;
    std::array<TableEntry, 1 << kLookupBits> black;
};

// Enters a code at every index that starts with its bits, whatever the bits after it. White run 2,
// "0111", has code 7 and length 4: base is 7 << 9 = 3584, and the 512 entries 3584 to 4095 get run
// 2, length 4. No code is the beginning of another, so entries don't overwrite each other.
void Fill(std::array<TableEntry, 1 << kLookupBits>& table, const Code& c) {
    const int len = int(strlen(c.bits));
    uint32_t code = 0;
    for (int i = 0; i < len; ++i)
        code = code << 1 | uint32_t(c.bits[i] == '1');
    const uint32_t base = code << (kLookupBits - len);
    for (uint32_t k = 0; k < (1u << (kLookupBits - len)); ++k) {
        table[base + k].run = int16_t(c.run);
        table[base + k].length = uint8_t(len);
    }
}

const Tables& GetTables() {
    // Built on the first call and constant afterwards; the language makes the initialisation of a
    // local static safe between threads.
    static const Tables tables = [] {
        Tables t;
        for (const Code& c : kWhiteCodes)
            Fill(t.white, c);
        for (const Code& c : kBlackCodes)
            Fill(t.black, c);
        for (const Code& c : kExtendedCodes) {
            Fill(t.white, c);
            Fill(t.black, c);
        }
        return t;
    }();
    return tables;
}

// Reads bits from the most significant end of each byte. The position may run past the end of the
// data: Peek then supplies zeros, and PastEnd tells the caller that a code was completed with
// them. A copy of the reader serves as a probe that leaves the original where it is.
class BitReader {
public:
    explicit BitReader(FX_ByteSpan in) : m_in(in) {}

    // The next n (<= 24) bits, zero-padded past the end.
    uint32_t Peek(int n) const {
        const size_t byte = m_bit >> 3;
        if (byte + 4 <= m_in.size) {
            // Four whole bytes hold the bits wanted wherever they start in the first.
            const uint8_t* p = m_in.data + byte;
            const uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            // The left shift drops the bits of the first byte already read, the right shift leaves
            // the wanted n at the bottom. At most 7 of the 32 bits are lost, which covers n up to
            // 24. n must be at least 1, since a shift by 32 is undefined.
            return (word << (m_bit & 7)) >> (32 - n);
        }
        // Near the end of the data the bits are gathered one at a time, so that no byte outside
        // the input is read.
        uint32_t v = 0;
        size_t bit = m_bit;
        for (int i = 0; i < n; ++i, ++bit) {
            const size_t byte = bit >> 3;
            const uint32_t b = byte < m_in.size ? (m_in.data[byte] >> (7 - (bit & 7))) & 1 : 0;
            v = v << 1 | b;
        }
        return v;
    }
    // Not clamped to the end of the data, because PastEnd depends on the overshoot.
    void Skip(int n) { m_bit += size_t(n); }
    bool AtEnd() const { return m_bit >= m_in.size * 8; }
    // Differs from AtEnd in that standing exactly at the end is no error: the last code may finish
    // on the last bit.
    bool PastEnd() const { return m_bit > m_in.size * 8; }
    // Bit 13 moves to 16, while 16 stays at 16.
    void AlignToByte() { m_bit = (m_bit + 7) & ~size_t(7); }
    // Counts a partly read byte as used: bit 13 gives 2.
    size_t BytePosition() const { return (m_bit + 7) >> 3; }

    // Consumes an EOL (eleven or more zeros and a one) if one starts here.
    bool TakeEol() {
        size_t zeros = 0;
        size_t bit = m_bit;
        while (bit < m_in.size * 8 && ((m_in.data[bit >> 3] >> (7 - (bit & 7))) & 1) == 0) {
            ++zeros;
            ++bit;
        }
        // Zeros that run to the end of the data without a one are no EOL. The position changes
        // just on success, so a failed try costs the caller nothing.
        if (zeros >= 11 && bit < m_in.size * 8) {
            m_bit = bit + 1;
            return true;
        }
        return false;
    }
    // Skips to just after the next EOL; false at the end of the data.
    bool SeekEol() {
        while (!AtEnd()) {
            if (TakeEol())
                return true;
            // Moves on by a single bit, since after damage an EOL may start at any bit offset.
            ++m_bit;
        }
        return false;
    }
    // Also true when nothing is left. FaxDecode takes such a rest as padding, as every code word
    // contains a one.
    bool OnlyZerosLeft() const {
        for (size_t bit = m_bit; bit < m_in.size * 8; ++bit) {
            if ((m_in.data[bit >> 3] >> (7 - (bit & 7))) & 1)
                return false;
        }
        return true;
    }

private:
    FX_ByteSpan m_in;
    size_t m_bit = 0;
};

// Reads one run length (makeup codes plus a terminating code); -1 on an invalid code.
int ReadRun(BitReader& bits, bool black) {
    // Adds codes until a terminating one arrives. A white run of 70 is "11011" (64) and then
    // "1110" (6); a run of exactly 64 still needs the code for 0 after it.
    const Tables& t = GetTables();
    const auto& table = black ? t.black : t.white;
    int total = 0;
    for (int guard = 0; guard < 1 << 16; ++guard) {
        const TableEntry& e = table[bits.Peek(kLookupBits)];
        // PastEnd is tested before this code is skipped, so a code that itself runs into the zero
        // padding is still returned. Callers have to test the position afterwards.
        if (e.run < 0 || bits.PastEnd())
            return -1;
        bits.Skip(e.length);
        total += e.run;
        // Bounds the sum, so a long chain of makeup codes can't overflow it.
        if (total > kFaxMaxDimension * 2)
            return -1;
        if (e.run < 64)
            return total;
    }
    return -1;
}

// The order matters: Decode2DRow uses the value from V0 to VL3 as an index into kOffsets.
enum class Mode { Pass, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3, Eol, Invalid };

// Seven bits cover the longest mode code. The tests go from short codes to long ones: 0001xxx is
// Pass whatever the last three bits are. Eol and Invalid consume nothing, so the caller can search
// for an EOL from this same position.
Mode ReadMode(BitReader& bits) {
    const uint32_t v = bits.Peek(7);
    if (v & 0x40) {
        bits.Skip(1);
        return Mode::V0;
    }
    if ((v >> 4) == 0x3) {
        bits.Skip(3);
        return Mode::VR1;
    }
    if ((v >> 4) == 0x2) {
        bits.Skip(3);
        return Mode::VL1;
    }
    if ((v >> 4) == 0x1) {
        bits.Skip(3);
        return Mode::Horizontal;
    }
    if ((v >> 3) == 0x1) {
        bits.Skip(4);
        return Mode::Pass;
    }
    if ((v >> 1) == 0x3) {
        bits.Skip(6);
        return Mode::VR2;
    }
    if ((v >> 1) == 0x2) {
        bits.Skip(6);
        return Mode::VL2;
    }
    if (v == 0x3) {
        bits.Skip(7);
        return Mode::VR3;
    }
    if (v == 0x2) {
        bits.Skip(7);
        return Mode::VL3;
    }
    if (bits.Peek(12) == 1)
        return Mode::Eol;
    return Mode::Invalid;
}

// Changing elements of the reference line followed by two sentinels at `columns`.
using Changes = std::vector<int>;

// b1: first changing element on the reference line right of a0 whose colour is opposite to
// the current colour (even indices are white->black changes); returns its index.
size_t FindB1(const Changes& ref, size_t hint, int a0, bool black) {
    // The hint is the index found for the previous a0. A left vertical mode can put the new a0
    // before changes already passed, so the search first steps back and then forward.
    size_t i = hint;
    while (i > 0 && ref[i - 1] > a0)
        --i;
    // Stops at the first sentinel even if a0 is beyond it. With ref {5, 9, 20, 20}, a0 = 5 and
    // white, this ends at index 1 (9); the parity step then moves to index 2, so b1 is 20.
    while (ref[i] <= a0 && ref[i] < ref.back())
        ++i;
    // Parity: colour white wants even index (a change to black).
    if ((i & 1) != (black ? 1u : 0u))
        ++i;
    // The parity step may reach the last sentinel. Going back to the one before it gives the same
    // position and leaves an element for b2.
    if (i >= ref.size() - 1)
        i = ref.size() - 2;
    return i;
}

// Rebuilds a row from its differences to ref, which must be finalized. cur receives the positions
// where the colour changes, starting with white to black, and still needs Finalize. True means
// that the row reached the right edge.
bool Decode2DRow(BitReader& bits, const Changes& ref, Changes& cur, int columns) {
    cur.clear();
    // An imaginary position left of the first pixel, so that a change at pixel 0 of the reference
    // line can still be b1.
    int a0 = -1;
    bool black = false;
    size_t hint = 0;
    // The guard ends rows that make no progress: two zero runs, or a vertical mode with a1 equal
    // to a0, leave a0 in place.
    for (int guard = 0; a0 < columns && guard < columns * 4 + 16; ++guard) {
        const size_t bi = FindB1(ref, hint, a0, black);
        hint = bi;
        const int b1 = ref[bi];
        const int b2 = ref[std::min(bi + 1, ref.size() - 1)];
        const Mode mode = ReadMode(bits);
        if (bits.PastEnd())
            return false;
        switch (mode) {
            case Mode::Pass:
                // No change is recorded and the colour stays, so the current run continues below
                // b2. With ref {4, 8, 20, 20}, Pass at the row start sets a0 to 8, and V0 then
                // records 20: a white row.
                a0 = b2;
                break;
            case Mode::Horizontal: {
                const int r1 = ReadRun(bits, black);
                const int r2 = r1 < 0 ? -1 : ReadRun(bits, !black);
                if (r2 < 0)
                    return false;
                // At the row start a0 is -1, but runs are counted from pixel 0. Two runs bring the
                // colour back to what it was, so black isn't toggled here.
                const int start = std::max(a0, 0);
                const int a1 = std::min(start + r1, columns);
                const int a2 = std::min(a1 + r2, columns);
                cur.push_back(a1);
                cur.push_back(a2);
                a0 = a2;
                break;
            }
            case Mode::Eol:
            // Either one inside a row means damage. The EOL is still unread, which lets FaxDecode
            // resynchronise on it.
            case Mode::Invalid:
                return false;
            default: {
                static const int kOffsets[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
                const int a1 = b1 + kOffsets[int(mode)];
                // A change may fall on a0, giving a run of length zero, but not before it, so
                // positions never decrease. For example, b1 = 10 with VL2 gives 8, which is
                // refused if a0 is 9.
                if (a1 < 0 || a1 > columns || a1 < a0)
                    return false;
                cur.push_back(a1);
                a0 = a1;
                black = !black;
                break;
            }
        }
    }
    // Also false when the guard ran out before the right edge.
    return a0 >= columns;
}

// Runs alternate from white, so a row that begins black starts with a white run of 0 and records a
// change at 0. For 8 columns, white 3 and black 5 give cur {3, 8}.
bool Decode1DRow(BitReader& bits, Changes& cur, int columns) {
    cur.clear();
    int a0 = 0;
    bool black = false;
    while (a0 < columns) {
        const int run = ReadRun(bits, black);
        // Catches a last code that was completed with padding zeros, which ReadRun lets through.
        if (run < 0 || bits.PastEnd())
            return false;
        // A run that is too long is cut at the right edge and isn't treated as damage.
        a0 = std::min(a0 + run, columns);
        cur.push_back(a0);
        black = !black;
    }
    return true;
}

// Sets the bits of pixels [from, to) of a packed row: partial bytes at the ends, whole bytes
// between them at once.
void FillBlack(uint8_t* row, int from, int to) {
    if (from >= to)
        return;
    const int first = from >> 3, last = (to - 1) >> 3;
    // The leftmost pixel is the top bit. For pixels 3 to 12 (from 3, to 13), head is 0x1F for byte
    // 0 and tail is 0xF8 for byte 1.
    const uint8_t head = uint8_t(0xFF >> (from & 7));
    const uint8_t tail = uint8_t(0xFF << (7 - ((to - 1) & 7)));
    if (first == last) {
        // Both ends lie in one byte, so the masks are combined: from 2, to 5 gives 0x3F & 0xF8 =
        // 0x38.
        row[first] |= uint8_t(head & tail);
        return;
    }
    row[first] |= head;
    if (last > first + 1)
        memset(row + first + 1, 0xFF, size_t(last - first - 1));
    row[last] |= tail;
}

void ChangesToRow(const Changes& cur, int columns, uint8_t* row) {
    const size_t rowBytes = (size_t(columns) + 7) / 8;
    // The caller reuses one row buffer and FillBlack can set bits but not clear them, so the last
    // row must be wiped first.
    std::fill(row, row + rowBytes, 0);
    int x = 0;
    bool black = false;
    for (int c : cur) {
        // Keeps each end between x and the right edge, so no write leaves the row.
        const int end = std::min(std::max(c, x), columns);
        if (black)
            FillBlack(row, x, end);
        x = end;
        black = !black;
    }
    if (black)
        FillBlack(row, x, columns);
}

void Finalize(Changes& cur, int columns) {
    // Drop changes at or beyond the right edge beyond the first, then add two sentinels. The
    // changes kept are written over the ones read, never ahead of them.
    size_t kept = 0;
    // A position smaller than the one before is raised to it, not removed, since removing one
    // would swap the colours after it. With 20 columns, {5, 12, 8, 20} becomes {5, 12, 12, 20,
    // 20}. FindB1 relies on this order and on both sentinels.
    int last = 0;
    for (size_t i = 0; i < cur.size(); ++i) {
        const int c = std::min(std::max(cur[i], last), columns);
        if (c >= columns)
            break;
        cur[kept++] = c;
        last = c;
    }
    cur.resize(kept);
    cur.push_back(columns);
    cur.push_back(columns);
}

}  // namespace

// For each row it checks the limit and the end of data, handles alignment, EOL and tag bit,
// decodes the changes, finalizes them, packs them into bytes and makes them the next reference.
// Rows finished before an error stay in the result, and the status is chosen at the end.
FaxResult FaxDecode(FX_ByteSpan in, const FaxOptions& options, size_t outputLimit) {
    FaxResult result;
    const int columns = options.columns;
    if (columns <= 0 || columns > kFaxMaxDimension || options.rows < 0 || options.rows > kFaxMaxDimension) {
        result.message = "invalid fax image size";
        return result;
    }
    const size_t rowBytes = (size_t(columns) + 7) / 8;
    BitReader bits(in);
    // The line above the first row counts as all white, which is a list of nothing but the
    // sentinels.
    Changes ref{columns, columns};
    Changes cur;
    cur.reserve(size_t(columns) + 2);
    std::vector<uint8_t> row(rowBytes);
    if (options.rows > 0) {
        // The rows are appended one by one; room for all of them (within reason) is taken at
        // once so they are not copied again as the buffer grows.
        constexpr size_t kReserveLimit = size_t(64) << 20;
        result.rows.reserve(std::min({rowBytes * size_t(options.rows), outputLimit, kReserveLimit}));
    }
    // Counts damaged rows in succession; a good row resets it.
    int damagedRun = 0;
    bool damaged = false;
    bool limitHit = false;
    bool sawEol = false;
    const bool g4 = options.k < 0;
    // rows == 0 means that the height is unknown: decoding goes on until the data or the block
    // ends.
    while (options.rows == 0 || result.rowCount < options.rows) {
        // Tested before a row is decoded, so the output stays within the limit and holds whole
        // rows.
        if (result.rows.size() + rowBytes > outputLimit) {
            limitHit = true;
            break;
        }
        if (bits.AtEnd() || bits.OnlyZerosLeft())
            break;
        bool twoD = g4;
        if (g4) {
            if (options.byteAlign)
                bits.AlignToByte();
            // End of facsimile block: two EOLs.
            if (bits.Peek(12) == 1)
                break;
        } else {
            // An EOL may have fill zeros before it, which the probe accepts. Aligning in that case
            // could skip zeros that belong to the EOL, so the reader aligns just when no EOL
            // follows.
            if (options.byteAlign && bits.Peek(12) != 1) {
                BitReader probe = bits;
                if (!probe.TakeEol())
                    bits.AlignToByte();
            }
            if (bits.TakeEol()) {
                sawEol = true;
                // Return to control: EOLs repeated (each with a tag bit in 2-D mode).
                BitReader probe = bits;
                if (options.k > 0)
                    probe.Skip(1);
                // Ends the image with the first EOL consumed; the probe's further reading doesn't
                // count towards bytesConsumed.
                if (probe.TakeEol())
                    break;
            }
            if (options.k > 0) {
                // The tag bit is 1 for a row coded on its own and 0 for one coded against the
                // reference. It is read whether or not an EOL came before it.
                twoD = bits.Peek(1) == 0;
                bits.Skip(1);
            }
        }
        const bool ok = twoD ? Decode2DRow(bits, ref, cur, columns) : Decode1DRow(bits, cur, columns);
        if (!ok) {
            // If the row failed before its first change and just zeros remain, they count as
            // padding and not as damage.
            if (bits.AtEnd() || bits.PastEnd() || bits.OnlyZerosLeft()) {
                // Data cut short inside a row: keep the rows before it.
                if (!(bits.OnlyZerosLeft() && cur.empty()))
                    damaged = true;
                break;
            }
            // A damaged row: with EOLs we can resynchronise on the next one, and the
            // reference row stands in for the damaged one.
            damaged = true;
            const bool canResync = !g4 && (sawEol || options.endOfLine);
            // With damagedRowsBeforeError at 2, two damaged rows in succession are replaced and
            // the third ends the decoding.
            if (!canResync || ++damagedRun > options.damagedRowsBeforeError)
                break;
            // Leaves the reader just after the EOL, where the next pass finds the tag bit or the
            // row itself.
            if (!bits.SeekEol())
                break;
            // Copies the last good row without its two sentinels, which Finalize adds again. ref
            // isn't swapped on this path, so it stays the reference for the next row.
            cur.assign(ref.begin(), ref.end() - 2);
            Finalize(cur, columns);
            ChangesToRow(cur, columns, row.data());
            result.rows.insert(result.rows.end(), row.begin(), row.end());
            ++result.rowCount;
            continue;
        } else {
            damagedRun = 0;
        }
        Finalize(cur, columns);
        ChangesToRow(cur, columns, row.data());
        result.rows.insert(result.rows.end(), row.begin(), row.end());
        ++result.rowCount;
        // Done for rows of both kinds, as the next row may be coded against this one or be damaged
        // and need it as a replacement. The old list goes to cur, and the row decoders clear it.
        ref.swap(cur);
    }
    // An end-of-block code right after the last row belongs to this image.
    if (g4 && bits.Peek(24) == 0x001001)
        bits.Skip(24);
    // The reader may stand past the end after a code that ran into the padding, so the count is
    // capped at the input size.
    result.bytesConsumed = std::min(bits.BytePosition(), in.size);
    // The order decides which status wins: the limit comes before damage, and damage is Failed
    // just when no row was produced. With rows == 0, data that ends without damage is Ok, however
    // many rows it gave.
    if (limitHit) {
        result.status = FX_DecodeStatus::LimitExceeded;
        result.message = "output limit reached";
    } else if (result.rowCount == 0 && damaged) {
        result.status = FX_DecodeStatus::Failed;
        result.message = "corrupt fax data";
    } else if (damaged || (options.rows > 0 && result.rowCount < options.rows)) {
        result.status = FX_DecodeStatus::Truncated;
        result.message = damaged ? "damaged fax data" : "fax data ends before the last row";
    } else {
        result.status = FX_DecodeStatus::Ok;
    }
    return result;
}

}  // namespace faxref
