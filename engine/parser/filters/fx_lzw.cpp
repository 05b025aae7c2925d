// LZW decoding (with EarlyChange and predictors) and encoding.

#include <unordered_map>

#include "engine/parser/filters/fx_filter_output.h"

using fx_filters::BoundedOutput;

namespace {

// Codes 256 and 257 are control codes, so strings the decoder builds are numbered from 258.
constexpr int kClear = 256;
constexpr int kEod = 257;
// Codes are at most 12 bits wide, so no code that is read can index past the tables.
constexpr int kTableSize = 4096;

// Hands out bits most significant first. Used bits stay in m_buffer above the low m_count bits, so
// Read masks them off: the bytes 0x80 0x0B read at 9 bits give 256 and leave 7 bits waiting.
class BitReader {
public:
    explicit BitReader(FX_ByteSpan in) : m_in(in) {}
    // -1 at the end of the data.
    int Read(int bits) {
        while (m_count < bits) {
            if (m_pos >= m_in.size)
                return -1;
            m_buffer = (m_buffer << 8) | m_in.data[m_pos++];
            m_count += 8;
        }
        m_count -= bits;
        return int((m_buffer >> m_count) & ((1u << bits) - 1));
    }

private:
    FX_ByteSpan m_in;
    size_t m_pos = 0;
    uint32_t m_buffer = 0;
    int m_count = 0;
};

}  // namespace

FX_DecodeResult FX_LZWDecode(FX_ByteSpan in, const FX_DecodeParams& params, size_t outputLimit) {
    const int early = params.EarlyChange == 0 ? 0 : 1;
    size_t lzwLimit = outputLimit;
    fx_filters::PredictorLayout layout;
    if (params.Predictor >= 10 && fx_filters::MakePredictorLayout(params, &layout)) {
        // PNG predictor rows carry a tag byte that is not output, so the LZW stage may be larger
        // than the final data. With a limit of 1000 and rowBytes of 100 it gets 11 bytes more; the
        // sum saturates instead of wrapping.
        const size_t extra = outputLimit / std::max<size_t>(1, layout.rowBytes) + 1;
        lzwLimit = outputLimit > SIZE_MAX - extra ? SIZE_MAX : outputLimit + extra;
    }
    BoundedOutput out(lzwLimit);
    // A table entry is its prefix entry plus one suffix byte, with the length and first byte kept
    // alongside. Slots from next upwards are uninitialised, so a code is checked against next
    // before it is looked up.
    uint16_t prefix[kTableSize];
    uint8_t suffix[kTableSize];
    uint16_t length[kTableSize];
    uint8_t first[kTableSize];
    for (int i = 0; i < 256; ++i) {
        prefix[i] = 0;
        suffix[i] = uint8_t(i);
        length[i] = 1;
        first[i] = uint8_t(i);
    }
    int next = 258;
    int width = 9;
    int previous = -1;
    BitReader reader(in);
    bool sawEnd = false;
    bool bad = false;
    uint8_t stack[kTableSize];
    while (!out.Exceeded()) {
        const int code = reader.Read(width);
        if (code < 0)
            break;
        if (code == kClear) {
            next = 258;
            width = 9;
            previous = -1;
            continue;
        }
        if (code == kEod) {
            sawEnd = true;
            break;
        }
        // Straight after a clear the table holds single bytes alone.
        if (previous < 0 && code > 255) {
            bad = true;
            break;
        }
        int emitCode = code;
        bool kwkwk = false;
        if (code >= next) {
            if (code != next || previous < 0) {
                bad = true;
                break;
            }
            // The code names the entry about to be made, which is the previous string plus its own
            // first byte. Codes 97, 258 give "a", then "aa".
            emitCode = previous;
            kwkwk = true;
        }
        // Write out the string of emitCode (walk the chain backwards).
        int len = length[emitCode];
        int c = emitCode;
        for (int i = len - 1; i >= 0; --i) {
            stack[i] = suffix[c];
            c = prefix[c];
        }
        out.Append(stack, size_t(len));
        const uint8_t firstByte = first[emitCode];
        if (kwkwk)
            out.Push(firstByte);
        // A full table stays as it is until the next clear code.
        if (previous >= 0 && next < kTableSize) {
            prefix[next] = uint16_t(previous);
            suffix[next] = kwkwk ? first[previous] : firstByte;
            length[next] = uint16_t(length[previous] + 1);
            first[next] = first[previous];
            ++next;
        }
        previous = code;
        // With early at 1, codes grow to 10 bits once next is 511, otherwise at 512.
        if (next + early >= (1 << width) && width < 12)
            ++width;
    }
    FX_DecodeResult r;
    if (params.Predictor > 1) {
        const bool exceeded = out.Exceeded();
        r = FX_ApplyPredictor(FX_ByteSpan(out.Data()), params, outputLimit);
        if (r.status == FX_DecodeStatus::Unsupported)
            return r;
        if (exceeded)
            r.status = FX_DecodeStatus::LimitExceeded;
        if (r.status == FX_DecodeStatus::Ok && bad) {
            r.status = FX_DecodeStatus::Truncated;
            r.message = "invalid LZW code";
        }
        return r;
    }
    (void)sawEnd;  // A missing end code is common; the data decoded so far is complete.
    if (bad && out.Size() == 0 && !out.Exceeded())
        return fx_filters::Fail("invalid LZW data");
    return fx_filters::Finish(out, bad, "invalid LZW code");
}

// Emits the longest string already in the table, then adds that string plus the next byte as a new
// entry. Empty input gives 0x80 0x40 0x40: clear, end and zero padding.
std::vector<uint8_t> FX_LZWEncode(FX_ByteSpan in, bool earlyChange) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int count = 0;
    int width = 9;
    const int early = earlyChange ? 1 : 0;
    auto put = [&](int code) {
        buffer = (buffer << width) | uint32_t(code);
        count += width;
        while (count >= 8) {
            out.push_back(uint8_t(buffer >> (count - 8)));
            count -= 8;
        }
        buffer &= (1u << count) - 1;
    };
    // The decoder adds a table entry for every code after the first since the last clear, and
    // widens its codes once its next free entry (plus EarlyChange) reaches 2^width.
    int emitted = 0;
    auto emitData = [&](int code) {
        put(code);
        ++emitted;
        const int decoderNext = 258 + emitted - 1;
        // With earlyChange, the first 254 data codes after a clear are 9 bits wide.
        while (width < 12 && decoderNext + early >= (1 << width))
            ++width;
    };
    std::unordered_map<uint32_t, int> table;  // (prefix code << 8 | byte) -> code
    int next = 258;
    put(kClear);
    int current = -1;
    for (size_t i = 0; i < in.size; ++i) {
        const uint8_t b = in.data[i];
        if (current < 0) {
            current = b;
            continue;
        }
        const uint32_t key = uint32_t(current) << 8 | b;
        auto it = table.find(key);
        if (it != table.end()) {
            current = it->second;
            continue;
        }
        emitData(current);
        table.emplace(key, next++);
        current = b;
        if (next >= kTableSize - 2) {
            // The pending byte goes out first, then the clear code at the old width. The width is
            // reset after that, because the decoder reads the clear code before it resets its own.
            emitData(current);
            current = -1;
            put(kClear);
            table.clear();
            next = 258;
            width = 9;
            emitted = 0;
        }
    }
    if (current >= 0)
        emitData(current);
    put(kEod);
    if (count > 0)
        out.push_back(uint8_t(buffer << (8 - count)));
    return out;
}
