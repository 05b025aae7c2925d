#pragma once

#include <QString>

#include <cstdint>

// Converts a BMP file (1, 4, 8, 16, 24 or 32 bits per pixel; uncompressed, run-length or
// bit-field encoded) into a one-page TIFF with the given TIFF compression code (5 LZW,
// 32946 Deflate, 3 CCITT Group 3, 4 CCITT Group 4, 7 JPEG with jpegQuality) and resolution
// in dots per inch. Returns -1 when the BMP cannot be opened and 0 otherwise; a BMP that is
// not usable produces no TIFF, and an existing file at tiffPath is replaced only by a
// complete TIFF.
int ConvertBmpToTiff(const QString& bmpPath,
                     const QString& tiffPath,
                     uint16_t compression,
                     int jpegQuality,
                     float resolution);
