// The byte stream's number forms and file backing, the XPS page stream, JPEG encoding.
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QtTest>

#include "engine_ext/stream/pdfbytestream.h"

// Feeds values into PdfByteStream, PdfPage and EncodeJpegToMemory and compares the bytes that come
// back. A stream built on a QByteArray appends to that array, which the test then compares; a
// stream built with `true` keeps its own data and moves them to a temporary file once they grow
// large. The slots share no state and build their own streams and pages, so their order does not
// matter. A slot ending in _data supplies the rows that its namesake fetches.
class TestPdfByteStream : public QObject {
    Q_OBJECT

private slots:
    void numbers_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        // Fractions carry nine significant digits with the trailing zeros kept: 0.25 gets nine
        // decimals, 12.25 seven. Whole values such as 12 lose the point. A blank ends the token in
        // both forms.
        QTest::newRow("0.25") << 0.25 << QByteArray("0.250000000 ");
        QTest::newRow("0.5") << 0.5 << QByteArray("0.500000000 ");
        QTest::newRow("12.25") << 12.25 << QByteArray("12.2500000 ");
        QTest::newRow("-1.5") << -1.5 << QByteArray("-1.50000000 ");
        QTest::newRow("12") << 12.0 << QByteArray("12 ");
        QTest::newRow("0") << 0.0 << QByteArray("0 ");
        // PDF syntax has no token for NaN, so a plain zero has to stand in for it.
        QTest::newRow("nan") << qQNaN() << QByteArray("0 ");
    }
    void numbers() {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QByteArray out;
        PdfByteStream s(&out);
        s << value;
        QCOMPARE(out, text);
    }

    void integersAndText() {
        QByteArray out = "x";
        {
            PdfByteStream s(&out);
            // Numbers bring their own trailing blank, text and single characters do not. The
            // explicit length 2 keeps the NUL byte, which would otherwise end the literal.
            s << -3 << 0 << "re" << ' ' << QByteArray("\0b", 2);
        }
        QCOMPARE(out, QByteArray("x-3 0 re \0b", 11));
    }

    // Past the memory limit the data move to a private temporary file, read back whole, and
    // the file goes with the stream.
    void fileBacking() {
        QString path;
        {
            PdfByteStream s(true);
            const QByteArray block(1 << 20, 'a');
            for (int i = 0; i < 90; ++i)
                s << block;
            // 90 MiB and 6000000 bytes make 100371840, which still stay in memory; the next write,
            // of four bytes, has to cause the move.
            s << QByteArray(6000000, 'b');
            QVERIFY(!s.IsFileBacked());
            s << "tail";
            QVERIFY(s.IsFileBacked());
            // Taken while the stream lives, because the check after the block needs the name of a
            // file that is gone by then.
            path = s.FileName();
            QVERIFY(QFileInfo::exists(path));
            QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
            QCOMPARE(s.Size(), qint64(90 * (1 << 20) + 6000000 + 4));
            const QByteArray all = s.ReadAll();
            QCOMPARE(all.size(), 90 * (1 << 20) + 6000000 + 4);
            QVERIFY(all.endsWith("btail"));
            QVERIFY(all.startsWith("aaaa"));
        }
        QVERIFY(!QFileInfo::exists(path));
        // Without file backing everything stays in the array.
        QByteArray out;
        PdfByteStream memory(&out);
        memory << QByteArray(101000000, 'c') << "d";
        QVERIFY(!memory.IsFileBacked());
        QCOMPARE(out.size(), 101000001);
    }

    void pageStreamImages() {
        PdfPage page;
        page.StreamImage(100, 50, 7);
        page.StreamImage(100, 50, 7);
        QCOMPARE(page.ReadAll(), QByteArray("100 0 0 -50 0 50 cm /Im7  Do\n100 0 0 -50 0 50 cm /Im7  Do\n"));
        // Drawn twice, listed once: the image list holds distinct numbers.
        QCOMPARE(page.images, QVector<uint>{7});
        QCOMPARE(page.pageSize, QSizeF(-1, -1));
        QCOMPARE(page.fillAlpha, 255);
    }

    void jpeg_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1x1") << 1 << 1;
        QTest::newRow("photo") << 3000 << 2000;
    }
    void jpeg() {
        QFETCH(int, width);
        QFETCH(int, height);
        QByteArray rgb(width * height * 3, 0);
        for (int i = 0; i < rgb.size(); ++i)
            rgb[i] = char((i * 7) ^ (i >> 9));
        const QByteArray data =
            EncodeJpegToMemory(reinterpret_cast<const unsigned char*>(rgb.constData()), width, height, 85);
        QVERIFY(data.size() > 3);
        QVERIFY(data.startsWith("\xFF\xD8"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(data, "JPEG"));
        QCOMPARE(decoded.size(), QSize(width, height));
        QVERIFY(EncodeJpegToMemory(nullptr, 1, 1, 85).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPdfByteStream)
#include "tst_pdfbytestream.moc"
