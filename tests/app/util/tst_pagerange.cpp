/*
 * Checks how ParsePageRange turns a typed page selection into a list of page numbers, and which
 * texts it refuses. Each data function fills a table, and QtTest runs the test of the same name
 * once per row. The result has two parts that must agree: the list of pages, and a flag that is
 * false exactly when the text was refused. A refused text gives an empty list, so no part of it is
 * used.
 */
#include <QtTest>

#include "app/util/pagerange.h"

class TestPageRange : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void pageCountBounds_data();
    void pageCountBounds();
    void hugeRequestsAreRefused_data();
    void hugeRequestsAreRefused();
    void okMayBeNull();
};

void TestPageRange::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<bool>("ok");

    // The expected list for refused texts: a failure returns no pages at all, not the ones read so
    // far.
    const QList<int> none;
    QTest::newRow("single") << "7" << QList<int>{7} << true;
    // Items expand in the order written, and a range whose first end is larger counts down: 9-7
    // gives 9, 8, 7.
    QTest::newRow("ascending and descending") << "1,3-5,9-7" << QList<int>{1, 3, 4, 5, 9, 8, 7} << true;
    QTest::newRow("blanks and empty items") << " 2 - 4 ,, 6 " << QList<int>{2, 3, 4, 6} << true;
    // White space of several kinds may surround a number, even a line break between the dash and
    // the second number.
    QTest::newRow("tabs and line breaks") << "\t1,\n2 -\r\n3\t" << QList<int>{1, 2, 3} << true;
    QTest::newRow("leading and trailing commas") << ",3," << QList<int>{3} << true;
    QTest::newRow("order and duplicates kept") << "3,1-2,2" << QList<int>{3, 1, 2, 2} << true;
    QTest::newRow("equal ends") << "5-5" << QList<int>{5} << true;
    QTest::newRow("plus sign") << "+2" << QList<int>{2} << true;
    QTest::newRow("plus sign in range") << "+2-+3" << QList<int>{2, 3} << true;
    QTest::newRow("leading zeros") << "007" << QList<int>{7} << true;

    // Empty items are skipped in the rows above, but a text with nothing left after skipping them
    // is refused.
    QTest::newRow("empty") << "" << none << false;
    QTest::newRow("blank") << "   " << none << false;
    QTest::newRow("only commas") << " , ,," << none << false;
    QTest::newRow("zero") << "0" << none << false;
    QTest::newRow("zero first") << "0-3" << none << false;
    QTest::newRow("zero last") << "3-0" << none << false;
    QTest::newRow("negative") << "-3" << none << false;
    QTest::newRow("open end") << "3-" << none << false;
    QTest::newRow("dash only") << "-" << none << false;
    QTest::newRow("three pieces") << "1-2-3" << none << false;
    QTest::newRow("two numbers in one item") << "2 3" << none << false;
    // Page 4 has been read by the time x fails, yet it must not appear in the result.
    QTest::newRow("bad item drops earlier pages") << "4,x" << none << false;
    QTest::newRow("letters") << "a-b" << none << false;
    QTest::newRow("hexadecimal") << "0x10" << none << false;
    QTest::newRow("decimal point") << "1.5" << none << false;
    QTest::newRow("semicolon") << "1;2" << none << false;
    // One more than the largest 32-bit int, 2147483647, so the conversion has to report overflow
    // instead of wrapping round.
    QTest::newRow("beyond int") << "2147483648" << none << false;
    QTest::newRow("far beyond int") << "99999999999999999999" << none << false;
}

void TestPageRange::parse() {
    QFETCH(QString, text);
    QFETCH(QList<int>, pages);
    QFETCH(bool, ok);

    bool parsed = !ok;  // the parser must write the flag either way
    QCOMPARE(ParsePageRange(text, &parsed), pages);
    QCOMPARE(parsed, ok);
}

// The largest page is inclusive: with 10 pages, 10 is accepted and 11 is refused. Both ends of a
// range are held to it, so 11-9 fails although it ends on a valid page.
void TestPageRange::pageCountBounds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxPage");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<bool>("ok");

    QTest::newRow("last page") << "1,10" << 10 << QList<int>{1, 10} << true;
    QTest::newRow("beyond last page") << "1,11" << 10 << QList<int>() << false;
    QTest::newRow("range beyond last page") << "9-11" << 10 << QList<int>() << false;
    QTest::newRow("descending from beyond") << "11-9" << 10 << QList<int>() << false;
    QTest::newRow("no pages at all") << "1" << 0 << QList<int>() << false;
    // The bound applies to page numbers as well as to list length: these pages lie beyond the
    // default limit and pass because the caller gave a larger count.
    QTest::newRow("more pages than the default limit")
        << "1999999-2000000" << 2000000 << QList<int>{1999999, 2000000} << true;
}

void TestPageRange::pageCountBounds() {
    QFETCH(QString, text);
    QFETCH(int, maxPage);
    QFETCH(QList<int>, pages);
    QFETCH(bool, ok);

    bool parsed = !ok;
    QCOMPARE(ParsePageRange(text, &parsed, maxPage), pages);
    QCOMPARE(parsed, ok);
}

// Texts that would expand to billions of page numbers are refused before the list grows; an
// expansion would exhaust memory or run into the test time-out.
void TestPageRange::hugeRequestsAreRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxPage");

    QTest::newRow("billions ascending") << "1-2000000000" << kPageRangeLimit;
    QTest::newRow("billions descending") << "2147483647-1" << kPageRangeLimit;
    QTest::newRow("whole int range with a page count") << "1-2147483647" << 500;
    // With INT_MAX as the page count no page number is out of bounds, so the refusal has to come
    // from the length of the list.
    QTest::newRow("billions with no bound given") << "1-2147483647" << INT_MAX;
    // Each range asks for 1,000,000 pages, and 5000 of them make 5,000,000,000. The length
    // therefore has to be checked over the whole text and not range by range.
    QString repeated;
    for (int i = 0; i < 5000; ++i)
        repeated += QStringLiteral("1-1000000,");
    QTest::newRow("many ranges within the page count") << repeated << kPageRangeLimit;
    // The same total reached without any range: 1,100,000 items of one page each.
    QString singles;
    for (int i = 0; i < 1100000; ++i)
        singles += QStringLiteral("1,");
    QTest::newRow("more single pages than the limit") << singles << kPageRangeLimit;
}

void TestPageRange::hugeRequestsAreRefused() {
    QFETCH(QString, text);
    QFETCH(int, maxPage);

    // Starts as true, so the check below passes only if the parser itself writes false.
    bool ok = true;
    QVERIFY(ParsePageRange(text, &ok, maxPage).isEmpty());
    QVERIFY(!ok);
}

void TestPageRange::okMayBeNull() {
    // The inner parentheses keep the comma in the braces from being read as a separator of macro
    // arguments.
    QCOMPARE(ParsePageRange(QStringLiteral("2-1")), (QList<int>{2, 1}));
    QVERIFY(ParsePageRange(QStringLiteral("x")).isEmpty());
}

QTEST_APPLESS_MAIN(TestPageRange)
#include "tst_pagerange.moc"
