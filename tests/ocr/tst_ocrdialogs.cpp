// The OCR dialog's stored choices and language boxes, and the word question's result codes.
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "app/widgets/qextcheckbox.h"
#include "ocr/ocrdialogs.h"

// Drives the widgets of the OCR dialogs directly and checks what they show, store and hand back.
// Choices pass through the GlobalSettings singleton, which outlives the dialogs, so a slot that
// tests a stored value writes it first, then builds a dialog and calls LoadSettings. initTestCase
// points the data folder at a temporary one, and the slot that moves the setting puts it back. If
// the English data is absent, the skip in initTestCase skips the other slots too.
class TestOcrDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir data;

    // Call this before building a dialog: systemFolderNamesPackages reads the button and the note
    // right after construction, so the folder must be set by then.
    void UseDataFolder(const QString& folder) {
        GlobalSettings::Instance()->SetValue(QStringLiteral("tesseract_data_path"), folder);
    }

private slots:
    void initTestCase() {
        // A data folder of our own with "eng" and a copy of it named "xyz".
        const QString eng = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata");
        if (!QFile::exists(eng))
            QSKIP("The English language data is not installed");
        QVERIFY(QFile::copy(eng, data.filePath("eng.traineddata")));
        QVERIFY(QFile::copy(eng, data.filePath("xyz.traineddata")));
        UseDataFolder(data.path());
    }

    void storedConfidence_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("shown");
        // A value out of range is replaced by 35, not moved to the nearest bound. 0 is a valid
        // choice and must not be taken for a missing one.
        QTest::newRow("150") << 150.0 << 35.0;
        QTest::newRow("-1") << -1.0 << 35.0;
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("72.5") << 72.5 << 72.5;
    }
    void storedConfidence() {
        QFETCH(double, stored);
        GlobalSettings::Instance()->SetValue(QStringLiteral("tesseract_ocr_confidence_level"), stored);
        OCRDialog dialog(nullptr, 3, 0);
        dialog.LoadSettings({});
        // QTEST compares with the named column itself, so "shown" needs no QFETCH.
        QTEST(dialog.ConfidenceBox()->value(), "shown");
    }

    void uninstalledFontShowsHelvetica() {
        GlobalSettings::Instance()->SetValue(QStringLiteral("tesseract_ocr_font_name"), QStringLiteral("No Such Font"));
        OCRDialog dialog(nullptr, 3, 0);
        dialog.LoadSettings({});
        QCOMPARE(dialog.FontBox()->currentText(), QStringLiteral("Helvetica"));
    }

    void languageBoxes() {
        // An empty array is written on purpose, so that languages stored earlier do not come back
        // as checked boxes.
        GlobalSettings* s = GlobalSettings::Instance();
        // No language stored.
        s->BeginWriteArraySized(QStringLiteral("tesseract_ocr_langs"), 0);
        s->EndArray();
        OCRDialog dialog(nullptr, 3, 0);
        dialog.LoadSettings({});
        QStringList codes;
        for (QExtCheckBox* box : dialog.LanguageBoxes())
            codes << box->Value();
        // The order counts as well, because last() below has to be "xyz".
        QCOMPARE(codes, (QStringList{"eng", "xyz"}));
        // Nothing checked: OK waits for a language.
        QVERIFY(!dialog.OkButton()->isEnabled());
        dialog.LanguageBoxes().last()->setChecked(true);
        QVERIFY(dialog.OkButton()->isEnabled());
        QCOMPARE(dialog.GetLanguages(), QStringList{"xyz"});
        dialog.SaveSettings();
        // The choice comes back in the next dialog.
        OCRDialog again(nullptr, 3, 0);
        // A second dialog shares nothing with the first but the settings, so the choice must have
        // gone through SaveSettings.
        again.LoadSettings({});
        QCOMPARE(again.GetLanguages(), QStringList{"xyz"});
        // A writable folder of our own lets languages be installed; the note is for the system's.
        QVERIFY(again.InstallButton()->isEnabled());
    }

    void systemFolderNamesPackages() {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")))
            QSKIP("No system language folder");
        UseDataFolder(QString());
        // With the key gone the dialog falls back to the system's language folder, where Install
        // is off and the note names packages instead.
        GlobalSettings::Instance()->Remove(QStringLiteral("tesseract_data_path"));
        OCRDialog dialog(nullptr, 3, 0);
        QVERIFY(!dialog.InstallButton()->isEnabled());
        QVERIFY(dialog.LanguageNote()->text().contains("tesseract-ocr-deu"));
        // The language code is chi_sim, but Debian package names cannot hold an underscore, so the
        // note must write a hyphen.
        QVERIFY(dialog.LanguageNote()->text().contains("tesseract-ocr-chi-sim"));
        UseDataFolder(data.path());
    }

    void wordQuestionResults() {
        ManuallyTextOCRDlg dialog;
        dialog.SetImage(QImage(40, 20, QImage::Format_RGB32));
        dialog.SetText(QStringLiteral("wrod"));
        // Until a button is pressed the result is Cancel, so a dialog closed without an answer
        // never counts as Yes.
        QCOMPARE(dialog.Result(), int(QMessageBox::Cancel));
        QCOMPARE(dialog.TextEdit()->text(), QStringLiteral("wrod"));
        const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
        QPushButton* yes = nullptr;
        QPushButton* notText = nullptr;
        for (QPushButton* b : buttons) {
            // The label may carry a mnemonic mark, as in "&Yes", which is removed from a copy
            // before comparing.
            if (b->text().remove('&') == QStringLiteral("Yes"))
                yes = b;
            if (b->text() == QStringLiteral("Not Text"))
                notText = b;
        }
        QVERIFY(yes && notText);
        dialog.TextEdit()->setText(QStringLiteral("word"));
        yes->click();
        QCOMPARE(dialog.Result(), int(QMessageBox::Yes));
        // The edited text is returned, not the "wrod" that was set.
        QCOMPARE(dialog.GetText(), QStringLiteral("word"));
        // The same dialog is used again for the next word.
        dialog.SetText(QStringLiteral("x"));
        notText->click();
        QCOMPARE(dialog.Result(), int(QMessageBox::No));
        // Escape leaves Cancel.
        dialog.SetText(QStringLiteral("x"));
        // The last answer was No, so finding Cancel after Escape proves that the old result does
        // not linger.
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.Result(), int(QMessageBox::Cancel));
    }
};

QTEST_MAIN(TestOcrDialogs)
#include "tst_ocrdialogs.moc"
