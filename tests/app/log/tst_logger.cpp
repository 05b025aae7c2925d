/*
 * Checks the logger through what it leaves behind: the file in its folder and the text on standard
 * output. Most tests put the Logger in an inner block, because its destructor writes a closing
 * line, and read the results after that block ends. Each test works in its own temporary folder,
 * which is removed at the end. The cases cover the line format, the pruning of old files, folders
 * that cannot be used, and calls from several threads.
 */
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

#include "app/log/logger.h"

namespace {

// Group 1 is the sender, which may hold spaces but no colon, and group 2 the message. Two spaces
// stand before the sender and after its colon.
const QRegularExpression kLinePattern(
    QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d  ([^:]+):  (.*)$"));

// Folders with a matching name are left out. Sorting by name is also sorting by age, as long as
// the time stamps have the same number of digits.
QStringList LogFiles(const QString& folder) {
    return QDir(folder).entryList(QStringList() << QStringLiteral("jxv-log-*"), QDir::Files, QDir::Name);
}

QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Text that ends in a newline splits into one empty last element. Just that one is dropped, so
    // a blank line written by mistake would still be counted.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Sends standard output to a file while it lives.
class StdoutCapture {
public:
    explicit StdoutCapture(const QString& path) {
        // Text buffered so far belongs to the old target, so it is flushed before the descriptor
        // is switched.
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        FILE* f = fopen(QFile::encodeName(path).constData(), "w");
        dup2(fileno(f), STDOUT_FILENO);
        // Descriptor 1 is now its own duplicate of the file, so closing this handle does not end
        // the capture.
        fclose(f);
    }
    ~StdoutCapture() {
        // The flush must come before the descriptor is restored, or the last captured lines would
        // land on the real standard output.
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

}  // namespace

class TestLogger : public QObject {
    Q_OBJECT
private slots:
    void writesNamedFileWithFormattedLines() {
        QTemporaryDir dir;
        QString path;
        {
            // Taken before the logger starts, so that the time stamp in the file name can be
            // checked against a lower and an upper bound.
            const qint64 before = QDateTime::currentMSecsSinceEpoch();
            Logger logger(dir.path(), true);
            path = logger.LogFilePath();
            QVERIFY(!path.isEmpty());
            const QString name = QFileInfo(path).fileName();
            QVERIFY2(QRegularExpression(QStringLiteral("^jxv-log-\\d+$")).match(name).hasMatch(),
                     qPrintable(name));
            // The prefix "jxv-log-" is 8 characters long; the rest is the start time in
            // milliseconds since the epoch.
            const qint64 stamp = name.mid(8).toLongLong();
            QVERIFY(stamp >= before && stamp <= QDateTime::currentMSecsSinceEpoch());
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
            logger.Log(QStringLiteral("Main"), QStringLiteral("Show main window"));
            logger.Log(QStringLiteral("Autosave Manager"), QStringLiteral("Ünïcode path /tmp/ä.pdf"));
        }
        const QStringList lines = ReadLines(path);
        // Two logged lines, plus the "Logger out" line from the destructor.
        QCOMPARE(lines.size(), 3);
        const QStringList expected[] = {{"Main", "Show main window"},
                                        {"Autosave Manager", "Ünïcode path /tmp/ä.pdf"},
                                        {"Logger", "Logger out"}};
        for (int i = 0; i < 3; ++i) {
            const auto match = kLinePattern.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(match.captured(1), expected[i][0]);
            QCOMPARE(match.captured(2), expected[i][1]);
        }
        // The log names the user's documents: nobody else may read it.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFileDevice::Permissions());
    }

    void formatLine() {
        const QDateTime when(QDate(2024, 10, 24), QTime(14, 5, 9));
        // The date is day, month and two-digit year, and single digits are padded: 14:05:09 and
        // 24.10.24.
        QCOMPARE(Logger::FormatLine(when, QStringLiteral("Main"), QStringLiteral("Show main window")),
                 QStringLiteral("14:05:09 24.10.24  Main:  Show main window"));
    }

    void prunesToTenFiles() {
        QTemporaryDir dir;
        QStringList old;
        for (int i = 0; i < 12; ++i) {
            // These stamps have 13 digits and lie in the past, so the file of the new logger sorts
            // last and counts as the newest.
            const QString name = QStringLiteral("jxv-log-%1").arg(1600000000000LL + i * 1000);
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            old << name;
        }
        // Files that only look alike are left alone.
        QFile other(dir.filePath(QStringLiteral("other.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("jxv-log-folder")));

        Logger logger(dir.path(), true);
        // The logger is still alive here, so the pruning must have happened in its constructor.
        const QStringList remaining = LogFiles(dir.path());
        // Twelve old files and the new one make 13, so the three oldest go and nine old ones stay
        // beside the new one.
        QCOMPARE(remaining.size(), 10);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!remaining.contains(old[i]));
        for (int i = 3; i < 12; ++i)
            QVERIFY(remaining.contains(old[i]));
        QVERIFY(remaining.contains(QFileInfo(logger.LogFilePath()).fileName()));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("other.txt"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("jxv-log-folder"))).isDir());
    }

    void disabledTouchesNothing() {
        QTemporaryDir dir;
        // More than ten files, so an enabled logger would prune here; a disabled one must leave
        // all 12.
        for (int i = 0; i < 12; ++i) {
            QFile f(dir.filePath(QStringLiteral("jxv-log-%1").arg(1600000000000LL + i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        {
            Logger logger(dir.path(), false);
            QVERIFY(logger.LogFilePath().isEmpty());
            logger.Log(QStringLiteral("Main"), QStringLiteral("nothing to the file"));
        }
        QCOMPARE(LogFiles(dir.path()).size(), 12);
    }

    void unusableFolderStillEchoes_data() {
        QTest::addColumn<QString>("folderKind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
    }
    void unusableFolderStillEchoes() {
        QFETCH(QString, folderKind);
        QTemporaryDir dir;
        QString folder = dir.filePath(QStringLiteral("absent"));
        if (folderKind == QLatin1String("file")) {
            folder = dir.filePath(QStringLiteral("plain"));
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString captured = dir.filePath(QStringLiteral("stdout.txt"));
        {
            // The capture is created before the logger and so destroyed after it, which puts the
            // closing line into the captured text.
            StdoutCapture capture(captured);
            Logger logger(folder, true);
            QVERIFY(logger.LogFilePath().isEmpty());
            logger.Log(QStringLiteral("Main"), QStringLiteral("still on stdout"));
        }
        const QStringList lines = ReadLines(captured);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.filter(QStringLiteral("Logger:  Log file could not be created")).size() == 1,
                 qPrintable(lines.join('\n')));
        QCOMPARE(lines.filter(QStringLiteral("  Main:  still on stdout")).size(), 1);
        // Cutting at double spaces makes the time stamp section 0; taking the text from section 1
        // on compares the line without its time.
        QCOMPARE(lines.last().section(QStringLiteral("  "), 1), QStringLiteral("Logger:  Logger out"));
        // A missing folder is reported and not created.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("absent"))));
    }

    void failedPruneWritesNoFile() {
        if (geteuid() == 0)
            QSKIP("the superuser may delete files in a read-only folder");
        QTemporaryDir dir;
        for (int i = 0; i < 11; ++i) {
            QFile f(dir.filePath(QStringLiteral("jxv-log-%1").arg(1600000000000LL + i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The folder can still be listed and entered, but without write permission no entry can be
        // removed or added.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        {
            Logger logger(dir.path(), true);
            QVERIFY(logger.LogFilePath().isEmpty());
        }
        // Write permission has to come back, or QTemporaryDir could not delete the files when it
        // goes out of scope.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(LogFiles(dir.path()).size(), 11);
    }

    void linesFromThreadsStayWhole() {
        QTemporaryDir dir;
        QString path;
        const int kThreads = 8;
        const int kLines = 200;
        {
            Logger logger(dir.path(), true);
            path = logger.LogFilePath();
            std::vector<std::unique_ptr<QThread>> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back(QThread::create([&logger, t] {
                    for (int i = 0; i < kLines; ++i)
                        logger.Log(QStringLiteral("Worker%1").arg(t),
                                   QStringLiteral("line %1 of %2").arg(i).arg(t));
                }));
            }
            const QString captured = dir.filePath(QStringLiteral("stdout.txt"));
            // Keeps the 1600 echoed lines out of the test output. It ends before the logger does,
            // so the closing line is echoed to the real standard output.
            StdoutCapture capture(captured);
            for (auto& thread : threads)
                thread->start();
            // The threads use the logger by reference, so they must have finished before the block
            // ends and destroys it.
            for (auto& thread : threads)
                QVERIFY(thread->wait(60000));
        }
        const QStringList lines = ReadLines(path);
        // 8 threads with 200 lines each, plus the closing line: 1601.
        QCOMPARE(lines.size(), kThreads * kLines + 1);
        // Holds the next line number expected from each thread. Threads may interleave freely, but
        // the lines of one thread must keep their order, with none lost or doubled.
        QVector<int> next(kThreads, 0);
        for (int i = 0; i < lines.size() - 1; ++i) {
            const auto match = kLinePattern.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            // Skips the 6 letters of "Worker" to get the thread number.
            const int t = match.captured(1).mid(6).toInt();
            QCOMPARE(match.captured(2), QStringLiteral("line %1 of %2").arg(next[t]).arg(t));
            ++next[t];
        }
    }

    void settingsRoundTrip() {
        QTemporaryDir dir;
        Logger logger(dir.path(), false);
        logger.SetLogSettings(QStringLiteral("/var/tmp/logs"), true);
        // Both variables start with values other than the expected ones, so a getter that did
        // nothing would fail.
        QString folder;
        bool enabled = false;
        logger.GetLogSettings(folder, enabled);
        QCOMPARE(folder, QStringLiteral("/var/tmp/logs"));
        QVERIFY(enabled);
        // The running logger keeps its state until the next start.
        QVERIFY(logger.LogFilePath().isEmpty());
    }
};

// The logger needs no window system, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
