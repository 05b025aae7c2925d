/*
 * Checks the conversion between a FormatChoice and the pair of format and keystroke scripts, in
 * both directions. BuildFormatScripts is compared with exact script text, and ParseFormatScripts
 * is checked through Describe, which turns a choice into one line. The round trip joins the two: a
 * choice is built, parsed and described again, and both scripts must also compile as JavaScript.
 * The small builder functions at the top make the choices that the data rows pass to the tests.
 */
#include <QJSEngine>
#include <QtTest>

#include "panels/afscripts.h"

using namespace afscripts;

// QTest::addColumn and QFETCH carry a choice as a QVariant, so its type must be known to the
// meta-type system. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(afscripts::FormatChoice)

namespace {

// One line that names what the Format section shows for a choice.
QString Describe(const FormatChoice& c)
{
    // Only the fields that belong to the category are printed, so a comparison of two descriptions
    // does not notice differences in the others. Categories without a case of their own read as
    // "custom".
    switch (c.category) {
    case None:
        return "none";
    case Number:
        return QString("number %1 %2%3%4 %5:%6")
            .arg(c.decimals)
            .arg(c.separation)
            .arg(c.redText ? " red" : "", c.parentheses ? " paren" : "")
            .arg(c.currencyIndex)
            .arg(c.currency);
    case Percentage:
        return QString("percent %1 %2").arg(c.decimals).arg(c.separation);
    case Date:
        return QString("date %1:%2").arg(c.dateIndex).arg(c.datePattern);
    case Time:
        return QString("time %1:%2").arg(c.timeIndex).arg(c.timePattern);
    case Special:
        return QString("special %1").arg(c.specialIndex);
    default:
        return "custom";
    }
}

// Fields other than the category keep the defaults of FormatChoice; the percentage row of
// build_data relies on them being 2 decimals and separation 0.
FormatChoice Choice(int category)
{
    FormatChoice c;
    c.category = category;
    return c;
}

FormatChoice NumberChoice(int decimals, int separation, bool paren, bool red, int currencyIndex,
                          const QString& currency)
{
    FormatChoice c = Choice(Number);
    c.decimals = decimals;
    c.separation = separation;
    c.parentheses = paren;
    c.redText = red;
    c.currencyIndex = currencyIndex;
    c.currency = currency;
    return c;
}

// Any category but Date fills the time fields. An index one past the end of the list, 32 for dates
// or 4 for times, marks a custom pattern.
FormatChoice PatternChoice(int category, int index, const QString& pattern)
{
    FormatChoice c = Choice(category);
    (category == Date ? c.dateIndex : c.timeIndex) = index;
    (category == Date ? c.datePattern : c.timePattern) = pattern;
    return c;
}

} // namespace

class TestAfScripts : public QObject {
    Q_OBJECT
private slots:
    void lists()
    {
        // The size fixes the custom index: the entries run from 0 to 31, so 32 means a pattern
        // that is not in the list.
        QCOMPARE(DatePatterns().size(), 32);
        QCOMPARE(DatePatterns().at(29), DatePatterns().at(31)); // the list repeats this pattern
        QCOMPARE(TimePatterns().size(), 4);
        QCOMPARE(CurrencyTexts().at(5), QString("\\u20BD"));
    }

    void build_data()
    {
        QTest::addColumn<FormatChoice>("choice");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("keystroke");
        QTest::newRow("none") << Choice(None) << "" << "";
        // The scripts are compared character by character, so the double space after the second
        // comma counts.
        QTest::newRow("number defaults") << NumberChoice(2, 0, false, false, 0, "")
                                         << "AFNumber_Format(2, 0,  0, 0, \"\", true);"
                                         << "AFNumber_Keystroke(2, 0,  0, 0, \"\", true);";
        // The third argument joins two flags: red text adds 1 and parentheses add 2, so both
        // together give 3.
        QTest::newRow("number euro")
            << NumberChoice(3, 2, true, true, 2, "\\u20ac") << "AFNumber_Format(3, 2,  3, 0, \"\\u20ac\", true);"
            << "AFNumber_Keystroke(3, 2,  3, 0, \"\\u20ac\", true);";
        QTest::newRow("percentage") << [] {
            FormatChoice c = Choice(Percentage);
            return c;
        }() << "AFPercent_Format(2, 0);" << "AFPercent_Keystroke(2, 0);";
        QTest::newRow("date") << PatternChoice(Date, 0, "m/d") << "AFDate_FormatEx(\"m/d\");"
                              << "AFDate_KeystrokeEx(\"m/d\");";
        // For a listed time the format script carries the index, but the keystroke script carries
        // the pattern text.
        QTest::newRow("time") << PatternChoice(Time, 0, "HH:MM") << "AFTime_Format(0);"
                              << "AFTime_Keystroke(\"HH:MM\");";
        QTest::newRow("custom time") << PatternChoice(Time, 4, "HH 'h' MM") << "AFTime_FormatEx(\"HH 'h' MM\");"
                                     << "AFTime_Keystroke(\"HH 'h' MM\");";
        // The pattern is d"\m; its quote and its backslash each gain a backslash inside the
        // script's string.
        QTest::newRow("escaped pattern") << PatternChoice(Date, 32, "d\"\\m") << "AFDate_FormatEx(\"d\\\"\\\\m\");"
                                         << "AFDate_KeystrokeEx(\"d\\\"\\\\m\");";
        QTest::newRow("special") << [] {
            FormatChoice c = Choice(Special);
            c.specialIndex = 2;
            return c;
        }() << "AFSpecial_Format(2);" << "AFSpecial_Keystroke(2);";
    }
    void build()
    {
        QFETCH(FormatChoice, choice);
        QFETCH(QString, format);
        QFETCH(QString, keystroke);
        const FormatScripts s = BuildFormatScripts(choice);
        // This holds for None too, whose two scripts are empty, which keeps it apart from Custom,
        // where nothing is to be written.
        QVERIFY(s.write);
        QCOMPARE(s.format, format);
        QCOMPARE(s.keystroke, keystroke);
    }

    void customWritesNothing()
    {
        QVERIFY(!BuildFormatScripts(Choice(Custom)).write);
        // A number outside the handled categories behaves like Custom.
        QVERIFY(!BuildFormatScripts(Choice(9)).write);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("keystroke");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "" << "none";
        // A currency that is not listed comes back as index 6 with its text kept.
        QTest::newRow("CHF is custom currency") << "AFNumber_Format(3, 2,  2, 0, \"CHF\", true);"
                                                << "AFNumber_Keystroke(3, 2,  2, 0, \"CHF\", true);"
                                                << "number 3 2 paren 6:CHF";
        QTest::newRow("no commas falls back") << "AFNumber_Format(2)" << "AFNumber_Keystroke(2)" << "custom";
        // Without a currency argument the index is 0 and the text empty, while the other values
        // are still read.
        QTest::newRow("no currency quotes") << "AFNumber_Format(1, 1, 1, 0);"
                                            << "AFNumber_Keystroke(1, 1, 1, 0);" << "number 1 1 red 0:";
        // Twelve decimals give -1 for that field alone; the category stays Number.
        QTest::newRow("decimals out of range") << "AFNumber_Format(12, 0,  0, 0, \"\", true);"
                                               << "AFNumber_Keystroke(12, 0,  0, 0, \"\", true);"
                                               << "number -1 0 0:";
        QTest::newRow("percent") << "AFPercent_Format(4, 3);" << "AFPercent_Keystroke(4, 3);" << "percent 4 3";
        QTest::newRow("date in list") << "AFDate_FormatEx(\"dd.mm.yyyy\");" << "AFDate_KeystrokeEx(\"dd.mm.yyyy\");"
                                      << "date 21:dd.mm.yyyy";
        QTest::newRow("repeated date takes first") << "AFDate_FormatEx(\"m/d/yyyy h:MM tt\");"
                                                   << "AFDate_KeystrokeEx(\"m/d/yyyy h:MM tt\");"
                                                   << "date 29:m/d/yyyy h:MM tt";
        QTest::newRow("date not in list") << "AFDate_FormatEx(\"yyyy/mm\");" << "AFDate_KeystrokeEx(\"yyyy/mm\");"
                                          << "date 32:yyyy/mm";
        QTest::newRow("time by pattern") << "AFTime_Format(2);" << "AFTime_Keystroke(\"HH:MM:ss\");"
                                         << "time 2:HH:MM:ss";
        QTest::newRow("time custom") << "AFTime_FormatEx(\"H.MM\");" << "AFTime_Keystroke(\"H.MM\");"
                                     << "time 4:H.MM";
        // The index is -1 although the format script says 1: without a pattern in the keystroke
        // script, the number there does not settle the choice.
        QTest::newRow("time numeric keystroke") << "AFTime_Format(1);" << "AFTime_Keystroke(1);" << "time -1:";
        QTest::newRow("special") << "AFSpecial_Format(3);" << "AFSpecial_Keystroke(3);" << "special 3";
        QTest::newRow("special unknown") << "AFSpecial_Format(7);" << "AFSpecial_Keystroke(7);" << "custom";
        // An empty format script means "none" only when the keystroke script is empty as well.
        QTest::newRow("keystroke alone") << "" << "AFNumber_Keystroke(2, 0,  0, 0, \"\", true);" << "custom";
        QTest::newRow("plain code") << "event.value = 1;" << "event.rc = true;" << "custom";
    }
    void parse()
    {
        QFETCH(QString, format);
        QFETCH(QString, keystroke);
        QFETCH(QString, shown);
        QCOMPARE(Describe(ParseFormatScripts(format, keystroke)), shown);
    }

    // Every choice reads back as itself, and what is written compiles as the body of a function.
    void roundTrip_data()
    {
        QTest::addColumn<FormatChoice>("choice");
        QTest::newRow("number 3 decimals, separation 2, parentheses, euro")
            << NumberChoice(3, 2, true, false, 2, "\\u20ac");
        QTest::newRow("number red, ruble") << NumberChoice(0, 1, false, true, 5, "\\u20BD");
        QTest::newRow("number both, custom") << NumberChoice(10, 3, true, true, 6, "Fr.");
        // The trailing backslash would escape the closing quote of the script's string if it were
        // written as it is.
        QTest::newRow("currency with quote and backslash") << NumberChoice(2, 0, false, false, 6, "a\"b\\");
        // The text contains a quote, a parenthesis and a comma, so a parser that simply cut at
        // these would lose part of it.
        QTest::newRow("currency with comma and parenthesis") << NumberChoice(2, 0, false, false, 6, "x\"); y,");
        // This must come back as index 6, not as the listed euro at index 2, so the scripts for
        // the two have to differ.
        QTest::newRow("currency that looks like an escape") << NumberChoice(2, 0, false, false, 6, "\\u20ac");
        QTest::newRow("percentage") << [] {
            FormatChoice c = Choice(Percentage);
            c.decimals = 5;
            c.separation = 3;
            return c;
        }();
        // Index 31 cannot be used here: its pattern equals the one at 29, and parsing returns the
        // first match.
        for (int i : {0, 11, 29, 30})
            QTest::addRow("date %d", i) << PatternChoice(Date, i, DatePatterns().at(i));
        QTest::newRow("date custom with quotes") << PatternChoice(Date, 32, "dd \"of\" mmmm \\ yy");
        for (int i = 0; i < 4; ++i)
            QTest::addRow("time %d", i) << PatternChoice(Time, i, TimePatterns().at(i));
        QTest::newRow("time custom") << PatternChoice(Time, 4, "HH\"h\"MM\\");
        for (int i = 0; i < 4; ++i)
            QTest::addRow("special %d", i) << [i] {
                FormatChoice c = Choice(Special);
                c.specialIndex = i;
                return c;
            }();
    }
    void roundTrip()
    {
        QFETCH(FormatChoice, choice);
        const FormatScripts s = BuildFormatScripts(choice);
        QCOMPARE(Describe(ParseFormatScripts(s.format, s.keystroke)), Describe(choice));
        QJSEngine engine;
        for (const QString& script : {s.format, s.keystroke}) {
            // Evaluating a function expression only compiles its body, so syntax errors show up
            // without the AF functions having to exist.
            const QJSValue compiled = engine.evaluate("(function () {\n" + script + "\n})");
            QVERIFY2(!compiled.isError(), qPrintable(script + " : " + compiled.toString()));
        }
    }
};

// The generated main creates the application object that QJSEngine needs. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAfScripts)
#include "tst_afscripts.moc"
