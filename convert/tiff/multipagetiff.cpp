/*
 * Builds one multi-page TIFF by appending every directory of each input TIFF to a single open
 * output. Open, append and close share one static writer, so the output must be opened before
 * anything is appended, and opening another closes the one before. For each page the tags are set
 * first, then the strip or tile layout is settled, and then the decoded samples are copied and
 * encoded again with the compression chosen at opening. Matching strips are copied whole, other
 * strip layouts row by row, and anything involving tiles goes through a buffer holding the full
 * image.
 */
#include "convert/tiff/multipagetiff.h"

#include "convert/tiff/tiffsupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using tiffsupport::kMaxImageBytes;

// The open output and what holds for all of its pages.
struct MultipageWriter {
    // Owned here from a successful open until CloseMultipageTiff; null means no output is open,
    // which is how AppendTiffToMultipage tells that it has nowhere to write.
    TIFF* output = nullptr;
    uint16_t compression = COMPRESSION_NONE;
    int tiled = -1;  // decided by the first page appended: -1 undecided, 0 strips, 1 tiles
    // Number given to the next page whose input carries a PageNumber tag; reset to 0 for each new
    // output.
    uint16_t pageCounter = 0;
    int jpegQuality = 75;
    // In this mode libtiff accepts RGB samples and converts them to YCbCr itself, which fits the
    // photometric value CopyDirectory sets for RGB pages under JPEG.
    int jpegColourMode = JPEGCOLORMODE_RGB;
};

// The static local is created on first use and lives until the program ends, so the settings
// persist between calls and only one output can be open at a time.
MultipageWriter& Writer() {
    static MultipageWriter writer;
    return writer;
}

// Per-directory layout chosen for the output.
struct OutputLayout {
    // Selects which of the other fields count: rowsPerStrip is filled in for strips and the two
    // tile sizes for tiles, while the unused ones stay 0.
    bool tiled = false;
    uint32_t rowsPerStrip = 0;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
};

// T must be exactly the type libtiff uses for the tag: TIFFGetField is variadic and writes through
// the pointer unchecked, so a wrong width would corrupt the value or the stack. A tag missing from
// the input is left unset in the output.
template <typename T>
void CopyOne(TIFF* in, TIFF* out, ttag_t tag) {
    T value{};
    if (TIFFGetField(in, tag, &value))
        TIFFSetField(out, tag, value);
}

// The string belongs to the input handle and is not freed here; TIFFSetField makes its own copy
// for the output.
void CopyText(TIFF* in, TIFF* out, ttag_t tag) {
    char* text = nullptr;
    if (TIFFGetField(in, tag, &text) && text)
        TIFFSetField(out, tag, text);
}

// For tags that libtiff passes as two separate 16-bit values in one call; fetching them with
// CopyOne would leave the second pointer argument missing.
void CopyPair(TIFF* in, TIFF* out, ttag_t tag) {
    uint16_t first = 0, second = 0;
    if (TIFFGetField(in, tag, &first, &second))
        TIFFSetField(out, tag, first, second);
}

// No count is passed because the tag itself fixes it, for example 2 floats for the white point and
// 6 for the primary chromaticities. The array stays owned by the input handle.
void CopyFloats(TIFF* in, TIFF* out, ttag_t tag) {
    float* values = nullptr;
    if (TIFFGetField(in, tag, &values) && values)
        TIFFSetField(out, tag, values);
}

// The descriptive tags every page keeps.
void CopyDescriptiveTags(TIFF* in, TIFF* out) {
    CopyOne<uint32_t>(in, out, TIFFTAG_SUBFILETYPE);
    CopyOne<uint16_t>(in, out, TIFFTAG_THRESHHOLDING);
    for (ttag_t tag :
         {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_PAGENAME,
          TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_HOSTCOMPUTER, TIFFTAG_TARGETPRINTER})
        CopyText(in, out, tag);
    CopyOne<uint16_t>(in, out, TIFFTAG_MINSAMPLEVALUE);
    CopyOne<uint16_t>(in, out, TIFFTAG_MAXSAMPLEVALUE);
    for (ttag_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION})
        CopyOne<float>(in, out, tag);
    CopyOne<uint16_t>(in, out, TIFFTAG_RESOLUTIONUNIT);
    for (ttag_t tag : {TIFFTAG_WHITEPOINT, TIFFTAG_PRIMARYCHROMATICITIES, TIFFTAG_YCBCRCOEFFICIENTS,
                       TIFFTAG_REFERENCEBLACKWHITE})
        CopyFloats(in, out, tag);
    CopyPair(in, out, TIFFTAG_HALFTONEHINTS);
    CopyOne<uint16_t>(in, out, TIFFTAG_INKSET);
    CopyPair(in, out, TIFFTAG_DOTRANGE);
    CopyOne<uint16_t>(in, out, TIFFTAG_SAMPLEFORMAT);
    CopyPair(in, out, TIFFTAG_YCBCRSUBSAMPLING);
    CopyOne<uint16_t>(in, out, TIFFTAG_YCBCRPOSITIONING);
    // This tag travels as a count plus an array, so none of the copy helpers fits it.
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extra)
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    // libtiff exchanges these three tags as double, unlike the resolution and position tags above,
    // which are float.
    CopyOne<double>(in, out, TIFFTAG_SMINSAMPLEVALUE);
    CopyOne<double>(in, out, TIFFTAG_SMAXSAMPLEVALUE);
    CopyOne<double>(in, out, TIFFTAG_STONITS);
}

// Strips to strips, whole strips at a time.
bool CopyStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t rowsPerStrip) {
    // Size of a full decoded strip. Strip s must cover the same rows in both files, so
    // CopyDirectory comes here only when the strip layouts agree and the samples are interleaved.
    const tmsize_t stripSize = TIFFStripSize(in);
    if (stripSize <= 0 || static_cast<uint64_t>(stripSize) > kMaxImageBytes)
        return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(stripSize));
    const uint32_t strips = TIFFNumberOfStrips(in);
    for (uint32_t s = 0; s < strips; ++s) {
        // Computed in 64 bits so that a huge rowsPerStrip cannot wrap around. Strips that would
        // start beyond the last row are ignored.
        const uint64_t firstRow = uint64_t(s) * rowsPerStrip;
        if (firstRow >= length)
            break;
        // The last strip may be short: with 100 rows and 32 rows per strip, strip 3 starts at row
        // 96 and holds 4 rows, so only that many are read and written.
        const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(rowsPerStrip, length - firstRow));
        const tmsize_t size = TIFFVStripSize(in, rows);
        // The size comparison keeps the read inside the buffer, which was allocated for one full
        // strip.
        if (size <= 0 || size > stripSize || TIFFReadEncodedStrip(in, s, buffer.data(), size) < 0) {
            tiffsupport::ReportError(TIFFFileName(in), "Error, can't read strip %lu", static_cast<unsigned long>(s));
            return false;
        }
        if (TIFFWriteEncodedStrip(out, s, buffer.data(), size) < 0) {
            tiffsupport::ReportError(TIFFFileName(out), "Error, can't write strip %lu", static_cast<unsigned long>(s));
            return false;
        }
    }
    return true;
}

// Strips to strips row by row, one sample plane after another when planes are separate.
bool CopyRows(TIFF* in, TIFF* out, uint32_t length, uint16_t planes) {
    const tmsize_t scanline = TIFFScanlineSize(in);
    if (scanline <= 0 || static_cast<uint64_t>(scanline) > kMaxImageBytes)
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(scanline));
    // Planes form the outer loop because separate planes are stored one after another and rows
    // within a plane have to be written in order. Interleaved images come in with planes equal to
    // 1.
    for (uint16_t p = 0; p < planes; ++p) {
        for (uint32_t r = 0; r < length; ++r) {
            if (TIFFReadScanline(in, row.data(), r, p) < 0) {
                tiffsupport::ReportError(TIFFFileName(in), "Error, can't read scanline %lu",
                                         static_cast<unsigned long>(r));
                return false;
            }
            if (TIFFWriteScanline(out, row.data(), r, p) < 0) {
                tiffsupport::ReportError(TIFFFileName(out), "Error, can't write scanline %lu",
                                         static_cast<unsigned long>(r));
                return false;
            }
        }
    }
    return true;
}

// Copies through one buffer holding the whole image with its samples interleaved; used
// whenever tiles are involved on either side.
bool CopyWholeImage(TIFF* in,
                    TIFF* out,
                    uint32_t width,
                    uint32_t length,
                    uint16_t samples,
                    bool separate,
                    const OutputLayout& layout) {
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
    // Separate planes are interleaved with byte copies, so samples that are not whole bytes, such
    // as 1 or 4 bits, are refused.
    if (separate && (bits % 8 != 0 || bits == 0))
        return false;
    const uint32_t sampleBytes = separate ? bits / 8 : 0;
    // Separate planes are packed into pixel order: 10 pixels of 3 samples at 16 bits take 10 * 3 *
    // 2 = 60 bytes. Interleaved input already has that order, so libtiff's own row size is used.
    const uint64_t rowBytes = separate ? uint64_t(width) * samples * sampleBytes
                                       : static_cast<uint64_t>(TIFFRasterScanlineSize64(in));
    // Dividing the limit by length, rather than multiplying first, rejects oversized images
    // without risking overflow in rowBytes * length.
    if (rowBytes == 0 || length == 0 || rowBytes > kMaxImageBytes / length)
        return false;
    std::vector<uint8_t> image(static_cast<size_t>(rowBytes * length));
    const uint32_t planes = separate ? samples : 1;
    // Distance between neighbouring pixels in the image buffer. It is 0 for interleaved data,
    // where neither scatter nor gather is called and columnOffset takes its other branch.
    const uint64_t pixelStride = uint64_t(samples) * sampleBytes;

    // Moves `count` pixels of one plane between the image and a plane-only buffer.
    auto scatter = [&](uint8_t* imageRow, const uint8_t* plane, uint32_t count, uint32_t p) {
        // With 3 samples of 2 bytes the stride is 6, so sample 1 of pixel 2 lands at 2 * 6 + 1 * 2
        // = 14, taken from byte 4 of the plane.
        for (uint32_t x = 0; x < count; ++x)
            std::memcpy(imageRow + x * pixelStride + p * sampleBytes, plane + x * sampleBytes, sampleBytes);
    };
    // The inverse of scatter, used when the output needs its planes separate again.
    auto gather = [&](uint8_t* plane, const uint8_t* imageRow, uint32_t count, uint32_t p) {
        for (uint32_t x = 0; x < count; ++x)
            std::memcpy(plane + x * sampleBytes, imageRow + x * pixelStride + p * sampleBytes, sampleBytes);
    };
    // Byte offset of pixel column x inside a contiguous row.
    auto columnOffset = [&](uint32_t x) -> uint64_t {
        // Callers pass only tile starts here. TIFF tile widths are multiples of 16, so the
        // division by 8 is exact even for 1-bit samples: column 16 of a bilevel image begins at
        // byte 2.
        return separate ? x * pixelStride : (uint64_t(x) * bits * samples) / 8;
    };

    if (TIFFIsTiled(in)) {
        uint32_t tw = 0, tl = 0;
        TIFFGetField(in, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(in, TIFFTAG_TILELENGTH, &tl);
        const tmsize_t tileSize = TIFFTileSize(in);
        const tmsize_t tileRow = TIFFTileRowSize(in);
        if (tw == 0 || tl == 0 || tileSize <= 0 || tileRow <= 0 ||
            static_cast<uint64_t>(tileSize) > kMaxImageBytes)
            return false;
        std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
        for (uint32_t y = 0; y < length; y += tl) {
            for (uint32_t x = 0; x < width; x += tw) {
                // Tiles at the bottom and right edges reach past the image, so only the part
                // inside is used: with width 300 and tiles of 128, the tile at x = 256 supplies 44
                // columns.
                const uint32_t rows = std::min(tl, length - y);
                const uint32_t columns = std::min(tw, width - x);
                for (uint32_t p = 0; p < planes; ++p) {
                    if (TIFFReadTile(in, tile.data(), x, y, 0, static_cast<uint16_t>(p)) < 0) {
                        tiffsupport::ReportError(TIFFFileName(in), "Error, can't read tile at %lu %lu, sample %lu",
                                                 static_cast<unsigned long>(x), static_cast<unsigned long>(y),
                                                 static_cast<unsigned long>(p));
                        return false;
                    }
                    for (uint32_t r = 0; r < rows; ++r) {
                        uint8_t* target = image.data() + (y + r) * rowBytes;
                        const uint8_t* source = tile.data() + size_t(r) * static_cast<size_t>(tileRow);
                        if (separate) {
                            scatter(target + columnOffset(x), source, columns, p);
                        } else {
                            const uint64_t offset = columnOffset(x);
                            // Limits the copy to what remains of the image row, so that the
                            // padding in a right-hand tile does not spill into the next row or
                            // past the buffer.
                            const uint64_t n =
                                std::min<uint64_t>(static_cast<uint64_t>(tileRow), rowBytes - offset);
                            std::memcpy(target + offset, source, n);
                        }
                    }
                }
            }
        }
    } else {
        const tmsize_t scanline = TIFFScanlineSize(in);
        if (scanline <= 0 || static_cast<uint64_t>(scanline) > kMaxImageBytes)
            return false;
        std::vector<uint8_t> row(static_cast<size_t>(scanline));
        for (uint32_t r = 0; r < length; ++r) {
            for (uint32_t p = 0; p < planes; ++p) {
                if (TIFFReadScanline(in, row.data(), r, static_cast<uint16_t>(p)) < 0) {
                    tiffsupport::ReportError(TIFFFileName(in), "Error, can't read scanline %lu",
                                             static_cast<unsigned long>(r));
                    return false;
                }
                uint8_t* target = image.data() + r * rowBytes;
                if (separate)
                    scatter(target, row.data(), width, p);
                else
                    std::memcpy(target, row.data(),
                                std::min<uint64_t>(rowBytes, static_cast<uint64_t>(scanline)));
            }
        }
    }

    if (layout.tiled) {
        // These sizes come from the output's tags, so the dimensions, sample layout and tile size
        // must have been set before this function is called.
        const tmsize_t tileSize = TIFFTileSize(out);
        const tmsize_t tileRow = TIFFTileRowSize(out);
        if (tileSize <= 0 || tileRow <= 0 || static_cast<uint64_t>(tileSize) > kMaxImageBytes)
            return false;
        std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
        for (uint32_t y = 0; y < length; y += layout.tileLength) {
            for (uint32_t x = 0; x < width; x += layout.tileWidth) {
                const uint32_t rows = std::min(layout.tileLength, length - y);
                const uint32_t columns = std::min(layout.tileWidth, width - x);
                for (uint32_t p = 0; p < planes; ++p) {
                    // Clears what the previous tile left behind; edge tiles fill only part of the
                    // buffer, and the padding would otherwise contain pixels from another tile.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t r = 0; r < rows; ++r) {
                        const uint8_t* source = image.data() + (y + r) * rowBytes;
                        uint8_t* target = tile.data() + size_t(r) * static_cast<size_t>(tileRow);
                        if (separate) {
                            gather(target, source + columnOffset(x), columns, p);
                        } else {
                            const uint64_t offset = columnOffset(x);
                            const uint64_t n =
                                std::min<uint64_t>(static_cast<uint64_t>(tileRow), rowBytes - offset);
                            std::memcpy(target, source + offset, n);
                        }
                    }
                    if (TIFFWriteTile(out, tile.data(), x, y, 0, static_cast<uint16_t>(p)) < 0)
                        return false;
                }
            }
        }
        return true;
    }

    const uint32_t rowsPerStrip = std::max<uint32_t>(1, layout.rowsPerStrip);
    // Rounds up without the overflow that adding rowsPerStrip to length could cause: 100 rows at
    // 32 per strip give 99 / 32 + 1 = 4. The earlier check that length is not 0 keeps the
    // subtraction valid.
    const uint32_t stripsPerPlane = (length - 1) / rowsPerStrip + 1;
    std::vector<uint8_t> strip;
    for (uint32_t p = 0; p < planes; ++p) {
        for (uint32_t s = 0; s < stripsPerPlane; ++s) {
            const uint32_t y = s * rowsPerStrip;
            const uint32_t rows = std::min(rowsPerStrip, length - y);
            if (separate) {
                // Each plane's rows are gathered into a strip of their own, since the image buffer
                // holds the samples interleaved.
                const uint64_t planeRow = uint64_t(width) * sampleBytes;
                strip.assign(static_cast<size_t>(planeRow * rows), 0);
                for (uint32_t r = 0; r < rows; ++r)
                    gather(strip.data() + r * planeRow, image.data() + (y + r) * rowBytes, width, p);
                // Strips of separate planes are numbered plane by plane: with 4 strips per plane,
                // strip 1 of plane 2 is number 2 * 4 + 1 = 9.
                if (TIFFWriteEncodedStrip(out, p * stripsPerPlane + s, strip.data(),
                                          static_cast<tmsize_t>(strip.size())) < 0)
                    return false;
            } else if (TIFFWriteEncodedStrip(out, s, image.data() + y * rowBytes,
                                             static_cast<tmsize_t>(rowBytes * rows)) < 0) {
                return false;
            }
        }
    }
    return true;
}

// Copies the input's current directory, tags and pixels, into the output's current one. It does
// not write the directory; the caller does that on true and discards the partial page on false.
// The order matters, because later steps derive sizes from tags set earlier.
bool CopyDirectory(TIFF* in, TIFF* out, MultipageWriter& writer) {
    uint32_t width = 0, length = 0;
    uint16_t bits = 1, samples = 1;
    if (!TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(in, TIFFTAG_IMAGELENGTH, &length) ||
        width == 0 || length == 0)
        return false;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, length);
    if (TIFFGetField(in, TIFFTAG_BITSPERSAMPLE, &bits))
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
    if (TIFFGetField(in, TIFFTAG_SAMPLESPERPIXEL, &samples))
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);

    uint16_t inputCompression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &inputCompression);
    const uint16_t compression = writer.compression;
    // Must come before the codec's own tags, such as predictor or JPEG quality, because libtiff
    // knows those only once the codec is selected. A compression that libtiff refuses makes the
    // page fail here.
    if (!TIFFSetField(out, TIFFTAG_COMPRESSION, compression))
        return false;

    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric)) {
        if (compression == COMPRESSION_JPEG) {
            // Makes the input codec deliver full RGB samples instead of subsampled YCbCr, so that
            // rows have the plain layout the copy routines work with.
            if (inputCompression == COMPRESSION_JPEG)
                TIFFSetField(in, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            // RGB pages are stored as YCbCr under JPEG; the conversion is left to the codec
            // through the colour mode set further down. Other photometric values, such as
            // greyscale, are kept.
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC,
                         photometric == PHOTOMETRIC_RGB ? PHOTOMETRIC_YCBCR : photometric);
        } else {
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
        }
    }
    CopyOne<uint16_t>(in, out, TIFFTAG_FILLORDER);

    // The pixels are copied as they are, so only orientations that keep the rows in place
    // survive; the others fall back to the nearest one that does.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(in, TIFFTAG_ORIENTATION, &orientation);
    switch (orientation) {
        case ORIENTATION_BOTRIGHT:
        case ORIENTATION_RIGHTBOT:
            tiffsupport::ReportWarning(TIFFFileName(in), "using bottom-left orientation");
            orientation = ORIENTATION_BOTLEFT;
            break;
        case ORIENTATION_TOPLEFT:
        case ORIENTATION_BOTLEFT:
        case ORIENTATION_LEFTTOP:
        case ORIENTATION_LEFTBOT:
            break;
        // Takes the top-right and right-top orientations as well as any value outside the defined
        // set.
        default:
            tiffsupport::ReportWarning(TIFFFileName(in), "using top-left orientation");
            orientation = ORIENTATION_TOPLEFT;
            break;
    }
    TIFFSetField(out, TIFFTAG_ORIENTATION, orientation);

    const bool inputTiled = TIFFIsTiled(in) != 0;
    // The first page fixes the organisation for the whole output, so a later page of the other
    // kind is converted by CopyWholeImage.
    if (writer.tiled < 0)
        writer.tiled = inputTiled ? 1 : 0;
    OutputLayout layout;
    layout.tiled = writer.tiled == 1;
    uint32_t inputRowsPerStrip = 0;
    const bool hasRowsPerStrip = !inputTiled && TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &inputRowsPerStrip);
    uint32_t inputTileWidth = width, inputTileLength = length;
    if (inputTiled) {
        TIFFGetField(in, TIFFTAG_TILEWIDTH, &inputTileWidth);
        TIFFGetField(in, TIFFTAG_TILELENGTH, &inputTileLength);
    }
    if (layout.tiled) {
        // For input in strips these remain 0, which asks TIFFDefaultTileSize for its defaults;
        // given sizes are rounded up to multiples of 16 where necessary.
        uint32_t tw = 0, tl = 0;
        if (inputTiled) {
            tw = inputTileWidth;
            tl = inputTileLength;
        }
        TIFFDefaultTileSize(out, &tw, &tl);
        layout.tileWidth = tw;
        layout.tileLength = tl;
        TIFFSetField(out, TIFFTAG_TILEWIDTH, tw);
        TIFFSetField(out, TIFFTAG_TILELENGTH, tl);
    } else {
        // For JPEG, 20 rows become (20 / 16 + 1) * 16 = 32. Values close to the 32-bit limit,
        // often used to mean a single strip, go straight to the image length because rounding them
        // up would overflow.
        uint32_t rows = hasRowsPerStrip ? inputRowsPerStrip : TIFFDefaultStripSize(out, 0);
        // JPEG strips hold whole rows of 16-line blocks (the most chroma subsampling needs).
        if (compression == COMPRESSION_JPEG && rows % 16 != 0)
            rows = rows > UINT32_MAX - 16 ? length : (rows / 16 + 1) * 16;
        // Applied after the rounding, so a strip never exceeds the image: 32 rows for an image of
        // 24 become 24.
        if (rows == 0 || rows > length)
            rows = length;
        layout.rowsPerStrip = rows;
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows);
    }

    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, planar);

    // The tables have one entry per possible sample value, so BitsPerSample has to be set already.
    // The input may supply a single table, leaving the other pointers null; the first table then
    // serves for all three.
    if (samples <= 4) {
        uint16_t* transfer[3] = {nullptr, nullptr, nullptr};
        if (TIFFGetField(in, TIFFTAG_TRANSFERFUNCTION, &transfer[0], &transfer[1], &transfer[2]) &&
            transfer[0])
            TIFFSetField(out, TIFFTAG_TRANSFERFUNCTION, transfer[0], transfer[1] ? transfer[1] : transfer[0],
                         transfer[2] ? transfer[2] : transfer[0]);
    }
    // Palette tables also depend on BitsPerSample: 8 bits mean 256 entries in each of the three.
    uint16_t* colourMap[3] = {nullptr, nullptr, nullptr};
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &colourMap[0], &colourMap[1], &colourMap[2]) && colourMap[0])
        TIFFSetField(out, TIFFTAG_COLORMAP, colourMap[0], colourMap[1], colourMap[2]);

    // Codec tags are handled only for the output's codec. CopyOne skips those the input does not
    // have, so a page stored with another compression simply gets the codec's defaults.
    switch (compression) {
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            if (compression == COMPRESSION_CCITTFAX3)
                CopyOne<uint32_t>(in, out, TIFFTAG_GROUP3OPTIONS);
            else
                CopyOne<uint32_t>(in, out, TIFFTAG_GROUP4OPTIONS);
            CopyOne<uint32_t>(in, out, TIFFTAG_BADFAXLINES);
            CopyOne<uint16_t>(in, out, TIFFTAG_CLEANFAXDATA);
            CopyOne<uint32_t>(in, out, TIFFTAG_CONSECUTIVEBADFAXLINES);
            CopyOne<uint32_t>(in, out, TIFFTAG_FAXRECVPARAMS);
            CopyOne<uint32_t>(in, out, TIFFTAG_FAXRECVTIME);
            CopyText(in, out, TIFFTAG_FAXSUBADDRESS);
            break;
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            CopyOne<uint16_t>(in, out, TIFFTAG_PREDICTOR);
            break;
        case COMPRESSION_JPEG:
            TIFFSetField(out, TIFFTAG_JPEGQUALITY, writer.jpegQuality);
            TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, writer.jpegColourMode);
            break;
        default:
            break;
    }

    uint32_t profileLength = 0;
    void* profile = nullptr;
    if (TIFFGetField(in, TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile && profileLength > 0)
        TIFFSetField(out, TIFFTAG_ICCPROFILE, profileLength, profile);
    CopyOne<uint16_t>(in, out, TIFFTAG_NUMBEROFINKS);

    uint16_t page = 0, total = 0;
    if (TIFFGetField(in, TIFFTAG_PAGENUMBER, &page, &total)) {
        // Pages are renumbered across all inputs. The total is written as 0, meaning unknown,
        // because more pages may follow. Pages without the tag neither receive a number nor use
        // one up.
        TIFFSetField(out, TIFFTAG_PAGENUMBER, writer.pageCounter, 0);
        ++writer.pageCounter;
    }
    CopyDescriptiveTags(in, out);

    const bool separate = planar == PLANARCONFIG_SEPARATE;
    if (!inputTiled && !layout.tiled) {
        // An absent RowsPerStrip means that the whole image is one strip, which the largest value
        // stands for.
        const uint32_t inputRows = hasRowsPerStrip ? inputRowsPerStrip : UINT32_MAX;
        // The second condition covers single strips described differently: for 100 rows, an input
        // value of 4294967295 and an output value of 100 both mean one strip.
        const bool byChunk =
            layout.rowsPerStrip == inputRows || (inputRows >= length && layout.rowsPerStrip == length);
        // Tested before byChunk because CopyStrips follows only one plane's rows and would stop
        // before reaching the remaining planes.
        if (separate)
            return CopyRows(in, out, length, samples);
        if (byChunk)
            return CopyStrips(in, out, length, layout.rowsPerStrip);
        return CopyRows(in, out, length, 1);
    }
    return CopyWholeImage(in, out, width, length, samples, separate, layout);
}

}  // namespace

// Returns 0, or -2 when the file cannot be opened for writing. The previous output is closed
// first, so after a failure no output is open and appending returns -3.
int OpenMultipageTiff(const QString& path, uint16_t compression) {
    MultipageWriter& writer = Writer();
    CloseMultipageTiff();
    tiffsupport::TiffHandle output = tiffsupport::OpenTiff(path, "w");
    if (!output)
        return -2;
    // Ownership passes from the handle to the writer; without the release, the file would be
    // closed when this function returns.
    writer.output = output.release();
    writer.compression = compression;
    // Clears the previous output's choice so that the next page appended decides between strips
    // and tiles again.
    writer.tiled = -1;
    writer.pageCounter = 0;
    return 0;
}

// Returns 0 on success, -3 when no output is open or the input cannot be opened, and 1 when a page
// fails. In the last case, pages already written from this input stay in the output and its
// remaining pages are skipped.
int AppendTiffToMultipage(const QString& path) {
    MultipageWriter& writer = Writer();
    if (!writer.output)
        return -3;
    tiffsupport::TiffHandle input = tiffsupport::OpenTiff(path, "r");
    if (!input)
        return -3;
    // Opening the input already loads its first directory, so the body runs before
    // TIFFReadDirectory moves on to the next.
    do {
        // TIFFWriteDirectory completes the page and leaves an empty directory in place for the
        // next one.
        if (!CopyDirectory(input.get(), writer.output, writer) || !TIFFWriteDirectory(writer.output)) {
            // Start a fresh directory so that the half-copied one is never written out;
            // resetting the compression first releases the codec's state.
            TIFFSetField(writer.output, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
            TIFFFreeDirectory(writer.output);
            TIFFCreateDirectory(writer.output);
            return 1;
        }
    } while (TIFFReadDirectory(input.get()) == 1);
    return 0;
}

// May be called when nothing is open and then does nothing, which lets OpenMultipageTiff call it
// unconditionally. Clearing the pointer prevents a second close and makes later appends return -3.
int CloseMultipageTiff() {
    MultipageWriter& writer = Writer();
    if (writer.output) {
        TIFFClose(writer.output);
        writer.output = nullptr;
    }
    return 0;
}
