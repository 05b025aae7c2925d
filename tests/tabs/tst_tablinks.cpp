// Links and actions of a document on a tab page: what each kind of action reaches (the view, the
// desktop's opener, the program's open road) and what is refused, asked or done only once.
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "pageview/docpage.h"
#include "tabs/qtabpage.h"
#include "pageview/docpage.h"

// Opens small generated PDFs in a tab page, fires their actions by signal or mouse click, and
// compares the outcome with what is expected. initTestCase() writes the fixtures once; Open()
// builds a tab for one of them and puts recorders in place of its asker, launcher and notifier, so
// nothing reaches the desktop. Run() then fires one numbered action, and the tests read the
// recorded lists and the current page. The tab and the records are fields shared by the tests, so
// Open() has to come first in each, and cleanup() deletes the tab afterwards.
class TestTabLinks : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // The folder exists once initTestCase() has made it. Its path also replaces the DOCS marker in
    // the actions and in the expected results.
    QString Docs() const { return dir_.filePath(QStringLiteral("docs")); }

    // The actions every fixture carries, objects 1000 and on.
    static QList<QByteArray> Actions() {
        // An entry's place in the list gives its object number: the first is 1000, the sixth 1005.
        // Inserting one in the middle shifts those after it, which breaks the /Next references
        // between entries and the numbers used in actions_data() and destinations().
        return {
            "<< /S /URI /URI (https://example.org/a) >>",                      // 1000
            "<< /S /URI /URI (page.html) >>",                                  // 1001 relative
            "<< /S /Launch /F (run.sh) >>",                                    // 1002
            "<< /S /Launch /F (notes.txt) >>",                                 // 1003
            "<< /S /GoTo /D [14 0 R /XYZ null null 0] >>",                     // 1004 third page
            "<< /S /GoTo /D [7 /Fit] >>",                                      // 1005 no such page
            "<< /S /Named /N /NextPage >>",                                    // 1006
            "<< /S /URI /URI (https://example.org/1) /Next 1008 0 R >>",      // 1007 a cycle
            "<< /S /URI /URI (https://example.org/2) /Next [1007 0 R] >>",    // 1008
            "<< /S /GoToR /F (other.pdf) /D [1 /Fit] >>",                      // 1009
            "<< /S /GoToR /F (notes.txt) /D [0 /Fit] >>",                      // 1010
            "<< /S /JavaScript /JS (app.alert\\(1\\)) /Next 1006 0 R >>",      // 1011
            "<< /S /URI /URI (file://DOCS/notes.txt) >>",                      // 1012
            "<< /S /URI /URI (javascript:alert\\(1\\)) >>",                    // 1013
            "<< /S /Launch /F (tool.desktop) >>",                              // 1014
            "<< /S /GoTo /D [12 0 R /Fit] /Next 1016 0 R >>",                  // 1015 a self-loop
            "<< /S /GoTo /D [14 0 R /Fit] /Next 1015 0 R >>",                  // 1016
        };
    }

    std::unique_ptr<QTabPage> tab_;
    int asked_ = 0;
    QStringList launched_, notified_, opened_;

    // zoomSetting as the window's: 1 the page at its size, 3 fitted to the width. Pages that
    // take clicks are the program's own page views.
    QTabPage* Open(const QString& name, int zoomSetting = 1, bool clickablePages = false) {
        tab_ = std::make_unique<QTabPage>(nullptr, false, false, 72);
        tab_->resize(700, 500);
        tab_->show();
        if (clickablePages)
            tab_->Document()->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocPage(c); });
        // Any result but 0 is a failed open. The tab then stays in tab_ until cleanup(), and the
        // caller's QVERIFY on the null result ends the test.
        if (tab_->OpenFile(Docs() + QLatin1Char('/') + name, QString()) != 0)
            return nullptr;
        tab_->ApplyInitialView(0, zoomSetting, 0, true, -1);
        // One test object serves all functions and data rows, so the records of an earlier row
        // would otherwise be counted again.
        asked_ = 0;
        launched_.clear();
        notified_.clear();
        opened_.clear();
        LinkOpener& links = tab_->Links();
        // The answer is Yes each time, so a link that launches nothing while asked_ stays 0 was
        // stopped before the question, not by it.
        links.SetAsker([this](const QString&, bool) {
            ++asked_;
            return LinkOpener::Answer::Yes;
        });
        links.SetLauncher([this](const QString& target) {
            launched_ << target;
            return true;
        });
        links.SetNotifier([this](const QString& text) { notified_ << text; });
        // The page is recorded as the signal gives it, counted from 0: /D [1 /Fit] on other.pdf
        // becomes its path followed by #1.
        connect(tab_.get(), &QTabPage::openDocument, this,
                [this](const QString& path, int page) { opened_ << path + QLatin1Char('#') + QString::number(page); });
        return tab_.get();
    }

    // Runs object `number` of the tab's document as a clicked link does and lets the requests
    // it makes arrive.
    void Run(int number) {
        CPDF_Document* engine = tab_->Document()->GetCPDFDocument();
        CPDF_Object* object = engine->GetIndirectObject(FX_DWORD(number));
        // A failed check returns from Run() only; the calling test still goes on to its
        // comparisons.
        QVERIFY(object && object->GetDict());
        emit tab_->Document()->runAction(CPDF_Action(object->GetDict()));
        // Delivers what is queued without waiting for the window system. The repeated rounds give
        // requests posted by a handler the chance to arrive before the caller compares.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        FPDF_InitLibrary();
        QVERIFY(dir_.isValid());
        QDir().mkpath(Docs());
        // Only the file address, 1012, holds the marker. The folder's path starts with a slash, so
        // the address ends up with three slashes and no host.
        QList<QByteArray> actions = Actions();
        for (QByteArray& a : actions)
            a.replace("DOCS", QFile::encodeName(Docs()));
        QVERIFY(WriteFixturePdf(Docs() + QStringLiteral("/doc.pdf"), NumberedPages(3),
                                "/URI << /Base (https://example.org/docs/) >>", actions));
        // The same actions without a /Base, so the relative page.html of 1001 has nothing to be
        // resolved against.
        QVERIFY(WriteFixturePdf(Docs() + QStringLiteral("/nobase.pdf"), NumberedPages(3), QByteArray(), actions));
        QVERIFY(WriteFixturePdf(Docs() + QStringLiteral("/other.pdf"), NumberedPages(2)));
        // Page 1 has one link, to the top of the last page.
        QVector<FixturePage> linked = NumberedPages(3);
        // Added objects are numbered from 1000 in each fixture, so here 1000 is the link
        // annotation below and not the web address from Actions().
        linked[0].extra = "/Annots [1000 0 R]";
        QVERIFY(WriteFixturePdf(Docs() + QStringLiteral("/linked.pdf"), linked, QByteArray(),
                                {"<< /Type /Annot /Subtype /Link /Rect [72 550 300 600] /Border [0 0 0]"
                                 " /A << /S /GoTo /D [14 0 R /XYZ 0 792 0] >> >>"}));
        // These targets do exist, so a refused launch of run.sh or tool.desktop cannot be put down
        // to a missing file.
        for (const char* name : {"notes.txt", "run.sh", "tool.desktop"}) {
            QFile file(Docs() + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("text");
        }
        // Web links ask every time in this test.
        GlobalSettings::Instance()->Remove(QStringLiteral("Show_warning_when_opening_links"));
    }
    // Qt Test calls this after each test function and each data row, so the handlers that write
    // into the fields above are gone before the next Open().
    void cleanup() { tab_.reset(); }

    // A row names a fixture and an object, then the full outcome. Two kinds of refusal are told
    // apart: with notified at 1 the user hears of it, as for 1002, 1010 and 1014; with 0 it is
    // silent, as for 1013 and for 1001 without a base.
    void actions_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("object");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QStringList>("launched");
        QTest::addColumn<int>("notified");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("page");  // current page afterwards
        const QString doc = QStringLiteral("doc.pdf");
        const QStringList none;
        QTest::newRow("web link asks, then opens") << doc << 1000 << 1 << QStringList{"https://example.org/a"} << 0 << none << 0;
        QTest::newRow("relative link resolves against the base") << doc << 1001 << 1
                                                                  << QStringList{"https://example.org/docs/page.html"} << 0 << none << 0;
        QTest::newRow("relative link without a base is refused") << QStringLiteral("nobase.pdf") << 1001 << 0 << none << 0 << none << 0;
        QTest::newRow("launching a script is refused") << doc << 1002 << 0 << none << 1 << none << 0;
        QTest::newRow("launching a desktop entry is refused") << doc << 1014 << 0 << none << 1 << none << 0;
        QTest::newRow("launching a file asks with its path") << doc << 1003 << 1 << QStringList{"DOCS/notes.txt"} << 0 << none << 0;
        // 1003 and 1012 must hand over the same plain local path, one starting from a relative
        // name and the other from a file address.
        QTest::newRow("file address asks with its path") << doc << 1012 << 1 << QStringList{"DOCS/notes.txt"} << 0 << none << 0;
        QTest::newRow("script address is refused") << doc << 1013 << 0 << none << 0 << none << 0;
        QTest::newRow("go-to moves the view") << doc << 1004 << 0 << none << 0 << none << 2;
        QTest::newRow("go-to a missing page does nothing") << doc << 1005 << 0 << none << 0 << none << 0;
        QTest::newRow("named next page") << doc << 1006 << 0 << none << 0 << none << 1;
        // 1007 launches the first address and goes on to 1008, which launches the second and
        // points back to 1007. That one has already run, so the chain ends after 2 questions and 2
        // launches.
        QTest::newRow("a cycle runs each action once") << doc << 1007 << 2
                                                        << QStringList{"https://example.org/1", "https://example.org/2"} << 0 << none << 0;
        // 1015 goes to page 0, its Next 1016 to page 2, and the Next of that is 1015 again.
        // Running it a second time would take the view back to page 0.
        QTest::newRow("go-to loop ends on the last page it names") << doc << 1015 << 0 << none << 0 << none << 2;
        QTest::newRow("remote PDF opens in the program") << doc << 1009 << 1 << none << 0 << QStringList{"DOCS/other.pdf#1"} << 0;
        QTest::newRow("remote non-PDF is refused") << doc << 1010 << 0 << none << 1 << none << 0;
        QTest::newRow("script is skipped, its Next runs") << doc << 1011 << 0 << none << 0 << none << 1;
    }
    void actions() {
        QFETCH(QString, document);
        QFETCH(int, object);
        QFETCH(int, asked);
        QFETCH(QStringList, launched);
        QFETCH(int, notified);
        QFETCH(QStringList, opened);
        QFETCH(int, page);
        for (QString& s : launched)
            s.replace(QStringLiteral("DOCS"), Docs());
        for (QString& s : opened)
            s.replace(QStringLiteral("DOCS"), Docs());
        QVERIFY(Open(document));
        // The expected page tells a move from no move only when the view starts on page 0.
        QCOMPARE(tab_->Document()->CurrentPage(), 0);
        Run(object);
        QCOMPARE(asked_, asked);
        QCOMPARE(launched_, launched);
        QCOMPARE(notified_.size(), notified);
        QCOMPARE(opened_, opened);
        QCOMPARE(tab_->Document()->CurrentPage(), page);
    }

    // A link with a destination and no action moves the view the same way; one to a page the
    // document does not have leaves it.
    void destinations() {
        QVERIFY(Open(QStringLiteral("doc.pdf")));
        CPDF_Document* engine = tab_->Document()->GetCPDFDocument();
        // Borrows the destinations of the go-to actions, so the fixture needs no separate ones.
        auto dest = [engine](int number) {
            return CPDF_Action(engine->GetIndirectObject(FX_DWORD(number))->GetDict()).GetDest(engine);
        };
        // The missing page comes first, while the view is still on page 0 and staying there can be
        // checked against 0.
        emit tab_->Document()->runDest(dest(1005));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(tab_->Document()->CurrentPage(), 0);
        emit tab_->Document()->runDest(dest(1004));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(tab_->Document()->CurrentPage(), 2);
    }

    // A go-to link clicked with the mouse: the click gave its page the keyboard focus, and that
    // page leaves the view as the view moves to the last page. The view stays there.
    void clickedGoToLinkMovesTheView() {
        QVERIFY(Open(QStringLiteral("linked.pdf"), 3, true));
        // hasFocus() is true only inside the active window, so without this the focus checks below
        // would fail whatever the pages do.
        QApplication::setActiveWindow(tab_.get());
        QVERIFY(QTest::qWaitForWindowActive(tab_.get()));
        QPDFDocument* document = tab_->Document();
        // The document widget sits directly in the viewport of a scroll area, so its parent is the
        // viewport, and the viewport's parent is the scroll area used further down.
        QWidget* viewport = document->parentWidget();
        PageWidget* first = document->GetPageWidget(0);
        QVERIFY(first && viewport);
        // Pixels per point for a page 612 points wide: a widget of 680 pixels gives about 1.11.
        const double zoom = first->width() / 612.0;
        QVERIFY(zoom > 1.0);  // fitted to the width of the view
        // A field next in the focus chain, as the window's tool bars and panels are.
        QLineEdit field(tab_.get());
        // A child added to a visible parent stays hidden until shown. The field is on the stack,
        // so it is destroyed before cleanup() deletes its parent and is not deleted twice.
        field.show();
        // The point (150, 575) lies inside the link's rectangle. PDF heights run upwards and
        // widget heights downwards, hence 792 - 575 = 217 points from the top; at a zoom of 1.11
        // that is about pixel (166, 241).
        QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(int(150 * zoom), int((792 - 575) * zoom)));
        QVERIFY(first->hasFocus());
        // isVisible() stays true for a widget that is merely scrolled away, so the page's
        // rectangle is also tested against the viewport.
        auto shown = [viewport](QWidget* page) {
            return page->isVisible() && QRect(page->mapTo(viewport, QPoint()), page->size()).intersects(viewport->rect());
        };
        QTRY_COMPARE_WITH_TIMEOUT(document->CurrentPage(), 2, 60000);
        // A scroll caused by the focus change could follow after the page number has turned to 2;
        // this round of events lets it happen before the position is checked.
        QCoreApplication::processEvents();
        PageWidget* last = document->GetPageWidget(2);
        QVERIFY(shown(last));
        // The destination names height 792, the top edge of the page, so that edge has to meet the
        // top of the viewport.
        QCOMPARE(last->mapTo(viewport, QPoint()).y(), 0);
        QVERIFY(!shown(first));
        QCOMPARE(document->CurrentPage(), 2);
        // Scrolling away from the page that now holds the focus leaves the view where it was
        // scrolled to.
        QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // Only the first page was given a link, so this click follows none and just brings the
        // focus to the last page.
        QVERIFY(last->hasFocus());
        auto* area = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
        QVERIFY(area);
        area->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        QVERIFY(shown(first));
        QCOMPARE(document->CurrentPage(), 0);
    }

    // Named actions that ask the window for something.
    void namedRequests() {
        QVERIFY(Open(QStringLiteral("doc.pdf")));
        QSignalSpy saveAs(tab_.get(), &QTabPage::signalSaveAs), print(tab_.get(), &QTabPage::signalPrint),
            close(tab_.get(), &QTabPage::signalClose), info(tab_.get(), &QTabPage::documentPropertiesRequested);
        // The unknown name at the end must raise none of the four signals, which the counts of
        // exactly 1 confirm.
        for (const char* name : {"SaveAs", "Print", "Close", "GeneralInfo", "NoSuchAction"})
            tab_->ExecuteNamedAction(name);
        QCOMPARE(saveAs.count(), 1);
        QCOMPARE(print.count(), 1);
        QCOMPARE(close.count(), 1);
        QCOMPARE(info.count(), 1);
        // A script's closeDoc asks for the same close.
        emit tab_->Document()->JSCloseDoc(false);
        QCOMPARE(close.count(), 2);
        // LastPage goes before FirstPage because from page 0 a FirstPage that did nothing would
        // pass as well.
        tab_->ExecuteNamedAction("LastPage");
        QCOMPARE(tab_->Document()->CurrentPage(), 2);
        tab_->ExecuteNamedAction("FirstPage");
        QCOMPARE(tab_->Document()->CurrentPage(), 0);
    }
};

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestTabLinks)
#include "tst_tablinks.moc"
