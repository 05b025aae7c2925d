// DCT (JPEGs written by QImage and by libjpeg) and JPX (files made by opj_compress).

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>

#include <jpeglib.h>

#include "engine/parser/filters/fx_filters.h"
#include "filtertestutil.h"

using namespace filtertest;

namespace {

// Paints a picture whose red grows with x, green with y and blue with their sum in steps of 7,
// wrapping past 255. At w = 61 the last column has red 60 * 255 / 61 = 250, so the ramps stop just
// short of 255.
QImage TestImage(int w, int h, QImage::Format format) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, ((x + y) * 7) & 255));
    }
    // Colours are set while the image is still RGB32, so a grayscale request gets the grey
    // equivalents of the same gradient.
    return img.convertToFormat(format);
}

// The encoder writes through the buffer straight into bytes, so no temporary file is needed.
std::vector<uint8_t> SaveJpeg(const QImage& img, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", quality);
    return ToVector(bytes);
}

// A JPEG written with libjpeg: rows come from fillRow; restartRows > 0 puts a restart marker
// after that many rows of blocks.
std::vector<uint8_t> LibJpeg(int w, int h, int components, J_COLOR_SPACE in, J_COLOR_SPACE stored, int quality,
                             int restartRows, const std::function<void(int y, uint8_t* row)>& fillRow) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so this helper has no
    // failure return.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output itself and grows it as needed; out and size hold their final
    // values only once jpeg_finish_compress has run.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = in;
    // The defaults depend on in_color_space, so that is set first. They also choose a stored
    // colour space, which is why jpeg_set_colorspace has to follow and not precede this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.restart_in_rows = restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(w) * size_t(components));
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and tells fillRow
    // which row to produce. A single row buffer is reused throughout.
    while (cinfo.next_scanline < cinfo.image_height) {
        fillRow(int(cinfo.next_scanline), row.data());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Copied before the release below: jpeg_destroy_compress does not free the memory
    // destination's buffer, so it is freed separately.
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

// A 4-component JPEG written with libjpeg (which adds the Adobe marker for CMYK and YCCK).
std::vector<uint8_t> CmykJpeg(int w, int h, bool ycck) {
    // The first two channels are ramps in x and y, the last two constant. The first pixel is
    // therefore 0, 0, 128, 30, and dctAdobeCmyk checks the 128 and the 30.
    return LibJpeg(w, h, 4, JCS_CMYK, ycck ? JCS_YCCK : JCS_CMYK, 95, 0, [w](int y, uint8_t* row) {
        for (int x = 0; x < w; ++x) {
            row[size_t(x) * 4] = uint8_t(x * 4);
            row[size_t(x) * 4 + 1] = uint8_t(y * 4);
            row[size_t(x) * 4 + 2] = 128;
            row[size_t(x) * 4 + 3] = 30;
        }
    });
}

// A grey JPEG with a restart marker after every row of blocks.
std::vector<uint8_t> GreyJpegWithRestarts(const QImage& grey) {
    // Each row is copied as one byte per pixel, so the image must be Grayscale8. Going through
    // constScanLine skips the padding QImage may put at the end of a row.
    return LibJpeg(grey.width(), grey.height(), 1, JCS_GRAYSCALE, JCS_GRAYSCALE, 90, 1,
                   [&grey](int y, uint8_t* row) { std::memcpy(row, grey.constScanLine(y), size_t(grey.width())); });
}

// Mean absolute difference of two sample buffers.
double MeanDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Buffers of different sizes, or empty ones, give a huge difference, so a "less than" check on
    // the result fails instead of reading out of range or dividing by zero.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// Flattens an image into the decoders' layout: interleaved, top row first, no row padding. One
// component gives the grey value, four append alpha after RGB, and other counts give plain RGB.
std::vector<uint8_t> Samples(const QImage& img, int components) {
    std::vector<uint8_t> out;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (components == 1) {
                out.push_back(uint8_t(qGray(p)));
            } else {
                out.push_back(uint8_t(qRed(p)));
                out.push_back(uint8_t(qGreen(p)));
                out.push_back(uint8_t(qBlue(p)));
                if (components == 4)
                    out.push_back(uint8_t(qAlpha(p)));
            }
        }
    }
    return out;
}

// Netpbm file of interleaved samples: P5 (1 component) or P6 (3), maxval 255 or 65535.
std::vector<uint8_t> Pnm(const std::vector<uint8_t>& samples, int w, int h, int comps, int maxval) {
    // For 45 x 29 RGB the header reads P6, 45 29, 255 on three lines. Samples follow unchanged, so
    // with maxval 65535 the caller supplies two bytes per sample, high byte first, as Netpbm
    // requires.
    const QByteArray header = QByteArray(comps == 1 ? "P5\n" : "P6\n") + QByteArray::number(w) + " " +
                              QByteArray::number(h) + "\n" + QByteArray::number(maxval) + "\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

}  // namespace

// Each test builds its own encoded stream, decodes it with FX_DCTDecode or FX_JPXDecode, and
// compares samples and image properties with the source picture or a second decoder. JPEG input is
// made in memory, while JPX input goes through files in m_dir and the external opj_compress,
// without which those tests skip. Qt Test pairs a slot with the _data slot of the same name and
// runs it once per row.
class TestImageCodecs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first and runs no other test if it fails, so the JPX tests can rely on a
    // usable directory.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void dctFromQImage_data();
    void dctFromQImage();
    void dctColorTransform();
    void dctAdobeCmyk();
    void dctDamaged();
    void dctSeparateTablesBlock_data();
    void dctSeparateTablesBlock();
    void jpxFromOpjCompress_data();
    void jpxFromOpjCompress();
    void jpxAlpha();
    void jpxSigned();
    void jpxDamaged();
    void reducedSize_data();
    void reducedSize();

private:
    // Removed with its contents when the test object goes. Rows of one test reuse the same file
    // names and overwrite them, which works because tests run one after another.
    QTemporaryDir m_dir;
};

void TestImageCodecs::dctFromQImage_data() {
    QTest::addColumn<int>("components");
    QTest::newRow("gray") << 1;
    QTest::newRow("rgb") << 3;
}

void TestImageCodecs::dctFromQImage() {
    QFETCH(int, components);
    // Neither 61 nor 37 is a multiple of 8, so the JPEG has partly used blocks at the right and
    // bottom edges that the decoder must crop.
    const QImage img = TestImage(61, 37, components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    const std::vector<uint8_t> jpeg = SaveJpeg(img, 95);
    FX_DecodeResult r = FX_DCTDecode(jpeg, FX_DecodeParams());
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Ok));
    QCOMPARE(r.image.width, 61);
    QCOMPARE(r.image.height, 37);
    QCOMPARE(r.image.components, components);
    QCOMPARE(r.image.bitsPerComponent, 8);
    QVERIFY(!r.image.adobeMarker);
    // The same file decoded by Qt: identical up to rounding.
    QImage qtDecoded;
    QVERIFY(qtDecoded.loadFromData(QByteArray(reinterpret_cast<const char*>(jpeg.data()), int(jpeg.size())),
                                   "JPEG"));
    QVERIFY(MeanDiff(r.data, Samples(qtDecoded, components)) < 1.0);
    // And close to the original picture.
    QVERIFY(MeanDiff(r.data, Samples(img, components)) < 6.0);
    // The output limit is checked before decoding.
    FX_DecodeResult limited = FX_DCTDecode(jpeg, FX_DecodeParams(), 100);
    // The decoded picture needs 61 * 37 = 2257 bytes in grey and 6771 in RGB, both well over the
    // limit of 100.
    QCOMPARE(int(limited.status), int(FX_DecodeStatus::LimitExceeded));
}

void TestImageCodecs::dctColorTransform() {
    // A JFIF file is YCbCr; ColorTransform 0 (no Adobe marker to override it) leaves the
    // samples untransformed, ColorTransform 1 converts them.
    const QImage img = TestImage(32, 16, QImage::Format_RGB32);
    const std::vector<uint8_t> jpeg = SaveJpeg(img, 95);
    FX_DecodeParams p;
    p.ColorTransform = 1;
    FX_DecodeResult rgb = FX_DCTDecode(jpeg, p);
    QVERIFY(rgb.ok());
    QVERIFY(rgb.image.colorTransformed);
    p.ColorTransform = 0;
    FX_DecodeResult raw = FX_DCTDecode(jpeg, p);
    QVERIFY(raw.ok());
    QVERIFY(!raw.image.colorTransformed);
    // Untransformed samples are still Y, Cb, Cr: the black top left pixel reads about 0, 128, 128
    // instead of 0, 0, 0. The large mean difference proves the parameter changed the data and not
    // just the flag.
    QVERIFY(MeanDiff(rgb.data, raw.data) > 20);
    QVERIFY(MeanDiff(rgb.data, Samples(img, 3)) < 6.0);
}

void TestImageCodecs::dctAdobeCmyk() {
    for (bool ycck : {false, true}) {
        const std::vector<uint8_t> jpeg = CmykJpeg(24, 24, ycck);
        FX_DecodeParams p;
        // The parameter is set to contradict the marker in both rounds, so a decoder that followed
        // the parameter would fail the colorTransformed check below.
        p.ColorTransform = ycck ? 0 : 1;  // the Adobe marker wins over the parameter
        FX_DecodeResult r = FX_DCTDecode(jpeg, p);
        QVERIFY(r.ok());
        QCOMPARE(r.image.components, 4);
        QVERIFY(r.image.adobeMarker);
        QCOMPARE(r.image.adobeTransform, ycck ? 2 : 0);
        QCOMPARE(r.image.colorTransformed, ycck);
        // The flag is expected for both CMYK and YCCK; it only reports the convention, and the
        // sample checks below confirm that the data itself was not flipped.
        QVERIFY(r.image.invertedCMYK);
        // Samples come back as written (the inversion is the image layer's business).
        QVERIFY(std::abs(int(r.data[3]) - 30) <= 3);
        // Indexes 2 and 3 are the last two channels of the first pixel; the tolerance of 3 absorbs
        // JPEG loss.
        QVERIFY(std::abs(int(r.data[2]) - 128) <= 3);
    }
}

void TestImageCodecs::dctDamaged() {
    const std::vector<uint8_t> jpeg = SaveJpeg(TestImage(200, 120, QImage::Format_RGB32), 90);
    // Cut short: the rows before the cut are kept.
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
    FX_DecodeResult r = FX_DCTDecode(cut, FX_DecodeParams());
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Truncated));
    // The buffer keeps the full 72000 bytes although half the stream is gone, so callers can still
    // index it by the declared width and height.
    QCOMPARE(r.data.size(), size_t(200 * 120 * 3));
    // Not a JPEG at all, or empty.
    QCOMPARE(int(FX_DCTDecode(std::vector<uint8_t>(100, 0x42), FX_DecodeParams()).status),
             int(FX_DecodeStatus::Failed));
    QCOMPARE(int(FX_DCTDecode(std::vector<uint8_t>(), FX_DecodeParams()).status),
             int(FX_DecodeStatus::Failed));
    // Flipped bytes: any status, no crash and no error exit.
    uint32_t s = 9;
    // The generator starts from a fixed seed, so a failing round can be repeated exactly.
    // Positions come from s >> 8 because the lowest bits of such a generator repeat quickly. Each
    // round overwrites one to five bytes.
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> data = jpeg;
        for (int f = 0; f < 1 + round % 5; ++f) {
            s = s * 1103515245u + 12345u;
            data[(s >> 8) % data.size()] = uint8_t(s >> 16);
        }
        // An intact picture needs only 72000 bytes, but a changed header can declare far larger
        // dimensions; the 4 MiB limit must hold then too.
        FX_DecodeResult g = FX_DCTDecode(data, FX_DecodeParams(), 1 << 22);
        QVERIFY(g.data.size() <= (1u << 22));
    }
}

// Offset of the first frame marker (SOF0..SOF15 without DHT, JPG, DAC) of a JPEG stream.
static size_t FrameMarkerOffset(const std::vector<uint8_t>& jpeg) {
    // Starts behind the two-byte SOI, which has no length field, and expects a marker segment at
    // each position.
    size_t pos = 2;
    while (pos + 3 < jpeg.size()) {
        const uint8_t m = jpeg[pos + 1];
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
            return pos;
        // The big-endian length counts its own two bytes but not the marker's. A length of 0x0010
        // at offset 2 moves on by 18 to offset 20.
        pos += 2 + ((size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3]);
    }
    // Zero means no frame was found; it cannot be a real result because the search begins at 2.
    return 0;
}

void TestImageCodecs::dctSeparateTablesBlock_data() {
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<int>("colorTransform");
    // A grey JPEG with its tables in a block of their own ahead of the frame's SOI, as
    // converters of JPEG-compressed TIFF strips write it (with ColorTransform 1 beside a
    // one-component image); also the block closed by its own EOI.
    QTest::addColumn<bool>("strips");
    // Lengths are passed explicitly so the array holds exactly these marker bytes. The columns are
    // the inserted bytes, ColorTransform and whether restart markers get EOI SOI too.
    QTest::newRow("second SOI before the frame") << QByteArray("\xFF\xD8", 2) << 1 << false;
    QTest::newRow("tables block closed by EOI") << QByteArray("\xFF\xD9\xFF\xD8", 4) << -1 << false;
    // Strips joined with EOI SOI before each restart marker as well.
    QTest::newRow("strips joined by EOI SOI") << QByteArray("\xFF\xD8", 2) << 1 << true;
}

// Rearranges the markers of a plain JPEG without touching its coded picture, then requires the
// result to decode to exactly the same samples as the plain file.
void TestImageCodecs::dctSeparateTablesBlock() {
    QFETCH(QByteArray, inserted);
    QFETCH(int, colorTransform);
    QImage grey(64, 40, QImage::Format_Grayscale8);
    grey.fill(255);
    for (int y = 10; y < 30; ++y)
        for (int x = 8; x < 56; ++x)
            grey.setPixel(x, y, qRgb(0, 0, 0));
    QFETCH(bool, strips);
    const std::vector<uint8_t> plain = strips ? GreyJpegWithRestarts(grey) : SaveJpeg(grey, 90);
    const size_t frame = FrameMarkerOffset(plain);
    // An offset above 2 shows that at least one segment lies between SOI and the frame, so the
    // split really produces a separate leading block.
    QVERIFY(frame > 2);
    std::vector<uint8_t> split(plain.begin(), plain.begin() + long(frame));
    split.insert(split.end(), inserted.begin(), inserted.end());
    split.insert(split.end(), plain.begin() + long(frame), plain.end());
    if (strips) {
        std::vector<uint8_t> joined;
        int restarts = 0;
        for (size_t i = 0; i < split.size(); ++i) {
            // Within entropy-coded data a literal 0xFF is followed by 0x00, so 0xFF with 0xD0 to
            // 0xD7 there is a restart marker. Starting past frame leaves the leading tables block
            // alone.
            if (i > frame && split[i] == 0xFF && i + 1 < split.size() && split[i + 1] >= 0xD0 && split[i + 1] <= 0xD7) {
                joined.insert(joined.end(), {0xFF, 0xD9, 0xFF, 0xD8});
                ++restarts;
            }
            joined.push_back(split[i]);
        }
        // 40 rows make five rows of 8 x 8 blocks with four restart markers between them. The count
        // guards against a source without restarts, which would leave this case untested.
        QVERIFY(restarts >= 3);
        split = joined;
    }
    split.push_back(0xFF);  // a second EOI at the end, as the same writers leave it
    split.push_back(0xD9);

    FX_DecodeParams p;
    p.ColorTransform = colorTransform;
    // The reference uses the same parameters, so the rearranged markers are the only difference
    // between the two decodes.
    const FX_DecodeResult expected = FX_DCTDecode(plain, p);
    QVERIFY(expected.ok());
    const FX_DecodeResult r = FX_DCTDecode(split, p);
    QVERIFY2(r.ok(), r.message.c_str());
    QCOMPARE(r.image.components, 1);
    QCOMPARE(r.image.width, 64);
    QCOMPARE(r.image.height, 40);
    QCOMPARE(r.data, expected.data);
    // The dark bar is there: the image is not blank.
    QVERIFY(r.data[size_t(20) * 64 + 32] < 40);
    QVERIFY(r.data[0] > 215);
}

void TestImageCodecs::jpxFromOpjCompress_data() {
    QTest::addColumn<int>("components");
    QTest::addColumn<int>("maxval");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("gray jp2") << 1 << 255 << "jp2";
    QTest::newRow("rgb jp2") << 3 << 255 << "jp2";
    QTest::newRow("rgb j2k") << 3 << 255 << "j2k";
    QTest::newRow("gray 16-bit jp2") << 1 << 65535 << "jp2";
}

void TestImageCodecs::jpxFromOpjCompress() {
    if (!HaveTool("opj_compress"))
        QSKIP("opj_compress (libopenjp2-tools) is not installed");
    QFETCH(int, components);
    QFETCH(int, maxval);
    QFETCH(QString, suffix);
    const int w = 45, h = 29;
    const int bytes = maxval > 255 ? 2 : 1;
    // The pattern is made of bytes, not samples: a 16-bit grey image takes 45 * 29 * 2 = 2610 of
    // them, each pair read as one sample with the high byte first.
    std::vector<uint8_t> samples(size_t(w * h * components * bytes));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t((i * 37) ^ (i >> 5));
    // opj_compress picks its formats from the file extensions, so pgm or ppm must match the header
    // Pnm writes, and the suffix selects a JP2 file or a bare codestream.
    const QString in = m_dir.filePath(components == 1 ? "in.pgm" : "in.ppm");
    const QString out = m_dir.filePath("out." + suffix);
    QVERIFY(WriteFileBytes(in, Pnm(samples, w, h, components, maxval)));
    QVERIFY(RunTool("opj_compress", {"-n", "3", "-i", in, "-o", out}));  // lossless by default
    const std::vector<uint8_t> file = ReadFileBytes(out);
    FX_DecodeResult r = FX_JPXDecode(file);
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Ok));
    QCOMPARE(r.image.width, w);
    QCOMPARE(r.image.height, h);
    QCOMPARE(r.image.components, components);
    QCOMPARE(r.image.precision, bytes * 8);
    QCOMPARE(r.image.bitsPerComponent, bytes * 8);
    QVERIFY(!r.image.isSigned);
    QVERIFY(!r.image.hasAlpha);
    // A bare j2k codestream carries no colour specification, so the colour space is checked for
    // JP2 only.
    if (suffix == "jp2")
        QCOMPARE(int(r.image.colorSpace),
                 int(components == 1 ? FX_JPXColorSpace::Gray : FX_JPXColorSpace::sRGB));
    // Exact equality is possible because the compression was lossless. It also fixes the output
    // order for 16-bit samples as high byte first, the same as the input.
    QVERIFY(r.data == samples);
    // Bounded: the limit is checked before the decoder allocates its buffers.
    QCOMPARE(int(FX_JPXDecode(file, 100).status), int(FX_DecodeStatus::LimitExceeded));
}

void TestImageCodecs::jpxAlpha() {
    // An RGBA picture: the fourth channel is split off as alpha (what SMaskInData uses).
    if (!HaveTool("opj_compress"))
        QSKIP("opj_compress (libopenjp2-tools) is not installed");
    QImage img = TestImage(20, 10, QImage::Format_ARGB32);
    // The top row gets alpha 0, 10, 20 up to 190 over one fixed colour, while the other rows stay
    // opaque. ARGB32 is not premultiplied, so the first pixel keeps 1, 2, 3 even at alpha 0.
    for (int x = 0; x < 20; ++x)
        img.setPixel(x, 0, qRgba(1, 2, 3, x * 10));
    const QString in = m_dir.filePath("alpha.png");
    const QString out = m_dir.filePath("alpha.jp2");
    QVERIFY(img.save(in, "PNG"));
    if (!RunTool("opj_compress", {"-n", "3", "-i", in, "-o", out}))
        QSKIP("opj_compress cannot read PNG files here");
    FX_DecodeResult r = FX_JPXDecode(ReadFileBytes(out));
    QVERIFY(r.ok());
    QVERIFY(r.image.hasAlpha);
    QCOMPARE(r.image.components, 3);
    // Alpha is a separate plane of one byte per pixel, 20 * 10 = 200, so alpha[5] is column 5 of
    // the top row: 5 * 10 = 50.
    QCOMPARE(r.alpha.size(), size_t(200));
    QCOMPARE(int(r.alpha[5]), 50);
    QCOMPARE(int(r.data[0]), 1);
    QCOMPARE(int(r.data[2]), 3);
}

void TestImageCodecs::jpxSigned() {
    // Signed 8-bit samples come back shifted into 0..255.
    if (!HaveTool("opj_compress"))
        QSKIP("opj_compress (libopenjp2-tools) is not installed");
    const int w = 8, h = 4;
    std::vector<uint8_t> raw(size_t(w * h));
    // The 32 samples run from -128 to 120 in steps of 8, stored as two's complement bytes. After
    // the shift by 128 they should decode as 0 to 248.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(int8_t(int(i) * 8 - 128));
    const QString in = m_dir.filePath("signed.raw");
    const QString out = m_dir.filePath("signed.j2k");
    QVERIFY(WriteFileBytes(in, raw));
    // Raw input has no header, so -F supplies it: width 8, height 4, one component, 8 bits,
    // signed.
    QVERIFY(RunTool("opj_compress", {"-n", "3", "-i", in, "-o", out, "-F", "8,4,1,8,s"}));
    FX_DecodeResult r = FX_JPXDecode(ReadFileBytes(out));
    QVERIFY(r.ok());
    QVERIFY(r.image.isSigned);
    QCOMPARE(r.data.size(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        QCOMPARE(int(r.data[i]), int(int8_t(raw[i])) + 128);
}

void TestImageCodecs::jpxDamaged() {
    if (!HaveTool("opj_compress"))
        QSKIP("opj_compress (libopenjp2-tools) is not installed");
    std::vector<uint8_t> samples(size_t(64 * 64 * 3));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 13);
    const QString in = m_dir.filePath("d.ppm");
    const QString out = m_dir.filePath("d.jp2");
    QVERIFY(WriteFileBytes(in, Pnm(samples, 64, 64, 3, 255)));
    QVERIFY(RunTool("opj_compress", {"-n", "3", "-i", in, "-o", out}));
    const std::vector<uint8_t> file = ReadFileBytes(out);
    // Fifty equal bytes carry neither a JP2 signature nor a codestream start, so this must fail
    // outright and not count as truncated.
    QCOMPARE(int(FX_JPXDecode(std::vector<uint8_t>(50, 7)).status), int(FX_DecodeStatus::Failed));
    uint32_t s = 5;
    for (int round = 0; round < 120; ++round) {
        std::vector<uint8_t> data = file;
        // Every third round keeps between 1/11 and 10/11 of the file: round 30 keeps 1/11, round 9
        // keeps 10/11. Something is always left, so the modulo below never divides by zero.
        if (round % 3 == 0)
            data.resize(data.size() * size_t(round % 10 + 1) / 11);
        // Up to three bytes are overwritten. Rounds such as 4, divisible by 4 but not by 3, pass
        // the file through intact.
        for (int f = 0; f < round % 4; ++f) {
            s = s * 1103515245u + 12345u;
            data[(s >> 8) % data.size()] = uint8_t(s >> 16);
        }
        FX_DecodeResult g = FX_JPXDecode(data, 1 << 22);
        QVERIFY(g.data.size() <= (1u << 22));
    }
}

void TestImageCodecs::reducedSize_data() {
    QTest::addColumn<int>("level");
    for (int level : {1, 2, 3})
        QTest::newRow(qPrintable(QString("1/%1").arg(1 << level))) << level;
}

void TestImageCodecs::reducedSize() {
    // DCT decodes straight at 1/2, 1/4 and 1/8 of the size: odd sizes round up, and the
    // picture is the full one made smaller.
    QFETCH(int, level);
    const int w = 203, h = 117;
    // Unlike TestImage, no channel wraps around here. Without sharp edges, two different ways of
    // shrinking the picture should agree closely.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 255 - (x + y) * 255 / (w + h)));
    }
    FX_DecodeParams params;
    params.ReduceLevel = level;
    FX_DecodeResult r = FX_DCTDecode(SaveJpeg(img, 95), params);
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Ok));
    // Adding 2^level - 1 before the shift rounds up. Level 1 gives 102 x 59, level 2 gives 51 x 30
    // and level 3 gives 26 x 15.
    const int rw = (w + (1 << level) - 1) >> level, rh = (h + (1 << level) - 1) >> level;
    QCOMPARE(r.image.width, rw);
    QCOMPARE(r.image.height, rh);
    QCOMPARE(r.image.components, 3);
    QCOMPARE(r.data.size(), size_t(rw) * size_t(rh) * 3);
    // The aspect ratio is ignored because rounding up changes it slightly; keeping it could give
    // another size, which MeanDiff would reject.
    const QImage smaller = img.scaled(rw, rh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double diff = MeanDiff(r.data, Samples(smaller, 3));
    QVERIFY2(diff < 6.0, qPrintable(QString::number(diff)));
}

QTEST_GUILESS_MAIN(TestImageCodecs)
#include "tst_fx_imagecodecs.moc"
