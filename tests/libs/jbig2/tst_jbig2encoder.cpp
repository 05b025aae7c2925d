// The JBIG2 encoder: what it writes decodes bit-exact in the engine's decoder and in jbig2dec,
// for blank, full, noisy, text-like and odd-sized bitmaps.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

#include "engine/parser/filters/jbig2/jbig2_decoder.h"
#include "libs/jbig2/jbig2encoder.h"

namespace {

// Unpacked reference picture, stored row after row with no padding, so pixel (x, y) sits at y * w
// + x. Get does not check its coordinates: callers keep within 0..w-1 and 0..h-1.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // one byte per pixel, 1 = black
    int Get(int x, int y) const { return px[size_t(y) * w + x]; }
    std::vector<uint8_t> Packed() const {
        // Rows end on whole bytes. A width of 33 gives (33 + 7) / 8 = 5 bytes, whose last 7 bits
        // stay 0; the comparison with jbig2dec's output covers those bits too.
        const size_t stride = size_t(w + 7) / 8;
        std::vector<uint8_t> rows(stride * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Get(x, y))
                    rows[stride * y + x / 8] |= uint8_t(0x80 >> (x % 8));
        return rows;
    }
};

Image Make(int w, int h, int kind) {
    Image im{w, h, std::vector<uint8_t>(size_t(w) * h, 0)};
    // The seed depends on the kind alone, so the noise is the same in every run and a failure can
    // be repeated.
    std::mt19937 random(7 + kind);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 0;
            switch (kind) {
                case 1: v = 1; break;
                case 2: v = random() % 2; break;
                // Strokes 3 pixels wide start every 15 columns, in bands of 9 rows with 9 blank
                // rows between them. Every 40th row adds dashes of 5 pixels with gaps of 2.
                case 3: v = ((x / 3) % 5 == 0 && (y / 9) % 2 == 0) || (y % 40 == 0 && x % 7 < 5); break;
                // The top stays blank, with diagonals below it. For h = 77, h / 3 is 25, so they
                // can start at row 26.
                case 4: v = (x + y) % 3 == 0 && y > h / 3; break;
                default: v = 0;
            }
            im.px[size_t(y) * w + x] = uint8_t(v);
        }
    return im;
}

}  // namespace

class TestJbig2Encoder : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void roundTrip_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("kind");
        QTest::newRow("blank") << 64 << 40 << 0;
        QTest::newRow("black") << 33 << 17 << 1;
        QTest::newRow("noise") << 97 << 61 << 2;
        QTest::newRow("text-like") << 300 << 200 << 3;
        // One column of kind 4: h / 3 is 1, and of rows 2 to 4 only row 3 has (x + y) % 3 == 0, so
        // a single pixel is black.
        QTest::newRow("repeated rows") << 1 << 5 << 4;
        QTest::newRow("diagonals") << 129 << 77 << 4;
    }
    // Two decoders judge the same stream, so a mistake that the encoder shares with the engine's
    // decoder can still show up in jbig2dec.
    void roundTrip() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, kind);
        const Image im = Make(w, h, kind);
        const std::vector<uint8_t> rows = im.Packed();
        const std::vector<uint8_t> coded = Jbig2Encoder::EncodeGenericEmbedded(rows.data(), w, h, size_t(w + 7) / 8);
        QVERIFY(!coded.empty());
        jbig2::Decoder decoder;
        QVERIFY(decoder.DecodePage(coded.data(), coded.size(), uint64_t(1) << 32));
        const jbig2::Bitmap& page = decoder.Page();
        QCOMPARE(page.Width(), w);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += page.Get(x, y) != im.Get(x, y);
        QCOMPARE(wrong, 0);

        // jbig2dec reads the embedded stream and writes the same pixels as a PBM file.
        const QString stream = dir_.filePath(QString("s%1.jb2").arg(kind * 1000 + w));
        const QString pbm = stream + ".pbm";
        QFile f(stream);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(coded.data()), qint64(coded.size()));
        // Closing flushes the buffered bytes before the other process opens the file.
        f.close();
        QProcess p;
        p.start("jbig2dec", {"-q", "-e", "-t", "pbm", "-o", pbm, stream});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QFile out(pbm);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray bytes = out.readAll();
        // Binary PBM packs pixels as Packed() does, high bit first and 1 for black, so the bytes
        // after the header compare without conversion.
        const QByteArray header = QString("P4\n%1 %2\n").arg(w).arg(h).toLatin1();
        QVERIFY(bytes.startsWith(header));
        const QByteArray pixels = bytes.mid(header.size());
        QCOMPARE(pixels, QByteArray(reinterpret_cast<const char*>(rows.data()), int(rows.size())));
    }

    void refusesBadInput() {
        const uint8_t row = 0;
        QVERIFY(Jbig2Encoder::EncodeGenericEmbedded(nullptr, 8, 1, 1).empty());
        QVERIFY(Jbig2Encoder::EncodeGenericEmbedded(&row, 0, 1, 1).empty());
        // 16 pixels need 2 bytes a row, so a stride of 1 is too short.
        QVERIFY(Jbig2Encoder::EncodeGenericEmbedded(&row, 16, 1, 1).empty());
    }
};

QTEST_MAIN(TestJbig2Encoder)
#include "tst_jbig2encoder.moc"
