/*
 * Converts a BMP file to a TIFF, holding the whole image in memory. ReadBmp checks the headers and
 * fills BmpInfo, which the later steps rely on without checking again; ReadRows then delivers the
 * rows top first, either as packed palette indices or as 8-bit red, green, blue. ConvertBmpToTiff
 * adapts those rows to the chosen compression, sets the tags and writes line by line. Output goes
 * to a temporary file that is committed only after all rows and the directory are written.
 */
#include "convert/tiff/bmptotiff.h"

#include "convert/tiff/tiffsupport.h"
#include "platform/system/safefile.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Written after "Pardeel - " in the Software tag of every TIFF made here.
constexpr char kMakerAddress[] = "https://www.tolvane.com";

enum BmpCompression : uint32_t { kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitFields = 3 };

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters. Each byte
// is widened first because shifting a promoted int by 24 could overflow.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A positive height means rows stored bottom-up, a negative one top-down. The sizes are 64-bit so
// that negating the smallest 32-bit height cannot overflow. The palette is filled only for up to 8
// bits per pixel.
struct BmpInfo {
    uint32_t fileSize = 0;
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;
    uint16_t bits = 0;
    uint32_t compression = kBmpRgb;
    uint32_t coloursUsed = 0;
    uint32_t masks[3] = {0, 0, 0};
    std::vector<uint8_t> palette;  // red, green, blue per entry
};

// Reads a run-length encoded bitmap (8 or 4 bits per pixel) into one byte per pixel, rows
// in the file's order (bottom-up). Stops at the end of either buffer.
void DecodeRle(const std::vector<uint8_t>& in,
               bool fourBit,
               uint32_t width,
               uint32_t height,
               std::vector<uint8_t>& out) {
    // Pixels that a move or an early end of line skips keep index 0.
    out.assign(size_t(width) * height, 0);
    size_t x = 0, y = 0, i = 0;
    auto put = [&](uint8_t value) {
        // Pixels past the right edge are dropped, but x still advances; a run does not wrap into
        // the next row.
        if (x < width && y < height)
            out[y * width + x] = value;
        ++x;
    };
    while (i + 1 < in.size() && y < height) {
        const uint8_t count = in[i];
        const uint8_t value = in[i + 1];
        i += 2;
        if (count > 0) {
            // A 4-bit run alternates the two halves of the byte, high half first: count 5 with
            // value 0x1C gives 1, C, 1, C, 1.
            for (uint32_t k = 0; k < count; ++k)
                put(fourBit ? ((k % 2 == 0) ? (value >> 4) : (value & 0x0F)) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move
            if (i + 1 >= in.size())
                break;
            x += in[i];
            y += in[i + 1];
            i += 2;
        } else {  // literal run of `value` pixels, padded to 16 bits
            // Five 4-bit pixels take 3 bytes and one byte of padding, so `i` moves by 4; three
            // 8-bit pixels also move it by 4.
            const size_t bytes = fourBit ? (value + 1u) / 2 : value;
            for (uint32_t k = 0; k < value && i + (fourBit ? k / 2 : k) < in.size(); ++k) {
                const uint8_t byte = in[i + (fourBit ? k / 2 : k)];
                put(fourBit ? ((k % 2 == 0) ? (byte >> 4) : (byte & 0x0F)) : byte);
            }
            i += bytes + (bytes & 1);
        }
    }
}

// Value of a bit-field channel scaled to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0)
        return 0;
    // Finds the lowest set bit; the zero test above guarantees that the loop ends.
    int shift = 0;
    while (!(mask & (1u << shift)))
        ++shift;
    const uint32_t max = mask >> shift;
    const uint32_t value = (pixel & mask) >> shift;
    // Scales to 0..255 with rounding. Mask 0x03E0 has shift 5 and max 31, so a value of 16 gives
    // (16 * 255 + 15) / 31 = 132. The 64-bit product leaves room for wide masks.
    return static_cast<uint8_t>((uint64_t(value) * 255 + max / 2) / max);
}

bool ReadBmp(QFile& file, BmpInfo& info) {
    const qint64 actualSize = file.size();
    uint8_t header[54] = {};
    // The first 18 bytes hold the 14-byte file header and the size of the info header, which
    // decides how the rest is read.
    if (file.read(reinterpret_cast<char*>(header), 18) != 18 || header[0] != 'B' || header[1] != 'M')
        return false;
    info.fileSize = Le32(header + 2);
    info.dataOffset = Le32(header + 10);
    info.headerSize = Le32(header + 14);
    if (info.headerSize == 12) {
        if (file.read(reinterpret_cast<char*>(header + 18), 8) != 8)
            return false;
        info.width = Le16(header + 18);
        info.height = static_cast<int16_t>(Le16(header + 20));
        info.bits = Le16(header + 24);
    } else {
        if (info.headerSize < 40 || file.read(reinterpret_cast<char*>(header + 18), 36) != 36)
            return false;
        info.width = static_cast<int32_t>(Le32(header + 18));
        info.height = static_cast<int32_t>(Le32(header + 22));
        info.bits = Le16(header + 28);
        info.compression = Le32(header + 30);
        info.coloursUsed = Le32(header + 46);
        // The channel masks start at byte 54, which is 14 + 40, right behind the fields read so
        // far.
        if (info.compression == kBmpBitFields) {
            uint8_t masks[12];
            if (!file.seek(54) || file.read(reinterpret_cast<char*>(masks), 12) != 12)
                return false;
            for (int c = 0; c < 3; ++c)
                info.masks[c] = Le32(masks + 4 * c);
        }
    }
    if (info.bits != 1 && info.bits != 4 && info.bits != 8 && info.bits != 16 && info.bits != 24 &&
        info.bits != 32)
        return false;
    // These limits keep the later products of row size and height well inside 64 bits. Height may
    // be negative but not zero.
    if (info.width <= 0 || info.width > 0xFFFFFF || info.height == 0 || std::llabs(info.height) > 0xFFFFFF)
        return false;
    if (info.dataOffset >= actualSize)
        return false;
    if (info.compression == kBmpRle8 && info.bits != 8)
        return false;
    if (info.compression == kBmpRle4 && info.bits != 4)
        return false;
    if (info.compression == kBmpBitFields && info.bits != 16 && info.bits != 32)
        return false;
    if (info.compression > kBmpBitFields)
        return false;
    // Without masks in the file, 16-bit pixels are read as 5 bits per channel with red on top.
    if (info.bits == 16 && info.compression == kBmpRgb) {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
    }
    if (info.bits <= 8) {
        const uint32_t maxEntries = 1u << info.bits;
        // A colour count of zero or above the maximum means a full palette. The palette is
        // nevertheless sized for the maximum, so an index past the stored entries finds black: 4
        // bits with 10 colours gives 16 entries, the last six zero.
        const uint32_t entries =
            (info.coloursUsed != 0 && info.coloursUsed <= maxEntries) ? info.coloursUsed : maxEntries;
        const uint32_t entrySize = info.headerSize == 12 ? 3 : 4;
        std::vector<uint8_t> raw(size_t(entries) * entrySize);
        if (!file.seek(14 + qint64(info.headerSize)) ||
            file.read(reinterpret_cast<char*>(raw.data()), qint64(raw.size())) != qint64(raw.size()))
            return false;
        info.palette.assign(size_t(maxEntries) * 3, 0);
        for (uint32_t i = 0; i < entries; ++i) {
            // File entries are stored blue, green, red, with a fourth byte unless the header is
            // the 12-byte form.
            info.palette[i * 3] = raw[i * entrySize + 2];
            info.palette[i * 3 + 1] = raw[i * entrySize + 1];
            info.palette[i * 3 + 2] = raw[i * entrySize];
        }
    }
    return true;
}

// Every row of the image, top row first, in the TIFF's sample layout.
bool ReadRows(QFile& file,
              const BmpInfo& info,
              uint32_t width,
              uint32_t height,
              std::vector<std::vector<uint8_t>>& rows) {
    const bool bottomUp = info.height > 0;
    rows.assign(height, {});
    if (info.compression == kBmpRle8 || info.compression == kBmpRle4) {
        // The compressed length is taken as everything from the data offset to the end of the
        // file; the decoder stops by itself at its end mark.
        const qint64 available = file.size() - info.dataOffset;
        uint64_t pixels = uint64_t(width) * height;
        if (pixels > tiffsupport::kMaxImageBytes || available <= 0)
            return false;
        std::vector<uint8_t> compressed(static_cast<size_t>(available));
        if (!file.seek(info.dataOffset) ||
            file.read(reinterpret_cast<char*>(compressed.data()), available) != available)
            return false;
        std::vector<uint8_t> decoded;
        DecodeRle(compressed, info.compression == kBmpRle4, width, height, decoded);
        for (uint32_t r = 0; r < height; ++r) {
            // Reverses bottom-up data: with 3 rows, output row 0 comes from decoded row 2.
            const uint8_t* source = decoded.data() + size_t(bottomUp ? height - 1 - r : r) * width;
            std::vector<uint8_t>& row = rows[r];
            if (info.bits == 4) {
                // The decoder yields one byte per pixel, so 4-bit pixels are packed again in
                // pairs, the left one in the high half. An odd width leaves the last low half
                // zero.
                row.assign((width + 1) / 2, 0);
                for (uint32_t x = 0; x < width; ++x)
                    row[x / 2] |= static_cast<uint8_t>((source[x] & 0x0F) << (x % 2 ? 0 : 4));
            } else {
                row.assign(source, source + width);
            }
        }
        return true;
    }

    // BMP rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which makes 16 bytes.
    const uint64_t rowSize = ((uint64_t(width) * info.bits + 31) / 32) * 4;
    if (rowSize * height > tiffsupport::kMaxImageBytes ||
        info.dataOffset + rowSize * height > static_cast<uint64_t>(file.size()))
        return false;  // the pixel rows are not all in the file
    std::vector<uint8_t> raw(static_cast<size_t>(rowSize));
    for (uint32_t r = 0; r < height; ++r) {
        const uint64_t offset = info.dataOffset + (bottomUp ? height - 1 - r : r) * rowSize;
        if (!file.seek(static_cast<qint64>(offset)) ||
            file.read(reinterpret_cast<char*>(raw.data()), qint64(rowSize)) != qint64(rowSize))
            return false;
        std::vector<uint8_t>& row = rows[r];
        if (info.bits <= 8) {
            // Cuts off the row padding: 10 pixels of 1 bit keep 2 of the 4 bytes.
            row.assign(raw.begin(),
                       raw.begin() + static_cast<std::ptrdiff_t>((uint64_t(width) * info.bits + 7) / 8));
        } else if (info.bits == 24) {
            row.resize(size_t(width) * 3);
            for (uint32_t x = 0; x < width; ++x) {
                row[x * 3] = raw[x * 3 + 2];
                row[x * 3 + 1] = raw[x * 3 + 1];
                row[x * 3 + 2] = raw[x * 3];
            }
        } else {
            row.resize(size_t(width) * 3);
            for (uint32_t x = 0; x < width; ++x) {
                if (info.bits == 32 && info.compression == kBmpRgb) {
                    row[x * 3] = raw[x * 4 + 2];
                    row[x * 3 + 1] = raw[x * 4 + 1];
                    row[x * 3 + 2] = raw[x * 4];
                } else {
                    // Reached by 16-bit pixels and by 32-bit pixels with masks; plain 32-bit
                    // pixels are copied above without their fourth byte.
                    const uint32_t pixel =
                        info.bits == 16 ? Le16(raw.data() + x * 2) : Le32(raw.data() + x * 4);
                    for (int c = 0; c < 3; ++c)
                        row[x * 3 + c] = Channel(pixel, info.masks[c]);
                }
            }
        }
    }
    return true;
}

}  // namespace

// Returns -1 when the BMP cannot be opened and 0 in all other cases. A target is opened only after
// the source has been fully read and the compression found to fit it.
int ConvertBmpToTiff(const QString& bmpPath,
                     const QString& tiffPath,
                     uint16_t compression,
                     int jpegQuality,
                     float resolution) {
    QFile file(bmpPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    BmpInfo info;
    if (!ReadBmp(file, info))
        return 0;
    const uint32_t width = static_cast<uint32_t>(info.width);
    const uint32_t height = static_cast<uint32_t>(std::llabs(info.height));
    std::vector<std::vector<uint8_t>> rows;
    if (!ReadRows(file, info, width, height, rows))
        return 0;
    file.close();

    const bool ccitt = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
    if (ccitt && info.bits != 1)
        return 0;  // fax coding holds one bit per pixel only
    uint16_t samples = info.bits <= 8 ? 1 : 3;
    uint16_t bits = info.bits <= 8 ? info.bits : 8;
    uint16_t photometric = info.bits <= 8 ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB;
    if (ccitt) {
        // Fax data is min-is-white: a set bit must be black whatever the BMP's palette says.
        photometric = PHOTOMETRIC_MINISWHITE;
        const auto luminance = [&](int i) {
            return 30 * info.palette[i * 3] + 59 * info.palette[i * 3 + 1] + 11 * info.palette[i * 3 + 2];
        };
        // Bit 1 has to mean black here. If palette entry 0 is the darker one, as with 0 = black
        // and 1 = white, black pixels are stored as 0 and all bits are flipped. ReadBmp guarantees
        // both entries for 1-bit images.
        if (luminance(0) < luminance(1))
            for (auto& row : rows)
                for (uint8_t& byte : row)
                    byte = static_cast<uint8_t>(~byte);
    } else if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_PALETTE) {
        // JPEG has no palette images: spell the colours out.
        for (auto& row : rows) {
            std::vector<uint8_t> rgb(size_t(width) * 3);
            for (uint32_t x = 0; x < width; ++x) {
                // Pixels are packed from the high bits down. At 4 bits, pixel 3 lies in byte 1
                // with shift 8 - 4 - 12 % 8 = 0, the low half; at 1 bit, pixel 10 lies in byte 1
                // with shift 5.
                const uint32_t shift = 8 - bits - (x * bits) % 8;
                const uint32_t index = (row[x * bits / 8] >> shift) & ((1u << bits) - 1);
                std::memcpy(rgb.data() + x * 3, info.palette.data() + index * 3, 3);
            }
            row.swap(rgb);
        }
        // Changed only after the loop, which still needs the packed bit depth.
        samples = 3;
        bits = 8;
        photometric = PHOTOMETRIC_RGB;
    }
    // Covers NaN and infinity as well as zero and negative values.
    if (!std::isfinite(resolution) || resolution <= 0)
        resolution = 72;

    // The image library writes the temporary file by its path; it replaces the target when complete.
    SafeFile target(tiffPath);
    if (!target.open(QIODevice::WriteOnly))
        return 0;
    bool ok = true;
    {
        tiffsupport::TiffHandle tif = tiffsupport::OpenTiff(target.TemporaryPath(), "w");
        if (!tif)
            return 0;
        TIFF* t = tif.get();
        const QByteArray software = QByteArray("Pardeel - ") + kMakerAddress;
        TIFFSetField(t, TIFFTAG_XRESOLUTION, resolution);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, resolution);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_SOFTWARE, software.constData());
        std::vector<uint16_t> map[3];
        switch (compression) {
            case COMPRESSION_CCITTFAX3:
            case COMPRESSION_CCITTFAX4:
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
                // libtiff works out the default strip size from the width, bits and samples, so
                // those tags have to be set before this call.
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
                TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
                TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
                // libtiff knows the fax option tags only once the fax compression is set, so they
                // follow it; the same order holds for the predictor and the JPEG quality below.
                if (compression == COMPRESSION_CCITTFAX3)
                    TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
                else
                    TIFFSetField(t, TIFFTAG_GROUP4OPTIONS, 0);
                TIFFSetField(t, TIFFTAG_FAXMODE, FAXMODE_CLASSF);
                TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
                break;
            case COMPRESSION_LZW:
            case COMPRESSION_ADOBE_DEFLATE:
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
                if (photometric == PHOTOMETRIC_PALETTE) {
                    const size_t entries = size_t(1) << bits;
                    for (int c = 0; c < 3; ++c) {
                        map[c].resize(entries);
                        // TIFF colour maps hold 16-bit values; 257 maps 0..255 exactly onto
                        // 0..65535, for example 128 to 32896.
                        for (size_t i = 0; i < entries; ++i)
                            map[c][i] = static_cast<uint16_t>(info.palette[i * 3 + c] * 257);
                    }
                    TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
                }
                TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
                // Horizontal differencing works on whole bytes only.
                if (bits >= 8)
                    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
                break;
            case COMPRESSION_JPEG:
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
                TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
                // The quality is clamped, so 0 becomes 1 and 150 becomes 100.
                TIFFSetField(t, TIFFTAG_JPEGQUALITY, std::max(1, std::min(100, jpegQuality)));
                TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
                // Asked for after the compression is set, because libtiff's JPEG codec fits the
                // strip height to its block size.
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
                break;
            default:
                // Other codes leave the image uncompressed with its own layout.
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
                if (photometric == PHOTOMETRIC_PALETTE) {
                    const size_t entries = size_t(1) << bits;
                    for (int c = 0; c < 3; ++c) {
                        map[c].resize(entries);
                        for (size_t i = 0; i < entries; ++i)
                            map[c][i] = static_cast<uint16_t>(info.palette[i * 3 + c] * 257);
                    }
                    TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
                }
                break;
        }
        // Stops at the first row that fails; the directory is then not written and the target not
        // committed.
        for (uint32_t r = 0; r < height && ok; ++r)
            ok = TIFFWriteScanline(t, rows[r].data(), r, 0) == 1;
        ok = ok && TIFFWriteDirectory(t) == 1;
        // Ownership leaves the handle before the explicit close, so the file is closed once, and
        // before Commit puts it in the target's place.
        TIFF* raw = tif.release();
        TIFFClose(raw);
    }
    if (ok)
        target.Commit();
    return 0;
}
