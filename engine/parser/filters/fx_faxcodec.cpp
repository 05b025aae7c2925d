// CCITT Group 3 and Group 4 fax coding (ITU-T T.4 and T.6).
//
// Rows are handled as lists of changing elements: the positions where the colour changes,
// starting from an imaginary white pixel left of the row. Decoding fills packed rows with
// 1 = black; the CCITTFax filter inverts them into the PDF sense.

#include "engine/parser/filters/fx_faxcodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace fx_filters {
namespace {

// Converts between fax-coded bits and packed rows, coding each two-dimensional row against the one
// before it. FaxDecode picks the coding for a row, the row decoder reads codes through BitReader
// into a change list, Finalize closes the list with two sentinels, ChangesToRow paints it, and the
// list becomes the next reference. FaxEncodeG4 goes the other way: RowToChanges builds the list
// and BitWriter collects the codes chosen from it. Both directions share FindB1 and the tables
// GetTables builds from the strings below. FindB1 relies on the sentinels, so a list must be
// closed before it serves as a reference.
struct Code {
    int run;
    const char* bits;
};

// Runs 0 to 63 are terminating codes and end a run; multiples of 64 are makeup codes and must be
// followed by more. No code may be a prefix of another, or Fill would overwrite table slots.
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

// Length of the longest code in the tables, so one peek of this many bits is enough to identify
// any run code.
constexpr int kLookupBits = 13;

// Code look-up: the next 13 bits index an entry holding run << 4 | code length; 0 is no code.
using CodeTable = std::array<uint16_t, 1 << kLookupBits>;

struct Tables {
    CodeTable white{};
    CodeTable black{};
    // Encoder side: code bits and length per run (terminating 0..63, makeup by run / 64).
    struct Bits {
        // Leading zeros are part of a code, so the value means nothing without its length: white
        // run 0, "00110101", is code 53 with length 8.
        uint32_t code = 0;
        int length = 0;
    };
    // The largest makeup run is 2560, and 2560 / 64 = 40 gives the last index. Slot 0 of the
    // makeup arrays stays empty because runs below 64 use the terminating arrays.
    Bits whiteTerm[64], blackTerm[64], whiteMakeup[41], blackMakeup[41];
};

Tables::Bits ToBits(const Code& c) {
    Tables::Bits b;
    b.length = int(strlen(c.bits));
    for (int i = 0; i < b.length; ++i)
        b.code = b.code << 1 | uint32_t(c.bits[i] == '1');
    return b;
}

void Fill(CodeTable& table, const Code& c) {
    const Tables::Bits b = ToBits(c);
    const uint32_t base = b.code << (kLookupBits - b.length);
    const uint16_t entry = uint16_t(c.run << 4 | b.length);
    std::fill_n(table.begin() + base, size_t(1) << (kLookupBits - b.length), entry);
}

// The local static is built on the first call, and the language guarantees that concurrent first
// calls initialise it only once. Later calls just return the reference.
const Tables& GetTables() {
    static const Tables tables = [] {
        Tables t;
        for (const Code& c : kWhiteCodes) {
            Fill(t.white, c);
            if (c.run < 64)
                t.whiteTerm[c.run] = ToBits(c);
            else
                t.whiteMakeup[c.run / 64] = ToBits(c);
        }
        for (const Code& c : kBlackCodes) {
            Fill(t.black, c);
            if (c.run < 64)
                t.blackTerm[c.run] = ToBits(c);
            else
                t.blackMakeup[c.run / 64] = ToBits(c);
        }
        for (const Code& c : kExtendedCodes) {
            Fill(t.white, c);
            Fill(t.black, c);
            t.whiteMakeup[c.run / 64] = ToBits(c);
            t.blackMakeup[c.run / 64] = ToBits(c);
        }
        return t;
    }();
    return tables;
}

class BitReader {
public:
    explicit BitReader(FX_ByteSpan in) : m_data(in.data), m_size(in.size), m_end(in.size * 8) {}

    // The next n (1..24) bits, zero-padded past the end.
    uint32_t Peek(int n) const {
        const size_t byte = m_bit >> 3;
        return byte + 8 <= m_size ? PeekWindow(byte, n) : PeekNearEnd(m_data, m_size, m_bit, n);
    }
    // The look-up entry of the code starting here; 0 also when the position is past the end.
    uint32_t PeekCode(const CodeTable& table) const {
        const size_t byte = m_bit >> 3;
        if (byte + 8 <= m_size)
            return table[PeekWindow(byte, kLookupBits)];
        return PastEnd() ? 0 : table[PeekNearEnd(m_data, m_size, m_bit, kLookupBits)];
    }
    void Skip(int n) { m_bit += size_t(n); }
    bool AtEnd() const { return m_bit >= m_end; }
    bool PastEnd() const { return m_bit > m_end; }
    void AlignToByte() { m_bit = (m_bit + 7) & ~size_t(7); }
    size_t BytePosition() const { return (m_bit + 7) >> 3; }

    // Consumes an EOL (eleven or more zeros and a one) if one starts here.
    bool TakeEol() {
        if (m_bit >= m_end)
            return false;
        const size_t one = NextOne(m_bit);
        if (one - m_bit >= 11 && one < m_end) {
            m_bit = one + 1;
            return true;
        }
        return false;
    }
    // Skips to just after the next EOL; false at the end of the data. Between two ones no
    // EOL can start, so the search steps from one to the next.
    bool SeekEol() {
        while (m_bit < m_end) {
            const size_t one = NextOne(m_bit);
            if (one >= m_end) {
                m_bit = m_end;
                return false;
            }
            const bool eol = one - m_bit >= 11;
            m_bit = one + 1;
            if (eol)
                return true;
        }
        return false;
    }
    bool OnlyZerosLeft() const { return NextOne(m_bit) >= m_end; }

private:
    // The next n bits from the eight whole bytes from `byte` on (the current one), which hold
    // them wherever they start in the first.
    uint32_t PeekWindow(size_t byte, int n) const {
        uint64_t word;
        memcpy(&word, m_data + byte, 8);
        word = __builtin_bswap64(word);
        return uint32_t((word << (m_bit & 7)) >> (64 - n));
    }
    // Bit by bit, so it may run past the end.
    static uint32_t PeekNearEnd(const uint8_t* data, size_t size, size_t bit, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            const size_t byte = bit >> 3;
            const uint32_t b = byte < size ? (data[byte] >> (7 - (bit & 7))) & 1 : 0;
            v = v << 1 | b;
        }
        return v;
    }
    // Position of the first one bit at or after `bit`, or the end of the data.
    size_t NextOne(size_t bit) const {
        if (bit >= m_end)
            return m_end;
        size_t byte = bit >> 3;
        const uint32_t first = uint8_t(m_data[byte] << (bit & 7));
        if (first)
            return bit + size_t(__builtin_clz(first) - 24);
        for (++byte; byte < m_size; ++byte) {
            if (m_data[byte])
                return byte * 8 + size_t(__builtin_clz(uint32_t(m_data[byte])) - 24);
        }
        return m_end;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_end;  // in bits
    size_t m_bit = 0;
};

// Reads one run length (makeup codes plus a terminating code); -1 on an invalid code.
inline int ReadRun(BitReader& bits, const CodeTable& table) {
    int total = 0;
    for (int guard = 0; guard < 1 << 16; ++guard) {
        const uint32_t e = bits.PeekCode(table);
        if (e == 0)
            return -1;
        bits.Skip(int(e & 15));
        const int run = int(e >> 4);
        total += run;
        if (total > kFaxMaxDimension * 2)
            return -1;
        if (run < 64)
            return total;
    }
    return -1;
}

enum class Mode : uint8_t { Pass, Horizontal, V0, VR1, VR2, VR3, VL1, VL2, VL3, Eol, Invalid };

// The 2-D mode codes by their first seven bits: mode and code length. Seven zeros or six and a
// one start no mode code; those are an EOL or invalid.
struct ModeEntry {
    Mode mode;
    uint8_t length;
};

constexpr ModeEntry ModeFor(uint32_t v) {
    if (v & 0x40)
        return {Mode::V0, 1};
    if ((v >> 4) == 0x3)
        return {Mode::VR1, 3};
    if ((v >> 4) == 0x2)
        return {Mode::VL1, 3};
    if ((v >> 4) == 0x1)
        return {Mode::Horizontal, 3};
    if ((v >> 3) == 0x1)
        return {Mode::Pass, 4};
    if ((v >> 1) == 0x3)
        return {Mode::VR2, 6};
    if ((v >> 1) == 0x2)
        return {Mode::VL2, 6};
    if (v == 0x3)
        return {Mode::VR3, 7};
    if (v == 0x2)
        return {Mode::VL3, 7};
    return {Mode::Invalid, 0};
}

struct ModeTable {
    ModeEntry entries[128] = {};
    constexpr ModeTable() {
        for (uint32_t v = 0; v < 128; ++v)
            entries[v] = ModeFor(v);
    }
};

constexpr ModeTable kModes;

inline Mode ReadMode(BitReader& bits) {
    const ModeEntry e = kModes.entries[bits.Peek(7)];
    if (e.length) {
        bits.Skip(e.length);
        return e.mode;
    }
    return bits.Peek(12) == 1 ? Mode::Eol : Mode::Invalid;
}

// Changing elements of the reference line followed by two sentinels at `columns`.
using Changes = std::vector<int>;

// b1: first changing element on the reference line right of a0 whose colour is opposite to
// the current colour (even indices are white->black changes); returns its index.
inline size_t FindB1(const int* ref, size_t size, size_t hint, int a0, bool black) {
    size_t i = hint;
    const int last = ref[size - 1];
    while (i > 0 && ref[i - 1] > a0)
        --i;
    while (ref[i] <= a0 && ref[i] < last)
        ++i;
    // Parity: colour white wants even index (a change to black).
    if ((i & 1) != (black ? 1u : 0u))
        ++i;
    if (i >= size - 1)
        i = size - 2;
    return i;
}

size_t FindB1(const Changes& ref, size_t hint, int a0, bool black) {
    return FindB1(ref.data(), ref.size(), hint, a0, black);
}

bool Decode2DRow(BitReader& bits, const Tables& t, const Changes& refChanges, Changes& cur, int columns) {
    cur.clear();
    const int* ref = refChanges.data();
    const size_t refSize = refChanges.size();
    int a0 = -1;
    bool black = false;
    size_t hint = 0;
    const int guardLimit = columns * 4 + 16;
    for (int guard = 0; a0 < columns && guard < guardLimit; ++guard) {
        const size_t bi = FindB1(ref, refSize, hint, a0, black);
        hint = bi;
        const int b1 = ref[bi];
        const Mode mode = ReadMode(bits);
        if (bits.PastEnd())
            return false;
        switch (mode) {
            case Mode::Pass:
                a0 = ref[bi + 1];
                break;
            case Mode::Horizontal: {
                const int r1 = ReadRun(bits, black ? t.black : t.white);
                const int r2 = r1 < 0 ? -1 : ReadRun(bits, black ? t.white : t.black);
                if (r2 < 0)
                    return false;
                const int start = std::max(a0, 0);
                const int a1 = std::min(start + r1, columns);
                const int a2 = std::min(a1 + r2, columns);
                cur.push_back(a1);
                cur.push_back(a2);
                a0 = a2;
                break;
            }
            case Mode::Eol:
            case Mode::Invalid:
                return false;
            default: {
                static constexpr int kOffsets[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
                const int a1 = b1 + kOffsets[int(mode)];
                if (a1 < 0 || a1 > columns || a1 < a0)
                    return false;
                cur.push_back(a1);
                a0 = a1;
                black = !black;
                break;
            }
        }
    }
    return a0 >= columns;
}

// Reads one 1-D row, white run first, handing each run within the row to
// `run(from, to, black)`; false on an invalid code or at the end of the data.
template <class Run>
inline bool Read1DRow(BitReader& bits, const Tables& t, int columns, Run&& run) {
    int a0 = 0;
    for (;;) {
        const int white = ReadRun(bits, t.white);
        if (white < 0 || bits.PastEnd())
            return false;
        const int a1 = std::min(a0 + white, columns);
        run(a0, a1, false);
        if (a1 >= columns)
            return true;
        const int black = ReadRun(bits, t.black);
        if (black < 0 || bits.PastEnd())
            return false;
        a0 = std::min(a1 + black, columns);
        run(a1, a0, true);
        if (a0 >= columns)
            return true;
    }
}

bool Decode1DRow(BitReader& bits, const Tables& t, Changes& cur, int columns) {
    cur.clear();
    return Read1DRow(bits, t, columns, [&cur](int, int to, bool) { cur.push_back(to); });
}

// Sets the bits of pixels [from, to) of a zeroed packed row: partial bytes at the ends, whole
// bytes between them at once.
inline void FillBlack(uint8_t* row, int from, int to) {
    if (from >= to)
        return;
    const int first = from >> 3, last = (to - 1) >> 3;
    const uint8_t head = uint8_t(0xFF >> (from & 7));
    const uint8_t tail = uint8_t(0xFF << (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] |= uint8_t(head & tail);
        return;
    }
    row[first] |= head;
    if (last > first + 1)
        memset(row + first + 1, 0xFF, size_t(last - first - 1));
    row[last] |= tail;
}

// A 1-D row painted straight into a zeroed row, for images whose rows never serve as the
// reference of a 2-D row. `started` tells whether any change was read.
bool Decode1DRowInto(BitReader& bits, const Tables& t, uint8_t* row, int columns, bool& started) {
    bool any = false;
    const bool ok = Read1DRow(bits, t, columns, [row, &any](int from, int to, bool black) {
        any = true;
        if (black)
            FillBlack(row, from, to);
    });
    started = any;
    return ok;
}

// Paints finished changes (sentinels included) into a zeroed row: black from each even-index
// change to the next.
void ChangesToRow(const Changes& cur, int columns, uint8_t* row) {
    const int* c = cur.data();
    for (size_t i = 0; c[i] < columns; i += 2)
        FillBlack(row, c[i], c[i + 1]);
}

// A row's changes never decrease, so the ones at the right edge are a tail: drop it and add
// the two sentinels.
void Finalize(Changes& cur, int columns) {
    while (!cur.empty() && cur.back() >= columns)
        cur.pop_back();
    cur.push_back(columns);
    cur.push_back(columns);
}

// Appends a zeroed row to the output and paints it.
void AppendRow(FaxResult& result, const Changes& changes, int columns, size_t rowBytes) {
    const size_t at = result.rows.size();
    result.rows.resize(at + rowBytes);
    ChangesToRow(changes, columns, result.rows.data() + at);
    ++result.rowCount;
}

}  // namespace

FaxResult FaxDecode(FX_ByteSpan in, const FaxOptions& options, size_t outputLimit) {
    FaxResult result;
    const int columns = options.columns;
    if (columns <= 0 || columns > kFaxMaxDimension || options.rows < 0 || options.rows > kFaxMaxDimension) {
        result.message = "invalid fax image size";
        return result;
    }
    const Tables& tables = GetTables();
    const size_t rowBytes = (size_t(columns) + 7) / 8;
    BitReader bits(in);
    Changes ref{columns, columns};
    Changes cur;
    ref.reserve(size_t(columns) + 2);
    cur.reserve(size_t(columns) + 2);
    if (options.rows > 0) {
        // The rows are appended one by one; room for all of them (within reason) is taken at
        // once so they are not copied again as the buffer grows.
        constexpr size_t kReserveLimit = size_t(64) << 20;
        result.rows.reserve(std::min({rowBytes * size_t(options.rows), outputLimit, kReserveLimit}));
    }
    int damagedRun = 0;
    bool damaged = false;
    bool limitHit = false;
    bool sawEol = false;
    const bool g4 = options.k < 0;
    // Pure 1-D rows never serve as references, so they are painted as they are read, and a
    // damaged one is replaced by a copy of the last good row.
    const bool paintOnly = options.k == 0;
    size_t lastGood = SIZE_MAX;
    while (options.rows == 0 || result.rowCount < options.rows) {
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
                if (probe.TakeEol())
                    break;
            }
            if (options.k > 0) {
                twoD = bits.Peek(1) == 0;
                bits.Skip(1);
            }
        }
        const size_t at = result.rows.size();
        bool ok;
        bool started;
        if (paintOnly) {
            result.rows.resize(at + rowBytes);
            ok = Decode1DRowInto(bits, tables, result.rows.data() + at, columns, started);
            if (!ok)
                result.rows.resize(at);
        } else {
            ok =
                twoD ? Decode2DRow(bits, tables, ref, cur, columns) : Decode1DRow(bits, tables, cur, columns);
            started = !cur.empty();
        }
        if (!ok) {
            if (bits.AtEnd() || bits.PastEnd() || bits.OnlyZerosLeft()) {
                // Data cut short inside a row: keep the rows before it.
                if (!(bits.OnlyZerosLeft() && !started))
                    damaged = true;
                break;
            }
            // A damaged row: with EOLs we can resynchronise on the next one, and the
            // reference row stands in for the damaged one.
            damaged = true;
            const bool canResync = !g4 && (sawEol || options.endOfLine);
            if (!canResync || ++damagedRun > options.damagedRowsBeforeError)
                break;
            if (!bits.SeekEol())
                break;
            if (paintOnly) {
                // The last good row (all white before the first), as its changes would paint.
                result.rows.resize(at + rowBytes);
                if (lastGood != SIZE_MAX)
                    memcpy(result.rows.data() + at, result.rows.data() + lastGood, rowBytes);
                ++result.rowCount;
            } else {
                AppendRow(result, ref, columns, rowBytes);
            }
            continue;
        }
        damagedRun = 0;
        if (paintOnly) {
            lastGood = at;
            ++result.rowCount;
            continue;
        }
        Finalize(cur, columns);
        AppendRow(result, cur, columns, rowBytes);
        ref.swap(cur);
    }
    // An end-of-block code right after the last row belongs to this image.
    if (g4 && bits.Peek(24) == 0x001001)
        bits.Skip(24);
    result.bytesConsumed = std::min(bits.BytePosition(), in.size);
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

namespace {

// Packs codes most significant bit first and stores a byte whenever eight bits have gathered.
class BitWriter {
public:
    void Put(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            m_acc = uint8_t(m_acc << 1 | ((code >> i) & 1));
            if (++m_count == 8) {
                m_out.push_back(m_acc);
                m_acc = 0;
                m_count = 0;
            }
        }
    }
    std::vector<uint8_t> Take() {
        // Pads the last byte with zeros on the right: the three bits 001 alone come out as 0x20.
        if (m_count)
            m_out.push_back(uint8_t(m_acc << (8 - m_count)));
        m_count = 0;
        return std::move(m_out);
    }

private:
    std::vector<uint8_t> m_out;
    uint8_t m_acc = 0;
    int m_count = 0;
};

// Mirror of ReadRun: makeup codes first, then exactly one terminating code even if nothing
// remains. 2560 becomes makeup 2560 and terminating 0; 200 becomes makeup 192 (index 3) and
// terminating 8. run must not be negative.
void PutRun(BitWriter& w, int run, bool black) {
    const Tables& t = GetTables();
    while (run >= 2560) {
        const Tables::Bits& b = black ? t.blackMakeup[40] : t.whiteMakeup[40];
        w.Put(b.code, b.length);
        run -= 2560;
    }
    if (run >= 64) {
        const Tables::Bits& b = black ? t.blackMakeup[run / 64] : t.whiteMakeup[run / 64];
        w.Put(b.code, b.length);
        run %= 64;
    }
    const Tables::Bits& b = black ? t.blackTerm[run] : t.whiteTerm[run];
    w.Put(b.code, b.length);
}

// Produces the same closed form as Finalize, so the list can be used as a reference directly. With
// width 8, the byte 0x3C gives {2, 6, 8, 8}, and 0xF0 gives {0, 4, 8, 8}.
void RowToChanges(const uint8_t* row, int width, Changes& out) {
    out.clear();
    bool black = false;
    for (int x = 0; x < width; ++x) {
        const bool px = (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (px != black) {
            out.push_back(x);
            black = px;
        }
    }
    out.push_back(width);
    out.push_back(width);
}

}  // namespace

// Expects rows packed to whole bytes with 1 = black. For width 8, a first row 0x3C is coded as
// horizontal (white 2, black 4) and then V0; an identical second row takes three V0 codes, the
// bits 111.
std::vector<uint8_t> FaxEncodeG4(const uint8_t* rows, int width, int height) {
    BitWriter w;
    if (width <= 0 || height <= 0)
        return {};
    const size_t rowBytes = (size_t(width) + 7) / 8;
    Changes ref{width, width};
    Changes cur;
    for (int y = 0; y < height; ++y) {
        RowToChanges(rows + size_t(y) * rowBytes, width, cur);
        int a0 = -1;
        bool black = false;
        size_t ai = 0;  // index in cur of a1 candidate
        size_t hint = 0;
        while (a0 < width) {
            // Stops on the first sentinel, so a1 is width once the real changes are used up. After
            // a pass a0 is still left of a1 and the index stays where it is.
            while (ai < cur.size() - 2 && cur[ai] <= a0)
                ++ai;
            const int a1 = cur[ai];
            const int a2 = cur[std::min(ai + 1, cur.size() - 1)];
            const size_t bi = FindB1(ref, hint, a0, black);
            hint = bi;
            const int b1 = ref[bi];
            const int b2 = ref[std::min(bi + 1, ref.size() - 1)];
            // The pass test has to come first: if the reference run ends before a1, coding a1
            // relative to b1 would leave that run in the way of the decoder.
            if (b2 < a1) {
                w.Put(0x1, 4);  // pass
                a0 = b2;
            } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
                // Indexed by a1 - b1 + 3, from three left to three right. One pixel left gives
                // index 2: value 0x02 in 3 bits, 010, which ReadMode reads as VL1.
                static const uint32_t kCodes[] = {0x02, 0x02, 0x02, 0x1, 0x3, 0x3, 0x3};
                static const int kLengths[] = {7, 6, 3, 1, 3, 6, 7};
                const int d = a1 - b1;
                w.Put(kCodes[d + 3], kLengths[d + 3]);
                a0 = a1;
                black = !black;
            } else {
                w.Put(0x1, 3);  // horizontal
                // Measured from column 0 at the start of a row, matching how Decode2DRow places
                // the first run.
                PutRun(w, a1 - std::max(a0, 0), black);
                PutRun(w, a2 - a1, !black);
                a0 = a2;
            }
        }
        ref.swap(cur);
    }
    // No end-of-block code is added. FaxDecode stops such data at its row count, or when only the
    // zero padding is left.
    return w.Take();
}

}  // namespace fx_filters
