// The document tab widget: the start-page rule, neutral values without a tab, the close
// commands, the modified mark, Duplicate tab, and tabs that stay readable with their path as
// tooltip.
#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <QTemporaryDir>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "tabs/abstractstartpage.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "document/qpdfdocument.h"

namespace {

class StubStartPage : public AbstractStartPage {
public:
    using AbstractStartPage::AbstractStartPage;
    void SetLists(const QList<DocumentViewState>& recent, const QList<DocumentViewState>&) override {
        recentCount = recent.size();
    }
    void ApplyTheme(bool dark) override { this->dark = dark; }
    int recentCount = -1;
    bool dark = false;
};

QTabPage* Page(QDocTab& tabs, const QString& path) {
    auto* page = new QTabPage(&tabs);
    page->SetFilePath(path);
    return page;
}

}  // namespace

class TestDocTab : public QObject {
    Q_OBJECT
private slots:
    void startPageRule() {
        QLabel label;
        QDocTab tabs(nullptr, &label);
        auto* start = new StubStartPage(nullptr);
        tabs.SetStartPage(start);
        tabs.show();
        QVERIFY(tabs.IsStartPageShown());
        tabs.ApplyTheme(true);
        QVERIFY(start->dark);
        tabs.SetStartPageLists({DocumentViewState(), DocumentViewState()}, {});
        QCOMPARE(start->recentCount, 2);
        tabs.AddPage(Page(tabs, "/d/a b.pdf"), "a b.pdf");
        QVERIFY(!tabs.IsStartPageShown());
        QCOMPARE(tabs.GetTabFilePath(0), QStringLiteral("/d/a b.pdf"));
        QCOMPARE(tabs.tabToolTip(0), QStringLiteral("/d/a b.pdf"));
        QVERIFY(tabs.HasDocumentPath(QStringLiteral("/d/a b.pdf")));
        tabs.CloseCurrentTab();
        QVERIFY(tabs.IsStartPageShown());
        // With no tab the queries give neutral values.
        QCOMPARE(tabs.GetTabFilePath(0), QString());
        QCOMPARE(tabs.GetCurrentTabText(), QString());
        QCOMPARE(tabs.GetTabSessionEntry(3).path, QString());
        QCOMPARE(tabs.GetTabSessionEntry(3).version, 2);
    }

    // A start page from a maker is made only when it is to show, with the lists and theme given
    // before; a start that opens a document never makes it.
    void startPageMadeWhenShown() {
        QLabel label;
        QDocTab tabs(nullptr, &label);
        int made = 0;
        StubStartPage* start = nullptr;
        tabs.SetStartPageMaker([&](QWidget* parent) {
            ++made;
            return start = new StubStartPage(parent);
        });
        tabs.ApplyTheme(true);
        tabs.SetStartPageLists({DocumentViewState(), DocumentViewState(), DocumentViewState()}, {});
        tabs.AddPage(Page(tabs, "/d/a.pdf"), "a.pdf");
        tabs.show();
        tabs.ApplyStartPageRule();
        QCOMPARE(made, 0);
        QVERIFY(!tabs.StartPage());
        QVERIFY(!tabs.IsStartPageShown());
        tabs.CloseCurrentTab();
        QCOMPARE(made, 1);
        QCOMPARE(tabs.StartPage(), start);
        QVERIFY(tabs.IsStartPageShown());
        QVERIFY(start->dark);
        QCOMPARE(start->recentCount, 3);
        tabs.AddPage(Page(tabs, "/d/b.pdf"), "b.pdf");
        tabs.CloseCurrentTab();
        QCOMPARE(made, 1);
        QVERIFY(tabs.IsStartPageShown());

        // A dialog blocking the window before any document opened (an open that failed) shows
        // over the start page.
        QDocTab blocked(nullptr, &label);
        int madeThere = 0;
        blocked.SetStartPageMaker([&](QWidget* parent) {
            ++madeThere;
            return new StubStartPage(parent);
        });
        blocked.show();
        QCOMPARE(madeThere, 0);
        QEvent block(QEvent::WindowBlocked);
        QCoreApplication::sendEvent(&blocked, &block);
        QCOMPARE(madeThere, 1);
        QVERIFY(blocked.IsStartPageShown());
    }

    // With no tab open every query gives its neutral value and every command does nothing.
    void neutralWithoutTab_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("current page") << "CurrentPage" << QVariant(true);
        QTest::newRow("tab path") << "GetTabFilePath" << QVariant(QString());
        QTest::newRow("tab text") << "GetCurrentTabText" << QVariant(QString());
        QTest::newRow("open paths") << "GetOpenDocumentPaths" << QVariant(QStringList());
        QTest::newRow("has path") << "HasDocumentPath" << QVariant(false);
        QTest::newRow("modified") << "IsCurrentDocumentModified" << QVariant(false);
        QTest::newRow("all comments shown") << "AreAllCommentsShown" << QVariant(true);
        QTest::newRow("type filter") << "GetTypeFilter" << QVariant(0);
        QTest::newRow("status filter") << "GetStatusFilter" << QVariant(0);
        QTest::newRow("reviewer filter") << "GetReviewerFilter" << QVariant(QStringList());
        QTest::newRow("find next") << "FindNext" << QVariant(false);
        QTest::newRow("find previous") << "FindPrevious" << QVariant(false);
        QTest::newRow("session entry") << "GetTabSessionEntry" << QVariant(QStringLiteral("2 "));
    }
    void neutralWithoutTab() {
        QFETCH(QString, query);
        QFETCH(QVariant, expected);
        QLabel label;
        QDocTab tabs(nullptr, &label);
        // Commands on the current tab: nothing happens.
        tabs.ShowAllComments(false, true);
        tabs.ToggleTypeFilter(3);
        tabs.ToggleStatusFilter(1);
        tabs.ToggleReviewerFilter(QStringLiteral("someone"));
        tabs.DeleteAllComments(false);
        tabs.EditDocument();
        tabs.ApplyInitialView(1, 2, 2, true, 3);
        tabs.RefreshCurrentTitle();
        tabs.ReplacePages(nullptr);
        QVariant actual;
        if (query == "CurrentPage") {
            actual = tabs.CurrentPage() == nullptr;
        } else if (query == "GetTabFilePath") {
            actual = tabs.GetTabFilePath(0);
        } else if (query == "GetCurrentTabText") {
            actual = tabs.GetCurrentTabText();
        } else if (query == "GetOpenDocumentPaths") {
            actual = tabs.GetOpenDocumentPaths();
        } else if (query == "HasDocumentPath") {
            actual = tabs.HasDocumentPath(QString());
        } else if (query == "IsCurrentDocumentModified") {
            actual = tabs.IsCurrentDocumentModified();
        } else if (query == "AreAllCommentsShown") {
            actual = tabs.AreAllCommentsShown();
        } else if (query == "GetTypeFilter") {
            actual = tabs.GetTypeFilter().size();
        } else if (query == "GetStatusFilter") {
            actual = tabs.GetStatusFilter().size();
        } else if (query == "GetReviewerFilter") {
            QStringList reviewers;
            actual = tabs.GetReviewerFilter(reviewers) + reviewers;
        } else if (query == "FindNext") {
            actual = tabs.FindNext(QStringLiteral("a"), false, false, false);
        } else if (query == "FindPrevious") {
            actual = tabs.FindPrevious(QStringLiteral("a"), false, false, false);
        } else if (query == "GetTabSessionEntry") {
            const DocumentViewState state = tabs.GetTabSessionEntry(0);
            actual = QString::number(state.version) + QLatin1Char(' ') + state.path;
        }
        QCOMPARE(actual, expected);
    }

    // A change notification marks the current tab's text with "*" once the document has
    // unsaved changes; a one-character text is never marked, a marked one not twice.
    void modifiedMark_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("notification");  // 0 document, 1 page, 2 objects
        QTest::addColumn<QString>("shown");
        QTest::newRow("document change") << "a.pdf" << true << 0 << "*a.pdf";
        QTest::newRow("page change") << "a.pdf" << true << 1 << "*a.pdf";
        QTest::newRow("object change") << "a.pdf" << true << 2 << "*a.pdf";
        QTest::newRow("unmodified") << "a.pdf" << false << 1 << "a.pdf";
        QTest::newRow("one character") << "a" << true << 1 << "a";
        QTest::newRow("already marked") << "*a.pdf" << true << 2 << "*a.pdf";
    }
    void modifiedMark() {
        QFETCH(QString, title);
        QFETCH(bool, modified);
        QFETCH(int, notification);
        QFETCH(QString, shown);
        QLabel label;
        QDocTab tabs(nullptr, &label);
        QTabPage* page = Page(tabs, "/d/a.pdf");
        tabs.AddPage(page, title);
        tabs.SetTabTitle(0, title);
        QSignalSpy titleChanged(&tabs, &QDocTab::changePageTitle);
        // The controller's own change signal already reaches the tab widget.
        page->Document()->SetModified(modified);
        if (notification == 0)
            tabs.ChangeDoc();
        else if (notification == 1)
            tabs.ChangePage();
        else
            tabs.ChangeShapes();
        QCOMPARE(tabs.tabText(0), shown);
        QCOMPARE(tabs.tabToolTip(0), QStringLiteral("/d/a.pdf"));
        QCOMPARE(titleChanged.count(), shown != title ? 1 : 0);
        // A second notification adds nothing.
        tabs.ChangePage();
        QCOMPARE(tabs.tabText(0), shown);
    }

    // With many tabs each keeps a readable part of its name (the bar scrolls instead of
    // shrinking them to a letter at each end), and its tooltip names the file.
    void manyTabsStayReadable() {
        QLabel label;
        QDocTab tabs(nullptr, &label);
        // As the window sets it.
        tabs.setElideMode(Qt::ElideMiddle);
        tabs.resize(900, 400);
        tabs.show();
        for (int i = 0; i < 11; ++i) {
            const QString name = QStringLiteral("quarterly-report-%1-final-version.pdf").arg(2015 + i);
            tabs.AddPage(Page(tabs, "/home/u/reports/" + name), name);
        }
        QCoreApplication::processEvents();
        QTabBar* bar = tabs.tabBar();
        QCOMPARE(bar->count(), 11);
        const int readable = bar->fontMetrics().averageCharWidth() * 14;
        for (int i = 0; i < bar->count(); ++i) {
            QVERIFY2(bar->tabRect(i).width() >= readable,
                     qPrintable(QStringLiteral("tab %1 is %2 pixels wide").arg(i).arg(bar->tabRect(i).width())));
            QCOMPARE(tabs.tabToolTip(i), QStringLiteral("/home/u/reports/quarterly-report-%1-final-version.pdf").arg(2015 + i));
        }
        QVERIFY(bar->usesScrollButtons());
        QCOMPARE(bar->elideMode(), Qt::ElideMiddle);
        // A short name is not widened to the readable width.
        tabs.SetTabTitle(0, QStringLiteral("a.pdf"));
        QCoreApplication::processEvents();
        QVERIFY(bar->tabRect(0).width() < readable);
    }

    // Rotations are set in degrees; negative ones turn the other way instead of keeping a sign.
    void rotationsNormalised_data() {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<int>("turns");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("right") << 90 << 1;
        QTest::newRow("left") << -90 << 3;
        QTest::newRow("half, negative") << -180 << 2;
        QTest::newRow("more than a turn") << 450 << 1;
        QTest::newRow("more than a turn, negative") << -450 << 3;
        QTest::newRow("whole turn, negative") << -360 << 0;
    }
    void rotationsNormalised() {
        QFETCH(int, degrees);
        QFETCH(int, turns);
        QCOMPARE(QTabPage::NormalisedQuarterTurns(degrees), turns);
    }

    void closeAllOthersAsksEachOnce() {
        QLabel label;
        QDocTab tabs(nullptr, &label);
        for (const char* name : {"/d/left.pdf", "/d/middle.pdf", "/d/right.pdf"})
            tabs.AddPage(Page(tabs, QLatin1String(name)), QFileInfo(QLatin1String(name)).fileName());
        tabs.setCurrentIndex(1);
        QStringList asked;
        // The user refuses to close the right tab and agrees for the left one.
        connect(&tabs, &QDocTab::closeRequested, &tabs, [&](int index, bool) {
            asked << tabs.GetTabFilePath(index);
            if (tabs.GetTabFilePath(index) != QLatin1String("/d/right.pdf")) {
                tabs.setCurrentIndex(index);
                tabs.CloseCurrentTab();
            }
        });
        tabs.TabCloseAllOtherRequested();
        QCOMPARE(asked, (QStringList{"/d/right.pdf", "/d/left.pdf"}));
        QCOMPARE(tabs.GetOpenDocumentPaths(), (QStringList{"/d/middle.pdf", "/d/right.pdf"}));
    }

    void closeRightAndAll() {
        QLabel label;
        QDocTab tabs(nullptr, &label);
        for (const char* name : {"/d/1.pdf", "/d/2.pdf", "/d/3.pdf"})
            tabs.AddPage(Page(tabs, QLatin1String(name)), QLatin1String(name));
        QList<int> asked;
        connect(&tabs, &QDocTab::closeRequested, &tabs, [&](int index, bool) { asked << index; });
        tabs.setCurrentIndex(0);
        // "Close All Tabs to the Right" is on unless the last tab is current.
        QVERIFY(tabs.ContextActions().at(5)->isEnabled());
        tabs.TabCloseRightRequested();
        QCOMPARE(asked, (QList<int>{2, 1}));
        asked.clear();
        tabs.TabCloseAllRequested();
        QCOMPARE(asked, (QList<int>{2, 1, 0}));
        tabs.setCurrentIndex(2);
        QVERIFY(!tabs.ContextActions().at(5)->isEnabled());
    }

    // "Duplicate tab" is on only where a file may open in two tabs, and says which option
    // allows it otherwise.
    void duplicateEnabling() {
        QLabel label;
        QDocTab tabs(nullptr, &label);
        tabs.AddPage(Page(tabs, "/d/1.pdf"), "1.pdf");
        QAction* duplicate = tabs.ContextActions().at(0);
        QCOMPARE(duplicate->text(), QStringLiteral("Duplicate tab"));
        auto restore = qScopeGuard([] { GlobalSettings::SetOpenDocTwice(GlobalSettings::Instance(), false); });
        GlobalSettings::SetOpenDocTwice(GlobalSettings::Instance(), false);
        tabs.UpdateContextActions();
        QVERIFY(!duplicate->isEnabled());
        QCOMPARE(duplicate->toolTip(), QStringLiteral("\"Allow opening same document in multiple tabs\" option needs "
                                                      "to be enabled to allow duplicating tabs"));
        GlobalSettings::SetOpenDocTwice(GlobalSettings::Instance(), true);
        tabs.UpdateContextActions();
        QVERIFY(duplicate->isEnabled());
    }

    // Duplicating opens the file again through the window's open road and gives the new tab the
    // view of the first; a modified document is saved first, and a refused save opens nothing.
    void duplicateTab() {
        QTemporaryDir dir;
        const QString path = dir.filePath("dup.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(3)));
        QLabel label;
        QDocTab tabs(nullptr, &label);
        tabs.resize(800, 600);
        tabs.show();
        QCOMPARE(tabs.OpenDocument(path, QString(), QString()), 0);
        QStringList opened;
        connect(&tabs, &QDocTab::signalOpenFile, &tabs, [&](const QString& file) {
            opened << file;
            QCOMPARE(tabs.OpenDocument(file, QString(), QString()), 0);
        });
        bool saveAnswers = false;
        int saves = 0;
        connect(&tabs, &QDocTab::saveRequested, &tabs, [&] {
            ++saves;
            if (saveAnswers)
                QVERIFY(tabs.SaveCurrentDocument(path, nullptr, false));
        });
        QPDFDocument* first = tabs.CurrentPage()->Document();
        first->SetZoomPercent(150);
        first->GoToPage(2, false);
        QCoreApplication::processEvents();
        const DocumentViewState view = tabs.GetTabSessionEntry(0);

        first->SetModified(true);
        tabs.DuplicateTab();
        QCOMPARE(saves, 1);
        QCOMPARE(tabs.count(), 1);
        QVERIFY(opened.isEmpty());

        saveAnswers = true;
        tabs.DuplicateTab();
        QCOMPARE(saves, 2);
        QCOMPARE(opened, QStringList{path});
        QCOMPARE(tabs.count(), 2);
        QCOMPARE(tabs.currentIndex(), 1);
        QPDFDocument* second = tabs.CurrentPage()->Document();
        QVERIFY(second != first);
        QCOMPARE(second->GetZoom(), first->GetZoom());
        QCOMPARE(second->CurrentPage(), 2);
        QCOMPARE(tabs.GetTabSessionEntry(1).zoom, view.zoom);
    }
};

QTEST_MAIN(TestDocTab)
#include "tst_qdoctab.moc"
