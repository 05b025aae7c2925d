/*
 * Decodes the bitmaps that JBIG2 segments are made of: generic and refinement regions, and the
 * text regions, symbol dictionaries, pattern dictionaries and halftones built on them. An
 * arithmetic-coded pixel picks its adaptive context from pixels already known, so rows, pixels and
 * contexts must be handled strictly in stream order. A symbol dictionary may call the text
 * decoder, which may call refinement; with arithmetic coding they share one coder and one set of
 * contexts. Integers come from either an arithmetic or a Huffman coder, mostly through one helper.
 * The decoders return false on a fault and may leave their output partly filled.
 */
#include "engine/parser/filters/jbig2/jbig2_regions.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/parser/filters/fx_faxcodec.h"

namespace jbig2 {
namespace {

// Relative to the pixel being decoded; negative y is a row above.
struct Offset {
    int x, y;
};

// Context bits of the generic templates, most significant first (A1-A4 are the adaptive
// pixels, which keep their bit position wherever they sit):
//   template 0: A4, (-1..1,-2), A3, A2, (-2..2,-1), A1, (-4..-1,0)
//   template 1: (-1..2,-2), (-2..2,-1), A1, (-3..-1,0)
//   template 2: (-1..1,-2), (-2..1,-1), A1, (-2..-1,0)
//   template 3: (-3..1,-1), A1, (-4..-1,0)
// The context that codes "same row as before" under typical prediction.
const uint32_t kGenericSltp[] = {0x9B25, 0x0795, 0x00E5, 0x0195};

// Refinement templates: pixels of the bitmap being decoded, then of the reference.
struct RefinementLayout {
    // The order in both lists is the bit order of the context, first pixel most significant, with
    // the coding pixels above the reference pixels.
    std::vector<Offset> coding;
    std::vector<Offset> reference;
};

// Template 0 has 4 + 9 = 13 pixels, one adaptive pixel in each bitmap; the other template has 4 +
// 6 = 10 and ignores p.at. These totals must match the table sizes made by RefinementContexts.
RefinementLayout RefinementOffsets(const RefinementParams& p) {
    RefinementLayout l;
    if (p.grTemplate == 0) {
        l.coding = {{0, -1}, {1, -1}, {-1, 0}, {p.at[0].x, p.at[0].y}};
        l.reference = {
            {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}, {p.at[1].x, p.at[1].y}};
    } else {
        l.coding = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}};
        l.reference = {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    }
    return l;
}

// Bits needed to number n items: 5 and 8 both give 3, while 0 and 1 give 0.
int Log2Ceil(uint64_t n) {
    int bits = 0;
    while ((uint64_t(1) << bits) < n)
        ++bits;
    return bits;
}

// One context for each combination of template pixels: 16 of them in template 0, 13 in template 1,
// and 10 in templates 2 and 3.
size_t GenericContextCount(int gbTemplate) {
    return size_t(1) << (gbTemplate == 0 ? 16 : gbTemplate == 1 ? 13 : 10);
}

}  // namespace

std::vector<ArithContext> GenericContexts(int gbTemplate) {
    return std::vector<ArithContext>(GenericContextCount(gbTemplate));
}

std::vector<ArithContext> RefinementContexts(int grTemplate) {
    return std::vector<ArithContext>(size_t(1) << (grTemplate == 0 ? 13 : 10));
}

namespace {

// Fixed context pixels of a template as runs on the rows above and the current row, with the
// bit position of each run and of each adaptive pixel in the context (see kGenericTemplate*).
struct RowRun {
    // Columns lo to hi, both included, on row y + dy. The pixel at hi sits at bit `shift` and
    // those to its left at the bits above it.
    int dy, lo, hi, shift;
};
struct TemplateLayout {
    RowRun runs[3];
    int runCount;
    int atShift[4];
    int atCount;
};

// In template 0 the runs fill bits 12-14, 5-9 and 0-3, and A1 to A4 fill the gaps at 4, 10, 11 and
// 15. The current row has to be the last run, since the fast path feeds the decoded pixel into
// that one. Unused slots are zero and are not read, because loops stop at the counts.
constexpr TemplateLayout kLayouts[4] = {
    {{{-2, -1, 1, 12}, {-1, -2, 2, 5}, {0, -4, -1, 0}}, 3, {4, 10, 11, 15}, 4},
    {{{-2, -1, 2, 9}, {-1, -2, 2, 4}, {0, -3, -1, 0}}, 3, {3, 0, 0, 0}, 1},
    {{{-2, -1, 1, 7}, {-1, -2, 1, 3}, {0, -2, -1, 0}}, 3, {2, 0, 0, 0}, 1},
    {{{-1, -3, 1, 5}, {0, -4, -1, 0}, {0, 0, 0, 0}}, 2, {4, 0, 0, 0}, 1},
};

// An adaptive pixel read from the three padded lines (two rows above and the current one), or
// from the bitmap itself when it lies further up or below.
struct AtSource {
    int line;  // 0..2 for rows y-2..y, -1 to read the bitmap, -2 when always outside
    int dx, dy;
    int shift;
};

// The generic procedure for one template. The rows above and the current row are kept as
// zero-padded lines, so the fixed pixels shift into their registers and the adaptive pixels are
// read without bounds checks; pixels outside the bitmap read as 0.
template <int T>
bool DecodeGenericTemplate(ArithDecoder& d, ArithContext* cx, const GenericParams& p, Bitmap& out) {
    constexpr TemplateLayout layout = kLayouts[T];
    const int w = out.Width(), h = out.Height();
    AtSource at[4];
    // Four columns cover the fixed runs: they reach back to x - 4, and at x = w - 1 the next pixel
    // to enter is at most column w + 2.
    int pad = 4;
    for (int a = 0; a < layout.atCount; ++a) {
        const int dx = p.at[a].x, dy = p.at[a].y;
        at[a] = {-1, dx, dy, layout.atShift[a]};
        if (dy >= -2 && dy <= 0) {
            // Such an offset leaves the row for every x, so the pixel is constantly 0. Handling it
            // apart also keeps the padding below w + 4 instead of growing with the offset.
            if (dx <= -w || dx >= w) {
                at[a].line = -2;
            } else {
                at[a].line = dy + 2;
                pad = std::max(pad, std::abs(dx) + 4);
            }
        }
    }
    // Without a skip bitmap and with every adaptive pixel on the three lines (or always outside),
    // a row is decoded through one context register.
    AtSource fastAt[4];
    // A skip bitmap needs a test at each pixel, and a pixel read from the bitmap itself cannot be
    // reached through a line pointer; either one forces the slower loop.
    bool fast = p.skip == nullptr;
    for (int a = 0; a < layout.atCount; ++a) {
        fastAt[a] = at[a];
        if (at[a].line == -1)
            fast = false;
    }
    // Keeps, after a shift by one, the bits that still belong to their run. It clears each run's
    // lowest bit for the entering pixel, the bit pushed out at the top, and the adaptive
    // positions. For template 0 it is 0x6000 | 0x03C0 | 0x000E = 0x63CE.
    constexpr uint32_t kRunMask = [] {
        uint32_t m = 0;
        for (int r = 0; r < kLayouts[T].runCount; ++r) {
            const RowRun& run = kLayouts[T].runs[r];
            m |= ((1u << (run.hi - run.lo)) - 1) << (run.shift + 1);
        }
        return m;
    }();
    const size_t stride = size_t(w) + 2 * size_t(pad);
    // Three lines and a fourth that stays 0, read for the adaptive pixels that are always outside.
    std::vector<uint8_t> storage(stride * 4, 0);
    const uint8_t* zeros = storage.data() + 3 * stride + pad;
    // In order: row y - 2, row y - 1 and the current row. All start at zero, which supplies the
    // white rows above the bitmap.
    uint8_t* lines[3] = {storage.data() + pad, storage.data() + stride + pad, storage.data() + 2 * stride + pad};
    // Makes the current line the row above and clears the new current line.
    auto advance = [&]() {
        // Only the pointers rotate. The reused line is cleared with its padding, because an
        // adaptive pixel on the current row may look at columns not decoded yet, and those must
        // read as 0.
        uint8_t* oldest = lines[0];
        lines[0] = lines[1];
        lines[1] = lines[2];
        lines[2] = oldest;
        std::fill(oldest - pad, oldest + w + pad, 0);
    };
    int ltp = 0;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = out.Row(y);
        if (p.tpgdon) {
            // The decoded bit says whether the prediction state changes, not what it is: bits 1,
            // 0, 1 mean a repeated row, another repeated row, then a coded one.
            ltp ^= d.Decode(cx[kGenericSltp[T]]);
            if (ltp) {
                // The same row as before (white for the first).
                std::copy(lines[1], lines[1] + w, lines[2]);
                // The row goes to the bitmap as well as the line, since adaptive pixels more than
                // two rows up are read from the bitmap.
                std::copy(lines[2], lines[2] + w, row);
                advance();
                continue;
            }
        }
        uint8_t* cur = lines[2];
        const uint8_t* runLine[3];
        uint32_t reg[3];
        // Loads each run as it stands for x = 0. Columns left of the bitmap come from the zero
        // padding, so the current row's register starts at 0.
        for (int r = 0; r < layout.runCount; ++r) {
            const RowRun& run = layout.runs[r];
            runLine[r] = lines[run.dy + 2];
            reg[r] = 0;
            for (int k = run.lo; k <= run.hi; ++k)
                reg[r] = (reg[r] << 1) | runLine[r][k];
        }
        if (fast) {
            // One context register moved a pixel to the right at a time: each run's bits shift up
            // within the run, the pixel entering each run comes in at its lowest bit (the pixel
            // just decoded for the current row), and the adaptive pixels are added for each pixel.
            uint32_t ctx = 0;
            for (int r = 0; r < layout.runCount; ++r)
                ctx |= reg[r] << layout.runs[r].shift;
            const uint8_t* atPixel[4];
            // The offset is built into the pointer, so index x gives the pixel at x + dx. On the
            // current row this sees pixels as soon as they are written to cur.
            for (int a = 0; a < layout.atCount; ++a)
                atPixel[a] = fastAt[a].line >= 0 ? lines[fastAt[a].line] + fastAt[a].dx : zeros;
            // The rows above enter their runs at these pixels; the current row's run (the last)
            // takes the pixel just decoded.
            constexpr int kAbove = layout.runCount - 1;
            // Index x gives the pixel at x + 1 + hi, the one that joins the run when the window
            // moves on to x + 1.
            const uint8_t* enter0 = runLine[0] + 1 + layout.runs[0].hi;
            // With a single run above, as in template 3, this equals enter0 and the `if constexpr`
            // below leaves it unused.
            const uint8_t* enter1 = runLine[kAbove - 1] + 1 + layout.runs[kAbove - 1].hi;
            for (int x = 0; x < w; ++x) {
                uint32_t full = ctx | (uint32_t(atPixel[0][x]) << layout.atShift[0]);
                if constexpr (layout.atCount > 1) {
                    for (int a = 1; a < layout.atCount; ++a)
                        full |= uint32_t(atPixel[a][x]) << layout.atShift[a];
                }
                const uint32_t v = uint32_t(d.Decode(cx[full]));
                // Written before the next context is formed: an adaptive pixel at (-1, 0) reads
                // exactly this value.
                cur[x] = uint8_t(v);
                ctx = ((ctx << 1) & kRunMask) | (uint32_t(enter0[x]) << layout.runs[0].shift) |
                      (v << layout.runs[kAbove].shift);
                if constexpr (kAbove == 2)
                    ctx |= uint32_t(enter1[x]) << layout.runs[1].shift;
            }
        } else {
            for (int x = 0; x < w; ++x) {
                uint32_t ctx = 0;
                for (int r = 0; r < layout.runCount; ++r)
                    ctx |= reg[r] << layout.runs[r].shift;
                for (int a = 0; a < layout.atCount; ++a) {
                    uint32_t px;
                    if (at[a].line >= 0)
                        px = lines[at[a].line][x + at[a].dx];
                    else if (at[a].line == -1)
                        px = uint32_t(out.Get(x + at[a].dx, y + at[a].dy));
                    else
                        px = 0;
                    ctx |= px << at[a].shift;
                }
                int v;
                // A skipped pixel is 0 and takes nothing from the coder, so the same skip bitmap
                // as in encoding is needed to stay in step.
                if (p.skip && p.skip->Get(x, y))
                    v = 0;
                else
                    v = d.Decode(cx[ctx]);
                // Must precede the register update: for the current row hi is -1, so the pixel
                // that enters there is cur[x] itself.
                cur[x] = uint8_t(v);
                // Move every register one pixel to the right.
                for (int r = 0; r < layout.runCount; ++r) {
                    const RowRun& run = layout.runs[r];
                    reg[r] = ((reg[r] << 1) | runLine[r][x + 1 + run.hi]) & ((1u << (run.hi - run.lo + 1)) - 1);
                }
            }
        }
        std::copy(cur, cur + w, row);
        advance();
        // Checked once per row, so running out of data ends the work early; the rows finished so
        // far stay in `out`.
        if (d.Overrun())
            return false;
    }
    return true;
}

}  // namespace

// Contexts belong to the caller and keep adapting, so passing the same vector again continues the
// statistics across symbols or bit planes. p.mmr is not looked at; callers with MMR data use
// DecodeGenericMmr instead.
bool DecodeGeneric(ArithDecoder& d, std::vector<ArithContext>& cx, const GenericParams& p, Bitmap& out) {
    const int tmpl = p.gbTemplate & 3;
    // The context index is not range-checked per pixel, so the table must cover the template's
    // full range here.
    if (cx.size() < GenericContextCount(tmpl))
        return false;
    switch (tmpl) {
        case 0:
            return DecodeGenericTemplate<0>(d, cx.data(), p, out);
        case 1:
            return DecodeGenericTemplate<1>(d, cx.data(), p, out);
        case 2:
            return DecodeGenericTemplate<2>(d, cx.data(), p, out);
        default:
            return DecodeGenericTemplate<3>(d, cx.data(), p, out);
    }
}

bool DecodeGenericMmr(const uint8_t* data, size_t size, Bitmap& out, size_t* consumed) {
    fx_filters::FaxOptions options;
    // A negative k is the PDF fax filter's notation for pure two-dimensional (Group 4) coding, the
    // scheme of MMR data.
    options.k = -1;
    options.columns = out.Width();
    options.rows = out.Height();
    if (out.Width() == 0 || out.Height() == 0) {
        *consumed = 0;
        return true;
    }
    const size_t rowBytes = (size_t(out.Width()) + 7) / 8;
    fx_filters::FaxResult fax =
        fx_filters::FaxDecode(FX_ByteSpan(data, size), options, rowBytes * size_t(out.Height()));
    *consumed = fax.bytesConsumed;
    // The fax rows are packed, eight pixels to a byte with the leftmost in the top bit, while
    // Bitmap rows hold one pixel per byte.
    for (int y = 0; y < fax.rowCount && y < out.Height(); ++y) {
        const uint8_t* src = fax.rows.data() + size_t(y) * rowBytes;
        uint8_t* dst = out.Row(y);
        for (int x = 0; x < out.Width(); ++x)
            dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    }
    // Rows the data did not reach stay white; a short image still shows what it has.
    return fax.rowCount > 0 || out.Height() == 0;
}

bool DecodeRefinement(ArithDecoder& d,
                      std::vector<ArithContext>& cx,
                      const RefinementParams& p,
                      Bitmap& out) {
    const RefinementLayout l = RefinementOffsets(p);
    const Bitmap& ref = *p.reference;
    const size_t bits = l.coding.size() + l.reference.size();
    // The layout decides how many bits an index can have, so a table made for the smaller template
    // is refused for the larger one.
    if (cx.size() < (size_t(1) << bits))
        return false;
    // Typical prediction uses the context with only the reference's centre pixel set.
    const size_t centre = p.grTemplate == 0 ? 3 : 2;
    // The centre's index counts from the most significant reference pixel. Template 0 gives 1 <<
    // (9 - 1 - 3) = 0x20, the other 1 << (6 - 1 - 2) = 0x08.
    const uint32_t sltp = uint32_t(1) << (l.reference.size() - 1 - centre);
    const int w = out.Width(), h = out.Height();
    const int dx = ClampReferenceOffset(p.dx), dy = ClampReferenceOffset(p.dy);
    int ltp = 0;
    for (int y = 0; y < h; ++y) {
        // Unlike a generic region, an active prediction does not settle the whole row; it only
        // lets single pixels be inferred below.
        if (p.tpgron)
            ltp ^= d.Decode(cx[sltp]);
        uint8_t* row = out.Row(y);
        for (int x = 0; x < w; ++x) {
            // The offsets place the reference on the output: with dx = 2, output column 5 looks at
            // reference column 3.
            const int rx = x - dx, ry = y - dy;
            if (ltp) {
                // Typical pixel: a uniform 3x3 neighbourhood in the reference decides it.
                const int v = ref.Get(rx, ry);
                bool uniform = true;
                for (int j = -1; j <= 1 && uniform; ++j) {
                    for (int i = -1; i <= 1; ++i) {
                        if (ref.Get(rx + i, ry + j) != v) {
                            uniform = false;
                            break;
                        }
                    }
                }
                // An inferred pixel uses no coded data. If the neighbourhood is mixed, the pixel
                // is decoded by context as in a row without prediction.
                if (uniform) {
                    row[x] = uint8_t(v);
                    continue;
                }
            }
            uint32_t ctx = 0;
            // Reads the output while it is being filled, so pixels must be stored in raster order,
            // and inferred ones count as well.
            for (const Offset& o : l.coding)
                ctx = (ctx << 1) | uint32_t(out.Get(x + o.x, y + o.y));
            for (const Offset& o : l.reference)
                ctx = (ctx << 1) | uint32_t(ref.Get(rx + o.x, ry + o.y));
            row[x] = uint8_t(d.Decode(cx[ctx]));
        }
        if (d.Overrun())
            return false;
    }
    return true;
}

namespace {

// One integer from either coder; false on a fault, *oob set for the out-of-band value.
bool ReadInt(bool huffman,
             IntDecoder* ad,
             ArithDecoder* d,
             const HuffmanTable* table,
             BitStream* bits,
             int32_t* value,
             bool* oob) {
    *oob = false;
    // Only the chosen coder's arguments are used, so callers may pass null for the other one.
    // *value has no meaning when *oob is set.
    if (!huffman) {
        // The integer decoder signals out-of-band by returning false; a lack of data is found
        // separately through Overrun.
        if (!ad->Decode(*d, value))
            *oob = true;
        return !d->Overrun();
    }
    // A table that was not supplied, or that came out empty, is a fault in the data.
    if (!table || !table->Valid())
        return false;
    switch (table->Decode(*bits, value)) {
        case HuffmanTable::Value:
            return true;
        case HuffmanTable::OutOfBand:
            *oob = true;
            return true;
        default:
            return false;
    }
}

// Refinement of a symbol coded inside a Huffman text region or symbol dictionary: its own
// arithmetic-coded run of `size` bytes at the current byte position.
// The adaptive contexts carry over from one refinement to the next within a dictionary or a
// region, as they do when the whole segment is arithmetic-coded.
bool HuffmanRefine(BitStream& bits,
                   uint32_t size,
                   const RefinementParams& rp,
                   Bitmap& out,
                   std::vector<ArithContext>& contexts) {
    bits.AlignToByte();
    const size_t pos = bits.BytePosition();
    // Testing pos first keeps the subtraction from wrapping. Callers cast a signed size to
    // uint32_t, so a negative one becomes at least 2^31 and fails here unless that many bytes
    // remain.
    if (pos > bits.Size() || size > bits.Size() - pos)
        return false;
    ArithDecoder d(bits.Data() + pos, size);
    const bool ok = DecodeRefinement(d, contexts, rp, out);
    // Moves on by the declared size, whatever the arithmetic decoder consumed, so the Huffman data
    // resumes at the right byte.
    bits.SkipBytes(size);
    return ok;
}

}  // namespace

// Symbols are placed in strips. T is the position across strips and S the position along one, and
// both are coded as differences. `s` and `d` serve arithmetic coding, `bits` serves Huffman
// coding. A false return can leave some of the symbols already drawn in `out`.
bool DecodeText(const TextParams& p, ArithDecoder* d, TextArithState* s, BitStream* bits, Bitmap& out) {
    const SymbolList& syms = *p.symbols;
    const bool huff = p.huffman;
    const TextHuffmanTables& t = p.tables;
    out.Fill(uint8_t(p.defaultPixel));
    const int strips = 1 << p.logStrips;
    int32_t v;
    bool oob;
    if (!ReadInt(huff, s ? &s->iadt : nullptr, d, t.dt, bits, &v, &oob) || oob)
        return false;
    // The starting value is stored negated and in units of strips. With 4 rows per strip, a value
    // of 2 gives -8, and a first strip delta of 3 then moves it to 4.
    int64_t stripT = -int64_t(v) * strips;
    // Created outside the loops so that all Huffman refinements of the region share it; arithmetic
    // coding uses s->grContexts instead.
    std::vector<ArithContext> huffmanContexts = RefinementContexts(huff ? p.grTemplate : 0);
    int64_t firstS = 0;
    uint32_t instances = 0;
    // Coordinates beyond this are refused or not drawn, which leaves 64-bit sums of 32-bit deltas
    // far from overflow.
    const int64_t kLimit = int64_t(1) << 40;
    // A few bytes of arithmetic-coded data can ask for billions of empty instances or huge
    // refinements: stop once the work passes a generous multiple of the region's size.
    uint64_t ownWork = 0;
    uint64_t* work = p.work ? p.work : &ownWork;
    // A 100 by 100 region may spend 40,000 + 4,194,304 units. A caller that passes its own counter
    // spreads one budget over several calls.
    const uint64_t budget =
        p.work ? p.workBudget : 4 * uint64_t(p.width) * uint64_t(p.height) + (uint64_t(1) << 22);
    auto spend = [&](uint64_t units) {
        *work += units;
        return *work <= budget;
    };
    while (instances < p.numInstances) {
        if (!ReadInt(huff, s ? &s->iadt : nullptr, d, t.dt, bits, &v, &oob) || oob)
            return false;
        stripT += int64_t(v) * strips;
        bool first = true;
        int64_t curS = 0;
        for (;;) {
            if (first) {
                if (!ReadInt(huff, s ? &s->iafs : nullptr, d, t.fs, bits, &v, &oob) || oob)
                    return false;
                // A strip's first S is relative to the first S of the strip before, not to where
                // that strip ended, so firstS is kept apart from curS.
                firstS += v;
                curS = firstS;
                first = false;
            } else {
                if (!ReadInt(huff, s ? &s->iads : nullptr, d, t.ds, bits, &v, &oob))
                    return false;
                // Out-of-band is the normal end of a strip here; for the other integers of a
                // region it is a fault.
                if (oob)
                    break;
                // dsOffset is a fixed extra gap that applies between symbols, not before the first
                // one of a strip.
                curS += int64_t(v) + p.dsOffset;
            }
            // Tested only after the delta is read, so the out-of-band code that closes the last
            // strip is consumed. A dictionary that goes on reading from the same stream relies on
            // that position.
            if (instances >= p.numInstances)
                return true;
            int64_t curT = 0;
            // With one row per strip the offset inside the strip can only be 0 and is not coded.
            if (strips > 1) {
                if (huff) {
                    uint32_t it;
                    // Huffman coding stores the offset as plain bits, logStrips of them, so it
                    // stays below the strip height.
                    if (!bits->Bits(p.logStrips, &it))
                        return false;
                    curT = it;
                } else {
                    if (!ReadInt(false, &s->iait, d, nullptr, nullptr, &v, &oob) || oob)
                        return false;
                    curT = v;
                }
            }
            const int64_t tt = stripT + curT;
            uint32_t id;
            if (huff) {
                int32_t hv;
                if (!t.symbolIds || t.symbolIds->Decode(*bits, &hv) != HuffmanTable::Value)
                    return false;
                id = uint32_t(hv);
            } else {
                id = s->iaid.Decode(*d);
            }
            // A list entry may be null, so the pointer is tested along with the range.
            if (id >= syms.size() || !syms[id])
                return false;
            int ri = 0;
            if (p.refine) {
                if (huff) {
                    uint32_t b;
                    if (!bits->Bits(1, &b))
                        return false;
                    ri = int(b);
                } else {
                    if (!ReadInt(false, &s->iari, d, nullptr, nullptr, &v, &oob) || oob)
                        return false;
                    ri = v;
                }
            }
            std::shared_ptr<const Bitmap> ib = syms[id];
            if (ri) {
                // The four values must be read in this order, which the short-circuiting || chain
                // guarantees.
                int32_t rdw, rdh, rdx, rdy;
                if (!ReadInt(huff, s ? &s->iardw : nullptr, d, t.rdw, bits, &rdw, &oob) || oob ||
                    !ReadInt(huff, s ? &s->iardh : nullptr, d, t.rdh, bits, &rdh, &oob) || oob ||
                    !ReadInt(huff, s ? &s->iardx : nullptr, d, t.rdx, bits, &rdx, &oob) || oob ||
                    !ReadInt(huff, s ? &s->iardy : nullptr, d, t.rdy, bits, &rdy, &oob) || oob)
                    return false;
                // Only Huffman data states the byte length of the refinement; with arithmetic
                // coding it continues in the same coder.
                int32_t rsize = 0;
                if (huff && (!ReadInt(true, nullptr, nullptr, t.rsize, bits, &rsize, &oob) || oob))
                    return false;
                // Size changes are relative to the symbol: a width of 10 with rdw = -3 gives a
                // bitmap 7 wide.
                const int64_t gw = int64_t(ib->Width()) + rdw, gh = int64_t(ib->Height()) + rdh;
                // Size and cost are checked before the bitmap is allocated; SizeOk comes first, so
                // a negative side never reaches the cast to unsigned.
                if (!Bitmap::SizeOk(gw, gh) || !spend(uint64_t(gw) * uint64_t(gh)))
                    return false;
                RefinementParams rp;
                rp.grTemplate = p.grTemplate;
                rp.reference = ib.get();
                // floor(RDW / 2) + RDX, with floor towards minus infinity.
                const int64_t w64 = rdw, h64 = rdh;
                // Plain division rounds towards zero: for rdw = -3 it would give -1, while -((3 +
                // 1) / 2) gives -2. Negating in 64 bits also keeps the smallest int32_t from
                // overflowing.
                rp.dx = ClampReferenceOffset((w64 >= 0 ? w64 / 2 : -((-w64 + 1) / 2)) + rdx);
                rp.dy = ClampReferenceOffset((h64 >= 0 ? h64 / 2 : -((-h64 + 1) / 2)) + rdy);
                rp.at[0] = p.grAt[0];
                rp.at[1] = p.grAt[1];
                auto refined = std::make_shared<Bitmap>(int(gw), int(gh));
                const bool ok = huff ? HuffmanRefine(*bits, uint32_t(rsize), rp, *refined, huffmanContexts)
                                     : DecodeRefinement(*d, s->grContexts, rp, *refined);
                if (!ok)
                    return false;
                // Only this instance uses the refined copy; the symbol in the list stays as it was
                // for later instances.
                ib = refined;
            }
            const int wi = ib->Width(), hi = ib->Height();
            // So 0 is bottom left, 1 top left, 2 bottom right and 3 top right.
            const bool right = p.refCorner == 2 || p.refCorner == 3;
            const bool bottom = p.refCorner == 0 || p.refCorner == 2;
            // If the reference corner lies at the far end along S, the symbol's extent is added
            // before placing; otherwise it is added afterwards. With curS = 20 and a width of 8,
            // either way draws at x = 20 and leaves curS at 27.
            if (!p.transposed && right)
                curS += wi - 1;
            else if (p.transposed && bottom)
                curS += hi - 1;
            const int64_t si = curS;
            int64_t x, y;
            // The reference corner is turned into the top left corner for Compose. When
            // transposed, S runs down the page and T across it.
            if (!p.transposed) {
                x = right ? si - wi + 1 : si;
                y = bottom ? tt - hi + 1 : tt;
            } else {
                x = right ? tt - wi + 1 : tt;
                y = bottom ? si - hi + 1 : si;
            }
            if (x > -kLimit && x < kLimit && y > -kLimit && y < kLimit) {
                // Only the visible part is charged: a symbol 8 wide at x = -3 covers 5 columns.
                // The extra unit makes invisible instances cost something too.
                const int64_t cw = std::min<int64_t>(x + wi, p.width) - std::max<int64_t>(x, 0);
                const int64_t ch = std::min<int64_t>(y + hi, p.height) - std::max<int64_t>(y, 0);
                if (!spend(1 + (cw > 0 && ch > 0 ? uint64_t(cw) * uint64_t(ch) : 0)))
                    return false;
                out.Compose(*ib, x, y, p.op);
            } else if (!spend(1)) {
                return false;
            }
            if (!p.transposed && !right)
                curS += wi - 1;
            else if (p.transposed && !bottom)
                curS += hi - 1;
            ++instances;
            if (curS > kLimit || curS < -kLimit)
                return false;
        }
        if (stripT > kLimit || stripT < -kLimit || firstS > kLimit || firstS < -kLimit)
            return false;
    }
    return true;
}

// Decodes new symbols height class by height class, then picks which of the input and new symbols
// to export. A new symbol is coded directly, as a refinement of one known symbol, as a small text
// region of several, or, with Huffman coding and no aggregation, as a slice of a bitmap shared by
// its class.
bool DecodeSymbolDictionary(const SymbolDictParams& p,
                            const uint8_t* data,
                            size_t size,
                            SymbolList* exported) {
    const SymbolList& in = *p.inputSymbols;
    const uint64_t total = uint64_t(in.size()) + p.numNew;
    // Limits the counts before anything is reserved, and keeps symbol numbers well within int32_t
    // for the code table below.
    if (p.numNew > (1u << 20) || total > (1u << 24))
        return false;
    // The input symbols, then the new ones as they are decoded: aggregates refer to both.
    SymbolList all = in;
    all.reserve(size_t(total));
    const size_t inCount = in.size();
    auto decoded = [&] { return all.size() - inCount; };
    // Five symbols need 3 bits. A single symbol needs none with arithmetic coding, but a Huffman
    // code cannot be empty, hence the minimum of 1.
    const int codeLength = std::max(p.huffman ? 1 : 0, Log2Ceil(total));

    // Exactly one of the two exists; the other stays null and is passed on to ReadInt as such.
    std::unique_ptr<ArithDecoder> d;
    std::unique_ptr<BitStream> bits;
    if (p.huffman)
        bits = std::make_unique<BitStream>(data, size);
    else
        d = std::make_unique<ArithDecoder>(data, size);
    IntDecoder iadh, iadw, iaex, iaai;
    std::vector<ArithContext> gb = GenericContexts(p.gbTemplate);
    // One state for the whole dictionary, so single refinements and aggregate text regions go on
    // training the same contexts.
    TextArithState textState(codeLength, p.grTemplate);
    // Inherited statistics are taken only if their size fits the template; otherwise the fresh
    // contexts stay.
    if (p.inheritGeneric && p.inheritGeneric->size() == gb.size())
        gb = *p.inheritGeneric;
    if (p.inheritRefinement && p.inheritRefinement->size() == textState.grContexts.size())
        textState.grContexts = *p.inheritRefinement;
    // Symbol codes of a Huffman aggregate: fixed-length codes in order.
    HuffmanTable fixedIds;
    if (p.huffman && p.refAgg) {
        std::vector<HuffmanLine> lines;
        // Equal lengths make the canonical codes count up in list order, so the code equals the
        // symbol number: with 5 symbols, number 3 is 011.
        for (uint64_t i = 0; i < total; ++i)
            lines.push_back({codeLength, 0, int32_t(i), HuffmanLine::Normal});
        fixedIds = HuffmanTable(std::move(lines));
    }
    uint64_t pixels = 0;
    uint64_t aggregateWork = 0;  // shared by the aggregates' text regions
    int64_t hcHeight = 0;
    int32_t v;
    bool oob;
    // Height classes without symbols and export runs of length zero move nothing on: a few are
    // harmless, an endless supply of them (cheap to code) is refused.
    uint64_t heightClasses = 0;
    while (decoded() < p.numNew) {
        if (++heightClasses > uint64_t(p.numNew) + 64)
            return false;
        if (!ReadInt(p.huffman, &iadh, d.get(), p.dh, bits.get(), &v, &oob) || oob)
            return false;
        // Heights are differences from the previous class: 12 then 3 means classes of height 12
        // and 15.
        hcHeight += v;
        if (hcHeight < 0 || hcHeight > kMaxDimension)
            return false;
        // Widths start again from 0 in each class, while the height carries over.
        int64_t symWidth = 0, totWidth = 0;
        std::vector<int> widths;
        for (;;) {
            if (!ReadInt(p.huffman, &iadw, d.get(), p.dw, bits.get(), &v, &oob))
                return false;
            if (oob)
                break;
            // Comes after the out-of-band test, so the last class can still be closed once all
            // symbols are there.
            if (decoded() + widths.size() >= p.numNew)
                return false;
            // Deltas of 10, 2 and -1 give widths 10, 12 and 11, and a total width of 33 for the
            // shared bitmap.
            symWidth += v;
            totWidth += symWidth;
            if (symWidth < 0 || symWidth > kMaxDimension || totWidth > kMaxDimension * 4 ||
                !Bitmap::SizeOk(symWidth, hcHeight))
                return false;
            pixels += uint64_t(symWidth) * uint64_t(hcHeight);
            // Real dictionaries hold a few million pixels; this bounds the work a few bytes of
            // hostile data can ask for (a skewed arithmetic coder yields many thousand pixels a byte).
            if (pixels > kMaxSymbolDictPixels)
                return false;
            // The pixels of these symbols follow after the class's last width, so only the widths
            // are noted for now.
            if (p.huffman && !p.refAgg) {
                widths.push_back(int(symWidth));
                continue;
            }
            auto bm = std::make_shared<Bitmap>(int(symWidth), int(hcHeight));
            if (!p.refAgg) {
                GenericParams gp;
                gp.gbTemplate = p.gbTemplate;
                std::copy(p.at, p.at + 4, gp.at);
                // gb is shared by all symbols, so each one starts from the statistics left by
                // those before it.
                if (!DecodeGeneric(*d, gb, gp, *bm))
                    return false;
            } else {
                int32_t nInst;
                if (!ReadInt(p.huffman, &iaai, d.get(), p.aggInst, bits.get(), &nInst, &oob) || oob ||
                    nInst <= 0)
                    return false;
                // A single instance has a short form: symbol number and offsets only, with no
                // strip data and no size change, since the result has the new symbol's size.
                if (nInst == 1) {
                    uint32_t id;
                    int32_t rdx, rdy, bmSize = 0;
                    if (p.huffman) {
                        uint32_t raw;
                        if (!bits->Bits(codeLength, &raw))
                            return false;
                        id = raw;
                        if (!ReadInt(true, nullptr, nullptr, &HuffmanTable::Standard(15), bits.get(), &rdx,
                                     &oob) ||
                            oob ||
                            !ReadInt(true, nullptr, nullptr, &HuffmanTable::Standard(15), bits.get(), &rdy,
                                     &oob) ||
                            oob ||
                            !ReadInt(true, nullptr, nullptr, &HuffmanTable::Standard(1), bits.get(), &bmSize,
                                     &oob) ||
                            oob)
                            return false;
                    } else {
                        id = textState.iaid.Decode(*d);
                        // A false result is the out-of-band code, which has no meaning for an
                        // offset.
                        if (!textState.iardx.Decode(*d, &rdx) || !textState.iardy.Decode(*d, &rdy))
                            return false;
                    }
                    // Symbols finished earlier in this dictionary can be referred to, but not the
                    // current one or later ones, which are not in `all` yet.
                    if (id >= all.size() || !all[id])
                        return false;
                    RefinementParams rp;
                    rp.grTemplate = p.grTemplate;
                    rp.reference = all[id].get();
                    rp.dx = rdx;
                    rp.dy = rdy;
                    rp.at[0] = p.grAt[0];
                    rp.at[1] = p.grAt[1];
                    const bool ok =
                        p.huffman ? HuffmanRefine(*bits, uint32_t(bmSize), rp, *bm, textState.grContexts)
                                  : DecodeRefinement(*d, textState.grContexts, rp, *bm);
                    if (!ok)
                        return false;
                } else {
                    TextParams tp;
                    tp.huffman = p.huffman;
                    tp.refine = true;
                    tp.width = int(symWidth);
                    tp.height = int(hcHeight);
                    tp.numInstances = uint32_t(nInst);
                    // Points at the growing list itself. It is not changed during the call; the
                    // new bitmap is added only once it is complete.
                    tp.symbols = &all;
                    tp.symbolCodeLength = codeLength;
                    tp.grTemplate = p.grTemplate;
                    tp.grAt[0] = p.grAt[0];
                    tp.grAt[1] = p.grAt[1];
                    tp.tables.fs = &HuffmanTable::Standard(6);
                    tp.tables.ds = &HuffmanTable::Standard(8);
                    tp.tables.dt = &HuffmanTable::Standard(11);
                    tp.tables.rdw = tp.tables.rdh = tp.tables.rdx = tp.tables.rdy =
                        &HuffmanTable::Standard(15);
                    tp.tables.rsize = &HuffmanTable::Standard(1);
                    tp.tables.symbolIds = &fixedIds;
                    // The counter lives for the whole dictionary, so many small aggregates cannot
                    // each claim a fresh budget.
                    tp.work = &aggregateWork;
                    tp.workBudget = kMaxSymbolDictPixels;
                    if (!DecodeText(tp, d.get(), &textState, bits.get(), *bm))
                        return false;
                }
            }
            // Appended at once, because the next symbol may refer to this one.
            all.push_back(std::move(bm));
        }
        if (p.huffman && !p.refAgg) {
            // One bitmap holds the whole height class, side by side.
            int32_t bmSize;
            if (!ReadInt(true, nullptr, nullptr, p.bmSize, bits.get(), &bmSize, &oob) || oob || bmSize < 0)
                return false;
            bits->AlignToByte();
            const size_t pos = bits->BytePosition();
            Bitmap collective{int(totWidth), int(hcHeight)};
            // Size 0 marks uncompressed pixels: each row is packed into whole bytes, so a total
            // width of 33 takes 5 bytes per row.
            if (bmSize == 0) {
                const size_t rowBytes = (size_t(totWidth) + 7) / 8;
                if (pos > size || rowBytes * size_t(hcHeight) > size - pos)
                    return false;
                for (int y = 0; y < hcHeight; ++y) {
                    const uint8_t* src = data + pos + size_t(y) * rowBytes;
                    for (int x = 0; x < totWidth; ++x)
                        collective.Set(x, y, (src[x >> 3] >> (7 - (x & 7))) & 1);
                }
                bits->SkipBytes(rowBytes * size_t(hcHeight));
            } else {
                if (pos > size || size_t(bmSize) > size - pos)
                    return false;
                size_t used;
                if (!DecodeGenericMmr(data + pos, size_t(bmSize), collective, &used))
                    return false;
                // The declared size, not the amount the fax decoder used, decides where the next
                // class begins.
                bits->SkipBytes(size_t(bmSize));
            }
            // The widths add up to totWidth, so the slices cover the bitmap exactly and in coding
            // order.
            int x = 0;
            for (int w : widths) {
                all.push_back(std::make_shared<Bitmap>(collective.Crop(x, 0, w, int(hcHeight))));
                x += w;
            }
        }
    }
    // Copied once all symbols are decoded, so a later dictionary goes on from the final
    // statistics. A null pointer means they are not wanted.
    if (p.retainGeneric)
        *p.retainGeneric = gb;
    if (p.retainRefinement)
        *p.retainRefinement = textState.grContexts;
    // Exported symbols: alternating runs of not-exported and exported ones.
    exported->clear();
    // The first run is of symbols not exported. With 3 input and 2 new symbols, the runs 3, 2
    // export just the new ones.
    bool exportFlag = false;
    uint64_t index = 0;
    uint64_t runs = 0;
    while (index < all.size()) {
        if (++runs > 2 * uint64_t(all.size()) + 64)
            return false;
        // A run may not reach past the end of the list, which also keeps the copy loop below in
        // range.
        if (!ReadInt(p.huffman, &iaex, d.get(), &HuffmanTable::Standard(1), bits.get(), &v, &oob) || oob ||
            v < 0 || uint64_t(v) > all.size() - index)
            return false;
        if (exportFlag) {
            // The pointers are copied, so exported symbols share their bitmaps with the input
            // lists.
            for (int32_t i = 0; i < v; ++i)
                exported->push_back(all[size_t(index) + size_t(i)]);
        }
        index += uint64_t(v);
        exportFlag = !exportFlag;
    }
    return true;
}

bool DecodePatternDictionary(const uint8_t* data, size_t size, SymbolList* patterns) {
    // The fixed header is seven bytes: flags, pattern width and height, then the largest grey
    // value in four bytes, big-endian.
    if (size < 7)
        return false;
    const bool mmr = data[0] & 1;
    const int tmpl = (data[0] >> 1) & 3;
    const int pw = data[1], ph = data[2];
    const uint32_t grayMax =
        uint32_t(data[3]) << 24 | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 8 | data[6];
    if (pw == 0 || ph == 0 || grayMax >= (1u << 16))
        return false;
    // The patterns lie side by side in one bitmap, one for each value from 0 to grayMax: 16 with a
    // width of 4 gives 17 * 4 = 68 columns.
    const int64_t width = int64_t(grayMax + 1) * pw;
    if (!Bitmap::SizeOk(width, ph))
        return false;
    Bitmap collective(int(width), ph);
    if (mmr) {
        size_t used;
        if (!DecodeGenericMmr(data + 7, size - 7, collective, &used))
            return false;
    } else {
        GenericParams gp;
        gp.gbTemplate = tmpl;
        // Looks at the same spot in the pattern to the left, one pattern width back. The other
        // three positions matter for template 0 only.
        gp.at[0] = {-pw, 0};
        gp.at[1] = {-3, -1};
        gp.at[2] = {2, -2};
        gp.at[3] = {-2, -2};
        ArithDecoder d(data + 7, size - 7);
        std::vector<ArithContext> cx = GenericContexts(tmpl);
        if (!DecodeGeneric(d, cx, gp, collective))
            return false;
    }
    patterns->clear();
    for (uint32_t g = 0; g <= grayMax; ++g)
        patterns->push_back(std::make_shared<Bitmap>(collective.Crop(int(g) * pw, 0, pw, ph)));
    return true;
}

bool DecodeHalftone(const HalftoneParams& p, const uint8_t* data, size_t size, Bitmap& out) {
    const SymbolList& pats = *p.patterns;
    // The first pattern must exist because its size is used for every cell.
    if (pats.empty() || !pats[0])
        return false;
    out.Fill(uint8_t(p.defaultPixel));
    const uint64_t cells = uint64_t(p.gridWidth) * p.gridHeight;
    // A grid with more cells than the region has pixels draws nothing sensible; refuse it
    // before decoding its grey-scale planes.
    const uint64_t regionPixels = uint64_t(out.Width()) * uint64_t(out.Height());
    // SizeOk also makes the casts to int below valid.
    if (!Bitmap::SizeOk(p.gridWidth, p.gridHeight) || cells > kMaxPixels / 4 ||
        cells > 4 * regionPixels + (uint64_t(1) << 16))
        return false;
    const int gw = int(p.gridWidth), gh = int(p.gridHeight);
    // 17 patterns need 5 bit planes; a single pattern needs none, and then every cell uses it.
    const int bpp = Log2Ceil(pats.size());
    const int pw = pats[0]->Width(), ph = pats[0]->Height();
    // Grid positions have 8 fraction bits. With both origins 0, vectorX = 1024 and vectorY = 0,
    // the cell in column 3 of row 2 lands at x = 3072 >> 8 = 12 and y = 2048 >> 8 = 8.
    auto cellX = [&](int m, int n) {
        return (int64_t(p.gridX) + int64_t(m) * p.vectorY + int64_t(n) * p.vectorX) >> 8;
    };
    auto cellY = [&](int m, int n) {
        return (int64_t(p.gridY) + int64_t(m) * p.vectorX - int64_t(n) * p.vectorY) >> 8;
    };
    Bitmap skip;
    if (p.enableSkip) {
        skip = Bitmap(gw, gh);
        for (int m = 0; m < gh; ++m) {
            for (int n = 0; n < gw; ++n) {
                const int64_t x = cellX(m, n), y = cellY(m, n);
                // The same test as in the drawing loop, so the cells left undecoded are exactly
                // those that are not drawn.
                if (x + pw <= 0 || x >= out.Width() || y + ph <= 0 || y >= out.Height())
                    skip.Set(n, m, 1);
            }
        }
    }
    // Grey-scale values, coded as Gray-coded bit planes from the most significant one.
    std::vector<uint32_t> values(size_t(cells), 0);
    if (bpp > 0) {
        GenericParams gp;
        gp.mmr = p.mmr;
        gp.gbTemplate = p.hTemplate;
        gp.at[0] = {p.hTemplate <= 1 ? 3 : 2, -1};
        gp.at[1] = {-3, -1};
        gp.at[2] = {2, -2};
        gp.at[3] = {-2, -2};
        gp.skip = p.enableSkip ? &skip : nullptr;
        // Coder and contexts are made once, since the planes form one continuous arithmetic-coded
        // run.
        ArithDecoder d(data, size);
        std::vector<ArithContext> cx = GenericContexts(p.hTemplate);
        Bitmap previous(gw, gh);
        size_t offset = 0;
        for (int j = bpp - 1; j >= 0; --j) {
            Bitmap plane(gw, gh);
            if (p.mmr) {
                size_t used = 0;
                if (offset > size || !DecodeGenericMmr(data + offset, size - offset, plane, &used))
                    return false;
                // MMR planes lie one after another, so each begins where the fax decoder stopped
                // on the one before.
                offset += used;
            } else if (!DecodeGeneric(d, cx, gp, plane)) {
                return false;
            }
            for (int m = 0; m < gh; ++m) {
                uint8_t* row = plane.Row(m);
                const uint8_t* prev = previous.Row(m);
                for (int n = 0; n < gw; ++n) {
                    // Undoes the Gray code using the plane above, already decoded: coded bits 1,
                    // 1, 0 become 1, 0, 0, which is the value 4.
                    if (j != bpp - 1)
                        row[n] ^= prev[n];
                    values[size_t(m) * size_t(gw) + size_t(n)] |= uint32_t(row[n]) << j;
                }
            }
            // Keeps the decoded bits, not the coded ones, since the next plane is combined with
            // the true value of this bit.
            previous = std::move(plane);
        }
    }
    // Grids whose cells pile up on the same spot could cost far more than the region is worth;
    // stop once the drawing work passes a generous multiple of the region's size.
    const uint64_t budget = 64 * uint64_t(out.Width()) * uint64_t(out.Height()) + (uint64_t(1) << 24);
    uint64_t work = 0;
    for (int m = 0; m < gh; ++m) {
        for (int n = 0; n < gw; ++n) {
            const int64_t x = cellX(m, n), y = cellY(m, n);
            if (x + pw <= 0 || x >= out.Width() || y + ph <= 0 || y >= out.Height())
                continue;
            // The bit planes can express more values than there are patterns: with 5 patterns, 3
            // bits reach 7, and values 5 to 7 use pattern 4.
            const uint32_t g =
                std::min<uint32_t>(values[size_t(m) * size_t(gw) + size_t(n)], uint32_t(pats.size() - 1));
            if (!pats[g])
                continue;
            // Charges the full pattern area even if part of it is clipped; cells wholly outside
            // were passed over above at no cost.
            work += uint64_t(pw) * uint64_t(ph);
            if (work > budget)
                return false;
            out.Compose(*pats[g], x, y, p.op);
        }
    }
    return true;
}

}  // namespace jbig2
