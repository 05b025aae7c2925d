// The CCITTFaxDecode filter over the fax codec, and the Group 4 encoder for the writer.

#include <cstring>

#include "engine/parser/filters/fx_faxcodec.h"

FX_DecodeResult FX_CCITTFaxDecode(FX_ByteSpan in, const FX_DecodeParams& params, size_t outputLimit) {
    fx_filters::FaxOptions options;
    options.k = params.K;
    options.columns = params.Columns <= 0 ? 1728 : params.Columns;
    options.rows = params.Rows < 0 ? 0 : params.Rows;
    options.byteAlign = params.EncodedByteAlign;
    options.endOfBlock = params.EndOfBlock;
    options.endOfLine = params.EndOfLine;
    options.damagedRowsBeforeError = std::max(0, params.DamagedRowsBeforeError);
    fx_filters::FaxResult fax = fx_filters::FaxDecode(in, options, outputLimit);

    FX_DecodeResult r;
    r.status = fax.status;
    r.message = fax.message;
    r.data = std::move(fax.rows);
    // The codec marks black with 1; PDF's default for this filter is 0 = black.
    if (!params.BlackIs1) {
        // Eight bytes at a time, then the rest.
        uint8_t* p = r.data.data();
        const size_t n = r.data.size();
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            memcpy(&word, p + i, 8);
            word = ~word;
            memcpy(p + i, &word, 8);
        }
        for (; i < n; ++i)
            p[i] = uint8_t(~p[i]);
        // Keep the padding bits of each row at 0 so the output is deterministic.
        const int tail = options.columns % 8;
        if (tail) {
            const size_t rowBytes = (size_t(options.columns) + 7) / 8;
            const uint8_t mask = uint8_t(0xFF << (8 - tail));
            for (size_t i = rowBytes - 1; i < r.data.size(); i += rowBytes)
                r.data[i] &= mask;
        }
    }
    r.image.width = options.columns;
    r.image.height = fax.rowCount;
    r.image.components = 1;
    r.image.bitsPerComponent = 1;
    return r;
}

std::vector<uint8_t> FX_CCITTG4Encode(FX_ByteSpan rows, int width, int height, bool blackIs1) {
    if (width <= 0 || height <= 0 || width > fx_filters::kFaxMaxDimension ||
        height > fx_filters::kFaxMaxDimension)
        return {};
    const size_t rowBytes = (size_t(width) + 7) / 8;
    if (rows.size < rowBytes * size_t(height))
        return {};
    if (blackIs1)
        return fx_filters::FaxEncodeG4(rows.data, width, height);
    std::vector<uint8_t> inverted(rows.data, rows.data + rowBytes * size_t(height));
    for (uint8_t& b : inverted)
        b = uint8_t(~b);
    return fx_filters::FaxEncodeG4(inverted.data(), width, height);
}
