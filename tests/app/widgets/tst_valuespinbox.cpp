/*
 * Checks what the spin boxes announce and when, how they turn numbers into text, and what the font
 * size box accepts as input. The event rows are small scripts: Run plays each step against a box,
 * logs its signals as letters and returns the log for comparison. Steps by the owner go through a
 * setter callback, steps by the user through key and focus events. The rows together describe one
 * rule: a commit announces a value when it differs from the one the owner last set, and an arrow
 * step announces in any case.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "app/widgets/valuespinbox.h"

namespace {

// Opens protected stepping to the tests.
class SteppableDouble : public DoubleSpinBox {
public:
    using DoubleSpinBox::DoubleSpinBox;
    using DoubleSpinBox::stepBy;
};
// The using declarations only widen access and inherit the constructors, so the tests run the real
// stepping code.
class SteppableInt : public SpinBox {
public:
    using SpinBox::SpinBox;
    using SpinBox::stepBy;
};

// Prints at most six significant digits. That is enough for the largest value used, 100000; a
// million would come out as "1e+06".
QString Num(double v) { return QString::number(v); }

void Focus(QWidget* w, Qt::FocusReason reason)
{
    // Delivered directly to the box, so neither a visible window nor real focus is needed. The box
    // sees just the loss of focus and its reason.
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(w, &out);
}

void Type(QAbstractSpinBox* box, const QString& text)
{
    // Selecting first makes the typed text replace the old one instead of being inserted into it.
    // The line edit is looked up as a child because the accessor of QAbstractSpinBox is protected.
    box->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(box, text);
}

// Runs a space-separated script of user and owner actions against a box and returns what it
// announced, in order.
template <typename Box>
QString Run(Box* box, const QString& script, const std::function<void(double)>& set)
{
    QStringList log;
    // These lambdas refer to the local log and stay connected, so the box must not emit anything
    // after Run has returned.
    QObject::connect(box, &Box::Changed, [&](double v) { log << "C:" + Num(v); });
    QObject::connect(box, &Box::Finished, [&] { log << "F"; });
    // The generic parameter takes whichever number type the signal of each box carries.
    QObject::connect(box, &Box::EnterPressed, [&](auto v) { log << "E:" + Num(v); });
    for (const QString& op : script.split(' ', Qt::SkipEmptyParts)) {
        // Everything after the first colon, or an empty string for a step such as "ret". A step
        // that matches no branch below is passed over silently, so a misspelt one does not fail by
        // itself.
        const QString arg = op.section(':', 1);
        if (op.startsWith("set:"))
            set(arg.toDouble());
        else if (op.startsWith("type:"))
            Type(box, arg);
        else if (op == "ret")
            QTest::keyClick(box, Qt::Key_Return);
        else if (op == "mouseout")
            Focus(box, Qt::MouseFocusReason);
        else if (op == "tabout")
            Focus(box, Qt::TabFocusReason);
        else if (op.startsWith("step:"))
            box->stepBy(arg.toInt());
    }
    return log.join(' ');
}

} // namespace

class TestValueSpinBox : public QObject {
    Q_OBJECT
private slots:
    void events_data()
    {
        QTest::addColumn<bool>("integer");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("announced");
        // Loading a value is silent, and so is leaving the box without having edited it.
        QTest::newRow("load then leave") << false << "set:7.25 tabout" << "";
        // The "O" stands for FocusOut, which is reported when the mouse takes the focus away but
        // not for Tab.
        QTest::newRow("load then mouse away") << false << "set:7.25 mouseout" << "O";
        // Return is reported even if nothing changed, but without a change announcement.
        QTest::newRow("same value, Return") << false << "set:3 type:3 ret" << "E:3";
        // The value counts as new until the owner sets it, so leaving the box announces 4.5 a
        // second time. In the next row the owner sets 4.5 in between, and leaving is silent.
        QTest::newRow("new value, Return, leave") << false << "set:3 type:4.5 ret tabout"
                                                  << "E:4.5 C:4.5 F C:4.5 F";
        QTest::newRow("owner re-commits") << false << "set:3 type:4.5 ret set:4.5 tabout" << "E:4.5 C:4.5 F";
        QTest::newRow("typed then leave") << false << "set:1 type:2 tabout" << "C:2 F";
        // The value cannot rise any further, yet the step is announced all the same.
        QTest::newRow("arrow at maximum") << false << "set:100000 step:1" << "C:100000 F";
        QTest::newRow("arrow down") << false << "set:10 step:-1" << "C:9 F";
        QTest::newRow("int same value") << true << "set:5 type:5 ret" << "E:5";
        QTest::newRow("int new value") << true << "set:5 type:7 ret tabout" << "E:7 C:7 F C:7 F";
        // The owner asked for 150 and the box holds 100. Return compares the two and reports the
        // clamped value as a change.
        QTest::newRow("int clamped load") << true << "set:150 ret" << "E:100 C:100 F";
        QTest::newRow("int arrow at maximum") << true << "set:100 step:1" << "C:100 F";
    }
    void events()
    {
        QFETCH(bool, integer);
        QFETCH(QString, script);
        QFETCH(QString, announced);
        QString got;
        if (integer) {
            SteppableInt box;
            box.setRange(0, 100);
            got = Run(&box, script, [&](double v) { box.SetValue(int(v)); });
        } else {
            SteppableDouble box;
            // Focus reports are gathered apart and appended at the end, so an "O" does not show
            // its order among the other letters.
            QStringList focus;
            connect(&box, &DoubleSpinBox::FocusOut, [&] { focus << "O"; });
            got = Run(&box, script, [&](double v) { box.SetValue(v); });
            // Trimming removes the leading space that joining leaves when Run logged nothing.
            got = (QStringList{got} + focus).join(' ').trimmed();
        }
        QCOMPARE(got, announced);
    }

    void setValueReportsStoredValue()
    {
        DoubleSpinBox box;
        box.setDecimals(2);
        // The return value is what the box holds after rounding to its decimals or, in the next
        // line, after clamping to its maximum.
        QCOMPARE(box.SetValue(1.234), 1.23);
        QCOMPARE(box.SetValue(1e9), 100000.0);
    }

    void roundedHalvesUp_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<int>("shown");
        QTest::newRow("2.5") << 2.5 << 3;
        // Halves go up, not away from zero: -2.5 becomes -2, where std::round would give -3.
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("7.49") << 7.49 << 7;
    }
    void roundedHalvesUp()
    {
        QFETCH(double, given);
        QFETCH(int, shown);
        SpinBox box;
        box.setRange(-100, 100);
        box.SetValueRounded(given);
        QCOMPARE(box.value(), shown);
        QSignalSpy changed(&box, &SpinBox::Changed);
        // Calls the commit directly. Rounding 2.5 to 3 on load must not look like an edit by the
        // user, unlike the clamped load in the event table.
        box.EditingFinished();
        QCOMPARE(changed.count(), 0);
    }

    void textFromValue_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "C" << 5 << 0.0 << "0";
        // The sign of a negative zero must not be shown as "-0".
        QTest::newRow("negative zero") << "C" << 5 << -0.0 << "0";
        QTest::newRow("1.1") << "C" << 5 << 1.1 << "1.1";
        QTest::newRow("2") << "C" << 5 << 2.0 << "2";
        QTest::newRow("12.5") << "C" << 5 << 12.5 << "12.5";
        // Trailing zeros may be cut only behind a decimal point; otherwise 100 would shrink to
        // "1".
        QTest::newRow("no point keeps zeros") << "C" << 0 << 100.0 << "100";
        // The comma here groups thousands and must not be taken for the decimal sign, as it is in
        // the next row.
        QTest::newRow("group separator") << "en_US" << 5 << 12345.0 << "12,345";
        QTest::newRow("comma point") << "de_DE" << 3 << 12.5 << "12,5";
    }
    void textFromValue()
    {
        QFETCH(QString, locale);
        QFETCH(int, decimals);
        QFETCH(double, value);
        QFETCH(QString, text);
        DoubleSpinBox box;
        box.setLocale(QLocale(locale));
        box.setDecimals(decimals);
        QCOMPARE(box.textFromValue(value), text);
    }

    void fontSizeValidate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::newRow("12.5") << "C" << "12.5" << int(QValidator::Acceptable);
        QTest::newRow("12") << "C" << "12" << int(QValidator::Acceptable);
        // An empty field is acceptable and not merely an intermediate state.
        QTest::newRow("empty") << "C" << "" << int(QValidator::Acceptable);
        // One decimal is the limit for font sizes.
        QTest::newRow("two decimals") << "C" << "12.55" << int(QValidator::Invalid);
        QTest::newRow("sign") << "C" << "-3" << int(QValidator::Invalid);
        // The decimal sign must be the one of the box's own locale; the last row is the reverse
        // case.
        QTest::newRow("comma in C") << "C" << "12,5" << int(QValidator::Invalid);
        QTest::newRow("comma locale") << "de_DE" << "12,5" << int(QValidator::Acceptable);
        QTest::newRow("point in comma locale") << "de_DE" << "12.5" << int(QValidator::Invalid);
    }
    void fontSizeValidate()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(int, state);
        FontSizeSpinBox box;
        box.setLocale(QLocale(locale));
        // validate() takes the text and the cursor position by reference, so both have to be
        // variables.
        int pos = 0;
        QCOMPARE(int(box.validate(text, pos)), state);
    }

    void fontSizeAutoAndTyping()
    {
        FontSizeSpinBox box;
        box.setLocale(QLocale::c());
        // A size of 0.5 is shown as a word and not as a number.
        box.SetValue(0.5);
        QCOMPARE(box.text(), QStringLiteral("Auto"));
        QCOMPARE(box.maximum(), 1024.0);
        QSignalSpy changed(&box, &DoubleSpinBox::Changed);
        // Each key passes through validate(), so the half-typed "12." has to be let in as well.
        // The single Changed counted below shows that typing announces nothing before Return.
        Type(&box, "12.5");
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toDouble(), 12.5);

        // A comma locale takes "12,5" as typed.
        FontSizeSpinBox comma;
        comma.setLocale(QLocale("de_DE"));
        comma.SetValue(10);
        Type(&comma, "12,5");
        QTest::keyClick(&comma, Qt::Key_Return);
        QCOMPARE(comma.value(), 12.5);
    }
};

QTEST_MAIN(TestValueSpinBox)
#include "tst_valuespinbox.moc"
