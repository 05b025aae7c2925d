// Scanning from SANE's test backend: the device list, flatbed and feeder scans, the frame kinds,
// a jam part-way through the feeder, and a cancel during a slowed transfer.
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>

#include "platform/scanner/scanner.h"

// Drives ScannerSession against two simulated devices and checks what comes back as option lists,
// image files and error texts. Each scan test opens its device through OpenDefault, changes a few
// options, then calls Scan with a temporary directory of its own and compares the result with the
// files on disk. The progress callback and the cancel flag passed to Scan let a test step in while
// pages are still arriving. Device options outlive a session, so a test that skipped OpenDefault
// would inherit the jam or the delays set by another.
class TestScanner : public QObject {
    Q_OBJECT
    // 80 x 100 mm at 50 dpi, as the test device scans by default.
    const QSize kPage{157, 196};

    // The test backend keeps a device's options from one opening to the next: each test starts
    // from the defaults.
    static bool OpenDefault(ScannerSession& session, const QString& name) {
        // A device that does not open ends here, before any option is touched.
        if (!session.Open(name))
            return false;
        session.SetOption("hand-scanner", "no");
        // The mode is Color while three-pass is switched off, and goes to Gray only afterwards;
        // frames() likewise picks the mode before it turns three-pass on.
        session.SetOption("mode", "Color");
        session.SetOption("three-pass", "no");
        session.SetOption("mode", "Gray");
        session.SetOption("depth", "8");
        session.SetOption("source", "Flatbed");
        session.SetOption("read-delay", "no");
        session.SetOption("read-limit", "no");
        // Undoes the forced status that jamAfterThirdPage leaves on its device.
        session.SetOption("read-return-value", "Default");
        session.SetOption("test-picture", "Solid black");
        return session.SetOption("resolution", "50");
    }

private slots:
    // Qt Test calls this once before the other slots, so SANE finds its configuration directory
    // before the first device is listed or opened.
    void initTestCase() { qputenv("SANE_CONFIG_DIR", SANE_TEST_CONFIG); }

    void devices() {
        QString error;
        const QList<ScannerDevice> devices = ScannerSession::ListDevices(&error);
        QStringList names;
        for (const ScannerDevice& d : devices)
            names << d.name;
        // The comparison covers order as well as names. The extra parentheses keep the commas of
        // the braced list from splitting the macro's arguments.
        QCOMPARE(names, (QStringList{"test:0", "test:1"}));
        ScannerSession session;
        QVERIFY(!session.Open(QStringLiteral("nosuch:device"), &error));
        QVERIFY(!error.isEmpty());
    }

    void offer() {
        ScannerSession session;
        QVERIFY(OpenDefault(session, QStringLiteral("test:0")));
        const ScannerOffer offer = session.Offer();
        QCOMPARE(offer.sources, (QStringList{"Flatbed", "Automatic Document Feeder"}));
        QVERIFY(offer.modes.contains("Gray") && offer.modes.contains("Color"));
        QCOMPARE(offer.minResolution, 1);
        QCOMPARE(offer.maxResolution, 1200);
        // Equals the resolution that OpenDefault has just set.
        QCOMPARE(offer.defaultResolution, 50);
    }

    // Supplies the rows for frames(), which runs once per row. The image format travels as an int,
    // a type QFETCH handles without a metatype declaration.
    void frames_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("depth");
        QTest::addColumn<bool>("threePass");
        QTest::addColumn<bool>("handScanner");
        QTest::addColumn<int>("format");
        QTest::newRow("grey") << "Gray" << "8" << false << false << int(QImage::Format_Grayscale8);
        QTest::newRow("grey 16 bits") << "Gray" << "16" << false << false << int(QImage::Format_Grayscale8);
        QTest::newRow("black and white") << "Gray" << "1" << false << false << int(QImage::Format_Mono);
        QTest::newRow("colour") << "Color" << "8" << false << false << int(QImage::Format_RGB888);
        QTest::newRow("three-pass colour") << "Color" << "8" << true << false << int(QImage::Format_RGB888);
        QTest::newRow("unknown height") << "Gray" << "8" << false << true << int(QImage::Format_Grayscale8);
    }
    void frames() {
        QFETCH(QString, mode);
        QFETCH(QString, depth);
        QFETCH(bool, threePass);
        QFETCH(bool, handScanner);
        QFETCH(int, format);
        QTemporaryDir dir;
        ScannerSession session;
        QVERIFY(OpenDefault(session, QStringLiteral("test:0")));
        QVERIFY(session.SetOption("mode", mode));
        QVERIFY(session.SetOption("depth", depth));
        QVERIFY(session.SetOption("test-picture", "Color pattern"));
        if (threePass)
            QVERIFY(session.SetOption("three-pass", "yes"));
        if (handScanner)
            QVERIFY(session.SetOption("hand-scanner", "yes"));
        ScanRequest request;
        request.resolution = 50;
        const ScanResult result = session.Scan(request, dir.path());
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.files.size(), 1);
        QVERIFY(result.files[0].endsWith(".png"));
        const QImage image(result.files[0]);
        // A hand scanner has a width of its own and no height known before the end.
        if (!handScanner)
            QCOMPARE(image.size(), kPage);
        else
            QVERIFY(image.width() > 0 && image.height() > 0);
        // PNG keeps the resolution as whole dots per metre, so rounding is needed: 50 dpi is
        // 1968.5 per metre, and a stored 1969 gives 50.01, which rounds back to 50.
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 50);
        const QImage read = QImage(result.files[0]);
        QCOMPARE(int(format == int(QImage::Format_Mono) ? read.depth() : 8), format == int(QImage::Format_Mono) ? 1 : 8);
        if (mode == "Color") {
            // The colour pattern has colour: some pixel differs between its channels.
            bool coloured = false;
            // Sampling every seventh pixel both ways is enough for a pattern, and both loops stop
            // at the first coloured one.
            for (int y = 0; y < read.height() && !coloured; y += 7)
                for (int x = 0; x < read.width() && !coloured; x += 7) {
                    const QRgb c = read.pixel(x, y);
                    // Two comparisons suffice: if red equals green and green equals blue, the
                    // pixel is grey.
                    coloured = qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
                }
            QVERIFY(coloured);
        }
    }

    void feeder() {
        QTemporaryDir dir;
        ScannerSession session;
        QVERIFY(OpenDefault(session, QStringLiteral("test:0")));
        ScanRequest request;
        request.source = QStringLiteral("Automatic Document Feeder");
        request.allPages = true;
        QList<int> pages;
        const ScanResult result = session.Scan(request, dir.path(), nullptr, [&pages](int p) { pages << p; });
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.files.size(), 10);
        // The request names no resolution, yet the pages must have the 50 dpi size: 80 / 25.4 * 50
        // = 157.48 and 100 / 25.4 * 50 = 196.85, cut down to 157 x 196.
        for (const QString& file : result.files)
            QCOMPARE(QImage(file).size(), kPage);
        // Nothing but the ten pages may remain in the directory, so a leftover working file would
        // fail here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 10);
    }

    void jamAfterThirdPage() {
        QTemporaryDir dir;
        ScannerSession session;
        QVERIFY(OpenDefault(session, QStringLiteral("test:1")));
        ScanRequest request;
        request.source = QStringLiteral("Automatic Document Feeder");
        request.allPages = true;
        // The callback changes the device while Scan is running. Page numbers start at 1, so the
        // jam strikes the fourth page after three have been delivered.
        const ScanResult result = session.Scan(request, dir.path(), nullptr, [&session](int page) {
            if (page == 4)
                session.SetOption("read-return-value", "SANE_STATUS_JAMMED");
        });
        // An error part-way keeps the finished pages: the result carries three files together with
        // the error text, and no piece of page four stays on disk.
        QCOMPARE(result.files.size(), 3);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }

    void cancelDuringSlowTransfer() {
        QTemporaryDir dir;
        ScannerSession session;
        QVERIFY(OpenDefault(session, QStringLiteral("test:0")));
        QVERIFY(session.SetOption("read-delay", "yes"));
        QVERIFY(session.SetOption("read-delay-duration", "200000"));
        QVERIFY(session.SetOption("read-limit", "yes"));
        QVERIFY(session.SetOption("read-limit-size", "1024"));
        // Written by the stopper thread while Scan reads it through a pointer, hence atomic. It is
        // declared before the thread and outlives it, because the join comes before the end of the
        // scope.
        std::atomic<bool> cancel{false};
        // The test device's reader thread is stopped by asynchronous cancellation, which can hang
        // the process when it lands while that thread allocates its buffer: the cancel comes once
        // the transfer is well under way (it takes minutes at this delay).
        std::thread stopper([&cancel]() {
            QThread::msleep(1500);
            cancel = true;
        });
        ScanRequest request;
        // At 300 dpi the page is about 944 x 1181 pixels, or 1.1 MB in 8-bit grey. In reads of at
        // most 1024 bytes that makes roughly 1090 reads, which leaves ample time for the cancel to
        // arrive mid-page.
        request.resolution = 300;
        const ScanResult result = session.Scan(request, dir.path(), &cancel);
        // The join has to precede the checks: a failing QVERIFY returns from the function, and
        // destroying a thread that is still joinable terminates the program.
        stopper.join();
        QVERIFY(result.cancelled);
        // Unlike a jam, a cancel on the first page leaves no file, neither in the result nor in
        // the directory.
        QVERIFY(result.files.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
};

// The generated main() runs the private slots in the order they are declared. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestScanner)
#include "tst_scanner.moc"
