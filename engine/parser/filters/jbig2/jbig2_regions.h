// JBIG2 decoding procedures: generic and refinement regions, symbol dictionaries, text
// regions, pattern dictionaries and halftone regions. Each returns false on corrupt data.

#pragma once

#include <memory>

#include "engine/parser/filters/jbig2/jbig2_arith.h"
#include "engine/parser/filters/jbig2/jbig2_bitmap.h"
#include "engine/parser/filters/jbig2/jbig2_huffman.h"

namespace jbig2 {

struct AtPixel {
    int x = 0;
    int y = 0;
};

// Adaptive contexts of the generic procedure (kept across symbols of one dictionary).
std::vector<ArithContext> GenericContexts(int gbTemplate);
std::vector<ArithContext> RefinementContexts(int grTemplate);

struct GenericParams {
    bool mmr = false;
    int gbTemplate = 0;
    bool tpgdon = false;
    AtPixel at[4];
    const Bitmap* skip = nullptr;  // USESKIP: pixels set here are not coded
};

// Arithmetic generic region (6.2) into `out`, already sized.
bool DecodeGeneric(ArithDecoder& d, std::vector<ArithContext>& cx, const GenericParams& p, Bitmap& out);
// MMR generic region from `size` bytes into `out`; *consumed gets the bytes used.
bool DecodeGenericMmr(const uint8_t* data, size_t size, Bitmap& out, size_t* consumed);

struct RefinementParams {
    int grTemplate = 0;
    const Bitmap* reference = nullptr;
    int dx = 0;  // GRREFERENCEDX
    int dy = 0;
    bool tpgron = false;
    AtPixel at[2];
};

// A reference offset this far out already puts the whole reference outside any bitmap the
// decoder makes; clamping to it keeps the pixel arithmetic of refinement inside int.
inline int ClampReferenceOffset(int64_t offset) {
    constexpr int64_t kFar = int64_t(4) * kMaxDimension;
    return int(offset < -kFar ? -kFar : offset > kFar ? kFar : offset);
}

bool DecodeRefinement(ArithDecoder& d, std::vector<ArithContext>& cx, const RefinementParams& p, Bitmap& out);

using SymbolList = std::vector<std::shared_ptr<const Bitmap>>;

// Integer decoders used by text regions and symbol dictionaries (one set per segment).
struct TextArithState {
    IntDecoder iadt, iafs, iads, iait, iari, iardw, iardh, iardx, iardy;
    IdDecoder iaid;
    std::vector<ArithContext> grContexts;
    explicit TextArithState(int codeLength, int grTemplate)
        : iaid(codeLength), grContexts(RefinementContexts(grTemplate)) {}
};

struct TextHuffmanTables {
    const HuffmanTable* fs = nullptr;
    const HuffmanTable* ds = nullptr;
    const HuffmanTable* dt = nullptr;
    const HuffmanTable* rdw = nullptr;
    const HuffmanTable* rdh = nullptr;
    const HuffmanTable* rdx = nullptr;
    const HuffmanTable* rdy = nullptr;
    const HuffmanTable* rsize = nullptr;
    const HuffmanTable* symbolIds = nullptr;  // symbol ID codes (Huffman coding)
};

struct TextParams {
    bool huffman = false;
    bool refine = false;
    int width = 0, height = 0;
    uint32_t numInstances = 0;
    int logStrips = 0;
    const SymbolList* symbols = nullptr;
    int symbolCodeLength = 0;
    int defaultPixel = 0;
    ComposeOp op = ComposeOp::Or;
    bool transposed = false;
    int refCorner = 1;  // 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right
    int dsOffset = 0;
    int grTemplate = 0;
    AtPixel grAt[2];
    TextHuffmanTables tables;
    // Work done so far and the most allowed (instances, pixels drawn and pixels refined), shared
    // by the text regions of one symbol dictionary; null for a region's own budget.
    uint64_t* work = nullptr;
    uint64_t workBudget = 0;
};

// Text region (6.4). Arithmetic coding uses `d` and `state`; Huffman coding uses `bits`.
bool DecodeText(const TextParams& p, ArithDecoder* d, TextArithState* state, BitStream* bits, Bitmap& out);

struct SymbolDictParams {
    bool huffman = false;
    bool refAgg = false;
    int gbTemplate = 0;
    AtPixel at[4];
    int grTemplate = 0;
    AtPixel grAt[2];
    uint32_t numExported = 0;
    uint32_t numNew = 0;
    const SymbolList* inputSymbols = nullptr;
    const HuffmanTable* dh = nullptr;
    const HuffmanTable* dw = nullptr;
    const HuffmanTable* bmSize = nullptr;
    const HuffmanTable* aggInst = nullptr;
    // Arithmetic statistics carried over from an earlier dictionary ("context used"), and
    // where to keep this dictionary's for a later one ("context retained"); null when unused.
    const std::vector<ArithContext>* inheritGeneric = nullptr;
    const std::vector<ArithContext>* inheritRefinement = nullptr;
    std::vector<ArithContext>* retainGeneric = nullptr;
    std::vector<ArithContext>* retainRefinement = nullptr;
};

// Symbol dictionary (6.5) from a segment's remaining data; fills the exported symbols.
bool DecodeSymbolDictionary(const SymbolDictParams& p,
                            const uint8_t* data,
                            size_t size,
                            SymbolList* exported);

// Pattern dictionary (6.7): the patterns, in order.
bool DecodePatternDictionary(const uint8_t* data, size_t size, SymbolList* patterns);

struct HalftoneParams {
    bool mmr = false;
    int hTemplate = 0;
    bool enableSkip = false;
    ComposeOp op = ComposeOp::Or;
    int defaultPixel = 0;
    uint32_t gridWidth = 0, gridHeight = 0;
    int32_t gridX = 0, gridY = 0;
    uint16_t vectorX = 0, vectorY = 0;
    const SymbolList* patterns = nullptr;
};

// Halftone region (6.6) into `out`, already sized to the region.
bool DecodeHalftone(const HalftoneParams& p, const uint8_t* data, size_t size, Bitmap& out);

}  // namespace jbig2
