// Writes 32-bit page bitmaps (bytes B, G, R, unused per pixel, the layout of the engine's bitmaps
// and of QImage::Format_RGB32) to 8-bit RGB PNG files.
#pragma once

#include <string>

// Rows are stored unfiltered and compressed with zlib's fastest level, in bands of about a
// megabyte that `threads` threads compress at once: page renders are written once and read by
// comparison scripts, and the encoder otherwise takes much of a render's time. The bands do not
// depend on `threads`, so the file is the same whatever it is. A positive `dotsPerMetre` is
// stored as the image's resolution. False when the file cannot be written (nothing is left
// behind then).
bool WriteRgb32Png(const std::string& path,
                   const unsigned char* pixels,
                   int width,
                   int height,
                   int stride,
                   int threads = 1,
                   int dotsPerMetre = 0);
