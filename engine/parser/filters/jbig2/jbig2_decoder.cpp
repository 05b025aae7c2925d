/*
 * Walks the segments of a JBIG2 stream and draws their regions onto one page bitmap. Run takes the
 * segments in turn, ParseHeader splits a header and HandleSegment passes the segment to the
 * handler for its type. Dictionaries, tables and intermediate regions go into m_stored under their
 * segment number, where later segments find them through their reference lists; immediate regions
 * reach m_page through Place. Globals must therefore be added before the page is decoded, and a
 * segment must come after those it refers to.
 */
#include "engine/parser/filters/jbig2/jbig2_decoder.h"

#include <algorithm>

namespace jbig2 {
namespace {

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Region types come in threes: the intermediate one is stored for later segments, while the
// immediate and the lossless ones are handled alike and go to the page.
enum SegmentType {
    kSymbolDictionary = 0,
    kIntermediateText = 4,
    kImmediateText = 6,
    kImmediateLosslessText = 7,
    kPatternDictionary = 16,
    kIntermediateHalftone = 20,
    kImmediateHalftone = 22,
    kImmediateLosslessHalftone = 23,
    kIntermediateGeneric = 36,
    kImmediateGeneric = 38,
    kImmediateLosslessGeneric = 39,
    kIntermediateRefinement = 40,
    kImmediateRefinement = 42,
    kImmediateLosslessRefinement = 43,
    kPageInformation = 48,
    kEndOfPage = 49,
    kEndOfStripe = 50,
    kEndOfFile = 51,
    kTables = 53,
};

// Four 32-bit fields (width, height, x, y) and one flag byte, at the start of a region segment's
// data.
const int kRegionInfoSize = 17;

// The offsets are signed, so a byte of 0xFF means -1. Callers first check that 2 * count bytes are
// there.
void ReadAt(const uint8_t* p, int count, AtPixel* at) {
    for (int i = 0; i < count; ++i) {
        at[i].x = int8_t(p[2 * i]);
        at[i].y = int8_t(p[2 * i + 1]);
    }
}

}  // namespace

// Stores shared segments for the page. The flag makes Run skip page information and end-of-page
// segments, so these neither create the page nor end decoding.
bool Decoder::AddGlobals(const uint8_t* data, size_t size) {
    return Run(data, size, true);
}

bool Decoder::DecodePage(const uint8_t* data, size_t size, uint64_t maxPagePixels) {
    // Set before Run, because the page size and its later growth are checked against this cap.
    m_maxPixels = std::min<uint64_t>(maxPagePixels, kMaxPixels);
    return Run(data, size, false);
}

// Fills seg and moves *pos past the segment's data. A false result has two meanings: if seg->data
// is unset, the header was incomplete and *pos has not moved; if it is set, the data was cut short
// and seg->size is what remains. Callers pass a fresh Segment so that they can tell these apart.
bool Decoder::ParseHeader(const uint8_t* data, size_t size, size_t* pos, Segment* seg) {
    size_t p = *pos;
    // Four bytes of number, one of flags and at least one for the reference count.
    if (size - p < 6)
        return false;
    seg->number = Be32(data + p);
    const uint8_t flags = data[p + 4];
    seg->type = flags & 63;
    const bool longPage = flags & 64;
    p += 5;
    uint32_t count = data[p] >> 5;
    // A count of 7 marks the long form: 29 bits of count, then one flag bit per reference plus one
    // more, rounded up to bytes. Ten references need 11 bits, so 2 bytes follow the 4 of the
    // count.
    if (count == 7) {
        if (size - p < 4)
            return false;
        count = Be32(data + p) & 0x1FFFFFFF;
        p += 4 + (count + 8) / 8;
    } else {
        p += 1;
    }
    // The width of a reference follows from this segment's own number: segment 300 stores its
    // references in 2 bytes each.
    const size_t refSize = seg->number <= 256 ? 1 : seg->number <= 65536 ? 2 : 4;
    // The long form may have moved p past the end, so that is tested before the subtraction.
    // Dividing the space left avoids an overflow in count * refSize and bounds the loop below.
    if (p > size || count > (size - p) / refSize)
        return false;
    seg->refs.clear();
    for (uint32_t i = 0; i < count; ++i) {
        seg->refs.push_back(refSize == 1 ? data[p] : refSize == 2 ? Be16(data + p) : Be32(data + p));
        p += refSize;
    }
    const size_t pageSize = longPage ? 4 : 1;
    if (size - p < pageSize + 4)
        return false;
    // The page number is skipped unread, since the whole stream goes to one page.
    p += pageSize;
    const uint32_t length = Be32(data + p);
    p += 4;
    seg->data = data + p;
    seg->rowCount = -1;
    if (length == 0xFFFFFFFF) {
        // Unknown length (immediate generic regions written while striping): the data ends
        // with an end marker and the row count; without one it runs to the end of the data.
        seg->size = UnknownLengthSize(seg->type, data + p, size - p, &seg->rowCount);
        *pos = p + seg->size;
        return true;
    }
    // Clamped so that a cut segment can still be decoded as far as it goes, while the return value
    // reports the loss.
    seg->size = std::min<size_t>(length, size - p);
    *pos = p + seg->size;
    return length <= size - p;
}

// Finds the size of a segment that does not declare one, counting the end marker and the row count
// in it. Other segment types, and data without a marker, take all that is left, with *rowCount at
// -1.
size_t Decoder::UnknownLengthSize(int type, const uint8_t* data, size_t size, int64_t* rowCount) {
    *rowCount = -1;
    if ((type != kImmediateGeneric && type != kImmediateLosslessGeneric) ||
        size < size_t(kRegionInfoSize) + 1)
        return size;
    const uint8_t flags = data[kRegionInfoSize];
    const bool mmr = flags & 1;
    // Arithmetic data ends with 0xFF 0xAC (a marker no coded data holds), MMR data with
    // 0x00 0x00; the four bytes after it are the row count.
    size_t start = size_t(kRegionInfoSize) + 1;
    // The search starts behind the adaptive pixel offsets, whose bytes could look like the marker:
    // 0xFF 0xAC is also the offset pair (-1, -84). Template 0 has four pairs, the others one, MMR
    // none.
    if (!mmr)
        start += ((flags >> 1) & 3) == 0 ? 8 : 2;
    const uint8_t first = mmr ? 0x00 : 0xFF, second = mmr ? 0x00 : 0xAC;
    // Six bytes must remain: two of marker and four of row count.
    for (size_t i = start; i + 6 <= size; ++i) {
        if (data[i] == first && data[i + 1] == second) {
            *rowCount = Be32(data + i + 2);
            return i + 6;
        }
    }
    return size;
}

// Handles the segments in order until the data or the page ends. A segment that fails makes the
// result false but does not stop the loop, so later regions are still drawn.
bool Decoder::Run(const uint8_t* data, size_t size, bool globals) {
    size_t pos = 0;
    bool ok = true;
    // Some producers embed a whole JBIG2 file, file header included.
    static const uint8_t kFileId[] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 9 && std::equal(kFileId, kFileId + 8, data)) {
        const uint8_t flags = data[8];
        // The header is 8 bytes of identifier and one of flags, then a 4-byte page count unless
        // flag bit 1 says it is unknown. Segments thus start at 13 or at 9.
        pos = 9 + ((flags & 2) ? 0 : 4);
        if (pos > size)
            return Fail("JBIG2 file header cut short");
        // With bit 0 clear, the headers are stored together ahead of the data parts.
        if (!(flags & 1))
            return RunRandomAccess(data + pos, size - pos);
    }
    while (pos < size && !m_ended) {
        Segment seg;
        if (!ParseHeader(data, size, &pos, &seg)) {
            // A header cut short (or trailing padding) ends the data; a data part cut short is
            // still decoded as far as it goes.
            if (seg.data && seg.size > 0)
                HandleSegment(seg);
            // After a broken header pos has not moved, so this measures what is left: five stray
            // bytes at the end are accepted, while nine count as an error.
            if (size - std::min(pos, size) > 8 || seg.data)
                ok = Fail("JBIG2 segment data cut short");
            break;
        }
        if (globals && (seg.type == kPageInformation || seg.type == kEndOfPage))
            continue;
        if (!HandleSegment(seg))
            ok = false;
    }
    return ok;
}

// Works in two passes: the first collects headers and declared lengths, the second pairs them with
// the data parts. When the first pass ends, pos stands at the end of the last header taken, where
// the data parts begin.
bool Decoder::RunRandomAccess(const uint8_t* data, size_t size) {
    // Every segment header first (up to end of file), then their data parts in the same order.
    std::vector<Segment> segments;
    std::vector<uint32_t> lengths;
    size_t pos = 0;
    while (pos < size) {
        Segment seg;
        size_t p = pos;
        // Parse the header alone: hand it a view that ends where the header does.
        if (!ParseHeader(data, size, &p, &seg))
            break;
        const size_t headerEnd = size_t(seg.data - data);
        lengths.push_back(uint32_t(std::min<size_t>(seg.size, UINT32_MAX)));
        // The length is the last field of a header. It is read again here because ParseHeader took
        // the bytes right behind the header for the segment's data, and in this layout those are
        // usually the next header.
        const uint32_t declared = Be32(data + headerEnd - 4);
        lengths.back() = declared;
        segments.push_back(seg);
        // The next header follows at once, so p, which has already skipped a data part, is not
        // used.
        pos = headerEnd;
        if (seg.type == kEndOfFile || segments.size() > 100000)
            break;
    }
    bool ok = true;
    for (size_t i = 0; i < segments.size() && !m_ended; ++i) {
        Segment& seg = segments[i];
        // A segment of unknown length takes everything that is left.
        const size_t length = lengths[i] == 0xFFFFFFFF ? size - std::min(pos, size) : lengths[i];
        if (pos > size || length > size - pos)
            return Fail("JBIG2 segment data cut short");
        // Points the segment at its real data part, replacing what ParseHeader had set.
        seg.data = data + pos;
        seg.size = length;
        pos += length;
        if (!HandleSegment(seg))
            ok = false;
    }
    return ok;
}

// Passes a segment to the handler for its type. The result is false when the segment is corrupt or
// refused; types without a case count as handled.
bool Decoder::HandleSegment(const Segment& seg) {
    switch (seg.type) {
        case kPageInformation:
            return PageInfo(seg);
        case kSymbolDictionary:
            return SymbolDictionary(seg);
        case kIntermediateText:
        case kImmediateText:
        case kImmediateLosslessText:
            return TextRegion(seg);
        case kPatternDictionary:
            return PatternDictionary(seg);
        case kIntermediateHalftone:
        case kImmediateHalftone:
        case kImmediateLosslessHalftone:
            return HalftoneRegion(seg);
        case kIntermediateGeneric:
        case kImmediateGeneric:
        case kImmediateLosslessGeneric:
            return GenericRegion(seg);
        case kIntermediateRefinement:
        case kImmediateRefinement:
        case kImmediateLosslessRefinement:
            return RefinementRegion(seg);
        case kEndOfStripe:
            // The segment names the last row of the stripe, so row 99 means a height of 100. It
            // matters only while the page height is unknown; a row beyond the limits is ignored.
            if (seg.size >= 4 && m_pageSeen && m_growHeight) {
                const uint32_t row = Be32(seg.data);
                // Widened to 64 bits first, so that row 0xFFFFFFFF does not wrap to 0 and pass the
                // test.
                if (uint64_t(row) + 1 <= kMaxDimension &&
                    uint64_t(m_page.Width()) * (uint64_t(row) + 1) <= m_maxPixels)
                    m_page.GrowHeight(int(row) + 1, uint8_t(m_pageDefault));
            }
            return true;
        case kEndOfPage:
        case kEndOfFile:
            // Stops the loops in Run and RunRandomAccess.
            m_ended = true;
            return true;
        case kTables: {
            Stored s;
            if (!HuffmanTable::FromSegment(seg.data, seg.size, &s.table))
                return Fail("corrupt JBIG2 table segment");
            m_stored[seg.number] = std::move(s);
            return true;
        }
        default:
            return true;  // profiles, extensions, colour palettes: nothing to draw
    }
}

// Creates the page bitmap that immediate regions are drawn on, filled with the default pixel from
// flag bit 2.
bool Decoder::PageInfo(const Segment& seg) {
    if (m_pageSeen)
        return true;  // one page per PDF image
    if (seg.size < 19)
        return Fail("corrupt JBIG2 page information");
    const uint32_t w = Be32(seg.data), h = Be32(seg.data + 4);
    const uint8_t flags = seg.data[16];
    m_pageDefault = (flags >> 2) & 1;
    // An unknown height starts the page with no rows; stripes and placed regions then extend it.
    m_growHeight = h == 0xFFFFFFFF;
    const uint32_t startHeight = m_growHeight ? 0 : h;
    // SizeOk comes first and bounds both sides, so the casts to int below keep their values.
    if (!Bitmap::SizeOk(w, startHeight) || uint64_t(w) * startHeight > m_maxPixels) {
        m_pageTooLarge = true;
        // Without a page there is nothing to draw on, so the remaining segments are skipped.
        m_ended = true;
        return Fail("JBIG2 page too large");
    }
    m_page = Bitmap(int(w), int(startHeight), uint8_t(m_pageDefault));
    m_pageSeen = true;
    return true;
}

// Reads the fields shared by region segments and checks them before a handler allocates its
// bitmap. On a page of known size 1000 by 1000, a region may have up to 4 * 1000000 + 1048576 =
// 5048576 pixels.
bool Decoder::ReadRegionInfo(const Segment& seg, RegionInfo* info) {
    if (seg.size < size_t(kRegionInfoSize))
        return Fail("corrupt JBIG2 region");
    info->width = Be32(seg.data);
    // A row count found behind the end marker replaces the declared height.
    info->height = seg.rowCount >= 0 ? uint32_t(seg.rowCount) : Be32(seg.data + 4);
    info->x = int32_t(Be32(seg.data + 8));
    info->y = int32_t(Be32(seg.data + 12));
    const int op = seg.data[16] & 7;
    // Operator values 5 to 7 have no meaning here and are drawn as Or.
    info->op = op <= 4 ? ComposeOp(op) : ComposeOp::Or;
    // Past this check width and height fit an int, which the handlers' casts rely on.
    if (!Bitmap::SizeOk(info->width, info->height))
        return Fail("JBIG2 region too large");
    // Regions belong on the page; one far larger than a page of known size is refused before
    // it is decoded.
    if (m_pageSeen && !m_growHeight &&
        uint64_t(info->width) * info->height >
            4 * uint64_t(m_page.Width()) * uint64_t(m_page.Height()) + (uint64_t(1) << 20))
        return Fail("JBIG2 region larger than its page");
    return true;
}

// Takes a decoded region to its destination. An intermediate one is stored before the page is
// looked at, so it needs no page information; any other is combined with the page at its position.
bool Decoder::Place(const Segment& seg,
                    const RegionInfo& info,
                    std::shared_ptr<Bitmap> bitmap,
                    bool intermediate) {
    if (intermediate) {
        Stored& s = m_stored[seg.number];
        s.region = std::move(bitmap);
        s.x = info.x;
        s.y = info.y;
        return true;
    }
    if (!m_pageSeen)
        return Fail("JBIG2 region before the page information");
    if (m_growHeight) {
        // The page has to grow before Compose, which clips to the current page and would lose the
        // rows below it. If growing would break the limits, the page keeps its height and the
        // region is clipped. The sum is 64-bit because y can be close to the int maximum.
        const int64_t bottom = int64_t(info.y) + bitmap->Height();
        if (bottom > m_page.Height() && bottom <= kMaxDimension &&
            uint64_t(m_page.Width()) * uint64_t(bottom) <= m_maxPixels)
            m_page.GrowHeight(int(bottom), uint8_t(m_pageDefault));
    }
    m_page.Compose(*bitmap, info.x, info.y, info.op);
    return true;
}

// Parses the fields in their stored order: flags, adaptive pixels, refinement pixels, the two
// symbol counts, then the coded data. The presence of the pixel fields depends on the flags, so p
// must be advanced by exactly what was read.
bool Decoder::SymbolDictionary(const Segment& seg) {
    if (seg.size < 2)
        return Fail("corrupt JBIG2 symbol dictionary");
    const uint8_t* d = seg.data;
    size_t p = 0;
    const uint16_t flags = Be16(d);
    p += 2;
    SymbolDictParams sp;
    sp.huffman = flags & 1;
    sp.refAgg = flags & 2;
    const int dhSel = (flags >> 2) & 3, dwSel = (flags >> 4) & 3;
    const int bmSel = (flags >> 6) & 1, aggSel = (flags >> 7) & 1;
    sp.gbTemplate = (flags >> 10) & 3;
    sp.grTemplate = (flags >> 12) & 1;
    if (!sp.huffman) {
        // Template 0 has four adaptive pixels, the other templates one. Huffman coding has none.
        const int n = sp.gbTemplate == 0 ? 4 : 1;
        if (seg.size - p < size_t(2 * n))
            return Fail("corrupt JBIG2 symbol dictionary");
        ReadAt(d + p, n, sp.at);
        p += size_t(2 * n);
    }
    if (sp.refAgg && sp.grTemplate == 0) {
        if (seg.size - p < 4)
            return Fail("corrupt JBIG2 symbol dictionary");
        ReadAt(d + p, 2, sp.grAt);
        p += 4;
    }
    if (seg.size - p < 8)
        return Fail("corrupt JBIG2 symbol dictionary");
    sp.numExported = Be32(d + p);
    sp.numNew = Be32(d + p + 4);
    p += 8;
    SymbolList input;
    std::vector<const HuffmanTable*> custom;
    for (uint32_t r : seg.refs) {
        auto it = m_stored.find(r);
        if (it == m_stored.end())
            continue;
        // Symbols are joined in the order of the references, as their index in this list is what
        // coded symbol IDs mean. References that were not stored are passed over.
        input.insert(input.end(), it->second.symbols.begin(), it->second.symbols.end());
        // These pointers lead into m_stored, whose entries must stay in place until decoding is
        // done. The new entry is therefore added last.
        if (it->second.table.Valid())
            custom.push_back(&it->second.table);
    }
    size_t nextCustom = 0;
    // Selector 0 means standard table a and 1 means b if there is one; anything else takes the
    // next custom table. So dhSel 1 gives table 5 and dhSel 3 a custom one, while bmSel 1 gives a
    // custom one because its b is 0.
    auto pick = [&](int sel, int a, int b) -> const HuffmanTable* {
        if (sel == 0)
            return &HuffmanTable::Standard(a);
        if (sel == 1 && b)
            return &HuffmanTable::Standard(b);
        return nextCustom < custom.size() ? custom[nextCustom++] : nullptr;
    };
    if (sp.huffman) {
        // The order of these four calls matters, because custom tables are handed out one after
        // the other.
        sp.dh = pick(dhSel, 4, 5);
        sp.dw = pick(dwSel, 2, 3);
        sp.bmSize = pick(bmSel, 1, 0);
        sp.aggInst = pick(aggSel, 1, 0);
        if (!sp.dh || !sp.dw || !sp.bmSize || !sp.aggInst)
            return Fail("JBIG2 symbol dictionary without its tables");
    }
    sp.inputSymbols = &input;
    Stored s;
    // Statistics of the last referred dictionary that kept them, when this one continues them.
    if ((flags & 0x100) && !sp.huffman) {
        // Searched from the back, so the last reference with kept statistics wins; a gbTemplate of
        // 0 or more marks those.
        for (auto r = seg.refs.rbegin(); r != seg.refs.rend(); ++r) {
            auto it = m_stored.find(*r);
            if (it != m_stored.end() && it->second.gbTemplate >= 0) {
                // Contexts are indexed by template pixels, so statistics of another template would
                // not fit. The search ends here even when neither template matches.
                if (it->second.gbTemplate == sp.gbTemplate)
                    sp.inheritGeneric = &it->second.genericContexts;
                if (it->second.grTemplate == sp.grTemplate)
                    sp.inheritRefinement = &it->second.refinementContexts;
                break;
            }
        }
    }
    if ((flags & 0x200) && !sp.huffman) {
        // The decoder writes its final statistics straight into s, so s must outlive the call
        // below. Setting gbTemplate marks them as kept for later dictionaries.
        sp.retainGeneric = &s.genericContexts;
        sp.retainRefinement = &s.refinementContexts;
        s.gbTemplate = sp.gbTemplate;
        s.grTemplate = sp.grTemplate;
    }
    // On failure nothing is stored, so later segments do not see a partial dictionary.
    if (!DecodeSymbolDictionary(sp, d + p, seg.size - p, &s.symbols))
        return Fail("corrupt JBIG2 symbol dictionary");
    m_stored[seg.number] = std::move(s);
    return true;
}

// Reads the text flags, gathers symbols and custom tables from the referred segments, then decodes
// by Huffman or arithmetic coding. Both ways draw into a bitmap of their own, which Place then
// brings to the page or stores.
bool Decoder::TextRegion(const Segment& seg) {
    RegionInfo info;
    if (!ReadRegionInfo(seg, &info))
        return false;
    const uint8_t* d = seg.data;
    size_t p = kRegionInfoSize;
    if (seg.size - p < 2)
        return Fail("corrupt JBIG2 text region");
    const uint16_t flags = Be16(d + p);
    p += 2;
    TextParams tp;
    tp.huffman = flags & 1;
    tp.refine = flags & 2;
    tp.logStrips = (flags >> 2) & 3;
    tp.refCorner = (flags >> 4) & 3;
    tp.transposed = (flags >> 6) & 1;
    const int op = (flags >> 7) & 3;
    tp.op = ComposeOp(op);
    tp.defaultPixel = (flags >> 9) & 1;
    int dsOffset = (flags >> 10) & 31;
    // A signed 5-bit field: 31 means -1 and 16 means -16.
    tp.dsOffset = dsOffset >= 16 ? dsOffset - 32 : dsOffset;
    tp.grTemplate = (flags >> 15) & 1;
    uint16_t hflags = 0;
    if (tp.huffman) {
        if (seg.size - p < 2)
            return Fail("corrupt JBIG2 text region");
        hflags = Be16(d + p);
        p += 2;
    }
    if (tp.refine && tp.grTemplate == 0) {
        if (seg.size - p < 4)
            return Fail("corrupt JBIG2 text region");
        ReadAt(d + p, 2, tp.grAt);
        p += 4;
    }
    if (seg.size - p < 4)
        return Fail("corrupt JBIG2 text region");
    tp.numInstances = Be32(d + p);
    p += 4;
    SymbolList symbols;
    std::vector<const HuffmanTable*> custom;
    for (uint32_t r : seg.refs) {
        auto it = m_stored.find(r);
        if (it == m_stored.end())
            continue;
        symbols.insert(symbols.end(), it->second.symbols.begin(), it->second.symbols.end());
        if (it->second.table.Valid())
            custom.push_back(&it->second.table);
    }
    // A region with no instances needs no symbols and is let through.
    if (symbols.empty() && tp.numInstances > 0)
        return Fail("JBIG2 text region without symbols");
    tp.symbols = &symbols;
    tp.width = int(info.width);
    tp.height = int(info.height);
    auto bitmap = std::make_shared<Bitmap>(int(info.width), int(info.height));
    bool ok;
    if (tp.huffman) {
        size_t nextCustom = 0;
        // Selector 3 takes the next custom table. A 0 in a list marks a selector without a
        // standard table, which gives null. The calls below must keep their order so that custom
        // tables go to the right fields.
        auto pick = [&](int sel, const int* standard) -> const HuffmanTable* {
            if (sel == 3)
                return nextCustom < custom.size() ? custom[nextCustom++] : nullptr;
            return standard[sel] ? &HuffmanTable::Standard(standard[sel]) : nullptr;
        };
        static const int kFs[] = {6, 7, 0}, kDs[] = {8, 9, 10}, kDt[] = {11, 12, 13}, kRd[] = {14, 15, 0},
                         kRsize[] = {1, 0, 0};
        tp.tables.fs = pick(hflags & 3, kFs);
        tp.tables.ds = pick((hflags >> 2) & 3, kDs);
        tp.tables.dt = pick((hflags >> 4) & 3, kDt);
        tp.tables.rdw = pick((hflags >> 6) & 3, kRd);
        tp.tables.rdh = pick((hflags >> 8) & 3, kRd);
        tp.tables.rdx = pick((hflags >> 10) & 3, kRd);
        tp.tables.rdy = pick((hflags >> 12) & 3, kRd);
        // This selector is a single bit: 0 is standard table 1 and 1 a custom table, requested
        // from pick as selector 3.
        tp.tables.rsize = (hflags >> 14) & 1 ? pick(3, kRsize) : &HuffmanTable::Standard(1);
        if (!tp.tables.fs || !tp.tables.ds || !tp.tables.dt)
            return Fail("JBIG2 text region without its tables");
        // Symbol ID codes: lengths coded with a small run-length code of their own.
        BitStream bits(d + p, seg.size - p);
        std::vector<HuffmanLine> runLines;
        // There are 35 run codes with a 4-bit length each; a length of 0 means that the code is
        // not used.
        for (int i = 0; i < 35; ++i) {
            uint32_t len;
            if (!bits.Bits(4, &len))
                return Fail("corrupt JBIG2 text region");
            if (len)
                runLines.push_back({int(len), 0, i, HuffmanLine::Normal});
        }
        HuffmanTable runTable(std::move(runLines));
        std::vector<int> lengths;
        // Codes below 32 are lengths themselves. Code 32 repeats the last length 3 to 6 times, 33
        // adds 3 to 10 zeros and 34 adds 11 to 138: code 34 with extra bits worth 5 gives 16
        // zeros.
        while (lengths.size() < symbols.size()) {
            int32_t code;
            if (runTable.Decode(bits, &code) != HuffmanTable::Value)
                return Fail("corrupt JBIG2 text region");
            uint32_t extra;
            if (code < 32) {
                lengths.push_back(code);
            } else if (code == 32) {
                if (lengths.empty() || !bits.Bits(2, &extra))
                    return Fail("corrupt JBIG2 text region");
                lengths.insert(lengths.end(), extra + 3, lengths.back());
            } else {
                if (!bits.Bits(code == 33 ? 3 : 7, &extra))
                    return Fail("corrupt JBIG2 text region");
                lengths.insert(lengths.end(), extra + (code == 33 ? 3 : 11), 0);
            }
        }
        // The last run may go past the number of symbols; the surplus is dropped.
        lengths.resize(symbols.size());
        std::vector<HuffmanLine> idLines;
        for (size_t i = 0; i < lengths.size(); ++i) {
            // A symbol of length 0 has no code, but the others keep their index as the decoded
            // value.
            if (lengths[i])
                idLines.push_back({lengths[i], 0, int32_t(i), HuffmanLine::Normal});
        }
        const HuffmanTable idTable(std::move(idLines));
        tp.tables.symbolIds = &idTable;
        // The symbol instances start on a byte boundary after the code lengths.
        bits.AlignToByte();
        ok = DecodeText(tp, nullptr, nullptr, &bits, *bitmap);
    } else {
        int codeLength = 0;
        // Finds the smallest length that can number all symbols: 5 symbols need 3 bits, a single
        // one needs 0.
        while ((uint64_t(1) << codeLength) < symbols.size())
            ++codeLength;
        tp.symbolCodeLength = codeLength;
        ArithDecoder ad(d + p, seg.size - p);
        // The state is built with the same code length as tp, since its ID contexts depend on it.
        TextArithState state(codeLength, tp.grTemplate);
        ok = DecodeText(tp, &ad, &state, nullptr, *bitmap);
    }
    // A text region that fails part-way still shows the symbols placed so far.
    Place(seg, info, bitmap, seg.type == kIntermediateText);
    return ok ? true : Fail("corrupt JBIG2 text region");
}

// These segments have no region fields, so the whole data goes to the pattern decoder. The
// patterns are stored only if decoding succeeds.
bool Decoder::PatternDictionary(const Segment& seg) {
    Stored s;
    if (!DecodePatternDictionary(seg.data, seg.size, &s.patterns))
        return Fail("corrupt JBIG2 pattern dictionary");
    m_stored[seg.number] = std::move(s);
    return true;
}

bool Decoder::HalftoneRegion(const Segment& seg) {
    RegionInfo info;
    if (!ReadRegionInfo(seg, &info))
        return false;
    const uint8_t* d = seg.data;
    size_t p = kRegionInfoSize;
    // One flag byte, four 32-bit grid fields and two 16-bit vector fields make 21 bytes.
    if (seg.size - p < 21)
        return Fail("corrupt JBIG2 halftone region");
    HalftoneParams hp;
    const uint8_t flags = d[p];
    hp.mmr = flags & 1;
    hp.hTemplate = (flags >> 1) & 3;
    hp.enableSkip = (flags >> 3) & 1;
    const int op = (flags >> 4) & 7;
    hp.op = op <= 4 ? ComposeOp(op) : ComposeOp::Or;
    hp.defaultPixel = (flags >> 7) & 1;
    hp.gridWidth = Be32(d + p + 1);
    hp.gridHeight = Be32(d + p + 5);
    // The grid origin is signed, so the grid may start outside the region.
    hp.gridX = int32_t(Be32(d + p + 9));
    hp.gridY = int32_t(Be32(d + p + 13));
    hp.vectorX = Be16(d + p + 17);
    hp.vectorY = Be16(d + p + 19);
    p += 21;
    for (uint32_t r : seg.refs) {
        auto it = m_stored.find(r);
        if (it != m_stored.end() && !it->second.patterns.empty()) {
            // The first reference that holds patterns is used and the rest are ignored.
            hp.patterns = &it->second.patterns;
            break;
        }
    }
    if (!hp.patterns)
        return Fail("JBIG2 halftone region without patterns");
    auto bitmap = std::make_shared<Bitmap>(int(info.width), int(info.height));
    const bool ok = DecodeHalftone(hp, d + p, seg.size - p, *bitmap);
    // Placed even after a decoding error, so that what was drawn before it still shows.
    Place(seg, info, bitmap, seg.type == kIntermediateHalftone);
    return ok ? true : Fail("corrupt JBIG2 halftone region");
}

bool Decoder::GenericRegion(const Segment& seg) {
    RegionInfo info;
    if (!ReadRegionInfo(seg, &info))
        return false;
    const uint8_t* d = seg.data;
    size_t p = kRegionInfoSize;
    if (seg.size - p < 1)
        return Fail("corrupt JBIG2 generic region");
    GenericParams gp;
    const uint8_t flags = d[p++];
    gp.mmr = flags & 1;
    gp.gbTemplate = (flags >> 1) & 3;
    gp.tpgdon = (flags >> 3) & 1;
    // MMR data has no adaptive pixels, so the coded data follows the flags directly.
    if (!gp.mmr) {
        const int n = gp.gbTemplate == 0 ? 4 : 1;
        if (seg.size - p < size_t(2 * n))
            return Fail("corrupt JBIG2 generic region");
        ReadAt(d + p, n, gp.at);
        p += size_t(2 * n);
    }
    auto bitmap = std::make_shared<Bitmap>(int(info.width), int(info.height));
    bool ok;
    if (gp.mmr) {
        size_t used;
        ok = DecodeGenericMmr(d + p, seg.size - p, *bitmap, &used);
    } else {
        ArithDecoder ad(d + p, seg.size - p);
        // The statistics start fresh for this region; nothing is carried over from another
        // segment.
        std::vector<ArithContext> cx = GenericContexts(gp.gbTemplate);
        ok = DecodeGeneric(ad, cx, gp, *bitmap);
    }
    Place(seg, info, bitmap, seg.type == kIntermediateGeneric);
    return ok ? true : Fail("corrupt JBIG2 generic region");
}

// Decodes a bitmap as a correction of a reference bitmap. The reference must be settled before
// decoding starts, and the result is placed only afterwards, so drawing cannot alter the reference
// during decoding.
bool Decoder::RefinementRegion(const Segment& seg) {
    RegionInfo info;
    if (!ReadRegionInfo(seg, &info))
        return false;
    const uint8_t* d = seg.data;
    size_t p = kRegionInfoSize;
    if (seg.size - p < 1)
        return Fail("corrupt JBIG2 refinement region");
    RefinementParams rp;
    const uint8_t flags = d[p++];
    rp.grTemplate = flags & 1;
    rp.tpgron = (flags >> 1) & 1;
    if (rp.grTemplate == 0) {
        if (seg.size - p < 4)
            return Fail("corrupt JBIG2 refinement region");
        ReadAt(d + p, 2, rp.at);
        p += 4;
    }
    // The reference is an intermediate region this segment refers to, or else the page.
    Bitmap pageArea;
    for (uint32_t r : seg.refs) {
        auto it = m_stored.find(r);
        if (it != m_stored.end() && it->second.region) {
            rp.reference = it->second.region.get();
            break;
        }
    }
    if (!rp.reference) {
        if (!m_pageSeen)
            return Fail("JBIG2 refinement without a reference");
        // The copy has the size of the region, so both share the same coordinates; parts outside
        // the page read as 0.
        pageArea = m_page.Crop(info.x, info.y, int(info.width), int(info.height));
        rp.reference = &pageArea;
    }
    auto bitmap = std::make_shared<Bitmap>(int(info.width), int(info.height));
    ArithDecoder ad(d + p, seg.size - p);
    std::vector<ArithContext> cx = RefinementContexts(rp.grTemplate);
    const bool ok = DecodeRefinement(ad, cx, rp, *bitmap);
    Place(seg, info, bitmap, seg.type == kIntermediateRefinement);
    return ok ? true : Fail("corrupt JBIG2 refinement region");
}

}  // namespace jbig2
