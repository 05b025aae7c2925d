// The document tab widget: the start-page rule, the close commands and the modified mark.
#include <QAction>
#include <QLabel>
#include <QtTest>

#include "tabs/abstractstartpage.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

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
        QCOMPARE(tabs.tabToolTip(0), QStringLiteral("a b.pdf"));
        QVERIFY(tabs.HasDocumentPath(QStringLiteral("/d/a b.pdf")));
        tabs.CloseCurrentTab();
        QVERIFY(tabs.IsStartPageShown());
        // With no tab the queries give neutral values.
        QCOMPARE(tabs.GetTabFilePath(0), QString());
        QCOMPARE(tabs.GetCurrentTabText(), QString());
        QCOMPARE(tabs.GetTabSessionEntry(3).path, QString());
        QCOMPARE(tabs.GetTabSessionEntry(3).version, 2);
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
};

QTEST_MAIN(TestDocTab)
#include "tst_qdoctab.moc"
