// The redaction look panel: its defaults, the automatic size, the one-of-three alignment and a
// cancelled dialog that stores nothing.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "annotations/redactiondlg.h"
#include "app/settings/globalsettings.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"

class TestRedactionDlg : public QObject {
    Q_OBJECT

    template <class T>
    static T* Child(QWidget* w, const char* name) {
        // The names passed in are widget object names. Both type and name must match, so renaming
        // a widget in the panel means a change here too.
        return w->findChild<T*>(QLatin1String(name));
    }

private slots:
    // Every test starts from no stored look.
    void init() {
        // QTest calls init() before each test function, so looks stored by one test do not reach
        // the next.
        for (const char* key : {"Redacted_Area_Fill_Color", "Redacted_Overlay_Text", "Redacted_Font_Name",
                                "Redacted_Font_Size", "Redacted_Auto_Size_Font", "Redacted_Font_Color",
                                "Redacted_Align_Left", "Redacted_Align_Center", "Redacted_Align_Right",
                                "Redacted_Repeat_Text", "Redacted_Text"})
            GlobalSettings::Instance()->Remove(QLatin1String(key));
    }
    void defaults() {
        RedactionDlg d;
        d.SetFontList(nullptr);
        QCOMPARE(Child<QtColorComboBox>(&d, "comboBox_fill_color")->CurrentColor(), QColor(Qt::black));
        QCOMPARE(Child<QtColorComboBox>(&d, "comboBox_text_color")->CurrentColor(), QColor(Qt::red));
        QVERIFY(!Child<QGroupBox>(&d, "groupBox_text")->isChecked());
        QCOMPARE(Child<FontSizeSpinBox>(&d, "doubleSpinBox_font_size")->value(), 12.0);
        QVERIFY(!Child<QCheckBox>(&d, "checkBox_autosize_font")->isChecked());
        for (const char* name : {"toolButton_align_left", "toolButton_align_center", "toolButton_align_right"})
            QVERIFY(!Child<QToolButton>(&d, name)->isChecked());
        QVERIFY(Child<QLineEdit>(&d, "lineEdit_text")->text().isEmpty());
        // The dialog is never shown, so isVisible() would be false for all its children.
        // isHidden() is true only for a child that was hidden itself.
        QVERIFY(Child<QGroupBox>(&d, "groupBox_codes")->isHidden());
    }

    void autoSizeAndAlignment() {
        RedactionDlg d;
        d.SetFontList(nullptr);
        auto* size = Child<FontSizeSpinBox>(&d, "doubleSpinBox_font_size");
        auto* autoSize = Child<QCheckBox>(&d, "checkBox_autosize_font");
        autoSize->setChecked(true);
        QCOMPARE(size->text(), QStringLiteral("Auto"));
        QVERIFY(!size->isEnabled());
        d.SaveSettings();
        // The automatic size is stored as 0.5 in place of a point size, so code that reads this
        // key must not take 0.5 for a real height.
        QCOMPARE(GlobalSettings::GetRedactedFontSize(GlobalSettings::Instance()), 0.5);
        autoSize->setChecked(false);
        // Unticking gives back the 12 that stood there before, not the 0.5 that was just saved.
        QCOMPARE(size->value(), 12.0);

        auto* left = Child<QToolButton>(&d, "toolButton_align_left");
        auto* center = Child<QToolButton>(&d, "toolButton_align_center");
        auto* right = Child<QToolButton>(&d, "toolButton_align_right");
        left->setChecked(true);
        center->setChecked(true);
        QVERIFY(!left->isChecked() && center->isChecked() && !right->isChecked());
        // Turning off the checked button leaves none checked. An exclusive QButtonGroup would
        // refuse this, so the panel cannot simply use one.
        center->setChecked(false);
        QVERIFY(!left->isChecked() && !center->isChecked() && !right->isChecked());

        // Stored left and right: the last loaded wins.
        GlobalSettings* s = GlobalSettings::Instance();
        // The three alignments are separate keys, so the settings can hold a pair that the panel
        // itself never shows.
        GlobalSettings::SetRedactedAlignLeft(s, true);
        GlobalSettings::SetRedactedAlignRight(s, true);
        RedactionDlg loaded;
        loaded.SetFontList(nullptr);
        QVERIFY(!Child<QToolButton>(&loaded, "toolButton_align_left")->isChecked());
        QVERIFY(Child<QToolButton>(&loaded, "toolButton_align_right")->isChecked());
    }

    // Cancel keeps every key; OK stores the panel.
    void dialogCancelAndOk() {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetRedactedText(s, QStringLiteral("before"));
        auto answer = [](bool ok) {
            // RunDialog does not return until its dialog is closed, so the answer is queued first.
            // The zero timer fires once the dialog's own event loop runs.
            QTimer::singleShot(0, [ok] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* dialog = qobject_cast<QDialog*>(w);
                    // Other top-level widgets may exist, and only a dialog on screen is answered.
                    if (!dialog || !dialog->isVisible())
                        continue;
                    // The text is changed before a cancel as well. If cancelling stored the panel,
                    // the setting would read "after" and the check below would fail.
                    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_text"))->setText(QStringLiteral("after"));
                    ok ? dialog->accept() : dialog->reject();
                }
            });
        };
        answer(false);
        QVERIFY(!RedactionDlg::RunDialog(nullptr, nullptr));
        QCOMPARE(GlobalSettings::GetRedactedText(s), QStringLiteral("before"));
        // The stored text is still "before" here, so the "after" read below can come only from OK.
        answer(true);
        QVERIFY(RedactionDlg::RunDialog(nullptr, nullptr));
        QCOMPARE(GlobalSettings::GetRedactedText(s), QStringLiteral("after"));
    }
};

QTEST_MAIN(TestRedactionDlg)
#include "tst_redactiondlg.moc"
