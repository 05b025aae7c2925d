// The JPEG 2000 decoder library, opened on the first JPEG 2000 image a document holds.
#pragma once

#include <openjpeg.h>

#include "engine/core/fx_dynamiclibrary.h"

// The one list of library functions: it declares the members of FX_OpenJpegApi and drives the
// lookups in FX_OpenJpeg(), so a name added here reaches both.
#define FX_OPENJPEG_FUNCTIONS(X)                                                                           \
    X(opj_create_decompress) X(opj_decode) X(opj_destroy_codec) X(opj_destroy_cstr_info) X(opj_end_decompress) \
        X(opj_get_cstr_info) X(opj_image_destroy) X(opj_read_header) X(opj_set_decode_area)               \
            X(opj_set_default_decoder_parameters) X(opj_set_error_handler) X(opj_set_info_handler)        \
                X(opj_set_warning_handler) X(opj_setup_decoder) X(opj_stream_create) X(opj_stream_destroy) \
                    X(opj_stream_set_read_function) X(opj_stream_set_seek_function)                        \
                        X(opj_stream_set_skip_function) X(opj_stream_set_user_data)                        \
                            X(opj_stream_set_user_data_length)

// The list puts nothing between its items, so the macro passed in must bring its own punctuation,
// here whatever ends a member declaration.
struct FX_OpenJpegApi {
    FX_OPENJPEG_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
};

// Null when the library cannot be loaded.
const FX_OpenJpegApi* FX_OpenJpeg();
