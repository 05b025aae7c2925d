/*
 * Checks several small widgets: a waiting spinner, a check box with a value, a combo box with a
 * read-only line edit, a styled button and a colour entry with a dot. Each test builds its own
 * widgets, so no state passes between them. The spinner tests call rotate() themselves instead of
 * waiting for its timer, which makes the counter predictable. Most expected values are worked out
 * from the settings, such as the timer interval from the line count and speed.
 */
#include <QAbstractItemView>
#include <QSignalSpy>
#include <QtTest>

#include "app/widgets/customcombobox.h"
#include "app/widgets/messageboardrightbutton.h"
#include "app/widgets/qextcheckbox.h"
#include "app/widgets/qimagelabel.h"
#include "app/widgets/waitingspinnerwidget.h"

class TestSmallWidgets : public QObject {
    Q_OBJECT
private slots:
    void spinnerDefaults() {
        WaitingSpinnerWidget spinner(nullptr, true, true);
        QCOMPARE(spinner.size(), QSize(40, 40));
        QCOMPARE(spinner.TimerInterval(), 31);
        QVERIFY(spinner.isHidden());
        QVERIFY(!spinner.IsSpinning());
        // The dialogs' settings.
        spinner.SetNumberOfLines(18);
        spinner.SetLineLength(20);
        spinner.SetRevolutionsPerSecond(1);
        // One turn per second over 18 lines: 1000 / 18 = 55.6 ms, cut to 55.
        QCOMPARE(spinner.TimerInterval(), 55);
        QCOMPARE(spinner.size(), QSize(60, 60));
        // Zero lines or speed keep the interval in force.
        spinner.SetRevolutionsPerSecond(0);
        // The interval divides by lines times speed, so a zero in either would leave nothing to
        // divide by.
        spinner.SetNumberOfLines(0);
        QCOMPARE(spinner.TimerInterval(), 55);
    }

    void spinnerRoundnessClamped_data() {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        // Roundness is a percentage and is clamped to 0 and 100 at both ends, not rejected.
        QTest::newRow("-5") << -5.0 << 0.0;
        QTest::newRow("250") << 250.0 << 100.0;
        QTest::newRow("70") << 70.0 << 70.0;
    }
    void spinnerRoundnessClamped() {
        QFETCH(double, given);
        QFETCH(double, stored);
        WaitingSpinnerWidget spinner(nullptr, false, false);
        spinner.SetRoundness(given);
        QCOMPARE(spinner.Roundness(), stored);
    }

    void spinnerTrail() {
        WaitingSpinnerWidget spinner(nullptr, false, false);
        // Distance 0 is the leading line, which is fully opaque; larger distances lie further back
        // in the trail.
        QCOMPARE(spinner.LineColorAt(0).alphaF(), 1.0);
        // Threshold 16: each of the sixteen lines behind loses 1/17 of the gap.
        const double m = M_PI / 100;
        // m is the lowest opacity, about 0.031. One step costs (1 - 0.031) / 17 = 0.057, so the
        // first line behind has about 0.943. The tolerance absorbs the rounding of QColor's
        // integer alpha.
        QVERIFY(qAbs(spinner.LineColorAt(1).alphaF() - (1 - (1 - m) / 17)) < 0.005);
        // Seventeen steps use up the whole gap, and lines further back stay at the minimum instead
        // of dropping below it.
        QVERIFY(qAbs(spinner.LineColorAt(17).alphaF() - m) < 0.005);
        QVERIFY(qAbs(spinner.LineColorAt(19).alphaF() - m) < 0.005);
    }

    void spinnerStartStop() {
        QWidget parent;
        parent.resize(200, 100);
        // Owned by the parent, which deletes it at the end of the test.
        auto* spinner = new WaitingSpinnerWidget(&parent, true, true);
        spinner->start();
        QVERIFY(spinner->IsSpinning());
        QVERIFY(!parent.isEnabled());
        // Centred in the parent: (200 - 40) / 2 = 80 and (100 - 40) / 2 = 30.
        QCOMPARE(spinner->pos(), QPoint(80, 30));
        spinner->rotate();
        spinner->rotate();
        spinner->start();  // running: the counter goes on
        QCOMPARE(spinner->CurrentCounter(), 2);
        spinner->stop();
        QVERIFY(parent.isEnabled());
        QCOMPARE(spinner->CurrentCounter(), 0);
        // Disabled by hand while the spinner is already stopped, to see what a second stop() does
        // to the parent.
        parent.setEnabled(false);
        spinner->rotate();
        spinner->stop();  // stopped: re-enables the parent, the counter stays
        QVERIFY(parent.isEnabled());
        QCOMPARE(spinner->CurrentCounter(), 1);
        // Fewer lines than the counter: reset at once, and painting is safe.
        spinner->rotate();
        // The counter stands at 2 here, while a single line leaves 0 as the one valid position.
        spinner->SetNumberOfLines(1);
        QCOMPARE(spinner->CurrentCounter(), 0);
        spinner->grab();
    }

    void spinnerWithoutParent() {
        // Centring and disabling are both asked for, but there is no parent to apply them to, so
        // start() must leave the position alone.
        WaitingSpinnerWidget spinner(nullptr, true, true);
        spinner.move(5, 6);
        spinner.start();
        QCOMPARE(spinner.pos(), QPoint(5, 6));
        spinner.stop();
    }

    void extCheckBox() {
        QExtCheckBox box("English", "eng");
        QCOMPARE(box.text(), QString("English"));
        QCOMPARE(box.Value(), QString("eng"));
    }

    void readOnlyComboOpensOnLeftRelease() {
        CustomComboBox combo;
        combo.addItems({"a", "b"});
        combo.UseReadOnlyLineEdit();
        QVERIFY(combo.isEditable());
        QVERIFY(combo.lineEdit()->isReadOnly());
        // Watches the line edit's own signal. An editable combo box hands clicks on its text to
        // the line edit, so the line edit has to ask for the popup.
        QSignalSpy popups(combo.ReadOnlyLineEdit(), &CustomLineEdit::showPopup);
        combo.show();
        // The right button goes first, while the popup is still closed, so that a wrong opening
        // would be counted.
        QTest::mouseClick(combo.lineEdit(), Qt::RightButton);
        QCOMPARE(popups.size(), 0);
        QTest::mouseClick(combo.lineEdit(), Qt::LeftButton);
        QCOMPARE(popups.size(), 1);
        QVERIFY(combo.view()->isVisible());
        combo.hidePopup();
    }

    void popupAsWideAsWidestEntry() {
        CustomComboBox combo;
        combo.addItem("x");
        // Far wider than the 60 pixels the box is given below, so the popup cannot fit by chance.
        combo.addItem(QString(80, QLatin1Char('W')));
        combo.resize(60, combo.sizeHint().height());
        combo.show();
        combo.showPopup();
        QVERIFY(combo.view()->width() >= combo.view()->sizeHintForColumn(0));
        QVERIFY(combo.view()->width() > combo.width());
        combo.hidePopup();
    }

    void messageBoardButton() {
        MessageBoardRightButton button;
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        QCOMPARE(button.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        // Only the beginning and the end of the style sheet are fixed here; the rules between them
        // can change without failing the test.
        QVERIFY(
            button.styleSheet().startsWith("QPushButton {background: #fcfaf3; border: 1px solid #a19c8f;"));
        QVERIFY(button.styleSheet().endsWith(
            "QPushButton:hover {background: #e2dcca; border: 1px solid #a19c8f; border-radius: 4px;}"));
    }

    void imageLabel() {
        QImageLabel label(nullptr, "Red", Qt::red);
        // The offset doubles from 144 dpi upwards.
        QCOMPARE(label.CheckOffset(), label.logicalDpiX() >= 144 ? 14 : 7);
        const QImage& dot = label.DotImage();
        QCOMPARE(dot.size(), QSize(48, 48));
        QCOMPARE(dot.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(dot.pixelColor(24, 24), QColor(Qt::red));
        // Near the corner the image is fully transparent, so the colour fills a dot and not the
        // whole square.
        QCOMPARE(dot.pixelColor(2, 2).alpha(), 0);
        QSignalSpy clicks(&label, &QImageLabel::Click);
        label.click();
        QVERIFY(label.isChecked());
        // An ordinary checkable button would be unchecked by this second click.
        label.click();  // a checked entry stays checked and reports again
        QVERIFY(label.isChecked());
        QCOMPARE(clicks.size(), 2);
        QCOMPARE(clicks.at(1).at(0).value<QColor>(), QColor(Qt::red));
        label.SetColor(Qt::blue);
        // The new colour must reach the image at once, without a repaint in between.
        QCOMPARE(label.DotImage().pixelColor(24, 24), QColor(Qt::blue));
        label.grab();
    }
};

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
