/*
 * Builds small TIFF files from in-memory descriptions and examines PDF output for the tests.
 * WriteTiff turns each ImageSpec into one directory: it sets the tags, packs the rows through
 * PackRow, then cuts them into tiles or strips. On the PDF side, QpdfCheck and RenderPage start
 * command-line programs through RunTool, so qpdf and pdftoppm must be installed, while MediaBoxes
 * scans raw bytes itself. No state is kept between calls, and failures come back as return values.
 */
#include "tifffixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

namespace tifffixtures {

namespace {

// The packed samples of one row.
std::vector<uint8_t> PackRow(const ImageSpec& spec, uint32_t y, int plane) {
    const uint16_t samples = plane >= 0 ? 1 : spec.samplesPerPixel;
    const size_t bits = size_t(spec.width) * samples * spec.bitsPerSample;
    // Rounded up to whole bytes, so 10 one-bit pixels take 2. It must start as zeros because the
    // sub-byte branch ORs its bits in.
    std::vector<uint8_t> row((bits + 7) / 8, 0);
    std::vector<uint8_t> pixel(spec.samplesPerPixel, 0);
    size_t bitPos = 0;
    for (uint32_t x = 0; x < spec.width; ++x) {
        // Samples the callback leaves alone become 0 instead of keeping the previous pixel's
        // values.
        std::fill(pixel.begin(), pixel.end(), 0);
        if (spec.pixel)
            spec.pixel(x, y, pixel.data());
        for (uint16_t s = 0; s < samples; ++s) {
            const uint8_t value = pixel[plane >= 0 ? plane : s];
            if (spec.bitsPerSample == 8) {
                row[bitPos / 8] = value;
            } else if (spec.bitsPerSample == 16) {
                // Multiplying by 257 repeats the byte, so 255 becomes 65535. The copy keeps host
                // byte order, which libtiff expects in its buffers.
                const uint16_t wide = static_cast<uint16_t>(value * 257);
                std::memcpy(&row[bitPos / 8], &wide, 2);
            } else {
                // Meant for depths 1, 2 and 4, whose samples never straddle a byte. At 4 bits the
                // value 160 becomes 10, shifted by 4 at even positions and by 0 at odd ones.
                const uint32_t v = value >> (8 - spec.bitsPerSample);
                const size_t shift = 8 - spec.bitsPerSample - bitPos % 8;
                row[bitPos / 8] |= static_cast<uint8_t>(v << shift);
            }
            bitPos += spec.bitsPerSample;
        }
    }
    return row;
}

}  // namespace

// Halves round down, so width 5 has columns 0 and 1 on the left. Reduced to 2 bits by PackRow, the
// four values are still distinct: 0, 1, 2, 3.
uint8_t QuadrantValue(uint32_t x, uint32_t y, uint32_t width, uint32_t length) {
    const bool right = x >= width / 2;
    const bool bottom = y >= length / 2;
    return static_cast<uint8_t>((bottom ? 160 : 0) + (right ? 80 : 0));
}

bool WriteTiff(const QString& path, const std::vector<ImageSpec>& directories) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    bool ok = true;
    for (const ImageSpec& spec : directories) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.length);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bitsPerSample);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.samplesPerPixel);
        // Comes before the JPEG colour mode and the predictor, because libtiff knows those tags
        // only once the codec that owns them is selected.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.jpegYCbCr ? PHOTOMETRIC_YCBCR : spec.photometric);
        if (spec.compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, spec.planarConfig);
        if (spec.orientation)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, spec.orientation);
        if (spec.fillOrder)
            TIFFSetField(tif, TIFFTAG_FILLORDER, spec.fillOrder);
        if (spec.predictor)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, spec.predictor);
        if (spec.xResolution > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, spec.xResolution);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, spec.yResolution);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, spec.resolutionUnit);
        }
        if (spec.pageNumber >= 0)
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(spec.pageNumber), uint16_t(0));
        if (spec.subfileType >= 0)
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(spec.subfileType));
        if (!spec.extraSamples.empty())
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(spec.extraSamples.size()),
                         spec.extraSamples.data());
        if (!spec.colourMap.empty()) {
            // Entries per channel. libtiff reads 2^bitsPerSample entries from each table, so a
            // 4-bit image needs 48 values here, giving n = 16.
            const size_t n = spec.colourMap.size() / 3;
            TIFFSetField(tif, TIFFTAG_COLORMAP, spec.colourMap.data(), spec.colourMap.data() + n,
                         spec.colourMap.data() + 2 * n);
        }
        if (spec.sampleFormat)
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, spec.sampleFormat);
        if (!spec.description.isEmpty())
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, spec.description.constData());
        // Runs after the tags above so it can override them, and before any pixel data, when
        // libtiff still accepts layout changes.
        if (spec.extraTags)
            spec.extraTags(tif);

        const int planes = spec.planarConfig == PLANARCONFIG_SEPARATE ? spec.samplesPerPixel : 1;
        std::vector<std::vector<std::vector<uint8_t>>> rows(planes);
        for (int p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < spec.length; ++y)
                rows[p].push_back(PackRow(spec, y, planes > 1 ? p : -1));

        if (spec.tileWidth) {
            // Both sides must be multiples of 16 and set before the size queries below, which are
            // computed from them.
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, spec.tileWidth);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, spec.tileLength);
            const tmsize_t tileRow = TIFFTileRowSize(tif);
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
            const size_t pixelBits = size_t(planes > 1 ? 1 : spec.samplesPerPixel) * spec.bitsPerSample;
            for (uint32_t ty = 0; ty < spec.length; ty += spec.tileLength)
                for (uint32_t tx = 0; tx < spec.width; tx += spec.tileWidth)
                    for (int p = 0; p < planes; ++p) {
                        // Edge tiles are padded with zeros; without this they would carry pixels
                        // of the previous tile.
                        std::fill(tile.begin(), tile.end(), 0);
                        for (uint32_t r = 0; r < spec.tileLength && ty + r < spec.length; ++r) {
                            const std::vector<uint8_t>& row = rows[p][ty + r];
                            const size_t offset = tx * pixelBits / 8;
                            // Stops at the end of the row: 40 grey 8-bit pixels in 16-wide tiles
                            // leave min(16, 40 - 32) = 8 bytes for the last tile.
                            const size_t n = std::min<size_t>(tileRow, row.size() - offset);
                            std::memcpy(tile.data() + r * tileRow, row.data() + offset, n);
                        }
                        ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, uint16_t(p)) >= 0;
                    }
        } else {
            const uint32_t rowsPerStrip = spec.rowsPerStrip ? spec.rowsPerStrip : spec.length;
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
            // Rounded up: 20 rows at 8 per strip make 3 strips, the last with 4 rows.
            const uint32_t stripsPerPlane = (spec.length + rowsPerStrip - 1) / rowsPerStrip;
            for (int p = 0; p < planes; ++p)
                for (uint32_t s = 0; s < stripsPerPlane; ++s) {
                    std::vector<uint8_t> strip;
                    for (uint32_t y = s * rowsPerStrip; y < std::min(spec.length, (s + 1) * rowsPerStrip);
                         ++y)
                        strip.insert(strip.end(), rows[p][y].begin(), rows[p][y].end());
                    // Strip numbers run on through the planes: with 3 strips per plane, strip 2 of
                    // plane 1 is number 5.
                    ok = ok && TIFFWriteEncodedStrip(tif, p * stripsPerPlane + s, strip.data(),
                                                     static_cast<tmsize_t>(strip.size())) >= 0;
                }
        }
        // Finishes this directory and starts an empty one, so tags don't carry over to the next
        // spec.
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

// Blocks for up to two minutes. A failed start, a timeout and a crash all give -1; in the first
// two cases the output argument is left untouched.
int RunTool(const QString& program, const QStringList& arguments, QByteArray* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool QpdfCheck(const QString& pdfPath, QByteArray* report) {
    QByteArray output;
    const int code = RunTool("qpdf", {"--check", pdfPath}, &output);
    if (report)
        *report = output;
    // The report is filled before the verdict, so a failing test can still show what qpdf said.
    return code == 0 && output.contains("No syntax or stream encoding errors found");
}

QImage RenderPage(const QString& pdfPath, int page, int dpi) {
    QTemporaryDir dir;
    // With -singlefile pdftoppm appends only ".png" to this base, without a page number. The image
    // is loaded before the directory is deleted on return; failure gives a null image.
    const QString base = dir.filePath("page");
    if (RunTool("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                             QString::number(page), "-singlefile", "-png", pdfPath, base}) != 0)
        return {};
    return QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
}

// A plain text search: it finds only uncompressed entries spelled exactly like the search string,
// in the order of their bytes in the file.
QStringList MediaBoxes(const QByteArray& pdf) {
    QStringList boxes;
    int pos = 0;
    while ((pos = pdf.indexOf("/MediaBox [", pos)) >= 0) {
        pos += 11;
        const int end = pdf.indexOf(']', pos);
        if (end < 0)
            break;
        boxes << QString::fromLatin1(pdf.mid(pos, end - pos)).trimmed();
        pos = end;
    }
    return boxes;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace tifffixtures
