#include "engine/parser/filters/fx_openjpeg.h"

const FX_OpenJpegApi* FX_OpenJpeg() {
    static const FX_OpenJpegApi* const api = [] {
        static FX_OpenJpegApi table;
        const bool loaded = FX_LoadLibraryApi(&table, {"libopenjp2.so.7"}, [](auto resolve, FX_OpenJpegApi* api) {
            return FX_OPENJPEG_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
        });
        return loaded ? &table : nullptr;
    }();
    return api;
}
