/*
 * Checks small text helpers: recognising web addresses, reading colour codes, writing file sizes
 * and page lists, localising a label and making ids. Most tests are tables of input and expected
 * output, and the helpers are called without any set-up. Many rows fix what happens to odd input,
 * where the answer is often a default value and not an error. The id test has no fixed result to
 * compare with, so it checks the form and the absence of repeats.
 */
#include <QRegularExpression>
#include <QtTest>

#include "app/util/textformatting.h"

class TestTextFormatting : public QObject {
    Q_OBJECT
private slots:
    void looksLikeUrl_data();
    void looksLikeUrl();
    void parseColorCode_data();
    void parseColorCode();
    void humanReadableSize_data();
    void humanReadableSize();
    void formatPageList_data();
    void formatPageList();
    void localizeCustomLabel();
    void timeBasedIdsAreUniqueHex();
};

void TestTextFormatting::looksLikeUrl_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("url");

    // Without a scheme the text has to begin with www, and the ending needs at least two
    // characters: .de passes, .d does not.
    QTest::newRow("www and two-letter ending") << "www.example42.de" << true;
    QTest::newRow("http") << "http://example.com" << true;
    QTest::newRow("https with path") << "https://www.example.com/a/b?c=d" << true;
    QTest::newRow("short host after scheme") << "https://ab.cd" << true;
    QTest::newRow("single-letter host after scheme") << "http://a.bc" << true;
    // The whole text has to be an address. Blanks at the ends are not trimmed away, and an address
    // within a sentence does not count.
    QTest::newRow("leading blank") << " www.example42.de" << false;
    QTest::newRow("trailing blank") << "www.example42.de " << false;
    QTest::newRow("no www and no scheme") << "example42.de" << false;
    QTest::newRow("one character after the dot") << "www.example.d" << false;
    QTest::newRow("blank inside") << "http://example.com/a b" << false;
    QTest::newRow("ftp") << "ftp://example.com" << false;
    QTest::newRow("in a sentence") << "see www.example.com" << false;
    QTest::newRow("empty") << "" << false;
}

void TestTextFormatting::looksLikeUrl() {
    QFETCH(QString, text);
    QFETCH(bool, url);
    QCOMPARE(LooksLikeUrl(text), url);
}

void TestTextFormatting::parseColorCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("color");

    // After the marker come three pairs of hexadecimal digits: FF, 80 and 00 give 255, 128 and 0.
    QTest::newRow("hexadecimal") << "#FF8000" << true << QColor(255, 128, 0);
    QTest::newRow("lower-case hexadecimal") << "#ff8000" << true << QColor(255, 128, 0);
    // Nine digits after the marker are read as three decimal groups: 255, 128 and 000. The marker
    // itself may be any character.
    QTest::newRow("any marker, decimal") << "x255128000" << true << QColor(255, 128, 0);
    QTest::newRow("decimal with hash") << "#000064255" << true << QColor(0, 64, 255);
    QTest::newRow("short hexadecimal is black") << "#F80" << true << QColor(0, 0, 0);
    QTest::newRow("empty is black") << "" << true << QColor(0, 0, 0);
    // The first F is taken for the marker, which leaves only the five digits F8000. The result is
    // black, as for the other codes of unexpected length.
    QTest::newRow("no marker shifts the digits") << "FF8000" << true << QColor(0, 0, 0);
    QTest::newRow("bad pair counts as 0") << "#GG8000" << true << QColor(0, 128, 0);
    // A group that is a number but above 255 makes the colour invalid, whereas an unreadable pair,
    // as in the row before, only sets its own part to 0.
    QTest::newRow("decimal group above 255") << "#256000000" << false << QColor();
}

void TestTextFormatting::parseColorCode() {
    QFETCH(QString, code);
    QFETCH(bool, valid);
    QFETCH(QColor, color);
    const QColor parsed = ParseColorCode(code);
    QCOMPARE(parsed.isValid(), valid);
    // For an invalid code only the invalidity is checked, as there is no colour to compare.
    if (valid) {
        QCOMPARE(parsed, color);
        QCOMPARE(parsed.alpha(), 255);
    }
}

void TestTextFormatting::humanReadableSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << "0.00 bytes";
    QTest::newRow("1023") << qint64(1023) << "1023.00 bytes";
    QTest::newRow("1024") << qint64(1024) << "1.00 KB";
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    // 1048575 / 1024 is 1023.999, which rounds to 1024.00. The unit is chosen before rounding, so
    // the text stays in KB.
    QTest::newRow("just under a megabyte") << qint64(1048575) << "1024.00 KB";
    QTest::newRow("5 MB") << qint64(5) * 1024 * 1024 << "5.00 MB";
    // Starting with a qint64 makes the whole product 64 bits wide, as 3 * 1024 * 1024 * 1024 is
    // 3221225472 and exceeds a 32-bit int.
    QTest::newRow("3 GB") << qint64(3) * 1024 * 1024 * 1024 << "3.00 GB";
    // TB is the last unit, so larger values let the number grow instead.
    QTest::newRow("2048 TB stays in TB") << qint64(2048) * 1024 * 1024 * 1024 * 1024 << "2048.00 TB";
}

void TestTextFormatting::humanReadableSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(HumanReadableSize(bytes), text);
}

void TestTextFormatting::formatPageList_data() {
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QList<int>() << "";
    QTest::newRow("one") << QList<int>{0} << "1";
    // Indexes count from 0 and the text from 1, so 0, 4, 2 becomes 1,5,3. The list is neither
    // sorted nor joined into ranges.
    QTest::newRow("order kept") << QList<int>{0, 4, 2} << "1,5,3";
}

void TestTextFormatting::formatPageList() {
    QFETCH(QList<int>, indexes);
    QFETCH(QString, text);
    QCOMPARE(FormatPageList(indexes), text);
}

void TestTextFormatting::localizeCustomLabel() {
    // The test installs no translator, so the label comes back in its source wording.
    QCOMPARE(LocalizeCustomLabel(QStringLiteral("Custom")), QStringLiteral("Custom"));
    QCOMPARE(LocalizeCustomLabel(QStringLiteral("A4")), QStringLiteral("A4"));
}

void TestTextFormatting::timeBasedIdsAreUniqueHex() {
    // 32 upper-case hexadecimal digits stand for 16 bytes, with no dashes or braces between them.
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QByteArray> seen;
    // The ids are made in quick succession, so time alone may not tell them apart, and still none
    // may repeat. A failure prints the id in question.
    for (int i = 0; i < 1000; ++i) {
        const QByteArray id = MakeTimeBasedId();
        QVERIFY2(form.match(QString::fromLatin1(id)).hasMatch(), id.constData());
        QVERIFY2(!seen.contains(id), id.constData());
        seen.insert(id);
    }
}

QTEST_GUILESS_MAIN(TestTextFormatting)
#include "tst_textformatting.moc"
