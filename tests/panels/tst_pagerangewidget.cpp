/*
 * Checks the page range widget on its own: which options each mode offers, which typed ranges it
 * accepts, and which pages and text it returns. Text counts pages from 1 and the returned lists
 * count from 0. A typed range is parsed in the order given with duplicates kept, and the even or
 * odd subset is applied to the result. Options are picked by number, where 0 is the current page,
 * 1 all pages and 2 the typed range.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include "panels/pagerangewidget.h"
#include "tests/support/modalhelpers.h"

class TestPageRangeWidget : public QObject {
    Q_OBJECT
private slots:
    void constructionByMode_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allVisible");
        QTest::addColumn<bool>("currentVisible");
        QTest::addColumn<bool>("viewVisible");
        QTest::addColumn<bool>("subsetEnabled");
        QTest::newRow("12 pages, mode 0") << 12 << 0 << "1-12" << true << true << false << true;
        QTest::newRow("mode 1 hides all") << 12 << 1 << "1-12" << false << true << false << true;
        QTest::newRow("mode 2 hides current") << 12 << 2 << "1-12" << true << false << false << true;
        QTest::newRow("mode 4 shows view") << 12 << 4 << "1-12" << true << true << true << true;
        // A single page is written "1" and not "1-1", a form the validation refuses. With fewer
        // than two pages there is nothing to split into even and odd, so the subset box is
        // disabled.
        QTest::newRow("one page") << 1 << 0 << "1" << true << true << false << false;
        QTest::newRow("no pages") << 0 << 0 << "" << true << true << false << false;
    }
    void constructionByMode() {
        QFETCH(int, count);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(bool, allVisible);
        QFETCH(bool, currentVisible);
        QFETCH(bool, viewVisible);
        QFETCH(bool, subsetEnabled);
        QWidget top;
        PageRangeWidget w(&top, count, 0, mode);
        // isVisible() is true only once the parent is on screen, so the checks below need this.
        top.show();
        // The typed range is the starting choice in every mode, including those that hide another
        // option.
        QCOMPARE(w.GetRangeMode(), 2);
        QCOMPARE(w.RangeEdit()->text(), text);
        QCOMPARE(w.OptionButton(1)->isVisible(), allVisible);
        QCOMPARE(w.OptionButton(0)->isVisible(), currentVisible);
        QCOMPARE(w.OptionButton(4)->isVisible(), viewVisible);
        QCOMPARE(w.SubsetBox()->isEnabled(), subsetEnabled);
    }

    void validation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Against 120 pages: 121 is past the end, 0 is before the first page, and a span has to
        // rise, so both 5-3 and 4-4 fail. Leading zeros, empty parts and open ends are refused
        // too.
        for (const char* bad : {"0005", "121", "1,,3", "1-,3", ",2", "2-", "5-3", "4-4", "", "0"})
            QTest::newRow(bad) << bad << false;
        // Spaces are allowed around numbers and dashes, pages may repeat or come out of order, and
        // 120 itself is still in range.
        for (const char* good : {"3, 1-2, 3", "1-120", "7", " 2 - 5 "})
            QTest::newRow(good) << good << true;
    }
    void validation() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        PageRangeWidget w(nullptr, 120, 0, 0);
        w.RangeEdit()->setText(text);
        QCOMPARE(w.IsRangeValid(), valid);
    }

    void pagesBySubset_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("subset");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("result");
        // 3 gives index 2, 1-2 gives 0 and 1, and the second 3 gives 2 again; nothing is sorted or
        // merged.
        QTest::newRow("all, typed order and duplicates") << "3,1-2,3" << 0 << QList<int>{2, 0, 1, 2} << "3,1-2,3";
        // Even refers to the page number as shown: of 3, 1, 2, 3 only page 2 stays, which is index
        // 1.
        QTest::newRow("even") << "3,1-2,3" << 1 << QList<int>{1} << "2";
        QTest::newRow("odd") << "1-5" << 2 << QList<int>{0, 2, 4} << "1,3,5";
        QTest::newRow("even of odd-only range") << "1,3" << 1 << QList<int>{} << "";
    }
    void pagesBySubset() {
        QFETCH(QString, text);
        QFETCH(int, subset);
        QFETCH(QList<int>, pages);
        QFETCH(QString, result);
        PageRangeWidget w(nullptr, 120, 0, 0);
        w.RangeEdit()->setText(text);
        QVERIFY(w.IsRangeValid());
        // The 99 must be gone afterwards, also in the row where no page is left.
        QList<int> got{99};
        QCOMPARE(w.GetPages(got, subset), result);
        QCOMPARE(got, pages);
    }

    void optionsAndFilter() {
        PageRangeWidget w(nullptr, 12, 6, 0);
        // Current page whatever the box showed before.
        w.SubsetBox()->setCurrentIndex(2);
        w.SelectOption(0);
        QList<int> pages;
        QCOMPARE(w.GetPages(pages, 3), QStringLiteral("7"));
        QCOMPARE(pages, QList<int>{6});
        QCOMPARE(w.GetRangeMode(), 0);
        // All pages replaces a typed range.
        w.SelectOption(2);
        w.RangeEdit()->setText("2-3");
        QVERIFY(w.IsRangeValid());
        w.SelectOption(1);
        QCOMPARE(w.RangeEdit()->text(), QStringLiteral("1-12"));
        // The returned text is "1-12", four characters long, while the list holds all twelve
        // pages.
        QCOMPARE(w.GetPages(pages, 0).size(), 4);
        QCOMPARE(pages.size(), 12);
        // A refused character puts the last accepted text back.
        w.SelectOption(2);
        w.RangeEdit()->setText("1,3");
        // setText does not emit textEdited, so the slot is called by hand, as if the user had
        // typed. This first call makes "1,3" the text to go back to.
        w.line_textEdited("1,3");
        w.RangeEdit()->setText("1,3a");
        w.line_textEdited("1,3a");
        QCOMPARE(w.RangeEdit()->text(), QStringLiteral("1,3"));
        // A trailing dash is unfinished but made of allowed characters, so it stays while typing.
        // Only the full check refuses an open end, as the "2-" row shows.
        w.RangeEdit()->setText("1,3-");
        w.line_textEdited("1,3-");
        QCOMPARE(w.RangeEdit()->text(), QStringLiteral("1,3-"));
    }

    void setPagesAndWarning() {
        PageRangeWidget w(nullptr, 12, 0, 1);
        const QList<int> selection{1, 4, 5};
        w.SetPages(&selection);
        QCOMPARE(w.RangeEdit()->text(), QStringLiteral("2,5,6"));
        QCOMPARE(w.GetRangeMode(), 2);
        QVERIFY(w.SubsetBox()->isEnabled());
        // No pages: the check fails with the warning.
        PageRangeWidget empty(nullptr, 0, 0, 0);
        QString shown;
        AcceptNextMessageBox(&shown);
        QVERIFY(!empty.CheckPageRange());
        QCOMPARE(shown, QStringLiteral("Page Range input is incorrect"));
        // All pages of an empty document is an empty list with empty text, with no page made up.
        empty.SelectOption(1);
        QList<int> pages;
        QCOMPARE(empty.GetPages(pages, 3), QString());
        QVERIFY(pages.isEmpty());
    }
};

QTEST_MAIN(TestPageRangeWidget)
#include "tst_pagerangewidget.moc"
