// CCITT T.4/T.6 coding shared by the CCITTFax filter and the JBIG2 MMR decoder.

#pragma once

#include <string>

#include "engine/parser/filters/fx_filters.h"

namespace fx_filters {

struct FaxOptions {
    int k = -1;          // < 0: Group 4 (T.6); 0: Group 3 1-D; > 0: Group 3 mixed 1-D/2-D
    int columns = 1728;  // pixels per row
    int rows = 0;        // > 0: stop after this many rows
    bool byteAlign = false;
    bool endOfBlock = true;
    bool endOfLine = false;
    int damagedRowsBeforeError = 0;
};

struct FaxResult {
    FX_DecodeStatus status = FX_DecodeStatus::Failed;
    std::vector<uint8_t> rows;  // packed rows, (columns + 7) / 8 bytes each, 1 = black
    int rowCount = 0;
    size_t bytesConsumed = 0;
    std::string message;
};

// Largest width or height accepted (the output limit bounds the total as well).
constexpr int kFaxMaxDimension = 1 << 20;

FaxResult FaxDecode(FX_ByteSpan in, const FaxOptions& options, size_t outputLimit);

// Group 4 encoding of packed rows with 1 = black. No end-of-block code.
std::vector<uint8_t> FaxEncodeG4(const uint8_t* rows, int width, int height);

}  // namespace fx_filters
