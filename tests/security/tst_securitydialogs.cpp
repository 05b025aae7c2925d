// The password security dialog and the document properties dialog: their controls, what OK
// writes into the document and what the controller's next save makes of the security record,
// judged by qpdf, pdfinfo and pdftotext.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSpinBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "../document/controllerfixtures.h"
#include "../support/modalhelpers.h"
#include "engine/doc/cpdf_dest.h"
#include "engine/parser/cpdf_array.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "panels/inspectordialogs.h"
#include "security/documentpropertiesdialogrunner.h"
#include "security/filesettings.h"
#include "security/securitydialog.h"
#include "security/securityprompts.h"

namespace {

// Finds a widget by object name and type anywhere below the parent. The name must be the one set
// in the dialog, and a widget of another class under the same name counts as missing too. qFatal
// ends the whole test run, so callers use the result without a null check.
template <typename T>
T* child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("missing widget %s", name);
    return w;
}

// Reads the tick alone, so a box in a disabled group still reports its own state.
bool checked(QWidget* dialog, const char* name) {
    return child<QCheckBox>(dialog, name)->isChecked();
}

// The catalog (the trailer's Root), or the dictionary under `key` in it, as qpdf's JSON shows it.
QJsonObject QpdfObject(const QString& path, const QString& key) {
    // The "qpdf" key holds a two-element array: the first element describes the output, the second
    // maps names such as "trailer" and "obj:4 0 R" to objects.
    const QString out = RunTool("qpdf", {"--json", "--json-key=qpdf", path});
    const QJsonArray parts = QJsonDocument::fromJson(out.toUtf8()).object().value("qpdf").toArray();
    // Output that is not JSON, or has fewer than two parts, leaves an empty map. The lookups below
    // then give empty objects, and the caller's comparison fails instead of the helper crashing.
    const QJsonObject objects = parts.size() > 1 ? parts.at(1).toObject() : QJsonObject();
    // Follows a single reference: the string "4 0 R" leads to the entry "obj:4 0 R", whose
    // dictionary sits under "value". A direct dictionary is returned as it stands, and anything
    // else becomes an empty object.
    auto resolve = [&objects](const QJsonValue& value) {
        if (value.isString() && value.toString().endsWith(" R"))
            return objects.value("obj:" + value.toString()).toObject().value("value").toObject();
        return value.toObject();
    };
    const QJsonObject trailer = objects.value("trailer").toObject().value("value").toObject();
    const QJsonObject catalog = resolve(trailer.value("/Root"));
    // An empty key asks for the catalog itself. With a key, the entry may be a direct dictionary
    // or a reference, since resolve handles both.
    return key.isEmpty() ? catalog : resolve(catalog.value(key));
}

}  // namespace

// One scroll area and one controller serve the whole run, and the tests that need a document load
// their own fixture into it, so none may rely on what an earlier one left loaded. The usual path
// is Fixture, Load, Fill, a change in the dialog, pb_ok, Saved, and then a look at the file with
// outside tools or by loading it again.
class TestSecurityDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    TestScrollArea* area = nullptr;
    QPDFDocument* doc = nullptr;
    // Texts the dialogs would show the user, gathered by the sink set in initTestCase and compared
    // in order.
    QStringList messages;

    // Writes a small PDF into the temporary directory and returns its path. catalogExtra is raw
    // PDF syntax for the catalog, such as "/PageMode /UseOutlines". The same name is written anew
    // for each data row that uses it.
    QString Fixture(const QString& name, int pages = 2, const QByteArray& catalogExtra = QByteArray()) {
        const QString p = dir.filePath(name);
        WriteFixturePdf(p, NumberedPages(pages), catalogExtra);
        return p;
    }
    // Saves through the controller and returns the new path, or an empty string when saving fails,
    // which the caller can test with isEmpty.
    QString Saved(const QString& name) {
        const QString out = dir.filePath(name);
        if (!doc->SaveFile(out, nullptr, false))
            return QString();
        return out;
    }
    // 0 is the controller's code for success. QCOMPARE returns from this helper alone: a failed
    // load is recorded as a failure, but the calling test carries on to its next line.
    void Load(const QString& path, const QString& password = QString()) {
        QCOMPARE(doc->LoadPDF(path, password), 0);
    }
    // A properties dialog filled from the loaded document as the tab fills it.
    void Fill(FileSettings& dialog) {
        // The dialog gets its document before the values read from it. Tests that want another
        // security record call SetSecurityInfo again after Fill.
        CPDF_Document* d = doc->GetCPDFDocument();
        dialog.SetFonts(doc->GetDocumentFonts());
        dialog.SetDocument(d, doc, 0);
        dialog.SetSecurityInfo(doc->GetSecurity());
        dialog.SetDocInfo(doc->GetDocInfo());
        dialog.SetPageLayout(doc->GetPageLayout());
        // The opening entry may be absent or may be an action dictionary instead of a destination
        // array. Both cases hand the dialog a null destination, and the action travels separately
        // through SetOpenAction.
        CPDF_Object* dest = doc->GetOpenDestination();
        dialog.SetOpenDestination(dest ? dest->AsArray() : nullptr, d->GetPageCount());
        dialog.SetOpenAction(doc->GetOpenActionDict());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The engine must be initialised before the controller is made and documents are loaded.
        FPDF_InitLibrary();
        // Pages are the program's own page widgets, drawn as the window draws them.
        InstallDocPageFactory();
        area = new TestScrollArea;
        area->resize(800, 600);
        doc = NewControllerIn(area);
        // The sink captures this object, so it has to be removed before the object is gone;
        // cleanupTestCase does that.
        SecurityPrompts::SetMessageSink([this](const QString& text) { messages << text; });
    }
    void cleanupTestCase() {
        SecurityPrompts::SetMessageSink(nullptr);
        SecurityPrompts::SetPasswordInput(nullptr);
        // The widgets go while the engine is still initialised, since they may hold pages that
        // need it.
        delete area;
        FPDF_DestroyLibrary();
    }
    // Qt Test calls this before each test function and before each data row, so messages from one
    // row can't leak into the next.
    void init() { messages.clear(); }

    // ---- password security dialog -------------------------------------------------------------

    void methodIndex_data() {
        // Each row gives a stored key length and AES flag with the combo index they must select.
        // The index order, 0 to 3, is the one methodsThroughSave relies on.
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<bool>("aes");
        QTest::addColumn<int>("index");
        QTest::newRow("40 bit RC4") << 40 << false << 0;
        QTest::newRow("128 bit RC4") << 128 << false << 1;
        QTest::newRow("128 bit AES") << 128 << true << 2;
        QTest::newRow("256 bit AES") << 256 << true << 3;
        // 192 matches none of the listed lengths and falls to the last entry, 256 bit AES,
        // although the row's AES flag is false.
        QTest::newRow("other length") << 192 << false << 3;
    }
    void methodIndex() {
        QFETCH(int, keyLength);
        QFETCH(bool, aes);
        QFETCH(int, index);
        // The dialog is neither shown nor run; filling it from a record is enough to set the
        // combo.
        SecurityDialog dialog;
        DocSecurityInfo r;
        r.keyLength = keyLength;
        r.aes = aes;
        dialog.SetSecurityInfo(r);
        QCOMPARE(child<QComboBox>(&dialog, "comboBox_enc")->currentIndex(), index);
    }

    // A box shows its flag only when the boxes it depends on are set; the record stays as given.
    void loadingFollowsDependencies_data() {
        // Each row clears one flag and lists the boxes that must end up unticked, including those
        // that depend on it. For "assemble" four boxes go off although the record still allows
        // filling, commenting and editing.
        QTest::addColumn<QString>("unset");
        QTest::addColumn<QStringList>("unchecked");
        QTest::newRow("accessibility") << "accessibility" << QStringList{"ch_pdf_accessible", "ch_pdf_copy"};
        QTest::newRow("commenting") << "annotate" << QStringList{"ch_pdf_editnotes", "ch_pdf_edit"};
        QTest::newRow("print") << "print" << QStringList{"ch_pdf_print", "ch_pdf_highprint"};
        QTest::newRow("assemble") << "assemble"
                                  << QStringList{"ch_pdf_assemble", "ch_pdf_fillandsign", "ch_pdf_editnotes",
                                                 "ch_pdf_edit"};
    }
    void loadingFollowsDependencies() {
        QFETCH(QString, unset);
        QFETCH(QStringList, unchecked);
        DocSecurityInfo r;
        // With a zero mask the remaining boxes must still be ticked, which shows that they follow
        // the separate flags and not the permissions number.
        r.permissions = 0;
        if (unset == "accessibility")
            r.accessibility = false;
        else if (unset == "annotate")
            r.annotate = false;
        else if (unset == "print")
            r.print = false;
        else
            r.assemble = false;
        SecurityDialog dialog;
        dialog.SetSecurityInfo(r);
        const QStringList all = {"ch_pdf_print",     "ch_pdf_highprint", "ch_pdf_accessible", "ch_pdf_copy",
                                 "ch_pdf_assemble",  "ch_pdf_fillandsign", "ch_pdf_editnotes", "ch_pdf_edit"};
        // Both directions are checked: the listed boxes are off and the others are on, so a
        // dependency that reaches too far fails as well.
        for (const QString& name : all)
            QCOMPARE(checked(&dialog, name.toLatin1()), !unchecked.contains(name));
        // Read back without OK. In the accessibility row the copy box is off, yet copy must come
        // back true as it was given: merely loading a record must not narrow it.
        const DocSecurityInfo back = dialog.GetSecurityInfo();
        QCOMPARE(back.copy, r.copy);
        QCOMPARE(back.modify, r.modify);
        QCOMPARE(back.printHighQuality, r.printHighQuality);
    }

    // Ticking a box ticks what it needs, and clearing a box clears what needs it. Edit needs
    // notes, form filling and assembling; copy needs accessibility; high quality printing needs
    // printing. The test starts with everything off so that each tick seen afterwards comes from a
    // chain.
    void chains() {
        SecurityDialog dialog;
        DocSecurityInfo r;
        r.print = r.printHighQuality = r.accessibility = r.copy = r.assemble = r.fillForms = r.annotate =
            r.modify = false;
        dialog.SetSecurityInfo(r);
        child<QCheckBox>(&dialog, "ch_pdf_edit")->setChecked(true);
        for (const char* name : {"ch_pdf_editnotes", "ch_pdf_fillandsign", "ch_pdf_assemble"})
            QVERIFY2(checked(&dialog, name), name);
        // The same chain backwards: clearing its base must take the three boxes above it along.
        child<QCheckBox>(&dialog, "ch_pdf_assemble")->setChecked(false);
        for (const char* name : {"ch_pdf_editnotes", "ch_pdf_fillandsign", "ch_pdf_edit"})
            QVERIFY2(!checked(&dialog, name), name);
        child<QCheckBox>(&dialog, "ch_pdf_copy")->setChecked(true);
        QVERIFY(checked(&dialog, "ch_pdf_accessible"));
        child<QCheckBox>(&dialog, "ch_pdf_accessible")->setChecked(false);
        QVERIFY(!checked(&dialog, "ch_pdf_copy"));
        child<QCheckBox>(&dialog, "ch_pdf_highprint")->setChecked(true);
        QVERIFY(checked(&dialog, "ch_pdf_print"));
        child<QCheckBox>(&dialog, "ch_pdf_print")->setChecked(false);
        QVERIFY(!checked(&dialog, "ch_pdf_highprint"));
    }

    // Any method the user chooses, the same one included, empties the four password fields.
    void methodChoiceEmptiesPasswords() {
        // The record starts at 40 bit RC4, which is index 0. So 3 is a real change of method, and
        // 0 chooses the one already shown.
        for (int index : {3, 0}) {
            SecurityDialog dialog;
            DocSecurityInfo r;
            r.userPassword = "u";
            r.ownerPassword = "o";
            r.keyLength = 40;
            r.aes = false;
            dialog.SetSecurityInfo(r);
            // Proves that the field was filled first; otherwise finding it empty later would show
            // nothing.
            QCOMPARE(child<QLineEdit>(&dialog, "le_open_pw")->text(), QString("u"));
            auto* combo = child<QComboBox>(&dialog, "comboBox_enc");
            combo->setCurrentIndex(index);
            // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so
            // the test sends it by hand. For index 0 the line above changes nothing, and this
            // signal is all the dialog gets.
            emit combo->activated(index);
            for (const char* name : {"le_open_pw", "le_open_pw_1", "le_perm_pw", "le_perm_pw_1"})
                QVERIFY2(child<QLineEdit>(&dialog, name)->text().isEmpty(), name);
            // The passwords must leave the record as well as the fields, and without OK being
            // pressed. The key length follows the choice: 256 for index 3, 40 for index 0.
            const DocSecurityInfo back = dialog.GetSecurityInfo();
            QVERIFY(back.userPassword.isEmpty() && back.ownerPassword.isEmpty());
            QCOMPARE(back.keyLength, index == 3 ? 256 : 40);
        }
    }

    // OK checks both pairs before it gives up, so the user sees both messages at once, the open
    // password first. The second permissions field stays empty here, which is a mismatch with "c".
    void bothPairsWrongShowBothMessages() {
        SecurityDialog dialog;
        dialog.SetSecurityInfo(DocSecurityInfo());
        child<QGroupBox>(&dialog, "groupBox_Open")->setChecked(true);
        child<QGroupBox>(&dialog, "groupBox_Permissions")->setChecked(true);
        child<QLineEdit>(&dialog, "le_open_pw")->setText("a");
        child<QLineEdit>(&dialog, "le_open_pw_1")->setText("b");
        child<QLineEdit>(&dialog, "le_perm_pw")->setText("c");
        // Shown without exec, so that pb_ok can be called directly and isVisible tells whether the
        // dialog stayed open.
        dialog.show();
        dialog.pb_ok();
        QCOMPARE(messages, (QStringList{"Document Open password does not match.",
                                        "Document Permission password does not match."}));
        QVERIFY(dialog.isVisible());
        // Rejected is also the value a fresh QDialog starts with, so this shows that accept was
        // not reached.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // An empty open password with the group checked fails too.
        messages.clear();
        // The two empty fields agree with each other and are still refused. The permissions pair
        // keeps its mismatch, but its group is now off, so only one message may come.
        child<QLineEdit>(&dialog, "le_open_pw")->clear();
        child<QLineEdit>(&dialog, "le_open_pw_1")->clear();
        child<QGroupBox>(&dialog, "groupBox_Permissions")->setChecked(false);
        dialog.pb_ok();
        QCOMPARE(messages, QStringList{"Document Open password does not match."});
        QVERIFY(dialog.isVisible());
    }

    void uncheckedPermissionsAllowEverything() {
        SecurityDialog dialog;
        DocSecurityInfo r;
        // Recipients belong to certificate security. They are put in to show that OK on password
        // security drops them.
        r.recipientNames = QStringList{"A"};
        r.recipientTexts = QStringList{"A"};
        r.recipientSerials = QStringList{"01"};
        dialog.SetSecurityInfo(r);
        child<QGroupBox>(&dialog, "groupBox_Open")->setChecked(true);
        child<QLineEdit>(&dialog, "le_open_pw")->setText("secret");
        child<QLineEdit>(&dialog, "le_open_pw_1")->setText("secret");
        // With the group off, the boxes below it no longer count. Print and assemble are cleared
        // in code, and OK must still grant everything.
        child<QGroupBox>(&dialog, "groupBox_Permissions")->setChecked(false);
        child<QCheckBox>(&dialog, "ch_pdf_print")->setChecked(false);
        child<QCheckBox>(&dialog, "ch_pdf_assemble")->setChecked(false);
        dialog.pb_ok();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const DocSecurityInfo back = dialog.GetSecurityInfo();
        // -1 has all the bits of the mask set, which agrees with the eight flags checked next.
        QCOMPARE(back.permissions, -1);
        QVERIFY(back.print && back.printHighQuality && back.accessibility && back.copy && back.assemble &&
                back.fillForms && back.annotate && back.modify);
        QCOMPARE(back.userPassword, QString("secret"));
        // No owner password is stored while the permissions group is off.
        QVERIFY(back.ownerPassword.isEmpty());
        QVERIFY(back.changed);
        QVERIFY(back.recipientNames.isEmpty() && back.recipientTexts.isEmpty() && back.recipientSerials.isEmpty());
    }

    // ---- each method through the dialogs and the controller's save ------------------------------

    void methodsThroughSave_data() {
        // Each method index is paired with the revision that qpdf prints for the encryption it
        // must produce, in the form "R = 4".
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("revision");
        QTest::newRow("40 bit RC4") << 0 << "R = 2";
        QTest::newRow("128 bit RC4") << 1 << "R = 3";
        QTest::newRow("128 bit AES") << 2 << "R = 4";
        QTest::newRow("256 bit AES") << 3 << "R = 6";
    }
    void methodsThroughSave() {
        QFETCH(int, method);
        QFETCH(QString, revision);
        const QString src = Fixture("plain.pdf");
        Load(src);
        FileSettings properties;
        Fill(properties);
        // The fixture has no encryption, so the combo starts at 0. Moving it to 1 opens the
        // password dialog.
        auto* combo = child<QComboBox>(&properties, "cb_security");
        QCOMPARE(combo->currentIndex(), 0);
        // The answer must be prepared before the combo is changed, because the change opens a
        // modal dialog and does not return until that is closed.
        AnswerNextModal([method](QWidget* modal) {
            auto* dialog = qobject_cast<SecurityDialog*>(modal);
            if (!dialog)
                return;
            auto* enc = child<QComboBox>(dialog, "comboBox_enc");
            enc->setCurrentIndex(method);
            // The method has to be chosen before the passwords are typed, since choosing one
            // empties the four fields.
            emit enc->activated(method);
            child<QGroupBox>(dialog, "groupBox_Open")->setChecked(true);
            child<QLineEdit>(dialog, "le_open_pw")->setText("user pw");
            child<QLineEdit>(dialog, "le_open_pw_1")->setText("user pw");
            child<QGroupBox>(dialog, "groupBox_Permissions")->setChecked(true);
            child<QLineEdit>(dialog, "le_perm_pw")->setText("owner pw");
            child<QLineEdit>(dialog, "le_perm_pw_1")->setText("owner pw");
            // Copy and edit are taken away and printing is left alone, so qpdf's listing below can
            // be checked for refused and allowed rights alike.
            child<QCheckBox>(dialog, "ch_pdf_copy")->setChecked(false);
            child<QCheckBox>(dialog, "ch_pdf_edit")->setChecked(false);
            dialog->pb_ok();
        });
        combo->setCurrentIndex(1);
        // The combo keeps the new entry because the inner dialog was accepted.
        QCOMPARE(combo->currentIndex(), 1);
        properties.pb_ok();
        const DocSecurityInfo record = properties.GetSecurityInfo();
        QVERIFY(record.changed);
        // OK in the properties dialog leaves the new security in its record. Handing that to the
        // controller is the caller's part, and it must happen before the save that encrypts.
        doc->SetSecurity(record);
        const QString out = Saved(QString("method%1.pdf").arg(method));
        QVERIFY(!out.isEmpty());
        // The passwords are nowhere in the file in clear.
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains("user pw") && !bytes.contains("owner pw"));
        // Starts at a value other than success, so an exit code that was not filled in cannot pass
        // for 0.
        int code = -1;
        // Either password must open the file by itself.
        for (const QString& pw : {QString("user pw"), QString("owner pw")}) {
            const QString check = RunTool("qpdf", {"--password=" + pw, "--check", out}, &code);
            QVERIFY2(code == 0, qPrintable(check));
        }
        // Without a password the check must fail, since the user password is not empty.
        RunTool("qpdf", {"--check", out}, &code);
        QVERIFY(code != 0);
        const QString show = RunTool("qpdf", {"--password=user pw", "--show-encryption", out});
        QVERIFY2(show.contains(revision), qPrintable(show));
        QVERIFY2(show.contains("extract for any purpose: not allowed"), qPrintable(show));
        QVERIFY2(show.contains("modify other: not allowed"), qPrintable(show));
        QVERIFY2(show.contains("print high resolution: allowed"), qPrintable(show));
        // A second reader, independent of qpdf, must decrypt the page content and find its text.
        const QString text = RunTool("pdftotext", {"-upw", "user pw", out, "-"});
        QVERIFY2(text.contains("Page 1"), qPrintable(text));
    }

    // ---- document properties --------------------------------------------------------------------

    void cyrillicTitleIsUtf16() {
        // Cyrillic letters have no place in PDFDocEncoding, so the title must be stored as UTF-16
        // with a byte order mark. The Latin author name is set alongside to see that both entries
        // survive.
        Load(Fixture("info.pdf"));
        FileSettings properties;
        Fill(properties);
        const QString title = QString::fromUtf8("Отчёт за год");
        child<QLineEdit>(&properties, "le_pdf_title")->setText(title);
        child<QLineEdit>(&properties, "le_pdf_author")->setText("Anne");
        properties.pb_ok();
        // Unlike the security record, the document information is written into the loaded document
        // by OK itself, so the save can follow at once.
        QVERIFY(properties.WroteDocument());
        const QString out = Saved("info-out.pdf");
        QVERIFY(!out.isEmpty());
        const QString info = RunTool("pdfinfo", {out});
        QVERIFY2(info.contains(title), qPrintable(info));
        QVERIFY2(info.contains("Anne"), qPrintable(info));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The expected bytes are the mark FE FF and then each character with its high byte first:
        // the first letter, U+041E, becomes 04 1E.
        QByteArray utf16 = "\xFE\xFF";
        for (QChar c : title)
            utf16 += char(c.unicode() >> 8), utf16 += char(c.unicode() & 0xFF);
        // Either as raw bytes or hexadecimal; the file is written without object streams for Info.
        QVERIFY(bytes.contains(utf16) || bytes.toLower().contains(utf16.toHex()) ||
                RunTool("qpdf", {"--qdf", "--object-streams=disable", out, "-"}).toLatin1().contains("feff"));
    }

    void initialView() {
        // The catalog entries must appear in the dialog as index 3 for TwoPageLeft and index 1 for
        // UseOutlines. That confirms reading before the test changes the values and checks
        // writing.
        Load(Fixture("view.pdf", 2, "/PageLayout /TwoPageLeft /PageMode /UseOutlines"));
        FileSettings properties;
        Fill(properties);
        QCOMPARE(child<QComboBox>(&properties, "comboBox_page_layout")->currentIndex(), 3);
        QCOMPARE(child<QComboBox>(&properties, "cb_pageMode")->currentIndex(), 1);
        // Full screen takes over PageMode, so the panel choice has to move elsewhere. Index 0 with
        // the box ticked becomes /FullScreen in the catalog and /UseNone as NonFullScreenPageMode
        // in the viewer preferences.
        child<QComboBox>(&properties, "cb_pageMode")->setCurrentIndex(0);
        child<QCheckBox>(&properties, "checkBox_full_screen")->setChecked(true);
        child<QComboBox>(&properties, "comboBox_page_layout")->setCurrentIndex(0);
        properties.pb_ok();
        const QString out = Saved("view-out.pdf");
        const QJsonObject catalog = QpdfObject(out, QString());
        QCOMPARE(catalog.value("/PageMode").toString(), QString("/FullScreen"));
        // Layout index 0 means no stated layout: the old /TwoPageLeft must be removed, not
        // replaced by another name.
        QVERIFY(!catalog.contains("/PageLayout"));
        const QJsonObject prefs = QpdfObject(out, "/ViewerPreferences");
        QCOMPARE(prefs.value("/NonFullScreenPageMode").toString(), QString("/UseNone"));
        // The fallback is true, so a missing key fails here. The entry must be present and false.
        QCOMPARE(prefs.value("/CenterWindow").toBool(true), false);
        // Reopened, the dialog shows what was written.
        Load(out);
        FileSettings again;
        Fill(again);
        QVERIFY(checked(&again, "checkBox_full_screen"));
        // The panel choice must be read from NonFullScreenPageMode this time, because PageMode
        // itself now says full screen.
        QCOMPARE(child<QComboBox>(&again, "cb_pageMode")->currentIndex(), 0);
    }

    // Text from the editable zoom box becomes a factor: 150% gives 1.5, and the percent sign may
    // be left out. Text that is no number, zero and negative values fall back to 1.0.
    void zoomText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("zoom");
        QTest::newRow("80") << "80" << 0.8f;
        QTest::newRow("150%") << "150%" << 1.5f;
        QTest::newRow("abc") << "abc" << 1.0f;
        QTest::newRow("0%") << "0%" << 1.0f;
        QTest::newRow("-50%") << "-50%" << 1.0f;
    }
    void zoomText() {
        QFETCH(QString, text);
        QFETCH(float, zoom);
        QCOMPARE(FileSettings::ZoomOfText(text), zoom);
    }

    // Untouched, OK leaves the opening action as it is (absent, or a FitR the dialog cannot show).
    void untouchedOpenActionKept_data() {
        // The empty row stands for a catalog without an opening entry, and the test body uses that
        // emptiness to pick its check. In the other row 10 0 R is the first page.
        QTest::addColumn<QByteArray>("catalog");
        QTest::newRow("absent") << QByteArray();
        QTest::newRow("FitR") << QByteArray("/OpenAction [10 0 R /FitR 0 0 100 100]");
    }
    void untouchedOpenActionKept() {
        QFETCH(QByteArray, catalog);
        Load(Fixture("open.pdf", 2, catalog));
        FileSettings properties;
        Fill(properties);
        // Index 0 is shown in both rows, so the combo alone cannot tell an absent action from one
        // it can't show. OK must therefore act on what the user changed, not on what is displayed.
        QCOMPARE(child<QComboBox>(&properties, "comboBox_zoom")->currentIndex(), 0);
        properties.pb_ok();
        // Nothing was touched, so OK must not count as having written to the document. The catalog
        // is then read in memory, without a save.
        QVERIFY(!properties.WroteDocument());
        CPDF_Dictionary* root = doc->GetCPDFDocument()->GetRoot();
        CPDF_Object* open = root->GetDirectObjectBy("OpenAction");
        if (catalog.isEmpty()) {
            QVERIFY(!open);
        } else {
            QVERIFY(open && open->IsArray());
            QCOMPARE(CPDF_Dest(open->AsArray()).GetModeName(), CFX_ByteString("FitR"));
        }
    }

    // The object number follows from the page: 10 + 2 × 149 = 308 is index 149, which the spin box
    // shows as 150 because it counts from 1. The engine's destination counts from 0, so 149 is
    // expected after writing.
    void openPageAndZoomWritten() {
        // Page 150 of 200 at 150% (page objects are 10 + 2 × index).
        Load(Fixture("long.pdf", 200, "/OpenAction [308 0 R /XYZ 0 792 1.5]"));
        FileSettings properties;
        Fill(properties);
        auto* page = child<QSpinBox>(&properties, "sp_openpage");
        QCOMPARE(page->value(), 150);
        QCOMPARE(page->maximum(), 200);
        QCOMPARE(child<QComboBox>(&properties, "comboBox_zoom")->currentText(), QString("150%"));
        // Typed text without a percent sign and not picked from the list, as a user may enter it;
        // 80 must be stored as 0.8.
        child<QComboBox>(&properties, "comboBox_zoom")->setEditText("80");
        properties.pb_ok();
        CPDF_Array* open = doc->GetCPDFDocument()->GetRoot()->GetArrayBy("OpenAction");
        QVERIFY(open);
        CPDF_Dest dest(open);
        QCOMPARE(dest.GetPageIndex(doc->GetCPDFDocument()), 149);
        QCOMPARE(dest.GetModeName(), CFX_ByteString("XYZ"));
        // The array is page, /XYZ, left, top, zoom, so element 4 is the zoom and element 3 the top
        // edge. The top must still be 792 after a change of zoom alone.
        QCOMPARE(open->GetNumberAt(4), 0.8f);
        QCOMPARE(open->GetNumberAt(3), 792.0f);
    }

    // The fixture's opening action is a script whose Next is a link, which the dialog lists as two
    // rows. Deleting works on the dialog's list, and the document may change only through OK.
    void deleteThenCancelKeepsActions() {
        Load(Fixture("action.pdf", 2, "/OpenAction << /S /JavaScript /JS (app.alert\\(1\\)) /Next << /S /URI /URI (https://example.org) >> >>"));
        {
            // The inner block destroys the cancelled dialog before the catalog is examined, so its
            // destructor is covered too.
            FileSettings properties;
            Fill(properties);
            auto* list = child<QTreeWidget>(&properties, "treeWidget_action");
            QCOMPARE(list->topLevelItemCount(), 2);
            // The document opens with an action and not a destination, so the page choice does not
            // apply.
            QVERIFY(!child<QSpinBox>(&properties, "sp_openpage")->isEnabled());
            list->setCurrentItem(list->topLevelItem(0));
            properties.pushButton_action_delete(false);
            QCOMPARE(list->topLevelItemCount(), 1);
            properties.reject();
        }
        // After Cancel both links of the chain must still be there: the script at the head and its
        // Next.
        CPDF_Dictionary* open = doc->GetCPDFDocument()->GetRoot()->GetDictBy("OpenAction");
        QVERIFY(open);
        QCOMPARE(open->GetStringBy("S"), CFX_ByteString("JavaScript"));
        QVERIFY(open->GetDictBy("Next"));
        // Deleting and OK keeps the rest of the chain, and the file stays sound.
        FileSettings properties;
        Fill(properties);
        auto* list = child<QTreeWidget>(&properties, "treeWidget_action");
        // Removing the head this time, with OK, must move the link up to become the opening action
        // itself.
        list->setCurrentItem(list->topLevelItem(0));
        properties.pushButton_action_delete(false);
        properties.pb_ok();
        const QString out = Saved("action-out.pdf");
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", out}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        // Loaded from the saved file, so the kept action is shown to have been written and not
        // just held in memory.
        Load(out);
        CPDF_Dictionary* kept = doc->GetCPDFDocument()->GetRoot()->GetDictBy("OpenAction");
        QVERIFY(kept);
        QCOMPARE(kept->GetStringBy("S"), CFX_ByteString("URI"));
    }

    // Add and Edit go through the installed action editors; an action the editor does not
    // accept is not added, and Cancel leaves the chain as it was.
    void addAndEditActions() {
        // Stands in for the real editors. accept plays the user's OK or Cancel, and calls counts
        // both kinds of editor. On acceptance each writes a fixed result at the given index, which
        // later tells who did the edit: the small editor sets the link, the full one the script.
        struct Editors : InspectorDialogs {
            bool accept = true;
            int calls = 0;
            bool EditActionSmall(QWidget*, PDFActionList& list, int index, const dest_t&, const QString&) override {
                ++calls;
                if (accept)
                    list.SetURI("https://example.org/edited", index);
                return accept;
            }
            bool EditActionFull(QWidget*, PDFActionList& list, int index, const QStringList&) override {
                ++calls;
                if (accept)
                    list.SetJavaScript(index, "app.beep(0);");
                return accept;
            }
        } editors;
        InspectorDialogs::Install(&editors);
        // The installed pointer leads to a local object. The guard is declared after it and so
        // runs before it is destroyed, even when a failed check leaves the test early.
        auto restore = qScopeGuard([] { InspectorDialogs::Install(nullptr); });
        Load(Fixture("add-action.pdf", 2, "/OpenAction << /S /URI /URI (https://example.org) >>"));
        // Chooses the kind of action by its visible text; a text that is not in the box gives
        // index -1 and clears the choice.
        auto kind = [](FileSettings& p, const QString& text) {
            auto* box = child<QComboBox>(&p, "comboBox_action");
            box->setCurrentIndex(box->findText(text));
        };
        {
            FileSettings properties;
            Fill(properties);
            auto* list = child<QTreeWidget>(&properties, "treeWidget_action");
            // First refused, then accepted: the list must stay at one row and then grow to two.
            // Cancel after that must leave the document with its single link.
            editors.accept = false;
            kind(properties, "Run a JavaScript");
            properties.addAction(false);
            QCOMPARE(list->topLevelItemCount(), 1);
            editors.accept = true;
            properties.addAction(false);
            QCOMPARE(list->topLevelItemCount(), 2);
            properties.reject();
        }
        CPDF_Dictionary* open = doc->GetCPDFDocument()->GetRoot()->GetDictBy("OpenAction");
        // The row added before Cancel would have appeared as Next.
        QVERIFY(open && !open->KeyExist("Next"));
        FileSettings properties;
        Fill(properties);
        auto* list = child<QTreeWidget>(&properties, "treeWidget_action");
        kind(properties, "Run a JavaScript");
        properties.addAction(false);
        // The link is made current, and the click slot is called directly since no mouse event
        // takes place. The edit that follows must then act on row 0.
        list->setCurrentItem(list->topLevelItem(0));
        properties.itemClicked(list->topLevelItem(0), 0);
        properties.editAction(false);
        // Two calls came from the first dialog, the refused one included, then one from adding and
        // one from editing here: 2 + 1 + 1 = 4.
        QCOMPARE(editors.calls, 4);
        properties.pb_ok();
        const QString out = Saved("add-action-out.pdf");
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", out}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        Load(out);
        CPDF_Dictionary* first = doc->GetCPDFDocument()->GetRoot()->GetDictBy("OpenAction");
        QVERIFY(first);
        // The edited address at the head and the script in Next show that editing replaced the
        // action in place and adding appended to the chain.
        QCOMPARE(first->GetStringBy("URI"), CFX_ByteString("https://example.org/edited"));
        CPDF_Dictionary* next = first->GetDictBy("Next");
        QVERIFY(next);
        QCOMPARE(next->GetStringBy("S"), CFX_ByteString("JavaScript"));
    }

    // The font tree has one row per font with its details as children. The object number depends
    // on how the fixture writer numbers its objects, so a change there shows up here. Helvetica is
    // one of the standard fonts a PDF may use without embedding it.
    void fontsTab() {
        Load(Fixture("fonts.pdf"));
        FileSettings properties;
        Fill(properties);
        auto* tree = child<QTreeWidget>(&properties, "treeWidget");
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* font = tree->topLevelItem(0);
        QCOMPARE(font->text(0), QString("Helvetica"));
        QCOMPARE(font->childCount(), 4);
        QCOMPARE(font->child(0)->text(0), QString("Obj ID: 3"));
        QCOMPARE(font->child(2)->text(0), QString("Type: TYPE 1"));
        QCOMPARE(font->child(3)->text(0), QString("Embedded: False"));
    }

    // Opened with the user password, changing security asks for the permissions password: a
    // wrong one shows the message and the combo returns; the right one is asked once.
    void permissionsPasswordAsked_data() {
        // The two rows differ in how a password becomes bytes: the older scheme with a Latin-1
        // letter, the newer one with Cyrillic. The same owner password is given to qpdf here and
        // typed into the prompt later.
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QString>("owner");
        QTest::newRow("R3 Latin-1") << "3" << "128" << QString::fromUtf8("Müller");
        QTest::newRow("R6 Cyrillic") << "6" << "256" << QString::fromUtf8("пароль");
    }
    void permissionsPasswordAsked() {
        QFETCH(QString, cipher);
        QFETCH(QString, owner);
        const QString plain = Fixture("protect-src.pdf");
        const QString enc = dir.filePath("protected.pdf");
        // qpdf expects the user password, the owner password and the key length in this order. RC4
        // needs the weak crypto switch.
        QStringList args = {"--allow-weak-crypto", "--encrypt", "user", owner, cipher};
        // Turning AES off applies to 128 bit keys, where it selects RC4 and thereby revision 3.
        if (cipher == "128")
            args << "--use-aes=n";
        // The first "--" closes the encryption options; the input and output files follow it.
        args << "--print=none" << "--" << plain << enc;
        int code = -1;
        const QString made = RunTool("qpdf", args, &code);
        QVERIFY2(code == 0, qPrintable(made));
        // The user password opens the file without owner rights, which is what makes the dialog
        // ask below.
        Load(enc, "user");
        FileSettings properties;
        Fill(properties);
        auto* combo = child<QComboBox>(&properties, "cb_security");
        QCOMPARE(combo->currentIndex(), 1);
        // One wrong answer and one right one. A further question would get "unexpected", and the
        // counter would show it.
        QStringList answers = {"wrong", owner};
        int asked = 0;
        // Replaces the prompt; returning true stands for an answer given. It refers to local
        // variables, so it must be removed before they go out of scope.
        SecurityPrompts::SetPasswordInput([&](const QString&, QString& password) {
            ++asked;
            password = answers.isEmpty() ? QString("unexpected") : answers.takeFirst();
            return true;
        });
        combo->setCurrentIndex(0);
        QCOMPARE(asked, 1);
        QCOMPARE(messages, QStringList{"Incorrect password. Please input the owner password."});
        QCOMPARE(combo->currentIndex(), 1);
        // A refused password must leave the record as it was, besides putting the combo back.
        QVERIFY(!properties.GetSecurityInfo().changed);
        combo->setCurrentIndex(0);
        QCOMPARE(asked, 2);
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(properties.GetSecurityInfo().changed);
        // Known now: choosing password encryption does not ask again.
        AnswerNextModal([](QWidget* modal) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
        combo->setCurrentIndex(1);
        QCOMPARE(asked, 2);
        SecurityPrompts::SetPasswordInput(nullptr);
        // No encryption, saved: opens without a password.
        properties.pb_ok();
        // The record still says no encryption, because the cancelled dialog changed nothing. The
        // save therefore has to write a plain file.
        doc->SetSecurity(properties.GetSecurityInfo());
        const QString out = Saved("unprotected.pdf");
        const QString check = RunTool("qpdf", {"--check", out}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        QVERIFY(RunTool("qpdf", {"--show-encryption", out}).contains("not encrypted"));
    }

    // Certificate security may be removed only with full access.
    void restrictedCertificateSecurityKept() {
        // The file itself is not encrypted. The certificate record is set by hand after Fill, so
        // the test needs no certificate or key.
        Load(Fixture("cert.pdf"));
        DocSecurityInfo r;
        r.handlerKind = 2;
        r.fullAccess = false;
        r.permissions = -4;
        r.recipientNames = QStringList{"B"};
        r.recipientTexts = QStringList{"B"};
        r.recipientSerials = QStringList{"02"};
        FileSettings properties;
        Fill(properties);
        properties.SetSecurityInfo(r);
        auto* combo = child<QComboBox>(&properties, "cb_security");
        QCOMPARE(combo->currentIndex(), 2);
        // Without full access the choice is taken back: the combo returns to 2 and the recipients
        // stay in the record.
        combo->setCurrentIndex(0);
        QCOMPARE(combo->currentIndex(), 2);
        QCOMPARE(properties.GetSecurityInfo().recipientSerials, QStringList{"02"});
        // The same record with full access, so the difference in outcome comes from that flag
        // alone. Now the choice holds and the recipients are dropped.
        r.fullAccess = true;
        properties.SetSecurityInfo(r);
        combo->setCurrentIndex(0);
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(properties.GetSecurityInfo().recipientSerials.isEmpty());
    }

    // The tab's road: Cancel hands nothing to the controller.
    void cancelChangesNothing() {
        Load(Fixture("cancel.pdf"));
        DocumentPropertiesDialogRunner runner;
        // Prepared before Run, which shows the dialog modally and returns after it is closed.
        AnswerNextModal([](QWidget* modal) {
            auto* properties = qobject_cast<FileSettings*>(modal);
            if (!properties)
                return;
            child<QLineEdit>(properties, "le_pdf_title")->setText("changed");
            properties->reject();
        });
        // False reports that the dialog was cancelled. The three checks below cover what OK could
        // have changed: the information, the security record and the modified flag.
        QVERIFY(!runner.Run(area, doc, dir.filePath("cancel.pdf"), 0));
        QVERIFY(doc->GetDocInfo().title.isEmpty());
        QVERIFY(!doc->GetSecurity().changed);
        QVERIFY(!doc->IsModifiedFlag());
    }
};

// Supplies main with an application object, which the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSecurityDialogs)
#include "tst_securitydialogs.moc"
