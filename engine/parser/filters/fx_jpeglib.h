// The JPEG library, opened on the first JPEG image a document holds or writes.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "engine/core/fx_dynamiclibrary.h"

#define FX_JPEG_FUNCTIONS(X)                                                                                \
    X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_mem_src) X(jpeg_read_header) \
        X(jpeg_calc_output_dimensions) X(jpeg_start_decompress) X(jpeg_read_scanlines)                       \
            X(jpeg_finish_decompress) X(jpeg_CreateCompress) X(jpeg_destroy_compress) X(jpeg_mem_dest)       \
                X(jpeg_set_defaults) X(jpeg_set_quality) X(jpeg_start_compress) X(jpeg_write_scanlines)      \
                    X(jpeg_finish_compress)

struct FX_JpegApi {
    FX_JPEG_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
};

// Null when the library cannot be loaded.
const FX_JpegApi* FX_Jpeg();
