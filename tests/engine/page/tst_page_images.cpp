// The image loader: sample depths, decode arrays, colour spaces, image masks, colour-key,
// stencil and soft masks with Matte, and the bounds on sizes; bitmap operations.
#include <QtTest>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_image.h"
#include "engine/parser/filters/fx_filters.h"
#include "tests/engine/page/colortestutil.h"
#include "tests/engine/page/pagetestutil.h"

namespace {

// A fixture's stream data: the bytes as given, or Flate-encoded after a "flate:" prefix.
std::string StreamBytes(const QByteArray& data) {
    // toStdString copies the full length, so zero bytes inside the fixture data survive.
    std::string bytes = data.toStdString();
    // A row can thus declare /Filter /FlateDecode and still list its raw samples readably. The
    // prefix is a test convention and must be cut off before encoding, or its letters would be
    // decoded as samples.
    if (data.startsWith("flate:")) {
        // The 6 is the length of "flate:". The temporary substring lives until the end of this
        // statement, long enough for the encoder to read it.
        auto enc = FX_FlateEncode(FX_ByteSpan(bytes.substr(6)));
        bytes.assign(enc.begin(), enc.end());
    }
    return bytes;
}

// Sample (x, y) of packed rows, 0 past the end of the data.
uint32_t PackedSample(const QByteArray& data, int pitch, int bpc, int x, int y) {
    // The products are widened to 64 bits before multiplying, so a large x or y cannot overflow
    // int.
    const int64_t bit = int64_t(x) * bpc;
    const int64_t pos = int64_t(y) * pitch + bit / 8;
    if (pos >= data.size())
        return 0;
    // Samples are packed from the high bit down. For bpc 2 and x 1 the bit offset is 2, the shift
    // is 8 - 2 - 2 = 4, and byte 0x1b (00 01 10 11) gives 1. This holds for depths 1, 2, 4 and 8,
    // where a sample stays within one byte; at 16 the shift would be negative.
    return (uint8_t(data[int(pos)]) >> (8 - bpc - int(bit % 8))) & ((1u << bpc) - 1);
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name without the suffix, which then runs once per
// row. The two names must stay in step, and each QFETCH must match a column in name and type.
class TestImages : public QObject {
    Q_OBJECT
private slots:
    void pixels_data();
    void pixels();
    void reducedSamples_data();
    void reducedSamples();
    void packedRowsSampleBySample_data();
    void packedRowsSampleBySample();
    void reducedImageMask_data();
    void reducedImageMask();
    void reducedSoftMaskAveraged();
    void softMaskLevels_data();
    void softMaskLevels();
    void imageMask();
    void colorKeyMask();
    void stencilMask_data();
    void stencilMask();
    void stencilMaskRows_data();
    void stencilMaskRows();
    void softMaskWithMatte_data();
    void softMaskWithMatte();
    void softMaskFinerThanImage_data();
    void softMaskFinerThanImage();
    void dctCmykAndJpxFromCodecs();
    void cmykJpegSamplesAsStored_data();
    void cmykJpegSamplesAsStored();
    void sixteenBitThroughProfile();
    void refusedSizes_data();
    void refusedSizes();
    void inlineImageFromContent();
    void bitmapOperations();
    void setImageRoundTrips_data();
    void setImageRoundTrips();
    void setJpegImage();
    void ccittG4Writer();
};

// Each row gives the image dictionary entries, the stream bytes and the pixels they must load to.
// QByteArray is given an explicit length because most of the data holds zero bytes, which would
// otherwise end the string.
void TestImages::pixels_data() {
    QTest::addColumn<QString>("dict");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVector<uint>>("expected");  // ARGB of each pixel, row by row
    QTest::newRow("8-bit gray") << "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
                                << QByteArray("\x00\xff", 2) << QVector<uint>{0xFF000000, 0xFFFFFFFF};
    // Each row of samples starts on a new byte. 0xa0 is 101 and 0x40 is 010 in their top three
    // bits; the five low bits of each byte are padding and must be skipped.
    QTest::newRow("1-bit gray, rows padded")
        << "/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1" << QByteArray("\xa0\x40", 2)
        << QVector<uint>{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000};
    QTest::newRow("1-bit gray, Decode [1 0]")
        << "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]"
        << QByteArray("\x80", 1) << QVector<uint>{0xFF000000, 0xFFFFFFFF};
    // 0x1b holds the samples 0, 1, 2 and 3, which scale by 255 / 3 = 85 to 0, 0x55, 0xAA and 0xFF.
    QTest::newRow("2-bit gray") << "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2"
                                << QByteArray("\x1b", 1)
                                << QVector<uint>{0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF};
    // Three 4-bit samples fill a byte and a half. 8 scales to 8 * 17 = 136 = 0x88, and the last
    // four bits are padding.
    QTest::newRow("4-bit rgb") << "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4"
                               << QByteArray("\xf0\x80", 2) << QVector<uint>{0xFFFF0088};
    // Samples are stored high byte first: 0x8000 is 32768 / 65535 of full scale, which comes to
    // 0x80 in 8 bits.
    QTest::newRow("16-bit rgb") << "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16"
                                << QByteArray("\xff\xff\x00\x00\x80\x00", 6) << QVector<uint>{0xFFFF0080};
    QTest::newRow("cmyk") << "/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8"
                          << QByteArray("\x00\xff\xff\x00", 4) << QVector<uint>{0xFFFF0000};
    // Black is added to each ink and the sum is capped before it is taken from 255. The first
    // pixel gives red 255 - min(255, 128 + 128) = 0, green 255 - 128 = 127 = 0x7F and blue 255 -
    // (64 + 128) = 63 = 0x3F.
    QTest::newRow("cmyk black adds to each colourant")
        << "/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8"
        << QByteArray("\x80\x00\x40\x80\x00\x00\x00\xff", 8) << QVector<uint>{0xFF007F3F, 0xFF000000};
    QTest::newRow("indexed 4-bit") << "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] "
                                      "/BitsPerComponent 4"
                                   << QByteArray("\x01", 1) << QVector<uint>{0xFFFF0000, 0xFF00FF00};
    // Decode acts on the index before the palette lookup: sample 0 becomes index 1, which is
    // green.
    QTest::newRow("indexed with Decode [1 0]") << "/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 "
                                                  "<ff000000ff00>] /BitsPerComponent 1 /Decode [1 0]"
                                               << QByteArray("\x00", 1) << QVector<uint>{0xFF00FF00};
    // One byte serves a 2x2 image. Data that ends early is accepted, and the three missing samples
    // read as 0, which is black in gray.
    QTest::newRow("short data padded with zeros")
        << "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8" << QByteArray("\xff", 1)
        << QVector<uint>{0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000};
    QTest::newRow("missing colour space is gray")
        << "/Width 1 /Height 1 /BitsPerComponent 8" << QByteArray("\x80", 1) << QVector<uint>{0xFF808080};
    // The length of 8 counts the six letters of the prefix and the two samples.
    QTest::newRow("flate filtered")
        << "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
           "/FlateDecode"
        << QByteArray("flate:\x10\x20", 8) << QVector<uint>{0xFF101010, 0xFF202020};
}

void TestImages::pixels() {
    QFETCH(QString, dict);
    QFETCH(QByteArray, data);
    QFETCH(QVector<uint>, expected);
    PageFixture f;
    const std::string bytes = StreamBytes(data);
    // The stream has to be in the document before the CPDF_Image is built on it.
    CPDF_Stream* s = f.Stream(800, "<< /Type /XObject /Subtype /Image " + dict.toStdString() + " >>", bytes);
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    QVERIFY(r.m_pBitmap);
    // None of these dictionaries has a /Mask or /SMask, so the load must not come back with a
    // mask.
    QVERIFY(!r.m_pMask);
    // Whatever the depth or colour space of the source, an image without a mask loads to 32 bits a
    // pixel.
    QCOMPARE(r.m_pBitmap->GetFormat(), FXDIB_Rgb32);
    int w = r.m_pBitmap->GetWidth();
    // The flat list is read back row by row: entry i is pixel (i % w, i / w). Values are compared
    // as hex strings so that a failure prints colours legibly.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(QString::number(r.m_pBitmap->GetPixel(i % w, i / w), 16), QString::number(expected[i], 16));
}

// A level of n reduces by blocks of 2^n by 2^n samples, and the result size is rounded up. The
// mask column doubles as the expectation that there is no mask when it is empty.
void TestImages::reducedSamples_data() {
    QTest::addColumn<QString>("dict");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVector<uint>>("expected");  // ARGB of each pixel, row by row
    QTest::addColumn<QVector<uint>>("mask");      // mask bytes, empty without a mask
    // The left block holds 0, 255, 0 and 255, whose mean of 127.5 rounds up to 0x80. The right one
    // holds 10, 20, 30 and 40, whose mean is 25 = 0x19.
    QTest::newRow("8-bit gray averaged per block")
        << "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8"
        << QByteArray("\x00\xff\x0a\x14\x00\xff\x1e\x28", 8) << 1 << QSize(2, 1)
        << QVector<uint>{0xFF808080, 0xFF191919} << QVector<uint>{};
    // The rows are 110, 000 and 101. Edge blocks are divided by the samples they really have: the
    // lower left block is 1 of 2, giving 0x80, and the lower right one is 1 of 1, giving white.
    // Dividing by 4 would darken both.
    QTest::newRow("1-bit gray, odd size: edge blocks partial")
        << "/Width 3 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1" << QByteArray("\xc0\x00\xa0", 3) << 1
        << QSize(2, 2) << QVector<uint>{0xFF808080, 0xFF000000, 0xFF808080, 0xFFFFFFFF} << QVector<uint>{};
    // The first block has all 64 samples set and must reach full white. The ninth column is a
    // block one sample wide and eight high with every other row set, so 4 of 8 gives 0x80.
    QTest::newRow("1-bit gray, a whole 8x8 block set: 64 in one block")
        << "/Width 9 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1"
        << QByteArray("\xff\x80\xff\x00\xff\x80\xff\x00\xff\x80\xff\x00\xff\x80\xff\x00", 16) << 3
        << QSize(2, 1) << QVector<uint>{0xFFFFFFFF, 0xFF808080} << QVector<uint>{};
    // The rows are 111, 010 and 100. The first block has 3 of 4 samples set: 191.25 rounds to
    // 0xBF.
    QTest::newRow("1-bit gray, partial blocks at the right and the bottom")
        << "/Width 3 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 1" << QByteArray("\xe0\x40\x80", 3)
        << 1 << QSize(2, 2) << QVector<uint>{0xFFBFBFBF, 0xFF808080, 0xFF808080, 0xFF000000}
        << QVector<uint>{};
    // The order of steps shows in the rounding. The mean of 1 and 0 is 127.5, rounded to 128, and
    // inverting that gives 127 = 0x7F. Inverting each sample first would give 0x80.
    QTest::newRow("1-bit gray, Decode [1 0] applies to the average")
        << "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]" << QByteArray("\x80", 1)
        << 1 << QSize(1, 1) << QVector<uint>{0xFF7F7F7F} << QVector<uint>{};
    QTest::newRow("16-bit rgb keeps its depth")
        << "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16"
        << QByteArray("\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff", 12) << 1 << QSize(1, 1)
        << QVector<uint>{0xFF800080} << QVector<uint>{};
    // An index is a name, not a quantity, so it cannot be averaged. With blocks two samples wide
    // the one at offset 1 is taken: index 1 (green) from the first block and index 0 (red) from
    // the second.
    QTest::newRow("indexed: the centre sample, never a mix of indices")
        << "/Width 4 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] /BitsPerComponent 8"
        << QByteArray("\x00\x01\x00\x00", 4) << 1 << QSize(2, 1) << QVector<uint>{0xFF00FF00, 0xFFFF0000}
        << QVector<uint>{};
    // The samples taken are 15 and 5. 15 lies in the key range 10 to 20 and is masked out, 5 is
    // not. Averaging the first block would give 10, a value that is not in the data at all.
    QTest::newRow("colour key: the centre sample, keyed as stored")
        << "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [10 20]"
        << QByteArray("\x05\x0f\x05\x05", 4) << 1 << QSize(2, 1) << QVector<uint>{0xFF0F0F0F, 0xFF050505}
        << QVector<uint>{0, 255};
    // A block of 8 covers the whole 3x1 image, which must still give one pixel and not none: (0 +
    // 48 + 96) / 3 = 48 = 0x30.
    QTest::newRow("deepest level over a smaller image")
        << "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8" << QByteArray("\x00\x30\x60", 3) << 3
        << QSize(1, 1) << QVector<uint>{0xFF303030} << QVector<uint>{};
    QTest::newRow("flate filtered rgb")
        << "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"
        << QByteArray("flate:\xff\x00\x00\xff\x00\x00\x00\x00\xff\x00\x00\xff", 18) << 1 << QSize(1, 1)
        << QVector<uint>{0xFF800080} << QVector<uint>{};
}

// A level-reduced load averages the raw samples of each block before colour conversion;
// palette indices and colour-keyed samples keep one sample per block.
void TestImages::reducedSamples() {
    QFETCH(QString, dict);
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    QFETCH(QSize, size);
    QFETCH(QVector<uint>, expected);
    QFETCH(QVector<uint>, mask);
    PageFixture f;
    const std::string bytes = StreamBytes(data);
    CPDF_Stream* s = f.Stream(806, "<< /Type /XObject /Subtype /Image " + dict.toStdString() + " >>", bytes);
    CPDF_Image image(f.Doc(), s);
    // The caller asks this before passing a level. Palette and colour-key images must answer yes
    // as well, since they reduce by picking a sample.
    QVERIFY(image.CanDecodeReduced());
    CPDF_ImageLoadResult r;
    // The third argument asks for masks and the last one is the reduction level.
    QVERIFY(image.LoadDIBSource(&r, nullptr, true, -1, level));
    QVERIFY(r.m_pBitmap);
    QCOMPARE(QSize(r.m_pBitmap->GetWidth(), r.m_pBitmap->GetHeight()), size);
    QCOMPARE(r.m_pBitmap->GetFormat(), FXDIB_Rgb32);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(QString::number(r.m_pBitmap->GetPixel(i % size.width(), i / size.width()), 16),
                 QString::number(expected[i], 16));
    // A mask must be present exactly when the row lists mask bytes; this also guards the loop
    // below against a null mask.
    QCOMPARE(r.m_pMask != nullptr, !mask.isEmpty());
    // GetPixel returns the level of a mask pixel in its top byte, hence the shift.
    for (int i = 0; i < mask.size(); ++i)
        QCOMPARE(r.m_pMask->GetPixel(i % size.width(), i / size.width()) >> 24, mask[i]);
}

// Each row only describes an image; the test makes the samples and works out the expected pixels.
// Widths that do not fill the last byte exercise the end of each row, and short data exercises the
// rows that are cut or missing.
void TestImages::packedRowsSampleBySample_data() {
    QTest::addColumn<QString>("dict");
    QTest::addColumn<int>("bpc");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("shortData");           // the data ends inside a row
    QTest::addColumn<QVector<uint>>("palette");    // ARGB per index; empty for a grey ramp
    QTest::addColumn<bool>("inverted");            // Decode [1 0]
    QTest::addColumn<bool>("imageMask");
    const QVector<uint> none;
    const QVector<uint> four{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030};
    const QString grey = "/ColorSpace /DeviceGray";
    // The four entries match the colours in the list above, in the same order; change both
    // together.
    const QString indexed = "/ColorSpace [/Indexed /DeviceRGB 3 <ff000000ff000000ff102030>]";
    QTest::newRow("1-bit gray, width 29") << grey << 1 << 29 << 0 << false << none << false << false;
    QTest::newRow("1-bit gray, Decode [1 0], short") << grey << 1 << 21 << 0 << true << none << true << false;
    QTest::newRow("2-bit gray, width 11") << grey << 2 << 11 << 0 << false << none << false << false;
    QTest::newRow("4-bit gray, width 7, short") << grey << 4 << 7 << 0 << true << none << false << false;
    QTest::newRow("8-bit gray, width 5") << grey << 8 << 5 << 0 << false << none << false << false;
    QTest::newRow("1-bit indexed, width 13") << indexed << 1 << 13 << 0 << false << four << false << false;
    QTest::newRow("2-bit indexed, width 10") << indexed << 2 << 10 << 0 << false << four << false << false;
    // Width 45 leaves five samples in the last byte, while 48 ends on a byte boundary. Which
    // levels get short data or Decode [1 0] differs between the three kinds of row, so the
    // combinations are spread over the levels without listing them all.
    for (int level = 1; level <= 3; ++level) {
        QTest::addRow("1-bit gray, width 45, level %d", level)
            << grey << 1 << 45 << level << (level == 2) << none << false << false;
        QTest::addRow("1-bit gray, width 48 (whole bytes), level %d", level)
            << grey << 1 << 48 << level << (level == 3) << none << false << false;
        QTest::addRow("image mask, width 45, level %d", level)
            << QString() << 1 << 45 << level << (level != 2) << none << (level == 3) << true;
    }
    // Deeper samples reduced: whole blocks, the partial last column and row, and missing rows.
    QTest::newRow("2-bit gray, width 11, level 1") << grey << 2 << 11 << 1 << false << none << false << false;
    QTest::newRow("4-bit gray, width 7, level 2, short")
        << grey << 4 << 7 << 2 << true << none << false << false;
    QTest::newRow("8-bit gray, width 37, level 1") << grey << 8 << 37 << 1 << false << none << false << false;
    QTest::newRow("8-bit gray, width 45, level 3, short")
        << grey << 8 << 45 << 3 << true << none << false << false;
    QTest::newRow("image mask, width 21, short") << QString() << 1 << 21 << 0 << true << none << false << true;
    QTest::newRow("image mask, Decode [1 0], short") << QString() << 1 << 21 << 0 << true << none << true << true;
}

// Packed samples of odd widths, whole and reduced, against the same samples read one by one.
void TestImages::packedRowsSampleBySample() {
    QFETCH(QString, dict);
    QFETCH(int, bpc);
    QFETCH(int, width);
    QFETCH(int, level);
    QFETCH(bool, shortData);
    QFETCH(QVector<uint>, palette);
    QFETCH(bool, inverted);
    QFETCH(bool, imageMask);
    // 13 is not a multiple of 2, 4 or 8, so the last row of blocks is partial at every level: 1, 1
    // and 5 rows high.
    const int height = 13;
    const int pitch = (width * bpc + 7) / 8;
    QByteArray data(pitch * height, '\0');
    // The seed depends only on the row's width and depth, so the data looks random but is the same
    // in each run.
    uint32_t seed = uint32_t(width * 31 + bpc);
    for (char& c : data) {
        // Unsigned arithmetic wraps by definition, which the generator relies on. The byte is
        // taken from bit 16 up because the low bits of such a generator repeat with a short
        // period.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    // This leaves 11 whole rows and half of the twelfth; the thirteenth is missing. At width 21
    // and one bit the pitch is 3, so 3 * 11 + 1 = 34 of 39 bytes remain.
    if (shortData)
        data.truncate(pitch * (height - 2) + pitch / 2);
    QString keys = QString("/Width %1 /Height %2 ").arg(width).arg(height);
    // An image mask is given neither a colour space nor a depth; its samples are one bit.
    keys += imageMask ? "/ImageMask true" : dict + QString(" /BitsPerComponent %1").arg(bpc);
    if (inverted)
        keys += " /Decode [1 0]";
    PageFixture f;
    CPDF_Stream* s = f.Stream(810, "<< /Subtype /Image " + keys.toStdString() + " >>", data.toStdString());
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r, nullptr, true, -1, level));
    QVERIFY(r.m_pBitmap);
    const int block = 1 << level;
    // Sizes round up so that a partial block still gives a pixel: width 45 at level 2 is (45 + 3)
    // / 4 = 12, and height 13 is 4.
    const int rw = (width + block - 1) / block, rh = (height + block - 1) / block;
    QCOMPARE(r.m_pBitmap->GetWidth(), rw);
    QCOMPARE(r.m_pBitmap->GetHeight(), rh);
    const uint32_t maxSample = (1u << bpc) - 1;
    // From here the expected pixel is worked out by plain per-sample reading, independent of how
    // the loader walks the rows. Keep it simple: sharing the loader's shortcuts would let both be
    // wrong alike.
    for (int by = 0; by < rh; ++by) {
        for (int bx = 0; bx < rw; ++bx) {
            uint32_t expected;
            if (level == 0 && imageMask) {
                // Samples past the end are 1: they do not paint (unless inverted).
                const bool present = int64_t(by) * pitch + bx / 8 < data.size();
                // At full size the test for missing data is made per byte, so the half row that is
                // present still counts.
                const uint32_t bit = present ? PackedSample(data, pitch, 1, bx, by) : 1;
                // Without Decode a 0 paints; Decode [1 0] swaps the two. A missing sample, taken
                // as 1, therefore paints when inverted.
                expected = (bit == 0) != inverted ? 0xFF : 0;
            } else if (level == 0) {
                const uint32_t v = PackedSample(data, pitch, bpc, bx, by);
                if (!palette.isEmpty()) {
                    // The index is held to 3, the highest one in the palette.
                    expected = palette[int(std::min(v, 3u))];
                } else {
                    // Half of the divisor is added so that the division rounds to nearest. A 4-bit
                    // 8 gives (8 * 255 + 7) / 15 = 136 = 0x88, and at 8 bits the value comes out
                    // unchanged.
                    const uint32_t g = ((inverted ? maxSample - v : v) * 255 + maxSample / 2) / maxSample;
                    expected = 0xFF000000 | g << 16 | g << 8 | g;
                }
            } else {
                // The block's share. A mask's rows not wholly present count as 1; an image's
                // missing samples are 0.
                uint64_t sum = 0, count = 0;
                // Both loops stop at the image's edge, so count holds only samples that exist and
                // a partial block is not diluted.
                for (int y = by * block; y < std::min(height, (by + 1) * block); ++y) {
                    // For a reduced mask presence is judged by the whole row, unlike at full size:
                    // the half row at the end counts as missing entirely.
                    const bool rowPresent = int64_t(y + 1) * pitch <= data.size();
                    // count goes up once for each sample, present or not, since missing samples
                    // still have a share in the block.
                    for (int x = bx * block; x < std::min(width, (bx + 1) * block); ++x, ++count)
                        sum += imageMask && !rowPresent ? 1 : PackedSample(data, pitch, bpc, x, y);
                }
                if (imageMask) {
                    // sum counts the ones. They are what paints when inverted; otherwise the zeros
                    // do.
                    const uint64_t painting = inverted ? sum : count - sum;
                    // Rounded to nearest: 3 painting samples of 4 give (765 + 2) / 4 = 191.
                    expected = uint32_t((painting * 255 + count / 2) / count);
                } else {
                    // This is the largest sum the block can reach. Four 2-bit samples have a
                    // denominator of 12, and a sum of 6 gives (1530 + 6) / 12 = 128. This branch
                    // applies neither Decode nor a palette, so a reduced row for a plain image
                    // must leave both out, as the ones above do.
                    const uint64_t denom = count * maxSample;
                    const uint32_t g = uint32_t((sum * 255 + denom / 2) / denom);
                    expected = 0xFF000000 | g << 16 | g << 8 | g;
                }
            }
            const uint32_t got = imageMask ? r.m_pBitmap->GetPixel(bx, by) >> 24 : r.m_pBitmap->GetPixel(bx, by);
            // The failure is built only on a mismatch, so that it can name the pixel; a bare
            // comparison would not say where in the image it went wrong.
            if (got != expected)
                QFAIL(qPrintable(QString("pixel %1,%2: %3, expected %4")
                                     .arg(bx)
                                     .arg(by)
                                     .arg(got, 0, 16)
                                     .arg(expected, 0, 16)));
        }
    }
}

void TestImages::reducedImageMask_data() {
    QTest::addColumn<QString>("dict");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVector<uint>>("coverage");  // of the 2x1 result
    // The first row is 0011 and the second 0000. All four samples of the left block are 0 and
    // paint, giving 255; on the right 2 of 4 do, giving 127.5, rounded to 128.
    QTest::newRow("share of painting samples") << "/Width 4 /Height 2" << QByteArray("\x30\x00", 2)
                                               << QVector<uint>{255, 128};
    QTest::newRow("Decode [1 0]") << "/Width 4 /Height 2 /Decode [1 0]" << QByteArray("\x30\x00", 2)
                                  << QVector<uint>{0, 128};
    // The one byte covers the first row, which paints throughout. The second is missing and counts
    // as 1, so each block has 2 painting samples of 4.
    QTest::newRow("missing rows do not paint") << "/Width 4 /Height 2" << QByteArray("\x00", 1)
                                               << QVector<uint>{128, 128};
}

// A reduced image mask is an 8-bit coverage mask.
void TestImages::reducedImageMask() {
    QFETCH(QString, dict);
    QFETCH(QByteArray, data);
    QFETCH(QVector<uint>, coverage);
    PageFixture f;
    CPDF_Stream* s = f.Stream(807, "<< /Subtype /Image /ImageMask true " + dict.toStdString() + " >>",
                              data.toStdString());
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r, nullptr, true, -1, 1));
    QVERIFY(r.m_bImageMask);
    // Partial coverage needs more than one bit, so the format differs from a full-size image mask,
    // which loads as FXDIB_1bppMask.
    QCOMPARE(r.m_pBitmap->GetFormat(), FXDIB_8bppMask);
    QCOMPARE(r.m_pBitmap->GetWidth(), 2);
    QCOMPARE(r.m_pBitmap->GetHeight(), 1);
    for (int x = 0; x < coverage.size(); ++x)
        QCOMPARE(r.m_pBitmap->GetPixel(x, 0) >> 24, coverage[x]);
}

// The soft mask of a reduced image is loaded reduced too: its samples are averaged per block,
// not picked from the full-size mask.
void TestImages::reducedSoftMaskAveraged() {
    PageFixture f;
    f.Stream(808, "<< /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
             std::string("\x00\xff\x00\xff\x00\xff\x00\xff\x00\xff\x00\xff\x00\xff\x00\xff", 16));
    CPDF_Stream* s = f.Stream(809,
                              "<< /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                              "/SMask 808 0 R >>",
                              std::string(16, '\x40'));
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r, nullptr, true, -1, 1));
    QVERIFY(r.m_pMask);
    QCOMPARE(r.m_pMask->GetWidth(), 2);
    QCOMPARE(r.m_pMask->GetHeight(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            QCOMPARE(r.m_pMask->GetPixel(x, y) >> 24, 128u);
}

// A soft mask's levels are the luminosity of its samples' colours, whatever its depth and
// Decode; one that says it is an image mask paints where its bits do.
void TestImages::softMaskLevels_data() {
    QTest::addColumn<QString>("mask");  // the soft mask's dictionary entries but its size
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<QList<uint>>("levels");
    QTest::newRow("8-bit grey") << "/ColorSpace /DeviceGray /BitsPerComponent 8"
                                << QByteArray("\x00\x40\xff\x80", 4) << QList<uint>{0, 0x40, 0xff, 0x80};
    // The samples are 0, 15, 8 and 0. Inverted they are 15, 0, 7 and 15, and 7 * 17 = 119.
    QTest::newRow("4-bit grey, Decode [1 0]") << "/ColorSpace /DeviceGray /BitsPerComponent 4 /Decode [1 0]"
                                              << QByteArray("\x0f\x80", 2) << QList<uint>{255, 0, 119, 255};
    QTest::newRow("2-bit grey") << "/ColorSpace /DeviceGray /BitsPerComponent 2" << QByteArray("\x1b", 1)
                                << QList<uint>{0, 85, 170, 255};
    // The levels fit weights of 0.30, 0.59 and 0.11 with the fraction dropped: 76.5 gives 76,
    // 150.45 gives 150 and 28.05 gives 28. White must still come to the full 255.
    QTest::newRow("RGB, read by luminosity")
        << "/ColorSpace /DeviceRGB /BitsPerComponent 8"
        << QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12)
        << QList<uint>{76, 150, 28, 255};
    // The top four bits of 0x5f are 0101, and 0 paints, so the first and third pixels are opaque.
    // Read as a grey image the levels would be the other way round.
    QTest::newRow("image mask") << "/ImageMask true" << QByteArray("\x5f", 1) << QList<uint>{255, 0, 255, 0};
}

void TestImages::softMaskLevels() {
    QFETCH(QString, mask);
    QFETCH(QByteArray, samples);
    QFETCH(QList<uint>, levels);
    PageFixture f;
    // The mask is four pixels wide like the image that refers to it, so its levels can be compared
    // one to one without any stretching.
    f.Stream(810, "<< /Subtype /Image /Width 4 /Height 1 " + mask.toStdString() + " >>",
             samples.toStdString());
    CPDF_Stream* s = f.Stream(
        811,
        "<< /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 810 0 R >>",
        std::string(4, '\x40'));
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    QVERIFY(r.m_pMask);
    QCOMPARE(r.m_pMask->GetWidth(), 4);
    for (int x = 0; x < 4; ++x)
        QCOMPARE(r.m_pMask->GetPixel(x, 0) >> 24, levels[x]);
}

void TestImages::imageMask() {
    PageFixture f;
    // 0x40 is 010 in its top three bits: pixel 0 holds a 0 and pixel 1 holds a 1.
    CPDF_Stream* s = f.Stream(801, "<< /Subtype /Image /Width 3 /Height 1 /ImageMask true >>", "\x40");
    CPDF_Image image(f.Doc(), s);
    QVERIFY(image.IsMask());
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    QVERIFY(r.m_bImageMask);
    QCOMPARE(r.m_pBitmap->GetFormat(), FXDIB_1bppMask);
    // Sample 0 paints.
    QCOMPARE(r.m_pBitmap->GetPixel(0, 0) >> 24, 0xFFu);
    QCOMPARE(r.m_pBitmap->GetPixel(1, 0) >> 24, 0u);
    CPDF_Stream* inv =
        f.Stream(802, "<< /Subtype /Image /Width 3 /Height 1 /ImageMask true /Decode [1 0] >>", "\x40");
    CPDF_Image image2(f.Doc(), inv);
    // The same result object is loaded again, so the second bitmap must replace the first one.
    QVERIFY(image2.LoadDIBSource(&r));
    QCOMPARE(r.m_pBitmap->GetPixel(0, 0) >> 24, 0u);
    QCOMPARE(r.m_pBitmap->GetPixel(1, 0) >> 24, 0xFFu);
}

void TestImages::colorKeyMask() {
    PageFixture f;
    // The samples are 5, 15 and 21: below the key range, inside it, and one past its upper end.
    CPDF_Stream* s =
        f.Stream(803,
                 "<< /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/Mask [10 20] >>",
                 std::string("\x05\x0f\x15", 3));
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    QVERIFY(r.m_pMask);
    QCOMPARE(r.m_pMask->GetFormat(), FXDIB_8bppMask);
    QCOMPARE(r.m_pMask->GetPixel(0, 0) >> 24, 255u);
    QCOMPARE(r.m_pMask->GetPixel(1, 0) >> 24, 0u);  // 15 lies in [10 20]
    QCOMPARE(r.m_pMask->GetPixel(2, 0) >> 24, 255u);
    // Without masks when asked.
    QVERIFY(image.LoadDIBSource(&r, nullptr, false));
    // The result still held the mask of the first load, so a load without masks must also clear
    // what was there before.
    QVERIFY(!r.m_pMask);
}

// The same two mask bits mean opposite things depending on the kind of mask: in an image mask a 1
// hides the image, in a grey image a 1 is white and shows it. Decode [1 0] swaps the meaning in
// both cases.
void TestImages::stencilMask_data() {
    QTest::addColumn<QByteArray>("maskDict");
    QTest::addColumn<bool>("topShown");
    // The 1x2 mask holds 0 on top and 1 below.
    QTest::newRow("image mask: 1 masks out") << QByteArray("/ImageMask true") << true;
    QTest::newRow("image mask with Decode [1 0]") << QByteArray("/ImageMask true /Decode [1 0]") << false;
    // A plain 1-bit grey image as the mask: white shows the image, black hides it.
    QTest::newRow("grey image: 1 shows")
        << QByteArray("/ColorSpace /DeviceGray /BitsPerComponent 1") << false;
    QTest::newRow("grey image with Decode [1 0]")
        << QByteArray("/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]") << true;
}

void TestImages::stencilMask() {
    QFETCH(QByteArray, maskDict);
    QFETCH(bool, topShown);
    PageFixture f;
    // Each row of the one-pixel-wide mask takes a byte of its own, so the bits are the top ones of
    // 0x00 and 0x80.
    f.Stream(804, "<< /Subtype /Image /Width 1 /Height 2 " + maskDict.toStdString() + " >>",
             std::string("\x00\x80", 2));
    CPDF_Stream* s =
        f.Stream(805,
                 "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/Mask 804 0 R >>",
                 "\x10\x20\x30\x40");
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    QVERIFY(r.m_pMask);
    // The 1x2 mask is stretched over the 2x2 image.
    const uint32_t top = topShown ? 255u : 0u;
    QCOMPARE(r.m_pMask->GetPixel(0, 0) >> 24, top);
    QCOMPARE(r.m_pMask->GetPixel(1, 0) >> 24, top);
    // The two mask samples differ, so the bottom row must be the exact opposite of the top one.
    QCOMPARE(r.m_pMask->GetPixel(0, 1) >> 24, 255u - top);
    QCOMPARE(r.m_pMask->GetPixel(1, 1) >> 24, 255u - top);
}

void TestImages::stencilMaskRows_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shortData");  // the data ends inside a row
    QTest::addColumn<bool>("inverted");   // Decode [1 0]
    QTest::newRow("width 29") << 29 << false << false;
    QTest::newRow("width 29, Decode [1 0], short") << 29 << true << true;
    QTest::newRow("width 24, short") << 24 << true << false;
}

// A stencil mask of the image's size, row by row against its samples read one by one.
void TestImages::stencilMaskRows() {
    QFETCH(int, width);
    QFETCH(bool, shortData);
    QFETCH(bool, inverted);
    const int height = 7, pitch = (width + 7) / 8;
    QByteArray data(pitch * height, '\0');
    // A fixed seed per width keeps the data the same in each run.
    uint32_t seed = uint32_t(width);
    for (char& c : data) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    // Five whole rows and half of the sixth remain; the seventh is missing. At width 29 the pitch
    // is 4, leaving 22 of 28 bytes.
    if (shortData)
        data.truncate(pitch * (height - 2) + pitch / 2);
    PageFixture f;
    f.Stream(811,
             QString("<< /Subtype /Image /Width %1 /Height %2 /ImageMask true%3 >>")
                 .arg(width)
                 .arg(height)
                 .arg(inverted ? " /Decode [1 0]" : "")
                 .toStdString(),
             data.toStdString());
    // The image has the mask's size, so each mask pixel answers to exactly one sample.
    CPDF_Stream* s = f.Stream(812,
                              QString("<< /Subtype /Image /Width %1 /Height %2 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8 /Mask 811 0 R >>")
                                  .arg(width)
                                  .arg(height)
                                  .toStdString(),
                              std::string(size_t(width * height), '\x80'));
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    QVERIFY(r.m_pMask);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Samples of 1 mask the image out; past the end of the data they are 0.
            const bool shown = (PackedSample(data, pitch, 1, x, y) == 0) != inverted;
            // Note the difference from an image mask that is painted itself, where a missing
            // sample counts as 1. Here it counts as 0, so the image shows where the mask data ran
            // out, or is hidden there with Decode [1 0].
            QCOMPARE(r.m_pMask->GetPixel(x, y) >> 24, shown ? 255u : 0u);
        }
    }
}

// The loader must undo the mix with colour = matte + (stored - matte) / alpha, in the image's own
// colour space and before conversion to RGB. For the white matte, 1 + (0.5 - 1) / 0.5 = 0, which
// is black.
void TestImages::softMaskWithMatte_data() {
    QTest::addColumn<QString>("parent");  // colour space and depth of the image
    QTest::addColumn<QByteArray>("sample");
    QTest::addColumn<QString>("matte");
    QTest::addColumn<uint>("expected");  // RGB of the un-premultiplied pixel
    // Every row stores a colour premultiplied against the matte at alpha 0.5:
    // stored = matte + 0.5 * (colour - matte).
    QTest::newRow("rgb, white matte, black") << "/ColorSpace /DeviceRGB /BitsPerComponent 8"
                                             << QByteArray("\x80\x80\x80", 3) << "[1 1 1]" << 0x000000u;
    // The stored 0x40 is about 0.25: 0.5 + (0.25 - 0.5) / 0.5 = 0.
    QTest::newRow("gray, mid-grey matte, black")
        << "/ColorSpace /DeviceGray /BitsPerComponent 8" << QByteArray("\x40", 1) << "[0.5]" << 0x000000u;
    QTest::newRow("cmyk, cyan matte, white") << "/ColorSpace /DeviceCMYK /BitsPerComponent 8"
                                             << QByteArray("\x80\x00\x00\x00", 4) << "[1 0 0 0]" << 0xFFFFFFu;
    // The matte touches only black here. Magenta and yellow go from 0.5 to 1, black goes from 0.5
    // to 1 + (0.5 - 1) / 0.5 = 0, and what is left is red.
    QTest::newRow("cmyk, black matte, red") << "/ColorSpace /DeviceCMYK /BitsPerComponent 8"
                                            << QByteArray("\x00\x80\x80\x80", 4) << "[0 0 0 1]" << 0xFF0000u;
    // The matte is written in Lab units, not as fractions: lightness 50 against 100 at half alpha
    // comes to 0.
    QTest::newRow("lab, white matte, black")
        << "/ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>] /BitsPerComponent 8"
        << QByteArray("\x80\x80\x80", 3) << "[100 0 0]" << 0x000000u;
    QTest::newRow("16-bit gray, white matte, black")
        << "/ColorSpace /DeviceGray /BitsPerComponent 16" << QByteArray("\x80\x00", 2) << "[1]" << 0x000000u;
    // One matte component cannot serve three channels, so the stored colour must come through
    // untouched while the mask still applies.
    QTest::newRow("matte with too few components is ignored")
        << "/ColorSpace /DeviceRGB /BitsPerComponent 8" << QByteArray("\x80\x80\x80", 3) << "[1]"
        << 0x808080u;
}

void TestImages::softMaskWithMatte() {
    QFETCH(QString, parent);
    QFETCH(QByteArray, sample);
    QFETCH(QString, matte);
    QFETCH(uint, expected);
    PageFixture f;
    // Alpha 0.5 on the first pixel, 0 on the second.
    f.Stream(806,
             "<< /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte " +
                 matte.toStdString() + " >>",
             std::string("\x80\x00", 2));
    // Both pixels store the same colour, so only their alpha differs.
    CPDF_Stream* s =
        f.Stream(807, "<< /Subtype /Image /Width 2 /Height 1 " + parent.toStdString() + " /SMask 806 0 R >>",
                 sample.toStdString() + sample.toStdString());
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    QVERIFY(r.m_pMask);
    // The loader removed the matte; nothing is left for the renderer to undo.
    QCOMPARE(r.m_MatteColor, 0xFFFFFFFFu);
    QCOMPARE(r.m_pMask->GetPixel(0, 0) >> 24, 0x80u);
    // At alpha 0 the original colour cannot be recovered, since the formula would divide by zero;
    // only the mask is checked for this pixel.
    QCOMPARE(r.m_pMask->GetPixel(1, 0) >> 24, 0u);
    // The colour is read before LoadChannel below changes the bitmap in place.
    uint32_t px = r.m_pBitmap->GetPixel(0, 0);
    // 0x80 is 128 / 255 and not quite a half, so the result is slightly off: 255 + (128 - 255) *
    // 255 / 128 is about 2, not 0. The tolerance of 4 covers this.
    QVERIFY2(RgbNear(px, expected, 4), qPrintable(QString::number(px, 16)));
    // The renderer combines the two.
    QVERIFY(r.m_pBitmap->LoadChannel(*r.m_pMask));
    QCOMPARE(r.m_pBitmap->GetFormat(), FXDIB_Argb);
    QCOMPARE(r.m_pBitmap->GetPixel(0, 0) >> 24, 0x80u);
}

// A soft mask with more pixels than its image keeps its detail: the image is stretched to the
// mask's resolution (bounded), even for a mask too large to hold whole.
void TestImages::softMaskFinerThanImage_data() {
    QTest::addColumn<int>("maskWidth");
    QTest::addColumn<int>("maskHeight");
    QTest::addColumn<int>("bpc");
    QTest::addColumn<int>("outWidth");
    QTest::addColumn<int>("outHeight");
    QTest::newRow("small 8-bit mask") << 8 << 4 << 8 << 8 << 4;
    // 9000 x 7500 is 67.5 million samples. Both sides shrink by about 4.01, which keeps the shape
    // and leaves 2243 x 1869 = 4,192,167 pixels. These two sizes follow from the loader's bound
    // and change with it.
    QTest::newRow("1-bit mask too large to hold") << 9000 << 7500 << 1 << 2243 << 1869;
}

void TestImages::softMaskFinerThanImage() {
    QFETCH(int, maskWidth);
    QFETCH(int, maskHeight);
    QFETCH(int, bpc);
    QFETCH(int, outWidth);
    QFETCH(int, outHeight);
    // The mask shows its left half and hides its right half.
    const size_t pitch = (size_t(maskWidth) * bpc + 7) / 8;
    std::string data(pitch * maskHeight, '\0');
    for (int y = 0; y < maskHeight; ++y) {
        for (int x = 0; x < maskWidth / 2; ++x) {
            // At 8 bits a sample is a byte of its own. At 1 bit the sample is set in its byte from
            // the high bit down, and the other bits must be kept.
            if (bpc == 8)
                data[y * pitch + x] = '\xff';
            else
                data[y * pitch + x / 8] |= char(0x80 >> (x % 8));
        }
    }
    PageFixture f;
    f.Stream(810,
             "<< /Subtype /Image /Width " + std::to_string(maskWidth) + " /Height " +
                 std::to_string(maskHeight) + " /ColorSpace /DeviceGray /BitsPerComponent " +
                 std::to_string(bpc) + " >>",
             data);
    // The image has just two pixels, black and white, one for each half of the mask.
    CPDF_Stream* s =
        f.Stream(811,
                 "<< /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/SMask 810 0 R >>",
                 std::string("\x00\xff", 2));
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    QVERIFY(r.m_pBitmap && r.m_pMask);
    QCOMPARE(r.m_pBitmap->GetWidth(), outWidth);
    QCOMPARE(r.m_pBitmap->GetHeight(), outHeight);
    QCOMPARE(r.m_pMask->GetWidth(), outWidth);
    QCOMPARE(r.m_pMask->GetHeight(), outHeight);
    const int last = outWidth - 1, bottom = outHeight - 1;
    QCOMPARE(r.m_pMask->GetPixel(0, 0) >> 24, 255u);
    // The probes lie on either side of the middle column and leave that one out. At width 2243 the
    // halves meet within column 1121, whose level may mix both; 1120 and 1122 are clear of it.
    QCOMPARE(r.m_pMask->GetPixel(outWidth / 2 - 1, bottom) >> 24, 255u);
    QCOMPARE(r.m_pMask->GetPixel(outWidth / 2 + 1, 0) >> 24, 0u);
    QCOMPARE(r.m_pMask->GetPixel(last, bottom) >> 24, 0u);
    // The image's two pixels are stretched over the halves.
    QCOMPARE(r.m_pBitmap->GetPixel(0, bottom) & 0xFFFFFF, 0u);
    // The colours are read at the far left and right, away from the middle where the two stretched
    // pixels meet.
    QCOMPARE(r.m_pBitmap->GetPixel(last, 0) & 0xFFFFFF, 0xFFFFFFu);
}

void TestImages::dctCmykAndJpxFromCodecs() {
    // A JPEG made by Qt's writer at 2x2 decodes through the DCT filter with the codec's size.
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // QImage::save writes into an open device, so the buffer is opened first; it fills the byte
    // array it was given.
    buffer.open(QIODevice::WriteOnly);
    // Qt's JPEG writer is a plugin and may be absent. The test is then skipped, as that says
    // nothing about the loader.
    if (!red.save(&buffer, "JPG", 100))
        QSKIP("no JPEG writer");
    PageFixture f;
    CPDF_Stream* s =
        f.Stream(808,
                 "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                 "/Filter /DCTDecode >>",
                 jpeg.toStdString());
    CPDF_Image image(f.Doc(), s);
    QCOMPARE(image.GetFilterName(), CFX_ByteString("DCTDecode"));
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    uint32_t px = r.m_pBitmap->GetPixel(1, 1);
    // JPEG is lossy, so red is checked by range: strong in the red channel and nearly absent from
    // green.
    QVERIFY(((px >> 16) & 0xFF) > 240 && ((px >> 8) & 0xFF) < 16);
}

namespace {

// A 4x4 CMYK JPEG of one colour; libjpeg writes an Adobe marker for CMYK.
QByteArray CmykJpeg(const uint8_t cmyk[4]) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler must be in place before the compressor is created, because creation can
    // already report errors. libjpeg's standard handler ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output itself and keeps out and size up to date; both are final only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 4;
    cinfo.image_height = 4;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that has to be set first. Quality comes after,
    // since this call resets it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One row of four pixels at four bytes each, sent again for every line.
    uint8_t row[16];
    for (int x = 0; x < 4; ++x)
        memcpy(row + x * 4, cmyk, 4);
    // jpeg_write_scanlines moves next_scanline forward, which is what ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // QByteArray makes its own copy, so the buffer can be released next. Destroying the compressor
    // does not release it; it came from malloc and goes back through free.
    QByteArray bytes(reinterpret_cast<const char*>(out), int(size));
    free(out);
    return bytes;
}

}  // namespace

void TestImages::cmykJpegSamplesAsStored_data() {
    QTest::addColumn<QString>("decode");
    QTest::addColumn<uint>("expected");
    // Stored C 0.8 M 0.2 Y 0.1 K 0: the samples are taken as they are, Adobe marker or not;
    // files holding inverted samples say so with a Decode array.
    QTest::newRow("no Decode") << "" << 0x33CCE6u;
    // The inverted black is 255, which alone takes every channel to 0.
    QTest::newRow("Decode inverts") << "/Decode [1 0 1 0 1 0 1 0]" << 0x000000u;
}

void TestImages::cmykJpegSamplesAsStored() {
    QFETCH(QString, decode);
    QFETCH(uint, expected);
    const uint8_t cmyk[4] = {204, 51, 25, 0};
    QByteArray jpeg = CmykJpeg(cmyk);
    // Without the marker in the file the test would pass without covering the case it is for, so
    // its presence is checked first.
    QVERIFY(jpeg.contains("Adobe"));
    PageFixture f;
    CPDF_Stream* s =
        f.Stream(815,
                 "<< /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
                 "/Filter /DCTDecode " +
                     decode.toStdString() + " >>",
                 jpeg.toStdString());
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    uint32_t px = r.m_pBitmap->GetPixel(1, 1);
    // The small tolerance allows for JPEG loss even at quality 100.
    QVERIFY2(RgbNear(px, expected, 3), qPrintable(QString::number(px, 16)));
}

void TestImages::sixteenBitThroughProfile() {
    // A grey profile with a brightening curve (gamma 0.45): a 16-bit sample of 64/65535 is a dark
    // grey (sRGB 59), while reduced to 8 bits first it would be 0 and stay black.
    std::string profile = GrayProfile(0.45);
    QVERIFY(!profile.empty());
    PageFixture f;
    f.Stream(816, "<< /N 1 >>", profile);
    CPDF_Stream* s = f.Stream(817,
                              "<< /Subtype /Image /Width 2 /Height 1 /ColorSpace [/ICCBased 816 0 R] "
                              "/BitsPerComponent 16 >>",
                              std::string("\x00\x40\xff\xff", 4));
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    const uint32_t dark = r.m_pBitmap->GetPixel(0, 0) & 0xFF;
    // 64 / 65535 is about 0.00098; raised to 0.45 it is 0.044 in linear light, which sRGB encodes
    // as about 59. The window of 3 either way allows for rounding in the colour conversion and is
    // still far from 0. One channel is enough, as the pixel is grey.
    QVERIFY2(dark >= 56 && dark <= 62, qPrintable(QString::number(dark)));
    QVERIFY((r.m_pBitmap->GetPixel(1, 0) & 0xFF) >= 0xFD);
}

void TestImages::refusedSizes_data() {
    QTest::addColumn<QString>("dict");
    QTest::newRow("zero width") << "/Width 0 /Height 5 /BitsPerComponent 8";
    QTest::newRow("negative height") << "/Width 5 /Height -5 /BitsPerComponent 8";
    // The product of the sides is 10^16, far past 32 bits, so a size check done in int would wrap
    // and might let it through.
    QTest::newRow("huge") << "/Width 100000000 /Height 100000000 /BitsPerComponent 8";
    // One row of 70000 samples is little memory, so it is the width itself that has to be refused
    // and not the total.
    QTest::newRow("wide beyond the bitmap limit") << "/Width 70000 /Height 1 /BitsPerComponent 8";
    // The size is fine here. A pattern colour space has no sample values to convert, so the image
    // is refused for that.
    QTest::newRow("pattern colour space") << "/Width 1 /Height 1 /ColorSpace /Pattern /BitsPerComponent 8";
}

void TestImages::refusedSizes() {
    QFETCH(QString, dict);
    PageFixture f;
    // The three bytes of data are too few for most rows, but short data alone is no reason to
    // refuse: other images here load with zeros in its place.
    CPDF_Stream* s = f.Stream(809, "<< /Subtype /Image " + dict.toStdString() + " >>", "abc");
    CPDF_Image image(f.Doc(), s);
    CPDF_ImageLoadResult r;
    QVERIFY(!image.LoadDIBSource(&r));
    // A refused load must leave no bitmap behind.
    QVERIFY(!r.m_pBitmap);
}

void TestImages::inlineImageFromContent() {
    PageFixture f;
    // The palette is blue, then yellow. The content reaches it through the name Pal in the page's
    // resources, not through a colour space written inline.
    f.Obj(810, "[/Indexed /DeviceRGB 1 <0000ffffff00>]");
    // The samples include a zero byte, so the length is taken from the array, less its terminator.
    // Built from the pointer alone, the string would stop before EI.
    const char kContent[] = "BI /W 2 /H 1 /CS /Pal /BPC 8 /D [1 0] ID \x01\x00 EI";
    auto page = f.Page("<< /ColorSpace << /Pal 810 0 R >> >>", std::string(kContent, sizeof(kContent) - 1));
    QCOMPARE(page->CountObjects(), 1);
    // The cast is unchecked and relies on the single object being the image.
    auto* obj = static_cast<CPDF_ImageObject*>(page->GetObjectAt(0));
    QVERIFY(obj->m_pImage->IsInline());
    // An inline image has no object in the file and reports this number instead of a real one.
    QCOMPARE(obj->m_pImage->GetStreamObjNum(), 0xFFFFFFFFu);
    // The content wrote the short key /CS; the dictionary must hold the full name, which the
    // loader looks up.
    QVERIFY(obj->m_pImage->GetInlineDict()->KeyExist("ColorSpace"));
    CPDF_ImageLoadResult r;
    QVERIFY(obj->m_pImage->LoadDIBSource(&r));
    // Decode [1 0] over an 8-bit index: sample 1 -> index 254, clamped to hival 1.
    QCOMPARE(r.m_pBitmap->GetPixel(0, 0), 0xFFFFFF00u);
    // Sample 0 also ends up at the last entry. Had Decode been ignored it would be entry 0, blue.
    QCOMPARE(r.m_pBitmap->GetPixel(1, 0), 0xFFFFFF00u);
}

void TestImages::bitmapOperations() {
    CFX_DIBitmap bmp;
    QVERIFY(bmp.Create(3, 2, FXDIB_Argb));
    QCOMPARE(bmp.GetPitch(), 12);
    bmp.Clear(0x80112233);
    uint8_t* row = bmp.GetScanline(0);
    QCOMPARE(row[0], uint8_t(0x33));  // B G R A in memory
    QCOMPARE(row[3], uint8_t(0x80));
    // Offset 4 is the first byte of the second pixel, its blue channel.
    row[4] = 0xFF;  // pixel (1, 0) blue
    // The blue pixel is in the middle of three, so mirroring left to right leaves it in place,
    // whereas a top-to-bottom flip would have moved it to row 1.
    auto flipped = bmp.FlipImage(true, false);
    QCOMPARE(flipped->GetPixel(1, 0) & 0xFF, 0xFFu);
    QCOMPARE(flipped->GetPixel(0, 0) & 0xFF, 0x33u);
    auto swapped = bmp.SwapXY(false, false);
    QCOMPARE(swapped->GetWidth(), 2);
    QCOMPARE(swapped->GetHeight(), 3);
    // Swapping the axes takes pixel (1, 0) to (0, 1).
    QCOMPARE(swapped->GetPixel(0, 1) & 0xFF, 0xFFu);
    CFX_DIBitmap mask;
    QVERIFY(mask.Create(3, 2, FXDIB_8bppMask));
    // A row of three one-byte pixels is padded to a multiple of 4 bytes.
    QCOMPARE(mask.GetPitch(), 4);
    CFX_DIBitmap external;
    std::vector<uint8_t> buffer(64 * 2);
    // The bitmap works on the caller's memory with the caller's pitch of 64, well over the 12
    // bytes a row needs. The vector owns that memory, so the bitmap must not be used after it is
    // gone.
    QVERIFY(external.Create(3, 2, FXDIB_Rgb32, buffer.data(), 64));
    QCOMPARE(external.GetBuffer(), buffer.data());
    // The change from Rgb32 to Argb keeps four bytes a pixel and succeeds on borrowed memory;
    // going to a one-byte mask must be refused.
    QVERIFY(external.ConvertFormat(FXDIB_Argb));
    QVERIFY(!external.ConvertFormat(FXDIB_8bppMask));
    CFX_DIBitmap tooBig;
    // 65536 * 65536 * 4 is 2^34 bytes, which would wrap to 0 in 32-bit arithmetic.
    QVERIFY(!tooBig.Create(65536, 65536, FXDIB_Argb));
    QVERIFY(!tooBig.Create(10, 10, FXDIB_Rgb32, nullptr, 4));  // pitch smaller than a row
}

void TestImages::setImageRoundTrips_data() {
    // The format is carried as an int, a type Qt Test already knows, and cast back in the test.
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("flags");
    // An empty name stands for a stream written without a filter.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("smask");
    QTest::newRow("rgb flate") << int(FXDIB_Rgb32) << PDF_IMAGE_LOSSLESS_COMPRESS << "FlateDecode" << false;
    QTest::newRow("rgb uncompressed") << int(FXDIB_Rgb32) << PDF_IMAGE_NO_COMPRESS << "" << false;
    QTest::newRow("rgb jpeg") << int(FXDIB_Rgb32) << PDF_IMAGE_LOSSY_COMPRESS << "DCTDecode" << false;
    QTest::newRow("argb gives a soft mask")
        << int(FXDIB_Argb) << PDF_IMAGE_LOSSLESS_COMPRESS << "FlateDecode" << true;
    // One-bit images written with the lossy flag go to JBIG2, coded losslessly.
    QTest::newRow("1-bit mask as JBIG2") << int(FXDIB_1bppMask) << PDF_IMAGE_LOSSY_COMPRESS << "JBIG2Decode"
                                         << false;
    QTest::newRow("1-bit mask") << int(FXDIB_1bppMask) << PDF_IMAGE_LOSSLESS_COMPRESS << "FlateDecode" << false;
    // An 8-bit mask is written as a grey picture and not as an image mask, so it comes back as
    // colours: 255 as white and 0 as black.
    QTest::newRow("8-bit mask as grey content")
        << int(FXDIB_8bppMask) << PDF_IMAGE_NO_COMPRESS << "" << false;
}

void TestImages::setImageRoundTrips() {
    QFETCH(int, format);
    QFETCH(int, flags);
    QFETCH(QString, filter);
    QFETCH(bool, smask);
    CFX_DIBitmap bmp;
    QVERIFY(bmp.Create(16, 8, FXDIB_Format(format)));
    // Left half red (or painted / opaque), right half blue (or clear / half transparent).
    for (int y = 0; y < 8; ++y) {
        uint8_t* row = bmp.GetScanline(y);
        for (int x = 0; x < 16; ++x) {
            bool left = x < 8;
            // The bit is set with |= and nothing is written for the right half, so this relies on
            // a new bitmap starting out cleared.
            if (format == FXDIB_1bppMask) {
                if (left)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else if (format == FXDIB_8bppMask) {
                row[x] = left ? 255 : 0;
            } else {
                // Bytes 0, 2 and 3 are blue, red and the fourth byte. For Rgb32 that fourth byte
                // is not alpha: the 0x80 on the right must not lead to a soft mask.
                row[x * 4] = left ? 0 : 255;
                row[x * 4 + 2] = left ? 255 : 0;
                row[x * 4 + 3] = left ? 255 : 0x80;
            }
        }
    }
    PageFixture f;
    CPDF_Image image(f.Doc());
    QVERIFY(image.SetImage(&bmp, flags));
    QVERIFY(!image.IsInline());
    // SetImage must have given the image a real object in the document, so its number is neither 0
    // nor the one inline images report.
    QVERIFY(image.GetStreamObjNum() != 0 && image.GetStreamObjNum() != 0xFFFFFFFF);
    QCOMPARE(image.GetPixelWidth(), 16);
    QCOMPARE(image.GetFilterName(), CFX_ByteString(filter.toLatin1().constData()));
    QCOMPARE(image.GetDict()->KeyExist("SMask"), smask);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    if (format == FXDIB_1bppMask) {
        QVERIFY(image.IsMask());
        // A set bit paints in the bitmap, while sample 0 paints in an image mask. The writer and
        // the loader must both respect that for the left half to come back painted.
        QCOMPARE(r.m_pBitmap->GetPixel(1, 1) >> 24, 0xFFu);
        QCOMPARE(r.m_pBitmap->GetPixel(12, 1) >> 24, 0u);
        return;
    }
    // Both points lie well inside their halves, away from the border at column 8 where lossy JPEG
    // may mix the colours.
    uint32_t left = r.m_pBitmap->GetPixel(2, 2), right = r.m_pBitmap->GetPixel(13, 5);
    if (format == FXDIB_8bppMask) {
        QCOMPARE(left & 0xFFFFFF, 0xFFFFFFu);
        QCOMPARE(right & 0xFFFFFF, 0u);
        return;
    }
    // The ranges leave room for JPEG loss, as the same check serves the lossless rows and the
    // lossy one.
    QVERIFY(((left >> 16) & 0xFF) > 230 && (left & 0xFF) < 25);
    QVERIFY(((right >> 16) & 0xFF) < 25 && (right & 0xFF) > 230);
    if (smask) {
        QVERIFY(r.m_pMask);
        QCOMPARE(r.m_pMask->GetPixel(13, 5) >> 24, 0x80u);
    }
}

void TestImages::setJpegImage() {
    QImage img(5, 3, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "JPG", 95))
        QSKIP("no JPEG writer");
    PageFixture f;
    CPDF_Image image(f.Doc());
    // Only the bytes are passed in, so the size and colour space checked below must come from the
    // JPEG's own header.
    QVERIFY(image.SetJpegImage(reinterpret_cast<const uint8_t*>(jpeg.constData()), size_t(jpeg.size())));
    QCOMPARE(image.GetPixelWidth(), 5);
    QCOMPARE(image.GetPixelHeight(), 3);
    QCOMPARE(image.GetStream()->GetRawSize(), size_t(jpeg.size()));  // byte for byte
    QCOMPARE(image.GetDict()->GetStringBy("ColorSpace"), CFX_ByteString("DeviceRGB"));
    // Data that is not a JPEG must be refused, not stored as it is.
    QVERIFY(!image.SetJpegImage(reinterpret_cast<const uint8_t*>("GIF89a"), 6));
}

void TestImages::ccittG4Writer() {
    CFX_DIBitmap mask;
    QVERIFY(mask.Create(20, 4, FXDIB_1bppMask));
    // 0xF0 sets pixels 0 to 3 of the row. The other rows stay blank, which checks that coding each
    // row against the one above does not carry paint over.
    mask.GetScanline(1)[0] = 0xF0;  // four painted pixels on row 1
    PageFixture f;
    CPDF_Image image(f.Doc());
    QVERIFY(image.SetCCITTG4Image(&mask));
    const CPDF_Dictionary* dict = image.GetDict();
    QCOMPARE(dict->GetStringBy("Filter"), CFX_ByteString("CCITTFaxDecode"));
    QVERIFY(dict->GetBooleanBy("ImageMask"));
    QVERIFY(!dict->KeyExist("ColorSpace"));
    // A negative K selects Group 4, the purely two-dimensional coding; with any other value the
    // decoder would misread the data.
    QCOMPARE(dict->GetDictBy("DecodeParms")->GetIntegerBy("K"), -1);
    CPDF_ImageLoadResult r;
    QVERIFY(image.LoadDIBSource(&r));
    // Pixel 2 lies in the painted run, pixel 6 in the same byte but past its end, and the last
    // probe is directly below the run.
    QCOMPARE(r.m_pBitmap->GetPixel(2, 1) >> 24, 0xFFu);
    QCOMPARE(r.m_pBitmap->GetPixel(6, 1) >> 24, 0u);
    QCOMPARE(r.m_pBitmap->GetPixel(2, 2) >> 24, 0u);
}

// The generated main sets up a core application only, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestImages)
#include "tst_page_images.moc"
