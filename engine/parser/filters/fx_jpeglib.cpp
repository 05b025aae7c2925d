/*
 * Resolves the JPEG function table from libjpeg, giving null on failure.
 */
#include "engine/parser/filters/fx_jpeglib.h"

const FX_JpegApi* FX_Jpeg() {
    return FX_LibraryApiOnce<FX_JpegApi>({"libjpeg.so.62"}, [](auto resolve, FX_JpegApi* api) {
        return FX_JPEG_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
    });
}
