/*
 * Turns one TIFF directory into a description of a page image, then into the compressed bytes that
 * go into the PDF. ReadPageImage comes first: it fills a PageImage from the tags, with
 * ReadColourTags settling the colour model, and decides between copying the stored data and
 * encoding it again. MakeUntiledStream or MakeTileStream then acts on that decision. The slow
 * route runs decode, ConvertSamples, EncodeImage. The methods share the open TIFF handle m_input
 * and read whichever directory is current on it, so the streams must be made while the page's
 * directory is still selected.
 */
#include "convert/tiff/tifftopdfstate.h"
#include "convert/tiff/tiffsupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The image data of one page: its tags, and the bytes of its image streams, passed
// through from the TIFF where possible and otherwise decoded and compressed again.
namespace tifftopdf {

// Fills `image` from the tags of one directory and returns false when the page cannot be
// converted. Later methods rely on the limits checked here (non-zero size, 1, 2, 4 or 8 bits, 1 to
// 4 samples) and do not test them again. The directory selected here stays current for the later
// reads.
bool TiffToPdfState::ReadPageImage(const TiffPageEntry& entry, PageImage& image) {
    if (!SelectDirectory(m_input, entry.directory))
        return false;
    TIFF* tif = m_input;
    const char* name = TIFFFileName(tif);
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &image.width) || image.width == 0) {
        tiffsupport::ReportError(kModule, "No support for %s with no image width", name);
        return false;
    }
    // A zero length must be stopped here: DecodeUntiled computes (length − 1) / rowsPerStrip in
    // unsigned arithmetic, which would wrap around.
    if (!TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &image.length) || image.length == 0) {
        tiffsupport::ReportError(kModule, "No support for %s with no image length", name);
        return false;
    }
    if (!TIFFGetField(tif, TIFFTAG_COMPRESSION, &image.compression) ||
        !TIFFIsCODECConfigured(image.compression)) {
        tiffsupport::ReportError(kModule, "No support for %s with compression type %u:  not configured", name,
                                 unsigned(image.compression));
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &image.bitsPerSample);
    if (image.bitsPerSample == 0) {
        tiffsupport::ReportWarning(kModule, "Image %s has 0 bits per sample, assuming 1", name);
        image.bitsPerSample = 1;
    }
    // With at most 8 bits, a colour map or transfer curve has at most 256 entries, and the sample
    // conversions can work on whole bytes.
    if (image.bitsPerSample != 1 && image.bitsPerSample != 2 && image.bitsPerSample != 4 &&
        image.bitsPerSample != 8) {
        tiffsupport::ReportError(kModule, "No support for %s with %u bits per sample", name,
                                 unsigned(image.bitsPerSample));
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &image.samplesPerPixel);
    if (image.samplesPerPixel == 0) {
        tiffsupport::ReportWarning(kModule, "Image %s has 0 samples per pixel, assuming 1", name);
        image.samplesPerPixel = 1;
    }
    if (image.samplesPerPixel > 4) {
        tiffsupport::ReportError(kModule, "No support for %s with %u samples per pixel", name,
                                 unsigned(image.samplesPerPixel));
        return false;
    }
    // If the tag is absent the test is skipped and the samples count as unsigned. A stored value
    // of 0 is tolerated in the same way.
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    if (TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat) && sampleFormat != 0 &&
        sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID) {
        tiffsupport::ReportError(kModule, "No support for %s with sample format %u", name, unsigned(sampleFormat));
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &image.fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &image.predictor);
    image.tiled = TIFFIsTiled(tif) != 0;
    // When the tag is missing libtiff supplies the largest 32-bit number, meaning one strip for
    // the whole image. Code that uses rowsPerStrip therefore clamps it to the image length first.
    if (!image.tiled)
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &image.rowsPerStrip);

    uint16_t planar = PLANARCONFIG_CONTIG;
    if (TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar)) {
        if (planar == 0) {
            tiffsupport::ReportWarning(kModule, "Image %s has planar configuration 0, assuming 1", name);
            planar = PLANARCONFIG_CONTIG;
        }
        if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) {
            tiffsupport::ReportError(kModule, "No support for %s with planar configuration %u", name,
                                     unsigned(planar));
            return false;
        }
    }
    image.planarConfig = planar;

    // Must run before the planar check and the pass-through choice, since both read the
    // sampleConversion, decodeWithRgba, bitsPerSample and colourSpace values it sets.
    if (!ReadColourTags(image))
        return false;

    // With one sample per pixel, separate and contiguous layouts hold the same bytes, so such
    // images need no interleaving and skip these checks.
    if (image.planarConfig == PLANARCONFIG_SEPARATE && image.samplesPerPixel > 1) {
        // The decoders interleave planes byte by byte, which works only when one sample is exactly
        // one byte.
        if (image.bitsPerSample != 8) {
            tiffsupport::ReportError(kModule,
                                     "No support for %s with separated planar configuration and %u bits per sample",
                                     name, unsigned(image.bitsPerSample));
            return false;
        }
        if (image.compression == COMPRESSION_JPEG || image.compression == COMPRESSION_OJPEG)
            return false;
        // The RGBA reader returns interleaved pixels whatever the stored layout, so the flag is
        // set only for images that are decoded plane by plane.
        if (!image.decodeWithRgba)
            image.sampleConversion |= kPlanarSeparate;
    }

    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &image.orientation);
    // Values 1 to 8 are the orientations TIFF defines. Larger ones are folded into 0, which is
    // itself let through without a warning.
    if (image.orientation > 8) {
        tiffsupport::ReportWarning(kModule, "Image %s has orientation %u, assuming 0", name,
                                   unsigned(image.orientation));
        image.orientation = 0;
    }

    // Read without libtiff defaults: when a resolution tag is missing, the value already in
    // `image` stays.
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &image.xResolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &image.yResolution);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &image.resolutionUnit);

    // Pass-through or decode and compress again.
    const uint32_t chunks = image.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (chunks == 0)
        return false;
    // Strips are compressed independently, so several of them cannot simply be placed end to end
    // as one Group 4 or deflate stream. A tile becomes a stream of its own, so for tiled images
    // the number of chunks does not matter. The JPEG case below does not need `single`, because
    // JoinJpegStrips can merge strips.
    const bool single = image.tiled || chunks == 1;
    // True when the stored samples can be used as they are: contiguous, with no alpha to remove,
    // no Lab shift and no YCbCr conversion.
    const bool plainSamples = (image.sampleConversion & ~kPlanarSeparate) == 0 && !image.decodeWithRgba &&
                              image.planarConfig == PLANARCONFIG_CONTIG;
    // Encoding again is the fallback, and the tests below replace it when the stored data
    // qualifies. Bilevel images go to Group 4 and the rest to deflate.
    image.transcode = kEncode;
    image.pdfCompression = (image.colourSpace == kBilevel) ? kPdfCcittG4 : kPdfDeflate;
    if (image.compression == COMPRESSION_CCITTFAX4 && single && image.colourSpace == kBilevel) {
        // The fill order is not tested here because the stream makers reverse the bits of Group 4
        // data when needed.
        image.transcode = kPassThrough;
        image.pdfCompression = kPdfCcittG4;
    } else if ((image.compression == COMPRESSION_ADOBE_DEFLATE || image.compression == COMPRESSION_DEFLATE) &&
               single && plainSamples && image.predictor == PREDICTOR_NONE &&
               image.fillOrder == FILLORDER_MSB2LSB) {
        // Deflate data stored with a predictor is decoded, so the PDF needs no predictor parameters.
        image.transcode = kPassThrough;
        image.pdfCompression = kPdfDeflate;
    } else if (image.compression == COMPRESSION_JPEG && image.bitsPerSample == 8 &&
               image.planarConfig == PLANARCONFIG_CONTIG && image.sampleConversion == 0 &&
               !(image.colourSpace & kIndexed)) {
        // JPEG data holds every sample it was made from: images with alpha or a palette
        // are decoded instead.
        image.transcode = kPassThrough;
        image.pdfCompression = kPdfJpeg;
    }

    // Starts as null because libtiff may supply just the first curve, for example for a grey
    // image.
    uint16_t* transfer[3] = {nullptr, nullptr, nullptr};
    // The curves are indexed by stored sample values, so they are not used when the RGBA reader
    // has already turned the samples into other values.
    if (TIFFGetField(tif, TIFFTAG_TRANSFERFUNCTION, &transfer[0], &transfer[1], &transfer[2]) &&
        transfer[0] && !image.decodeWithRgba) {
        // A curve has one entry for each possible sample value: 2 for 1 bit, 16 for 4 bits, 256
        // for 8 bits.
        const size_t entries = size_t(1) << image.bitsPerSample;
        image.transferTables[0] = transfer[0];
        image.transferCount = 1;
        if (transfer[1] && transfer[2] && image.samplesPerPixel > 1 &&
            std::memcmp(transfer[0], transfer[1], entries * sizeof(uint16_t)) != 0) {
            image.transferTables[1] = transfer[1];
            image.transferTables[2] = transfer[2];
            image.transferCount = 3;
        }
    }

    // Placed after the orientation and resolution tags are read and before the tile table, which
    // divides imageWidth by imageLength among the tiles.
    ComputeGeometry(image);
    if (image.tiled) {
        TiffTileTable& table = image.tileTable;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &table.tileWidth) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &table.tileLength) || table.tileWidth == 0 ||
            table.tileLength == 0)
            return false;
        // Rounds up without adding to the width first, which could overflow. A width of 1000 with
        // 256-pixel tiles gives 3 + 1 = 4 tiles across.
        table.tilesAcross = image.width / table.tileWidth + (image.width % table.tileWidth ? 1 : 0);
        table.tilesDown = image.length / table.tileLength + (image.length % table.tileLength ? 1 : 0);
        // The part of the last column or row that lies inside the image: 1000 % 256 = 232. Zero
        // means that the last tile is a full one, and MakeTileStream tests for that.
        table.edgeTileWidth = image.width % table.tileWidth;
        table.edgeTileLength = image.length % table.tileLength;
        // With separate planes libtiff counts the tiles of all planes together, while the table
        // describes one plane. DecodeTile steps from plane to plane by adding tileCount.
        uint32_t perPlane = chunks;
        if (image.planarConfig == PLANARCONFIG_SEPARATE)
            perPlane = chunks / image.samplesPerPixel;
        uint64_t expected = 0;
        // Limits the table to 262144 tiles and requires the grid to match libtiff's own count, so
        // that indexes made from row and column stay within what the file declares.
        if (!MultiplyFits(table.tilesAcross, table.tilesDown, 1u << 18, &expected) || expected != perPlane)
            return false;
        table.tileCount = perPlane;
        table.tiles.resize(perPlane);
        const Affine whole = OrientedBoxMatrix(image.imageBox.x1, image.imageBox.y1, image.imageBox.x2,
                                               image.imageBox.y2, image.orientation);
        const double W = image.imageWidth;
        const double H = image.imageLength;
        // TIFF rows run downwards while PDF y runs upwards, so row 0 gets the highest box. For
        // 1000 pixels shown at 500 units with 256-pixel tiles, row 0 spans y 372 to 500 and column
        // 1 spans x 128 to 256.
        for (uint32_t row = 0; row < table.tilesDown; ++row) {
            for (uint32_t column = 0; column < table.tilesAcross; ++column) {
                PdfTileBox& box = table.tiles[row * table.tilesAcross + column];
                box.x1 = static_cast<float>(double(column) * table.tileWidth * W / image.width);
                // The last column ends exactly at the image edge instead of at the end of its
                // padded tile. In the example above, column 3 spans 384 to 500, not 384 to 512.
                // Inner edges come from the same expression on both sides, so neighbouring boxes
                // meet.
                box.x2 = column + 1 == table.tilesAcross
                             ? static_cast<float>(W)
                             : static_cast<float>(double(column + 1) * table.tileWidth * W / image.width);
                box.y2 = static_cast<float>(H - double(row) * table.tileLength * H / image.length);
                box.y1 = row + 1 == table.tilesDown
                             ? 0.0f
                             : static_cast<float>(H - double(row + 1) * table.tileLength * H / image.length);
                // The tile's part of the image's unit square, then the image's own placement.
                const Affine part{(box.x2 - box.x1) / W, 0, 0, (box.y2 - box.y1) / H, box.x1 / W, box.y1 / H};
                StoreMatrix(box, Concat(part, whole));
            }
        }
    }
    return true;
}

// Chooses the colour space, the number of output samples and the conversions needed to get there.
// The steps depend on their order: the photometric switch makes a first choice, old-style JPEG
// overrides it, and calibration then refines whichever grey, RGB or Lab space is left. False means
// the combination of tags is not supported; some of these cases report no message.
bool TiffToPdfState::ReadColourTags(PageImage& image) {
    TIFF* tif = m_input;
    const char* name = TIFFFileName(tif);
    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        tiffsupport::ReportError(kModule, "No support for %s with no photometric interpretation tag", name);
        return false;
    }
    image.photometric = photometric;
    const uint16_t spp = image.samplesPerPixel;
    const uint16_t bits = image.bitsPerSample;
    uint16_t extraCount = 0;
    uint16_t* extraValues = nullptr;
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraValues);
    // An extra sample that is not declared premultiplied, including one of unspecified meaning, is
    // handled as unassociated alpha.
    auto alphaConversion = [&]() -> uint32_t {
        if (extraCount == 1 && extraValues && extraValues[0] == EXTRASAMPLE_ASSOCALPHA)
            return kAssociatedAlpha;
        return kUnassociatedAlpha;
    };
    uint16_t indexed = 0;
    TIFFGetField(tif, TIFFTAG_INDEXED, &indexed);

    // Packs the three 16-bit colour maps into RGB byte triples, keeping the high byte of each
    // entry: 0x8000 becomes 128. An image with 4 bits per sample yields 16 entries, 48 bytes.
    // Needs one sample per pixel, as the sample is the index.
    auto readPalette = [&]() -> bool {
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (spp != 1 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return false;
        const size_t entries = size_t(1) << bits;
        image.palette.resize(entries * 3);
        for (size_t i = 0; i < entries; ++i) {
            image.palette[i * 3] = static_cast<uint8_t>(red[i] >> 8);
            image.palette[i * 3 + 1] = static_cast<uint8_t>(green[i] >> 8);
            image.palette[i * 3 + 2] = static_cast<uint8_t>(blue[i] >> 8);
        }
        // kIndexed is a flag added to the base space. Code that cares about the base space alone
        // masks it out, and the calibration step below keeps it.
        image.colourSpace = kIndexed | kRgb;
        image.outputSamples = 1;
        return true;
    };

    image.outputSamples = spp;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            image.colourSpace = bits == 1 ? kBilevel : kGray;
            // Records that 0 means white. The stream makers turn this into an inverted decode, or
            // into the polarity of the Group 4 data.
            image.invertDecode = photometric == PHOTOMETRIC_MINISWHITE;
            if (spp == 2 && extraCount == 1) {
                // ConvertSamples removes alpha byte by byte, so a grey and alpha pair must have 8
                // bits per sample.
                if (bits != 8)
                    return false;
                image.sampleConversion |= alphaConversion();
                image.outputSamples = 1;
                image.colourSpace = kGray;
            } else if (spp != 1) {
                return false;
            }
            break;
        case PHOTOMETRIC_RGB:
            // Three samples are tested before the indexed tag, so such an image is read as plain
            // RGB even if it also claims to be indexed.
            if (spp == 3) {
                image.colourSpace = kRgb;
            } else if (indexed == 1) {
                if (!readPalette())
                    return false;
            } else if (spp == 4) {
                if (extraCount == 1) {
                    if (bits != 8)
                        return false;
                    image.sampleConversion |= alphaConversion();
                    image.colourSpace = kRgb;
                    // The alpha sample is dropped during conversion, so the output has one sample
                    // fewer than the input.
                    image.outputSamples = 3;
                } else {
                    image.colourSpace = kCmyk;
                    image.invertDecode = true;
                }
            } else {
                return false;
            }
            break;
        case PHOTOMETRIC_PALETTE:
            if (!readPalette())
                return false;
            break;
        case PHOTOMETRIC_SEPARATED: {
            if (indexed == 1)
                return false;  // a colour map cannot describe CMYK entries
            uint16_t inkSet = INKSET_CMYK;
            TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
            if (inkSet != INKSET_CMYK || spp != 4)
                return false;
            image.colourSpace = kCmyk;
            break;
        }
        case PHOTOMETRIC_YCBCR:
            // A single YCbCr sample is just the luma, which is a grey image. The photometric value
            // is replaced too, so that later tests on it take the grey path and EncodeImage
            // inverts 1-bit data correctly.
            if (spp == 1) {
                image.colourSpace = bits == 1 ? kBilevel : kGray;
                image.photometric = PHOTOMETRIC_MINISBLACK;
            } else if (spp == 3 && bits == 8) {
                image.colourSpace = kRgb;
                if (image.compression == COMPRESSION_JPEG) {
                    // libtiff's JPEG codec delivers RGB when decoding is needed at all.
                    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
                } else {
                    // The RGBA reader does the actual conversion, and ConvertSamples does nothing
                    // for this flag. Setting it still matters because a non-zero sampleConversion
                    // rules out pass-through.
                    image.sampleConversion |= kYCbCrToRgb;
                    image.decodeWithRgba = true;
                }
            } else {
                return false;
            }
            break;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            if (spp != 3 || bits != 8)
                return false;
            image.colourSpace = kLab;
            if (photometric == PHOTOMETRIC_CIELAB) {
                const int range[4] = {-127, 127, -127, 127};
                // The range tells the PDF how to spread the sample values over a* and b*. CIELab
                // stores these as signed bytes, so they are also marked for a shift to unsigned.
                std::copy(range, range + 4, image.labRange);
                image.sampleConversion |= kLabSignedToUnsigned;
            } else if (photometric == PHOTOMETRIC_ICCLAB) {
                // a* and b* are stored with an offset of 128.
                const int range[4] = {-128, 127, -128, 127};
                std::copy(range, range + 4, image.labRange);
            } else {
                const int range[4] = {-85, 85, -75, 124};
                std::copy(range, range + 4, image.labRange);
                image.sampleConversion |= kLabSignedToUnsigned;
            }
            break;
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV:
            tiffsupport::ReportError(kModule, "No support for %s with photometric interpretation LogL/LogLuv", name);
            return false;
        default:
            tiffsupport::ReportError(kModule, "No support for %s with photometric interpretation %u", name,
                                     unsigned(photometric));
            return false;
    }

    // Comes after the switch so that it replaces the colour space, palette and conversion flags
    // chosen there. The values match what the RGBA route delivers: three 8-bit samples. A
    // photometric value the switch rejects still fails, even for old-style JPEG.
    if (image.compression == COMPRESSION_OJPEG) {
        // Old-style JPEG is decoded through libtiff's RGBA reader.
        image.decodeWithRgba = true;
        image.sampleConversion = 0;
        image.colourSpace = kRgb;
        image.invertDecode = false;
        image.palette.clear();
        image.outputSamples = 3;
        image.bitsPerSample = 8;
    }

    float* white = nullptr;
    float* primaries = nullptr;
    const bool haveWhite = TIFFGetField(tif, TIFFTAG_WHITEPOINT, &white) && white;
    const bool havePrimaries = TIFFGetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, &primaries) && primaries;
    // Turning a chromaticity into XYZ divides by y, so y must stay clear of zero. A sum above 1
    // would make the third coordinate negative. For example 0.3127 + 0.3290 = 0.6417 passes. The
    // finite test keeps NaN and infinity from the file out of the PDF.
    auto validChromaticity = [](float x, float y) {
        return std::isfinite(x) && std::isfinite(y) && x >= 0 && y > 0.001f && x + y <= 1.0f;
    };
    // A Lab colour space in PDF requires a white point, so one is set in every case and the file's
    // own value replaces it when valid.
    if (image.colourSpace == kLab) {
        image.hasWhitePoint = true;
        image.whiteChromaticity[0] = 0.3457f;
        image.whiteChromaticity[1] = 0.3585f;
        if (haveWhite && validChromaticity(white[0], white[1])) {
            image.whiteChromaticity[0] = white[0];
            image.whiteChromaticity[1] = white[1];
        }
    } else if ((image.colourSpace & ~kIndexed) == kGray && haveWhite &&
               validChromaticity(white[0], white[1])) {
        // Bilevel images do not reach this branch. They keep kBilevel even when a white point is
        // present, and EncodeImage relies on that exact value to select Group 4.
        image.hasWhitePoint = true;
        image.whiteChromaticity[0] = white[0];
        image.whiteChromaticity[1] = white[1];
        image.colourSpace = (image.colourSpace & kIndexed) | kCalGray;
    } else if ((image.colourSpace & ~kIndexed) == kRgb && (haveWhite || havePrimaries)) {
        // A missing half of the calibration takes the sRGB values.
        float w[2] = {0.3127f, 0.3290f};
        float p[6] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};
        if (haveWhite)
            std::copy(white, white + 2, w);
        if (havePrimaries)
            std::copy(primaries, primaries + 6, p);
        // All four points must be valid together. One bad pair drops the whole calibration and
        // leaves plain RGB, not a mixture of file values and defaults.
        if (validChromaticity(w[0], w[1]) && validChromaticity(p[0], p[1]) && validChromaticity(p[2], p[3]) &&
            validChromaticity(p[4], p[5])) {
            image.hasWhitePoint = true;
            image.hasPrimaries = true;
            std::copy(w, w + 2, image.whiteChromaticity);
            std::copy(p, p + 6, image.primaryChromaticities);
            image.colourSpace = (image.colourSpace & kIndexed) | kCalRgb;
        }
    }
    return true;
}

// Reads the stored, still compressed bytes of one strip. The byte count comes from the file, so it
// is checked before it is used as an allocation size.
bool TiffToPdfState::ReadRawStrip(uint32_t strip, std::vector<uint8_t>& bytes) {
    const uint64_t count = TIFFGetStrileByteCount(m_input, strip);
    // Stored data can be no larger than the file that holds it.
    if (count == 0 || count > m_inputSize || count > kMaxImageBytes)
        return false;
    bytes.assign(static_cast<size_t>(count), 0);
    // A short read means the file was cut: the data would be incomplete.
    return TIFFReadRawStrip(m_input, strip, bytes.data(), static_cast<tmsize_t>(count)) ==
           static_cast<tmsize_t>(count);
}

// Works like ReadRawStrip for a tile: the same limits apply, and a short read fails.
bool TiffToPdfState::ReadRawTile(uint32_t tile, std::vector<uint8_t>& bytes) {
    const uint64_t count = TIFFGetStrileByteCount(m_input, tile);
    if (count == 0 || count > m_inputSize || count > kMaxImageBytes)
        return false;
    bytes.assign(static_cast<size_t>(count), 0);
    return TIFFReadRawTile(m_input, tile, bytes.data(), static_cast<tmsize_t>(count)) ==
           static_cast<tmsize_t>(count);
}

namespace {

// Positions are offsets into the parsed vector and cover the marker as well as the payload, so a
// segment can be copied whole.
struct JpegSegment {
    uint8_t marker = 0;
    size_t start = 0;  // at the 0xFF
    size_t end = 0;    // one past the segment
};

// Splits a JPEG stream into its marker segments up to the start of scan; `scanEnd` stops
// before a final end-of-image marker. Returns false for anything malformed.
bool ParseJpeg(const std::vector<uint8_t>& s,
               std::vector<JpegSegment>& segments,
               size_t& scanStart,
               size_t& scanEnd,
               bool tablesOnly) {
    size_t pos = 0;
    while (pos < s.size()) {
        if (s[pos] != 0xFF)
            return false;
        // JPEG allows extra 0xFF fill bytes before a marker. Skipping them leaves `pos` at the
        // last one, directly before the marker code.
        while (pos + 1 < s.size() && s[pos + 1] == 0xFF)
            ++pos;
        if (pos + 1 >= s.size())
            return false;
        const uint8_t marker = s[pos + 1];
        // An end marker before the start of scan is normal in a stream that holds only tables, but
        // means there is no image data otherwise.
        if (marker == 0xD9)
            return tablesOnly;
        // Start of image, TEM and the restart markers have no length field, so they take exactly
        // two bytes.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            segments.push_back({marker, pos, pos + 2});
            pos += 2;
            continue;
        }
        if (pos + 4 > s.size())
            return false;
        // The big-endian length counts its own two bytes but not the marker. Bytes 00 43 give 67,
        // and the whole segment covers 69 bytes.
        const size_t length = (size_t(s[pos + 2]) << 8) | s[pos + 3];
        if (length < 2 || pos + 2 + length > s.size())
            return false;
        segments.push_back({marker, pos, pos + 2 + length});
        pos += 2 + length;
        // Entropy-coded data follows the scan header and has no segment structure, so parsing
        // stops here. The rest of the buffer is the scan.
        if (marker == 0xDA) {
            if (tablesOnly)
                return false;
            scanStart = pos;
            scanEnd = s.size();
            // The end marker is left off so that another strip can follow. JoinJpegStrips writes
            // one of its own at the very end.
            if (scanEnd >= scanStart + 2 && s[scanEnd - 2] == 0xFF && s[scanEnd - 1] == 0xD9)
                scanEnd -= 2;
            return true;
        }
    }
    return tablesOnly;
}

// Copies the half-open range from `start` to `end`. `in` must be a different vector from `out`,
// since growing `out` can move its storage.
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& in, size_t start, size_t end) {
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start),
               in.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

// Joins the JPEG strips of an image into one baseline stream: the tables, one frame header
// with the whole image height, a restart interval of one strip's worth of MCUs, and each
// further strip's entropy data after a restart marker. Returns false when the strips do not
// fit that shape; the caller then decodes the image instead.
bool TiffToPdfState::JoinJpegStrips(const PageImage& image, std::vector<uint8_t>& out) {
    // After a false return `out` may hold an incomplete stream and must not be used as JPEG data.
    out.clear();
    const uint32_t strips = TIFFNumberOfStrips(m_input);
    std::vector<std::vector<uint8_t>> tables;
    uint32_t tablesCount = 0;
    void* tablesData = nullptr;
    // The shared tables are optional. Four bytes is the smallest possible stream, a start marker
    // followed by an end marker.
    if (TIFFGetField(m_input, TIFFTAG_JPEGTABLES, &tablesCount, &tablesData) && tablesData &&
        tablesCount >= 4) {
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(tablesData),
                                   static_cast<uint8_t*>(tablesData) + tablesCount);
        std::vector<JpegSegment> segments;
        size_t unusedStart = 0, unusedEnd = 0;
        if (bytes[0] != 0xFF || bytes[1] != 0xD8 || !ParseJpeg(bytes, segments, unusedStart, unusedEnd, true))
            return false;
        out.push_back(0xFF);
        out.push_back(0xD8);
        for (const JpegSegment& segment : segments) {
            // Only Huffman (C4) and quantisation (DB) tables are carried over, since the start
            // marker has already been written. They are also remembered, so that the strips' own
            // tables can be compared with them.
            if (segment.marker == 0xC4 || segment.marker == 0xDB) {
                tables.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(segment.start),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(segment.end));
                Append(out, bytes, segment.start, segment.end);
            }
        }
    } else {
        out.push_back(0xFF);
        out.push_back(0xD8);
    }

    std::vector<uint8_t> firstFrame;
    uint32_t rowsPerStrip = std::min(image.rowsPerStrip, image.length);
    for (uint32_t i = 0; i < strips; ++i) {
        std::vector<uint8_t> strip;
        if (!ReadRawStrip(i, strip))
            return false;
        std::vector<JpegSegment> segments;
        size_t scanStart = 0, scanEnd = 0;
        if (!ParseJpeg(strip, segments, scanStart, scanEnd, false))
            return false;
        bool haveFrame = false;
        for (const JpegSegment& segment : segments) {
            const uint8_t m = segment.marker;
            const size_t length = segment.end - segment.start;
            // C0 and C1 are the sequential Huffman frames. Counting from the 0xFF, the height is
            // at bytes 5 and 6, the width at 7 and 8, the component count at 9, and three bytes
            // for each component follow.
            if (m == 0xC0 || m == 0xC1) {
                if (length < 10)
                    return false;
                const uint8_t* f = strip.data() + segment.start;
                const uint32_t frameHeight = (uint32_t(f[5]) << 8) | f[6];
                const uint32_t frameWidth = (uint32_t(f[7]) << 8) | f[8];
                const uint32_t components = f[9];
                if (frameWidth != image.width || components == 0 || length < 10 + 3 * components)
                    return false;
                // The last strip holds the remaining rows. With 1000 rows in strips of 64 there
                // are 16 strips, and the last has 1000 − 15 × 64 = 40. Its header may also state
                // the full 64 rows, as some strips are padded.
                const uint32_t expectedRows = i + 1 < strips ? rowsPerStrip : image.length - i * rowsPerStrip;
                if (frameHeight != expectedRows && !(i + 1 == strips && frameHeight == rowsPerStrip))
                    return false;
                if (i == 0) {
                    // The unpatched header is kept for comparison with later strips, which may
                    // differ from it in the two height bytes alone. The copy written to `out`
                    // states the height of the whole image: 1000 is stored as 3 and 232.
                    firstFrame.assign(f, f + length);
                    std::vector<uint8_t> frame = firstFrame;
                    frame[5] = static_cast<uint8_t>(image.length >> 8);
                    frame[6] = static_cast<uint8_t>(image.length);
                    out.insert(out.end(), frame.begin(), frame.end());
                    if (strips > 1) {
                        // The largest sampling factors give the size of an MCU, the block group a
                        // scan is made of. Each factor byte holds the horizontal value in its high
                        // half and the vertical one in its low half; 2 by 2 makes an MCU of 16 ×
                        // 16 pixels.
                        uint32_t hmax = 1, vmax = 1;
                        for (uint32_t c = 0; c < components; ++c) {
                            hmax = std::max<uint32_t>(hmax, f[11 + 3 * c] >> 4);
                            vmax = std::max<uint32_t>(vmax, f[11 + 3 * c] & 0x0F);
                        }
                        const uint32_t mcuWidth = 8 * hmax, mcuHeight = 8 * vmax;
                        // If a strip ended partway through an MCU row, its padding rows would land
                        // in the middle of the joined image.
                        if (rowsPerStrip % mcuHeight != 0)
                            return false;
                        // Counts the MCUs in one full strip. With 16 × 16 MCUs, a width of 1000
                        // needs 63 across, and 64 rows make 4 rows of them: 63 × 4 = 252. The
                        // restart segment stores this in 16 bits, hence the limit below.
                        const uint64_t interval =
                            uint64_t((frameWidth + mcuWidth - 1) / mcuWidth) * (rowsPerStrip / mcuHeight);
                        if (interval == 0 || interval > 0xFFFF)
                            return false;
                        // The decoder must know the interval before the scan begins. A single
                        // strip needs none, as there is nothing to join.
                        const uint8_t restart[6] = {
                            0xFF, 0xDD, 0x00, 0x04, uint8_t(interval >> 8), uint8_t(interval)};
                        out.insert(out.end(), restart, restart + 6);
                    }
                } else {
                    // Every strip must describe the same frame, apart from its height.
                    if (length != firstFrame.size() ||
                        !std::equal(f + 7, f + length, firstFrame.begin() + 7) ||
                        !std::equal(f, f + 5, firstFrame.begin()))
                        return false;
                }
                haveFrame = true;
            } else if ((m >= 0xC2 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) || m == 0xDD) {
                return false;  // progressive, lossless or arithmetic frames, or restarts of their own
            } else if (m == 0xC4 || m == 0xDB) {
                // Tables are compared as whole segments, byte for byte. Equal tables packed into
                // segments in a different way count as unknown, which in later strips sends the
                // image to the decoding route.
                std::vector<uint8_t> table(strip.begin() + static_cast<std::ptrdiff_t>(segment.start),
                                           strip.begin() + static_cast<std::ptrdiff_t>(segment.end));
                const bool known = std::find(tables.begin(), tables.end(), table) != tables.end();
                if (i == 0) {
                    // Tables already taken from the shared set are not written a second time.
                    if (!known) {
                        out.insert(out.end(), table.begin(), table.end());
                        tables.push_back(table);
                    }
                } else if (!known) {
                    return false;  // tables cannot change in the middle of a scan
                }
            } else if (m == 0xDA) {
                // Also guarantees that firstFrame is filled before a later strip is compared with
                // it, because a first strip without a frame header fails here.
                if (!haveFrame)
                    return false;
                // One scan header serves the whole joined image, so the headers of later strips
                // are dropped.
                if (i == 0) {
                    Append(out, strip, segment.start, segment.end);
                } else {
                    // A restart resets the decoder's DC prediction, which is the state each strip
                    // was encoded from. The eight codes are used in turn: strip 1 follows D0,
                    // strip 8 follows D7, and strip 9 follows D0 again.
                    out.push_back(0xFF);
                    out.push_back(static_cast<uint8_t>(0xD0 + ((i - 1) % 8)));
                }
            }
        }
        Append(out, strip, scanStart, scanEnd);
        // Checked after each strip, so the buffer passes the limit by no more than one strip
        // before the join is given up.
        if (out.size() > kMaxImageBytes)
            return false;
    }
    // Without quantisation and Huffman tables the stream could not be decoded.
    const auto hasTable = [&](uint8_t marker) {
        return std::any_of(tables.begin(), tables.end(), [marker](const std::vector<uint8_t>& t) {
            return t.size() > 1 && t[1] == marker;
        });
    };
    if (!hasTable(0xDB) || !hasTable(0xC4))
        return false;
    out.push_back(0xFF);
    out.push_back(0xD9);
    return true;
}

// Decodes the whole image into contiguous rows with interleaved samples, the layout ConvertSamples
// and EncodeImage expect. Images marked decodeWithRgba come out as three bytes per pixel. Sizes
// are checked against kMaxImageBytes before the large buffers are allocated.
bool TiffToPdfState::DecodeUntiled(const PageImage& image, std::vector<uint8_t>& pixels) {
    TIFF* tif = m_input;
    if (image.decodeWithRgba) {
        uint64_t size = 0;
        if (!MultiplyFits(uint64_t(image.width) * 4, image.length, kMaxImageBytes, &size))
            return false;
        std::vector<uint32_t> raster(size_t(image.width) * image.length);
        // Top-left order makes the first raster row the top one, so no flip is needed here, unlike
        // in DecodeTile. The final 0 asks libtiff to carry on after errors in the data.
        if (!TIFFReadRGBAImageOriented(tif, image.width, image.length, raster.data(), ORIENTATION_TOPLEFT, 0))
            return false;
        // The raster has four bytes per pixel, and the alpha byte is left out of the result.
        pixels.resize(raster.size() * 3);
        for (size_t i = 0; i < raster.size(); ++i) {
            pixels[i * 3] = static_cast<uint8_t>(TIFFGetR(raster[i]));
            pixels[i * 3 + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
            pixels[i * 3 + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
        }
        return true;
    }

    const uint64_t scanline = TIFFScanlineSize64(tif);
    uint64_t planeSize = 0;
    if (scanline == 0 || !MultiplyFits(scanline, image.length, kMaxImageBytes, &planeSize))
        return false;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    // Clamping keeps the divisor below from being zero and stops a very large default from
    // exceeding the image.
    const uint32_t rowsPerStrip = std::max<uint32_t>(1, std::min(image.rowsPerStrip, image.length));
    const uint32_t planes = (image.sampleConversion & kPlanarSeparate) ? image.samplesPerPixel : 1;
    // Rounds up without overflow: 1000 rows in strips of 64 give 999 / 64 + 1 = 16.
    const uint32_t stripsPerPlane = (image.length - 1) / rowsPerStrip + 1;
    // The file must declare enough strips for every plane, because the loop below computes strip
    // numbers from this count.
    if (uint64_t(stripsPerPlane) * planes > strips)
        return false;
    uint64_t total = 0;
    if (!MultiplyFits(planeSize, planes, kMaxImageBytes, &total))
        return false;

    std::vector<uint8_t> plane(static_cast<size_t>(planeSize));
    // With a single plane, `plane` is swapped into `pixels` at the end, so a second buffer would
    // be wasted.
    if (planes > 1)
        pixels.assign(static_cast<size_t>(total), 0);
    for (uint32_t p = 0; p < planes; ++p) {
        uint64_t offset = 0;
        for (uint32_t s = 0; s < stripsPerPlane; ++s) {
            const uint32_t rows = std::min(rowsPerStrip, image.length - s * rowsPerStrip);
            // Limits the read to the space left in the plane, so that decoding cannot write past
            // the buffer.
            const uint64_t want = std::min<uint64_t>(uint64_t(rows) * scanline, planeSize - offset);
            // The strips of one plane are stored together, so plane p begins at strip p ×
            // stripsPerPlane.
            if (TIFFReadEncodedStrip(tif, p * stripsPerPlane + s, plane.data() + offset,
                                     static_cast<tmsize_t>(want)) < 0)
                return false;
            offset += want;
        }
        if (planes == 1) {
            pixels.swap(plane);
            return true;
        }
        // Interleaves the plane into the result: with three planes, byte 10 of plane 1 goes to
        // position 31.
        for (size_t j = 0; j < plane.size(); ++j)
            pixels[j * planes + p] = plane[j];
    }
    return true;
}

// Decodes one tile at its full stored size, padding included, with interleaved samples.
// MakeTileStream cuts off the padding afterwards. `tile` counts within one plane.
bool TiffToPdfState::DecodeTile(const PageImage& image, uint32_t tile, std::vector<uint8_t>& pixels) {
    TIFF* tif = m_input;
    const TiffTileTable& table = image.tileTable;
    if (image.decodeWithRgba) {
        uint64_t size = 0;
        if (!MultiplyFits(uint64_t(table.tileWidth) * 4, table.tileLength, kMaxImageBytes, &size))
            return false;
        std::vector<uint32_t> raster(size_t(table.tileWidth) * table.tileLength);
        // The RGBA reader takes the pixel position of the tile's corner instead of its number.
        // With 4 tiles across and 256-pixel tiles, tile 5 is at x = 256, y = 256.
        const uint32_t x = (tile % table.tilesAcross) * table.tileWidth;
        const uint32_t y = (tile / table.tilesAcross) * table.tileLength;
        if (!TIFFReadRGBATile(tif, x, y, raster.data()))
            return false;
        // The raster's origin is the tile's lower left corner.
        pixels.resize(raster.size() * 3);
        size_t out = 0;
        for (uint32_t row = 0; row < table.tileLength; ++row) {
            // Reads the raster from its last row backwards so that the output starts at the top:
            // in a tile of 256 rows, output row 0 comes from raster row 255.
            const uint32_t* source = raster.data() + size_t(table.tileLength - 1 - row) * table.tileWidth;
            for (uint32_t column = 0; column < table.tileWidth; ++column) {
                pixels[out++] = static_cast<uint8_t>(TIFFGetR(source[column]));
                pixels[out++] = static_cast<uint8_t>(TIFFGetG(source[column]));
                pixels[out++] = static_cast<uint8_t>(TIFFGetB(source[column]));
            }
        }
        return true;
    }
    const tmsize_t tileSize = TIFFTileSize(tif);
    if (tileSize <= 0 || static_cast<uint64_t>(tileSize) > kMaxImageBytes)
        return false;
    if (image.sampleConversion & kPlanarSeparate) {
        const uint32_t planes = image.samplesPerPixel;
        uint64_t total = 0;
        if (!MultiplyFits(static_cast<uint64_t>(tileSize), planes, kMaxImageBytes, &total))
            return false;
        std::vector<uint8_t> plane(static_cast<size_t>(tileSize));
        pixels.assign(static_cast<size_t>(total), 0);
        for (uint32_t p = 0; p < planes; ++p) {
            // Tiles of the same position in successive planes are tileCount numbers apart.
            if (TIFFReadEncodedTile(tif, tile + p * table.tileCount, plane.data(), tileSize) < 0)
                return false;
            for (size_t j = 0; j < plane.size(); ++j)
                pixels[j * planes + p] = plane[j];
        }
        return true;
    }
    pixels.assign(static_cast<size_t>(tileSize), 0);
    return TIFFReadEncodedTile(tif, tile, pixels.data(), tileSize) >= 0;
}

// Brings decoded samples into the form the PDF colour space needs, changing `pixels` in place.
// Samples must already be interleaved, and width and height must be those of the decoded data, so
// for a tile its full size before cropping. Returns false when there are fewer bytes than that
// size requires.
bool TiffToPdfState::ConvertSamples(const PageImage& image,
                                    uint32_t width,
                                    uint32_t height,
                                    std::vector<uint8_t>& pixels) {
    const size_t count = size_t(width) * height;
    if (image.sampleConversion & (kUnassociatedAlpha | kAssociatedAlpha)) {
        // Colour samples followed by one alpha sample, 8 bits each. Unassociated colour is
        // put over a white background (colour × alpha + white × (1 − alpha)); premultiplied
        // colour already holds colour × alpha and is kept as it is.
        const uint32_t inSamples = image.samplesPerPixel;
        const uint32_t colours = inSamples - 1;
        if (pixels.size() < count * inSamples)
            return false;
        const bool associated = image.sampleConversion & kAssociatedAlpha;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* in = pixels.data() + i * inSamples;
            const uint32_t alpha = in[colours];
            // Working in place is possible because the output position is never ahead of the input
            // position. Alpha is read before the pixel is written.
            uint8_t* out = pixels.data() + i * colours;
            for (uint32_t c = 0; c < colours; ++c) {
                const uint32_t value = in[c];
                // The + 127 rounds the division to nearest. A value of 100 with alpha 128 gives
                // 12927 / 255 = 50, plus 127, which is 177. Alpha 0 gives 255 and alpha 255 keeps
                // the value, so the sum stays within a byte.
                out[c] = associated ? static_cast<uint8_t>(value)
                                    : static_cast<uint8_t>((value * alpha + 127) / 255 + (255 - alpha));
            }
        }
        pixels.resize(count * colours);
    }
    if (image.sampleConversion & kLabSignedToUnsigned) {
        if (pixels.size() < count * 3)
            return false;
        for (size_t i = 0; i < count; ++i) {
            // Adding 128 and keeping the low byte maps signed to unsigned: −1 is stored as 255 and
            // becomes 127, and 0 becomes 128. L* is already unsigned and is left alone.
            pixels[i * 3 + 1] = static_cast<uint8_t>(pixels[i * 3 + 1] + 128);
            pixels[i * 3 + 2] = static_cast<uint8_t>(pixels[i * 3 + 2] + 128);
        }
    }
    return true;
}

// Compresses prepared samples and records how the PDF must read them. The stream's width and
// height must be set beforehand, as Group 4 encoding uses them. `pixels` may be changed, because
// bilevel data is inverted in place.
bool TiffToPdfState::EncodeImage(const PageImage& image, std::vector<uint8_t>& pixels, ImageStream& stream) {
    stream.samples = image.outputSamples;
    stream.bits = image.decodeWithRgba ? 8 : image.bitsPerSample;
    if (image.colourSpace == kBilevel) {
        // Group 4 data is written with 0 bits white; a min-is-black image is inverted first.
        if (image.photometric != PHOTOMETRIC_MINISWHITE)
            for (uint8_t& byte : pixels)
                byte = static_cast<uint8_t>(~byte);
        stream.compression = kPdfCcittG4;
        stream.blackIs1 = false;
        // The bits have already been brought to a single polarity, so a further inversion by the
        // PDF would show a negative.
        stream.decodeInverted = false;
        return tiffsupport::EncodeStrip(pixels.data(), pixels.size(), stream.width, stream.height, 1, 1,
                                        PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, stream.data);
    }
    stream.compression = kPdfDeflate;
    stream.decodeInverted = image.invertDecode;
    return tiffsupport::DeflateBytes(pixels.data(), pixels.size(), stream.data);
}

// Produces the one stream of an untiled image. A Group 4 or deflate strip that cannot be read is a
// failure, while JPEG strips that cannot be joined fall through to decoding.
bool TiffToPdfState::MakeUntiledStream(PageImage& image, ImageStream& stream) {
    stream.width = image.width;
    stream.height = image.length;
    stream.samples = image.outputSamples;
    stream.bits = image.bitsPerSample;
    if (image.transcode == kPassThrough) {
        if (image.pdfCompression == kPdfCcittG4 || image.pdfCompression == kPdfDeflate) {
            // Strip 0 is the whole image here, because ReadPageImage chooses these two kinds of
            // pass-through for untiled images only when there is one strip.
            if (ReadRawStrip(0, stream.data)) {
                // PDF filters read the high bit of a byte first, so data stored low bit first must
                // be turned round.
                if (image.fillOrder == FILLORDER_LSB2MSB)
                    ReverseBits(stream.data);
                stream.compression = image.pdfCompression;
                // Copied Group 4 data keeps its polarity, which is described through blackIs1.
                // decodeInverted stays off in that case, as applying both would invert the image
                // twice.
                stream.blackIs1 = !image.invertDecode;
                stream.decodeInverted = image.invertDecode && image.pdfCompression != kPdfCcittG4;
                return true;
            }
            return false;
        }
        if (image.pdfCompression == kPdfJpeg && JoinJpegStrips(image, stream.data)) {
            stream.compression = kPdfJpeg;
            stream.decodeInverted = image.invertDecode;
            return true;
        }
        // JPEG strips that cannot be joined are decoded like any other data.
        if (image.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(m_input, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    std::vector<uint8_t> pixels;
    if (!DecodeUntiled(image, pixels) || !ConvertSamples(image, image.width, image.length, pixels))
        return false;
    return EncodeImage(image, pixels, stream);
}

// Produces the stream for one tile. Whole tiles can be copied, while tiles that extend past the
// right or bottom edge are decoded, cropped and encoded again. One image can therefore mix both
// kinds, which is why the compression is stored with each stream.
bool TiffToPdfState::MakeTileStream(PageImage& image, uint32_t tile, ImageStream& stream) {
    const TiffTileTable& table = image.tileTable;
    const uint32_t column = tile % table.tilesAcross;
    const uint32_t row = tile / table.tilesAcross;
    // The last column counts as an edge only if its tile is partly outside the image. With a
    // remainder of 0 it can be copied like the others.
    const bool rightEdge = column + 1 == table.tilesAcross && table.edgeTileWidth != 0;
    const bool bottomEdge = row + 1 == table.tilesDown && table.edgeTileLength != 0;
    stream.width = rightEdge ? table.edgeTileWidth : table.tileWidth;
    stream.height = bottomEdge ? table.edgeTileLength : table.tileLength;
    stream.samples = image.outputSamples;
    stream.bits = image.bitsPerSample;

    // Stored edge tiles are padded to full size, and copying one would squeeze its padding into
    // the smaller box on the page.
    if (image.transcode == kPassThrough && !rightEdge && !bottomEdge) {
        std::vector<uint8_t> raw;
        if (!ReadRawTile(tile, raw))
            return false;
        if (image.pdfCompression == kPdfJpeg) {
            uint32_t tablesCount = 0;
            void* tablesData = nullptr;
            stream.data.clear();
            // Tiles may rely on the shared tables and are not decodable without them. The two
            // streams are spliced at their markers: from 574 bytes of tables the first 572 are
            // kept, followed by the tile without its first two bytes.
            if (TIFFGetField(m_input, TIFFTAG_JPEGTABLES, &tablesCount, &tablesData) && tablesData &&
                tablesCount > 4 && raw.size() > 2) {
                const uint8_t* t = static_cast<const uint8_t*>(tablesData);
                stream.data.assign(t, t + tablesCount - 2);  // without its end-of-image marker
                stream.data.insert(stream.data.end(), raw.begin() + 2, raw.end());  // without start of image
            } else {
                stream.data = std::move(raw);
            }
        } else {
            stream.data = std::move(raw);
            if (image.fillOrder == FILLORDER_LSB2MSB)
                ReverseBits(stream.data);
        }
        stream.compression = image.pdfCompression;
        stream.blackIs1 = !image.invertDecode;
        stream.decodeInverted = image.invertDecode && image.pdfCompression != kPdfCcittG4;
        return true;
    }

    // Affects decoding only, as raw reads return the JPEG data unchanged. It is needed for edge
    // tiles of images that are otherwise passed through, so that they come out as RGB like the
    // colour space says.
    if (image.compression == COMPRESSION_JPEG && image.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(m_input, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    std::vector<uint8_t> pixels;
    if (!DecodeTile(image, tile, pixels) || !ConvertSamples(image, table.tileWidth, table.tileLength, pixels))
        return false;
    const uint16_t bits = image.decodeWithRgba ? 8 : image.bitsPerSample;
    // Rows start on byte boundaries, so the bit count is rounded up: 256 one-bit pixels take 32
    // bytes. outputSamples is the right count here because ConvertSamples has already removed any
    // alpha sample.
    const size_t rowBytes = (size_t(table.tileWidth) * bits * image.outputSamples + 7) / 8;
    if (pixels.size() < rowBytes * table.tileLength)
        return false;
    if (rightEdge || bottomEdge) {
        // Keep only the part of the tile that lies inside the image.
        const size_t keptBytes = (size_t(stream.width) * bits * image.outputSamples + 7) / 8;
        std::vector<uint8_t> cropped(keptBytes * stream.height);
        // Padding is on the right and at the bottom, so the start of each of the first rows is
        // what belongs to the image. For 232 one-bit pixels, 29 of the 32 bytes in a row are kept.
        for (uint32_t r = 0; r < stream.height; ++r)
            std::memcpy(cropped.data() + r * keptBytes, pixels.data() + r * rowBytes, keptBytes);
        pixels.swap(cropped);
    } else {
        // Drops surplus bytes, so the encoder receives exactly the rows that the stream's height
        // announces.
        pixels.resize(rowBytes * table.tileLength);
    }
    return EncodeImage(image, pixels, stream);
}

}  // namespace tifftopdf
