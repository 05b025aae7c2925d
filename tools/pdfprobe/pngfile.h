// Writes 32-bit page bitmaps (bytes B, G, R, unused per pixel, the layout of the engine's bitmaps
// and of QImage::Format_RGB32) to 8-bit RGB PNG files.
#pragma once

#include <string>

// Compression is zlib's fastest level with the Sub row filter: page renders are written once and
// read by comparison scripts, and photographic pages otherwise spend most of their time in the
// encoder. False when the file cannot be written.
bool WriteRgb32Png(const std::string& path, const unsigned char* pixels, int width, int height, int stride);
