/*
 * Checks the title, text, icon and parent of the message boxes the helpers show. Those calls block
 * until the box is closed, so each test first arms CloseWhenShown(), which records the box from
 * inside its event loop and then accepts it.
 */
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "app/util/messagebox.h"

class TestMessageBox : public QObject {
    Q_OBJECT
private slots:
    void messageBox();
    void warningMessageBox();

private:
    // Closes the modal box once it shows, after noting what it looked like.
    void CloseWhenShown(QMessageBox::Icon* icon,
                        QString* title,
                        QString* text,
                        Qt::WindowFlags* flags,
                        QWidget** parent) {
        // The timer fires only once an event loop runs, which here is the box's own. If no box is
        // active yet, it arms itself again. The captured pointers refer to locals of the test,
        // which stay valid while the Show call blocks.
        QTimer::singleShot(0, this, [=] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                CloseWhenShown(icon, title, text, flags, parent);
                return;
            }
            *icon = box->icon();
            *title = box->windowTitle();
            *text = box->text();
            *flags = box->windowFlags();
            *parent = box->parentWidget();
            // Comes last, since the box may be gone once it is accepted.
            box->accept();
        });
    }
};

void TestMessageBox::messageBox() {
    // Icon and parent start with values other than the expected ones, so the checks pass only if
    // the box was really recorded.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QString title, text;
    Qt::WindowFlags flags;
    QWidget notTheParent;
    QWidget* parent = &notTheParent;
    CloseWhenShown(&icon, &title, &text, &flags, &parent);
    ShowMessageBox(QStringLiteral("Saved."));
    QCOMPARE(title, QStringLiteral("Pardeel"));
    QCOMPARE(text, QStringLiteral("Saved."));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QVERIFY(!parent);
}

void TestMessageBox::warningMessageBox() {
    QWidget window;
    window.show();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    Qt::WindowFlags flags;
    QWidget* parent = nullptr;
    CloseWhenShown(&icon, &title, &text, &flags, &parent);
    ShowWarningMessageBox(QStringLiteral("Careful."), &window);
    QCOMPARE(title, QStringLiteral("Pardeel"));
    QCOMPARE(text, QStringLiteral("Careful."));
    QCOMPARE(icon, QMessageBox::Warning);
    // A warning must also stay above other windows.
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QCOMPARE(parent, &window);
    // The box is gone once the call returns.
    QVERIFY(window.findChildren<QMessageBox*>().isEmpty());
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
