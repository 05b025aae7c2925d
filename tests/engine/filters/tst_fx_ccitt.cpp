// CCITTFax decoding against libtiff's encoders, our Group 4 encoder, and damaged data.

#include <QTemporaryDir>
#include <QtTest>

#include "engine/parser/filters/fx_faxcodec.h"
#include "engine/parser/filters/fx_filters.h"
#include "fax_reference.h"
#include "filtertestutil.h"

using namespace filtertest;

class TestCcitt : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void libtiffFixtures_data();
    void libtiffFixtures();
    void g4RoundTrip_data();
    void g4RoundTrip();
    void blackIs1AndRows();
    void damagedRows();
    void truncatedAndGarbage();
    void bounds();
    void matchesReference_data();
    void matchesReference();

private:
    QTemporaryDir m_dir;
};

void TestCcitt::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void TestCcitt::libtiffFixtures_data() {
    QTest::addColumn<QString>("compression");
    QTest::addColumn<int>("k");
    QTest::addColumn<bool>("byteAlign");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("g4") << "g4" << -1 << false << 203 << 57;
    QTest::newRow("g4 wide") << "g4" << -1 << false << 3000 << 20;
    QTest::newRow("g4 narrow") << "g4" << -1 << false << 1 << 9;
    QTest::newRow("g3 1-D") << "g3:1d" << 0 << false << 203 << 57;
    QTest::newRow("g3 1-D wide runs") << "g3:1d" << 0 << false << 5000 << 7;
    QTest::newRow("g3 1-D fill") << "g3:1d,fill" << 0 << true << 203 << 57;
    QTest::newRow("g3 2-D") << "g3:2d" << 4 << false << 203 << 57;
    QTest::newRow("g3 2-D fill") << "g3:2d,fill" << 4 << true << 333 << 40;
}

void TestCcitt::libtiffFixtures() {
    // libtiff encodes our test bitmap; we decode its strip and compare pixel for pixel.
    if (!HaveTool("ppm2tiff"))
        QSKIP("ppm2tiff (libtiff-tools) is not installed");
    QFETCH(QString, compression);
    QFETCH(int, k);
    QFETCH(bool, byteAlign);
    QFETCH(int, width);
    QFETCH(int, height);
    const std::vector<uint8_t> bitmap = TestBitmap(width, height, unsigned(width + height));
    const QString pbm = m_dir.filePath("in.pbm");
    const QString tif = m_dir.filePath("out.tif");
    QVERIFY(WriteFileBytes(pbm, MakePbm(bitmap, width, height)));
    QVERIFY(RunTool("ppm2tiff", {"-c", compression, "-r", "100000", pbm, tif}));
    const std::vector<uint8_t> strip = TiffFirstStrip(ReadFileBytes(tif));
    QVERIFY(!strip.empty());

    FX_DecodeParams p;
    p.K = k;
    p.Columns = width;
    p.Rows = height;
    p.BlackIs1 = true;  // the bitmap uses 1 = black
    p.EncodedByteAlign = byteAlign;
    FX_DecodeResult r = FX_CCITTFaxDecode(strip, p);
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Ok));
    QCOMPARE(r.image.width, width);
    QCOMPARE(r.image.height, height);
    QVERIFY(r.data == bitmap);

    // Without Rows the data's own end (EOFB or RTC) ends the image.
    p.Rows = 0;
    FX_DecodeResult open = FX_CCITTFaxDecode(strip, p);
    QVERIFY(open.ok());
    QVERIFY(open.data == bitmap);

    // The default sense: 0 = black.
    p.BlackIs1 = false;
    FX_DecodeResult inverted = FX_CCITTFaxDecode(strip, p);
    QCOMPARE(inverted.data.size(), bitmap.size());
    const size_t rowBytes = size_t(width + 7) / 8;
    const uint8_t lastMask = uint8_t(0xFF << ((8 - width % 8) % 8));
    for (size_t i = 0; i < bitmap.size(); ++i) {
        const uint8_t mask = (i % rowBytes == rowBytes - 1) ? lastMask : 0xFF;
        QCOMPARE(int(inverted.data[i] & mask), int(~bitmap[i] & mask));
    }
}

void TestCcitt::g4RoundTrip_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("small") << 17 << 5;
    QTest::newRow("page strip") << 2480 << 30;
    QTest::newRow("odd") << 77 << 101;
}

void TestCcitt::g4RoundTrip() {
    QFETCH(int, width);
    QFETCH(int, height);
    const std::vector<uint8_t> bitmap = TestBitmap(width, height, 99);
    const std::vector<uint8_t> encoded = FX_CCITTG4Encode(bitmap, width, height, true);
    QVERIFY(!encoded.empty());
    FX_DecodeParams p;
    p.K = -1;
    p.Columns = width;
    p.Rows = height;
    p.BlackIs1 = true;
    p.EndOfBlock = false;
    FX_DecodeResult r = FX_CCITTFaxDecode(encoded, p);
    QVERIFY(r.ok());
    QVERIFY(r.data == bitmap);

    // Our encoding is what libtiff's decoder reads too: wrap it in a TIFF and let tiffcp
    // re-encode it uncompressed... instead compare with libtiff's own encoding of the bitmap,
    // which is the same bits followed by an end-of-block code.
    if (HaveTool("ppm2tiff")) {
        const QString pbm = m_dir.filePath("rt.pbm");
        const QString tif = m_dir.filePath("rt.tif");
        QVERIFY(WriteFileBytes(pbm, MakePbm(bitmap, width, height)));
        QVERIFY(RunTool("ppm2tiff", {"-c", "g4", "-r", "100000", pbm, tif}));
        const std::vector<uint8_t> strip = TiffFirstStrip(ReadFileBytes(tif));
        QVERIFY(strip.size() >= encoded.size());
        QVERIFY(std::equal(encoded.begin(), encoded.end() - 1, strip.begin()));
    }
}

void TestCcitt::blackIs1AndRows() {
    // An all-white image in the PDF default sense comes out as all ones.
    const int width = 40, height = 3;
    const std::vector<uint8_t> white(size_t(5 * height), 0xFF);
    const std::vector<uint8_t> encoded = FX_CCITTG4Encode(white, width, height);
    FX_DecodeParams p;
    p.K = -1;
    p.Columns = width;
    p.Rows = height;
    FX_DecodeResult r = FX_CCITTFaxDecode(encoded, p);
    QVERIFY(r.ok());
    QVERIFY(r.data == white);
    // Rows smaller than the data: stop there.
    p.Rows = 2;
    r = FX_CCITTFaxDecode(encoded, p);
    QCOMPARE(r.data.size(), size_t(10));
    // Rows larger than the data: what there is, flagged.
    p.Rows = 10;
    r = FX_CCITTFaxDecode(encoded, p);
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Truncated));
    QCOMPARE(r.image.height, 3);
    // Columns defaults to 1728.
    FX_DecodeParams d;
    d.K = -1;
    d.Rows = 1;
    const std::vector<uint8_t> line(216, 0xFF);
    r = FX_CCITTFaxDecode(FX_CCITTG4Encode(line, 1728, 1), d);
    QVERIFY(r.ok());
    QCOMPARE(r.data.size(), size_t(216));
}

void TestCcitt::damagedRows() {
    // Group 3 1-D with EOLs: a damaged row is replaced and decoding resynchronises on the next
    // EOL, as long as DamagedRowsBeforeError allows; otherwise the rows before it are kept.
    if (!HaveTool("ppm2tiff"))
        QSKIP("ppm2tiff (libtiff-tools) is not installed");
    const int width = 64, height = 20;
    const std::vector<uint8_t> bitmap = TestBitmap(width, height, 5);
    const QString pbm = m_dir.filePath("d.pbm");
    const QString tif = m_dir.filePath("d.tif");
    QVERIFY(WriteFileBytes(pbm, MakePbm(bitmap, width, height)));
    QVERIFY(RunTool("ppm2tiff", {"-c", "g3:1d,fill", "-r", "100000", pbm, tif}));
    std::vector<uint8_t> strip = TiffFirstStrip(ReadFileBytes(tif));
    QVERIFY(strip.size() > 40);
    // Damage a stretch of bytes in the middle with ones (invalid codes, no false EOL).
    const size_t mid = strip.size() / 2;
    for (size_t i = mid; i < mid + 2; ++i)
        strip[i] = 0xFF;
    FX_DecodeParams p;
    p.K = 0;
    p.Columns = width;
    p.Rows = height;
    p.BlackIs1 = true;
    p.EndOfLine = true;
    p.EncodedByteAlign = true;
    p.DamagedRowsBeforeError = 5;
    FX_DecodeResult tolerant = FX_CCITTFaxDecode(strip, p);
    QCOMPARE(int(tolerant.status), int(FX_DecodeStatus::Truncated));
    QCOMPARE(tolerant.image.height, height);
    // The first and last rows are intact.
    const size_t rowBytes = 8;
    QVERIFY(std::equal(bitmap.begin(), bitmap.begin() + long(rowBytes), tolerant.data.begin()));
    QVERIFY(std::equal(bitmap.end() - long(rowBytes), bitmap.end(), tolerant.data.end() - long(rowBytes)));

    p.DamagedRowsBeforeError = 0;
    FX_DecodeResult strict = FX_CCITTFaxDecode(strip, p);
    QCOMPARE(int(strict.status), int(FX_DecodeStatus::Truncated));
    QVERIFY(strict.image.height < height);
    QVERIFY(strict.image.height > 0);
    QVERIFY(std::equal(bitmap.begin(), bitmap.begin() + long(rowBytes), strict.data.begin()));
}

void TestCcitt::truncatedAndGarbage() {
    const int width = 300, height = 50;
    const std::vector<uint8_t> bitmap = TestBitmap(width, height, 7);
    const std::vector<uint8_t> encoded = FX_CCITTG4Encode(bitmap, width, height, true);
    FX_DecodeParams p;
    p.K = -1;
    p.Columns = width;
    p.Rows = height;
    p.BlackIs1 = true;
    std::vector<uint8_t> cut(encoded.begin(), encoded.begin() + long(encoded.size() / 2));
    FX_DecodeResult r = FX_CCITTFaxDecode(cut, p);
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Truncated));
    QVERIFY(r.image.height > 0 && r.image.height < height);
    QVERIFY(std::equal(r.data.begin(), r.data.end(), bitmap.begin()));

    // Random and flipped data for every mode: never a crash, never more rows than asked.
    uint32_t s = 77;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> data = encoded;
        for (int f = 0; f < 1 + round % 7; ++f) {
            s = s * 1103515245u + 12345u;
            data[(s >> 8) % data.size()] ^= uint8_t(s >> 3);
        }
        FX_DecodeParams q = p;
        q.K = round % 3 - 1;
        q.EndOfLine = round % 2;
        q.EncodedByteAlign = round % 5 == 0;
        q.DamagedRowsBeforeError = round % 4;
        q.Rows = round % 2 ? height : 0;
        FX_DecodeResult g = FX_CCITTFaxDecode(data, q, 1 << 20);
        QVERIFY(g.data.size() <= (1u << 20));
        if (q.Rows)
            QVERIFY(g.image.height <= height);
    }
}

void TestCcitt::bounds() {
    // Absurd sizes fail cleanly instead of allocating, and the output limit holds.
    FX_DecodeParams p;
    p.K = -1;
    p.Columns = 1 << 30;
    QCOMPARE(int(FX_CCITTFaxDecode(std::vector<uint8_t>(10, 0x80), p).status), int(FX_DecodeStatus::Failed));
    // All-white G4 rows cost one bit each (V0): 80000 rows from 10 kB of 0xFF.
    p.Columns = 8000;
    p.Rows = 0;
    FX_DecodeResult r = FX_CCITTFaxDecode(std::vector<uint8_t>(10000, 0xFF), p, 100000);
    QCOMPARE(int(r.status), int(FX_DecodeStatus::LimitExceeded));
    QVERIFY(r.data.size() <= 100000);
}

void TestCcitt::matchesReference_data() {
    // Encodings of every mode; each is decoded whole, cut short, damaged and with wrong
    // parameters by the codec and by the first decoder, which must agree on everything.
    QTest::addColumn<QString>("compression");  // "ours" (our G4 encoder) or a ppm2tiff mode
    QTest::addColumn<int>("k");
    QTest::addColumn<bool>("byteAlign");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("g4 ours") << "ours" << -1 << false << 203 << 40;
    QTest::newRow("g4 ours narrow") << "ours" << -1 << false << 5 << 12;
    QTest::newRow("g4") << "g4" << -1 << false << 333 << 30;
    QTest::newRow("g4 wide") << "g4" << -1 << false << 3000 << 6;
    QTest::newRow("g3 1-D") << "g3:1d" << 0 << false << 203 << 30;
    QTest::newRow("g3 1-D long runs") << "g3:1d" << 0 << false << 5000 << 4;
    QTest::newRow("g3 1-D fill") << "g3:1d,fill" << 0 << true << 130 << 30;
    QTest::newRow("g3 2-D") << "g3:2d" << 4 << false << 203 << 30;
    QTest::newRow("g3 2-D fill") << "g3:2d,fill" << 4 << true << 77 << 30;
}

void TestCcitt::matchesReference() {
    QFETCH(QString, compression);
    QFETCH(int, k);
    QFETCH(bool, byteAlign);
    QFETCH(int, width);
    QFETCH(int, height);
    const std::vector<uint8_t> bitmap = TestBitmap(width, height, unsigned(width * 3 + height));
    std::vector<uint8_t> encoded;
    if (compression == "ours") {
        encoded = FX_CCITTG4Encode(bitmap, width, height, true);
    } else {
        if (!HaveTool("ppm2tiff"))
            QSKIP("ppm2tiff (libtiff-tools) is not installed");
        const QString pbm = m_dir.filePath("ref.pbm");
        const QString tif = m_dir.filePath("ref.tif");
        QVERIFY(WriteFileBytes(pbm, MakePbm(bitmap, width, height)));
        QVERIFY(RunTool("ppm2tiff", {"-c", compression, "-r", "100000", pbm, tif}));
        encoded = TiffFirstStrip(ReadFileBytes(tif));
    }
    QVERIFY(encoded.size() > 4);

    // The data: whole, cut at several points, bytes flipped, a stretch of garbage, and
    // runs of zeros or ones (EOL-like and fill-like damage).
    std::vector<std::vector<uint8_t>> inputs{encoded};
    for (size_t cut :
         {size_t(0), size_t(1), size_t(2), encoded.size() / 3, encoded.size() / 2, encoded.size() - 1})
        inputs.emplace_back(encoded.begin(), encoded.begin() + long(cut));
    uint32_t s = uint32_t(width * 7919 + height);
    auto next = [&s] { return s = s * 1103515245u + 12345u; };
    for (int round = 0; round < 12; ++round) {
        std::vector<uint8_t> data = encoded;
        for (int f = 0; f < 1 + round % 4; ++f)
            data[(next() >> 8) % data.size()] ^= uint8_t(1u << (next() >> 5) % 8);
        inputs.push_back(std::move(data));
    }
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x5A)}) {
        std::vector<uint8_t> data = encoded;
        const size_t at = (next() >> 8) % data.size();
        for (size_t i = at; i < std::min(data.size(), at + 6); ++i)
            data[i] = fill == 0x5A ? uint8_t(next() >> 16) : fill;
        inputs.push_back(std::move(data));
    }
    std::vector<uint8_t> garbage(encoded.size());
    for (uint8_t& b : garbage)
        b = uint8_t(next() >> 16);
    inputs.push_back(garbage);

    struct Variant {
        int k, columns, rows;
        bool byteAlign, endOfLine;
        int damagedRows;
        size_t limit;
    };
    const size_t fullSize = size_t(width + 7) / 8 * size_t(height);
    const Variant variants[] = {
        {k, width, height, byteAlign, false, 0, SIZE_MAX},
        {k, width, 0, byteAlign, false, 0, SIZE_MAX},
        {k, width, height / 2, byteAlign, true, 3, SIZE_MAX},
        {k, width, height + 5, byteAlign, true, 100, SIZE_MAX},
        {k, width, 0, byteAlign, false, 0, fullSize / 3},
        {k, width, height, !byteAlign, false, 2, SIZE_MAX},
        {k < 0 ? 0 : -1, width, height, byteAlign, false, 0, SIZE_MAX},  // wrong K
        {k > 0 ? 0 : 2, width, 0, byteAlign, true, 5, SIZE_MAX},         // wrong K
        {k, width + 3, height, byteAlign, false, 0, SIZE_MAX},           // wrong Columns
        {k, std::max(1, width - 9), 0, byteAlign, true, 4, SIZE_MAX},    // wrong Columns
        {k, 1728, height, byteAlign, false, 0, SIZE_MAX},                // Columns not given
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (size_t v = 0; v < std::size(variants); ++v) {
            fx_filters::FaxOptions o;
            o.k = variants[v].k;
            o.columns = variants[v].columns;
            o.rows = variants[v].rows;
            o.byteAlign = variants[v].byteAlign;
            o.endOfLine = variants[v].endOfLine;
            o.damagedRowsBeforeError = variants[v].damagedRows;
            // Exact-size copies so the sanitizers see any read past the data.
            const std::vector<uint8_t> data = inputs[i];
            const FX_ByteSpan span(data.data(), data.size());
            const fx_filters::FaxResult got = fx_filters::FaxDecode(span, o, variants[v].limit);
            const fx_filters::FaxResult want = faxref::FaxDecode(span, o, variants[v].limit);
            const QByteArray where = QByteArray("input ") + QByteArray::number(qulonglong(i)) + " variant " +
                                     QByteArray::number(qulonglong(v));
            QVERIFY2(int(got.status) == int(want.status), where.constData());
            QVERIFY2(got.rowCount == want.rowCount, where.constData());
            QVERIFY2(got.bytesConsumed == want.bytesConsumed, where.constData());
            QVERIFY2(got.message == want.message, where.constData());
            QVERIFY2(got.rows == want.rows, where.constData());
        }
    }
}

QTEST_GUILESS_MAIN(TestCcitt)
#include "tst_fx_ccitt.moc"
