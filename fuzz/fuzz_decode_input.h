// How a decoder fuzz input is read: the first bytes set the decode parameters, the rest is the
// encoded data (for JBIG2 a length byte splits off the globals segment). Shared by the fuzz
// target and the test that replays its saved findings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/parser/filters/fx_filters.h"

// Output limit the decoders get.
constexpr size_t kFuzzDecodeOutputLimit = size_t(64) << 20;
constexpr size_t kFuzzDecodeParamBytes = 6;

inline FX_DecodeParams FuzzDecodeParams(const uint8_t* p) {
    FX_DecodeParams params;
    static const int kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
    params.Predictor = kPredictors[p[0] & 7];
    params.Colors = 1 + (p[0] >> 3 & 3);
    static const int kBits[] = {1, 2, 4, 8, 16, 8, 8, 8};
    params.BitsPerComponent = kBits[p[0] >> 5 & 7];
    params.Columns = 1 + ((p[1] << 8 | p[2]) & 0x7FF);
    params.EarlyChange = p[3] & 1;
    params.K = static_cast<int8_t>(p[4]) % 4;
    params.EndOfLine = p[3] & 2;
    params.EncodedByteAlign = p[3] & 4;
    params.Rows = (p[5] & 0x80) ? p[5] & 0x7F : 0;
    params.EndOfBlock = p[3] & 8;
    params.BlackIs1 = p[3] & 16;
    params.ColorTransform = (p[3] & 32) ? (p[3] >> 6 & 1) : -1;
    return params;
}

// Decodes one fuzz input with the filter; inputs shorter than the parameter bytes decode
// nothing (Failed).
inline FX_DecodeResult FuzzDecode(FX_FilterType type, const uint8_t* data, size_t size) {
    if (size < kFuzzDecodeParamBytes)
        return FX_DecodeResult();
    FX_DecodeParams params = FuzzDecodeParams(data);
    FX_ByteSpan in(data + kFuzzDecodeParamBytes, size - kFuzzDecodeParamBytes);
    if (type == FX_FilterType::JBIG2) {
        const size_t globals = std::min<size_t>(in.size, data[5]);
        params.JBIG2Globals.assign(in.data, in.data + globals);
        in = FX_ByteSpan(in.data + globals, in.size - globals);
    }
    return FX_DecodeFilter(type, in, params, kFuzzDecodeOutputLimit);
}
