/*
 * Checks who may hold a document's lock file and when a lock found on disk still counts. Two rules
 * are exercised: on a shared folder the age of the file decides, and on one machine an advisory
 * lock held by a living process decides. SetSharedLockFolderRuleForTesting() switches between them
 * for the whole process, so it is reset around each test. Most tests run lockers inside this
 * process with hand-made or back-dated lock files, while the last ones start a helper program to
 * get real rival processes.
 */
#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/time.h>

#include "model/filelocker.h"
#include "tabs/fileerrornotifier.h"

namespace {

// Leaves an empty file at `path`; a file already there is cut to zero length. For the lock tests
// this stands for a lock written by somebody else, since no locker holds it.
void Touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Sets the modification time to now + offsetMs.
void SetAge(const QString& path, qint64 offsetMs) {
    // A negative offset makes the file old and a positive one dates it in the future. If now is
    // 1000000500 ms and the offset is -301000, `when` is 999699500, which splits into 999699 s and
    // 500 * 1000 = 500000 us.
    const qint64 when = QDateTime::currentMSecsSinceEpoch() + offsetMs;
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = when / 1000;
    times[0].tv_usec = times[1].tv_usec = (when % 1000) * 1000;
    // utimes() sets the access and modification times together and returns 0 on success.
    QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
}

}  // namespace

class TestFileLocker : public QObject {
    Q_OBJECT
private slots:
    void init() { SetSharedLockFolderRuleForTesting(false); }
    // Also runs after a failed test, which leaves its function early, so a rule switched on there
    // does not reach the next one.
    void cleanup() { SetSharedLockFolderRuleForTesting(false); }

    // A path that already ends in ".lock" is kept, so a lock file gets no lock of its own. The
    // comparison is case-sensitive: ".LOCK" is an ordinary ending and ".lock" is added to it.
    void lockFilePath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/docs/a.pdf" << "/docs/a.pdf.lock";
        QTest::newRow("own lock file") << "/docs/report.PDF.lock" << "/docs/report.PDF.lock";
        QTest::newRow("upper-case suffix is not one") << "/docs/report.pdf.LOCK" << "/docs/report.pdf.LOCK.lock";
    }
    void lockFilePath() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(FileLocker::LockFilePath(path), expected);
    }

    // Ages around the freshness limit, and times in the future.
    void freshness_data() {
        // The limit lies between 299 and 301 seconds and works in both directions. A file dated
        // too far ahead counts as stale as well, so a machine with a wrong clock cannot block a
        // document for long.
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<bool>("lockedByOther");
        QTest::newRow("just now") << qint64(0) << true;
        QTest::newRow("299 s old") << qint64(-299000) << true;
        QTest::newRow("301 s old") << qint64(-301000) << false;
        QTest::newRow("an hour old") << qint64(-3600000) << false;
        QTest::newRow("299 s ahead") << qint64(299000) << true;
        QTest::newRow("301 s ahead") << qint64(301000) << false;
    }
    void freshness() {
        QFETCH(qint64, offsetMs);
        QFETCH(bool, lockedByOther);
        SetSharedLockFolderRuleForTesting(true);  // a lock file written by another machine
        QTemporaryDir dir;
        const QString doc = dir.filePath("a.pdf");
        const QString lock = doc + ".lock";
        Touch(lock);
        SetAge(lock, offsetMs);
        FileLocker locker;  // disabled: other instances' locks are still reported
        QCOMPARE(locker.IsLockedByOtherInstance(doc), lockedByOther);
        // A stale lock file is deleted by whoever finds it.
        QCOMPARE(QFile::exists(lock), lockedByOther);
    }

    void disabledLockCreatesNothing() {
        QTemporaryDir dir;
        const QString doc = dir.filePath("a.pdf");
        FileLocker locker;
        // A disabled locker answers true, so callers can go ahead without asking whether locking
        // is on.
        QVERIFY(locker.Lock(doc));
        QVERIFY(!QFile::exists(doc + ".lock"));
    }

    void sameDocumentInTwoTabs() {
        QTemporaryDir dir;
        const QString doc = dir.filePath("a.pdf");
        const QString lock = doc + ".lock";
        FileLocker locker;
        locker.SetEnabled(true);
        QVERIFY(locker.Lock(doc));
        QVERIFY(locker.Lock(doc));  // second tab: the same lock
        QVERIFY(QFile::exists(lock));
        QVERIFY(locker.IsHeldByThisProcess(doc));
        QVERIFY(!locker.IsLockedByOtherInstance(doc));
        // The list names the documents still open. While it contains this one, Release() returns
        // false and keeps the file; with an empty list it deletes the file and returns true.
        QVERIFY(!locker.Release(doc, {doc}));  // still open in the other tab
        QVERIFY(QFile::exists(lock));
        QVERIFY(locker.Release(doc, {}));
        QVERIFY(!QFile::exists(lock));
    }

    void refreshKeepsTheSameFile() {
        QTemporaryDir dir;
        const QString doc = dir.filePath("a.pdf");
        const QString lock = doc + ".lock";
        FileLocker locker;
        locker.SetEnabled(true);
        QVERIFY(locker.Lock(doc));
        // 200 seconds is old but still within the limit, so the lock is aged, not stale, when
        // Refresh() runs.
        SetAge(lock, -200000);
        locker.Refresh(doc);
        QVERIFY(QFileInfo(lock).lastModified().msecsTo(QDateTime::currentDateTime()) < 10000);
        // As takenOverLockIsNotOurs() shows, a new file at the same path would no longer count as
        // ours. Still being the holder therefore means that the refresh changed the time and did
        // not swap the file.
        QVERIFY(locker.IsHeldByThisProcess(doc));
    }

    void takenOverLockIsNotOurs() {
        QTemporaryDir dir;
        const QString doc = dir.filePath("a.pdf");
        const QString lock = doc + ".lock";
        FileLocker locker;
        locker.SetEnabled(true);
        QVERIFY(locker.Lock(doc));
        SetSharedLockFolderRuleForTesting(true);
        // Our file went stale and another machine's instance replaced it with its own.
        QVERIFY(QFile::remove(lock));
        // The path is the same but the file is new, so ownership cannot rest on the path alone.
        Touch(lock);
        QVERIFY(!locker.IsHeldByThisProcess(doc));
        QVERIFY(locker.IsLockedByOtherInstance(doc));
        // Both calls act on a lock this locker once took. They have to notice that the file is no
        // longer its own, or they would prolong or delete a stranger's lock.
        locker.Refresh(doc);
        locker.UnlockAll();
        QVERIFY2(QFile::exists(lock), "another instance's lock file must survive our unlock");
    }

    void locksRemovedAtDestruction() {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.pdf"), b = dir.filePath("b.pdf");
        {
            FileLocker locker;
            locker.SetEnabled(true);
            QVERIFY(locker.Lock(a));
            QVERIFY(locker.Lock(b));
            QVERIFY(QFile::exists(a + ".lock") && QFile::exists(b + ".lock"));
        }
        // The end of the block destroyed the locker without Release() or UnlockAll(), so its
        // destructor must have removed both files.
        QVERIFY(!QFile::exists(a + ".lock"));
        QVERIFY(!QFile::exists(b + ".lock"));
    }

    void lockedForWriting() {
        SetSharedLockFolderRuleForTesting(true);
        QTemporaryDir dir;
        const QString doc = dir.filePath("a.pdf");
        Touch(doc + ".lock");
        FileLocker locker;
        // The first argument is the file to be written, the second the path it is compared with.
        // When the two are equal the answer is false, even with a foreign lock present.
        QVERIFY(!locker.IsLockedForWriting(doc, dir.filePath("b.pdf")));  // disabled
        locker.SetEnabled(true);
        QVERIFY(locker.IsLockedForWriting(doc, dir.filePath("b.pdf")));
        QVERIFY(!locker.IsLockedForWriting(doc, doc));
        QVERIFY(!locker.Lock(doc));  // a fresh lock of another instance is respected
    }

    void markedLockedByOther() {
        FileLocker locker;
        locker.SetEnabled(true);
        // The mark works without a lock file: the document counts as locked by another instance
        // until Release() clears the mark, which returns true although no lock was held.
        locker.MarkLockedByOther(u"/x/a.pdf");
        QVERIFY(locker.IsMarkedLockedByOther(u"/x/a.pdf"));
        QVERIFY(locker.IsLockedByOtherInstance(u"/x/a.pdf"));
        QVERIFY(locker.Release(u"/x/a.pdf", {}));
        QVERIFY(!locker.IsMarkedLockedByOther(u"/x/a.pdf"));
    }

    void messages() {
        // The whole text is pinned, including the space after the last full stop; the two literals
        // join into one string.
        QCOMPARE(FileErrorNotifier::LockedByOtherInstanceText(),
                 QString("The document is locked for editing by another instance of application.\nOpen as read-only "
                         "or quit all instances and reopen the document for editing. "));
        QCOMPARE(FileErrorNotifier::NameTooShortText("ab"), QString("The file name is too short.\nab"));
    }

    // Two programs contend for one document's lock.
    void twoProcesses() {
        QTemporaryDir dir;
        const QString doc = dir.filePath("shared.pdf");
        QProcess first;
        // LOCK_CONTENDER is a helper program that tries to lock the document and prints the
        // outcome as one line. Reading that line before going on makes sure the first process
        // holds the lock when the second one tries. The waits have no time limit.
        first.start(LOCK_CONTENDER, {doc});
        QVERIFY(first.waitForReadyRead(-1));
        QCOMPARE(first.readLine().trimmed(), QByteArray("locked"));

        QProcess second;
        second.start(LOCK_CONTENDER, {doc});
        QVERIFY(second.waitForReadyRead(-1));
        QCOMPARE(second.readLine().trimmed(), QByteArray("refused"));
        // End of input makes the refused helper exit; the holder stays alive for the steps below.
        second.closeWriteChannel();
        QVERIFY(second.waitForFinished(-1));

        // A refresh by the holder never opens a window in which the other could win.
        first.write("refresh\n");
        QVERIFY(first.waitForReadyRead(-1));
        QCOMPARE(first.readLine().trimmed(), QByteArray("ok"));
        // This process joins as a third contender and must be turned away like the second.
        FileLocker here;
        here.SetEnabled(true);
        QVERIFY(here.IsLockedByOtherInstance(doc));
        QVERIFY(!here.Lock(doc));

        first.write("quit\n");
        QVERIFY(first.waitForFinished(-1));
        QVERIFY(!QFile::exists(doc + ".lock"));
        QVERIFY(here.Lock(doc));
    }

    // On one machine the advisory lock decides: a lock file left by a killed program is stale
    // at once, whatever its age, and a live holder's lock counts however old its file looks.
    void advisoryLockOnOneMachine() {
        QTemporaryDir dir;
        const QString doc = dir.filePath("crash.pdf");
        const QString lock = doc + ".lock";
        QProcess holder;
        holder.start(LOCK_CONTENDER, {doc});
        QVERIFY(holder.waitForReadyRead(-1));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        // The lock file has no content, so the holder cannot be read from it.
        QCOMPARE(QFileInfo(lock).size(), qint64(0));

        // 400 seconds is past the limit, so the time rule would call this lock stale. The living
        // holder must win, and the file must not be deleted.
        SetAge(lock, -400000);
        FileLocker here;
        here.SetEnabled(true);
        QVERIFY(here.IsLockedByOtherInstance(doc));
        QVERIFY(!here.Lock(doc));
        QVERIFY(QFile::exists(lock));

        // Made fresh again before the kill, so that age cannot explain the outcome: only the
        // advisory lock, which the system drops when a process dies, can make this file stale.
        SetAge(lock, 0);
        holder.kill();  // SIGKILL: the lock file stays behind, fresh
        QVERIFY(holder.waitForFinished(-1));
        QVERIFY(QFile::exists(lock));
        QVERIFY(!here.IsLockedByOtherInstance(doc));
        QVERIFY(here.Lock(doc));
        QVERIFY(here.IsHeldByThisProcess(doc));
        QCOMPARE(QFileInfo(lock).size(), qint64(0));

        // A lock file nobody holds, written by hand, is stale here too; on a shared file system
        // the time rule keeps it.
        const QString other = dir.filePath("orphan.pdf");
        Touch(other + ".lock");
        // The shared rule is tried first because it keeps the file; the one-machine rule deletes
        // it, after which there would be nothing left to judge.
        SetSharedLockFolderRuleForTesting(true);
        QVERIFY(here.IsLockedByOtherInstance(other));
        SetSharedLockFolderRuleForTesting(false);
        QVERIFY(!here.IsLockedByOtherInstance(other));
        QVERIFY(!QFile::exists(other + ".lock"));
    }

    // Several programs started together: exactly one gets the lock.
    void simultaneousStart() {
        QTemporaryDir dir;
        const QString doc = dir.filePath("race.pdf");
        // QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> procs;
        // start() does not wait for the helper to try the lock, so the six attempts overlap.
        for (int i = 0; i < 6; ++i) {
            procs.push_back(std::make_unique<QProcess>());
            procs.back()->start(LOCK_CONTENDER, {doc});
        }
        int locked = 0;
        // The six answers are collected before any helper is told to stop. If the winner were let
        // go earlier, it would release the lock and a slow starter could get it too, making the
        // count 2.
        for (auto& p : procs) {
            QVERIFY(p->waitForReadyRead(-1));
            if (p->readLine().trimmed() == "locked")
                ++locked;
        }
        QCOMPARE(locked, 1);
        for (auto& p : procs) {
            p->closeWriteChannel();
            QVERIFY(p->waitForFinished(-1));
        }
    }
};

QTEST_MAIN(TestFileLocker)
#include "tst_filelocker.moc"
