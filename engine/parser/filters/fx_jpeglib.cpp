#include "engine/parser/filters/fx_jpeglib.h"

const FX_JpegApi* FX_Jpeg() {
    static const FX_JpegApi* const api = [] {
        static FX_JpegApi table;
        const bool loaded = FX_LoadLibraryApi(&table, {"libjpeg.so.62"}, [](auto resolve, FX_JpegApi* api) {
            return FX_JPEG_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
        });
        return loaded ? &table : nullptr;
    }();
    return api;
}
