// The script runtime on its own: result texts, nesting, forwarders, the start-up script, the AF
// functions, util and color as input/output tables, the watchdog and the event record.
#include <QtTest>

#include "engine/forms/cpdfdoc_environment.h"
#include "scripting/js/jsengine.h"
#include "scripting/js/jsevent.h"
#include "scripting/js/jsutil.h"
#include "scripting/js/publicmethods.h"

namespace {

// The returned text is what RunScript stores in info: the result of a run that worked, or the
// error or refusal text of one that did not. Callers that care about success pass ok; the others
// compare the text alone.
QString Run(JSEngine& engine, const QString& script, bool* ok = nullptr) {
    CFX_WideString info;
    bool result = engine.RunScript(CFX_WideString::FromQString(script), &info);
    if (ok)
        *ok = result;
    return info.ToQString();
}

// Runs a script in a field event of that kind with the value (and change) given; returns the
// value afterwards, rc in *rc.
QString RunInEvent(JSEngine& engine, int kind, const QString& script, const QString& value, bool* rc = nullptr,
                   bool willCommit = false, const QString& change = QString(), int selStart = 0, int selEnd = 0,
                   QString* changeOut = nullptr) {
    // These locals are the storage the event works on. A set-up call takes v, c and r, the script
    // writes through event.value, event.change and event.rc, and the results are read back
    // afterwards, so the three must stay alive until Run has returned.
    CFX_WideString v = CFX_WideString::FromQString(value);
    CFX_WideString c = CFX_WideString::FromQString(change);
    bool r = true;
    // Only the arguments that the chosen event takes are used: willCommit matters for format and
    // keystroke, the selection for keystroke, the change for keystroke and validate. A kind other
    // than the first three ends in the calculate set-up.
    if (kind == JET_FIELD_FORMAT)
        engine.OnField_Format(0, nullptr, v, willCommit, r);
    else if (kind == JET_FIELD_KEYSTROKE)
        engine.OnField_Keystroke(0, c, CFX_WideString(), true, false, selEnd, selStart, false, nullptr, v,
                                 willCommit, false, r);
    else if (kind == JET_FIELD_VALIDATE)
        engine.OnField_Validate(c, CFX_WideString(), true, false, false, nullptr, v, r);
    else
        engine.OnField_Calculate(nullptr, nullptr, v, r);
    // The set-up has to come directly before this run, because the event's pointers are dropped
    // when the outermost run ends. The result text is discarded here, so a script that throws
    // shows up as an unchanged value or rc and not as an error message.
    Run(engine, script);
    if (rc)
        *rc = r;
    if (changeOut)
        *changeOut = c.ToQString();
    return v.ToQString();
}

}  // namespace

// Qt Test calls the private slots as test functions and feeds each one from the slot of the same
// name ending in _data, if there is one. Test functions build their own JSEngine, once per data
// row, so globals changed by one script cannot reach the next row. The time limit is the
// exception: it is static and shared by all engines in the process.
class TestJSEngine : public QObject {
    Q_OBJECT
private slots:
    void resultTexts_data();
    void resultTexts();
    void nestingIsBoundedAt31();
    void globalsAndStartupScript_data();
    void globalsAndStartupScript();
    void numberFormats_data();
    void numberFormats();
    void directAFCallsAndReplacedGlobals();
    void numberKeystrokes_data();
    void numberKeystrokes();
    void datesAndTwoDigitYears_data();
    void datesAndTwoDigitYears();
    void datesInTheUsersLocale();
    void specialFormatsAndMasks_data();
    void specialFormatsAndMasks();
    void numberReading_data();
    void numberReading();
    void mergeExtractAndMessages();
    void utilPrintf_data();
    void utilPrintf();
    void utilDatesAndBytes();
    void colorConvertAndEqual_data();
    void colorConvertAndEqual();
    void eventRecordRestoredAfterNestedRun();
    void eventValueOutsideFieldEvents();
    void eventNamesAndTypesPerSetUp_data();
    void eventNamesAndTypesPerSetUp();
    void watchdogStopsRunawayScript();
    void timersOnceRepeatAndSelfClear();
};

void TestJSEngine::resultTexts_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("info");
    // A result that is undefined, empty or the text 'undefined' adds no "Result :" part, so these
    // three rows give the same message.
    QTest::newRow("undefined") << "var x = 1;" << true << "It runs successfully.";
    QTest::newRow("empty string") << "''" << true << "It runs successfully.";
    QTest::newRow("text undefined") << "'undefined'" << true << "It runs successfully.";
    QTest::newRow("six") << "3 + 3" << true << "It runs successfully. Result : 6";
    QTest::newRow("line 3") << "var a = 1;\nvar b = 2;\nnoSuchName();" << false
                            << "Line: 3 ReferenceError: noSuchName is not defined";
}

void TestJSEngine::resultTexts() {
    QFETCH(QString, script);
    QFETCH(bool, ok);
    QFETCH(QString, info);
    JSEngine engine(nullptr);
    bool result = false;
    QCOMPARE(Run(engine, script, &result), info);
    QCOMPARE(result, ok);
}

// Lets a script start another script from inside itself: the nest slot is called from script code
// and runs the same call again, until the engine refuses.
class Nester : public QObject {
    Q_OBJECT
public:
    explicit Nester(JSEngine* e) : engine(e) {}
    JSEngine* engine;
    QStringList infos;
public slots:
    void nest() {
        // The text is stored after RunScript returns, so the list fills from the innermost call
        // outwards and its first entry belongs to the run that was refused.
        CFX_WideString info;
        engine->RunScript(L"nester.nest()", &info);
        infos << info.ToQString();
    }
};

void TestJSEngine::nestingIsBoundedAt31() {
    JSEngine engine(nullptr);
    Nester nester(&engine);
    // The wrapped object makes the slot callable from scripts as nester.nest().
    engine.globalObject().setProperty("nester", engine.newQObject(&nester));
    bool ok = true;
    Run(engine, "nester.nest()", &ok);
    // The first refused run is the 32nd nested one.
    QCOMPARE(nester.infos.first(), QString("Call stack size exceeded 31"));
    // The outer run calls nest once and each accepted run calls it once more. With 31 runs
    // accepted, counting the outer one, nest is entered 31 times, and the run started by the 31st
    // call is the one refused.
    QCOMPARE(nester.infos.size(), 31);
    // The refusal is reported in the text of the refused run and is not thrown into the scripts
    // around it, so the outermost run still counts as successful.
    QVERIFY(ok);
    // Depth is back to 0: a plain run works again.
    QCOMPARE(Run(engine, "1"), QString("It runs successfully. Result : 1"));
}

void TestJSEngine::globalsAndStartupScript_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("result");
    // The strict comparisons check that the bare global, the one reached through this and the
    // property of Doc give the same value and type.
    QTest::newRow("numPages forwarded") << "numPages === Doc.numPages && this.numPages === Doc.numPages" << "true";
    // Assigning to a read-only global must neither throw nor shadow it: the second statement still
    // has to run and see the document's value.
    QTest::newRow("numPages read-only") << "numPages = 'x'; numPages === Doc.numPages" << "true";
    QTest::newRow("getField") << "typeof getField == 'function' && getField('none') === null" << "true";
    QTest::newRow("AF global") << "typeof AFNumber_Format == 'function' && AFMakeNumber('7') === 7" << "true";
    QTest::newRow("title forwarded") << "title = 'x'; typeof title == 'string'" << "true";
    QTest::newRow("setPersistent") << "global.setPersistent('x', true)" << "true";
    QTest::newRow("identity matrix") << "var m = new Matrix2D().invert(); [m.a,m.b,m.c,m.d,m.h,m.v].join()"
                                     << "1,0,0,1,0,0";
    // A matrix with determinant 0 has no inverse; the expected answer is 1 on the diagonal, not a
    // division by zero giving NaN or Infinity.
    QTest::newRow("singular invert") << "var m = new Matrix2D(0,0,0,0).invert(); [m.a,m.d].join()" << "1,1";
    // The point (1,1) becomes x = 2*1 + 10 = 12 and y = 2*1 + 20 = 22. The third number has no
    // partner, so its y is missing, and the output ends in an empty entry, seen as the trailing
    // comma.
    QTest::newRow("transform") << "String(new Matrix2D(2,0,0,2,10,20).transform([1,1,2]))" << "12,22,";
    QTest::newRow("font") << "font.HelvB" << "Helvetica-Bold";
    QTest::newRow("permission") << "permission.remove" << "Delete";
    QTest::newRow("display") << "display.noView" << "3";
    QTest::newRow("ADBE") << "ADBE.Viewer_Value_Asked" << "true";
    QTest::newRow("icon") << "icon.name === ''" << "true";
    // The assignment is accepted without an error but has no effect, so the name still reads as
    // the empty string.
    QTest::newRow("identity setter") << "identity.name = 'a'; identity.name === ''" << "true";
}

void TestJSEngine::globalsAndStartupScript() {
    QFETCH(QString, script);
    QFETCH(QString, result);
    JSEngine engine(nullptr);
    // The comparison goes through the result text, so booleans and numbers appear here as their
    // string forms.
    QCOMPARE(Run(engine, script), "It runs successfully. Result : " + result);
}

void TestJSEngine::numberFormats_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // The arguments in these rows are the decimal count, the separator style, the negative style,
    // one that is 0 throughout, the currency text and whether that text goes in front. With 2
    // decimals, style 0 and '$' in front, 1234.5 becomes $1,234.50.
    QTest::newRow("currency") << "AFNumber_Format(2,0,0,0,'$',true)" << "1234.5" << "$1,234.50";
    QTest::newRow("minus") << "AFNumber_Format(2,0,0,0,'$',true)" << "-1234.5" << "-$1,234.50";
    // Negative styles 2 and 3 give the same text, since parentheses replace the minus sign in
    // both. Style 1 shows the amount without any sign, so a negative number can then no longer be
    // told from a positive one.
    QTest::newRow("parens 2") << "AFNumber_Format(2,0,2,0,'$',true)" << "-1234.5" << "($1,234.50)";
    QTest::newRow("parens 3") << "AFNumber_Format(2,0,3,0,'$',true)" << "-1234.5" << "($1,234.50)";
    QTest::newRow("no sign") << "AFNumber_Format(2,0,1,0,'$',true)" << "-1234.5" << "$1,234.50";
    QTest::newRow("integer") << "AFNumber_Format(0,0,0,0,'',false)" << "1234567" << "1,234,567";
    // Separator style 2 swaps the roles of dot and comma, while styles 1 and 3 leave out the
    // grouping altogether.
    QTest::newRow("dots") << "AFNumber_Format(0,2,0,0,'',false)" << "1234567" << "1.234.567";
    QTest::newRow("plain 1") << "AFNumber_Format(0,1,0,0,'',false)" << "1234567" << "1234567";
    QTest::newRow("plain 3") << "AFNumber_Format(0,3,0,0,'',false)" << "1234567" << "1234567";
    QTest::newRow("small") << "AFNumber_Format(2,0,0,0,'',false)" << "0.05" << "0.05";
    QTest::newRow("half") << "AFNumber_Format(2,0,0,0,'',false)" << "0.5" << "0.50";
    // A comma in the input is read as a decimal mark, not as a thousands separator: 1,5 is one and
    // a half.
    QTest::newRow("comma read") << "AFNumber_Format(2,0,0,0,'',false)" << "1,5" << "1.50";
    // Blank input is not a zero: an empty value or one made of spaces comes back untouched instead
    // of turning into 0.00.
    QTest::newRow("empty") << "AFNumber_Format(2,0,0,0,'',false)" << "" << "";
    QTest::newRow("spaces") << "AFNumber_Format(2,0,0,0,'',false)" << "   " << "   ";
    QTest::newRow("decimal comma") << "AFNumber_Format(2,2,0,0,'',true)" << "1234.5" << "1.234,50";
    QTest::newRow("suffix") << "AFNumber_Format(2,0,0,0,' EUR',false)" << "3" << "3.00 EUR";
    QTest::newRow("calc total") << "AFNumber_Format(2,0,0,0,'',true)" << "1236.500000" << "1,236.50";
    // Words that a general number parser may accept as infinity or not-a-number have to read as 0
    // here, so that no such text ends up in a field. The minus of -infinity is lost as well: the
    // result is 0.00, not -0.00.
    QTest::newRow("inf reads 0") << "AFNumber_Format(2,0,0,0,'',false)" << "inf" << "0.00";
    QTest::newRow("nan reads 0") << "AFNumber_Format(2,0,0,0,'',false)" << "nan" << "0.00";
    QTest::newRow("infinity reads 0") << "AFNumber_Format(2,0,0,0,'',false)" << "-infinity" << "0.00";
    // The value is multiplied by 100 before it is rounded: 0.1234 gives 12.34, and one decimal
    // leaves 12.3%.
    QTest::newRow("percent") << "AFPercent_Format(1,0)" << "0.1234" << "12.3%";
    QTest::newRow("percent minus") << "AFPercent_Format(0,0)" << "-0.5" << "-50%";
    QTest::newRow("percent zero") << "AFPercent_Format(0,0)" << "0" << "0%";
}

void TestJSEngine::numberFormats() {
    QFETCH(QString, script);
    QFETCH(QString, in);
    QFETCH(QString, out);
    JSEngine engine(nullptr);
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, script, in), out);
}

// One AF call with literal arguments runs without the script engine; the same call through the
// engine, and a global the document replaced, still work.
void TestJSEngine::directAFCallsAndReplacedGlobals() {
    JSEngine engine(nullptr);
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, "AFNumber_Format(2, 0, 0, 0, \"\", true);", "1234.5"),
             QString("1,234.50"));
    // The second statement means that this is no longer a single call, so the script takes the way
    // through the engine and must give the same text as the direct call above.
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, " AFNumber_Format(2,0,0,0,'',true) ; var x = 1;", "1234.5"),
             QString("1,234.50"));
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, "AFDate_FormatEx(\"mm/dd/yyyy\")", "3-15-2024"), QString("03/15/2024"));
    // The event is set up by hand here, because RunInEvent drops the result text, and this check
    // needs both that text and the value. A direct call must report success in the same words as a
    // script run by the engine.
    CFX_WideString value(L"5"), change;
    bool rc = true;
    engine.OnField_Format(0, nullptr, value, true, rc);
    QCOMPARE(Run(engine, "AFNumber_Format(2, 0, 0, 0, \"\", true);"), QString("It runs successfully."));
    QCOMPARE(value.ToQString(), QString("5.00"));
    // This run just replaces the global and does not call it. The next call has the same literal
    // form as the direct ones, yet it must reach the replacement, so the direct way may not be
    // taken once the document has its own function.
    Run(engine, "AFNumber_Format = function() { event.value = 'mine'; };");
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, "AFNumber_Format(2, 0, 0, 0, \"\", true);", "1234.5"), QString("mine"));
    // A wrong argument is left to the engine, which converts it as it does for every call.
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, "AFSpecial_Format('2')", "5551234567"), QString("(555) 123-4567"));
}

void TestJSEngine::numberKeystrokes_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<bool>("commit");
    QTest::addColumn<bool>("rc");
    // The caret is given as an empty selection, with selStart used for both ends. Without commit
    // the typed change is judged against the value; in the commit rows the change is empty and the
    // whole value is judged.
    QTest::newRow("digit") << "1" << "5" << 1 << false << true;
    QTest::newRow("second dot") << "1.5" << "." << 3 << false << false;
    // Typing a comma is refused in separator style 0, but a committed value that already holds
    // one, such as 1,5 below, passes.
    QTest::newRow("comma in style 0") << "1" << "," << 1 << false << false;
    QTest::newRow("minus first") << "5" << "-" << 0 << false << true;
    // A minus typed at position 0 is accepted even when the value already starts with one. The
    // doubled sign is refused at commit, as the last row shows.
    QTest::newRow("minus twice at 0") << "-5" << "-" << 0 << false << true;
    QTest::newRow("minus not at 0") << "5" << "-" << 1 << false << false;
    QTest::newRow("letter") << "1" << "a" << 1 << false << false;
    QTest::newRow("commit 12a") << "12a" << "" << 0 << true << false;
    QTest::newRow("commit spaces") << "  " << "" << 0 << true << true;
    QTest::newRow("commit comma") << "1,5" << "" << 0 << true << true;
    // An exponent is accepted with its sign written out, so -1e+3 passes and 1e3 in the next row
    // does not.
    QTest::newRow("commit exponent") << "-1e+3" << "" << 0 << true << true;
    QTest::newRow("commit bare exponent") << "1e3" << "" << 0 << true << false;
    QTest::newRow("commit double minus") << "--5" << "" << 0 << true << false;
}

void TestJSEngine::numberKeystrokes() {
    QFETCH(QString, value);
    QFETCH(QString, change);
    QFETCH(int, selStart);
    QFETCH(bool, commit);
    QFETCH(bool, rc);
    JSEngine engine(nullptr);
    bool result = true;
    RunInEvent(engine, JET_FIELD_KEYSTROKE, "AFNumber_Keystroke(2,0,0,0,'',true)", value, &result, commit, change,
               selStart, selStart);
    QCOMPARE(result, rc);
}

void TestJSEngine::datesAndTwoDigitYears_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // The input does not have the slashes and two-digit month of the format, so it has to be
    // recognised in another form before it is written out as mm/dd/yyyy.
    QTest::newRow("candidate format") << "AFDate_FormatEx('mm/dd/yyyy')" << "3-15-2024" << "03/15/2024";
    QTest::newRow("exact") << "AFDate_FormatEx('mm/dd/yyyy')" << "03/15/2024" << "03/15/2024";
    // A value or a format of a single character is too short to work with, and the field keeps its
    // text as it was.
    QTest::newRow("one character value") << "AFDate_FormatEx('mm/dd/yyyy')" << "3" << "3";
    QTest::newRow("one character format") << "AFDate_FormatEx('m')" << "3-15-2024" << "3-15-2024";
    // Two-digit years split at 50: 00 to 49 belong to 2000 and up, 50 to 99 to 1950 and up. The
    // rows with 49 and 50 sit on both sides of that border.
    QTest::newRow("yy 24 is 2024") << "AFDate_FormatEx('mm/dd/yyyy')" << "3/15/24" << "03/15/2024";
    QTest::newRow("yy 49 is 2049") << "AFDate_FormatEx('mm/dd/yyyy')" << "3/15/49" << "03/15/2049";
    QTest::newRow("yy 50 is 1950") << "AFDate_FormatEx('mm/dd/yyyy')" << "3/15/50" << "03/15/1950";
    QTest::newRow("table index 2") << "AFDate_Format(2)" << "3/15/2024" << "03/15/24";
    QTest::newRow("time") << "AFTime_Format(0)" << "14:25" << "14:25";
    // Formatting never empties a field because its date cannot be read: the text stays as typed.
    QTest::newRow("unreadable stays") << "AFDate_FormatEx('mm/dd/yyyy')" << "hello" << "hello";
}

void TestJSEngine::datesAndTwoDigitYears() {
    QFETCH(QString, script);
    QFETCH(QString, in);
    QFETCH(QString, out);
    JSEngine engine(nullptr);
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, script, in), out);
}

// Run with a German locale by the test "tst_jsengine_de": dates typed as the user writes them.
void TestJSEngine::datesInTheUsersLocale() {
    // The system locale is fixed when the process starts, so the test cannot switch it and skips
    // itself elsewhere.
    if (!QLocale::system().name().startsWith("de"))
        QSKIP("needs a German locale (LC_ALL=de_DE.UTF-8)");
    JSEngine engine(nullptr);
    // 15.03.2024 can be read with the day first only, as there is no month 15. The output still
    // follows the format of the script, month first.
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, "AFDate_FormatEx('mm/dd/yyyy')", "15.03.2024"), QString("03/15/2024"));
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, "AFDate_FormatEx('mm/dd/yyyy')", "15.03.24"), QString("03/15/2024"));
    bool rc = true;
    // The same date must also pass the keystroke check at commit, or the user could never enter
    // what the formatter is able to read.
    RunInEvent(engine, JET_FIELD_KEYSTROKE, "AFDate_KeystrokeEx('mm/dd/yyyy')", "15.03.2024", &rc, true);
    QVERIFY(rc);
}

void TestJSEngine::specialFormatsAndMasks_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("phone") << "AFSpecial_Format(2)" << "555 123 4567" << "(555) 123-4567";
    QTest::newRow("phone digits") << "AFSpecial_Format(2)" << "5551234567" << "(555) 123-4567";
    // The number of digits picks the pattern: ten digits get the area code in parentheses, seven
    // digits do without it.
    QTest::newRow("short phone") << "AFSpecial_Format(2)" << "1234567" << "123-4567";
    QTest::newRow("zip+4 short") << "AFSpecial_Format(1)" << "12345" << "12345";
    QTest::newRow("zip") << "AFSpecial_Format(0)" << "12345" << "12345";
    // An index without a format gives an empty text, unlike an unreadable date, which is kept.
    QTest::newRow("unknown") << "AFSpecial_Format(9)" << "12345" << "";
    QTest::newRow("ssn") << "AFSpecial_Format(3)" << "123 45 6789" << "123-45-6789";
}

void TestJSEngine::specialFormatsAndMasks() {
    QFETCH(QString, script);
    QFETCH(QString, in);
    QFETCH(QString, out);
    JSEngine engine(nullptr);
    QCOMPARE(RunInEvent(engine, JET_FIELD_FORMAT, script, in), out);

    // Typing against a mask: literals replace the typed character; a letter is refused.
    bool rc = true;
    // With 555 in the field the caret is at position 3, where the mask 999-9999 has its dash. The
    // typed 1 is therefore turned into "-", and the user's digit is not kept.
    QString change;
    RunInEvent(engine, JET_FIELD_KEYSTROKE, "AFSpecial_KeystrokeEx('999-9999')", "555", &rc, false, "1", 3, 3,
               &change);
    QVERIFY(rc);
    QCOMPARE(change, QString("-"));
    // Position 0 of the mask wants a digit. RunInEvent starts with an rc of true for every call,
    // so the false seen here comes from this script and not from an earlier one.
    RunInEvent(engine, JET_FIELD_KEYSTROKE, "AFSpecial_KeystrokeEx('999-9999')", "", &rc, false, "a", 0, 0);
    QVERIFY(!rc);
    // The value already has the 8 characters of the mask, so a further character at the end has no
    // place to go and is refused.
    RunInEvent(engine, JET_FIELD_KEYSTROKE, "AFSpecial_KeystrokeEx('999-9999')", "555-1234", &rc, false, "5", 8, 8);
    QVERIFY(!rc);
    // At commit the number has to be complete: nine digits are refused and ten, in the call below,
    // are accepted.
    RunInEvent(engine, JET_FIELD_KEYSTROKE, "AFSpecial_Keystroke(2)", "555123456", &rc, true);
    QVERIFY(!rc);
    RunInEvent(engine, JET_FIELD_KEYSTROKE, "AFSpecial_Keystroke(2)", "5551234567", &rc, true);
    QVERIFY(rc);
}

void TestJSEngine::numberReading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    // One letter between digits acts as the decimal mark, giving 12.34, while the run of three
    // letters in the next row leaves just the digits after it, 34.
    QTest::newRow("12a34") << "12a34" << 12.34;
    QTest::newRow("12abc34") << "12abc34" << 34.0;
    QTest::newRow("1,5") << "1,5" << 1.5;
    QTest::newRow("-3") << "-3" << -3.0;
    QTest::newRow("abc") << "abc" << 0.0;
    QTest::newRow("inf") << "inf" << 0.0;
    QTest::newRow("1e+3") << "1e+3" << 1000.0;
}

void TestJSEngine::numberReading() {
    QFETCH(QString, text);
    QFETCH(double, number);
    // The C++ reader and AFMakeNumber must agree on every row. The text is pasted between single
    // quotes for the script, so a row may not contain a quote or a backslash.
    QCOMPARE(PublicMethods::ParseStringToNumber(CFX_WideString::FromQString(text)), number);
    JSEngine engine(nullptr);
    QCOMPARE(engine.evaluate("AFMakeNumber('" + text + "')").toNumber(), number);
}

void TestJSEngine::mergeExtractAndMessages() {
    // The empty text counts as a number, which lets a field be cleared. As in the keystroke rows,
    // an exponent needs its sign and a minus may stand at the front but not between digits.
    QVERIFY(PublicMethods::IsNumber(QString("")));
    QVERIFY(PublicMethods::IsNumber(QString("-1,5")));
    QVERIFY(PublicMethods::IsNumber(QString("1e+5")));
    QVERIFY(!PublicMethods::IsNumber(QString("1e5")));
    QVERIFY(!PublicMethods::IsNumber(QString("1-2")));
    QVERIFY(!PublicMethods::IsNumber(QString("1.2.3")));
    QCOMPARE(PublicMethods::JSGetStringFromID(25617).ToQString(),
             QString("The value you are going to input is too long."));
    QVERIFY(PublicMethods::JSGetStringFromID(1).IsEmpty());

    JSEngine engine(nullptr);
    // A number that starts with a dot gets a leading 0 and the dot then splits it, so .5 yields
    // the two entries 0 and 5. Text without digits gives an empty array.
    QCOMPARE(engine.evaluate("AFExtractNums('.5 and 12').join('|')").toString(), QString("0|5|12"));
    QCOMPARE(engine.evaluate("AFExtractNums('abc').length").toInt(), 0);
    QCOMPARE(engine.evaluate("AFSimple('PRD', 3, 4)").toNumber(), 12.0);

    CFX_WideString value(L"abcd"), change(L"X");
    int selStart = 1, selEnd = 3;
    bool rc = true;
    // The selection's end is passed before its start. The characters from 1 up to but not
    // including 3, "bc", are replaced by the change: "a" + "X" + "d".
    engine.OnField_Keystroke(0, change, CFX_WideString(), true, false, selEnd, selStart, false, nullptr, value, false,
                             false, rc);
    // The merged text is kept in a script global, because the event's pointers are gone by the
    // time the next line reads it.
    Run(engine, "var merged = AFMergeChange(event);");
    QCOMPARE(engine.evaluate("merged").toString(), QString("aXd"));

    // Range checks: bounds pass, values outside fail, empty is not checked.
    for (auto [in, ok] : std::initializer_list<std::pair<const char*, bool>>{
             {"100", true}, {"0", true}, {"150", false}, {"-1", false}, {"", true}}) {
        // The flag is set to true anew for each value, so one refusal cannot carry over. The check
        // runs from 0 to 100 with both ends included.
        bool r = true;
        RunInEvent(engine, JET_FIELD_VALIDATE, "AFRange_Validate(true, 0, true, 100)", in, &r);
        QVERIFY2(r == ok, in);
    }
    // Caps: a huge decimal count does not make a huge text.
    QString huge = RunInEvent(engine, JET_FIELD_FORMAT, "AFNumber_Format(999999999,1,0,0,'',false)", "1");
    // The 2 stands for the digit 1 and the decimal point; the rest are decimals, cut down to the
    // limit.
    QCOMPARE(huge.size(), 2 + PublicMethods::kMaxDecimals);
}

void TestJSEngine::utilPrintf_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("out");
    QTest::newRow("d") << "util.printf('%d items', 3)" << "3 items";
    QTest::newRow("f") << "util.printf('%5.2f|', 3.14159)" << " 3.14|";
    QTest::newRow("s") << "util.printf('%s and %s', 'a', 'b')" << "a and b";
    QTest::newRow("x") << "util.printf('%x', 255)" << "ff";
    // A placeholder without an argument stays in the text as it was written.
    QTest::newRow("missing") << "util.printf('%d %d', 1)" << "1 %d";
    QTest::newRow("percent") << "util.printf('100%')" << "100%";
    QTest::newRow("comma") << "util.printf('%,2f', 3)" << "%,2f";
    // An undefined argument is skipped and uses up no placeholder, so 5 moves to the first %d and
    // the second is left without one.
    QTest::newRow("undefined dropped") << "util.printf('%d-%d', undefined, 5)" << "5-%d";
    // The width is limited to 1024 characters. The next row applies the same limit to the
    // decimals, and "1." in front of them makes 1026.
    QTest::newRow("width capped") << "util.printf('%999999999d', 1).length" << "1024";
    QTest::newRow("precision capped") << "util.printf('%.999999999f', 1).length" << "1026";
    QTest::newRow("printx phone") << "util.printx('(999) 999-9999', '5551234567')" << "(555) 123-4567";
    QTest::newRow("printx ssn") << "util.printx('999-99-9999', '123 45 6789')" << "123-45-6789";
    // The output stops when the source runs out of digits, and the dash that would come next is
    // not added.
    QTest::newRow("printx zip") << "util.printx('99999-9999', '12345')" << "12345";
    QTest::newRow("printx upper") << "util.printx('>AAA', 'abc')" << "ABC";
    QTest::newRow("printx rest") << "util.printx('*', 'anything')" << "anything";
    QTest::newRow("byte") << "util.byteToChar(65)" << "A";
    // The low eight bits are used: 321 is 256 + 65, and 65 is "A".
    QTest::newRow("byte low bits") << "util.byteToChar(321)" << "A";
    QTest::newRow("byte zero") << "util.byteToChar(0)" << "";
}

void TestJSEngine::utilPrintf() {
    QFETCH(QString, script);
    QFETCH(QString, out);
    JSEngine engine(nullptr);
    QCOMPARE(engine.evaluate(script).toString(), out);
}

void TestJSEngine::utilDatesAndBytes() {
    JSEngine engine(nullptr);
    // Months in a script Date count from 0, so 11 is December. The variable is global and stays
    // available to the evaluate calls that follow.
    engine.evaluate("var d = new Date(2024, 11, 31, 23, 59, 58);");
    QCOMPARE(engine.evaluate("util.printd(0, d)").toString(), QString("D:20241231235958"));
    QCOMPARE(engine.evaluate("util.printd('yyyy-mm-dd HH:MM', d)").toString(), QString("2024-12-31 23:59"));
    // MM are minutes and mm the month; h runs on a 12-hour clock, so hour 23 becomes 11 with pm.
    QCOMPARE(engine.evaluate("util.printd('h:MM tt', d)").toString(), QString("11:59 pm"));
    // A number without a format, or an argument that is not a date, gives an empty text and not an
    // exception.
    QCOMPARE(engine.evaluate("util.printd(7, d)").toString(), QString());
    QCOMPARE(engine.evaluate("util.printd(0, 'x')").toString(), QString());
    // The expected time is midnight in the local time zone, as scand reads a date without a time.
    // Built with QDateTime it holds in whatever zone the test runs.
    const double expected = QDateTime(QDate(2024, 3, 15), QTime(0, 0)).toMSecsSinceEpoch();
    QCOMPARE(engine.evaluate("util.scand('mm/dd/yyyy', '03/15/2024')").toNumber(), expected);
    QCOMPARE(engine.evaluate("util.scand('mm/dd/yyyy', '3-15-2024')").toNumber(), expected);
}

void TestJSEngine::colorConvertAndEqual_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("out");
    QTest::newRow("red to G") << "color.convert(color.red, 'G')" << "G,0.30000001192092896";
    // Red weighs 0.3 in gray. The long figure is 0.3 held as a float and then widened to the
    // double that scripts use.
    QTest::newRow("white RGB to CMYK") << "color.convert(['RGB',1,1,1], 'CMYK')" << "CMYK,0,0,0,0";
    QTest::newRow("black CMYK to RGB") << "color.convert(['CMYK',0,0,0,1], 'RGB')" << "RGB,0,0,0";
    QTest::newRow("gray to CMYK") << "color.convert(color.gray, 'CMYK')" << "CMYK,0,0,0,0.5";
    QTest::newRow("white to RGB") << "color.convert(color.white, 'RGB')" << "RGB,1,1,1";
    // A component above 1 is neither clamped nor weighted: the answer is 2, not 0.3 * 2 = 0.6.
    QTest::newRow("out of range") << "color.convert(['RGB',2,0,0], 'G')" << "G,2";
    // An unknown target gives the transparent color T, whereas an unknown source, in the next row,
    // gives black in the target space.
    QTest::newRow("unknown target") << "color.convert(color.red, 'XYZ')" << "T";
    QTest::newRow("unknown source") << "color.convert(['Lab',1,2,3], 'RGB')" << "RGB,0,0,0";
    QTest::newRow("equal arrays") << "color.equal(color.red, ['RGB', 1, 0, 0])" << "true";
    QTest::newRow("equal itself") << "color.equal(color.red, color.red)" << "true";
    QTest::newRow("equal across spaces") << "color.equal(color.white, ['RGB', 1, 1, 1])" << "true";
    QTest::newRow("not equal") << "color.equal(color.red, color.blue)" << "false";
    // Reading color.red twice yields the same array, so a script that changes an element sees its
    // change later on. The engine made for each row keeps this from leaking into the others.
    QTest::newRow("shared array") << "color.red[1] = 0.5; color.red[1]" << "0.5";
}

void TestJSEngine::colorConvertAndEqual() {
    QFETCH(QString, script);
    QFETCH(QString, out);
    JSEngine engine(nullptr);
    QCOMPARE(engine.evaluate(script).toString(), out);
}

// A keystroke script that sets a field value (inner calculation) must not write its rc into the
// calculation's storage, and pointers are cleared when the outermost run ends.
class Inner : public QObject {
    Q_OBJECT
public:
    explicit Inner(JSEngine* e) : engine(e) {}
    JSEngine* engine;
    CFX_WideString innerValue;
    bool innerRc = true;
public slots:
    // Runs while the script of an outer event is still active. The value and rc are members
    // because the event refers to them during the nested run and the test reads them afterwards.
    void calculate() {
        innerValue = L"inner";
        innerRc = true;
        engine->OnField_Calculate(nullptr, nullptr, innerValue, innerRc);
        CFX_WideString info;
        engine->RunScript(L"event.value = 'calc';", &info);
    }
};

void TestJSEngine::eventRecordRestoredAfterNestedRun() {
    JSEngine engine(nullptr);
    Inner inner(&engine);
    engine.globalObject().setProperty("inner", engine.newQObject(&inner));
    CFX_WideString value(L"outer"), change;
    int selStart = 0, selEnd = 0;
    bool rc = true;
    engine.OnField_Keystroke(0, change, CFX_WideString(), true, false, selEnd, selStart, false, nullptr, value, true,
                             false, rc);
    // The inner calculation comes first, so the two assignments after it show where the event
    // points once the nested run is over: they must land in the outer value and rc.
    Run(engine, "inner.calculate(); event.rc = false; event.value = 'typed';");
    QCOMPARE(inner.innerValue.ToQString(), QString("calc"));
    // Still true, although the outer script has set event.rc to false since; that write went to
    // the outer flag alone.
    QVERIFY(inner.innerRc);
    QVERIFY(!rc);
    QCOMPARE(value.ToQString(), QString("typed"));
    // A run without a set-up (a timer, the console) reads no pointer into the finished run.
    QCOMPARE(engine.GetEventHandler()->Value(), nullptr);
    // Without a set-up the assignments go to storage of the event itself: the script reads back
    // its own false, while the value of the finished keystroke stays "typed".
    QCOMPARE(Run(engine, "event.rc = false; event.value = 'x'; event.rc"), QString("It runs successfully. Result : false"));
    QVERIFY(!rc);
    QCOMPARE(value.ToQString(), QString("typed"));
}

void TestJSEngine::eventValueOutsideFieldEvents() {
    JSEngine engine(nullptr);
    engine.OnDoc_Open(nullptr, L"init");
    // One engine goes through four set-ups in a row here, so each must overwrite what the one
    // before left behind. The name given to OnDoc_Open appears as targetName.
    QCOMPARE(Run(engine, "[event.name, event.type, event.targetName, event.value, event.selStart].join('|')"),
             QString("It runs successfully. Result : Open|Doc|init||0"));
    engine.OnPage_Open(nullptr);
    // Joining turns both undefined and the empty string into nothing, so the strict comparison is
    // what proves that event.value is an empty string.
    QCOMPARE(Run(engine, "[event.name, event.type, event.value === ''].join('|')"),
             QString("It runs successfully. Result : Open|Page|true"));
    engine.OnField_MouseUp(false, false, nullptr);
    QCOMPARE(Run(engine, "[event.name, event.type, event.rc].join('|')"),
             QString("It runs successfully. Result : Mouse Up|Field|true"));
    engine.OnBookmark_MouseUp(nullptr);
    QCOMPARE(Run(engine, "[event.name, event.type].join('|')"), QString("It runs successfully. Result : Mouse Up|BookMark"));
}

void TestJSEngine::eventNamesAndTypesPerSetUp_data() {
    QTest::addColumn<int>("setUp");
    QTest::addColumn<QString>("out");  // name|type|value|selStart|rc
    // The position in this list is the case number in the switch of the test, from 0 to 21. A new
    // entry needs a case at the same place, and reordering one side means reordering the other.
    const char* const rows[] = {
        "Open|Doc||0|true",        "WillPrint|Doc||0|true", "DidPrint|Doc||0|true",  "WillSave|Doc||0|true",
        "DidSave|Doc||0|true",     "WillClose|Doc||0|true", "Open|Page||0|true",     "Close|Page||0|true",
        "InView|Page||0|true",     "OutView|Page||0|true",  "Mouse Down|Field||0|true", "Mouse Up|Field||0|true",
        "Mouse Enter|Field||0|true", "Mouse Exit|Field||0|true", "Focus|Field|v|0|true", "Blur|Field|v|0|true",
        "Keystroke|Field|v|2|true", "Validate|Field|v|0|true", "Calculate|Field|v|0|true", "Format|Field|v|0|true",
        "Mouse Up|BookMark||0|true", "Mouse Up|Link||0|true"};
    for (int i = 0; i < int(sizeof(rows) / sizeof(rows[0])); ++i)
        QTest::newRow(rows[i]) << i << QString(rows[i]);
}

// Every set-up: the event's name and type, a value only in field events, selStart only in
// keystrokes (the caller's 2 elsewhere reads 0), rc true until a script sets it.
void TestJSEngine::eventNamesAndTypesPerSetUp() {
    QFETCH(int, setUp);
    QFETCH(QString, out);
    JSEngine engine(nullptr);
    // Declared ahead of the switch so that the storage handed to a set-up is still there when the
    // script runs below.
    CFX_WideString value(L"v"), change;
    int selStart = 2, selEnd = 2;
    bool rc = true;
    switch (setUp) {
        case 0: engine.OnDoc_Open(nullptr, L"init"); break;
        case 1: engine.OnDoc_WillPrint(nullptr); break;
        case 2: engine.OnDoc_DidPrint(nullptr); break;
        case 3: engine.OnDoc_WillSave(nullptr); break;
        case 4: engine.OnDoc_DidSave(nullptr); break;
        case 5: engine.OnDoc_WillClose(nullptr); break;
        case 6: engine.OnPage_Open(nullptr); break;
        case 7: engine.OnPage_Close(nullptr); break;
        case 8: engine.OnPage_InView(nullptr); break;
        case 9: engine.OnPage_OutView(nullptr); break;
        case 10: engine.OnField_MouseDown(false, false, nullptr); break;
        case 11: engine.OnField_MouseUp(false, false, nullptr); break;
        case 12: engine.OnField_MouseEnter(false, false, nullptr); break;
        case 13: engine.OnField_MouseExit(false, false, nullptr); break;
        case 14: engine.OnField_Focus(false, false, nullptr, value); break;
        case 15: engine.OnField_Blur(false, false, nullptr, value); break;
        case 16:
            engine.OnField_Keystroke(0, change, CFX_WideString(), true, false, selEnd, selStart, false, nullptr, value,
                                     false, false, rc);
            break;
        case 17: engine.OnField_Validate(change, CFX_WideString(), true, false, false, nullptr, value, rc); break;
        case 18: engine.OnField_Calculate(nullptr, nullptr, value, rc); break;
        case 19: engine.OnField_Format(0, nullptr, value, true, rc); break;
        case 20: engine.OnBookmark_MouseUp(nullptr); break;
        case 21: engine.OnLink_MouseUp(nullptr); break;
    }
    QCOMPARE(Run(engine, "[event.name, event.type, event.value, event.selStart, event.rc].join('|')"),
             "It runs successfully. Result : " + out);
}

void TestJSEngine::watchdogStopsRunawayScript() {
    // Set before the engine is made and put back at the end, because later tests in this process
    // share the limit.
    JSEngine::SetTimeLimitMs(300);
    JSEngine engine(nullptr);
    bool ok = true;
    QElapsedTimer clock;
    clock.start();
    // The script tries to catch its own interruption. If the stop were an ordinary exception, the
    // catch block would swallow it and the run would end normally with 'caught'.
    QString info = Run(engine, "try { while (true) {} } catch (e) {} 'caught'", &ok);
    QVERIFY(!ok);
    QCOMPARE(info, QString("The script was stopped: it ran longer than 0.3 seconds."));
    // The bound is far above 0.3 seconds on purpose: it has to catch a hang without failing on a
    // slow or busy machine.
    QVERIFY(clock.elapsed() < 60000);
    // The next run has its own budget.
    QCOMPARE(Run(engine, "1"), QString("It runs successfully. Result : 1"));
    JSEngine::SetTimeLimitMs(5000);
}

void TestJSEngine::timersOnceRepeatAndSelfClear() {
    JSEngine engine(nullptr);
    // The timer object is kept in the global t, so the repeated script can clear its own timer
    // while it is being run by it. This happens in the third round.
    Run(engine, "var once = 0, many = 0; app.setTimeOut('once++', 0);"
                "var t = app.setInterval('many++; if (many == 3) app.clearInterval(t);', 0);");
    // Timers fire from the event loop, which this macro keeps running while it waits; a plain
    // comparison would see many still at 0.
    QTRY_COMPARE_WITH_TIMEOUT(engine.evaluate("many").toInt(), 3, 60000);
    QCOMPARE(engine.evaluate("once").toInt(), 1);
    // Both timers must be gone from the engine's count: the one-shot after firing, the repeating
    // one after clearing itself.
    QTRY_COMPARE_WITH_TIMEOUT(engine.TimerCount(), 0, 60000);
    // Gives a timer that wrongly survived the chance to fire before the counters are read again.
    QTest::qWait(20);
    QCOMPARE(engine.evaluate("once").toInt(), 1);
    QCOMPARE(engine.evaluate("many").toInt(), 3);
    // Clearing something that is no live timer changes nothing.
    QCOMPARE(Run(engine, "app.clearTimeOut({}); app.clearInterval(null); 1"), QString("It runs successfully. Result : 1"));
}

// Supplies main with an application object, which the timers need for their event loop. The moc
// include below is required because classes with Q_OBJECT are defined in this source file and not
// in a header.
QTEST_MAIN(TestJSEngine)
#include "tst_jsengine.moc"
