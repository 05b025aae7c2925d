// The TIFF conversions need libtiff, which with the libraries it brings (WebP, LZMA, JBIG, LERC,
// Deflate) would load and relocate at every start of the program: they live in a module of their
// own, pardeel-tiff.so, loaded by the first conversion. The module holds the conversions of this
// folder; the functions their headers declare (tifftopdf.h, multipagetiff.h, bmptotiff.h) are
// defined in convert/tiff/tiffkit.cpp, which forwards each call through the table below. When the
// module cannot be loaded, each of them returns its failure value and the reason is logged once.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

struct TiffKitFunctions {
    // sizeof(TiffKitFunctions) as the module was built: a module of another build is refused.
    size_t size = sizeof(TiffKitFunctions);
    // Where the module's diagnostics go (see tiffsupport::SetLogSink); set by the loader.
    void (*setLogSink)(void (*sink)(const QString& line)) = nullptr;
    int (*convertTiffToPdf)(const QString& outputPath, const QString& inputPath) = nullptr;
    int (*countTiffPages)(const QString& path) = nullptr;
    int (*openMultipageTiff)(const QString& path, uint16_t compression) = nullptr;
    int (*appendTiffToMultipage)(const QString& path) = nullptr;
    int (*closeMultipageTiff)() = nullptr;
    int (*convertBmpToTiff)(const QString& bmpPath,
                            const QString& tiffPath,
                            uint16_t compression,
                            int jpegQuality,
                            float resolution) = nullptr;
    // libtiff's own version text, for the About dialog.
    const char* (*libraryVersion)() = nullptr;
};

// The module's entry, found by this name.
using TiffKitEntry = const TiffKitFunctions* (*)();
#define PARDEEL_TIFF_KIT_ENTRY "PardeelTiffKit"
#define PARDEEL_TIFF_KIT_FILE "pardeel-tiff.so"

// The module's functions, loading it on the first call; null when it cannot be loaded.
// Thread-safe.
const TiffKitFunctions* TiffKit();
// Why the module could not be loaded, in words for the user; empty when it is loaded.
QString TiffKitFailure();
