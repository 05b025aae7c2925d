#include "engine/font/fx_fontconfig.h"

const FX_FontconfigApi* FX_Fontconfig() {
    static const FX_FontconfigApi* const api = [] {
        static FX_FontconfigApi table;
        const bool loaded =
            FX_LoadLibraryApi(&table, {"libfontconfig.so.1"}, [](auto resolve, FX_FontconfigApi* api) {
                return FX_FONTCONFIG_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
            });
        return loaded ? &table : nullptr;
    }();
    return api;
}
