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

// The same file written strip by strip, for a page rendered in strips: rows go in from the top in
// calls of any number of rows, each compressed and written at once, so that only the strip in
// hand is held. The file holds the bytes WriteRgb32Png writes when every strip but the last has a
// multiple of BandRows(width) rows. Finish() after the last row; a writer dropped before its
// rows are all in, or whose file could not be written, leaves no file behind.
class Rgb32PngStrips {
public:
    Rgb32PngStrips(const std::string& path, int width, int height, int dotsPerMetre = 0);
    ~Rgb32PngStrips();
    Rgb32PngStrips(const Rgb32PngStrips&) = delete;
    Rgb32PngStrips& operator=(const Rgb32PngStrips&) = delete;

    // The rows of one band of the file: strips of a multiple of it keep the file unchanged.
    static int BandRows(int width);
    bool Add(const unsigned char* pixels, int rows, int stride);
    // True when every row went in and the file is complete.
    bool Finish();

private:
    std::string path_;
    void* file_ = nullptr;
    int width_, height_, rowsIn_ = 0;
    bool ok_ = false, finished_ = false;
    unsigned long adler_ = 1;
};
