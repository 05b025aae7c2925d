// A small JBIG2 writer for tests: the MQ arithmetic encoder, generic and refinement region
// encoding, and segment framing for the embedded (PDF) organisation. Streams built with it
// exercise cases the corpus does not hold, and are checked against jbig2dec where installed.

#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace jbig2test {

// A bilevel picture, 1 = black, row-major.
struct Picture {
    int w = 0, h = 0;
    // One byte per pixel, w * h in all, not packed into bits.
    std::vector<uint8_t> px;
    Picture() = default;
    Picture(int width, int height, uint8_t fill = 0)
        : w(width), h(height), px(size_t(width) * height, fill) {}
    // Pixels outside the picture read as 0. The context templates rely on this, as they reach
    // beyond the left, right and top edges.
    int Get(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : px[size_t(y) * w + x]; }
    void Set(int x, int y, int v) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[size_t(y) * w + x] = uint8_t(v);
    }
};

// Shapes with large uniform areas and a few isolated dots, so that both coding paths of typical
// prediction are taken.
inline Picture Shapes(int w, int h, unsigned seed) {
    Picture p(w, h);
    const int cx = w / 2 + int(seed % 5), cy = h / 2, r = std::min(w, h) / 3;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int dx = x - cx, dy = y - cy;
            // The ring is about four pixels thick: with r = 16 it holds the points at distance 12
            // to 16 from the centre.
            const bool ring = dx * dx + dy * dy <= r * r && dx * dx + dy * dy >= (r - 4) * (r - 4);
            const bool bar = y >= 3 && y < 7 && x >= 2 && x < w - 2 - int(seed % 3);
            p.Set(x, y, ring || bar);
        }
    }
    unsigned s = seed * 2654435761u + 1;
    for (int i = 0; i < 12; ++i) {
        s = s * 1103515245u + 12345u;
        // Uses the higher bits of s, because the low bits of such a generator repeat after a short
        // period. Dots may fall on each other or on a shape, so fewer than 12 may show.
        p.Set(int((s >> 8) % unsigned(w)), int((s >> 20) % unsigned(h)), 1);
    }
    return p;
}

// Codes binary decisions into one byte stream: call Encode for each decision, then Finish once.
// m_a is the size of the current interval and m_c its lower end together with bits not yet
// written. The contexts belong to the callers, so several encoders with contexts of their own can
// write into the same stream.
class MqEncoder {
public:
    // Adaptive state of one context: a row of Table and the symbol currently held more probable. A
    // fresh context starts at row 0 with symbol 0.
    struct Context {
        uint8_t index = 0;
        uint8_t mps = 0;
    };

    // The extra first byte gives ByteOut something to inspect and to add a carry to before real
    // output exists; Finish leaves it out.
    MqEncoder() : m_out(1, 0), m_bp(0) {}

    void Encode(Context& cx, int d) {
        const Qe& q = Table()[cx.index];
        m_a -= q.qe;
        if (d == cx.mps) {
            // The likely symbol normally takes the upper part, above q.qe. If that part has become
            // the smaller one, the two are exchanged. In a fresh coder, 0x8000 - 0x5601 = 0x29FF
            // is below 0x5601, so m_a becomes 0x5601, m_c stays, and one shift gives 0xAC02.
            if ((m_a & 0x8000) == 0) {
                if (m_a < q.qe)
                    m_a = q.qe;
                else
                    m_c += q.qe;
                cx.index = q.nmps;
                Renormalise();
            } else {
                m_c += q.qe;
            }
        } else {
            // Mirror of the exchange above: the unlikely symbol gets whichever part the likely one
            // would not. Both branches must agree, or a decoder loses track of the interval.
            if (m_a < q.qe)
                m_c += q.qe;
            else
                m_a = q.qe;
            // In the rows with sw set (0, 6 and 14) the estimate is near one half, so an unlikely
            // symbol swaps the roles of 0 and 1.
            if (q.sw)
                cx.mps = uint8_t(1 - cx.mps);
            cx.index = q.nlps;
            Renormalise();
        }
    }

    // Flushes the coder and returns the coded bytes, ended with the 0xFF 0xAC marker.
    std::vector<uint8_t> Finish() {
        // Chooses a value inside the final interval that ends in as many 1 bits as possible; the
        // subtraction brings it back when filling with ones went past the upper end.
        const uint32_t temp = m_c + m_a;
        m_c |= 0xFFFF;
        if (m_c >= temp)
            m_c -= 0x8000;
        // Shifting by the remaining count brings the pending bits to where ByteOut takes them. Two
        // rounds write out what the register still holds.
        m_c <<= m_ct;
        ByteOut();
        m_c <<= m_ct;
        ByteOut();
        std::vector<uint8_t> out(m_out.begin() + 1, m_out.begin() + long(m_bp) + 1);
        // Trailing 0xFF bytes are dropped, as the marker starts with 0xFF itself.
        while (!out.empty() && out.back() == 0xFF)
            out.pop_back();
        out.push_back(0xFF);
        out.push_back(0xAC);
        return out;
    }

private:
    // qe is the interval share of the less probable symbol; nmps and nlps are the rows to go to
    // after a likely or an unlikely symbol.
    struct Qe {
        uint16_t qe;
        uint8_t nmps, nlps, sw;
    };
    static const Qe* Table() {
        // Row 45 stays where it is on likely symbols. Row 46 leads only to itself and no other row
        // leads there, so only a context set to it explicitly would use it, without adapting.
        static const Qe t[47] = {
            {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
            {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
            {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
            {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
            {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
            {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
            {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
            {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
            {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
            {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
            {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
            {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
        };
        return t;
    }
    void Renormalise() {
        // Shifts at least once, since Encode calls this only with m_a below 0x8000, and ends with
        // m_a back in 0x8000 to 0xFFFF.
        do {
            m_a <<= 1;
            m_c <<= 1;
            // m_ct counts the shifts left until a byte is complete; ByteOut sets it anew through
            // Emit.
            if (--m_ct == 0)
                ByteOut();
        } while ((m_a & 0x8000) == 0);
    }
    // Moves to the next output byte and writes it from m_c. The mask keeps the bits still pending,
    // and ct is 7 or 8 to match the number of bits taken out.
    void Emit(uint32_t shift, uint32_t mask, int ct) {
        ++m_bp;
        if (m_bp >= m_out.size())
            m_out.push_back(0);
        m_out[m_bp] = uint8_t(m_c >> shift);
        m_c &= mask;
        m_ct = ct;
    }
    void ByteOut() {
        // After 0xFF only seven new bits follow. The spare top bit of that byte takes a later
        // carry, which therefore cannot run back through the 0xFF.
        if (m_out[m_bp] == 0xFF) {
            Emit(20, 0xFFFFF, 7);
        } else if (m_c < 0x8000000) {
            // Bit 27 is the carry. While it is clear, the previous byte is final.
            Emit(19, 0x7FFFF, 8);
        } else {
            // The previous byte is not 0xFF here, so adding the carry cannot overflow it.
            ++m_out[m_bp];
            if (m_out[m_bp] == 0xFF) {
                // The carry has just been added. It must be cleared here because a shift by 20
                // would put bit 27 into the next byte; with a shift by 19 the cast to uint8_t
                // drops it.
                m_c &= 0x7FFFFFF;
                Emit(20, 0xFFFFF, 7);
            } else {
                Emit(19, 0x7FFFF, 8);
            }
        }
    }

    std::vector<uint8_t> m_out;  // m_out[0] stands for the byte before the first one
    size_t m_bp;
    uint32_t m_a = 0x8000;
    uint32_t m_c = 0;
    int m_ct = 12;
};

// Integer encoding with its own contexts (IADH, IADW, IAAI, ...); `oob` codes out of band.
class IntEncoder {
public:
    // prev runs from 1 to 511, so 512 contexts cover it.
    IntEncoder() : m_cx(512) {}
    void Encode(MqEncoder& enc, int32_t value, bool oob = false) {
        uint32_t prev = 1;
        auto bit = [&](int b) {
            enc.Encode(m_cx[prev], b);
            // prev is a leading 1 followed by the bits coded so far. From 256 on it keeps the last
            // eight bits below a fixed top bit: 300 followed by a 1 gives 601, cut to 89, plus 256
            // = 345.
            prev = prev < 256 ? (prev << 1) | uint32_t(b) : (((prev << 1) | uint32_t(b)) & 511) | 256;
        };
        // Sign 1 with the value 0, a "minus zero" that no ordinary value produces, as 0 is coded
        // with sign 0.
        if (oob) {
            bit(1);
            bit(0);
            bit(0);
            bit(0);
            return;
        }
        // Negated in 64 bits, so that the smallest int32_t becomes 2147483648 instead of
        // overflowing.
        const uint32_t v = uint32_t(value < 0 ? -int64_t(value) : value);
        bit(value < 0);
        struct Range {
            uint32_t limit, offset;
            int prefix, bits;
        };
        // Each range has a prefix of ones and a fixed number of value bits. 25 falls below 84, so
        // after the sign come 1, 1, 0 and then 25 - 20 = 5 in six bits, 000101.
        static const Range ranges[] = {{4, 0, 0, 2},    {20, 4, 1, 4},      {84, 20, 2, 6},
                                       {340, 84, 3, 8}, {4436, 340, 4, 12}, {~0u, 4436, 5, 32}};
        for (const Range& r : ranges) {
            if (v >= r.limit)
                continue;
            for (int i = 0; i < r.prefix; ++i)
                bit(1);
            // Five ones are the longest prefix, so no closing 0 is needed there.
            if (r.prefix < 5)
                bit(0);
            for (int i = r.bits - 1; i >= 0; --i)
                bit(int((v - r.offset) >> i) & 1);
            return;
        }
    }

private:
    std::vector<MqEncoder::Context> m_cx;
};

// Symbol ID encoding with `length` bits.
class IdEncoder {
public:
    // An id must fit in `length` bits; higher bits are not coded. The length has to agree with the
    // one the reader of the stream uses.
    explicit IdEncoder(int length) : m_length(length), m_cx(size_t(1) << (length + 1)) {}
    void Encode(MqEncoder& enc, uint32_t id) {
        // The leading 1 keeps prefixes of different length apart, such as 0 and 00. With length 3,
        // id 5 codes 1, 0, 1 in contexts 1, 3 and 6.
        uint32_t prev = 1;
        for (int i = m_length - 1; i >= 0; --i) {
            const int b = int(id >> i) & 1;
            enc.Encode(m_cx[prev], b);
            prev = (prev << 1) | uint32_t(b);
        }
    }

private:
    int m_length;
    std::vector<MqEncoder::Context> m_cx;
};

// Position relative to the pixel being coded; negative y is above it. Templates for the picture
// being coded may use only pixels that come earlier in raster order.
struct Offset {
    int x, y;
};

// Context of a pixel from the given template pixels, most significant bit first.
inline uint32_t Context(const Picture& p, int x, int y, const std::vector<Offset>& pixels) {
    uint32_t cx = 0;
    for (const Offset& o : pixels)
        cx = (cx << 1) | uint32_t(p.Get(x + o.x, y + o.y));
    return cx;
}

// Generic region, templates 0-3, optionally with typical prediction. Template pixels in raster
// order, the adaptive ones where they sit nominally; `at` moves them (A1..A4, as many as the
// template has).
inline std::vector<uint8_t> EncodeGeneric(const Picture& p,
                                          int gbTemplate = 0,
                                          bool tpgdon = false,
                                          const std::vector<Offset>& at = {}) {
    static const std::vector<Offset> kTemplates[4] = {
        {{-2, -2},
         {-1, -2},
         {0, -2},
         {1, -2},
         {2, -2},
         {-3, -1},
         {-2, -1},
         {-1, -1},
         {0, -1},
         {1, -1},
         {2, -1},
         {3, -1},
         {-4, 0},
         {-3, 0},
         {-2, 0},
         {-1, 0}},
        {{-1, -2},
         {0, -2},
         {1, -2},
         {2, -2},
         {-2, -1},
         {-1, -1},
         {0, -1},
         {1, -1},
         {2, -1},
         {3, -1},
         {-3, 0},
         {-2, 0},
         {-1, 0}},
        {{-1, -2}, {0, -2}, {1, -2}, {-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {2, -1}, {-2, 0}, {-1, 0}},
        {{-3, -1}, {-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {2, -1}, {-4, 0}, {-3, 0}, {-2, 0}, {-1, 0}},
    };
    // Context of the "row repeats the one above" flag.
    static const uint32_t kSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
    // Where A1..A4 sit in each template's list.
    static const std::vector<size_t> kAtIndex[4] = {{11, 5, 4, 0}, {9}, {7}, {5}};
    std::vector<Offset> tmpl = kTemplates[gbTemplate];
    // A moved adaptive pixel keeps its bit position in the context; only the place it is read from
    // changes. Entries beyond what the template has are ignored.
    for (size_t a = 0; a < at.size() && a < kAtIndex[gbTemplate].size(); ++a)
        tmpl[kAtIndex[gbTemplate][a]] = at[a];
    MqEncoder enc;
    // One context for each combination of template pixels: 65536 for template 0, 8192 for 1, 1024
    // for 2 and 3.
    std::vector<MqEncoder::Context> cx(size_t(1) << tmpl.size());
    int ltp = 0;
    for (int y = 0; y < p.h; ++y) {
        if (tpgdon) {
            // Row 0 is compared with the row above the picture, which reads as 0, so an all-white
            // first row counts as a repeat.
            int same = 1;
            for (int x = 0; x < p.w && same; ++x)
                same = p.Get(x, y) == p.Get(x, y - 1);
            // Codes whether the flag changed, not the flag itself: rows that repeat, repeat and
            // differ give 1, 0, 1. The context comes from the same array as the pixel contexts and
            // adapts together with them.
            enc.Encode(cx[kSltp[gbTemplate]], same ^ ltp);
            ltp = same;
            if (ltp)
                continue;
        }
        for (int x = 0; x < p.w; ++x)
            enc.Encode(cx[Context(p, x, y, tmpl)], p.Get(x, y));
    }
    return enc.Finish();
}

// Refinement of `ref` into `p` (reference offset 0), templates 0 (nominal adaptive pixels
// (-1,-1) and (-1,-1)) and 1, optionally with typical prediction. `sltp` is the context that
// codes the typical-prediction flag of each row.
inline std::vector<uint8_t> EncodeRefinement(const Picture& p,
                                             const Picture& ref,
                                             int grTemplate,
                                             bool tpgron,
                                             uint32_t sltp) {
    // Pixels of p itself, all above or to the left, so a decoder already has them. The reference
    // list may also look right and down, because that picture is complete beforehand.
    const std::vector<Offset> coding = grTemplate == 0
                                           ? std::vector<Offset>{{0, -1}, {1, -1}, {-1, 0}, {-1, -1}}
                                           : std::vector<Offset>{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}};
    const std::vector<Offset> reference =
        grTemplate == 0 ? std::vector<Offset>{{0, -1}, {1, -1}, {-1, 0}, {0, 0},  {1, 0},
                                              {-1, 1}, {0, 1},  {1, 1},  {-1, -1}}
                        : std::vector<Offset>{{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    MqEncoder enc;
    // 4 + 9 pixels make 8192 contexts for template 0, 4 + 6 make 1024 for template 1; sltp must
    // lie below that.
    std::vector<MqEncoder::Context> cx(size_t(1) << (coding.size() + reference.size()));
    // True when the 3 by 3 block of the reference around the pixel has a single value, returned in
    // *v. Outside the reference counts as 0, so a black pixel at its edge is not uniform.
    auto uniform = [&](int x, int y, int* v) {
        *v = ref.Get(x, y);
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                if (ref.Get(x + i, y + j) != *v)
                    return false;
            }
        }
        return true;
    };
    int ltp = 0;
    for (int y = 0; y < p.h; ++y) {
        if (tpgron) {
            // A row is typical when every pixel with a uniform reference neighbourhood matches it.
            int typical = 1;
            for (int x = 0; x < p.w && typical; ++x) {
                int v;
                if (uniform(x, y, &v) && p.Get(x, y) != v)
                    typical = 0;
            }
            enc.Encode(cx[sltp], typical ^ ltp);
            ltp = typical;
        }
        for (int x = 0; x < p.w; ++x) {
            int v;
            // Skipped pixels equal the reference, as the row was found typical, and a decoder can
            // fill them in by the same test. Without tpgron, ltp stays 0 and each pixel is coded.
            if (ltp && uniform(x, y, &v))
                continue;
            // The bits from p go above those from ref. This layout also fixes what the caller's
            // sltp means.
            const uint32_t c = Context(p, x, y, coding) << reference.size() | Context(ref, x, y, reference);
            enc.Encode(cx[c], p.Get(x, y));
        }
    }
    return enc.Finish();
}

// Most significant byte first: 0x01020304 is stored as 01 02 03 04.
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

// One segment: header (page 1, one-byte references) and data. `length` overrides the data
// length field (0xFFFFFFFF for an unknown length).
inline std::vector<uint8_t> Segment(uint32_t number,
                                    int type,
                                    const std::vector<uint8_t>& refs,
                                    const std::vector<uint8_t>& data,
                                    int64_t length = -1) {
    std::vector<uint8_t> s;
    Put32(s, number);
    s.push_back(uint8_t(type));
    // The number of references sits in the top three bits, so two references give 0x40. This short
    // form allows at most four.
    s.push_back(uint8_t(refs.size() << 5));
    s.insert(s.end(), refs.begin(), refs.end());
    s.push_back(1);
    // A negative length means the real size of data. The parameter has 64 bits so that 0xFFFFFFFF
    // stays positive and is written as given.
    Put32(s, length >= 0 ? uint32_t(length) : uint32_t(data.size()));
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

inline std::vector<uint8_t> PageInfo(uint32_t w,
                                     uint32_t h,
                                     int defaultPixel,
                                     bool striped = false,
                                     int maxStripe = 0) {
    std::vector<uint8_t> d;
    Put32(d, w);
    Put32(d, h);
    Put32(d, 0);
    Put32(d, 0);
    d.push_back(uint8_t((defaultPixel ? 4 : 0) | 0x40));
    // The top bit marks a striped page and the low 15 bits hold the largest stripe height: striped
    // with 16 gives 0x8010, stored as 80 10.
    const int striping = (striped ? 0x8000 : 0) | maxStripe;
    d.push_back(uint8_t(striping >> 8));
    d.push_back(uint8_t(striping));
    return d;
}

// The 17 bytes that begin region data: size, position and combination operator. Negative positions
// are stored in two's complement.
inline std::vector<uint8_t> RegionInfo(uint32_t w, uint32_t h, int32_t x, int32_t y, int op) {
    std::vector<uint8_t> d;
    Put32(d, w);
    Put32(d, h);
    Put32(d, uint32_t(x));
    Put32(d, uint32_t(y));
    d.push_back(uint8_t(op));
    return d;
}

// Generic region segment data (nominal adaptive pixels) for `p`.
inline std::vector<uint8_t> GenericData(const Picture& p,
                                        uint32_t h,
                                        int32_t x,
                                        int32_t y,
                                        int op,
                                        int gbTemplate = 0,
                                        bool tpgdon = false,
                                        const std::vector<Offset>& at = {}) {
    // The height comes from h, not p.h, so a test can declare another height than the number of
    // rows coded.
    std::vector<uint8_t> d = RegionInfo(uint32_t(p.w), h, x, y, op);
    // The template number starts at bit 1 and prediction is bit 3: template 2 with prediction
    // gives 4 + 8 = 12.
    d.push_back(uint8_t(gbTemplate << 1 | (tpgdon ? 8 : 0)));
    // Nominal places in the order A1 to A4. They must match the entries that EncodeGeneric
    // replaces, because the merged list is both written to the header and used for coding.
    std::vector<Offset> pixels = gbTemplate == 0 ? std::vector<Offset>{{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}
                                                 : std::vector<Offset>{{gbTemplate == 1 ? 3 : 2, -1}};
    for (size_t a = 0; a < at.size() && a < pixels.size(); ++a)
        pixels[a] = at[a];
    for (const Offset& o : pixels) {
        // Stored as signed bytes, so -3 becomes 0xFD.
        d.push_back(uint8_t(int8_t(o.x)));
        d.push_back(uint8_t(int8_t(o.y)));
    }
    const std::vector<uint8_t> coded = EncodeGeneric(p, gbTemplate, tpgdon, pixels);
    d.insert(d.end(), coded.begin(), coded.end());
    return d;
}

// The reference picture shapes the coded bits but is not stored, so a reader must get the same
// picture from elsewhere in the stream.
inline std::vector<uint8_t> RefinementData(const Picture& p,
                                           const Picture& ref,
                                           int32_t x,
                                           int32_t y,
                                           int op,
                                           int grTemplate,
                                           bool tpgron,
                                           uint32_t sltp) {
    std::vector<uint8_t> d = RegionInfo(uint32_t(p.w), uint32_t(p.h), x, y, op);
    // Template in bit 0, prediction in bit 1: template 1 with prediction gives 3.
    d.push_back(uint8_t(grTemplate | (tpgron ? 2 : 0)));
    // Only template 0 has adaptive pixels. Both are written as (-1,-1), which has to match the
    // last entry of each template 0 list in EncodeRefinement.
    if (grTemplate == 0) {
        const uint8_t at[] = {uint8_t(-1), uint8_t(-1), uint8_t(-1), uint8_t(-1)};
        d.insert(d.end(), at, at + 4);
    }
    const std::vector<uint8_t> coded = EncodeRefinement(p, ref, grTemplate, tpgron, sltp);
    d.insert(d.end(), coded.begin(), coded.end());
    return d;
}

}  // namespace jbig2test
