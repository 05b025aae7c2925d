// ASCIIHex, ASCII85 and RunLength: decoders and encoders.

#include "engine/core/fx_chartype.h"
#include "engine/parser/filters/fx_filter_output.h"

using fx_filters::BoundedOutput;

FX_DecodeResult FX_ASCIIHexDecode(FX_ByteSpan in, size_t outputLimit) {
    BoundedOutput out(outputLimit);
    int high = -1;
    bool sawEnd = false;
    bool badChar = false;
    for (size_t i = 0; i < in.size; ++i) {
        const uint8_t c = in.data[i];
        if (c == '>') {
            sawEnd = true;
            break;
        }
        if (fx_filters::IsPdfWhitespace(c))
            continue;
        int v = FXSYS_HexDigitValue(c);
        if (v < 0) {
            // A stray byte (damage most often puts one where a digit stood) reads as the digit 0,
            // so that the bytes after it keep their places; the data is marked damaged.
            badChar = true;
            v = 0;
        }
        if (high < 0) {
            high = v;
        } else {
            if (!out.Push(uint8_t(high << 4 | v)))
                break;
            high = -1;
        }
    }
    // An odd final digit counts as if followed by 0.
    if (high >= 0 && !out.Exceeded())
        out.Push(uint8_t(high << 4));
    return fx_filters::Finish(out, badChar || !sawEnd,
                              badChar ? "invalid character in hex data" : "missing end marker");
}

FX_DecodeResult FX_ASCII85Decode(FX_ByteSpan in, size_t outputLimit) {
    BoundedOutput out(outputLimit);
    uint32_t group[5];
    int count = 0;
    bool sawEnd = false;
    bool bad = false;
    bool wrapped = false;  // a group past 2^32 - 1 (damage), read on as other readers do
    size_t i = 0;
    // Some producers keep the "<~" opening of the PostScript form.
    while (i < in.size && fx_filters::IsPdfWhitespace(in.data[i]))
        ++i;
    if (i + 1 < in.size && in.data[i] == '<' && in.data[i + 1] == '~')
        i += 2;
    for (; i < in.size && !out.Exceeded(); ++i) {
        const uint8_t c = in.data[i];
        if (fx_filters::IsPdfWhitespace(c))
            continue;
        if (c == '~') {
            sawEnd = true;
            break;
        }
        if (c == 'z') {
            if (count != 0) {
                bad = true;
                break;
            }
            out.Repeat(0, 4);
            continue;
        }
        if (c < '!' || c > 'u') {
            bad = true;
            break;
        }
        group[count++] = c - '!';
        if (count == 5) {
            uint64_t v = 0;
            for (int k = 0; k < 5; ++k)
                v = v * 85 + group[k];
            // A group past 2^32 - 1 is damage: other readers keep its low 32 bits and read on,
            // and so do we, the data marked damaged.
            if (v > 0xFFFFFFFFu)
                wrapped = true;
            const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
            out.Append(bytes, 4);
            count = 0;
        }
    }
    // A final partial group of n characters gives n - 1 bytes (pad with 'u').
    if (count == 1)
        bad = true;
    if (count > 1 && !out.Exceeded() && !bad) {
        uint64_t v = 0;
        for (int k = 0; k < 5; ++k)
            v = v * 85 + (k < count ? group[k] : 84);
        if (v > 0xFFFFFFFFu)
            wrapped = true;
        const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        out.Append(bytes, size_t(count - 1));
    }
    bad = bad || wrapped;
    return fx_filters::Finish(out, bad || !sawEnd, bad ? "invalid ASCII85 data" : "missing end marker");
}

FX_DecodeResult FX_RunLengthDecode(FX_ByteSpan in, size_t outputLimit) {
    BoundedOutput out(outputLimit);
    size_t i = 0;
    bool sawEnd = false;
    bool cut = false;
    while (i < in.size && !out.Exceeded()) {
        const uint8_t len = in.data[i++];
        if (len == 128) {
            sawEnd = true;
            break;
        }
        if (len < 128) {
            size_t n = size_t(len) + 1;
            if (n > in.size - i) {
                n = in.size - i;
                cut = true;
            }
            out.Append(in.data + i, n);
            i += n;
            if (cut)
                break;
        } else {
            if (i >= in.size) {
                cut = true;
                break;
            }
            out.Repeat(in.data[i++], size_t(257 - len));
        }
    }
    // A missing end-of-data byte is common and harmless when the data itself is complete.
    (void)sawEnd;
    return fx_filters::Finish(out, cut, "run-length data cut short");
}

std::vector<uint8_t> FX_ASCIIHexEncode(FX_ByteSpan in) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::vector<uint8_t> out;
    out.reserve(in.size * 2 + in.size / 32 + 2);
    for (size_t i = 0; i < in.size; ++i) {
        out.push_back(uint8_t(kDigits[in.data[i] >> 4]));
        out.push_back(uint8_t(kDigits[in.data[i] & 15]));
        if (i % 32 == 31 && i + 1 < in.size)
            out.push_back('\n');
    }
    out.push_back('>');
    return out;
}

std::vector<uint8_t> FX_ASCII85Encode(FX_ByteSpan in) {
    std::vector<uint8_t> out;
    out.reserve(in.size * 5 / 4 + 8);
    size_t lineLength = 0;
    auto emit = [&](uint8_t c) {
        out.push_back(c);
        if (++lineLength == 75) {
            out.push_back('\n');
            lineLength = 0;
        }
    };
    size_t i = 0;
    for (; i + 4 <= in.size; i += 4) {
        const uint32_t v = uint32_t(in.data[i]) << 24 | uint32_t(in.data[i + 1]) << 16 |
                           uint32_t(in.data[i + 2]) << 8 | in.data[i + 3];
        if (v == 0) {
            emit('z');
            continue;
        }
        uint8_t chars[5];
        uint32_t t = v;
        for (int k = 4; k >= 0; --k) {
            chars[k] = uint8_t('!' + t % 85);
            t /= 85;
        }
        for (uint8_t c : chars)
            emit(c);
    }
    const size_t rest = in.size - i;
    if (rest) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < rest ? in.data[i + k] : 0);
        uint8_t chars[5];
        for (int k = 4; k >= 0; --k) {
            chars[k] = uint8_t('!' + v % 85);
            v /= 85;
        }
        for (size_t k = 0; k < rest + 1; ++k)
            emit(chars[k]);
    }
    out.push_back('~');
    out.push_back('>');
    return out;
}

std::vector<uint8_t> FX_RunLengthEncode(FX_ByteSpan in) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < in.size) {
        // A run of at least 2 equal bytes becomes a repeat record.
        size_t run = 1;
        while (i + run < in.size && run < 128 && in.data[i + run] == in.data[i])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(257 - run));
            out.push_back(in.data[i]);
            i += run;
            continue;
        }
        // Literal stretch up to the next run of 3 or more.
        size_t start = i;
        size_t n = 0;
        while (i < in.size && n < 128) {
            if (i + 2 < in.size && in.data[i] == in.data[i + 1] && in.data[i] == in.data[i + 2])
                break;
            ++i;
            ++n;
        }
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), in.data + start, in.data + start + n);
    }
    out.push_back(128);
    return out;
}
