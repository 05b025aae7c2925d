/*
 * Encodes a single RGB32 image row by row through libpng into a descriptor the caller has already
 * opened, and answers only whether the whole file was written.
 */
#include "shell/thumbnail/thumbnailer/pngwriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

bool WriteRgbPng(int fd, const QImage& image) {
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return false;
    FILE* file = fdopen(fd, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    // libpng reports an error by jumping back to this point, so a failure in any call below ends
    // in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are blue, green, red and an unused byte per pixel in memory.
    png_set_bgr(png);
    // Drops the fourth byte on writing: 4 bytes per pixel in memory become 3 in the file.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show only here.
    return fclose(file) == 0;
}
