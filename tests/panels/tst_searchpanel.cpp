// The Search panel on its own (count texts, rows, the redaction check states) and through the
// real controller: one row per hit rectangle that pdfprobe finds, document text shown literally,
// options that search again when changed, and the row of the hit Find Next shows marked.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "panels/documentpanels.h"
#include "panels/searchformtab.h"
#include "panels/searchlineedit.h"
#include "tabs/qtabpage.h"
#include "tests/document/controllerfixtures.h"
#include "pageview/docpage.h"

namespace {

// The page number equals the row index, so later tests can tell which hits came back by looking at
// the page alone. The line carries bold markup around the number.
QList<search_st_t> Hits(int count) {
    QList<search_st_t> hits;
    for (int i = 0; i < count; ++i) {
        search_st_t hit;
        hit.page = i;
        hit.line = QStringLiteral("line <b>%1</b>").arg(i);
        hit.rect = QRect(10, 20 * i, 30, 10);
        hits << hit;
    }
    return hits;
}

// Gives an empty string when the row has no QLabel as its widget, so a missing label shows up as a
// failed text comparison and not as a null access.
QString RowLabel(SearchFormTab& panel, int row) {
    auto* label = qobject_cast<QLabel*>(panel.List()->itemWidget(panel.List()->item(row)));
    return label ? label->text() : QString();
}

void ClickRow(SearchFormTab& panel, int row) {
    QListWidget* list = panel.List();
    // visualItemRect() answers in viewport coordinates, which is why the click goes to the
    // viewport and not to the list widget itself.
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Hit rectangles pdfprobe reports for the text.
int ProbeRects(const QString& path, const QString& text, bool matchCase, bool wholeWord) {
    // The two options are appended only when set, so the probe searches under the same conditions
    // as the panel's check boxes.
    QStringList args{"find", path, text};
    if (matchCase)
        args << "--case";
    if (wholeWord)
        args << "--word";
    // Counts the bracketed groups made of digits, signs, dots and spaces. Output holding "[10 20
    // 30 40] [50 20 70 40]" counts as 2, whether or not the groups share a line.
    return RunTool(PDFPROBE, args).count(QRegularExpression("\\[[-0-9. ]+\\]"));
}

}  // namespace

// Each test builds its own panel, so the tests share only the temporary directory. It lives as
// long as the test object, which keeps the fixture files on disk while the data rows that name
// them run.
class TestSearchPanel : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    // QtTest runs this once before the other slots, so the engine and the page factory are ready
    // when the later tests open real documents in a tab.
    void initTestCase() { FPDF_InitLibrary(); InstallDocPageFactory(); }

    // The rows sit on the borders between the wordings: 0 and 1 take the singular, 2 and 4 take
    // "result(s)", and from 5 on it is the plain plural. The step between 4 and 5 is the one to
    // watch when the texts change.
    void countLabel_data() {
        QTest::addColumn<int>("hits");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "0 result";
        QTest::newRow("one") << 1 << "1 result";
        QTest::newRow("two") << 2 << "2 result(s)";
        QTest::newRow("four") << 4 << "4 result(s)";
        QTest::newRow("five") << 5 << "5 results";
        QTest::newRow("twelve") << 12 << "12 results";
    }
    void countLabel() {
        QFETCH(int, hits);
        QFETCH(QString, text);
        SearchFormTab panel(nullptr);
        panel.ShowResults(Hits(hits));
        QCOMPARE(panel.CountLabel()->text(), text);
        QCOMPARE(panel.List()->count(), hits);
    }

    void rowsShowPageAndLine() {
        SearchFormTab panel(nullptr);
        search_st_t hit;
        hit.page = 2;
        // A text hit's line is already HTML: its entities and bold tags go into the label
        // unchanged, while the carriage return becomes a space.
        hit.line = QStringLiteral("a\r&quot;b&quot; <b>x</b>");
        search_st_t comment;
        comment.page = 0;
        // With isText off the line counts as raw text, so the panel has to escape it before it
        // reaches the rich text label.
        comment.isText = false;
        comment.line = QStringLiteral("<img src=x> & \"c\"");
        panel.ShowResults({hit, comment});
        // Pages are stored from zero and shown from one, so page 2 appears as 3 here and page 0 as
        // 1 in the next row.
        QCOMPARE(RowLabel(panel, 0), QStringLiteral("<b>3</b>&nbsp;&nbsp;a &quot;b&quot; <b>x</b>"));
        // A comment's text is plain text: its markup characters are shown, never interpreted.
        QCOMPARE(RowLabel(panel, 1),
                 QStringLiteral("<b>1</b>&nbsp;&nbsp;&lt;img src=x&gt; &amp; &quot;c&quot;"));
    }

    void requestAndNavigation() {
        SearchFormTab panel(nullptr);
        panel.show();
        QSignalSpy search(&panel, &SearchFormTab::searchAll);
        QSignalSpy go(&panel, &SearchFormTab::GotoSearchResult);
        // The signal is emitted directly, so the test needs neither keyboard focus nor a key event
        // to start a search.
        emit panel.LineEdit()->returnPressed();
        QCOMPARE(search.count(), 0);  // empty text: nothing asked
        panel.LineEdit()->setText("Word");
        panel.CaseSensitiveBox()->setChecked(true);
        panel.WholeWordsBox()->setChecked(true);
        emit panel.LineEdit()->returnPressed();
        QCOMPARE(search.count(), 1);
        // Comparing the whole argument list checks the values and their order together: the text
        // first, then the flags.
        QCOMPARE(search[0], (QVariantList{"Word", true, true, false}));
        panel.ShowResults(Hits(3));
        ClickRow(panel, 1);
        // One click may emit the signal more than once, so the test asks for at least one and
        // judges the last. Row 1 holds the hit on page 1.
        QVERIFY(go.count() >= 1);
        QCOMPARE(go.last()[0].value<search_st_t>().page, 1);
        // In plain search mode a click changes no check state.
        QCOMPARE(panel.List()->item(1)->data(Qt::CheckStateRole), QVariant());
    }

    void clearButtonFollowsText() {
        SearchFormTab panel(nullptr);
        // isVisible() is false for every child of a hidden window, so without show() the later
        // check for a visible button could not pass.
        panel.show();
        QToolButton* clear = panel.LineEdit()->ClearButton();
        QVERIFY(clear && !clear->isVisible());
        QTest::keyClick(panel.LineEdit(), Qt::Key_A);
        QVERIFY(clear->isVisible());
        // Rows are filled in first so that the click has something to remove: clearing the text
        // must also empty the list and reset the count.
        panel.ShowResults(Hits(2));
        clear->click();
        QVERIFY(panel.LineEdit()->text().isEmpty());
        QVERIFY(!clear->isVisible());
        QCOMPARE(panel.List()->count(), 0);
        QCOMPARE(panel.CountLabel()->text(), QStringLiteral("0 result"));
    }

    void modes() {
        SearchFormTab panel(nullptr);
        panel.show();
        QVERIFY(!panel.MarkButton()->isVisible());
        // The box is checked and rows are added before the switch, so the checks below prove that
        // redaction mode resets both and does not merely find them empty.
        panel.IncludeCommentsBox()->setChecked(true);
        panel.ShowResults(Hits(2));
        panel.SetRedactionMode();
        QCOMPARE(panel.TitleLabel()->text(), QStringLiteral("Search And Redact"));
        QVERIFY(!panel.IncludeCommentsBox()->isVisible());
        QVERIFY(!panel.IncludeCommentsBox()->isChecked());
        QVERIFY(panel.MarkButton()->isVisible() && panel.CheckAllButton()->isVisible());
        QCOMPARE(panel.List()->count(), 0);
        panel.SetSearchMode();
        QCOMPARE(panel.TitleLabel()->text(), QStringLiteral("Search"));
        QVERIFY(panel.IncludeCommentsBox()->isVisible());
        QVERIFY(!panel.MarkButton()->isVisible());
    }

    void languageChangeKeepsRows() {
        SearchFormTab panel(nullptr);
        panel.SetRedactionMode();
        panel.ShowResults(Hits(3));
        // sendEvent() delivers the event before it returns, so the event can live on the stack and
        // the texts can be read right after.
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&panel, &change);
        QCOMPARE(panel.CountLabel()->text(), QStringLiteral("0 result"));
        QCOMPARE(panel.TitleLabel()->text(), QStringLiteral("Search"));
        QCOMPARE(panel.List()->count(), 3);
    }

    void redactionChecks() {
        SearchFormTab panel(nullptr);
        panel.resize(300, 600);
        panel.show();
        // The clicks below aim at row rectangles, so the window has to be on screen with its
        // layout done before they are computed.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.SetRedactionMode();
        QSignalSpy redact(&panel, &SearchFormTab::CreateNewRedact);
        panel.ShowResults(Hits(4));
        QListWidget* list = panel.List();
        QVERIFY(panel.CheckAllButton()->isEnabled());
        QVERIFY(!panel.MarkButton()->isEnabled());
        // A click on a row, also on its box, turns it exactly once.
        ClickRow(panel, 0);
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        QCOMPARE(panel.CheckedCount(), 1);
        QVERIFY(panel.MarkButton()->isEnabled());
        ClickRow(panel, 0);
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
        QVERIFY(!panel.MarkButton()->isEnabled());

        // A press without a release is enough here, because the panel acts on the press. A handler
        // moved to the clicked signal would not answer this.
        QTest::mousePress(panel.CheckAllButton(), Qt::LeftButton);
        QCOMPARE(panel.CheckAllButton()->text(), QStringLiteral("Uncheck All"));
        QCOMPARE(panel.CheckedCount(), 4);
        ClickRow(panel, 2);  // unchecking one row offers Check All again
        QCOMPARE(panel.CheckAllButton()->text(), QStringLiteral("Check All"));
        QCOMPARE(panel.CheckedCount(), 3);

        QTest::mousePress(panel.MarkButton(), Qt::LeftButton);
        QCOMPARE(redact.count(), 1);
        // Row 2 was unchecked above, so the signal carries rows 0, 1 and 3 in list order. That
        // puts page 3 at index 2.
        const auto marked = redact[0][0].value<QList<search_st_t>>();
        QCOMPARE(marked.size(), 3);
        QCOMPARE(marked[0].page, 0);
        QCOMPARE(marked[2].page, 3);
        // The partial state stands for "already marked". Row 2 was not part of the request and
        // stays plainly unchecked.
        QCOMPARE(list->item(0)->checkState(), Qt::PartiallyChecked);
        QCOMPARE(list->item(2)->checkState(), Qt::Unchecked);
        // Marked rows do not count as checked, so nothing is left to send and the button goes off.
        QVERIFY(!panel.MarkButton()->isEnabled());

        // Marked rows stay marked: Check All checks only the others, clicks leave them alone.
        QTest::mousePress(panel.CheckAllButton(), Qt::LeftButton);
        // Only row 2 was still open, so the count is 1 and not 4: the three marked rows are left
        // out of it.
        QCOMPARE(panel.CheckedCount(), 1);
        QCOMPARE(list->item(2)->checkState(), Qt::Checked);
        ClickRow(panel, 0);
        QCOMPARE(list->item(0)->checkState(), Qt::PartiallyChecked);
        QTest::mousePress(panel.MarkButton(), Qt::LeftButton);
        QCOMPARE(redact.count(), 2);
        // The second request holds just the newly checked hit, so the three sent before are not
        // marked twice.
        QCOMPARE(redact[1][0].value<QList<search_st_t>>().size(), 1);
        QTest::mousePress(panel.MarkButton(), Qt::LeftButton);
        QCOMPARE(redact.count(), 2);  // nothing checked: nothing sent
    }

    void throughTheController_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QVERIFY(dir_.isValid());
        const QString fixture = dir_.filePath("search.pdf");
        // The doubled backslashes leave \( and \) in the PDF string, which stand for plain
        // parentheses. For "alpha" the pages hold Alpha, alphabet, ALPHA and alpha: 4 matches in
        // any case, 2 with matching case, 3 as whole words.
        QVERIFY(WriteFixturePdf(fixture, {{QSizeF(612, 792), "Alpha beta alphabet <img src=x> & \\(q\\)"},
                                          {QSizeF(612, 792), "nothing here"},
                                          {QSizeF(612, 792), "ALPHA alpha"}}));
        QTest::newRow("fixture any case") << fixture << "alpha" << false << false;
        QTest::newRow("fixture match case") << fixture << "alpha" << true << false;
        QTest::newRow("fixture whole words") << fixture << "alpha" << false << true;
        QTest::newRow("fixture markup") << fixture << "<img" << false << false;
        const QString corpus = CorpusDir();
        // Corpus files are optional: a row is added only when its file exists, so the test also
        // runs with the fixture alone.
        for (const char* name : {"samples/006-pdflatex-outline/pdflatex-outline.pdf",
                                 "samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf"})
            if (QFile::exists(corpus + "/" + name))
                QTest::newRow(name) << corpus + "/" + name << "the" << false << true;
    }
    void throughTheController() {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QTabPage tab(nullptr, false, false, 72);
        tab.resize(900, 700);
        QCOMPARE(tab.OpenFile(file, QString()), 0);
        // Declared after the tab it points to, so it is destroyed first.
        DocumentPanels panels(&tab, true);
        SearchFormTab* panel = panels.Search();
        panel->LineEdit()->setText(text);
        panel->CaseSensitiveBox()->setChecked(matchCase);
        panel->WholeWordsBox()->setChecked(wholeWord);
        emit panel->LineEdit()->returnPressed();
        const int expected = ProbeRects(file, text, matchCase, wholeWord);
        // Without this, a probe that printed nothing would agree with an empty list and the test
        // would pass without checking anything.
        QVERIFY(expected > 0);
        QCOMPARE(panel->List()->count(), expected);
        // Hits must come in page order. Equal neighbours are fine, since a page can hold several.
        for (int i = 1; i < panel->Hits().size(); ++i)
            QVERIFY(panel->Hits()[i - 1].page <= panel->Hits()[i].page);
        // A changed option searches again at once, as the next Enter would.
        panel->WholeWordsBox()->setChecked(!wholeWord);
        // The expected count is probed anew for each combination, because toggling an option can
        // raise or lower it.
        QCOMPARE(panel->List()->count(), ProbeRects(file, text, matchCase, !wholeWord));
        panel->CaseSensitiveBox()->setChecked(!matchCase);
        QCOMPARE(panel->List()->count(), ProbeRects(file, text, !matchCase, !wholeWord));
        panel->WholeWordsBox()->setChecked(wholeWord);
        panel->CaseSensitiveBox()->setChecked(matchCase);
        // Both options are back at their first values, so the first count must return. The
        // combination between the two toggles is not compared.
        QCOMPARE(panel->List()->count(), expected);
        if (text == "<img") {
            // The label has the match in bold and the rest of the line escaped around it, so the
            // closing tag falls between "&lt;img" and " src".
            auto* label = qobject_cast<QLabel*>(panel->List()->itemWidget(panel->List()->item(0)));
            QVERIFY(label);
            // The page's characters show as they are.
            QVERIFY2(label->text().contains("&lt;img</b> src=x&gt; &amp; (q)"), qPrintable(label->text()));
        }
    }

    // Find Next walking the hits of the panel's search marks each hit's row in turn, and goes
    // round to the first.
    void findNextMarksTheRow() {
        // A file name of its own keeps this test from overwriting the fixture that the controller
        // rows use.
        const QString fixture = dir_.filePath("walk.pdf");
        QVERIFY(WriteFixturePdf(fixture, {{QSizeF(612, 792), "Alpha beta alphabet"},
                                          {QSizeF(612, 792), "nothing here"},
                                          {QSizeF(612, 792), "ALPHA alpha"}}));
        QTabPage tab(nullptr, false, false, 72);
        tab.resize(900, 700);
        QCOMPARE(tab.OpenFile(fixture, QString()), 0);
        DocumentPanels panels(&tab, true);
        SearchFormTab* panel = panels.Search();
        panel->LineEdit()->setText("alpha");
        emit panel->LineEdit()->returnPressed();
        const int count = panel->List()->count();
        // Alpha, alphabet, ALPHA and alpha give at least four rows, spread over two pages with an
        // empty one between, so the walk has to cross a page without hits.
        QVERIFY(count >= 4);
        // Searching from the panel alone makes no row current. The first Find Next does.
        QCOMPARE(panel->List()->currentRow(), -1);
        // The loop runs one step past the end on purpose: with 4 rows the expected sequence is 0,
        // 1, 2, 3, 0.
        for (int i = 0; i <= count; ++i) {
            QVERIFY(tab.FindNext("alpha", false, false, false));
            QCOMPARE(panel->List()->currentRow(), i % count);
        }
        // The loop ended on row 0, so one step back has to wrap round to the last row.
        QVERIFY(tab.FindPrevious("alpha", false, false, false));
        QCOMPARE(panel->List()->currentRow(), count - 1);
    }
};

// The macro supplies main() with an application object, which widgets need. The .moc file is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestSearchPanel)
#include "tst_searchpanel.moc"
