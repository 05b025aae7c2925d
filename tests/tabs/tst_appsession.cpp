/*
 * Saves sessions, document view states and bookmarks and reads them back, through raw streams,
 * session files and the application's settings, and compares what returns with what went in. The
 * sample builders at the top supply the values, and Encode gives the exact stream bytes, which
 * tests use both as input and to search or patch a file's contents. Other tests feed in old,
 * cut-off or foreign data and check how the failure is reported. The settings are shared by the
 * whole process, so the tests that change them clear or put back what would disturb another check.
 */
#include <QtTest>

#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include "app/settings/globalsettings.h"
#include "tabs/appsession.h"
#include "model/pdfbookmark.h"

namespace {

// Gives many fields distinct values, so that two fields swapped or skipped in the stream show up
// in a comparison. The layer map holds both a visible and a hidden layer, so the flags are tested
// as well as the keys.
DocumentViewState SampleState(const QString& path) {
    DocumentViewState d;
    d.path = path;
    d.zoom = 125.5;
    d.top = -3170;
    d.leftPanelSize = 240;
    d.leftPanelIndex = 3;
    d.rightPanelSize = 310;
    d.collapsedPanelWidth = 28;
    d.fitWidth = true;
    d.facingPages = true;
    d.pinned = true;
    d.currentPage = 41;
    d.visibleLayers = {{12, true}, {15, false}};
    return d;
}

// The first path mixes Latin and Cyrillic letters, so text cut down to one byte a character would
// not compare equal. The index 1 selects the second of the two documents.
app_session SampleSession() {
    app_session s;
    s.created = QDateTime(QDate(2024, 10, 24), QTime(14, 5, 9), Qt::LocalTime);
    s.modified = QDateTime(QDate(2024, 10, 25), QTime(8, 0, 0), Qt::LocalTime);
    s.name = "Work";
    s.currentIndex = 1;
    s.documents = {SampleState("/home/ann/Документы/отчёт.pdf"), SampleState("/tmp/b.pdf")};
    return s;
}

// Returns the bytes by value. A QDataStream built on the temporary keeps its own reference to the
// data, so the tests can write QDataStream in(Encode(x)) and read from it afterwards. Writer and
// reader both use the stream's default version; setting a version on one side alone could change
// the layout.
template <class T>
QByteArray Encode(const T& value) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data supplies the rows for the test it is named after. A failing QVERIFY or QCOMPARE returns
// from the function it stands in.
class TestAppSession : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. A QVariant holding a user type is read back by its type name,
    // which has to be registered by then.
    void initTestCase() {
        AppSessionMetaTypeId();
        PDFBookmarkMetaTypeId();
    }

    void viewStateRoundTrip() {
        const DocumentViewState original = SampleState("/a/b.pdf");
        DocumentViewState back;
        QDataStream in(Encode(original));
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(back == original);

        DocumentViewState empty;
        // Reading a default state over a filled one shows that the reader sets fields back, where
        // reading into a fresh object would hide a field it leaves alone.
        DocumentViewState emptyBack = SampleState("x");
        QDataStream in2(Encode(empty));
        in2 >> emptyBack;
        QVERIFY(emptyBack == empty);
    }

    // A version 1 record has no layer map.
    void oldViewStateVersionReads() {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // The stream has no field names, so the types and their order are the format: the
            // casts fix the integers at four bytes. This record takes 4 bytes for the version, 16
            // for the path (a length and six UTF-16 units), 6 for the flags, 20 for five integers,
            // 8 for the zoom and 4 for the page, 58 in all.
            out << qint32(1) << QString("/a.pdf") << true << false << false << true << false << false << qint32(2)
                << qint32(200) << qint32(300) << qint32(20) << qint32(-50) << 100.0 << qint32(7);
            // A second record follows directly. If the reader looked for a layer map after the
            // first, it would eat into these bytes, and the path and zoom checked below would come
            // out wrong.
            out << qint32(1) << QString("/b.pdf") << false << false << false << false << false << true << qint32(0)
                << qint32(0) << qint32(0) << qint32(0) << qint32(0) << 50.0 << qint32(0);
        }
        QDataStream in(bytes);
        DocumentViewState a, b;
        in >> a >> b;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(a.path, QString("/a.pdf"));
        QVERIFY(a.pinned && a.fitPage);
        QCOMPARE(a.top, -50);
        QCOMPARE(a.currentPage, 7);
        QVERIFY(a.visibleLayers.isEmpty());
        QCOMPARE(b.path, QString("/b.pdf"));
        QVERIFY(b.singlePage);
        QCOMPARE(b.zoom, 50.0);
    }

    void bookmarkRoundTrip() {
        PDFBookmark b;
        b.parentIndex = 4;
        b.index = 9;
        b.level = 2;
        b.title = "Chapter “3” — Überblick";
        b.red = 255;
        b.green = 128;
        b.blue = 1;
        b.style = 3;
        b.page = 17;
        b.top = 700.5;
        b.left = 36;
        b.zoom = 1.5;
        b.fitMode = 2;
        b.actionObjNum = 88;
        b.outlineObjNum = 90;
        PDFBookmark back;
        // These two values differ from the 4 and 9 in the source, so they tell a field left alone
        // from one that was read: both must still be here after the read.
        back.parentIndex = -7;
        back.index = -8;
        QDataStream in(Encode(b));
        in >> back;
        QCOMPARE(back.title, b.title);
        QCOMPARE(back.level, 2);
        QCOMPARE(back.red, 255);
        QCOMPARE(back.green, 128);
        QCOMPARE(back.blue, 1);
        QCOMPARE(back.style, 3);
        QCOMPARE(back.page, 17);
        QCOMPARE(back.top, 700.5);
        QCOMPARE(back.left, 36.0);
        QCOMPARE(back.zoom, 1.5);
        QCOMPARE(back.fitMode, 2);
        QCOMPARE(back.actionObjNum, 88);
        QCOMPARE(back.outlineObjNum, 90);
        QCOMPARE(back.parentIndex, -7);  // not streamed
        QCOMPARE(back.index, -8);

        // Through a QVariant, as a drag of bookmark items carries it.
        QVariant v = QVariant::fromValue(b);
        QVariant vBack;
        QDataStream in2(Encode(v));
        in2 >> vBack;
        QCOMPARE(vBack.value<PDFBookmark>().title, b.title);
    }

    void sessionFileRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("work.jxvsession");
        app_session s = SampleSession();
        QVERIFY(s.SaveToFile(path));
        bool ok = false;
        const app_session back = LoadAppSessionFromFile(path, &ok);
        QVERIFY(ok);
        // The session was called "Work" when saved, but one loaded from a file carries the file's
        // path as its name.
        QCOMPARE(back.name, path);
        QCOMPARE(back.created, s.created);
        QCOMPARE(back.modified, s.modified);
        QCOMPARE(back.currentIndex, 1);
        QVERIFY(!back.inSettings);
        QCOMPARE(back.documents.size(), 2);
        QVERIFY(back.documents.at(0) == s.documents.at(0));
        QVERIFY(back.documents.at(1) == s.documents.at(1));
    }

    // The byte layout of one session file is fixed by a golden file.
    void goldenSessionFile() {
        QFile golden((QString::fromUtf8(PARDEEL_SOURCE_DIR) + QStringLiteral("/tests/tabs/data/session-golden.jxvsession")));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        const QByteArray expected = golden.readAll();

        QTemporaryDir dir;
        const QString path = dir.filePath("golden.jxvsession");
        app_session s;
        s.created = QDateTime(QDate(2024, 10, 24), QTime(14, 5, 9), Qt::LocalTime);
        s.name = "ignored";
        DocumentViewState d;
        d.path = "/docs/a.pdf";
        d.zoom = 100.0;
        d.currentPage = 2;
        d.visibleLayers = {{5, true}};
        s.documents = {d};
        QVERIFY(s.SaveToFile(path));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The 21 bytes are 4 for the type, 1 for the null flag, 4 for the name's length (12,
        // eleven letters and the zero) and 12 for the name. The explicit size is needed because
        // the literal contains zero bytes, and the literal is split because "\x0ca" would be read
        // as one longer hex escape.
        const QByteArray actual = written.readAll();
        // The variant header: user type 1024, not null, the type name with its zero byte.
        QCOMPARE(actual.left(21), QByteArray("\x00\x00\x04\x00\x00\x00\x00\x00\x0c" "app_session\x00", 21));
        // The golden file was written for the name "/golden.jxvsession"; the name is the path.
        QByteArray normalised = actual;
        // The temporary folder differs from run to run, so the name does too. Replacing the
        // encoded strings swaps the length along with the text: the golden name has 18 characters,
        // so its length field says 36 bytes.
        const QByteArray nameBytes = Encode(path);
        const QByteArray goldenName = Encode(QString("/golden.jxvsession"));
        normalised.replace(nameBytes, goldenName);
        QCOMPARE(normalised.toHex(), expected.toHex());
    }

    void relativePaths() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("docs"));
        {
            GlobalSettings* s = GlobalSettings::OpenGroup("ManagedSessions");
            GlobalSettings::SetSaveRelativePath(s, true);
            GlobalSettings::CloseManagedSessionsGroup(s);
        }
        app_session session = SampleSession();
        session.documents = {SampleState(dir.filePath("docs/a.pdf"))};
        const QString path = dir.filePath("s.jxvsession");
        QVERIFY(session.SaveToFile(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The encoded string begins with its length, 20 bytes for ten characters. An absolute path
        // ending in docs/a.pdf has other bytes in that place, so this matches only the relative
        // form.
        QVERIFY(file.readAll().contains(Encode(QString("docs/a.pdf"))));

        bool ok = false;
        app_session back = LoadAppSessionFromFile(path, &ok);
        QVERIFY(ok);
        // On loading, the relative path is resolved against the folder that holds the session
        // file, so callers get an absolute path again.
        QCOMPARE(back.documents.at(0).path, dir.path() + "/docs/a.pdf");
        {
            GlobalSettings* s = GlobalSettings::OpenGroup("ManagedSessions");
            // The tests that follow use the same settings, so the option is switched off again for
            // them.
            GlobalSettings::SetSaveRelativePath(s, false);
            GlobalSettings::CloseManagedSessionsGroup(s);
        }
    }

    void emptyPathsDropped() {
        QTemporaryDir dir;
        app_session s = SampleSession();
        s.documents = {DocumentViewState(), DocumentViewState()};
        QVERIFY(s.SaveToFile(dir.filePath("e.jxvsession")));
        bool ok = false;
        // Documents without a path do not come back, and a session left with none still counts as
        // loaded.
        QVERIFY(LoadAppSessionFromFile(dir.filePath("e.jxvsession"), &ok).documents.isEmpty());
        QVERIFY(ok);
    }

    // Bad files change nothing and say they failed.
    void unreadableFiles_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("missing") << 0;
        QTest::newRow("empty") << 1;
        QTest::newRow("truncated") << 2;
        QTest::newRow("foreign") << 3;
        QTest::newRow("newer version") << 4;
        QTest::newRow("huge string length") << 5;
    }
    void unreadableFiles() {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString good = dir.filePath("good.jxvsession");
        QVERIFY(SampleSession().SaveToFile(good));
        QFile goodFile(good);
        QVERIFY(goodFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = goodFile.readAll();

        const QString path = dir.filePath("bad.jxvsession");
        QByteArray content;
        switch (kind) {
            case 1: break;
            // Cuts into the end of a good file, so the header and the first fields are still
            // readable and the loader has to notice the missing tail.
            case 2: content = bytes.left(bytes.size() - 9); break;
            case 3: content = "%PDF-1.7\nnot a session at all\n"; break;
            case 4: {
                app_session newer = SampleSession();
                // The stream is complete and has the right type; the version number is what must
                // make the loader refuse it.
                newer.version = 7;
                newer.name = path;
                QDataStream out(&content, QIODevice::WriteOnly);
                out << QVariant::fromValue(newer);
                break;
            }
            case 5: content = bytes.left(21) + QByteArray("\x00\x00\x00\x01") + QByteArray(8, '\0') +
                              QByteArray("\x00\x00\x00\x00\x00\x7f\xff\xff\xfe", 9); break;
        }
        // The "missing" row leaves the path without a file, while "empty" creates one of zero
        // bytes.
        if (kind != 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Starts as true, so the check below passes only if the loader itself reports the failure.
        bool ok = true;
        const app_session s = LoadAppSessionFromFile(path, &ok);
        QVERIFY(!ok);
        QVERIFY(s.documents.isEmpty());
    }

    void sessionWithoutNameIsFlagged() {
        QTemporaryDir dir;
        const QString path = dir.filePath("n.jxvsession");
        app_session s = SampleSession();
        // What is taken away is the creation time; the name stays set. Loading then reports false
        // yet still returns both documents, so a false result does not mean that the session is
        // empty.
        s.created = QDateTime();
        QVERIFY(s.SaveToFile(path));
        bool ok = true;
        const app_session back = LoadAppSessionFromFile(path, &ok);
        QVERIFY(!ok);
        QCOMPARE(back.documents.size(), 2);  // contents come along
    }

    void failedWriteKeepsPreviousFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("keep.jxvsession");
        QVERIFY(SampleSession().SaveToFile(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        // A save that cannot complete reports failure and leaves nothing half-written.
        app_session s = SampleSession();
        // The target folder does not exist. Afterwards the earlier file must have the same bytes
        // and be the only one listed in the folder, so no partial file was left beside it.
        QVERIFY(!s.SaveToFile(dir.filePath("no/such/folder/x.jxvsession")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.jxvsession"});
    }

    void managedSessionsThroughSettings() {
        app_session s = SampleSession();
        s.inSettings = true;
        // The name contains a slash, which separates groups in QSettings keys, as well as spaces,
        // a colon and an umlaut. It must find the same session again when used for loading.
        QVERIFY(s.Save("Work / Ümlauts: 1"));
        GlobalSettings::RestartForTesting();
        bool ok = false;
        const app_session back = LoadAppSessionFromSettings("Work / Ümlauts: 1", &ok);
        QVERIFY(ok);
        QVERIFY(back.inSettings);
        QCOMPARE(back.documents.size(), 2);
        QVERIFY(back.documents.at(0) == s.documents.at(0));
        QCOMPARE(back.created, s.created);

        const app_session missing = LoadAppSessionFromSettings("no such session", &ok);
        QVERIFY(!ok);
        QVERIFY(missing.inSettings);
        // A session that is not found still comes back marked as a settings session, with ok false
        // and no valid creation time.
        QVERIFY(!missing.created.isValid());
    }

    // A managed session (the autosave session of an opened document) goes to disk once a shown
    // window has painted and the event loop is idle, or on the loop's next pass without a window;
    // read back from the disk alone it is whole.
    void managedSessionReachesDiskAfterThePaint_data() {
        QTest::addColumn<bool>("window");
        QTest::newRow("a shown window") << true;
        QTest::newRow("no window") << false;
    }
    void managedSessionReachesDiskAfterThePaint() {
        QFETCH(bool, window);
        const QString name = window ? "Autosave, window" : "Autosave, no window";
        // Asks the settings file through a QSettings of its own, opened anew on each call, instead
        // of asking GlobalSettings, which may hold values not written yet. The names used here
        // contain no slash, so each is a single key under ManagedSessions.
        const auto onDisk = [&name] {
            return QSettings(GlobalSettings::FileName(), QSettings::IniFormat)
                .contains("ManagedSessions/" + name);
        };
        // A run before this one left it on disk.
        GlobalSettings::Instance()->Remove("ManagedSessions/" + name);
        GlobalSettings::Sync();
        // Without this check, an entry left from before could satisfy the wait further down.
        QVERIFY(!onDisk());
        QWidget shown;
        if (window) {
            shown.resize(200, 100);
            shown.show();
            QVERIFY(QTest::qWaitForWindowExposed(&shown));
        }
        app_session s = SampleSession();
        s.inSettings = true;
        QVERIFY(s.Save(name));
        // No events have been processed since Save, so the entry must not be in the file yet.
        // Anything that runs the event loop between the two lines would break this check.
        QVERIFY(!onDisk());
        if (window)
            shown.update();
        // The waiting macro processes events between its tries, which lets the delayed write
        // happen. It goes on as soon as the entry appears; the minute is only the upper limit.
        QTRY_VERIFY_WITH_TIMEOUT(onDisk(), 60000);
        GlobalSettings::RestartForTesting(false);
        bool ok = false;
        const app_session back = LoadAppSessionFromSettings(name, &ok);
        QVERIFY(ok);
        QCOMPARE(back.documents.size(), 2);
        QVERIFY(back.documents.at(1) == s.documents.at(1));
    }

    void recentSessions() {
        QList<app_session> list = {SampleSession(), MakeAutosaveSession()};
        const QByteArray bytes = EncodeRecentSessions(list);
        GlobalSettings::SetRecentSessions(GlobalSettings::Instance(), bytes);
        GlobalSettings::RestartForTesting();
        const QList<app_session> back = DecodeRecentSessions(GlobalSettings::GetRecentSessions(GlobalSettings::Instance()));
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(0).name, QString("Work"));
        QCOMPARE(back.at(1).name, QString("Autosave session"));
        QVERIFY(DecodeRecentSessions(QByteArray()).isEmpty());
        // Cut-off data gives an empty list, not the entries that came before the cut.
        QVERIFY(DecodeRecentSessions(bytes.left(bytes.size() / 2)).isEmpty());
    }
};

// This main creates the application object that the QWidget in the window test needs.
QTEST_MAIN(TestAppSession)
#include "tst_appsession.moc"
