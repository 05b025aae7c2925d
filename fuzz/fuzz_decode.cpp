// One image or stream decoder, chosen when the target is built (FUZZ_FILTER). The first bytes
// of the input set the decode parameters; the rest is the encoded data.
#include <cstdlib>

#include "fuzz/fuzz_decode_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FX_DecodeResult r = FuzzDecode(FX_FilterType::FUZZ_FILTER, data, size);
    if (FX_FilterType::FUZZ_FILTER == FX_FilterType::Flate && size >= kFuzzDecodeParamBytes) {
        // Told the size to expect (as images are), Flate inflates in one call where it can:
        // it must give what the piecewise road gives, damaged data included.
        const FX_DecodeParams params = FuzzDecodeParams(data);
        const FX_ByteSpan in(data + kFuzzDecodeParamBytes, size - kFuzzDecodeParamBytes);
        const FX_DecodeResult sized = FX_FlateDecode(in, params, kFuzzDecodeOutputLimit,
                                                     std::max<size_t>(r.data.size(), size_t(64) << 10));
        if (sized.status != r.status || sized.data != r.data)
            std::abort();
    }
    return 0;
}
