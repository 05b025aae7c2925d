// The preferences dialog: OK without edits keeps every stored value, the grid units, stored
// values out of range, the restart, language and drawing-style flags, the JavaScript marker,
// the passwords, the Keyboard page and the window's side after OK.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <dlfcn.h>

#include "../document/controllerfixtures.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "app/startup/translations.h"
#include "app/widgets/qtcolorcombobox.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/messageboard.h"
#include "pageview/docpage.h"
#include "preferences/aboutdialog.h"
#include "preferences/keyboardshortcutsdlg.h"
#include "preferences/mainoptionsdialog.h"
#include "preferences/toolbarsettings.h"
#include "preferences/windowpreferences.h"
#include "model/filelocker.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

// The settings file goes before the store restarts, so a restart that reads it finds nothing of an
// earlier test. init() calls this, and QtTest runs init() before each test function and again
// before each data row, so one row's values don't reach the next.
void FreshSettings() {
    QFile::remove(GlobalSettings::FileName());
    GlobalSettings::RestartForTesting(false);
}

// Each value is kept as its text plus its QVariant type number, since the text alone would hide a
// changed type: 5 stored as an int gives "5|2", the double 5.0 gives "5|6". For a type that
// QVariant can't turn into text, only the type number is compared.
QMap<QString, QString> Snapshot() {
    QMap<QString, QString> values;
    GlobalSettings* s = GlobalSettings::Instance();
    for (const QString& key : s->KeysContaining(QString()))
        values.insert(key, s->ValueAbsolute(key).toString() + QLatin1Char('|') +
                               QString::number(s->ValueAbsolute(key).userType()));
    return values;
}

// Looks through the whole object tree below root, by object name and type. A miss gives null after
// the warning. Callers use the result at once, so a renamed control ends the test with its name as
// the last thing in the log.
template <typename T>
T* Find(QObject* root, const char* name) {
    T* found = root->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("missing %s", name);
    return found;
}

}  // namespace

// QtTest runs the private slots in the order they are declared and feeds each xxx() from its
// xxx_data(). Besides the global settings, the tests share static hooks (the dialog runner, the
// restart notice, the Redaction page maker). These outlive a test, and many hold references to its
// locals, so a test that sets one puts an empty one back before it ends.
class TestPreferencesDialog : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before any document is opened. The window tests further down cast what
    // GetPageWidget() returns to DocPageBase and check that the cast succeeds.
    void initTestCase() { InstallDocPageFactory(); }
    void init() { FreshSettings(); }

    // Opening, changing nothing and OK leaves every key as it was and raises no flag, also with
    // stored values the controls show rounded.
    void unchangedOkKeepsEverything() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetValue("Units", "Inches");
        // In inches 5 points is 0.0694, which the box shows as 0.07. Writing the shown number back
        // would store 5.04, so OK has to tell an edited box from one that only rounds.
        s->SetValue("grid_size_w", 5.0);
        // This is 10 mm in points, or 0.3937 in. A two-decimal box shows 0.39, which would come
        // back as 28.08 points.
        s->SetValue("grid_size_h", 28.3464567);
        s->SetValue("strikeout_lineWidth", 0.5);
        s->SetValue("lang", "de_de");
        s->SetValue("smtp_port", 587);
        s->SetValue("app_style", "Light");
        s->SetValue("page_background_color", QColor(10, 20, 30));
        // Taken before the dialog exists, so a key written while the dialog is being built would
        // show up as a difference as well as one written by ApplySettings().
        const QMap<QString, QString> before = Snapshot();
        MainOptionsDialog dialog;
        dialog.ApplySettings();
        QCOMPARE(Snapshot(), before);
        QVERIFY(!dialog.IsRestartRequired());
        QVERIFY(!dialog.IsLanguageChanged());
        QVERIFY(!dialog.IsDrawingStyleChanged());
    }

    // The unit box holds points at index 0, inches at 1 and millimetres at 2. The settings keep
    // the grid size in points whichever unit is chosen, so a unit change converts only what is
    // shown.
    void gridUnits() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetValue("grid_size_w", 5.0);
        MainOptionsDialog dialog;
        auto* units = Find<QComboBox>(&dialog, "comboBox_grid_units");
        auto* width = Find<QDoubleSpinBox>(&dialog, "spinBox_grid_size_w");
        QCOMPARE(width->value(), 5.0);
        units->setCurrentIndex(1);
        // 5 / 72 is 0.0694, rounded to the two decimals of the box.
        QCOMPARE(width->value(), 0.07);
        QCOMPARE(width->suffix(), QString(" in"));
        units->setCurrentIndex(0);
        // Converting the shown 0.07 in back would give 5.04, so the value before rounding must
        // survive the change of unit and return as exactly 5.
        QCOMPARE(width->value(), 5.0);
        units->setCurrentIndex(2);
        // 5 / 72 * 25.4 is 1.7639, shown as 1.76.
        QCOMPARE(width->value(), 1.76);
        units->setCurrentIndex(1);
        // 1.76 / 25.4 is 0.0693; times 100 it rounds to 7, and so to 0.07 in.
        QCOMPARE(width->value(), qRound(1.76 / 25.4 * 100) / 100.0);
        units->setCurrentIndex(2);
        width->setValue(10.0);
        dialog.ApplySettings();
        QCOMPARE(s->Value("Units").toString(), QString("Millimeters"));
        // The exact 10 / 25.4 * 72 is 28.34645669, about 7e-9 below the number here. With a
        // tolerance of 1e-9 the test therefore holds the conversion to the rounded factor
        // 2.83464567 points per millimetre; switching to the exact quotient would fail it.
        QVERIFY(qAbs(s->Value("grid_size_w").toDouble() - 28.3464567) < 1e-9);
        // Stored millimetres show as such and come back unchanged.
        MainOptionsDialog again;
        QCOMPARE(Find<QDoubleSpinBox>(&again, "spinBox_grid_size_w")->value(), 10.0);
    }

    // Stored values out of range show the Parts' choice and OK writes it.
    void outOfRange_data() {
        // In each row "stored" goes into the settings under "key", "shown" is the text the combo
        // box named by "control" must then display, and "written" is what the settings must hold
        // after OK.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("written");
        // A whole number beyond the choices of the box falls back to the first meaning: 3 shows
        // "Standard" and is written back as 0.
        QTest::newRow("IconPack 3") << "IconPack" << QVariant(3) << "comboBox_icon_pack" << "Standard" << QVariant(0);
        QTest::newRow("icon_size 5") << "icon_size" << QVariant(5) << "comboBox_icon_size" << "Auto" << QVariant(0);
        QTest::newRow("save_pdf_version 7") << "save_pdf_version" << QVariant(7) << "comboBox_save_pdf_ver" << "Auto"
                                            << QVariant(0);
        // Some keys hold words instead of indexes. An unknown word is replaced by the default
        // word, not by a number.
        QTest::newRow("smtp_sll TLS") << "smtp_sll" << QVariant("TLS") << "comboBox_ssl" << "NONE" << QVariant("NONE");
        QTest::newRow("Units Furlongs") << "Units" << QVariant("Furlongs") << "comboBox_grid_units" << "Points"
                                        << QVariant("Points");
        // Unlike the rows above, this value is a known one. It is here because the label ("Light
        // Theme") differs from the stored word ("Light"), and OK must write the word.
        QTest::newRow("app_style Light") << "app_style" << QVariant("Light") << "cb_style" << "Light Theme"
                                         << QVariant("Light");
    }
    void outOfRange() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        QFETCH(QVariant, written);
        // Must come before the dialog is made, because the controls take their values from the
        // settings while it is being built.
        GlobalSettings::Instance()->SetValue(key, stored);
        MainOptionsDialog dialog;
        QCOMPARE(Find<QComboBox>(&dialog, qPrintable(control))->currentText(), shown);
        dialog.ApplySettings();
        // Compared as text, so that a number passes whether the store hands it back as a number or
        // as a string.
        QCOMPARE(GlobalSettings::Instance()->Value(key).toString(), written.toString());
        // Replacing an invalid stored value is no choice of the user, so it raises no restart
        // flag, not even for the keys that set the icons or the style.
        QVERIFY(!dialog.IsRestartRequired());
    }

    // Two invalid values that are handled differently. Port 0 is replaced by 25, both on screen
    // and in the settings. An unknown language leaves the box with no selection (index -1), and OK
    // must not take that for a change of language.
    void smtpPortZeroAndLanguage() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetValue("smtp_port", 0);
        s->SetValue("lang", "xx_yy");
        MainOptionsDialog dialog;
        QCOMPARE(Find<QSpinBox>(&dialog, "le_smtpport_email")->value(), 25);
        QCOMPARE(Find<QComboBox>(&dialog, "comboBox_language")->currentIndex(), -1);
        dialog.ApplySettings();
        QCOMPARE(s->Value("smtp_port").toInt(), 25);
        QVERIFY(!dialog.IsLanguageChanged());
    }

    // Form-field styles: a type's record survives switching types, only changed fields are
    // written, and the check style belongs to its type.
    void formFieldStyles() {
        GlobalSettings* s = GlobalSettings::Instance();
        // The stored number belongs to the form type at index 3 of the type box, where 5 reads
        // "Star". The type at index 2 has a style of its own with nothing stored, so it shows
        // index 0.
        s->SetValue("Radio_button_style", 5);
        MainOptionsDialog dialog;
        auto* type = Find<QComboBox>(&dialog, "comboBox_form_type");
        auto* fill = Find<QtColorComboBox>(&dialog, "form_fill_color");
        auto* style = Find<QComboBox>(&dialog, "comboBox_Check_style");
        type->setCurrentIndex(3);
        QCOMPARE(style->currentText(), QString("Star"));
        type->setCurrentIndex(2);
        QCOMPARE(style->currentIndex(), 0);
        // The font picker belongs to types that hold text and is switched off for this one.
        QVERIFY(!Find<QComboBox>(&dialog, "form_text_font")->isEnabled());
        type->setCurrentIndex(6);
        fill->SetCurrentColor(QColor(Qt::magenta));
        // Setting the colour from code and then emitting the activation plays the part of a user
        // who picks it from the list.
        fill->emitActivatedColor(fill->currentIndex());
        // Going to another type and back loads the controls twice. Magenta can come back only from
        // the dialog's own record for type 6, as nothing is written to the settings before
        // ApplySettings().
        type->setCurrentIndex(5);
        type->setCurrentIndex(6);
        QCOMPARE(fill->CurrentColor(), QColor(Qt::magenta));
        Find<QCheckBox>(&dialog, "checkBox_convert_xfa")->toggle();
        dialog.ApplySettings();
        QCOMPARE(s->Value("Button_fill_color").value<QColor>(), QColor(Qt::magenta));
        // The type at index 5 was visited but not edited, so no key may appear for it. The same
        // holds for the border of the button, whose fill alone was changed.
        QVERIFY(!s->Contains("List_box_fill_color"));
        QVERIFY(!s->Contains("Button_border_color"));
        QCOMPARE(s->Value("Radio_button_style").toInt(), 5);
        QVERIFY(dialog.IsRestartRequired());
    }

    // The two font pickers offer the program's font catalogue (the field font also the standard
    // fonts), keep showing the stored choices, and write only what the user picks.
    void fontPickersUseTheCatalogue() {
        GlobalSettings* s = GlobalSettings::Instance();
        // Neither stored font is in the catalogue built below, so the pickers have to show and
        // keep names that they may not offer as a choice.
        s->SetValue("default_font", "Not Installed Sans");
        s->SetValue("List_box_text_font", "Times-Roman");
        QList<sys_font_list_t> fonts;
        for (const char* name : {"Alpha Serif", "Beta Sans"}) {
            sys_font_list_t record;
            record.displayName = record.family = QString::fromLatin1(name);
            record.filePath = QStringLiteral("/fonts/") + record.family + QStringLiteral(".ttf");
            record.objectNumber = -1;
            fonts << record;
        }
        const QMap<QString, QString> before = Snapshot();
        // The Redaction page, when installed, gets the same list.
        const QList<sys_font_list_t>* redactionFonts = nullptr;
        // The maker is used while a dialog is being built, so it is set just before the
        // constructor and can be cleared right after it. The page's setFonts runs later, from
        // SetFontLists(), and reports through the reference to redactionFonts, which therefore has
        // to outlive the dialog.
        MainOptionsDialog::SetRedactionPageMaker([&redactionFonts](QWidget* parent) {
            MainOptionsDialog::RedactionPage page;
            page.widget = new QWidget(parent);
            page.setFonts = [&redactionFonts](const QList<sys_font_list_t>* fonts) { redactionFonts = fonts; };
            return page;
        });
        MainOptionsDialog dialog;
        MainOptionsDialog::SetRedactionPageMaker({});
        auto* type = Find<QComboBox>(&dialog, "comboBox_form_type");
        auto* fieldFont = Find<QtFontComboBox>(&dialog, "form_text_font");
        auto* family = Find<QtFontComboBox>(&dialog, "default_font");
        type->setCurrentIndex(1);
        dialog.SetFontLists(&fonts);
        // The addresses are compared, so the page must get the caller's own list and no copy. The
        // list has to stay alive as long as the pages use it; here it is declared before the
        // dialog and so destroyed after it.
        QCOMPARE(redactionFonts, &fonts);
        QCOMPARE(family->count(), 2);
        QCOMPARE(family->itemText(1), QString("Beta Sans"));
        // The name shows as the current text although the list has only the two catalogue fonts: a
        // font that isn't installed gets no entry of its own.
        QCOMPARE(family->currentText(), QString("Not Installed Sans"));
        // The 14 standard fonts and one further entry take indexes 0 to 14, so the catalogue
        // starts at 15 with "Alpha Serif", and "Beta Sans" is 16.
        QCOMPARE(fieldFont->count(), 14 + 1 + 2);
        QCOMPARE(fieldFont->itemText(15), QString("Alpha Serif"));
        QCOMPARE(fieldFont->currentText(), QString("Helvetica"));
        // A standard font has no file. Its record carries a marker in filePath instead, and that
        // is how it is told apart from a catalogue font.
        QCOMPARE(fieldFont->itemData(fieldFont->currentIndex()).value<sys_font_list_t>().filePath,
                 QString(STANDARD_FONT_MARKER));
        type->setCurrentIndex(5);
        QCOMPARE(fieldFont->currentText(), QString("Times-Roman"));
        {
            // A second dialog that gets the lists and is accepted without a pick. Filling the
            // pickers moves their current index, and this must not count as a choice of the user,
            // or the two stored names would be overwritten.
            MainOptionsDialog unchanged;
            unchanged.SetFontLists(&fonts);
            unchanged.ApplySettings();
            QCOMPARE(Snapshot(), before);
        }
        type->setCurrentIndex(1);
        fieldFont->setCurrentIndex(16);
        // QComboBox sends its activated signal only for a choice made by the user, so after
        // setting the index from code the test emits the picker's own activation. The family
        // picker below is expected to take the new index without it.
        fieldFont->emitActivatedFont(16);
        family->setCurrentIndex(0);
        dialog.ApplySettings();
        QCOMPARE(s->Value("Edit_Box_text_font").toString(), QString("Beta Sans"));
        // The type at index 5 was shown earlier but had no pick, so its font stays as stored.
        QCOMPARE(s->Value("List_box_text_font").toString(), QString("Times-Roman"));
        QCOMPARE(s->Value("default_font").toString(), QString("Alpha Serif"));
    }

    // Typewriter and Callout show the annotation tools' text panels, without the style controls.
    void typewriterAndCalloutPanels() {
        MainOptionsDialog dialog;
        auto* type = Find<QComboBox>(&dialog, "comboBox_comment_type");
        auto* stack = Find<QStackedWidget>(&dialog, "stackedWidget_comment");
        // The comment type box picks the page of the stack: index 6 is Typewriter, 7 is Callout.
        // The pages are told apart by object name, so moving pages within the stack does not
        // disturb the test.
        type->setCurrentIndex(6);
        QCOMPARE(stack->currentWidget()->objectName(), QString("page_18"));
        type->setCurrentIndex(7);
        QCOMPARE(stack->currentWidget()->objectName(), QString("page_21"));
        QVERIFY(stack->currentWidget()->findChild<QWidget*>("calloutPanel"));
    }

    // The three flags as the user raises them.
    void flags_data() {
        // "action" is a small command that flags() takes apart: "lang:" with a language code,
        // "comment:" with an index of the comment type box, or a single word for one control. The
        // three bool columns are the flags expected afterwards.
        QTest::addColumn<QString>("storedLanguage");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("language");
        QTest::addColumn<bool>("drawing");
        // With no language stored, the first choice replaces nothing and raises no flag. The next
        // row makes the same choice over a stored "en_en" and raises both the language and the
        // restart flag.
        QTest::newRow("first language") << "" << "lang:de_de" << false << false << false;
        QTest::newRow("changed language") << "en_en" << "lang:de_de" << true << true << false;
        // The colour of comment type 1 raises no flag, while that of type 5 in the next row is a
        // drawing style and raises the drawing flag. Neither asks for a restart.
        QTest::newRow("highlight colour") << "" << "comment:1" << false << false << false;
        QTest::newRow("drawing colour") << "" << "comment:5" << false << false << true;
        QTest::newRow("style") << "" << "style" << true << false << false;
        QTest::newRow("autosave") << "" << "autosave" << true << false << false;
        // This row never calls ApplySettings(), so the flag has to be raised when the group box is
        // toggled, not on OK.
        QTest::newRow("logging then cancel") << "" << "logging" << true << false << false;
    }
    void flags() {
        QFETCH(QString, storedLanguage);
        QFETCH(QString, action);
        QFETCH(bool, restart);
        QFETCH(bool, language);
        QFETCH(bool, drawing);
        // An empty column leaves the key absent instead of storing an empty string, which is what
        // the "first language" row needs.
        if (!storedLanguage.isEmpty())
            GlobalSettings::Instance()->SetValue("lang", storedLanguage);
        MainOptionsDialog dialog;
        bool apply = true;
        if (action.startsWith("lang:")) {
            auto* combo = Find<QComboBox>(&dialog, "comboBox_language");
            // mid(5) cuts off "lang:", so "lang:de_de" looks for the entry whose data is "de_de".
            // The data is searched and not the text, because the text is the name of the language
            // as shown.
            combo->setCurrentIndex(combo->findData(action.mid(5)));
        } else if (action.startsWith("comment:")) {
            // mid(8) cuts off "comment:". The type is chosen first, as the colour box serves
            // whichever type is current.
            Find<QComboBox>(&dialog, "comboBox_comment_type")->setCurrentIndex(action.mid(8).toInt());
            auto* color = Find<QtColorComboBox>(&dialog, "comment_color");
            color->SetCurrentColor(QColor(Qt::cyan));
        } else if (action == "style") {
            // Works only as long as index 0 is not what the box shows with fresh settings, since
            // choosing the current entry again changes nothing.
            Find<QComboBox>(&dialog, "cb_style")->setCurrentIndex(0);
        } else if (action == "autosave") {
            Find<QCheckBox>(&dialog, "checkBoxAutosave")->toggle();
        } else if (action == "logging") {
            auto* group = Find<QGroupBox>(&dialog, "gb_enableFilesLog");
            group->setChecked(!group->isChecked());
            apply = false;
        }
        if (apply)
            dialog.ApplySettings();
        QCOMPARE(dialog.IsRestartRequired(), restart);
        QCOMPARE(dialog.IsLanguageChanged(), language);
        QCOMPARE(dialog.IsDrawingStyleChanged(), drawing);
        if (action == "comment:1") {
            QCOMPARE(GlobalSettings::Instance()->Value("highlight_color").value<QColor>(), QColor(Qt::cyan));
        }
    }

    // With the marker file JavaScript shows off and cannot be changed; safe reading stays on.
    void attachmentMarkerKeepsSafeMode() {
        // The marker lies beside the running executable, here the test's own. The file stays
        // empty: its being there is what counts.
        const QString marker = QCoreApplication::applicationDirPath() + "/sec-attachment-js.lock";
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Stored as true, so that the unticked box seen below is the marker's doing and a wrongly
        // saved tick would be noticed.
        GlobalSettings::Instance()->SetValue("enable_javascript_safemode", true);
        {
            MainOptionsDialog dialog;
            auto* safe = Find<QCheckBox>(&dialog, "checkBox_java_safe_reading_mode");
            QVERIFY(!safe->isChecked());
            QVERIFY(!safe->isEnabled());
            QVERIFY(!Find<QGroupBox>(&dialog, "ch_javascript")->isEnabled());
            // OK with the controls forced off must not save what they show: the stored true stays,
            // and no "enable_javascript" key is made.
            dialog.ApplySettings();
        }
        // Removed before the last checks, because a QCOMPARE that fails returns from the function
        // at once and would leave JavaScript switched off for the dialogs of later tests.
        QFile::remove(marker);
        QCOMPARE(GlobalSettings::Instance()->Value("enable_javascript_safemode").toBool(), true);
        QVERIFY(!GlobalSettings::Instance()->Contains("enable_javascript"));
    }

    void pagesAndUpdates() {
        MainOptionsDialog dialog;
        // The list and the stack run in parallel, so one index names both a row and its page. A
        // page added to one needs its counterpart in the other.
        QCOMPARE(dialog.PageList()->count(), 18);
        QCOMPARE(dialog.Stack()->count(), 18);
        dialog.HideUpdatePage(false);
        int visible = 0;
        // A hidden row stays in the list and keeps its index, so the rows have to be counted one
        // by one. Of the 18, 17 must remain visible.
        for (int i = 0; i < dialog.PageList()->count(); ++i)
            visible += dialog.PageList()->item(i)->isHidden() ? 0 : 1;
        QCOMPARE(visible, 17);
        // Index 17 is the last of 0 to 17 and still reaches the update page after the call above.
        dialog.ShowPage(17);
        QCOMPARE(dialog.Stack()->currentWidget()->objectName(), QString("page_update"));
        QCOMPARE(MainOptionsDialog::HelpAnchor(12), QString("#OCR"));
        // 18 is just past the last page and -1 just before the first. Both ends must give an empty
        // anchor and not read outside the table.
        QCOMPARE(MainOptionsDialog::HelpAnchor(18), QString());
        QCOMPARE(MainOptionsDialog::HelpAnchor(-1), QString());
        // The Redaction page says what it waits for until its panel is installed.
        QVERIFY(dialog.findChild<QLabel*>("label_redaction_waiting"));
    }

    // At 144 dpi (run again with QT_FONT_DPI=144) the minimum size is 1.5 times the design.
    void sizesAtTheScreensResolution() {
        MainOptionsDialog dialog;
        AboutDialog about(nullptr, false);
        const int dpi = dialog.logicalDpiX();
        // Up to 110 dpi the only thing to check is the icon at its base size. The return ends the
        // test as passed, so the larger sizes are checked only in a run with a higher font
        // resolution.
        if (dpi <= 110) {
            QCOMPARE(about.Icon()->size(), QSize(128, 128));
            return;
        }
        // A whole-number division that drops the rest: 144 dpi gives 36000 / 110 = 327, and 192
        // dpi gives 436. The product has to come first, as 250 / 110 alone would already be cut to
        // 2.
        QCOMPARE(dialog.PageList()->minimumWidth(), dpi * 250 / 110);
        if (dpi == 144) {
            // On a screen smaller than the scaled size the minimum is cut to what is available, or
            // the dialog would not fit. The expected value is bounded in the same way.
            QCOMPARE(dialog.minimumSize(), QSize(1737, 1324).boundedTo(dialog.screen()->availableSize()));
            // Icons scale from 96 dpi, unlike the page list above with its 110: 128 * 144 / 96 is
            // 192, and at 192 dpi it is 256.
            QCOMPARE(about.Icon()->size(), QSize(192, 192));
            QCOMPARE(about.IconColumn()->width(), 230);
            QCOMPARE(about.minimumSize(), QSize(1032, 651));
        }
        if (dpi == 192) {
            QCOMPARE(about.Icon()->size(), QSize(256, 256));
            QCOMPARE(about.IconColumn()->width(), 290);
        }
    }

    // Passwords typed on the Email and Network pages reach the credential store, never the file.
    void passwordsStayOutOfTheFile() {
        // Two different passwords, so that a mix-up between the mail and proxy entries would show
        // when they are read back.
        const QString smtp = "sm7p-Secret!";
        const QString proxy = "pr0xy-Secret?";
        {
            MainOptionsDialog dialog;
            // Without a keyring the pages say the password lasts until the program exits.
            QVERIFY(dialog.findChild<QLabel*>("label_smtp_keyring"));
            QVERIFY(dialog.findChild<QLabel*>("label_proxy_keyring"));
            Find<QLineEdit>(&dialog, "le_password_email")->setText(smtp);
            Find<QLineEdit>(&dialog, "lineEdit_proxy_pw")->setText(proxy);
            dialog.ApplySettings();
        }
        // The dialog is gone by now, so the passwords read here come from where ApplySettings()
        // put them and not from the line edits.
        GlobalSettings* s = GlobalSettings::Instance();
        QCOMPARE(GlobalSettings::GetSmtpPassword(s), smtp);
        QCOMPARE(GlobalSettings::GetProxyPw(s), proxy);
        // An ordinary value is stored alongside, so that Sync() has something to write and the
        // searches below look at a file with content.
        s->SetValue("smtp_server", "mail.example.org");
        GlobalSettings::Sync();
        QFile file(GlobalSettings::FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        for (const QString& secret : {smtp, proxy}) {
            // Each password is looked for as plain bytes, as Base64 and as hex, so that merely
            // encoding it would fail the test too. toHex() gives lower-case digits; lowering the
            // file's text as well finds hex written in capitals.
            const QByteArray bytes = secret.toUtf8();
            QVERIFY(!text.contains(bytes));
            QVERIFY(!text.contains(bytes.toBase64()));
            QVERIFY(!text.toLower().contains(bytes.toHex()));
        }
    }

    void recorder_data() {
        // Chords are separated by commas, with "C+" for Ctrl and "S+" for Shift in front of the
        // key, in that order. "expected" is the portable text of the recorded sequence.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two chords") << "C+K,C+D" << "Ctrl+K, Ctrl+D";
        QTest::newRow("shift letter") << "S+A" << "Shift+A";
        // Shift is needed to type the symbol in the first place, so it is dropped: "!" and not
        // "Shift+!". A letter keeps it, as the row above shows.
        QTest::newRow("shift symbol") << "S+!" << "!";
        QTest::newRow("backspace") << "Backspace" << "Backspace";
        // A key sequence holds at most four chords. The keys column lists these four, and
        // recorder() sends the fifth itself.
        QTest::newRow("five chords") << "C+1,C+2,C+3,C+4" << "Ctrl+1, Ctrl+2, Ctrl+3, Ctrl+4";
    }
    void recorder() {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        KeySequenceEdit edit;
        // Recording normally ends some time after the last key is released. 50 ms keeps the test
        // short.
        edit.SetFinishDelay(50);
        edit.show();
        QSignalSpy finished(&edit, &KeySequenceEdit::editingFinished);
        const QStringList chords = keys.split(',');
        // The first chord's key is held while the others are typed, then released.
        int firstKey = 0;
        Qt::KeyboardModifiers firstModifiers;
        for (int i = 0; i < chords.size(); ++i) {
            QString chord = chords.at(i);
            Qt::KeyboardModifiers m;
            // A prefix adds its modifier and is cut off before the next check: "C+K" gives Ctrl
            // and leaves "K", and "S+!" gives Shift and leaves "!".
            if (chord.startsWith("C+"))
                m |= Qt::ControlModifier, chord = chord.mid(2);
            if (chord.startsWith("S+"))
                m |= Qt::ShiftModifier, chord = chord.mid(2);
            // For capital letters and digits Qt's key codes equal the character codes, so 'K' (75)
            // is Qt::Key_K. Keys named by a word or needing their own constant are picked out
            // first.
            const int key = chord == "Backspace" ? Qt::Key_Backspace : chord == "!" ? Qt::Key_Exclam : chord.at(0).unicode();
            // With Ctrl held the event carries no text, while Backspace carries its control
            // character, much as real key events do.
            const QString text = chord == "Backspace" ? QString("\b") : (m & Qt::ControlModifier) ? QString() : chord;
            QKeyEvent press(QEvent::KeyPress, key, m, text);
            QCoreApplication::sendEvent(&edit, &press);
            // Remembered because the release sent after the loop must name the first chord's key:
            // that is the one still held down.
            if (i == 0)
                firstKey = key, firstModifiers = m;
        }
        if (chords.size() == 4) {
            // A fifth chord is ignored, and releasing the start key finishes at once.
            QKeyEvent fifth(QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier);
            QCoreApplication::sendEvent(&edit, &fifth);
        }
        QKeyEvent release(QEvent::KeyRelease, firstKey, firstModifiers);
        QCoreApplication::sendEvent(&edit, &release);
        // No event loop has run since the release, so the signal must already have come from
        // within sendEvent(). With fewer than four chords it comes from the finish timer, for
        // which the next line waits.
        if (chords.size() == 4)
            QCOMPARE(finished.size(), 1);
        // The long limit is for slow machines; the wait ends as soon as the count is reached. In
        // the case of four chords it also sees that the count is still one.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(edit.keySequence().toString(QKeySequence::PortableText), expected);
    }

    void recorderClearing() {
        KeySequenceEdit edit;
        edit.SetFinishDelay(50);
        // Set before the spy exists, so the signals caused by this line are not counted.
        edit.setKeySequence(QKeySequence("Ctrl+K"));
        // Backspace over the whole text clears without recording Backspace.
        edit.selectAll();
        QSignalSpy changed(&edit, &KeySequenceEdit::keySequenceChanged);
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
        QCoreApplication::sendEvent(&edit, &backspace);
        QKeyEvent released(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(&edit, &released);
        // At least two change signals have to arrive before the result is read: the recording is
        // not finished with the key press, but only after the release and the finish delay.
        QTRY_VERIFY_WITH_TIMEOUT(changed.size() >= 2, 60000);
        QVERIFY(edit.keySequence().isEmpty());
        // Ctrl alone clears.
        edit.setKeySequence(QKeySequence("Ctrl+J"));
        // Drops the signals of the first half and of the line above, so that the counts below
        // start from zero.
        changed.clear();
        QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        QCoreApplication::sendEvent(&edit, &ctrl);
        // The press of Ctrl alone already reports an empty sequence, before anything is released.
        // The second signal comes when the recording finishes.
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.at(0).at(0).value<QKeySequence>().isEmpty());
        QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QCoreApplication::sendEvent(&edit, &ctrlUp);
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 60000);
        QVERIFY(edit.keySequence().isEmpty());
    }

    // Tab moves the focus and is not recorded.
    void tabIsNotRecorded() {
        // The host owns both edits and puts them into one focus chain, where Tab leads from the
        // first to the second. Both are destroyed with it.
        QWidget host;
        auto* edit = new KeySequenceEdit(&host);
        auto* other = new QLineEdit(&host);
        host.show();
        // A widget can hold the focus only in an active window, and activation arrives from the
        // platform some time after show(). That is why both focus checks wait instead of looking
        // once.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        edit->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 60000);
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(edit->keySequence().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(other->hasFocus(), 60000);
    }

    // The Keyboard page on the real window: conflicts, Reset All, Cancel and OK with the
    // shortcut applied at once.
    void keyboardPageOnTheWindow() {
        MainWindow window(nullptr, "/opt/pardeel/", QString(), 0, false, false, false, false);
        WindowPreferences* host = WindowPreferences::Install(&window);
        QString notice;
        // Takes the place of the message to the user and records its text. An empty notice
        // afterwards means that nothing was announced.
        WindowPreferences::SetRestartNotice([&notice](QWidget*, const QString& text) { notice = text; });
        Ui_MainWindow* ui = window.Form();
        // The Keyboard page finds its rows by the command's text without the mnemonic mark, so the
        // '&' is removed from the action's text.
        const QString rotate = ui->actionRotate_Clockwise_90_degrees->text().remove('&');
        // Does what the user does: select the row, then enter the sequence in the recorder, which
        // applies to the selected row. The order matters, as the recorder would otherwise change
        // the row chosen before. Gives false when the page has no such row.
        auto record = [](MainOptionsDialog* dialog, const QString& command, const QKeySequence& sequence) {
            KeyboardShortcutsDlg* page = dialog->KeyboardPage();
            QTreeWidgetItem* row = page->FindRow(command);
            if (!row)
                return false;
            page->Tree()->setCurrentItem(row);
            row->setSelected(true);
            page->Recorder()->setKeySequence(sequence);
            return true;
        };
        // Cancel writes and applies nothing.
        WindowPreferences::SetDialogRunner([&](MainOptionsDialog* dialog) {
            record(dialog, rotate, QKeySequence("Ctrl+Alt+J, Ctrl+Alt+K"));
            return int(QDialog::Rejected);
        });
        host->OpenSettingsDialog(10);
        QVERIFY(ui->actionRotate_Clockwise_90_degrees->shortcut() != QKeySequence("Ctrl+Alt+J, Ctrl+Alt+K"));
        // The shortcuts have a settings group of their own, with the action's object name as the
        // key. The group is closed again before the next dialog opens it.
        GlobalSettings* group = GlobalSettings::OpenKeyboardShortcutsGroup();
        QVERIFY(!group->Contains("actionRotate_Clockwise_90_degrees"));
        GlobalSettings::CloseGroup(group);
        QVERIFY(notice.isEmpty());
        // Conflicts: the same sequence on two commands, not a prefix.
        QString failed;
        WindowPreferences::SetDialogRunner([&](MainOptionsDialog* dialog) {
            KeyboardShortcutsDlg* page = dialog->KeyboardPage();
            const QString open = ui->actionOpen->text().remove('&');
            const QString save = ui->actionSave->text().remove('&');
            // One sequence is the beginning of the other: "Ctrl+Alt+Shift+K" alone and the same
            // followed by "Ctrl+D". Only equal sequences count as a conflict, which the third call
            // then brings about.
            if (!record(dialog, open, QKeySequence("Ctrl+Alt+Shift+K")) || !record(dialog, save, QKeySequence("Ctrl+Alt+Shift+K, Ctrl+D")))
                failed = "rows";
            else if (page->HasConflict(page->FindRow(open), false))
                failed = "prefix counted as conflict";
            record(dialog, save, QKeySequence("Ctrl+Alt+Shift+K"));
            // isVisibleTo() asks whether the label would show if the page did, so the check holds
            // although the dialog need not be on the screen.
            if (failed.isEmpty() && (!page->HasConflict(page->FindRow(open), false) || !page->WarningLabel()->isVisibleTo(page)))
                failed = "conflict not shown";
            else if (failed.isEmpty() && page->FindRow(open)->foreground(1).color() != QColor(Qt::red))
                failed = "conflict not red";
            // Both commands get their own shortcuts back, so that the conflict is gone before OK
            // and the rotate command is the only one left changed.
            record(dialog, open, ui->actionOpen->shortcut());
            record(dialog, save, ui->actionSave->shortcut());
            if (!record(dialog, rotate, QKeySequence("Ctrl+Alt+J, Ctrl+Alt+K")) && failed.isEmpty())
                failed = "no rotate row";
            // Carries out OK, which saves the page. Returning Accepted then lets the host apply
            // the result to the window.
            dialog->buttonBox_accepted();
            return int(QDialog::Accepted);
        });
        host->OpenSettingsDialog(10);
        QCOMPARE(failed, QString());
        // The action in the open window has the new sequence at once, although the notice about a
        // restart is given as well.
        QCOMPARE(ui->actionRotate_Clockwise_90_degrees->shortcut(), QKeySequence("Ctrl+Alt+J, Ctrl+Alt+K"));
        group = GlobalSettings::OpenKeyboardShortcutsGroup();
        // Stored in the platform's own spelling, NativeText, and not the portable one. Code that
        // reads it back has to parse the same format.
        QCOMPARE(group->GetStringValue("actionRotate_Clockwise_90_degrees"),
                 QKeySequence("Ctrl+Alt+J, Ctrl+Alt+K").toString(QKeySequence::NativeText));
        GlobalSettings::CloseGroup(group);
        QCOMPARE(notice, WindowPreferences::RestartText());
        // The built-in shortcut stays in data(); Reset All marks the page changed.
        WindowPreferences::SetDialogRunner([&](MainOptionsDialog* dialog) {
            dialog->KeyboardPage()->pushButton_reset_all();
            return dialog->KeyboardPage()->IsModified() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        host->OpenSettingsDialog(10);
        // The host keeps its last dialog after it has closed, so its state can still be read here.
        QVERIFY(host->LastDialog()->KeyboardPage()->IsModified());
        WindowPreferences::SetDialogRunner({});
        WindowPreferences::SetRestartNotice({});
    }

    // After OK the window applies the preferences to itself and every open document.
    void windowAppliesAcceptedPreferences() {
        MainWindow window(nullptr, "/opt/pardeel/", QString(), 0, false, false, false, false);
        WindowPreferences* host = WindowPreferences::Install(&window);
        QTemporaryDir folder;
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            paths << folder.filePath(QString("doc%1.pdf").arg(i));
            QVERIFY(WriteFixturePdf(paths.last(), NumberedPages(2)));
            // Three open documents, so that a change applied to the current tab alone would be
            // noticed.
            QVERIFY(window.OpenDocument(paths.last(), QString()));
        }
        QCOMPARE(window.DocTab()->count(), 3);
        // The scale is in pixels per point: at 96 dpi it is 96 / 72, or 1.333.
        QCOMPARE(window.ScreenScale(), window.logicalDpiX() / 72.0);
        // Opens the dialog, lets "change" edit it and accepts it. The inner lambda holds its own
        // copy of "change", because the runner stays set after run() has returned.
        auto run = [host](std::function<void(MainOptionsDialog*)> change) {
            WindowPreferences::SetDialogRunner([change](MainOptionsDialog* dialog) {
                change(dialog);
                dialog->buttonBox_accepted();
                return int(QDialog::Accepted);
            });
            host->OpenSettingsDialog(-1);
        };
        // Switching autosave raises the restart flag, so a notice is due here. This handler
        // swallows it.
        WindowPreferences::SetRestartNotice([](QWidget*, const QString&) {});
        run([](MainOptionsDialog* d) {
            d->findChild<QCheckBox*>("ch_lock_file")->setChecked(true);
            d->findChild<QCheckBox*>("checkBoxAutosave")->setChecked(true);
        });
        // Accepting the dialog creates the lock files for documents that were already open, not
        // just for those opened later. Switching the option off again removes them.
        for (const QString& path : paths)
            QVERIFY(QFile::exists(FileLocker::LockFilePath(path)));
        auto autosaveShown = [&window] {
            for (MessageBase* banner : window.Banners()->ShownMessages() + window.Banners()->PendingMessages())
                if (banner->objectName().contains("utosave") || banner->property("type").toInt() == Autosave)
                    return true;
            return false;
        };
        // Banners wait in a queue behind those being shown, so both lists are added up. Counting
        // the shown ones alone would miss a removal when a waiting banner moves up.
        const int bannersWith = window.Banners()->ShownMessages().size() + window.Banners()->PendingMessages().size();
        run([](MainOptionsDialog* d) {
            d->findChild<QCheckBox*>("ch_lock_file")->setChecked(false);
            d->findChild<QCheckBox*>("checkBoxAutosave")->setChecked(false);
            d->findChild<QCheckBox*>("ch_save_recent_files")->setChecked(false);
            auto* group = d->findChild<QGroupBox*>("groupBox_doc_colors");
            group->setChecked(true);
        });
        Q_UNUSED(autosaveShown);
        for (const QString& path : paths)
            QVERIFY(!QFile::exists(FileLocker::LockFilePath(path)));
        // With autosave switched off, exactly one banner goes, and the others must stay.
        QCOMPARE(window.Banners()->ShownMessages().size() + window.Banners()->PendingMessages().size(), bannersWith - 1);
        QVERIFY(window.RecentFilesMenu()->actions().size() <= 2);
        QCOMPARE(GlobalSettings::Instance()->Value("replace_doc_color").toBool(), true);
        WindowPreferences::SetDialogRunner({});
        WindowPreferences::SetRestartNotice({});
    }

    // A changed language is loaded at once: the window gets the language-change event (and the
    // restart message still shows); accepting without a change sends none.
    void languageChangeReachesTheWindow() {
        // The dialog reports a changed language only against a stored one; over an absent key the
        // choice of German would raise no flag.
        GlobalSettings::Instance()->SetValue("lang", "en_en");
        // The program folder's "lang" holds a German translation: the smallest one a translator
        // loads (its header and one message block holding only the end mark).
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkpath("lang"));
        QFile german(program.filePath("lang/de_de.qm"));
        QVERIFY(german.open(QIODevice::WriteOnly));
        german.write(QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd" "6900000001" "01"));
        german.close();
        MainWindow window(nullptr, program.path() + "/", QString(), 0, false, false, false, false);
        WindowPreferences* host = WindowPreferences::Install(&window);
        // Counts the language events that reach the window. Returning false passes each event on,
        // so the window still handles it. It is declared after the window and so destroyed first,
        // and Qt then drops it from the window's filters by itself.
        struct Counter : QObject {
            int changes = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::LanguageChange)
                    ++changes;
                return false;
            }
        } counter;
        window.installEventFilter(&counter);
        int notices = 0;
        WindowPreferences::SetRestartNotice([&notices](QWidget*, const QString&) { ++notices; });
        // An empty language accepts the dialog without touching the box.
        auto run = [host](const QString& language) {
            WindowPreferences::SetDialogRunner([language](MainOptionsDialog* d) {
                auto* combo = d->findChild<QComboBox*>("comboBox_language");
                if (!language.isEmpty())
                    combo->setCurrentIndex(combo->findData(language));
                d->buttonBox_accepted();
                return int(QDialog::Accepted);
            });
            host->OpenSettingsDialog(-1);
            // Language events may be posted instead of sent, so the queue is emptied before the
            // counts are read. Without this a missing event and a late one would look alike.
            QCoreApplication::processEvents();
        };
        run(QString());
        QCOMPARE(counter.changes, 0);
        QCOMPARE(notices, 0);
        run("de_de");
        // More than one event may arrive for one change, so only the arrival is checked. The
        // notice, on the other hand, must come exactly once.
        QVERIFY(counter.changes > 0);
        QCOMPARE(notices, 1);
        QVERIFY(!GlobalTranslator().isEmpty());
        // Back to English: the German texts go (no English file: Qt's own texts for the system's
        // locale, when it has them), and the window hears of it.
        const int before = counter.changes;
        run("en_en");
        QVERIFY(counter.changes > before);
        WindowPreferences::SetDialogRunner({});
        WindowPreferences::SetRestartNotice({});
    }

    // After OK the field highlight colour, form re-creation, page colours, the move delay and wheel
    // zooming reach every page of every open document, and a document opened later; the
    // controller's display bytes and page options reach the pages as given.
    void preferencesReachTheOpenPages() {
        MainWindow window(nullptr, "/opt/pardeel/", QString(), 0, false, false, false, false);
        WindowPreferences* host = WindowPreferences::Install(&window);
        QTemporaryDir folder;
        // A text field whose stored appearance shows another text than its value.
        const QByteArray ap = "BT /Helv 12 Tf 2 8 Td (STALE) Tj ET";
        // The fixture numbers these extra objects from 1000: the widget is 1000 and its appearance
        // stream 1001, which is what /AP, /Fields and /Annots refer to. Changing the order of the
        // list breaks these references.
        const QList<QByteArray> objects = {
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Fresh) /Rect [100 600 300 630] /P 10 0 R "
            "/DA (/Helv 12 Tf 0 g) /AP << /N 1001 0 R >> >>",
            "<< /Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 3 0 R >> >> /Length " +
                QByteArray::number(ap.size()) + " >>\nstream\n" + ap + "\nendstream"};
        const QByteArray acroForm = "/AcroForm << /Fields [1000 0 R] /DR << /Font << /Helv 3 0 R >> >> /DA (/Helv 12 Tf 0 g) >>";
        QVector<FixturePage> pages = NumberedPages(2);
        // Only the first page carries the field; the second shows that the settings also reach a
        // page without one.
        pages[0].extra = "/Annots [1000 0 R]";
        // Reads the field's normal appearance from the document itself: object 1000, then /AP,
        // then /N, with the stream's filters undone. The bytes are copied before the accessor that
        // owns them goes out of scope.
        auto appearance = [](QPDFDocument* doc) {
            CPDF_Dictionary* field = doc->GetCPDFDocument()->GetIndirectObject(1000)->GetDict();
            CPDF_Stream* stream = field->GetDictBy("AP")->GetStreamBy("N");
            CPDF_StreamAcc acc;
            acc.LoadAllData(stream);
            return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
        };
        QStringList paths;
        for (int i = 0; i < 4; ++i) {
            paths << folder.filePath(QString("form%1.pdf").arg(i));
            QVERIFY(WriteFixturePdf(paths.last(), pages, acroForm, objects));
        }
        for (int i = 0; i < 3; ++i)
            QVERIFY(window.OpenDocument(paths.at(i), QString()));
        QCOMPARE(window.DocTab()->count(), 3);
        // The starting point: with the option off, opening a document leaves the stored appearance
        // as it is.
        QVERIFY(appearance(window.DocTab()->PageAt(0)->Document()).contains("STALE"));
        // What each tab shows: its fit (whose zoom follows the view) or its zoom percentage.
        QList<int> percents;
        for (int i = 0; i < 3; ++i) {
            QPDFDocument* doc = window.DocTab()->PageAt(i)->Document();
            const bool fit = doc->IsFitWidth() || doc->IsFitPage();
            // The sign tells the two cases apart. A fitted tab is kept as its negative zoom in
            // thousandths, so 1.25 becomes -1250. Other tabs are kept as a percentage: zoom 1.3333
            // at 96 dpi is 1.3333 * 72 / 96, or 100.
            percents << (fit ? -qRound(doc->GetZoom() * 1000) : qRound(doc->GetZoom() * 72.0 / doc->Resolution() * 100.0));
        }
        WindowPreferences::SetRestartNotice([](QWidget*, const QString&) {});
        // Switched on before the dialog runs, so that the new grid spacing arrives at pages that
        // show a grid.
        window.Form()->actionGrid->setChecked(true);
        WindowPreferences::SetDialogRunner([](MainOptionsDialog* d) {
            d->findChild<QDoubleSpinBox*>("spinBox_grid_size_w")->setValue(30);
            d->findChild<QtColorComboBox*>("highlight_form_color")->SetCurrentColor(QColor(Qt::magenta));
            d->findChild<QCheckBox*>("checkBox_Recreate_Forms")->setChecked(true);
            d->findChild<QGroupBox*>("groupBox_doc_colors")->setChecked(true);
            d->findChild<QtColorComboBox*>("page_background_color")->SetCurrentColor(QColor(10, 20, 30));
            d->findChild<QSpinBox*>("spinBox")->setValue(350);
            d->findChild<QCheckBox*>("checkBox_scroll_zoom")->setChecked(false);
            d->findChild<QRadioButton*>("radioButton_Resolution_custom")->setChecked(true);
            d->findChild<QSpinBox*>("spinBox_resolution")->setValue(144);
            d->buttonBox_accepted();
            return int(QDialog::Accepted);
        });
        host->OpenSettingsDialog(-1);
        WindowPreferences::SetDialogRunner({});
        WindowPreferences::SetRestartNotice({});
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!window.DocTab()->PageAt(i)->WheelZoomEnabled());
            QPDFDocument* doc = window.DocTab()->PageAt(i)->Document();
            // The new resolution, at the zoom percentage the tab showed.
            QCOMPARE(doc->Resolution(), 144.0);
            if (percents.at(i) < 0)
                QCOMPARE(-qRound(doc->GetZoom() * 1000), percents.at(i));
            else
                QCOMPARE(qRound(doc->GetZoom() * 72.0 / doc->Resolution() * 100.0), percents.at(i));
            for (int k = 0; k < doc->PageCount(); ++k) {
                auto* page = qobject_cast<DocPageBase*>(doc->GetPageWidget(k));
                QVERIFY(page);
                QCOMPARE(page->TakenViewSettings().fieldHighlightColor, QColor(Qt::magenta));
                QVERIFY(page->TakenViewSettings().recreatesForms);
                QVERIFY(page->TakenViewSettings().replacesColours);
                QCOMPARE(page->TakenViewSettings().paperColor, QColor(10, 20, 30));
                QCOMPARE(page->TakenViewSettings().mouseMoveTime, 350);
                QVERIFY(page->TakenViewSettings().gridShown);
                // The unit is still points, so the 30 from the dialog reaches the pages
                // unconverted.
                QCOMPARE(page->TakenViewSettings().gridSpacingX, 30.0);
            }
        }
        QVERIFY(window.Form()->actionReplace_Document_Colors->isChecked());
        // A document opened now has its field appearances made again from the values.
        QVERIFY(window.OpenDocument(paths.at(3), QString()));
        QPDFDocument* fourth = window.DocTab()->PageAt(3)->Document();
        // Asks for the page so that its widget exists before the appearance is read; the result
        // itself is not needed.
        fourth->GetPageWidget(0);
        QVERIFY(!appearance(fourth).contains("STALE"));
        // An appearance that was merely thrown away would also pass the line above, so there has
        // to be a new one with content.
        QVERIFY(!appearance(fourth).isEmpty());
        QCOMPARE(qobject_cast<DocPageBase*>(fourth->GetPageWidget(0))->TakenViewSettings().paperColor,
                 QColor(10, 20, 30));
        fourth->SetDisplayFlags(1, 2, 3);
        fourth->SetPageOptions(7, 9);
        auto* page = qobject_cast<DocPageBase*>(fourth->GetPageWidget(1));
        // Compared as exactly three bytes with a given length, since the flags are raw bytes and
        // not text with an end mark.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(page->TakenViewSettings().displayFlags), 3),
                 QByteArray("\x01\x02\x03"));
        QCOMPARE(page->ViewSettings().PageOption(), 7);
        QCOMPARE(int(page->ViewSettings().PageByteOption()), 9);
    }

    // The stored page-view preferences hold from the start, before any dialog: page colours,
    // the move delay and wheel zooming reach the documents the start opens, the View menu shows
    // Replace Document Colors ticked, and unticking it there also holds for documents opened later.
    void storedPageViewPreferencesHoldAtStart() {
        GlobalSettings* settings = GlobalSettings::Instance();
        // Everything is stored before the window is made, because no dialog is opened in this test
        // that could pass the values on later.
        GlobalSettings::SetReplaceDocColor(settings, true);
        GlobalSettings::SetPageBackgroundColor(settings, QColor(10, 20, 30));
        GlobalSettings::SetMouseMoveTime(settings, 350);
        GlobalSettings::SetEnableScrollWheelZooming(settings, false);
        GlobalSettings::SetOpenOneWindow(settings, false);
        QTemporaryDir folder;
        const QString first = folder.filePath("first.pdf"), second = folder.filePath("second.pdf");
        QVERIFY(WriteFixturePdf(first, NumberedPages(1)));
        QVERIFY(WriteFixturePdf(second, NumberedPages(1)));
        MainWindow window(nullptr, "/opt/pardeel/", QString(), 0, false, false, false, false);
        window.show();
        QVERIFY(window.OpenDocument(first, QString()));
        QTabPage* tab = window.DocTab()->PageAt(0);
        auto* page = qobject_cast<DocPageBase*>(tab->Document()->GetPageWidget(0));
        QVERIFY(page);
        QVERIFY(page->TakenViewSettings().replacesColours);
        QCOMPARE(page->TakenViewSettings().paperColor, QColor(10, 20, 30));
        QCOMPARE(page->TakenViewSettings().mouseMoveTime, 350);
        QVERIFY(!tab->WheelZoomEnabled());
        QVERIFY(window.Form()->actionReplace_Document_Colors->isChecked());
        QVERIFY(window.DocTab()->tabBarAutoHide());
        // trigger() flips the tick as a click in the menu does. The page that is already open must
        // follow, and the choice is saved, which is how the second document comes to open without
        // replaced colours.
        window.Form()->actionReplace_Document_Colors->trigger();
        QVERIFY(!page->TakenViewSettings().replacesColours);
        QVERIFY(window.OpenDocument(second, QString()));
        auto* later = qobject_cast<DocPageBase*>(window.DocTab()->PageAt(1)->Document()->GetPageWidget(0));
        QVERIFY(later && !later->TakenViewSettings().replacesColours);
        QVERIFY(!GlobalSettings::GetReplaceDocColor(settings));
        window.hide();
    }

    void about_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("russian");
        QTest::newRow("ru_ru") << "ru_ru" << true;
        QTest::newRow("de_de") << "de_de" << false;
    }
    void about() {
        QFETCH(QString, language);
        QFETCH(bool, russian);
        AboutDialog dialog(nullptr, true);
        dialog.FillInfo(language);
        // isHidden() tells whether a widget was hidden on purpose. The dialog is never shown here,
        // so isVisible() would be false for both agreements.
        QCOMPARE(!dialog.AgreementRu()->isHidden(), russian);
        QCOMPARE(!dialog.Agreement()->isHidden(), !russian);
        dialog.Selector()->setCurrentIndex(1);
        QCOMPARE(dialog.Pages()->currentIndex(), 1);
        dialog.Selector()->setCurrentIndex(0);
        QVERIFY(!dialog.BuildLine()->text().isEmpty());
        QCOMPARE(dialog.Notices()->palette().color(QPalette::Base), QColor(45, 45, 45));
        const QString notices = dialog.Notices()->toPlainText();
        // The leading line break demands that each name starts a line of the notices, so a name
        // mentioned within another library's text doesn't count.
        for (const QString& name : AboutDialog::LibraryNames())
            QVERIFY2(notices.contains("\n" + name), qPrintable(name));
        // qVersion() gives the version of the Qt library in use at run time, which may differ from
        // the one the program was built with.
        QVERIFY(notices.contains(QString("Qt, Version ") + qVersion()));
        // FreeType gives its three numbers, the crypto library (opened for the notice if no
        // signature has opened it yet) and libtiff (through the TIFF conversions' module, loaded
        // for the notice) their own; OpenCV its own when the program has it loaded.
        QVERIFY(QRegularExpression("\nFreeType, Version \\d+\\.\\d+\\.\\d+").match(notices).hasMatch());
        QVERIFY(QRegularExpression("\nOpenSSL, Version OpenSSL \\d+\\.\\d+").match(notices).hasMatch());
        QVERIFY2(QRegularExpression("\nlibtiff, Version \\d+\\.\\d+").match(notices).hasMatch(),
                 qPrintable(notices));
        // Looks the function up only among the libraries already loaded and loads none itself. If
        // OpenCV is absent, the check is left out.
        if (dlsym(RTLD_DEFAULT, "_ZN2cv15getVersionMajorEv"))
            QVERIFY(QRegularExpression("\nOpenCV, Version \\d+\\.\\d+\\.\\d+").match(notices).hasMatch());
    }

    // The libraries About names are those the program links (ldd) or opens at run time.
    void aboutNamesTheProgramsLibraries() {
        const QString program = QString::fromUtf8(PARDEEL_BINARY_DIR) + "/bin/pardeel";
        // Without the program there is nothing to run ldd on, so the test counts as skipped
        // instead of failed.
        if (!QFile::exists(program))
            QSKIP("the program is not built");
        int code = 0;
        const QString ldd = RunTool("ldd", {program}, &code);
        // Maps the names used in About to a part of the library's file name as ldd prints it. The
        // dot in "libz." keeps other libraries that begin with the same letters, such as libzstd,
        // from matching.
        const QMap<QString, QString> sonames = {
            {"Qt", "libQt5Core"},       {"FreeType", "libfreetype"}, {"fontconfig", "libfontconfig"},
            {"zlib", "libz."},          {"libpng", "libpng16"},      {"libjpeg-turbo", "libjpeg"},
            {"OpenJPEG", "libopenjp2"}, {"libtiff", "libtiff"},      {"OpenSSL", "libcrypto"},
            {"Tesseract", "libtesseract"}, {"Leptonica", "liblept"}, {"OpenCV", "libopencv_core"},
            {"SANE", "libsane"}};
        // Opened by the program on first use: the colour, key-ring, JPEG 2000, crypto and scanner
        // libraries directly; text recognition, the table finder and the TIFF conversions through
        // their modules, which link them.
        const QStringList openedAtRunTime = {"Little CMS", "libsecret", "OpenJPEG", "OpenSSL", "SANE"};
        const QMap<QString, QString> inModule = {{"Tesseract", "pardeel-recognition.so"},
                                                 {"Leptonica", "pardeel-recognition.so"},
                                                 {"OpenCV", "pardeel-tables.so"},
                                                 {"libtiff", "pardeel-tiff.so"}};
        // A module that isn't there gives an empty text, in which no library is found, so the
        // check below fails with the name of the library.
        auto moduleLdd = [&](const QString& file) {
            const QString module = QString::fromUtf8(PARDEEL_BINARY_DIR) + "/bin/" + file;
            return QFile::exists(module) ? RunTool("ldd", {module}, &code) : QString();
        };
        for (const QString& name : AboutDialog::LibraryNames()) {
            // ldd lists what is linked and can't see a library opened later by name, so these are
            // passed over. That comes before the look-up below, which is why some of them need no
            // entry in the table.
            if (openedAtRunTime.contains(name))
                continue;
            // A library added to About without an entry in one of the tables stops here with its
            // name.
            QVERIFY2(sonames.contains(name), qPrintable(name));
            const QString linked = inModule.contains(name) ? moduleLdd(inModule.value(name)) : ldd;
            QVERIFY2(linked.contains(sonames.value(name)), qPrintable(name));
        }
    }
};

// This main creates a QApplication, which the widgets need. The .moc file is included after the
// class because Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"
