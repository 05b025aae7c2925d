/*
 * Tests ConvertBmpToTiff from file to file: bitmaps are assembled byte by byte, converted, and the
 * resulting TIFF is read back through libtiff. MakeBmp and WriteFile produce the input, and
 * ReadTiff gathers tags and decoded scanlines into a TiffContents that is compared with expected
 * bytes. The slots ending in _data supply parameter rows to the tests of the same name. The tests
 * share one temporary directory, so file names have to differ between cases, except in
 * refusedInput, which reuses one output path to see whether it gets created or changed.
 */
#include <QtTest>

#include "convert/tiff/bmptotiff.h"
#include "tifffixtures.h"

#include <tiffio.h>

#include <cstring>

using namespace tifffixtures;

namespace {

// Stores the low byte first whatever the host's byte order, as BMP requires: 0x7C00 becomes 00 7C.
// The array must already reach past the written bytes.
void Put16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A BMP with the information header. `rows` are the image's rows top first, in the BMP's
// own pixel layout (blue, green, red for 24 bits; packed indices for palette images);
// `height` < 0 stores them top-down.
QByteArray MakeBmp(int width,
                   int height,
                   int bits,
                   const std::vector<QByteArray>& rows,
                   const std::vector<QRgb>& palette = {},
                   uint32_t compression = 0,
                   const QByteArray& rle = {}) {
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, which gives
    // 12 bytes, 9 of pixels and 3 of padding.
    const int rowSize = ((width * bits + 31) / 32) * 4;
    const int paletteBytes = int(palette.size()) * 4;
    // 14 bytes of file header and 40 of information header come first, then 4 bytes per palette
    // entry; three colours put the pixels at 66.
    const int dataOffset = 54 + paletteBytes;
    const int dataSize = compression ? rle.size() : rowSize * std::abs(height);
    // Zero filling covers the header fields not set below, the fourth byte of each palette entry
    // and the row padding.
    QByteArray b(dataOffset + dataSize, '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, uint32_t(dataOffset));
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(width));
    // A negative height goes through as two's complement, so -2 is stored as FE FF FF FF, which
    // marks a top-down image.
    Put32(b, 22, uint32_t(height));
    Put16(b, 26, 1);
    Put16(b, 28, uint16_t(bits));
    Put32(b, 30, compression);
    Put32(b, 46, uint32_t(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
        b[int(54 + i * 4)] = char(qBlue(palette[i]));
        b[int(54 + i * 4 + 1)] = char(qGreen(palette[i]));
        b[int(54 + i * 4 + 2)] = char(qRed(palette[i]));
    }
    // Run-length data is taken as it stands, in its own stored order, and `rows` is ignored.
    if (compression) {
        b.replace(dataOffset, rle.size(), rle);
        return b;
    }
    const int h = std::abs(height);
    for (int r = 0; r < h; ++r) {
        // Bottom-up files hold the last row first: with height 2, image row 0 goes to slot 1. A
        // row must not be longer than rowSize, or it would run into its neighbour.
        const int stored = height > 0 ? h - 1 - r : r;
        b.replace(dataOffset + stored * rowSize, rows[size_t(r)].size(), rows[size_t(r)]);
    }
    return b;
}

// Replaces an existing file. The file object closes on return, so the bytes are on disk before the
// converter opens the path.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What ReadTiff found. If the file didn't open, `opened` stays false and the other fields keep
// their initial values; `rows` is shorter than `length` when a scanline fails to decode.
struct TiffContents {
    bool opened = false;
    uint32_t width = 0, length = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, predictor = 0, unit = 0;
    float xres = 0;
    bool hasColourMap = false;
    // Only the red table of the colour map, with 2^bits entries of 16 bits; empty without a map.
    std::vector<uint16_t> red;
    QByteArray software;
    std::vector<QByteArray> rows;  // decoded scanlines
    int directories = 0;
};

TiffContents ReadTiff(const QString& path) {
    TiffContents c;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return c;
    c.opened = true;
    c.directories = TIFFNumberOfDirectories(tif);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &c.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &c.length);
    // The Defaulted variants supply the TIFF default when a tag is absent, whereas plain
    // TIFFGetField leaves the zero set in TiffContents.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &c.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &c.samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &c.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &c.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &c.predictor);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &c.xres);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &c.unit);
    // The string belongs to the TIFF handle, so it is copied before TIFFClose. The same holds for
    // the colour map below.
    char* software = nullptr;
    if (TIFFGetField(tif, TIFFTAG_SOFTWARE, &software))
        c.software = software;
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    c.hasColourMap = TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 1;
    if (c.hasColourMap)
        c.red.assign(r, r + (1u << c.bits));
    // Makes the decoder deliver RGB even from YCbCr data. It has to precede TIFFScanlineSize,
    // whose result can depend on this mode.
    if (c.compression == COMPRESSION_JPEG)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    QByteArray row(int(TIFFScanlineSize(tif)), '\0');
    for (uint32_t y = 0; y < c.length; ++y) {
        // Scanlines are read in order from 0, as compressed strips need; the first failure ends
        // the loop.
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            break;
        // The stored copy shares its bytes with `row` until the next row.data() detaches them, so
        // later reads don't overwrite scanlines already kept.
        c.rows.push_back(row);
    }
    TIFFClose(tif);
    return c;
}

}  // namespace

class BmpToTiffTest : public QObject {
    Q_OBJECT

private slots:
    void trueColour_data();
    void trueColour();
    void bilevelFax_data();
    void bilevelFax();
    void paletteLzwAndZip();
    void otherDepths();
    void runLengthFourAndCoreHeader();
    void refusedInput();

private:
    // Lives as long as the test object, then removes itself along with all the files the tests
    // made.
    QTemporaryDir m_dir;
};

void BmpToTiffTest::trueColour_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("compression");
    // Three codecs times two row orders give six cases. The sign of the height alone selects the
    // order, and both orders describe the same picture.
    for (int compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_JPEG}) {
        QTest::newRow(qPrintable(QString("bottom-up %1").arg(compression))) << 2 << compression;
        QTest::newRow(qPrintable(QString("top-down %1").arg(compression))) << -2 << compression;
    }
}

void BmpToTiffTest::trueColour() {
    QFETCH(int, height);
    QFETCH(int, compression);
    // 3 x 2 pixels; BMP rows hold blue, green, red.
    const std::vector<QByteArray> bgr = {QByteArray("\x00\x00\xff\x00\xff\x00\xff\x00\x00", 9),
                                         QByteArray("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9)};
    // The same pixels with blue and red swapped, so 10 20 30 becomes 30 20 10. The explicit length
    // 9 is needed because zero bytes would end a C string early.
    const std::vector<QByteArray> rgb = {QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff", 9),
                                         QByteArray("\x30\x20\x10\x60\x50\x40\x90\x80\x70", 9)};
    const QString bmp = m_dir.filePath(QString("rgb%1_%2.bmp").arg(height).arg(compression));
    const QString tiff = m_dir.filePath(QString("rgb%1_%2.tif").arg(height).arg(compression));
    QVERIFY(WriteFile(bmp, MakeBmp(3, height, 24, bgr)));
    // A result of 0 doesn't prove that a TIFF was written, since refusedInput gets 0 for rejected
    // bitmaps too; hence the file is read back. The last argument must return as the X resolution,
    // in dots per inch.
    QCOMPARE(ConvertBmpToTiff(bmp, tiff, uint16_t(compression), 90, 150.0f), 0);
    const TiffContents c = ReadTiff(tiff);
    QVERIFY(c.opened);
    QCOMPARE(c.width, 3u);
    QCOMPARE(c.length, 2u);
    QCOMPARE(c.samples, uint16_t(3));
    QCOMPARE(c.bits, uint16_t(8));
    QCOMPARE(c.photometric, uint16_t(PHOTOMETRIC_RGB));
    QCOMPARE(c.compression, uint16_t(compression));
    QCOMPARE(c.xres, 150.0f);
    QCOMPARE(c.unit, uint16_t(RESUNIT_INCH));
    QCOMPARE(c.software, QByteArray("Pardeel - https://www.tolvane.com"));
    QCOMPARE(int(c.rows.size()), 2);
    if (compression == COMPRESSION_JPEG)
        return;  // lossy: only the layout is checked
    QCOMPARE(c.predictor, uint16_t(PREDICTOR_HORIZONTAL));
    // The decoder has already undone the horizontal predictor, so these are plain RGB bytes. Row 0
    // must be the top row for both signs of the height.
    QCOMPARE(c.rows[0], rgb[0]);
    QCOMPARE(c.rows[1], rgb[1]);
}

void BmpToTiffTest::bilevelFax_data() {
    QTest::addColumn<int>("compression");
    QTest::addColumn<bool>("blackFirst");
    QTest::newRow("G4, palette black then white") << int(COMPRESSION_CCITTFAX4) << true;
    QTest::newRow("G4, palette white then black") << int(COMPRESSION_CCITTFAX4) << false;
    QTest::newRow("G3") << int(COMPRESSION_CCITTFAX3) << true;
}

void BmpToTiffTest::bilevelFax() {
    QFETCH(int, compression);
    QFETCH(bool, blackFirst);
    // 16 x 3: left half black.
    const char black = blackFirst ? '\x00' : '\xff';
    // Pixel bits and palette flip together: black first stores 00 FF, white first stores FF 00.
    // Both draw the same picture, so code that ignored the palette would fail one of the two G4
    // cases.
    const char white = blackFirst ? '\xff' : '\x00';
    const QByteArray row = QByteArray(1, black) + QByteArray(1, white);
    const std::vector<QRgb> palette = blackFirst ? std::vector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                                 : std::vector<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)};
    const QString bmp = m_dir.filePath(QString("mono%1%2.bmp").arg(compression).arg(blackFirst));
    const QString tiff = m_dir.filePath(QString("mono%1%2.tif").arg(compression).arg(blackFirst));
    QVERIFY(WriteFile(bmp, MakeBmp(16, 3, 1, {row, row, row}, palette)));
    QCOMPARE(ConvertBmpToTiff(bmp, tiff, uint16_t(compression), 80, 200.0f), 0);
    const TiffContents c = ReadTiff(tiff);
    QVERIFY(c.opened);
    QCOMPARE(c.compression, uint16_t(compression));
    QCOMPARE(c.photometric, uint16_t(PHOTOMETRIC_MINISWHITE));
    // The photometric tag alone says which bit is black, so no palette may be left in the file.
    QVERIFY(!c.hasColourMap);
    QCOMPARE(c.bits, uint16_t(1));
    QCOMPARE(int(c.rows.size()), 3);
    // One expectation serves both palette orders, because the converter has to normalise them to
    // the same bits.
    for (const QByteArray& r : c.rows)
        QCOMPARE(r, QByteArray("\xff\x00", 2));  // min-is-white: set bits are black
}

void BmpToTiffTest::paletteLzwAndZip() {
    // 4 x 2, 8-bit palette of three colours.
    const std::vector<QRgb> palette = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    // Each pixel is one byte of palette index, and a width of 4 needs no row padding.
    const std::vector<QByteArray> rows = {QByteArray("\x00\x01\x02\x00", 4),
                                          QByteArray("\x02\x02\x01\x00", 4)};
    const QString bmp = m_dir.filePath("palette.bmp");
    QVERIFY(WriteFile(bmp, MakeBmp(4, 2, 8, rows, palette)));
    TiffContents results[2];
    const uint16_t codes[2] = {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE};
    for (int i = 0; i < 2; ++i) {
        const QString tiff = m_dir.filePath(QString("palette%1.tif").arg(i));
        QCOMPARE(ConvertBmpToTiff(bmp, tiff, codes[i], 80, 96.0f), 0);
        results[i] = ReadTiff(tiff);
        QVERIFY(results[i].opened);
        QCOMPARE(results[i].compression, codes[i]);
        QCOMPARE(results[i].photometric, uint16_t(PHOTOMETRIC_PALETTE));
        QCOMPARE(results[i].predictor, uint16_t(PREDICTOR_HORIZONTAL));
        QVERIFY(results[i].hasColourMap);
        // BMP palettes have 8 bits per channel and TIFF colour maps 16, so 255 has to be scaled to
        // 65535. Entry 0 is red and entry 1 green, hence 65535 and then 0.
        QCOMPARE(results[i].red[0], uint16_t(65535));
        QCOMPARE(results[i].red[1], uint16_t(0));
        // Indices must come through unchanged rather than being expanded to RGB.
        QCOMPARE(results[i].rows[0], rows[0]);
        QCOMPARE(results[i].rows[1], rows[1]);
    }
    QCOMPARE(results[0].red, results[1].red);
}

void BmpToTiffTest::otherDepths() {
    // 32-bit pixels (blue, green, red, unused) and 16-bit 5-5-5 pixels become 8-bit RGB.
    const QString bmp32 = m_dir.filePath("deep.bmp");
    const QString tiff32 = m_dir.filePath("deep.tif");
    QVERIFY(WriteFile(bmp32, MakeBmp(2, 1, 32, {QByteArray("\x01\x02\x03\x00\x04\x05\x06\x00", 8)})));
    QCOMPARE(ConvertBmpToTiff(bmp32, tiff32, COMPRESSION_LZW, 80, 96.0f), 0);
    TiffContents c = ReadTiff(tiff32);
    QCOMPARE(c.samples, uint16_t(3));
    // Each group of four loses its last byte and is reversed: 01 02 03 00 becomes 03 02 01.
    QCOMPARE(c.rows.at(0), QByteArray("\x03\x02\x01\x06\x05\x04", 6));

    const QString bmp16 = m_dir.filePath("high.bmp");
    const QString tiff16 = m_dir.filePath("high.tif");
    // red 0x7C00, green 0x03E0
    QVERIFY(WriteFile(bmp16, MakeBmp(2, 1, 16, {QByteArray("\x00\x7c\xe0\x03", 4)})));
    QCOMPARE(ConvertBmpToTiff(bmp16, tiff16, COMPRESSION_LZW, 80, 96.0f), 0);
    c = ReadTiff(tiff16);
    QCOMPARE(c.bits, uint16_t(8));
    // Five-bit channels must reach full scale: 31 becomes FF, where a mere shift left by 3 would
    // give F8.
    QCOMPARE(c.rows.at(0), QByteArray("\xff\x00\x00\x00\xff\x00", 6));

    // Run-length 8: row 0 (bottom) "1 1 2 2", row 1 "3 3 3 3".
    const QByteArray rle("\x02\x01\x02\x02\x00\x00\x04\x03\x00\x01", 10);
    const QString bmpRle = m_dir.filePath("rle.bmp");
    const QString tiffRle = m_dir.filePath("rle.tif");
    // The colours don't matter because only indices are compared, but four entries are needed for
    // index 3 to exist.
    std::vector<QRgb> palette(4, qRgb(0, 0, 0));
    QVERIFY(WriteFile(bmpRle, MakeBmp(4, 2, 8, {}, palette, 1, rle)));
    QCOMPARE(ConvertBmpToTiff(bmpRle, tiffRle, COMPRESSION_LZW, 80, 96.0f), 0);
    c = ReadTiff(tiffRle);
    QCOMPARE(int(c.rows.size()), 2);
    // The data decodes bottom row first: 02 01 and 02 02 are the pairs of 1s and 2s, 00 00 ends
    // the line, 04 03 is the run of 3s and 00 01 ends the bitmap. The second decoded line is
    // therefore the top TIFF row.
    QCOMPARE(c.rows[0], QByteArray("\x03\x03\x03\x03", 4));
    QCOMPARE(c.rows[1], QByteArray("\x01\x01\x02\x02", 4));
}

void BmpToTiffTest::runLengthFourAndCoreHeader() {
    // Run-length 4, 6 x 1: a run of 3 pixels alternating 1 and 2, then a literal run 3, 4, 5.
    const QByteArray rle("\x03\x12\x00\x03\x34\x50\x00\x01", 8);
    std::vector<QRgb> palette(16, qRgb(0, 0, 0));
    const QString bmp = m_dir.filePath("rle4.bmp");
    const QString tiff = m_dir.filePath("rle4.tif");
    QVERIFY(WriteFile(bmp, MakeBmp(6, 1, 4, {}, palette, 2, rle)));
    QCOMPARE(ConvertBmpToTiff(bmp, tiff, COMPRESSION_LZW, 80, 96.0f), 0);
    TiffContents c = ReadTiff(tiff);
    QCOMPARE(c.bits, uint16_t(4));
    // 03 12 gives 1 2 1, and 00 03 34 50 gives 3 4 5 with one filler nibble. The literal run
    // begins in the middle of a byte, so the second byte, 13, mixes both runs.
    QCOMPARE(c.rows.at(0), QByteArray("\x12\x13\x45", 3));

    // The 12-byte core header with 3-byte palette entries.
    QByteArray core(26 + 6 + 4, '\0');
    // Assembled by hand because MakeBmp writes only the 40-byte header. The size is 14 + 12 header
    // bytes, two 3-byte palette entries and one row padded to 4 bytes, so the pixels start at 32.
    core[0] = 'B';
    core[1] = 'M';
    Put32(core, 2, uint32_t(core.size()));
    Put32(core, 10, 32);
    Put32(core, 14, 12);
    // Width and height take 16 bits each in this header, against 32 in the one MakeBmp writes.
    Put16(core, 18, 3);  // width
    Put16(core, 20, 1);  // height
    Put16(core, 22, 1);
    Put16(core, 24, 1);  // bits
    core[26] = '\x00';   // entry 0: blue, green, red
    core[27] = '\x00';
    core[28] = '\xff';
    core[29] = '\xff';
    core[30] = '\xff';
    core[31] = '\xff';
    core[32] = '\x40';  // pixels 0 1 0
    const QString coreBmp = m_dir.filePath("core.bmp");
    const QString coreTiff = m_dir.filePath("core.tif");
    QVERIFY(WriteFile(coreBmp, core));
    QCOMPARE(ConvertBmpToTiff(coreBmp, coreTiff, COMPRESSION_ADOBE_DEFLATE, 80, 96.0f), 0);
    c = ReadTiff(coreTiff);
    QVERIFY(c.hasColourMap);
    // Red is the third byte of entry 0, so reading the entry as red, green, blue would give 0
    // here.
    QCOMPARE(c.red.at(0), uint16_t(65535));
    QCOMPARE(c.rows.at(0), QByteArray("\x40", 1));
}

void BmpToTiffTest::refusedInput() {
    const QString tiff = m_dir.filePath("refused.tif");
    // A source that can't be found gives -1, while the rejected bitmaps below give 0. In either
    // case no output file may appear.
    QCOMPARE(ConvertBmpToTiff(m_dir.filePath("missing.bmp"), tiff, COMPRESSION_LZW, 80, 96.0f), -1);
    QVERIFY(!QFile::exists(tiff));

    const QString twoBit = m_dir.filePath("two.bmp");
    // Two bits per pixel is a depth the converter turns down, although header, palette and the row
    // 0 1 2 3 are well formed.
    QVERIFY(WriteFile(twoBit, MakeBmp(4, 1, 2, {QByteArray("\x1b", 1)}, {0, 0, 0, 0})));
    QCOMPARE(ConvertBmpToTiff(twoBit, tiff, COMPRESSION_LZW, 80, 96.0f), 0);
    QVERIFY(!QFile::exists(tiff));

    const QString notBmp = m_dir.filePath("not.bmp");
    QVERIFY(WriteFile(notBmp, QByteArray("PK\x03\x04 not a bitmap at all, just some bytes")));
    QCOMPARE(ConvertBmpToTiff(notBmp, tiff, COMPRESSION_LZW, 80, 96.0f), 0);
    QVERIFY(!QFile::exists(tiff));

    // Rows missing from the end of the file: no TIFF, and an older one stays as it was.
    QVERIFY(WriteFile(tiff, "keep"));
    const QByteArray whole = MakeBmp(3, 2, 24, {QByteArray(9, '\x10'), QByteArray(9, '\x20')});
    const QString truncated = m_dir.filePath("truncated.bmp");
    // The whole file has 54 + 24 = 78 bytes. Dropping 6 takes the 3 padding bytes and a full pixel
    // of the last stored row; dropping 3 would cost only padding.
    QVERIFY(WriteFile(truncated, whole.left(whole.size() - 6)));
    QCOMPARE(ConvertBmpToTiff(truncated, tiff, COMPRESSION_LZW, 80, 96.0f), 0);
    QCOMPARE(ReadAll(tiff), QByteArray("keep"));
    // Fax coding of a colour image is refused.
    const QString colour = m_dir.filePath("colour.bmp");
    QVERIFY(WriteFile(colour, whole));
    QCOMPARE(ConvertBmpToTiff(colour, tiff, COMPRESSION_CCITTFAX4, 80, 96.0f), 0);
    QCOMPARE(ReadAll(tiff), QByteArray("keep"));
    // No hidden file named after the output may remain after the failed conversions. QDir::Hidden
    // is needed because names starting with a dot are otherwise left out on Unix.
    QCOMPARE(QDir(m_dir.path()).entryList({".refused*"}, QDir::Hidden | QDir::Files), QStringList());
}

// Runs with a core application only, so no display is needed; the QRgb helpers work without a GUI
// application.
QTEST_GUILESS_MAIN(BmpToTiffTest)
#include "tst_bmptotiff.moc"
