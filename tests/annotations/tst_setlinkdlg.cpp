// The link destination picker: each choice reported once, the zoom choice remembered only by
// Set Link, and the window centred whenever it shows.
#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "annotations/setlinkdlg.h"
#include "app/settings/globalsettings.h"

class TestSetLinkDlg : public QObject {
    Q_OBJECT
private slots:
    void choices_data() {
        // The result column is the number the signal carries; the stored column tells whether the
        // ticked zoom box outlives the dialog.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("stored");
        QTest::newRow("set link") << "pushButton_set" << 1 << true;
        QTest::newRow("custom") << "pushButton_custom" << 2 << false;
        QTest::newRow("cancel") << "pushButton_cancel" << 0 << false;
    }
    void choices() {
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(bool, stored);
        // Starting from a stored false means that a true read later can come only from the tick
        // made below.
        GlobalSettings::SetSetCurrentZoom(GlobalSettings::Instance(), false);
        SetLinkDlg dialog;
        QVERIFY(!dialog.IsCurrentZoom());
        dialog.show();
        dialog.findChild<QCheckBox*>("checkBox_zoom")->setChecked(true);
        QSignalSpy spy(&dialog, &LinkPicker::CloseSetLinkDlg);
        dialog.findChild<QPushButton*>(button)->click();
        // The caller closes the window after the choice: no second report.
        dialog.close();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), result);
        QCOMPARE(GlobalSettings::GetSetCurrentZoom(GlobalSettings::Instance()), stored);
        // A second dialog shows that the setting is read back when a dialog is made, not just
        // written.
        SetLinkDlg next;
        QCOMPARE(next.IsCurrentZoom(), stored);
    }

    void closingReportsZeroOnce() {
        SetLinkDlg dialog;
        dialog.show();
        QSignalSpy spy(&dialog, &LinkPicker::CloseSetLinkDlg);
        // Closing without a button counts as a cancel and reports 0. The second close finds the
        // window already hidden and must add no report.
        dialog.close();
        dialog.close();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), 0);
    }

    void centredWhenShown() {
        SetLinkDlg dialog;
        dialog.show();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // One pixel of slack is allowed because QRect::center() rounds, so an odd and an even
        // width can differ by one.
        QVERIFY(qAbs(dialog.geometry().center().x() - screen.center().x()) <= 1);
        dialog.hide();
        // The window is moved to the corner while hidden, so the check passes only if each show
        // centres it again, not just the first.
        dialog.move(0, 0);
        dialog.show();
        QVERIFY(qAbs(dialog.geometry().center().x() - screen.center().x()) <= 1);
    }
};

QTEST_MAIN(TestSetLinkDlg)
#include "tst_setlinkdlg.moc"
