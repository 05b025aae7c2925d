// Parses the input as CMap text and as a ToUnicode map, then looks a few codes up.
#include <cstddef>
#include <cstdint>

#include "engine/font/cpdf_cmap.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInitEngine();
    const CFX_ByteString text(reinterpret_cast<const char*>(data), static_cast<FX_STRSIZE>(size));
    CPDF_CMap cmap;
    cmap.LoadText(text);
    CPDF_ToUnicodeMap toUnicode;
    toUnicode.LoadText(text);
    FuzzLookUpCodes(cmap, toUnicode);
    return 0;
}
