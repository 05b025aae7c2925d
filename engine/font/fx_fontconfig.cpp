/*
 * Resolves the listed functions from libfontconfig.so.1 into one table shared by later callers.
 */
#include "engine/font/fx_fontconfig.h"

const FX_FontconfigApi* FX_Fontconfig() {
    return FX_LibraryApiOnce<FX_FontconfigApi>({"libfontconfig.so.1"}, [](auto resolve, FX_FontconfigApi* api) {
        return FX_FONTCONFIG_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
    });
}
