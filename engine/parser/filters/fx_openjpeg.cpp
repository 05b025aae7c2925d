/*
 * Fills a table of OpenJPEG function pointers from the shared library libopenjp2.so.7.
 */
#include "engine/parser/filters/fx_openjpeg.h"

const FX_OpenJpegApi* FX_OpenJpeg() {
    return FX_LibraryApiOnce<FX_OpenJpegApi>({"libopenjp2.so.7"}, [](auto resolve, FX_OpenJpegApi* api) {
        return FX_OPENJPEG_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
    });
}
