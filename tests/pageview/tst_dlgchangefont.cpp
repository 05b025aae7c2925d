// Change-font dialog: the preselected font comes back on accept, the two options are written
// only when they changed, and Cancel changes nothing.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "pageview/dlgchangefont.h"

namespace {

// Each record has its own filePath, so a test can tell by the path alone which font came back from
// the dialog.
QList<sys_font_list_t> Catalogue() {
    QList<sys_font_list_t> list;
    const char* names[] = {"LiberationSans-Regular", "LiberationSerif-Regular", "LiberationMono-Regular"};
    const char* families[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
    for (int i = 0; i < 3; ++i) {
        sys_font_list_t record;
        record.filePath = QStringLiteral("/usr/share/fonts/truetype/liberation2/%1.ttf").arg(names[i]);
        record.family = families[i];
        record.displayName = families[i];
        record.objectNumber = -1;
        list << record;
    }
    return list;
}

// Looks buttons up by role, not by caption, so a test can check the caption separately. Gives the
// first button with that role, or null when there is none or it is not a QPushButton.
QPushButton* ButtonOf(DlgChangeFont& dialog, QDialogButtonBox::ButtonRole role) {
    for (QAbstractButton* b : dialog.ButtonBox()->buttons())
        if (dialog.ButtonBox()->buttonRole(b) == role)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

}  // namespace

class TestDlgChangeFont : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterSysFontMetaType(); }

    void acceptReturnsThePreselectedFont() {
        const QList<sys_font_list_t> fonts = Catalogue();
        DlgChangeFont dialog;
        // The dialog gets a pointer to the list. The list is declared before the dialog and so
        // outlives it, whether or not the dialog keeps the pointer.
        dialog.FillFonts(&fonts);
        QVERIFY(dialog.FontCombo()->count() >= 3);
        dialog.SelectFont(nullptr, fonts[1].filePath);
        dialog.SetCurrentFontText(QStringLiteral("Helvetica Bold"));
        QPushButton* change = ButtonOf(dialog, QDialogButtonBox::AcceptRole);
        QVERIFY(change);
        QCOMPARE(change->text(), QStringLiteral("Change"));
        // click() emits its signal synchronously, so the result can be read on the next line
        // without an event loop.
        change->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetSelectedFont().filePath, fonts[1].filePath);
        // Neither option box was touched, so there is nothing to write, although the dialog was
        // accepted.
        QVERIFY(!dialog.SaveOptions());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Change Font"));
    }

    void optionsWrittenOnlyWhenChanged() {
        GlobalSettings* settings = GlobalSettings::Instance();
        const bool exact = GlobalSettings::GetChangeFontExact(settings);
        const bool change = GlobalSettings::GetChangeFont(settings);
        {
            DlgChangeFont dialog;
            QCOMPARE(dialog.ChangeFontBox()->isChecked(), change);
            // Two clicks bring the box back to where it started. SaveOptions must therefore
            // compare values and not count a click as a change.
            dialog.ExactMatchBox()->click();
            dialog.ExactMatchBox()->click();
            QVERIFY(!dialog.SaveOptions());
            QCOMPARE(GlobalSettings::GetChangeFontExact(settings), exact);
        }
        {
            // A fresh dialog takes its starting state from the stored settings, so a single click
            // is a real change.
            DlgChangeFont dialog;
            dialog.ExactMatchBox()->click();
            QVERIFY(dialog.SaveOptions());
            QCOMPARE(GlobalSettings::GetChangeFontExact(settings), !exact);
            QCOMPARE(GlobalSettings::GetChangeFont(settings), change);
        }
        // The settings object is shared by the tests, so the value found at the start is put back.
        GlobalSettings::SetChangeFontExact(settings, exact);
    }

    void cancelChangesNothing() {
        GlobalSettings* settings = GlobalSettings::Instance();
        const bool exact = GlobalSettings::GetChangeFontExact(settings);
        const QList<sys_font_list_t> fonts = Catalogue();
        DlgChangeFont dialog;
        dialog.FillFonts(&fonts);
        dialog.SelectFont(nullptr, fonts[0].filePath);
        // The box is toggled before the rejection, so there is a pending change that Cancel has to
        // drop.
        dialog.ExactMatchBox()->click();
        ButtonOf(dialog, QDialogButtonBox::RejectRole)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(GlobalSettings::GetChangeFontExact(settings), exact);
    }
};

QTEST_MAIN(TestDlgChangeFont)
#include "tst_dlgchangefont.moc"
