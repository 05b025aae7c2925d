/*
 * Starts the real program as child processes and judges it from outside, by its log on standard
 * output, its messages on standard error, its exit code and its settings file. Most tests start
 * one Instance, wait until it logs that its window is shown, then start a second one and compare
 * what both log. The settings file is removed before each test, because it decides whether a
 * second start hands over to the first or opens its own window. The log texts are matched
 * literally, so rewording them in the program breaks these tests.
 */
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Every program started here shares this test's private settings and runtime folders (set by
// the test harness), so instances find each other as they would for one user.
namespace {

// The build has to define the macro as a string literal holding the path of the program.
const char kProgram[] = PARDEEL_PROGRAM;

// A running program whose standard output is collected as it arrives.
class Instance {
public:
    // Returns without waiting for the program to be up. From start() on the state is no longer
    // NotRunning, so WaitForOutput can be called at once; if the program cannot be started, the
    // state falls back and the wait ends.
    explicit Instance(const QStringList& args, const QString& workingDirectory = QString()) {
        process_.setProgram(QString::fromLocal8Bit(kProgram));
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        if (!workingDirectory.isEmpty())
            process_.setWorkingDirectory(workingDirectory);
        process_.start();
    }
    // A failed check returns from the test early, and then this is what ends the program. One left
    // running would be taken for the first instance by the next test.
    ~Instance() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Waits until the text is printed or the program ends; the test runner's own time limit
    // bounds a program that hangs, so a loaded machine cannot fail a wait that would succeed.
    bool WaitForOutput(const QString& text) {
        while (!Output().contains(text)) {
            // The program may have printed the text and ended after the loop last looked, so the
            // output is read once more before giving up.
            if (process_.state() == QProcess::NotRunning)
                return Output().contains(text);
            // Waits in short slices, so that the end of a silent program is noticed too.
            process_.waitForReadyRead(100);
        }
        return true;
    }
    // Reading empties the buffer of the process, so the text is added to what came before. Callers
    // get the whole output since the start and can search it repeatedly.
    QString Output() {
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        return out_;
    }
    QString Errors() {
        err_ += QString::fromUtf8(process_.readAllStandardError());
        return err_;
    }
    // For state, exit code and ending the program. Output read directly through it would be
    // missing from Output() and Errors().
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QString out_;
    QString err_;
};

// Scope and names must be the same here, in WriteSetting and in the program, or the tests would
// remove and watch a different file.
QString SettingsFile() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tolvane"),
                     QStringLiteral("Pardeel 5"))
        .fileName();
}

void WriteSetting(const QString& key, const QVariant& value) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tolvane"),
                       QStringLiteral("Pardeel 5"));
    settings.setValue(key, value);
    // Writes to disk now, because the next program started reads the file from its own process.
    settings.sync();
}

}  // namespace

class TestStartupProcess : public QObject {
    Q_OBJECT
private slots:
    // Qt calls this before each test and each data row, so they all begin with default settings.
    // It also gives meaning to the later checks that the file exists: the program must have
    // written it.
    void init() { QFile::remove(SettingsFile()); }

    void badCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
        QTest::newRow("unknown letter") << QStringList{"-x", "a.pdf"} << "Unknown option 'x'.";
        QTest::newRow("value on a switch") << QStringList{"--open=1"} << "Unexpected value after '--open'.";
        QTest::newRow("page without value")
            << QStringList{"a.pdf", "--page"} << "Missing value after '--page'.";
    }
    // A bad option must end the program with code 1 and a message, before any window is shown.
    void badCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Instance program(args);
        QVERIFY(program.process().waitForFinished(-1));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 1);
        QVERIFY2(program.Errors().contains(message), qPrintable(program.Errors()));
        QVERIFY(!program.Output().contains(QStringLiteral("Show main window")));
    }

    void startsAndCloses() {
        Instance program({});
        QVERIFY2(program.WaitForOutput(QStringLiteral("Main:  Show main window")),
                 qPrintable(program.Output()));
        QVERIFY(program.WaitForOutput(QStringLiteral("MainWindow:  Initialization finished")));
        QVERIFY(program.Output().contains(QStringLiteral("Main:  Open one window: 1")));
        // On Unix this sends SIGTERM, which by default would kill the program and count as a
        // crash. A normal exit with code 0 shows that it is turned into an orderly close.
        program.process().terminate();
        QVERIFY(program.process().waitForFinished(-1));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        // The logger has to go last, so that whatever is torn down before it can still log.
        QVERIFY(program.Output().trimmed().endsWith(QStringLiteral("Logger:  Logger out")));
        // The settings are written back at exit.
        QVERIFY(QFile::exists(SettingsFile()));
    }

    void secondInstanceHandsOver_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("received");
        // An empty value means that the sender's log is not checked for that row.
        QTest::addColumn<QString>("sentLog");
        // The file does not exist. The second start passes the path on all the same and leaves
        // opening it to the first.
        const QString file = QDir::temp().filePath(QStringLiteral("pardeel-absent/file.pdf"));
        QTest::newRow("absolute path")
            << QStringList{file} << file << QStringLiteral("Return 0. Message sent: ") + file;
        // A start without arguments still sends a message, an empty one.
        QTest::newRow("no arguments")
            << QStringList{} << QString() << QStringLiteral("Return 0. Message sent: ");
        QTest::newRow("open") << QStringList{"--open"} << "--open"
                              << "Return 0. Message sent: --open";
        QTest::newRow("combine") << QStringList{"--combine"} << "--combine" << QString();
        // The option is rewritten on the way: "-print" plus the file arrives as "--from-printer"
        // plus the file.
        QTest::newRow("from printer") << QStringList{"-print", file} << "--from-printer " + file
                                      << "Return 0. Message sent: --from-printer " + file;
    }
    void secondInstanceHandsOver() {
        QFETCH(QStringList, args);
        QFETCH(QString, received);
        QFETCH(QString, sentLog);
        Instance first({});
        // The first program must be up before the second starts, otherwise the two could swap
        // roles.
        QVERIFY2(first.WaitForOutput(QStringLiteral("Main:  Show main window")), qPrintable(first.Output()));

        Instance second(args);
        QVERIFY(second.process().waitForFinished(-1));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(!second.Output().contains(QStringLiteral("Show main window")), qPrintable(second.Output()));
        if (!sentLog.isEmpty())
            QVERIFY2(second.Output().contains(QStringLiteral("Main:  ") + sentLog + '\n'),
                     qPrintable(second.Output()));
        // The line break at the end makes the match exact. Without it the row with an empty
        // message would accept any message.
        const QString line = QStringLiteral("MainWindow:  Message received: ") + received + '\n';
        QVERIFY2(first.WaitForOutput(line), qPrintable(first.Output()));
        first.process().terminate();
        QVERIFY(first.process().waitForFinished(-1));
        QCOMPARE(first.process().exitCode(), 0);
    }

    void simultaneousStartsOpenOneWindow() {
        // Two starts at the same moment: one becomes the window, the other hands over to it.
        Instance a({});
        Instance b({});
        Instance* window = nullptr;
        Instance* sender = nullptr;
        // Ends the loop below if both programs stop without ever showing a window; the check after
        // it then fails instead of hanging.
        auto running = [&] {
            return a.process().state() != QProcess::NotRunning || b.process().state() != QProcess::NotRunning;
        };
        while (!window && running()) {
            // Which of the two wins is open, so both are polled in turn for 50 ms each.
            for (Instance* p : {&a, &b}) {
                p->process().waitForReadyRead(50);
                if (p->Output().contains(QStringLiteral("Main:  Show main window")))
                    window = p;
            }
        }
        QVERIFY(window);
        sender = window == &a ? &b : &a;
        QVERIFY(sender->process().waitForFinished(-1));
        QCOMPARE(sender->process().exitCode(), 0);
        // Neither start has arguments, so the message handed over is empty and the line ends right
        // after the colon.
        QVERIFY2(sender->Output().contains(QStringLiteral("Main:  Return 0. Message sent: \n")),
                 qPrintable(sender->Output()));
        QVERIFY(window->WaitForOutput(QStringLiteral("MainWindow:  Message received: \n")));
        window->process().terminate();
        QVERIFY(window->process().waitForFinished(-1));
    }

    // The second program runs in the temporary folder and the first does not, so the path has to
    // be made absolute by the sender. The space in the name shows that it stays one argument.
    void relativePathIsMadeAbsolute() {
        // Declared before the programs, so the folder is deleted after they have been stopped.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a b.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Instance first({});
        QVERIFY(first.WaitForOutput(QStringLiteral("Main:  Show main window")));
        Instance second({QStringLiteral("a b.pdf")}, dir.path());
        QVERIFY(second.process().waitForFinished(-1));
        QCOMPARE(second.process().exitCode(), 0);
        const QString absolute = QFileInfo(file.fileName()).absoluteFilePath();
        QVERIFY2(first.WaitForOutput(QStringLiteral("Message received: ") + absolute + '\n'),
                 qPrintable(first.Output()));
        // Receiving the path is not enough; the first program must also go on to open it.
        QVERIFY(first.WaitForOutput(QStringLiteral("Try open file: ") + absolute + '\n'));
    }

    // Either setting alone must make the second start open its own window. The value of
    // OpenInNewWindow is the same path that the second program is given.
    void separateWindowsWhenNotSingle_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("open_one_window off") << "open_one_window" << QVariant(false);
        QTest::newRow("OpenInNewWindow set") << "OpenInNewWindow" << QVariant(QStringLiteral("/tmp/x.pdf"));
    }
    void separateWindowsWhenNotSingle() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        Instance first({});
        QVERIFY(first.WaitForOutput(QStringLiteral("Main:  Show main window")));
        // The first window writes what its start stored once it has painted; a setting written
        // before that would be written over by it.
        while (!QFile::exists(SettingsFile()) && first.process().state() == QProcess::Running)
            first.process().waitForReadyRead(100);
        QVERIFY(QFile::exists(SettingsFile()));
        // Changed while the first program is running, so it takes effect for the second, which
        // reads it at its start.
        WriteSetting(key, value);
        Instance second({QStringLiteral("/tmp/x.pdf")});
        QVERIFY2(second.WaitForOutput(QStringLiteral("Main:  Show main window")),
                 qPrintable(second.Output()));
        QVERIFY(second.Output().contains(QStringLiteral("Main:  Open one window: 0")));
        // Shows that nothing was handed over. Both programs are now full windows, and the test has
        // to close both.
        QVERIFY(!first.Output().contains(QStringLiteral("Message received")));
        second.process().terminate();
        QVERIFY(second.process().waitForFinished(-1));
        first.process().terminate();
        QVERIFY(first.process().waitForFinished(-1));
    }
};

// The test itself needs no display, just a core application for QProcess; the windows belong to
// the child programs.
QTEST_GUILESS_MAIN(TestStartupProcess)
#include "tst_startup_process.moc"
