/*
 * Checks the stored lists of recent and pinned documents, and how the in-memory lists change when
 * a document is opened, renamed or looked up. Storage tests write a list through the settings and
 * read it back, while the update and lookup tests work on lists built in the test itself. Order is
 * compared through the paths alone, and single fields are checked where the view state matters.
 */
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "tabs/recentfiles.h"

namespace {

DocumentViewState Doc(const QString& path, int page = 0) {
    DocumentViewState d;
    d.path = path;
    d.currentPage = page;
    d.zoom = 100.0;
    return d;
}

QStringList Paths(const QList<DocumentViewState>& list) {
    QStringList paths;
    for (const auto& d : list)
        paths << d.path;
    return paths;
}

}  // namespace

class TestRecentFiles : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function. The stored lists outlive a test, so without it
    // entries written by one test could be read by the next.
    void init() {
        WriteRecentFiles({}, 30);
        WritePinnedFiles({}, 10);
    }

    void storeAndReadBack() {
        // The path holds a non-ASCII letter and a space, and both must survive storage.
        DocumentViewState a = Doc("/docs/ä b.pdf", 4);
        a.top = -900;
        a.visibleLayers = {{3, false}};
        a.fitWidth = true;
        WriteRecentFiles({a, Doc("/docs/c.pdf")}, 30);
        // The read comes after this restart, so the lists have to survive it.
        GlobalSettings::RestartForTesting();
        QList<DocumentViewState> back;
        ReadRecentFiles(back);
        QCOMPARE(Paths(back), (QStringList{"/docs/ä b.pdf", "/docs/c.pdf"}));
        QVERIFY(back.at(0) == a);
    }

    void limitKeepsOrder() {
        QList<DocumentViewState> list;
        for (int i = 0; i < 35; ++i)
            list << Doc(QString("/d/%1.pdf").arg(i));
        // Of 35 entries the first 30 must remain, /d/0.pdf to /d/29.pdf, so the cut falls on the
        // tail. The limit is read from the settings, and the sizes expected below hold only while
        // it is 30.
        WriteRecentFiles(list, GlobalSettings::GetMaxResentFilesHistory(GlobalSettings::Instance()));
        QList<DocumentViewState> back;
        ReadRecentFiles(back);
        QCOMPARE(back.size(), 30);
        QCOMPARE(back.first().path, QString("/d/0.pdf"));
        QCOMPARE(back.last().path, QString("/d/29.pdf"));
    }

    void openingMovesToFront() {
        QList<DocumentViewState> recent = {Doc("/a.pdf"), Doc("/b.pdf"), Doc("/c.pdf")};
        QList<DocumentViewState> pinned;
        UpdateFilesHistoryLists(recent, pinned, Doc("/new.pdf"));
        QCOMPARE(Paths(recent), (QStringList{"/new.pdf", "/a.pdf", "/b.pdf", "/c.pdf"}));
        // /b.pdf is third in the list by now. It moves to the front instead of being added again,
        // so the list still has four entries.
        UpdateFilesHistoryLists(recent, pinned, Doc("/b.pdf", 9));
        QCOMPARE(Paths(recent), (QStringList{"/b.pdf", "/new.pdf", "/a.pdf", "/c.pdf"}));
        QCOMPARE(recent.first().currentPage, 9);  // the newer view state
        QVERIFY(pinned.isEmpty());
    }

    void pinnedStayPinned() {
        // A pinned document with a recent entry keeps that entry where it is; its pinned entry is
        // refreshed and moved to the front of the pinned list.
        QList<DocumentViewState> recent = {Doc("/a.pdf"), Doc("/p.pdf"), Doc("/c.pdf")};
        DocumentViewState p = Doc("/p.pdf");
        p.pinned = true;
        QList<DocumentViewState> pinned = {Doc("/q.pdf"), p};
        pinned[0].pinned = true;
        // Doc() does not set the pinned flag, yet the refreshed entry must still carry it while
        // taking over page 5.
        UpdateFilesHistoryLists(recent, pinned, Doc("/p.pdf", 5));
        QCOMPARE(Paths(recent), (QStringList{"/a.pdf", "/p.pdf", "/c.pdf"}));
        QCOMPARE(Paths(pinned), (QStringList{"/p.pdf", "/q.pdf"}));
        QVERIFY(pinned.first().pinned);
        QCOMPARE(pinned.first().currentPage, 5);

        // A pinned document without a recent entry is put first in the recent list, unpinned there.
        QList<DocumentViewState> recent2 = {Doc("/a.pdf")};
        // The pinned list carries over from the first half as /p.pdf, /q.pdf, so /q.pdf has to
        // move up from second place.
        UpdateFilesHistoryLists(recent2, pinned, Doc("/q.pdf"));
        QCOMPARE(Paths(recent2), (QStringList{"/q.pdf", "/a.pdf"}));
        QVERIFY(!recent2.first().pinned);
        QCOMPARE(Paths(pinned), (QStringList{"/q.pdf", "/p.pdf"}));
    }

    void emptyPathNeverListed() {
        QList<DocumentViewState> recent = {Doc("/a.pdf")};
        QList<DocumentViewState> pinned;
        UpdateFilesHistoryLists(recent, pinned, Doc(QString()));
        QCOMPARE(Paths(recent), QStringList{"/a.pdf"});
    }

    void caseMatters() {
        QList<DocumentViewState> recent = {Doc("/A.pdf")};
        QVERIFY(!FindDocumentInList(recent, Doc("/a.pdf")));
        QVERIFY(FindDocumentInList(recent, Doc("/A.pdf")));
        QVERIFY(!FindDocumentInList(recent, Doc(QString())));
    }

    void renameRenamesEntry() {
        WriteRecentFiles({Doc("/x/old.pdf", 3), Doc("/x/other.pdf")}, 30);
        // Works on the stored list, so the result is read back. The entry keeps its place and its
        // page 3.
        RenameInRecentFiles("/x/old.pdf", "/x/new name.pdf");
        QList<DocumentViewState> back;
        ReadRecentFiles(back);
        QCOMPARE(Paths(back), (QStringList{"/x/new name.pdf", "/x/other.pdf"}));
        QCOMPARE(back.first().currentPage, 3);
    }

    void pinnedListStored() {
        DocumentViewState p = Doc("/pin.pdf");
        p.pinned = true;
        WritePinnedFiles({p}, 10);
        GlobalSettings::RestartForTesting();
        QList<DocumentViewState> back;
        ReadPinnedFiles(back);
        QCOMPARE(back.size(), 1);
        QVERIFY(back.first().pinned);
    }
};

QTEST_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
