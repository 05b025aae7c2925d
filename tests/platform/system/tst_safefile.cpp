// The rules of a file written in place of another, checked on both writers that keep them: the
// engine's CFX_SafeFileWrite and the application's SafeFile built on it.
#include <errno.h>
#include <signal.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "engine/writer/fx_filewrite.h"
#include "platform/system/safefile.h"

namespace {

// Puts the same situations to two writers, CFX_SafeFileWrite and SafeFile, through WriteWith,
// which hides their different interfaces behind one call. rules_data makes a row for each pair of
// situation and writer; rules prepares a folder holding doc.pdf, runs the write and checks
// content, mode and leftover files. The read-only folder and the kill run in a child process,
// since the mount or the SIGKILL would otherwise hit the test itself. copyAndRename has no rows
// and exercises CopyFileSafely, WriteFileSafely and RenameFile.
enum class Kind { Engine, Application };

// One write of `bytes` in place of `path`, in two halves with `midway` run between them. The
// reason of a failure goes to `reason`.
bool WriteWith(Kind kind,
               const QString& path,
               const QByteArray& bytes,
               QString* reason,
               const std::function<void()>& midway = {}) {
    // The 65536 bytes used by rules split into 32768 and 32768, so midway runs when data has been
    // handed over but nothing is committed.
    const QByteArray first = bytes.left(bytes.size() / 2);
    const QByteArray second = bytes.mid(bytes.size() / 2);
    if (kind == Kind::Engine) {
        CFX_SafeFileWrite file(QFile::encodeName(path).toStdString());
        bool ok = file.IsOpen() && file.WriteBlock(first.constData(), first.size());
        if (ok && midway)
            midway();
        // The chain stops at the first failure, so Commit is not reached after a failed block.
        ok = ok && file.WriteBlock(second.constData(), second.size()) && file.Commit();
        if (!ok)
            *reason = QString::fromLocal8Bit(strerror(file.LastErrno()));
        return ok;
    }
    SafeFile file(path);
    bool ok = file.open(QIODevice::WriteOnly) && file.write(first) == first.size();
    if (ok && midway)
        midway();
    // A short count from write is a failure too, and it keeps Commit from being called.
    ok = ok && file.write(second) == second.size() && file.Commit();
    if (!ok)
        *reason = file.errorString();
    return ok;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // The marker differs from all contents used here, so a file that cannot be opened fails a
    // comparison instead of passing for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // QFile's destructor closes and flushes the file on return, before a caller reads it back.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs `body` in a child process and returns its exit code (-1 when it did not exit).
int RunInChild(const std::function<int()>& body) {
    // The child leaves by _exit, so it runs none of the parent's exit handlers and does not flush
    // copied output buffers a second time.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    // A child ended by a signal has no exit code, so it gives -1 like a failed fork.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lies apart from the results 0 to 3 of the child's check, so a missing right to mount leads to a
// skip and not to a failure.
constexpr int kCannotSetUp = 77;

}  // namespace

class TestSafeFile : public QObject {
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void copyAndRename();
};

void TestSafeFile::rules_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("situation");
    const QStringList situations = {"replace",     "new file",    "read-only folder", "full disk",
                                    "symbolic link", "permissions 0600", "read-only target", "killed midway"};
    // Eight situations times two writers give 16 rows. The names double as the branch keys in
    // rules(), so a renamed one must change there as well.
    for (const QString& s : situations) {
        QTest::newRow(qPrintable("engine: " + s)) << int(Kind::Engine) << s;
        QTest::newRow(qPrintable("application: " + s)) << int(Kind::Application) << s;
    }
}

void TestSafeFile::rules() {
    QFETCH(int, kind);
    QFETCH(QString, situation);
    const Kind writer = Kind(kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("doc.pdf");
    const QByteArray original = "original content";
    // Much longer than the original and than the 4096-byte limit of the full-disk case, so old,
    // partial and complete content cannot be confused.
    const QByteArray replacement = QByteArray(64 * 1024, 'n');
    QVERIFY(WriteAll(target, original));
    QString reason;

    if (situation == "replace") {
        QVERIFY(WriteWith(writer, target, replacement, &reason));
        QCOMPARE(ReadAll(target), replacement);
    } else if (situation == "new file") {
        const QString fresh = dir.filePath("new.pdf");
        // The umask belongs to the whole process. With 022 a new file gets 0666 less 022, which is
        // 0644, whatever the caller's mask; it is put back before a check can leave the function.
        const mode_t mask = umask(022);
        const bool ok = WriteWith(writer, fresh, replacement, &reason);
        umask(mask);
        QVERIFY2(ok, qPrintable(reason));
        QCOMPARE(ReadAll(fresh), replacement);
        // Not the private mode of a temporary file: the mode any new file gets.
        struct stat st;
        QVERIFY(stat(QFile::encodeName(fresh).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0644);
    } else if (situation == "read-only folder") {
        // Done in a child: as root only a read-only mount refuses new files, and the mount must
        // not outlive the check.
        const QByteArray folder = QFile::encodeName(dir.path());
        // Results of the child: 1 when the write succeeded, 2 when it failed without a reason, 3
        // when the original changed, 0 when all held.
        const int code = RunInChild([&]() {
            if (geteuid() == 0) {
                // The child takes its own mount namespace and makes it private, so the mounts do
                // not spread to the system. Read-only needs a second call, because the first bind
                // mount ignores that flag.
                if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0 ||
                    mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                    return kCannotSetUp;
            } else if (chmod(folder.constData(), 0555) != 0) {
                return kCannotSetUp;
            }
            QString why;
            if (WriteWith(writer, target, replacement, &why))
                return 1;
            if (why.isEmpty())
                return 2;
            return ReadAll(target) == original ? 0 : 3;
        });
        // The child's chmod stays on the folder after its exit, and without the write bit the
        // temporary folder could not be emptied.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (code == kCannotSetUp)
            QSKIP("cannot make a read-only folder here");
        QCOMPARE(code, 0);
    } else if (situation == "full disk") {
        // The size limit of a process stands in for a full disk: writes past it fail with EFBIG.
        struct rlimit saved;
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        struct rlimit small = saved;
        // Only the soft limit drops, because a process without privileges could not raise the hard
        // one again. The first half, 32768 bytes, is already past it.
        small.rlim_cur = 4096;
        struct sigaction ignore {};
        struct sigaction previous {};
        // The default action of SIGXFSZ ends the process; when ignored, the write returns an error
        // instead.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const bool ok = WriteWith(writer, target, replacement, &reason);
        // Limit and signal go back before the checks, since a failing QVERIFY returns at once and
        // would leave them in force for later rows.
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &previous, nullptr);
        QVERIFY(!ok);
        QVERIFY(!reason.isEmpty());
        QCOMPARE(ReadAll(target), original);
    } else if (situation == "symbolic link") {
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString real = dir.filePath("real/doc.pdf");
        QVERIFY(WriteAll(real, original));
        const QString link = dir.filePath("link.pdf");
        // The link text is relative to the link's own folder, not to the working directory.
        QVERIFY(symlink("real/doc.pdf", QFile::encodeName(link).constData()) == 0);
        QVERIFY2(WriteWith(writer, link, replacement, &reason), qPrintable(reason));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(ReadAll(real), replacement);
        QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.pdf"});
    } else if (situation == "permissions 0600") {
        QVERIFY(chmod(QFile::encodeName(target).constData(), 0600) == 0);
        QVERIFY2(WriteWith(writer, target, replacement, &reason), qPrintable(reason));
        struct stat st;
        QVERIFY(stat(QFile::encodeName(target).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QCOMPARE(ReadAll(target), replacement);
    } else if (situation == "read-only target") {
        QVERIFY(chmod(QFile::encodeName(target).constData(), 0444) == 0);
        // Root may write despite mode 0444, so the refusal could not be seen.
        if (QFileInfo(target).isWritable())
            QSKIP("running with rights that ignore file permissions");
        QVERIFY(!WriteWith(writer, target, replacement, &reason));
        QVERIFY(!reason.isEmpty());
        QCOMPARE(ReadAll(target), original);
    } else if (situation == "killed midway") {
        // The pipe tells the parent that the child has reached the midpoint; a kill before that
        // would prove nothing about a half-written file.
        int ready[2];
        QVERIFY(pipe(ready) == 0);
        const pid_t pid = fork();
        if (pid == 0) {
            QString why;
            WriteWith(writer, target, replacement, &why, [&]() {
                (void)!write(ready[1], "x", 1);
                // Holds the child with the write half done until SIGKILL, which cannot be caught,
                // so no destructor runs in it.
                pause();
            });
            _exit(0);
        }
        QVERIFY(pid > 0);
        char c = 0;
        QCOMPARE(read(ready[0], &c, 1), ssize_t(1));
        kill(pid, SIGKILL);
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        ::close(ready[0]);
        ::close(ready[1]);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(ReadAll(target), original);
        // The next write still replaces the target.
        QVERIFY2(WriteWith(writer, target, replacement, &reason), qPrintable(reason));
        QCOMPARE(ReadAll(target), replacement);
        // Skips the check for leftovers, since a killed writer has no chance to remove what it put
        // in the folder.
        return;
    }
    if (situation != "symbolic link" && situation != "read-only folder") {
        // Nothing is left beside the target, whatever the outcome.
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll("new.pdf");
        QCOMPARE(files, QStringList{"doc.pdf"});
    }
}

void TestSafeFile::copyAndRename() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath("source.pdf");
    QByteArray bytes(300 * 1024, '\0');
    // As 7 is odd, the bytes run through all 256 values before repeating, zero included, so a copy
    // cut at a zero byte or shifted by a little would differ.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    QVERIFY(WriteAll(source, bytes));
    const QString backup = dir.filePath("backup.pdf");
    QVERIFY(WriteAll(backup, "old backup"));
    QString reason;
    QVERIFY2(CopyFileSafely(source, backup, &reason), qPrintable(reason));
    QCOMPARE(ReadAll(backup), bytes);
    QVERIFY(!CopyFileSafely(dir.filePath("missing.pdf"), backup, &reason));
    QVERIFY(!reason.isEmpty());
    QCOMPARE(ReadAll(backup), bytes);

    QVERIFY(WriteFileSafely(dir.filePath("small.txt"), "abc"));
    QCOMPARE(ReadAll(dir.filePath("small.txt")), QByteArray("abc"));
    QVERIFY(!WriteFileSafely(dir.filePath("no/such/folder.txt"), "abc", &reason));
    QVERIFY(!reason.isEmpty());

    QVERIFY(RenameFile(backup, dir.filePath("renamed.pdf"), &reason));
    QVERIFY(!QFileInfo::exists(backup));
    QCOMPARE(ReadAll(dir.filePath("renamed.pdf")), bytes);
    QVERIFY(!RenameFile(backup, dir.filePath("again.pdf"), &reason));
    QVERIFY(!reason.isEmpty());

    // A file opened for reading is refused, and a commit without a write-open fails.
    SafeFile reading(dir.filePath("r.txt"));
    QVERIFY(!reading.open(QIODevice::ReadWrite));
    QVERIFY(!reading.Commit());
    QVERIFY(!QFileInfo::exists(dir.filePath("r.txt")));
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
