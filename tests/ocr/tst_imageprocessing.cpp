// The image routines: matrix conversions, the operations of the scanned look, the scanned-page
// processor (empty pages, background, straightening) and the erasing of words.
#include <QPainter>
#include <QtTest>

#include "ocr/imageprocessing.h"

using namespace ImageProcessing;

// Checks the image routines on small images built in memory, so that most expected bytes can be
// worked out by hand. A slot ending in _data fills a table, and Qt Test runs the slot of the same
// name once for each row. A list of operations is itself a table column, and this registration
// lets QFETCH read it back out of a QVariant. The slots share only the TextPage helper and keep no
// state from one to the next.
Q_DECLARE_METATYPE(QList<ImageProcessing::ImageOperation>)

namespace {

// A page of text lines in black on white, w x h pixels.
QImage TextPage(int w, int h, QImage::Format format = QImage::Format_Grayscale8) {
    // Text is drawn in 32 bits and converted at the end, so that each target format, Format_Mono
    // included, starts from the same rendering.
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A height of 1650 gives 41 pixels; a height of 200 would give 5 and is raised to 8.
    font.setPixelSize(std::max(8, h / 40));
    p.setFont(font);
    p.setPen(Qt::black);
    // For 1650 the baselines run from 165 in steps of 66 and stop before 1485. For a 1 x 1 page
    // both bounds are 0, so nothing is drawn and the page stays white.
    for (int y = h / 10; y < h * 9 / 10; y += h / 25)
        p.drawText(w / 10, y, QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789"));
    p.end();
    return page.convertToFormat(format);
}

}  // namespace

class TestImageProcessing : public QObject {
    Q_OBJECT
private slots:
    void conversions() {
        QImage rgb(3, 2, QImage::Format_RGB32);
        rgb.fill(qRgb(10, 20, 30));
        rgb.setPixel(1, 1, qRgb(200, 100, 50));
        // On a little-endian machine RGB32 lies in memory blue first, so the matrix must equal the
        // image byte for byte, with no channel swapped.
        const cv::Mat m = QImageToMat(rgb, CV_8UC4, BlueFirst);
        QCOMPARE(m.channels(), 4);
        // 12 bytes are three pixels of four. Rows are compared one at a time because either side
        // may pad its rows.
        for (int y = 0; y < 2; ++y)
            QCOMPARE(memcmp(m.ptr(y), rgb.constScanLine(y), 12), 0);
        // Equal bytes at another address show that the matrix holds its own copy. One that merely
        // wrapped the image would be left dangling when the image goes away.
        QVERIFY(m.data != rgb.constBits());

        cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(77));
        const QImage g = MatToQImage(grey, BlueFirst, QImage::Format_Grayscale8);
        QCOMPARE(g.format(), QImage::Format_Grayscale8);
        QCOMPARE(g.colorCount(), 0);
        // Format_Invalid leaves the format to the function: one channel becomes Indexed8, and
        // palette entry 77 must be grey 77 for the pixel to read back right.
        const QImage indexed = MatToQImage(grey, BlueFirst, QImage::Format_Invalid);
        QCOMPARE(indexed.format(), QImage::Format_Indexed8);
        QCOMPARE(indexed.colorCount(), 256);
        QCOMPARE(indexed.pixel(0, 0), qRgb(77, 77, 77));

        cv::Mat red(1, 1, CV_8UC4, cv::Scalar(255, 0, 0, 255));  // red first: R=255
        // Read blue first, the same four bytes would give a pure blue pixel, so this catches an
        // ignored channel order.
        const QImage argb = MatToQImage(red, RedFirst, QImage::Format_ARGB32);
        QCOMPARE(argb.format(), QImage::Format_ARGB32);
        QCOMPARE(argb.pixel(0, 0), qRgba(255, 0, 0, 255));

        // Empty input gives empty output in both directions instead of an OpenCV exception.
        QVERIFY(MatToQImage(cv::Mat(), BlueFirst, QImage::Format_Invalid).isNull());
        QVERIFY(QImageToMat(QImage(), CV_8UC4, BlueFirst).empty());
        // A Grayscale8 row is padded to four bytes, so a single pixel shows whether padding is
        // counted as data.
        const QImage one = TextPage(1, 1);
        QCOMPARE(QImageToMat(one, KeepChannels, BlueFirst).total(), size_t(1));
    }

    void operations_data() {
        QTest::addColumn<QList<ImageOperation>>("steps");
        QTest::addColumn<int>("expected");  // every byte, or -1: unchanged
        // Brightness is a share of 255: 100 - 255 is negative and must stop at 0, not wrap round.
        QTest::newRow("brightness -1") << QList<ImageOperation>{{ImageOperation::Brightness, -1, 0}} << 0;
        QTest::newRow("contrast 0") << QList<ImageOperation>{{ImageOperation::Contrast, 0, 0}} << 0;
        QTest::newRow("noise 0") << QList<ImageOperation>{{ImageOperation::GaussianNoise, 0, 0}} << -1;
        // Contrast first, then brightness: 100 * 2 + 0.2 * 255 = 251; the other order would clip.
        QTest::newRow("order") << QList<ImageOperation>{{ImageOperation::Contrast, 2, 0},
                                                        {ImageOperation::Brightness, 0.2, 0}}
                               << 251;
    }
    void operations() {
        QFETCH(QList<ImageOperation>, steps);
        QFETCH(int, expected);
        // Five pixels leave three padding bytes in each row, so a routine that takes the image for
        // one unbroken block would go astray.
        QImage image(5, 4, QImage::Format_Grayscale8);
        image.fill(100);
        const QImage out = ApplyOperations(image, steps);
        QCOMPARE(out.format(), image.format());
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                QCOMPARE(int(out.constScanLine(y)[x]), expected < 0 ? 100 : expected);
        QVERIFY(ApplyOperations(QImage(), steps).isNull());
    }

    // The operations of the scanned look on a 32-bit image: brightness and contrast change every
    // byte, alpha included; noise changes the three colour bytes of a pixel by one value, so
    // grey stays grey and alpha stays; the list runs in its own order.
    void scannedLookOperations_data() {
        // A step is a letter and a number: b brightens by a percentage, c multiplies, n adds
        // noise. Steps are separated by a space and run from left to right.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("colour");  // every colour byte, -1 unchanged, -2 noisy grey
        QTest::addColumn<int>("alpha");
        QTest::newRow("brighten -100") << "b-100" << 0 << 0;
        // 20 percent of 255 is 51, so 100 becomes 151, while alpha is already at 255 and is
        // clamped there.
        QTest::newRow("brighten +20") << "b20" << 151 << 255;
        QTest::newRow("contrast 0") << "c0" << 0 << 0;
        QTest::newRow("contrast 1.2") << "c1.2" << 120 << 255;
        QTest::newRow("noise 0") << "n0" << -1 << 200;
        QTest::newRow("noise 40") << "n40" << -2 << 200;
        // 100 x 2 + 51 = 251; brightness first would clip at 255 before the contrast.
        QTest::newRow("contrast then brighten") << "c2 b20" << 251 << 255;
        // 100 + 51 is 151, and doubled it is 302, which is clamped to 255. Together with the row
        // above it proves that the list is not reordered.
        QTest::newRow("brighten then contrast") << "b20 c2" << 255 << 255;
    }
    void scannedLookOperations() {
        QFETCH(QString, steps);
        QFETCH(int, colour);
        QFETCH(int, alpha);
        ImageOperationList list;
        for (const QString& step : steps.split(' ')) {
            const double value = step.mid(1).toDouble();
            if (step.startsWith('b'))
                list << std::make_shared<OperationBrighten>(value);
            else if (step.startsWith('c'))
                list << std::make_shared<OperationContrast>(value);
            else
                list << std::make_shared<OperationGaussianNoise>(0.0, value);
        }
        QImage image(16, 16, QImage::Format_ARGB32);
        // The noise rows start at alpha 200, because at 255 an upward change would be clamped away
        // and go unseen.
        image.fill(qRgba(100, 100, 100, colour == -2 || colour == -1 ? 200 : 255));
        // This overload changes the image in place and returns success, unlike the one in
        // operations(), which returns a new image.
        QVERIFY(ApplyOperations(image, list));
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        int changed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                QCOMPARE(qAlpha(p), alpha);
                QCOMPARE(qRed(p), qGreen(p));
                QCOMPARE(qGreen(p), qBlue(p));
                if (colour >= 0)
                    QCOMPARE(qRed(p), colour);
                else if (colour == -1)
                    QCOMPARE(qRed(p), 100);
                changed += qRed(p) != 100;
            }
        // Noise may round to nothing for some pixels, so more than 200 of the 256 are enough.
        if (colour == -2)
            QVERIFY(changed > 200);
        // Another format is worked on in 32 bits and comes back in its own.
        QImage grey(4, 4, QImage::Format_Grayscale8);
        grey.fill(100);
        QVERIFY(ApplyOperations(grey, list));
        QCOMPARE(grey.format(), QImage::Format_Grayscale8);
        // A null image counts as success and stays null.
        QImage null;
        QVERIFY(ApplyOperations(null, list));
        QVERIFY(null.isNull());
    }

    void emptyPage_data() {
        QTest::addColumn<double>("inkShare");
        QTest::addColumn<bool>("empty");
        // Of a million pixels 3000 are black here and 4000 in the next row, so the limit is held
        // between 0.3 and 0.4 percent.
        QTest::newRow("just below") << 0.0030 << true;
        QTest::newRow("just above") << 0.0040 << false;
    }
    void emptyPage() {
        QFETCH(double, inkShare);
        QFETCH(bool, empty);
        QImage page(1000, 1000, QImage::Format_Grayscale8);
        page.fill(255);
        const int dots = int(inkShare * 1000 * 1000);
        // The dots fill whole rows from the top: 3000 of them are the first three rows.
        for (int i = 0; i < dots; ++i)
            page.scanLine(i / 1000)[i % 1000] = 0;
        QCOMPARE(ScannedImageProcessor::IsEmptyPage(page), empty);
        // With only the third flag set, Process drops an empty page by returning a null image.
        QCOMPARE(ScannedImageProcessor(false, false, true).Process(page).isNull(), empty);
    }

    void backgroundRemoval() {
        QImage scan(40, 40, QImage::Format_RGB32);
        scan.fill(qRgb(225, 215, 190));  // yellowed paper
        for (int x = 5; x < 35; ++x)
            scan.setPixel(x, 20, qRgb(20, 20, 120));  // dark blue ink
        const QImage clean = ScannedImageProcessor::RemoveBackground(scan);
        // Paper must turn fully white while ink keeps its exact colour, so brightening the whole
        // picture evenly would fail.
        QCOMPARE(clean.pixel(2, 2), qRgb(255, 255, 255));
        QCOMPARE(clean.pixel(10, 20), qRgb(20, 20, 120));
        QCOMPARE(clean.format(), scan.format());
    }

    void straightening_data() {
        QTest::addColumn<double>("skew");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("2 degrees") << 2.0 << false;
        QTest::newRow("-2 degrees") << -2.0 << false;
        QTest::newRow("landscape 2 degrees") << 2.0 << true;
        QTest::newRow("0.4 degrees left alone") << 0.4 << false;
    }
    void straightening() {
        QFETCH(double, skew);
        QFETCH(bool, landscape);
        const QImage page = landscape ? TextPage(1650, 1275) : TextPage(1275, 1650);
        // Rotate keeps the canvas size, and DetectSkew must report the same sign that Rotate was
        // given.
        const QImage skewed = Rotate(page, skew);
        QCOMPARE(skewed.size(), page.size());
        const double found = DetectSkew(skewed);
        QVERIFY2(std::abs(found - skew) <= 0.3, qPrintable(QString::number(found)));
        const QImage straight = ScannedImageProcessor(true, false, false).Process(skewed);
        QCOMPARE(straight.size(), page.size());
        // Below kMinimalSkew the pixels must come back untouched, since a rotation resamples and
        // would blur the text for no gain. From there on, at most 0.3 degrees may remain.
        if (std::abs(skew) < ScannedImageProcessor::kMinimalSkew)
            QCOMPARE(straight, skewed);
        else
            QVERIFY(std::abs(DetectSkew(straight)) <= 0.3);
    }

    void oneBitScan() {
        QImage mono = TextPage(200, 200, QImage::Format_Mono);
        const QImage turned = Rotate(mono, 3);
        QCOMPARE(turned.format(), QImage::Format_Mono);
        // Each bit is looked up in the colour table, so this also shows that the table is still
        // pure black and white after the turn.
        const QImage grey = turned.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x) {
                const int v = grey.constScanLine(y)[x];
                QVERIFY(v == 0 || v == 255);
            }
    }

    void inpainting() {
        QImage patch(120, 40, QImage::Format_RGB32);
        // Grey rather than white paper: a word painted over in white would be 75 off and counted
        // below.
        patch.fill(qRgb(180, 180, 180));
        QPainter p(&patch);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(26);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 120, 40), Qt::AlignCenter, QStringLiteral("word"));
        p.end();
        const QImage erased = InpaintText(patch);
        QCOMPARE(erased.size(), patch.size());
        int far = 0;
        for (int y = 0; y < erased.height(); ++y)
            for (int x = 0; x < erased.width(); ++x)
                far += std::abs(qGray(erased.pixel(x, y)) - 180) > 40;
        // Fewer than 48 of the 4800 pixels may be more than 40 away from the paper's grey.
        QVERIFY2(far < erased.width() * erased.height() / 100, qPrintable(QString::number(far)));
        QVERIFY(InpaintText(QImage()).isNull());
        // A single pixel has neighbours on no side and no line to measure, so sizes must hold and
        // the skew must be zero.
        QImage tiny(1, 1, QImage::Format_RGB32);
        tiny.fill(Qt::white);
        QCOMPARE(InpaintText(tiny).size(), QSize(1, 1));
        QCOMPARE(Rotate(tiny, 2).size(), QSize(1, 1));
        QCOMPARE(DetectSkew(tiny), 0.0);
    }
};

// The macro creates the application object, which drawing text needs.
QTEST_MAIN(TestImageProcessing)
#include "tst_imageprocessing.moc"
