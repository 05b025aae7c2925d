// One image or stream decoder, chosen when the target is built (FUZZ_FILTER). The first bytes
// of the input set the decode parameters; the rest is the encoded data.
#include "fuzz/fuzz_decode_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDecode(FX_FilterType::FUZZ_FILTER, data, size);
    return 0;
}
