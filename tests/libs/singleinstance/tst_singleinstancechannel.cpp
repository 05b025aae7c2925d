/*
 * These tests drive the single-instance channel through real lock and socket files in temporary
 * folders. In most of them a first channel becomes the receiver for an id and a folder, and a
 * second one built with the same pair finds it and sends to it. The receiver lives in the test's
 * own thread and needs that thread's event loop, so messages are sent from a helper thread while
 * events are processed here. Other tests put files or folder rights in place before a channel is
 * built, because its constructor already settles whether it listens.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

#include "libs/singleinstance/singleinstancechannel.h"

namespace {

const QString kId = QStringLiteral("0123456789abcdef");

// A folder only this user can enter, as the channel expects.
std::unique_ptr<QTemporaryDir> PrivateDir() {
    // The XXXXXX is replaced by random characters, so tests that share kId do not meet. Unix
    // socket paths are limited to roughly a hundred bytes, and the slash, the 16-character id and
    // ".sock" already add 22 to this folder's path.
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sic-XXXXXX"));
    chmod(QFile::encodeName(dir->path()).constData(), 0700);
    return dir;
}

// Sends from a thread of its own so that the receiving channel's event loop keeps running.
bool SendFromThread(const QString& folder, const QString& message, int timeout, qint64* elapsedMs = nullptr) {
    bool result = false;
    QElapsedTimer timer;
    // The lambda refers to locals of this function, so the function may not return before the
    // thread has ended. The sender is built inside the thread so that its objects belong to the
    // thread that uses them.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        SingleInstanceChannel sender(kId, folder);
        timer.start();
        result = sender.sendMessage(message, timeout);
        if (elapsedMs)
            *elapsedMs = timer.elapsed();
    }));
    thread->start();
    // wait(10) gives false while the thread still runs, so the receiver gets a turn about every 10
    // ms. One plain wait() would keep it from reading for as long as the sender is busy.
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    // Handles what arrived between the last turn and the thread's end. The signal may come later
    // still, which is why callers wait for it with QTRY_COMPARE_WITH_TIMEOUT.
    QCoreApplication::processEvents();
    return result;
}

}  // namespace

class TestSingleInstanceChannel : public QObject {
    Q_OBJECT
private slots:
    void firstReceivesSecondSends_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("path") << QStringLiteral("/home/u/a b.pdf");
        // An empty message is still a message: the receiver must emit the signal once, with an
        // empty text.
        QTest::newRow("empty") << QString();
        // In UTF-8 ü takes two bytes and € three, so a length counted in characters would not
        // match the bytes.
        QTest::newRow("from printer") << QStringLiteral("--from-printer /tmp/ü€.pdf");
        QTest::newRow("long") << QString(20000, QLatin1Char('x'));
    }
    void firstReceivesSecondSends() {
        QFETCH(QString, message);
        auto dir = PrivateDir();
        SingleInstanceChannel first(kId, dir->path());
        QVERIFY(!first.isRunning());
        QVERIFY2(first.isListening(), qPrintable(first.errorString()));
        QSignalSpy spy(&first, &SingleInstanceChannel::messageReceived);
        QVERIFY(SendFromThread(dir->path(), message, 5000));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 60000);
        QCOMPARE(spy.at(0).at(0).toString(), message);
        // The socket is reachable by its owner only.
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(dir->path()).constData(), &st), 0);
        // 077 picks the rights of group and others: 0700 leaves 0, while 0755 would leave 055.
        QCOMPARE(st.st_mode & 077, 0u);
    }

    void noInstanceFailsAtOnce() {
        auto dir = PrivateDir();
        SingleInstanceChannel only(kId, dir->path());
        QVERIFY(!only.isRunning());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!only.sendMessage(QStringLiteral("x"), 5000));
        // The bound lies far below the 5000 ms timeout, so a send that fails only after waiting it
        // out does not pass.
        QVERIFY(timer.elapsed() < 1000);
    }

    void otherIdsAreSeparate() {
        auto dir = PrivateDir();
        SingleInstanceChannel a(kId, dir->path());
        // Both channels use the same folder, so only the id keeps their files apart.
        SingleInstanceChannel b(QStringLiteral("fedcba9876543210"), dir->path());
        QVERIFY(!a.isRunning());
        QVERIFY(!b.isRunning());
        QVERIFY(b.isListening());
        QVERIFY(SingleInstanceChannel::DefaultId(QStringLiteral("/usr/bin/pardeel")) !=
                SingleInstanceChannel::DefaultId(QStringLiteral("/opt/pardeel/pardeel")));
        QCOMPARE(SingleInstanceChannel::DefaultId(QStringLiteral("/usr/bin/pardeel")),
                 SingleInstanceChannel::DefaultId(QStringLiteral("/usr/bin/pardeel")));
    }

    // The channel belongs to one display session: another X or Wayland display, or another
    // runtime folder, is another channel; a screen of the same display is not.
    void sessionsAreSeparate_data() {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<bool>("shared");
        const QStringList base{"DISPLAY=:0", "XDG_RUNTIME_DIR=/run/user/1000", "HOME=/home/a"};
        QTest::newRow("same session") << base << base << true;
        // The second list also lacks HOME and must still give the same id: neither the screen
        // suffix ".1" nor HOME counts towards the session.
        QTest::newRow("another screen") << base << QStringList{"DISPLAY=:0.1", "XDG_RUNTIME_DIR=/run/user/1000"} << true;
        QTest::newRow("another display and home")
            << base << QStringList{"DISPLAY=:1", "XDG_RUNTIME_DIR=/run/user/1000", "HOME=/home/b"} << false;
        QTest::newRow("no runtime folder, another display")
            << QStringList{"DISPLAY=:0"} << QStringList{"DISPLAY=:7"} << false;
        QTest::newRow("another runtime folder") << base << QStringList{"DISPLAY=:0", "XDG_RUNTIME_DIR=/run/user/1000/b"}
                                                << false;
        QTest::newRow("wayland") << QStringList{"WAYLAND_DISPLAY=wayland-0"}
                                 << QStringList{"WAYLAND_DISPLAY=wayland-1"} << false;
    }
    void sessionsAreSeparate() {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(bool, shared);
        auto environment = [](const QStringList& pairs) {
            QProcessEnvironment e;
            // Splits at the first equals sign only: "DISPLAY=:0.1" gives the name DISPLAY and the
            // value ":0.1", and later equals signs would stay in the value.
            for (const QString& pair : pairs)
                e.insert(pair.section('=', 0, 0), pair.section('=', 1));
            return e;
        };
        const QString program = QStringLiteral("/usr/bin/pardeel");
        const QString a = SingleInstanceChannel::DefaultId(program, SingleInstanceChannel::SessionKey(environment(first)));
        const QString b = SingleInstanceChannel::DefaultId(program, SingleInstanceChannel::SessionKey(environment(second)));
        QCOMPARE(a == b, shared);
        QCOMPARE(a.size(), 16);
        // The program's own session is the default.
        QCOMPARE(SingleInstanceChannel::DefaultId(program),
                 SingleInstanceChannel::DefaultId(program, SingleInstanceChannel::SessionKey(
                                                               QProcessEnvironment::systemEnvironment())));
    }

    void oversizedMessageRefused() {
        auto dir = PrivateDir();
        SingleInstanceChannel first(kId, dir->path());
        QSignalSpy spy(&first, &SingleInstanceChannel::messageReceived);
        QVERIFY(
            !SendFromThread(dir->path(), QString(SingleInstanceChannel::kMaxMessageBytes + 1, 'x'), 2000));
        // A raw peer that announces a huge message is dropped without reading it.
        QLocalSocket raw;
        raw.connectToServer(first.socketPath());
        QVERIFY(raw.waitForConnected(2000));
        // Read with the highest byte first, this is 2147483647, the largest signed 32-bit number.
        // No body follows, so the disconnect awaited below has to come from the announced length
        // alone.
        const char header[4] = {'\x7f', '\xff', '\xff', '\xff'};
        raw.write(header, 4);
        raw.flush();
        QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QLocalSocket::UnconnectedState, 60000);
        // The spy was set before both attempts, so this covers the refused send as well as the raw
        // peer.
        QCOMPARE(spy.count(), 0);
    }

    void staleLockAndSocketTakenOver() {
        auto dir = PrivateDir();
        // Left behind by an instance that crashed: a lock naming a process that no longer runs
        // and a socket file nobody listens on.
        QFile lock(dir->filePath(kId + QStringLiteral(".lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Three lines: process id, program name and host name, the same form
        // lockFileNamesTheReceiver expects. The id is far above what Linux hands out, and the host
        // is this machine, so the holder can be looked up here and found gone.
        lock.write("2147483646\npardeel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        // A plain file is enough: binding a Unix socket fails when its path exists, whatever kind
        // of file is there, so the channel has to clear it first.
        QFile sock(dir->filePath(kId + QStringLiteral(".sock")));
        QVERIFY(sock.open(QIODevice::WriteOnly));
        sock.close();

        SingleInstanceChannel channel(kId, dir->path());
        QVERIFY(!channel.isRunning());
        QVERIFY2(channel.isListening(), qPrintable(channel.errorString()));
        QSignalSpy spy(&channel, &SingleInstanceChannel::messageReceived);
        QVERIFY(SendFromThread(dir->path(), QStringLiteral("--open"), 5000));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 60000);
    }

    void folderOthersCanEnterIsRefused() {
        QTemporaryDir dir;
        chmod(QFile::encodeName(dir.path()).constData(), 0755);
        SingleInstanceChannel channel(kId, dir.path());
        QVERIFY(!channel.isListening());
        // A refused folder is not reported as another running instance. Both answers are false
        // here, so a caller cannot take "not running" to mean "listening"; the error text tells
        // the cases apart.
        QVERIFY(!channel.isRunning());
        QVERIFY(!channel.errorString().isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(kId + QStringLiteral(".sock"))));
    }

    void simultaneousStartsElectOneReceiver() {
        auto dir = PrivateDir();
        const int kCount = 8;
        std::atomic<int> listening{0};
        std::atomic<int> running{0};
        // created counts the channels that are built and release keeps them alive until all eight
        // have reported. Without it the receiver could end early and a later thread take its
        // place, making listening 2.
        QSemaphore created;
        QSemaphore release;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < kCount; ++i) {
            threads.emplace_back(QThread::create([&] {
                SingleInstanceChannel channel(kId, dir->path());
                if (channel.isListening())
                    ++listening;
                if (channel.isRunning())
                    ++running;
                created.release();
                release.acquire();
            }));
        }
        for (auto& t : threads)
            t->start();
        // Blocks this thread without processing events, so the election may not depend on the main
        // event loop.
        created.acquire(kCount);
        release.release(kCount);
        for (auto& t : threads)
            QVERIFY(t->wait(10000));
        QCOMPARE(listening.load(), 1);
        QCOMPARE(running.load(), kCount - 1);
    }

    void lockFileNamesTheReceiver_data() {
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("no file") << QByteArray();
        // The old text is longer than the new one, so a lock file written over without being cut
        // would keep a tail of x's and fail the comparison.
        QTest::newRow("longer holder before") << QByteArray(300, 'x') + "\nold\nhost\n";
        QTest::newRow("shorter holder before") << QByteArray("1\n");
    }
    void lockFileNamesTheReceiver() {
        QFETCH(QByteArray, left);
        auto dir = PrivateDir();
        QFile lock(dir->filePath(kId + QStringLiteral(".lock")));
        // The empty row creates no file at all, so the channel has to make it.
        if (!left.isEmpty()) {
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(left);
            lock.close();
        }
        SingleInstanceChannel first(kId, dir->path());
        QVERIFY(first.isListening());
        // Read while first still holds the channel: the lock must not stop others from reading who
        // holds it.
        QVERIFY(lock.open(QIODevice::ReadOnly));
        const QByteArray expected = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                    QCoreApplication::applicationName().toUtf8() + '\n' +
                                    QSysInfo::machineHostName().toUtf8() + '\n';
        QCOMPARE(lock.readAll(), expected);
    }

    void childOfTheReceiverDoesNotHoldTheChannel() {
        auto dir = PrivateDir();
        // Declared outside the block so that the child is still running when first is destroyed.
        QProcess child;
        {
            SingleInstanceChannel first(kId, dir->path());
            QVERIFY(first.isListening());
            // A program the receiver starts (a new window, a mail client) outlives it.
            child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            // The child must have started before the block ends. Open descriptors pass to a child
            // unless marked close-on-exec, and a lock such as flock's stays held while an
            // inherited copy is open, which would make next see a running instance.
            QVERIFY(child.waitForStarted());
        }
        SingleInstanceChannel next(kId, dir->path());
        QVERIFY(!next.isRunning());
        QVERIFY2(next.isListening(), qPrintable(next.errorString()));
        child.kill();
        // Waits for the killed child to end, since a QProcess should not be destroyed while its
        // program runs.
        child.waitForFinished();
    }

    void receiverThatEndsFreesTheChannel() {
        auto dir = PrivateDir();
        {
            SingleInstanceChannel first(kId, dir->path());
            QVERIFY(first.isListening());
        }
        // Built with no event loop turn after first is gone, so the destructor itself must have
        // given up the channel.
        SingleInstanceChannel next(kId, dir->path());
        QVERIFY(!next.isRunning());
        QVERIFY(next.isListening());
    }
};

// Sets up a QCoreApplication, which gives the sockets their event loop without needing a display.
QTEST_GUILESS_MAIN(TestSingleInstanceChannel)
#include "tst_singleinstancechannel.moc"
