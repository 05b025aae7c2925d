// Header and footer definitions with their settings document, the box-text macros, watermark and
// background settings, and the clean-up of recognised font names.
#include <QDate>
#include <QtTest>

#include "model/documentfonts.h"
#include "model/headerfooter.h"
#include "model/headerfootermacros.h"
#include "model/watermarkoptions.h"

// Checks the value types behind page decorations on their own, with no PDF document open. Rows of
// the `_data` slots feed the slot of the same name. A headers_and_footers record goes out as XML
// and is read back, macro text is expanded in place, Bates macros are built and parsed again, and
// watermark options turn into a DecorationPlacement. The slots share no state but the constant
// record from Sample(), so they can run in any order.
class TestDecorationDefinitions : public QObject {
    Q_OBJECT

    static headers_and_footers Sample() {
        // The fractions used (36.5, 30.25, 11.5) are exact in binary, so a decimal text form can
        // give back the very same values when whole records are compared.
        headers_and_footers d;
        d.name = QStringLiteral("Preset A");
        d.leftMargin = 36.5;
        d.rightMargin = 40;
        d.topMargin = 30.25;
        d.bottomMargin = 20;
        d.fontSize = 11.5;
        d.color = QColor(10, 20, 30);
        d.fontFamily = QStringLiteral("Liberation Sans");
        d.underline = true;
        d.pageOffset = 1;
        return d;
    }

private slots:
    // `read` is what the box holds after one trip through the XML. It differs from `written` where
    // the format keeps less: a colon between date parts is dropped, a line feed becomes a blank,
    // and a box of blanks only comes back empty.
    void xmlRoundTrip_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::newRow("plain") << "Confidential" << "Confidential";
        QTest::newRow("page macro stays text") << "<<1/n>>" << "<<1/n>>";
        QTest::newRow("word and date") << "Printed <<dd.mm.yyyy>>" << "Printed <<dd.mm.yyyy>>";
        QTest::newRow("date missing parts") << "<<d-mmmm>>" << "<<d-mmmm>>";
        QTest::newRow("date odd separator lost") << "<<dd:mm>>" << "<<ddmm>>";
        QTest::newRow("bates escaped prefix") << "<<Bates Number#6#1#A\\#B>>" << "<<Bates Number#6#1#A\\#B>>";
        QTest::newRow("bates suffix only") << "<<Bates Number#6#1##-X>>" << "<<Bates Number#6#1##-X>>";
        QTest::newRow("bates both") << "x <<Bates Number#3#7#P#S>> y" << "x <<Bates Number#3#7#P#S>> y";
        QTest::newRow("two lines") << "A\nB" << "A B";
        QTest::newRow("blanks only") << "   " << "";
        QTest::newRow("empty") << "" << "";
    }
    void xmlRoundTrip() {
        QFETCH(QString, written);
        QFETCH(QString, read);
        for (int box = 0; box < 6; ++box) {
            headers_and_footers d = Sample();
            // GetText gives a reference, so the index loop writes each of the six boxes in turn
            // while the other five keep the text from Sample().
            d.GetText(box) = written;
            QByteArray xml;
            WriteHeaderFooterXml(xml, d, 3);
            // The document stays on one line even for the row whose text has a line feed.
            QVERIFY(!xml.contains('\n'));
            headers_and_footers back;
            ReadHeaderFooterXml(back, QString::fromUtf8(xml));
            QCOMPARE(back.GetText(box), read);
            // With the expected text put into the source record, one comparison also covers
            // margins, colour, font, underline and page offset.
            d.GetText(box) = read;
            QVERIFY2(back == d, xml.constData());
        }
    }

    void xmlElements() {
        headers_and_footers d = Sample();
        d.headerCenter = QStringLiteral("Day <<dd/mm/yyyy>>");
        d.footerRight = QStringLiteral("<<Bates Number#6#1#A\\#B>>");
        QByteArray xml;
        WriteHeaderFooterXml(xml, d, 4);
        QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        QVERIFY(xml.contains("<HeaderFooterSettings version=\"1.0\">"));
        // The offset is stored one lower than in the record: pageOffset 1 from Sample() is written
        // as 0, and on reading, 4 becomes 5.
        QVERIFY(xml.contains("<Page offset=\"0\"/>"));
        QVERIFY(xml.contains("underline=\"1\""));
        for (const char* colour : {"r=\"10\"", "g=\"20\"", "b=\"30\""})
            QVERIFY(xml.contains(colour));
        // The format is the number of letters in the date part: dd gives 2, yyyy gives 4.
        QVERIFY(xml.contains("<Day format=\"2\"/>"));
        QVERIFY(xml.contains("<Year format=\"4\"/>"));
        // The page index is the last argument of the writer. The prefix loses its macro escape
        // here (A\#B becomes A#B), and an empty suffix is still written. Each attribute is looked
        // for alone, so their order is free.
        for (const char* attribute : {"start=\"1\"", "ndigits=\"6\"", "pageindex=\"4\"", "prefix=\"A#B\"", "suffix=\"\""})
            QVERIFY(xml.contains(attribute));
    }

    void xmlReading_data() {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<QString>("center");
        // Without a Page element the offset stays 0, which a stored offset of 0 would not give,
        // since that reads as 1.
        QTest::newRow("no page element") << "<HeaderFooterSettings><Font underline=\"1\"/></HeaderFooterSettings>" << 0
                                         << true << "";
        QTest::newRow("underline true") << "<HeaderFooterSettings><Page offset=\"4\"/><Font underline=\"true\"/>"
                                           "</HeaderFooterSettings>"
                                        << 5 << true << "";
        QTest::newRow("underline yes") << "<HeaderFooterSettings><Font underline=\"yes\"/></HeaderFooterSettings>" << 0
                                       << false << "";
        // Reading ends with the first document, so the second one does not overwrite its text.
        QTest::newRow("two documents") << "<?xml version=\"1.0\"?><HeaderFooterSettings><Header><Center>one</Center>"
                                          "</Header></HeaderFooterSettings><?xml version=\"1.0\"?>"
                                          "<HeaderFooterSettings><Header><Center>two</Center></Header>"
                                          "</HeaderFooterSettings>"
                                       << 0 << false << "one";
        // The input breaks off inside a tag. What was read before that point is kept and not
        // rolled back.
        QTest::newRow("malformed keeps what was read")
            << "<HeaderFooterSettings><Header><Center>kept</Center></Header><Foot" << 0 << false << "kept";
    }
    void xmlReading() {
        QFETCH(QString, xml);
        QFETCH(int, offset);
        QFETCH(bool, underline);
        QFETCH(QString, center);
        headers_and_footers record;
        ReadHeaderFooterXml(record, xml);
        QCOMPARE(record.pageOffset, offset);
        QCOMPARE(record.underline, underline);
        QCOMPARE(record.headerCenter, center);
    }

    void pageMacros_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // In a page macro, 1 stands for the page and n for the page count, so page 3 of 10 turns
        // 1/n into 3/10. Matching is by exact case, as the last row shows.
        QTest::newRow("fraction") << "<<1/n>>" << 3 << 10 << "3/10";
        QTest::newRow("page of") << "<<Page 1 of n>>" << 1 << 2 << "Page 1 of 2";
        QTest::newRow("page") << "<<Page 1>>" << 1 << 2 << "Page 1";
        QTest::newRow("number") << "<<1>> and <<1>>" << 7 << 9 << "7 and 7";
        QTest::newRow("of") << "<<1 of n>>" << 4 << 14 << "4 of 14";
        QTest::newRow("unknown stays") << "<<page 1>>" << 1 << 1 << "<<page 1>>";
    }
    void pageMacros() {
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(int, count);
        ExpandPageMacros(page, count, text);
        QTEST(text, "expected");
    }

    void dateMacros() {
        QString text = QStringLiteral("<<yyyy-mm-dd>> <<DD/MM/YYYY>> <<dd.mm.yy>>");
        ExpandDateMacros(text);
        const QDate today = QDate::currentDate();
        // The macros write the month as mm, while QDate needs MM because mm means minutes there.
        // The upper-case macro is not recognised and stays as text.
        QCOMPARE(text, today.toString("yyyy-MM-dd") + " <<DD/MM/YYYY>> " + today.toString("dd.MM.yy"));
    }

    void batesMacros_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("expected");
        // The number is start plus counter, filled with zeros up to the digit count: 1 + 41 with
        // six digits gives 000042. The digit count is a minimum, so 100 with two digits stays
        // whole. Macros in one text share the counter: 1 + 2 and 5 + 2 give 003-007. A start that
        // is no number counts as 0.
        QTest::newRow("first") << "<<Bates Number#6#1>>" << 0 << "000001";
        QTest::newRow("counted") << "<<Bates Number#6#1>>" << 41 << "000042";
        QTest::newRow("not cut") << "<<Bates Number#2#100>>" << 0 << "100";
        QTest::newRow("escapes") << "<<Bates Number#6#1#A\\#B#\\>Z>>" << 0 << "A#B000001>Z";
        QTest::newRow("two share counter") << "<<Bates Number#3#1>>-<<Bates Number#3#5>>" << 2 << "003-007";
        QTest::newRow("second line") << "x\n<<Bates Number#4#10#P>>" << 1 << "x\nP0011";
        QTest::newRow("not a number") << "<<Bates Number#6#1x>>" << 0 << "000000";
    }
    void batesMacros() {
        QFETCH(QString, text);
        QFETCH(int, counter);
        QVERIFY(ContainsBatesNumber(text));
        ExpandBatesMacros(text, counter);
        QTEST(text, "expected");
    }

    void makeBates_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << "" << "" << "Bates Number#6#1";
        QTest::newRow("prefix") << "ABC" << "" << "Bates Number#6#1#ABC";
        // A suffix without a prefix leaves the prefix field empty, hence the two separators in a
        // row; otherwise the suffix would be read as the prefix.
        QTest::newRow("suffix") << "" << "-X" << "Bates Number#6#1##-X";
        QTest::newRow("both escaped") << "A#" << ">Z" << "Bates Number#6#1#A\\##\\>Z";
    }
    void makeBates() {
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        const QString macro = MakeBatesMacro(6, 1, prefix, suffix);
        QTEST(macro, "expected");
        // MakeBatesMacro returns the text without the angle brackets, so they are added before
        // parsing. Parsing must also undo the escapes of # and >.
        const BatesMacroFields fields = ParseBatesMacro("<<" + macro + ">>");
        QCOMPARE(fields.digits, 6);
        QCOMPARE(fields.start, 1);
        QCOMPARE(fields.prefix, prefix);
        QCOMPARE(fields.suffix, suffix);
    }

    void trimAndDetect() {
        QString text = QStringLiteral("\n\n a\n");
        TrimLeadingNewlines(text);
        // Only line feeds at the start go; the blank after them and the one at the end stay.
        QCOMPARE(text, QStringLiteral(" a\n"));
        // A Bates macro needs both a digit count and a start, and it may not run over a line end.
        QVERIFY(!ContainsBatesNumber(QStringLiteral("<<Bates Number#6>>")));
        QVERIFY(!ContainsBatesNumber(QStringLiteral("<<Bates Number#6#1\n>>")));
    }

    void optionsEquality_data() {
        QTest::addColumn<int>("field");
        for (int i = 0; i < 8; ++i)
            QTest::addRow("field %d", i) << i;
    }
    void optionsEquality() {
        QFETCH(int, field);
        WatermarkOptions a, b;
        QVERIFY(a == b);
        // One field differs per row, so a comparison that leaves a field out fails on exactly that
        // row.
        switch (field) {
            case 0: b.name = "x"; break;
            case 1: b.showScreen = !b.showScreen; break;
            // A difference of 1e-9 must already count, so distances are not compared with a wide
            // tolerance.
            case 2: a.verticalDistance = 10.0, b.verticalDistance = 10.000000001; break;
            case 3: b.keepPrintPosition = true; break;
            case 4: b.fontColor = QColor(1, 2, 3); break;
            case 5: b.text = "A"; break;
            case 6: b.fontSize = 12; break;
            case 7: b.background = true; break;
        }
        QVERIFY(!(a == b));
        BackgroundOptions c, d;
        QVERIFY(c == d);
        d.color = Qt::red;
        QVERIFY(c != d);
    }

    void placement() {
        WatermarkOptions text;
        text.opacity = 35;
        text.rotation = 45;
        text.background = true;
        DecorationPlacement p = text.ToPlacement();
        QVERIFY(p.filePath.isEmpty());
        // For text the placement reports opacity 0 although the options say 35. Only with a file
        // does the percentage come through as a fraction, 35 giving 0.35.
        QCOMPARE(p.opacity, 0.0f);
        QCOMPARE(p.rotation, 45);
        QVERIFY(p.behindPage);

        WatermarkOptions file = text;
        file.fromFile = true;
        file.filePath = "/tmp/source.pdf";
        file.filePageNumber = 3;
        file.showPrint = false;
        p = file.ToPlacement();
        QCOMPARE(p.filePath, QStringLiteral("/tmp/source.pdf"));
        QCOMPARE(p.filePage, 3);
        QCOMPARE(p.opacity, 0.35f);
        QVERIFY(!p.showWhenPrinting);
        QVERIFY(p.showOnScreen);

        BackgroundOptions background;
        // Copies just the fields of the common base, so the background must give the same
        // placement as the watermark it was filled from.
        static_cast<DecorationOptionsBase&>(background) = file;
        const DecorationPlacement q = WatermarkOptions::ToPlacement(background);
        QCOMPARE(q.filePath, p.filePath);
        QCOMPARE(q.opacity, p.opacity);
        QCOMPARE(q.rotation, p.rotation);
        QCOMPARE(q.behindPage, p.behindPage);
    }

    void ocrNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("times bold") << "Times New Roman,Bold" << "LiberationSerifbold";
        // The results are compared letter by letter, including their unusual case and missing
        // blanks, because other code may look fonts up by these exact strings.
        QTest::newRow("arial narrow") << "Arial Narrow" << "Helvetica";
        QTest::newRow("lucida sans") << "Lucida Sans" << "Liberationsans";
        QTest::newRow("helvetica caps") << "helvetica-oblique" << "HelveticaItalic";
        QTest::newRow("impact") << "Impact" << "Courier-Bold";
    }
    void ocrNames() {
        QFETCH(QString, name);
        QTEST(CleanOcrFontName(name), "expected");
    }
};

QTEST_GUILESS_MAIN(TestDecorationDefinitions)
#include "tst_decorationdefinitions.moc"
