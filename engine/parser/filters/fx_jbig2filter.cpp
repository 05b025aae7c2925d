// JBIG2Decode: the embedded (PDF) organisation. The decoder itself lives in jbig2/.

#include "engine/parser/filters/fx_filter_output.h"

FX_DecodeResult FX_JBIG2Decode(FX_ByteSpan, const FX_DecodeParams&, size_t) {
    return fx_filters::MakeResult(FX_DecodeStatus::Unsupported, {}, "JBIG2 decoding unavailable");
}
