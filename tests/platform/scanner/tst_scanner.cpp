// Scanning from SANE's test backend: the device list, flatbed and feeder scans, the frame kinds,
// a jam part-way through the feeder, and a cancel during a slowed transfer. Each scan runs in a
// child process (see ScanInChild).
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "platform/scanner/scanner.h"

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

    // Runs a scan in a child process and gives its result. The test device ends its reader thread
    // by asynchronous cancellation at the end of every frame, and on a jam or a cancel, which
    // deadlocks the process when it lands while that thread is inside the allocator (as it starts
    // and as it ends). A child that reaches no end in a minute, for a scan of a second or two, is
    // taken for that and run again from an empty folder; the checks then look at what the child
    // reported and wrote.
    static ScanResult ScanInChild(const QString& device,
                                  const QString& folder,
                                  const std::function<ScanResult(ScannerSession&)>& scan) {
        ScanResult stalled;
        for (int attempt = 0; attempt < 3; ++attempt) {
            for (const QString& left : QDir(folder).entryList(QDir::Files))
                QFile::remove(QDir(folder).filePath(left));
            int fds[2];
            if (pipe(fds) != 0)
                return {{}, QStringLiteral("no pipe to the child"), false};
            fflush(stdout);
            fflush(stderr);
            const pid_t pid = fork();
            if (pid < 0)
                return {{}, QStringLiteral("no child process"), false};
            if (pid == 0) {
                close(fds[0]);
                ScannerSession session;
                const ScanResult result =
                    OpenDefault(session, device)
                        ? scan(session)
                        : ScanResult{{}, QStringLiteral("%1 did not open").arg(device), false};
                QByteArray said;
                QDataStream out(&said, QIODevice::WriteOnly);
                out << result.files << result.error << result.cancelled;
                for (qsizetype at = 0; at < said.size();) {
                    const ssize_t n = write(fds[1], said.constData() + at, size_t(said.size() - at));
                    if (n <= 0)
                        break;
                    at += n;
                }
                _exit(0);
            }
            close(fds[1]);
            QByteArray said;
            QElapsedTimer waited;
            waited.start();
            bool ended = false;
            while (!ended && waited.elapsed() < 60000) {
                pollfd p{fds[0], POLLIN, 0};
                if (poll(&p, 1, 1000) <= 0)
                    continue;
                char chunk[4096];
                const ssize_t n = read(fds[0], chunk, sizeof chunk);
                if (n > 0)
                    said.append(chunk, int(n));
                else
                    ended = true;
            }
            close(fds[0]);
            if (!ended)
                kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            if (ended) {
                ScanResult result;
                QDataStream in(said);
                in >> result.files >> result.error >> result.cancelled;
                if (in.status() != QDataStream::Ok)
                    return {{},
                            QStringLiteral("the scan's process ended with no result (status %1)").arg(status),
                            false};
                return result;
            }
            stalled.error = QStringLiteral("the scan's process made no end in a minute, three times");
        }
        return stalled;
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

    void frames_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("depth");
        QTest::addColumn<bool>("threePass");
        QTest::addColumn<bool>("handScanner");
        QTest::addColumn<int>("format");
        QTest::newRow("grey") << "Gray"
                              << "8" << false << false << int(QImage::Format_Grayscale8);
        QTest::newRow("grey 16 bits") << "Gray"
                                      << "16" << false << false << int(QImage::Format_Grayscale8);
        QTest::newRow("black and white") << "Gray"
                                         << "1" << false << false << int(QImage::Format_Mono);
        QTest::newRow("colour") << "Color"
                                << "8" << false << false << int(QImage::Format_RGB888);
        QTest::newRow("three-pass colour") << "Color"
                                           << "8" << true << false << int(QImage::Format_RGB888);
        QTest::newRow("unknown height") << "Gray"
                                        << "8" << false << true << int(QImage::Format_Grayscale8);
    }
    void frames() {
        QFETCH(QString, mode);
        QFETCH(QString, depth);
        QFETCH(bool, threePass);
        QFETCH(bool, handScanner);
        QFETCH(int, format);
        QTemporaryDir dir;
        const ScanResult result =
            ScanInChild(QStringLiteral("test:0"), dir.path(), [&](ScannerSession& session) {
                if (!session.SetOption("mode", mode) || !session.SetOption("depth", depth) ||
                    !session.SetOption("test-picture", "Color pattern") ||
                    (threePass && !session.SetOption("three-pass", "yes")) ||
                    (handScanner && !session.SetOption("hand-scanner", "yes")))
                    return ScanResult{{}, QStringLiteral("an option could not be set"), false};
                ScanRequest request;
                request.resolution = 50;
                return session.Scan(request, dir.path());
            });
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.files.size(), 1);
        QVERIFY(result.files[0].endsWith(".png"));
        const QImage image(result.files[0]);
        // A hand scanner has a width of its own and no height known before the end.
        if (!handScanner)
            QCOMPARE(image.size(), kPage);
        else
            QVERIFY(image.width() > 0 && image.height() > 0);
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 50);
        const QImage read = QImage(result.files[0]);
        QCOMPARE(int(format == int(QImage::Format_Mono) ? read.depth() : 8),
                 format == int(QImage::Format_Mono) ? 1 : 8);
        if (mode == "Color") {
            // The colour pattern has colour: some pixel differs between its channels.
            bool coloured = false;
            for (int y = 0; y < read.height() && !coloured; y += 7)
                for (int x = 0; x < read.width() && !coloured; x += 7) {
                    const QRgb c = read.pixel(x, y);
                    coloured = qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
                }
            QVERIFY(coloured);
        }
    }

    void feeder() {
        QTemporaryDir dir;
        const ScanResult result =
            ScanInChild(QStringLiteral("test:0"), dir.path(), [&](ScannerSession& session) {
                ScanRequest request;
                request.source = QStringLiteral("Automatic Document Feeder");
                request.allPages = true;
                return session.Scan(request, dir.path());
            });
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.files.size(), 10);
        for (const QString& file : result.files)
            QCOMPARE(QImage(file).size(), kPage);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 10);
    }

    void jamAfterThirdPage() {
        QTemporaryDir dir;
        const ScanResult result =
            ScanInChild(QStringLiteral("test:1"), dir.path(), [&](ScannerSession& session) {
                ScanRequest request;
                request.source = QStringLiteral("Automatic Document Feeder");
                request.allPages = true;
                return session.Scan(request, dir.path(), nullptr, [&session](int page) {
                    if (page == 4)
                        session.SetOption("read-return-value", "SANE_STATUS_JAMMED");
                });
            });
        QCOMPARE(result.files.size(), 3);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }

    void cancelDuringSlowTransfer() {
        QTemporaryDir dir;
        const ScanResult result =
            ScanInChild(QStringLiteral("test:0"), dir.path(), [&](ScannerSession& session) {
                if (!session.SetOption("read-delay", "yes") ||
                    !session.SetOption("read-delay-duration", "200000") ||
                    !session.SetOption("read-limit", "yes") || !session.SetOption("read-limit-size", "1024"))
                    return ScanResult{{}, QStringLiteral("the slow transfer could not be set"), false};
                std::atomic<bool> cancel{false};
                // The cancel comes once the transfer is well under way (it takes minutes at this
                // delay), when the reader thread waits between its writes.
                std::thread stopper([&cancel]() {
                    QThread::msleep(1500);
                    cancel = true;
                });
                ScanRequest request;
                request.resolution = 300;
                const ScanResult scanned = session.Scan(request, dir.path(), &cancel);
                stopper.join();
                return scanned;
            });
        QVERIFY2(result.cancelled, qPrintable(result.error));
        QVERIFY(result.files.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
};

// The generated main() runs the private slots in the order they are declared. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestScanner)
#include "tst_scanner.moc"
