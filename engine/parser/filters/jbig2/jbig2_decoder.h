// JBIG2 segment decoding in the embedded (PDF) organisation: the global segments, then the
// page's segments, composed onto the page bitmap.

#pragma once

#include <map>
#include <string>

#include "engine/parser/filters/jbig2/jbig2_regions.h"

namespace jbig2 {

class Decoder {
public:
    // Decodes the global segments (symbol dictionaries, tables, ...). False on a fault.
    bool AddGlobals(const uint8_t* data, size_t size);
    // Decodes the page segments. False when a segment is corrupt; the page keeps what came
    // before it.
    bool DecodePage(const uint8_t* data, size_t size, uint64_t maxPagePixels);

    const Bitmap& Page() const { return m_page; }
    bool HasPage() const { return m_pageSeen; }
    bool PageTooLarge() const { return m_pageTooLarge; }
    const std::string& Error() const { return m_error; }

private:
    struct Segment {
        uint32_t number = 0;
        int type = 0;
        std::vector<uint32_t> refs;
        const uint8_t* data = nullptr;
        size_t size = 0;
        // Generic region of unknown data length: the row count that ends its data, which gives
        // the region's real height; -1 otherwise.
        int64_t rowCount = -1;
    };
    struct Stored {
        SymbolList symbols;              // symbol dictionary: exported symbols
        SymbolList patterns;             // pattern dictionary
        HuffmanTable table;              // table segment
        std::shared_ptr<Bitmap> region;  // intermediate region result
        // Symbol dictionary statistics kept for a later dictionary, with the templates they
        // belong to.
        std::vector<ArithContext> genericContexts, refinementContexts;
        int gbTemplate = -1, grTemplate = -1;
        int64_t x = 0, y = 0;
    };
    struct RegionInfo {
        uint32_t width = 0, height = 0;
        int32_t x = 0, y = 0;
        ComposeOp op = ComposeOp::Or;
    };

    bool Run(const uint8_t* data, size_t size, bool globals);
    bool RunRandomAccess(const uint8_t* data, size_t size);
    bool ParseHeader(const uint8_t* data, size_t size, size_t* pos, Segment* seg);
    // Size of a segment's data whose header gives no length, found from its end marker.
    static size_t UnknownLengthSize(int type, const uint8_t* data, size_t size, int64_t* rowCount);
    bool HandleSegment(const Segment& seg);
    bool ReadRegionInfo(const Segment& seg, RegionInfo* info);
    bool PageInfo(const Segment& seg);
    bool SymbolDictionary(const Segment& seg);
    bool TextRegion(const Segment& seg);
    bool PatternDictionary(const Segment& seg);
    bool HalftoneRegion(const Segment& seg);
    bool GenericRegion(const Segment& seg);
    bool RefinementRegion(const Segment& seg);
    // Puts an immediate region on the page, or keeps an intermediate one.
    bool Place(const Segment& seg, const RegionInfo& info, std::shared_ptr<Bitmap> bitmap, bool intermediate);
    bool Fail(const char* message) {
        if (m_error.empty())
            m_error = message;
        return false;
    }

    std::map<uint32_t, Stored> m_stored;
    Bitmap m_page;
    bool m_pageSeen = false;
    bool m_pageTooLarge = false;
    bool m_growHeight = false;  // page height unknown: grows with its stripes
    int m_pageDefault = 0;
    bool m_ended = false;
    uint64_t m_maxPixels = kMaxPixels;
    std::string m_error;
};

}  // namespace jbig2
