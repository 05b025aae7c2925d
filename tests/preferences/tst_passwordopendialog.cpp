// The open-password dialog: no empty password, Cancel clears, the field hides and has focus.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "preferences/passwordopendialog.h"

// Drives PasswordOpenDialog in two ways. The first test shows it without a modal loop, clicks OK
// with nothing typed and expects it to stay open; the second types from a timer while exec runs,
// then compares the result code and Password().
class TestPasswordOpenDialog : public QObject {
    Q_OBJECT
private slots:
    void emptyPasswordKeepsDialogOpen() {
        PasswordOpenDialog dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.LineEdit()->echoMode(), QLineEdit::Password);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.LineEdit()->hasFocus(), 60000);
        dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(dialog.isVisible());
        // Rejected is 0, which is also the result of a dialog not yet finished, so this only
        // counts together with the visibility check.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void okAndCancel_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("password");
        QTest::newRow("ok") << true << int(QDialog::Accepted) << "s3cr\xc3\xa9t";
        QTest::newRow("cancel") << false << int(QDialog::Rejected) << "";
    }
    void okAndCancel() {
        QFETCH(bool, ok);
        QFETCH(int, result);
        QFETCH(QString, password);
        PasswordOpenDialog dialog(nullptr);
        dialog.SetFileName(QStringLiteral("/tmp/<b>x</b>.pdf"));
        // exec blocks until the dialog closes, so the typing is queued first; the zero timer fires
        // once exec's event loop runs.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClicks(dialog.LineEdit(), QStringLiteral("s3cr"));
            dialog.LineEdit()->insert(QString::fromUtf8("\xc3\xa9t"));
            dialog.ButtonBox()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(dialog.Password(), password);
    }
};

QTEST_MAIN(TestPasswordOpenDialog)
#include "tst_passwordopendialog.moc"
