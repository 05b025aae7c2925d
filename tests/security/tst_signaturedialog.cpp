// The signature dialog and the road that signs a tab's file: the chosen identity, reason and
// location end in a signed update that pdfsig and qpdf accept.
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTest>

#include "app/widgets/qrtfcombobox.h"
#include "../document/controllerfixtures.h"
#include "../engine_ext/security/crypto_fixture.h"
#include "../support/modalhelpers.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"
#include "security/certificatemanager.h"
#include "security/certificatesecuritydialog.h"
#include "security/filesettings.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include "security/securityprompts.h"
#include "security/signaturedialog.h"
#include "security/signaturedialogrunner.h"
#include "model/filelocker.h"
#include "tabs/fileerrornotifier.h"
#include "security/signaturestatus.h"
#include "security/texteditdlg.h"
#include "security/widgetsignature.h"
#include "app/settings/globalsettings.h"
#include "app/widgets/qtcolorcombobox.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_stream.h"
#include <QElapsedTimer>
#include <QFontComboBox>
#include <QPainter>
#include <QTextEdit>
#include <QToolButton>
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"

using namespace crypto_fixture;

namespace {

// Builds small PDFs, drives the signing, preset and certificate dialogs through their slots, and
// checks the outcome from two sides: external tools read the written file, and the shared
// controller loads it for the program's own status code. Answers to modal dialogs and prompts are
// set up beforehand as callbacks, because the call under test blocks until it has them. The
// installed identities, the controller and the message list outlive a single test. Order therefore
// matters: identities are listed and signed with before the certificate tests at the end remove
// them from the store.
const char kSignatureField[] =
    "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [100 100 300 150] /F 4 /P 10 0 R >>";

// Every object of a file as qpdf's JSON shows it, by "obj:N 0 R".
QJsonObject QpdfObjects(const QString& path) {
    // The output is parsed as UTF-8, so Cyrillic reasons and locations survive. Should the tool
    // fail or print no JSON, parsing gives an empty document and the callers' comparisons fail on
    // missing values instead of crashing.
    const QString out = RunTool("qpdf", {"--json", "--json-key=qpdf", path});
    // The "qpdf" key holds an array: element 0 describes the file, element 1 maps object names to
    // objects. A shorter array yields an empty object.
    const QJsonArray parts = QJsonDocument::fromJson(out.toUtf8()).object().value("qpdf").toArray();
    return parts.size() > 1 ? parts.at(1).toObject() : QJsonObject();
}

// Follows one indirect reference: "12 0 R" becomes the key "obj:12 0 R". A direct value, a missing
// key or a stream gives an empty object, since a stream keeps its dictionary under "stream" and
// not under "value".
QJsonObject Value(const QJsonObject& objects, const QJsonValue& ref) {
    return objects.value("obj:" + ref.toString()).toObject().value("value").toObject();
}

// The signature value dictionary of the field named `name`.
QJsonObject SignatureValue(const QString& path, const QString& name, QJsonObject* field = nullptr,
                           QJsonObject* form = nullptr) {
    // Walks trailer, catalog, AcroForm and Fields in turn. Each missing link turns into an empty
    // object, so a broken file ends in the empty result at the bottom. The tool runs afresh on
    // each call.
    const QJsonObject objects = QpdfObjects(path);
    const QJsonObject trailer = objects.value("trailer").toObject().value("value").toObject();
    const QJsonObject catalog = Value(objects, trailer.value("/Root"));
    const QJsonValue acro = catalog.value("/AcroForm");
    // The form dictionary may stand inside the catalog, as the fixtures write it, or be an object
    // of its own once a writer has moved it. A string here is a reference and has to be resolved
    // first.
    const QJsonObject acroForm = acro.isString() ? Value(objects, acro) : acro.toObject();
    // Filled before the search, so the caller gets the form even when no field matches.
    if (form)
        *form = acroForm;
    // Looks at the top level of Fields and does not descend into Kids.
    for (const QJsonValue& ref : acroForm.value("/Fields").toArray()) {
        const QJsonObject f = Value(objects, ref);
        // qpdf writes text strings with a prefix, "u:Approval", hence the comparison by ending. An
        // empty name takes the first field, which is how the test of the invisible signature finds
        // a field whose name it does not know.
        if (name.isEmpty() || f.value("/T").toString().endsWith(name)) {
            if (field)
                *field = f;
            // The signature dictionary must be an indirect object to be found here; a field
            // without /V gives an empty object, the same answer as a missing field.
            return Value(objects, f.value("/V"));
        }
    }
    return QJsonObject();
}

// Appends an update to the file at path that rewrites (or adds) the given objects.
bool AppendUpdate(const QString& path, const QMap<int, QByteArray>& objects) {
    // Works on the raw bytes and adds only at the end, so the signed ranges before it stay as they
    // were. Nothing is written until the whole update is built.
    QByteArray bytes = ReadAll(path);
    // The last startxref belongs to the newest revision; an earlier one would make the new table
    // skip the signature's update.
    const int at = bytes.lastIndexOf("startxref");
    if (at < 0)
        return false;
    // Skips the nine letters of the keyword and reads the next line. From "\n1234\n%%EOF\n" this
    // gives 1234, which becomes /Prev.
    const int prev = bytes.mid(at + 9).trimmed().split('\n').value(0).trimmed().toInt();
    // Without a line break the first object header would run into the end marker.
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    // Sorted by object number, so the cross-reference sections come out in ascending order.
    QMap<int, int> offsets;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        // Taken before the object is appended: the offset has to point at the first digit of "N 0
        // obj".
        offsets[it.key()] = bytes.size();
        bytes += QByteArray::number(it.key()) + " 0 obj\n" + it.value() + "\nendobj\n";
    }
    const int xref = bytes.size();
    bytes += "xref\n";
    // Becomes the highest rewritten number plus one: adding object 2000 gives 2001.
    int size = 0;
    for (auto it = offsets.begin(); it != offsets.end(); ++it) {
        // Each object gets a section of its own, such as "1002 1", because the numbers need not be
        // adjacent. The entry must be exactly 20 bytes: ten digits of offset, a space, five of
        // generation, a space, "n", a space and the line feed.
        bytes += QByteArray::number(it.key()) + " 1\n" + QByteArray::number(it.value()).rightJustified(10, '0') +
                 " 00000 n \n";
        size = std::max(size, it.key() + 1);
    }
    // The loop keeps the last /Size found before startxref. Rewriting object 1 alone would give a
    // size of 2, and objects above that would fall outside the table; the larger of the two sizes
    // is written.
    int oldSize = 0;
    for (auto i = QRegularExpression("/Size (\\d+)").globalMatch(QString::fromLatin1(bytes.left(at))); i.hasNext();)
        oldSize = i.next().captured(1).toInt();
    // The catalog is taken to be object 1, as in the fixtures. Neither /Encrypt nor /ID is carried
    // over, so this suits the unencrypted files; the password case of the strong check makes no
    // update.
    bytes += "trailer\n<< /Size " + QByteArray::number(std::max(size, oldSize)) + " /Root 1 0 R /Prev " +
             QByteArray::number(prev) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return WriteAll(path, bytes);
}

// Files below a folder, for checking that nothing was left behind.
QStringList Entries(const QString& folder) {
    // Hidden and system files count as well, as temporary files may be named with a leading dot.
    // Folders are not listed, so an empty one left behind goes unnoticed here.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Chooses the identity whose Sign As text contains `who` and presses Sign.
void ChooseAndSign(SignatureDialog& dialog, const QString& who) {
    // The choice is by part of the text, because an entry may carry an e-mail address after the
    // name. Without a match the current entry stays chosen; with several the last one wins.
    auto* signAs = dialog.findChild<QComboBox*>("comboBox_signAs");
    for (int i = 0; i < signAs->count(); ++i)
        if (signAs->itemText(i).contains(who))
            signAs->setCurrentIndex(i);
    // Calls the button's slot directly, with the dialog neither shown nor run. Callers read the
    // outcome from dialog.result().
    dialog.pb_sign();
}

// Searches the whole widget tree by object name, so the names must match those of the form. A
// wrong name gives null.
QComboBox* child(QWidget& parent, const char* name) {
    return parent.findChild<QComboBox*>(QLatin1String(name));
}

}  // namespace

// Qt Test runs the private slots in the order they stand here, and a function ending in _data
// supplies the rows of its namesake. New tests that need the four starting identities belong
// before certificateManager, which removes one, and certificateSecurity, which empties the store.
class TestSignatureDialog : public QObject {
    Q_OBJECT
    CertificateAuthority ca;
    // Holds the generated files and is deleted with the object. File names are shared between
    // tests, so each one needs a name that does not overwrite a file still in use.
    QTemporaryDir out;
    // Folder of the NSS database for pdfsig. It stays empty when the NSS tools are missing, and
    // the tests take that as the sign to leave out their pdfsig checks.
    QString nss;
    TestScrollArea* area = nullptr;
    // One controller for the whole run. Each LoadPDF replaces its document, so pointers from
    // GetCPDFDocument must be fetched again after a load.
    QPDFDocument* doc = nullptr;
    // What the program would have shown in message boxes. Emptied before each test row, so a test
    // can compare the exact list.
    QStringList messages;

    // Writes a one-page file, with or without an empty signature field. Extra objects are numbered
    // from 1000 in list order, which is why the annotation array and the form both name 1000 0 R;
    // the field's /P points back to the page, object 10.
    QString Fixture(const QString& name, bool withField) {
        const QString p = out.filePath(name);
        FixturePage page;
        page.text = "Contract";
        if (withField)
            page.extra = "/Annots [1000 0 R]";
        WriteFixturePdf(p, {page}, withField ? "/AcroForm << /Fields [1000 0 R] >>" : QByteArray(),
                        withField ? QList<QByteArray>{kSignatureField} : QList<QByteArray>{});
        return p;
    }
    // "sql:" selects the SQLite form of the database. Call it only after checking that nss is not
    // empty.
    QString Pdfsig(const QString& path) {
        return RunTool("pdfsig", {"-nssdir", "sql:" + nss, path});
    }
    // Answers the next signature dialog: the identity whose text contains `who`, a reason and a
    // location, then Sign (or Cancel).
    void AnswerDialog(const QString& who, const QString& reason, const QString& location, bool sign = true) {
        // Returns at once; the lambda runs later, when the next modal dialog opens. It therefore
        // captures by value, since the arguments are gone by then. Call this before the code that
        // opens the dialog, not after it.
        AnswerNextModal([=](QWidget* modal) {
            // Another kind of dialog is left unanswered here, so an unexpected message box is not
            // mistaken for the signing dialog.
            auto* dialog = qobject_cast<SignatureDialog*>(modal);
            if (!dialog)
                return;
            auto* signAs = dialog->findChild<QComboBox*>("comboBox_signAs");
            for (int i = 0; i < signAs->count(); ++i)
                if (signAs->itemText(i).contains(who))
                    signAs->setCurrentIndex(i);
            // The reason is typed into the edit line of the combo box, so it need not be one of
            // the listed entries.
            dialog->findChild<QComboBox*>("comboBox_reason")->setEditText(reason);
            dialog->findChild<QLineEdit*>("lineEdit_location")->setText(location);
            if (sign)
                dialog->pb_sign();
            // A key that would not unlock leaves the dialog open: the test ends it.
            if (dialog->isVisible())
                dialog->reject();
        });
    }

    // Signs src into dst as the identity whose Sign As text contains `who`.
    bool SignAs(const QString& who, const QString& src, const QString& dst, const QString& field = "Approval") {
        // The short way to a signed file: no runner, no save prompt and no password, just the
        // dialog's choices handed to SignDocumentAs. The runner has tests of its own.
        SignatureDialog dialog;
        dialog.LoadIdentities();
        ChooseAndSign(dialog, who);
        QString error;
        // The second half runs only after the dialog was accepted. If the identity was refused,
        // the error stays empty and no output is attempted.
        const bool ok = dialog.result() == QDialog::Accepted &&
                        SignDocumentAs(dialog, src, QString(), dst, field, &error);
        if (!ok)
            qWarning() << error;
        return ok;
    }
    // The status of the Approval signature of the file, loaded by the controller.
    SignatureStatus StatusOf(const QString& path) {
        // A default status comes back when the file does not load or has no Approval field, so
        // callers see a failed comparison of verdict or label.
        SignatureStatus status;
        if (doc->LoadPDF(path, QString()) != 0)
            return status;
        CPDF_Document* d = doc->GetCPDFDocument();
        for (const SignatureFieldEntry& entry : CollectSignatureFields(d)) {
            if (entry.name == "Approval") {
                QPDFSignature signature;
                // Passes on whether the parser had to rebuild the cross-reference table. The
                // broken-xref row depends on it: the signed bytes may be whole and the file still
                // has to count as damaged.
                status = ComputeSignatureStatus(entry.field->GetDictBy("V"), path, d->GetParser()->IsXRefRebuilt(),
                                                signature);
            }
        }
        return status;
    }

private slots:
    // A skip or a failure here stops the whole class, so no test has to ask again whether openssl
    // exists or whether the identities were made.
    void initTestCase() {
        if (!HaveProgram("openssl"))
            QSKIP("openssl is not installed");
        QVERIFY2(ca.Create(), qPrintable(ca.Error()));
        // These four are the count that identitiesListed expects. The recipient certificates made
        // by the same authority stay out of the store until the certificate tests bring them in.
        for (const char* name : {"jane", "plain", "self", "expired"})
            QVERIFY(ca.Install(name));
        QVERIFY(out.isValid());
        // Optional, unlike openssl: without these tools the tests still run and check with qpdf
        // alone.
        if (HaveNssTools()) {
            nss = out.filePath("nss");
            QVERIFY(ca.MakeNssDatabase(nss, {"jane"}));
        }
        // The engine has to be started before the controller loads a document, and it is closed
        // last in cleanupTestCase.
        FPDF_InitLibrary();
        // Pages are the program's own page widgets, drawn as the window draws them.
        InstallDocPageFactory();
        RegisterPublicKeyHandler();
        area = new TestScrollArea;
        doc = NewControllerIn(area);
        // Keeps message boxes from opening and blocking the run. The sink holds a pointer to this
        // object, so it is taken away again at the end.
        SecurityPrompts::SetMessageSink([this](const QString& text) { messages << text; });
    }
    void cleanupTestCase() {
        SecurityPrompts::SetMessageSink(nullptr);
        SecurityPrompts::SetSavePathInput(nullptr);
        // The widgets go before the engine is shut down, since they may still hold pages of the
        // last document.
        delete area;
        FPDF_DestroyLibrary();
    }
    // Qt Test calls this before each data row as well, not just once per function.
    void init() { messages.clear(); }

    void identitiesListed() {
        SignatureDialog dialog;
        dialog.LoadIdentities();
        // One entry for each identity installed in initTestCase. Adding a name there means
        // changing this number too.
        QCOMPARE(dialog.IdentityCount(), 4);
        auto* signAs = dialog.findChild<QComboBox*>("comboBox_signAs");
        QStringList texts;
        for (int i = 0; i < signAs->count(); ++i)
            texts << signAs->itemText(i);
        // With an e-mail address the entry reads "name <address>"; the next check shows the form
        // without one, just the name.
        QVERIFY2(texts.contains("Doe, Jane <jane@example.org>"), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains("Plain Signer"), qPrintable(texts.join('|')));
        // The list draws each certificate's rich-text summary: the name in bold, issuer and
        // expiry in italics.
        QVERIFY(qobject_cast<QRTFComboBox*>(signAs));
        // An exact match. If the entry were missing, the index would be -1, the data empty and the
        // check of the rich text would fail.
        const int jane = signAs->findText("Doe, Jane <jane@example.org>");
        const QString rich = signAs->itemData(jane, Qt::UserRole).toString();
        QVERIFY2(rich.startsWith("<b>Doe, Jane<br/></b><i>") && rich.endsWith("</i>"), qPrintable(rich));
        QVERIFY2(rich.contains("Example Test Root"), qPrintable(rich));
    }

    // A visible field and a new invisible one, signed through the tab's road.
    void signThroughRunner_data() {
        QTest::addColumn<bool>("visible");
        QTest::newRow("visible field") << true;
        QTest::newRow("invisible") << false;
    }
    // The whole road once per row: prompt for the target, dialog, signing, then the result taken
    // apart. The invisible row passes an empty field name, which makes the runner add a field of
    // its own.
    void signThroughRunner() {
        QFETCH(bool, visible);
        const QString src = Fixture(visible ? "field.pdf" : "nofield.pdf", visible);
        QCOMPARE(doc->LoadPDF(src, QString()), 0);
        const QString target = out.filePath(visible ? "field-signed.pdf" : "nofield-signed.pdf");
        QString suggested;
        // Takes the place of the file dialog. It keeps the suggested name for a later check and
        // answers with a different one, so the test shows that the answer is used and not the
        // suggestion.
        SecurityPrompts::SetSavePathInput([&](const QString& s, QString& path) {
            suggested = s;
            path = target;
            return true;
        });
        // Cyrillic text does not fit the PDF's single-byte text encoding, so this also checks that
        // both strings are written as Unicode.
        const QString reason = QString::fromUtf8("Утверждаю");
        const QString location = QString::fromUtf8("Москва");
        // Must come before Sign, which blocks in the dialog until this answer arrives.
        AnswerDialog("Jane", reason, location);
        SignatureDialogRunner runner;
        QString signedPath;
        QVERIFY(runner.Sign(area, doc, src, visible ? "Approval" : QString(), &signedPath));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
        QCOMPARE(signedPath, target);
        QVERIFY(suggested.endsWith("_signed.pdf"));
        // An update after the original bytes.
        QVERIFY(ReadAll(target).startsWith(ReadAll(src)));
        // Starts at -1, so a tool that could not be run does not pass for a clean exit with 0.
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", target}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        QJsonObject field, form;
        const QJsonObject value = SignatureValue(target, visible ? "Approval" : QString(), &field, &form);
        QCOMPARE(value.value("/Filter").toString(), QString("/Adobe.PPKLite"));
        QCOMPARE(value.value("/SubFilter").toString(), QString("/adbe.pkcs7.detached"));
        QVERIFY(value.contains("/M"));
        // "u:" is qpdf's mark for a text string it could decode; a wrongly encoded string would
        // not compare equal.
        QCOMPARE(value.value("/Reason").toString(), "u:" + reason);
        QCOMPARE(value.value("/Location").toString(), "u:" + location);
        QCOMPARE(value.value("/Name").toString(), QString("u:Doe, Jane"));
        // The two flags together: 1, the document has signatures, and 2, it may only be changed by
        // appending.
        QCOMPARE(form.value("/SigFlags").toInt(), 3);
        // This entry would ask viewers to build the field appearances anew, replacing what was
        // written when signing.
        QVERIFY(!form.contains("/NeedAppearances"));
        // 132 is 4 + 128, the Print and Locked flags of an annotation. The visible field keeps the
        // flags of the fixture and is not checked here.
        if (!visible)
            QCOMPARE(field.value("/F").toInt(), 132);
        if (!nss.isEmpty()) {
            const QString said = Pdfsig(target);
            // Three separate findings: the digest matches, the ranges cover the file to its end,
            // and the certificate leads to the root in the database. An error in one can leave the
            // other two in order.
            QVERIFY2(said.contains("Signature is Valid"), qPrintable(said));
            QVERIFY2(said.contains("Total document signed"), qPrintable(said));
            QVERIFY2(said.contains("Certificate is Trusted"), qPrintable(said));
        }
    }

    void signingTime_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Only the full form with its "D:" prefix is taken apart. The time zone is carried over as
        // written, not converted to local time.
        QTest::newRow("full") << "D:20261219093000+01'00'" << "2026/12/19 09:30:00+01'00'";
        // Text that does not have the expected form is shown unchanged instead of being half
        // converted or dropped.
        QTest::newRow("no prefix") << "20261219093000+01'00'" << "20261219093000+01'00'";
        QTest::newRow("short") << "D:20261219" << "D:20261219";
    }
    void signingTime() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(SigningTimeText(stored), shown);
    }

    void verdicts_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("damage");
        // 1 is valid, 0 unknown and -1 invalid. The numbers are compared with the verdict cast to
        // int, so the order of its values is part of the test.
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("wholeFile");
        QTest::newRow("trusted") << "Jane" << "" << 1 << "Signature is VALID" << true;
        // The signature itself is intact here; what is missing is a trusted chain. This must come
        // out as unknown, not as invalid. The expired certificate below is treated alike.
        QTest::newRow("self-signed") << "Self Signed" << "" << 0 << "Signature validity is UNKNOWN" << true;
        QTest::newRow("expired") << "Expired" << "" << 0 << "Signature validity is UNKNOWN" << true;
        // The length does not change, yet wholeFile is expected to be false: an invalid signature
        // over changed bytes makes no claim about the file.
        QTest::newRow("byte flipped in a range") << "Jane" << "flip" << -1 << "Signature is INVALID" << false;
        QTest::newRow("Contents digit changed")
            << "Jane" << "contents" << -1 << "Details: The signature byte range is invalid" << true;
        // Bytes added after the signed ranges leave the signature valid; only wholeFile turns
        // false, and the summary then has to mention the change.
        QTest::newRow("appended update") << "Jane" << "update" << 1 << "Signature is VALID" << false;
        QTest::newRow("broken xref") << "Jane" << "xref" << -1 << "Signature is INVALID" << false;
    }
    void verdicts() {
        QFETCH(QString, who);
        QFETCH(QString, damage);
        QFETCH(int, verdict);
        QFETCH(QString, label);
        QFETCH(bool, wholeFile);
        // Makes a file name from the row's name: "byte flipped in a range" gives
        // status-byte-flipped-in-a-range.pdf. Rows thus do not overwrite each other's results.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString src = Fixture("status-src.pdf", true);
        const QString path = out.filePath("status-" + tag + ".pdf");
        // The source is written and signed anew for each row, so damage done in one row does not
        // reach the next.
        QVERIFY(SignAs(who, src, path));
        QByteArray bytes = ReadAll(path);
        if (damage == "flip") {
            // A byte of the page content, inside the first range.
            const int at = bytes.indexOf("Contract");
            QVERIFY(at > 0);
            // One letter for another keeps the length, so the offsets stay right and the file
            // still loads. Just the digest no longer matches.
            bytes[at] = 'K';
        } else if (damage == "contents") {
            // The last digit of the signature string, past the encoded signature, becomes a blank:
            // the string no longer fills the gap between the ranges.
            const QRegularExpressionMatch m =
                QRegularExpression("/ByteRange\\s*\\[\\s*0\\s+(\\d+)\\s+(\\d+)").match(QString::fromLatin1(bytes));
            QVERIFY(m.hasMatch());
            // The second number is where the first range stops and the "<" stands; the third is
            // where the second range starts, just after ">". With [0 1000 9000 ...] the brackets
            // are at 1000 and 8999, and the digit changed is at 8998.
            const int end = m.captured(2).toInt() - 1;
            QCOMPARE(bytes.at(m.captured(1).toInt()), '<');
            QCOMPARE(bytes.at(end), '>');
            // This byte lies in the gap between the ranges, so the digest still matches. Blanks
            // are allowed in a hex string, and only a check of the string's extent against the
            // ranges notices the change.
            bytes[end - 1] = ' ';
        } else if (damage == "update") {
            QVERIFY(WriteAll(path, bytes));
            QCOMPARE(doc->LoadPDF(path, QString()), 0);
            // A new title in the information dictionary is a harmless change, enough to give the
            // incremental save something to write.
            doc->GetCPDFDocument()->GetOrCreateInfo()->SetAtString("Title", CFX_WideString::FromQString("later"));
            // The last argument asks for an incremental save. The prefix check two lines down
            // proves it: a full rewrite would move the signed bytes and the row would test
            // something else.
            QVERIFY(doc->SaveFile(path + ".tmp", nullptr, true));
            bytes = ReadAll(path + ".tmp");
            QVERIFY(bytes.startsWith(ReadAll(path)));
        } else if (damage == "xref") {
            const int at = bytes.lastIndexOf("startxref");
            QVERIFY(at > 0);
            // Same number of letters, so nothing moves. The parser can no longer find the table
            // and has to rebuild it by scanning the file.
            bytes.replace(at, 9, "startxrex");
        }
        QVERIFY(WriteAll(path, bytes));
        // Loads the file again from disk, so the status reflects the damaged bytes and not the
        // document still open from the update case.
        const SignatureStatus status = StatusOf(path);
        QCOMPARE(int(status.verdict), verdict);
        QCOMPARE(status.label, label);
        QCOMPARE(status.wholeFile, wholeFile);
        if (verdict >= 0 && !wholeFile)
            QVERIFY2(status.summary.contains("changed since it was signed"), qPrintable(status.summary));
        if (verdict == 1 && wholeFile)
            QCOMPARE(status.summary, QString("Document has not been changed since the signatures was applied."));
        if (verdict >= 0) {
            QCOMPARE(status.signer, who == "Jane" ? QString("Doe, Jane") : status.signer);
            // The slash shows that the date went through the conversion tested in signingTime; the
            // raw form would begin with "D:" and have none.
            QVERIFY(status.date.contains('/'));
        }
    }

    // The strong check compares what was rewritten after signing with the signed revision.
    void strongCheck_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing") << "" << 1 << "Signature is VALID";
        QTest::newRow("annotation moved") << "move" << -1 << "Signature is INVALID";
        // A new copy at a new offset, but with the same content. The check has to compare values,
        // as a mere look at which objects were rewritten would call this invalid.
        QTest::newRow("annotation rewritten unchanged") << "same" << 1 << "Signature is VALID";
        // Filling in another signature field is an expected step in a document with several
        // signers, so it must not spoil the first signature.
        QTest::newRow("second signature in another field") << "second" << 1 << "Signature is VALID";
        // The catalog is compared entry by entry in effect: an action added to it is invalid,
        // while the next row changes its form entry and stays valid.
        QTest::newRow("opening action added") << "openaction" << -1 << "Signature is INVALID";
        QTest::newRow("form entry of the catalog changed") << "acroform" << 1 << "Signature is VALID";
        QTest::newRow("page entry added") << "page" << -1 << "Signature is INVALID";
        // Not being able to compare is neither good nor bad: the verdict falls to unknown although
        // the signature itself checks out.
        QTest::newRow("revision cannot be opened") << "password" << 0 << "Signature validity is UNKNOWN";
    }
    void strongCheck() {
        QFETCH(QString, change);
        QFETCH(int, verdict);
        QFETCH(QString, label);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        QString src = out.filePath("strong-src.pdf");
        FixturePage page;
        page.text = "Contract";
        page.extra = "/Annots [1000 0 R 1001 0 R 1002 0 R]";
        // Object 1002, an annotation that is not in the form's Fields. It gives the rows something
        // on the page to change that is no field.
        const QByteArray square = "<< /Type /Annot /Subtype /Square /Rect [50 50 90 90] /C [1 0 0] /P 10 0 R >>";
        // The list order fixes the numbers: Approval is 1000, Second is 1001 and the square is
        // 1002. The updates below name these numbers directly.
        QVERIFY(WriteFixturePdf(src, {page}, "/AcroForm << /Fields [1000 0 R 1001 0 R] >>",
                                {kSignatureField,
                                 "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Second) /Rect [300 100 500 150] /F 4 "
                                 "/P 10 0 R >>",
                                 square}));
        QByteArray password;
        if (change == "password") {
            const QString encrypted = out.filePath("strong-src-enc.pdf");
            int code = -1;
            // 256 is the key length, and "--" ends the encryption options. The file is encrypted
            // before it is signed, since encrypting it afterwards would rewrite the signed bytes.
            RunTool("qpdf", {"--encrypt", "user", "owner", "256", "--", src, encrypted}, &code);
            QCOMPARE(code, 0);
            src = encrypted;
            // The user password, enough to open the file; it is needed again for signing, for qpdf
            // and for loading.
            password = "user";
        }
        const QString path = out.filePath("strong-" + tag + ".pdf");
        {
            SignatureDialog dialog;
            dialog.LoadIdentities();
            ChooseAndSign(dialog, "Jane");
            QString error;
            // The empty password of the other rows stands for an unencrypted file. Signing is
            // checked here so that a later wrong verdict cannot come from a failed signature.
            QVERIFY2(SignDocumentAs(dialog, src, QString::fromLatin1(password), path, "Approval", &error),
                     qPrintable(error));
        }
        if (change == "move") {
            // Only the rectangle differs, moved 10 points to the right. The rest repeats the
            // original, so the verdict rests on that one entry.
            QVERIFY(AppendUpdate(path, {{1002, "<< /Type /Annot /Subtype /Square /Rect [60 50 100 90] /C [1 0 0] "
                                               "/P 10 0 R >>"}}));
        } else if (change == "same") {
            QVERIFY(AppendUpdate(path, {{1002, square}}));
        } else if (change == "second") {
            // Signing reads one file and writes another. The first result steps aside so that the
            // file signed twice ends up under the name the checks below use.
            const QString first = path + ".first";
            QVERIFY(QFile::rename(path, first));
            QVERIFY(SignAs("Jane", first, path, "Second"));
        } else if (change == "openaction") {
            // An update replaces an object as a whole, so the catalog repeats its pages and its
            // form. Were they left out, the row would fail for their loss and not for the action.
            // Object 2000 is a number the fixture does not use.
            QVERIFY(AppendUpdate(path, {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [1000 0 R 1001 0 R] "
                                            "/SigFlags 3 >> /OpenAction 2000 0 R >>"},
                                        {2000, "<< /S /JavaScript /JS (app.alert\\(1\\)) >>"}}));
        } else if (change == "acroform") {
            // Again the full catalog, this time with differences inside /AcroForm alone: other
            // flags and a default appearance.
            QVERIFY(AppendUpdate(path, {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [1000 0 R 1001 0 R] "
                                            "/SigFlags 1 /DA (/Helv 0 Tf 0 g) >> >>"}}));
        } else if (change == "page") {
            // The page is written out in full for the same reason, with the additional actions,
            // /AA, as the new entry.
            const QByteArray body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 0 /Resources << "
                                    "/Font << /F1 3 0 R >> >> /Contents 11 0 R /Annots [1000 0 R 1001 0 R 1002 0 R] "
                                    "/AA << /O 2000 0 R >> >>";
            QVERIFY(AppendUpdate(path, {{10, body}, {2000, "<< /S /JavaScript /JS (1) >>"}}));
        }
        int code = -1;
        const QString check = RunTool("qpdf", {"--password=" + QString::fromLatin1(password), "--check", path}, &code);
        // Exit code 3 means warnings without errors and is accepted, as hand-built updates may
        // draw some. It still shows that the file can be read, so the verdicts are not about a
        // broken file.
        QVERIFY2(code == 0 || code == 3, qPrintable(check));

        // A private temporary folder for the check, so that nothing else writes there.
        const QByteArray tmpBefore = qgetenv("TMPDIR");
        // Named after the row, so files left by one row cannot be blamed on another.
        const QString tmp = out.filePath("tmp-" + tag);
        QVERIFY(QDir().mkpath(tmp));
        // Has to be set before the check runs, because the temporary path is looked up in the
        // environment when it is needed.
        qputenv("TMPDIR", QFile::encodeName(tmp));
        // A guard, since the comparison macros return from the function on failure; otherwise
        // later tests would go on using this folder.
        auto restoreTmp = qScopeGuard([tmpBefore] { qputenv("TMPDIR", tmpBefore); });
        // Makes sure the change took effect. If the folder were ignored, the final check for
        // leftovers would pass without having looked in the right place.
        QCOMPARE(QDir::tempPath(), QDir(tmp).absolutePath());
        QCOMPARE(doc->LoadPDF(path, QString::fromLatin1(password)), 0);
        CPDF_Document* d = doc->GetCPDFDocument();
        CPDF_Dictionary* value = nullptr;
        // Chosen by name: after the second signature two fields have a value, and the later one
        // would give a different result.
        for (const SignatureFieldEntry& entry : CollectSignatureFields(d))
            if (entry.name == "Approval")
                value = entry.field->GetDictBy("V");
        QVERIFY(value);
        // Off (the preferences' default), nothing but the cryptographic checks count.
        QPDFSignature plain;
        // Each row must be valid in this mode, the ones with an added script included, because the
        // signed bytes were not touched. The difference to the second call is thus due to the
        // strong check alone.
        const SignatureStatus without = ComputeSignatureStatus(value, path, false, plain);
        QCOMPARE(int(without.verdict), 1);
        QPDFSignature signature;
        // The unopenable case opens neither revision: no password is given.
        const SignatureStatus status = ComputeSignatureStatus(value, path, false, signature, true,
                                                              change == "password" ? QByteArray() : password);
        QCOMPARE(status.label, label);
        QCOMPARE(int(status.verdict), verdict);
        // The summary has to say why the verdict is unknown, as the label alone reads the same as
        // for an untrusted certificate.
        if (change == "password")
            QVERIFY2(status.summary.contains("could not be checked"), qPrintable(status.summary));
        // Files the check wrote to compare revisions must be gone by the time it returns, also
        // when opening a revision failed.
        QVERIFY2(Entries(tmp).isEmpty(), qPrintable(Entries(tmp).join(' ')));
    }

    // ---- appearance ------------------------------------------------------------------------

    // Where the drawing has ink: the bounding box of the non-white pixels.
    static QRect Ink(const QImage& image) {
        // Starts as a null rectangle, which gives way to the first pixel united with it. A grey of
        // 160 or lighter counts as blank, so faint edges of smoothed text do not widen the box.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
    static QImage Paint(WidgetSignature& preview, QSize size) {
        // The widget is never shown, so its size is set by hand to agree with the rectangle it
        // paints into.
        preview.setFixedSize(size);
        QImage image(size, QImage::Format_RGB32);
        // A new image has undefined contents; without the fill Ink could find dark pixels that
        // nobody drew.
        image.fill(Qt::white);
        QPainter painter(&image);
        // Paints directly into the image. It also updates what LastLinePixelSize reports, so read
        // that value after this call.
        preview.PaintSignature(painter, QRect(QPoint(0, 0), size));
        return image;
    }

    // A landscape box puts the lines right and the name left, a portrait one the lines below and
    // the name above; text that does not fit shrinks to 5 pixels and no further.
    void paintSignature_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("lines");
        QTest::newRow("landscape, name") << QSize(300, 80) << true << false;
        QTest::newRow("landscape, lines") << QSize(300, 80) << false << true;
        QTest::newRow("portrait, name") << QSize(90, 240) << true << false;
        QTest::newRow("portrait, lines") << QSize(90, 240) << false << true;
    }
    void paintSignature() {
        QFETCH(QSize, size);
        QFETCH(bool, name);
        QFETCH(bool, lines);
        // The last argument is the field's visibility; with false the widget draws nothing, as
        // paintEdgeCases shows.
        WidgetSignature preview(nullptr, nullptr, false, true);
        preview.SetShowText(true);
        preview.SetShowName(true);
        preview.SetShowSignedBy(true);
        // One of the two texts is left empty, so that ink on a side can be put down to one source.
        preview.SetCertificateInfo(name ? "NAMENAME" : "", lines ? "Signer" : "", "", "", "", "", "", "");
        if (!lines)
            preview.SetShowSignedBy(true);
        QImage image = Paint(preview, size);
        // The name alone is drawn only with another line shown; a blank signed-by line keeps
        // "Digitally signed by:" on the line side, so each case inks its own side.
        const QRect ink = Ink(image);
        QVERIFY2(!ink.isEmpty(), QTest::currentDataTag());
        const bool landscape = size.width() > size.height();
        // Ink on both sides: the name's part and the lines' part.
        const QImage nameSide = landscape ? image.copy(0, 0, size.width() / 2 - 4, size.height())
                                          : image.copy(0, 0, size.width(), size.height() / 2 - 4);
        const QImage lineSide = landscape ? image.copy(size.width() / 2 + 2, 0, size.width() / 2 - 2, size.height())
                                          : image.copy(0, size.height() / 2 + 2, size.width(), size.height() / 2 - 2);
        QCOMPARE(!Ink(nameSide).isEmpty(), name);
        // Holds in the name rows too, since the "Digitally signed by:" label is drawn there even
        // without a signer.
        QVERIFY(!Ink(lineSide).isEmpty());
        QVERIFY(preview.LastLinePixelSize() >= 5);
    }

    void paintEdgeCases() {
        // A long text in a small box stops at 5 pixels.
        WidgetSignature small(nullptr, nullptr, false, true);
        small.SetShowText(true);
        small.SetShowSignedBy(true);
        small.SetCertificateInfo("", QString(80, 'W'), "", "", "", "", "", "");
        small.SetReasonText("Reason: " + QString(60, 'x'));
        Paint(small, QSize(40, 14));
        // Exactly 5, not just at least 5: it shows that the text did shrink and that the shrinking
        // stopped at the limit although the text still does not fit.
        QCOMPARE(small.LastLinePixelSize(), 5);
        // One very long word shown alone is drawn just small enough, but not below 5 pixels.
        WidgetSignature alone(nullptr, nullptr, false, true);
        alone.SetShowText(true);
        alone.SetShowName(true);
        alone.SetCertificateInfo(QString(200, 'M'), "", "", "", "", "", "", "");
        Paint(alone, QSize(200, 60));
        // The lone name takes a different layout from the lines above, so the limit is checked for
        // it separately.
        QCOMPARE(alone.LastLinePixelSize(), 5);
        // All four boxes off and no reason: nothing in the text layer.
        WidgetSignature empty(nullptr, nullptr, false, true);
        empty.SetShowText(true);
        QVERIFY(Ink(Paint(empty, QSize(200, 60))).isEmpty());
        // An invisible field draws nothing.
        WidgetSignature invisible(nullptr, nullptr, false, false);
        invisible.SetShowText(true);
        invisible.SetShowName(true);
        invisible.SetShowBorder(true);
        invisible.SetCertificateInfo("Name", "Name", "", "", "", "", "", "");
        QVERIFY(Ink(Paint(invisible, QSize(10, 10))).isEmpty());
        // A border, rounded or not, inks the edges.
        WidgetSignature framed(nullptr, nullptr, false, true);
        framed.SetShowBorder(true);
        // Compares the whole rectangle: the frame has to reach the outermost pixels of all four
        // sides without being cut off.
        QCOMPARE(Ink(Paint(framed, QSize(100, 40))), QRect(0, 0, 100, 40));
    }

    void gostText() {
        WidgetSignature preview(nullptr, nullptr, false, true);
        preview.setFixedSize(300, 150);
        preview.SetScale(1.33);
        // With false the placeholders stay in the text, in escaped form because it is HTML. With
        // true, further down, the certificate's values take their place.
        const QString html = preview.BuildGostText(false);
        for (const char* placeholder : {"&lt;&lt;serial_number&gt;&gt;", "&lt;&lt;name&gt;&gt;", "&lt;&lt;from&gt;&gt;",
                                        "&lt;&lt;to&gt;&gt;"})
            QVERIFY2(html.contains(placeholder), placeholder);
        QVERIFY(html.contains(QString::fromUtf8("ДОКУМЕНТ ПОДПИСАН")));
        preview.SetCertificateInfo("Иванов", "Иванов", "", "7ace1001", "", "", "Mon Jan 5 10:00:00 2026",
                                   "Tue Jan 5 10:00:00 2027");
        // Set after the certificate data and still used: the date is formatted when the text is
        // built. "Mon Jan 5" then reads 05.01.2026, with zeros filled in.
        preview.SetDateFormat("dd.MM.yyyy");
        const QString values = preview.BuildGostText(true);
        QVERIFY(values.contains("7ace1001"));
        QVERIFY(values.contains("05.01.2026"));
        // A field of 12 by 12 points: the sizes stop at 1 point and the text is built.
        WidgetSignature tiny(nullptr, nullptr, false, true);
        // 16 pixels at a scale of 1.33 are about 12 points, too little for the text at a readable
        // size.
        tiny.setFixedSize(16, 16);
        tiny.SetScale(1.33);
        // A search for a fitting font size that never found one would go on without end. The
        // generous limit of a minute is meant for that, not as a measure of speed.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!tiny.BuildGostText(false).isEmpty());
        tiny.SetShowText(true);
        tiny.SetCustomTextMode(true);
        tiny.SetGostMode(true);
        Paint(tiny, QSize(16, 16));
        QVERIFY(timer.elapsed() < 60000);
    }

    void transformText() {
        SignatureDialog dialog;
        // The strings are known by position. As the expected text shows, index 0 is the name, 2
        // the e-mail, 3 the serial number, 4 the organization and 5 the unit.
        dialog.SetCertificateStrings({"<b>Doe & Co</b>", "", "a@b.org", "7ace", "Org \"X\"", "Unit", "", ""});
        QString html = "<p>&lt;&lt;name&gt;&gt; / &lt;&lt;organization&gt;&gt; / &lt;&lt;org_unit&gt;&gt; / "
                       "&lt;&lt;serial_number&gt;&gt; / &lt;&lt;email&gt;&gt; &lt;&lt;Name&gt;&gt;</p>";
        dialog.TransformText(html);
        // The values are escaped on the way in: "&" becomes "&amp;" and the tags of the name
        // appear as text instead of turning it bold. Placeholders are case-sensitive, so <<Name>>
        // stays.
        QCOMPARE(html, QString("<p>&lt;b&gt;Doe &amp; Co&lt;/b&gt; / Org &quot;X&quot; / Unit / 7ace / a@b.org "
                               "&lt;&lt;Name&gt;&gt;</p>"));
        // A placeholder typed by hand reads as one from the editor's button.
        TextEditDlg editor(QSize(200, 80));
        editor.Editor()->setPlainText("<<name>>");
        // The placeholder goes in at the cursor, and setPlainText leaves the cursor at the start.
        editor.Editor()->moveCursor(QTextCursor::End);
        editor.AddPlaceholder("<<email>>");
        // The editor's export escapes the angle brackets, which is the form TransformText looks
        // for. The two therefore have to agree on the spelling.
        QString exported = editor.GetHtml();
        QVERIFY(exported.contains("&lt;&lt;name&gt;&gt;&lt;&lt;email&gt;&gt;"));
        dialog.TransformText(exported);
        QVERIFY(exported.contains("&lt;b&gt;Doe &amp; Co&lt;/b&gt;a@b.org"));
        // A certificate text that reads like a placeholder is shown as it is, not replaced again.
        dialog.SetCertificateStrings({"<<email>>", "", "a@b.org", "", "&lt;&lt;date&gt;&gt;", "", "", ""});
        html = "&lt;&lt;name&gt;&gt;|&lt;&lt;organization&gt;&gt;|&lt;&lt;email&gt;&gt;";
        dialog.TransformText(html);
        // One pass over the text: the name's <<email>> is not looked at again. The organization
        // was escaped already and is escaped once more, so the reader sees its literal characters.
        QCOMPARE(html, QString("&lt;&lt;email&gt;&gt;|&amp;lt;&amp;lt;date&amp;gt;&amp;gt;|a@b.org"));
    }

    // The editor's format changes: the word under the cursor, the family change that keeps the
    // rest, and the tool bar following the cursor.
    void textEditor() {
        TextEditDlg editor(QSize(200, 80));
        QTextEdit* edit = editor.Editor();
        edit->setPlainText("alpha beta");
        QTextCursor c = edit->textCursor();
        // Position 2 is inside "alpha" with nothing selected. Bold and colour have to apply to the
        // whole word then.
        c.setPosition(2);
        edit->setTextCursor(c);
        editor.TextBold(true);
        editor.FontColor(Qt::red);
        c.setPosition(1);
        // Selects "lph", part of the word, so the family change falls on text that already has a
        // weight and a colour.
        c.setPosition(4, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        editor.TextFamily("DejaVu Serif");
        // A cursor of its own reads the formats without moving the editor's, which would update
        // the tool bar. charFormat describes the character before the position, so 3 means the
        // "p".
        QTextCursor probe(edit->document());
        probe.setPosition(3);
        // 75 is the weight of bold in Qt 5. Together with the colour it shows that the family was
        // merged into the format and did not replace it.
        QCOMPARE(probe.charFormat().fontWeight(), 75);
        QCOMPARE(probe.charFormat().foreground().color(), QColor(Qt::red));
        QCOMPARE(probe.charFormat().fontFamily(), QString("DejaVu Serif"));
        // The "e" of "beta", to show that the word rule stopped at the blank.
        probe.setPosition(8);
        QVERIFY(probe.charFormat().fontWeight() != 75);
        // The cursor in the plain word clears Bold; back in the bold one it checks it.
        c.setPosition(8);
        edit->setTextCursor(c);
        QVERIFY(!editor.findChild<QToolButton*>("toolButton_bold")->isChecked());
        c.setPosition(3);
        edit->setTextCursor(c);
        QVERIFY(editor.findChild<QToolButton*>("toolButton_bold")->isChecked());
        QCOMPARE(editor.findChild<QFontComboBox*>("fontComboBox")->currentFont().family(), QString("DejaVu Serif"));
        // Formatting must not change a character of the text.
        QCOMPARE(edit->toPlainText(), QString("alpha beta"));
    }

    // The appearance stream of a visible field for each page rotation.
    void createAppearance_data() {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("matrix");
        QTest::newRow("0") << 0 << "1 0 0 1 0 0";
        // A quarter turn: [0 1 -1 0] takes the point (x, y) to (-y, x). The last two numbers are
        // zero in all rows, so the form is turned about the origin and not moved.
        QTest::newRow("1") << 1 << "0 1 -1 0 0 0";
        QTest::newRow("2") << 2 << "-1 0 0 -1 0 0";
        QTest::newRow("3") << 3 << "0 -1 1 0 0 0";
    }
    void createAppearance() {
        QFETCH(int, rotation);
        QFETCH(QString, matrix);
        const QString src = Fixture("appearance-src.pdf", true);
        QCOMPARE(doc->LoadPDF(src, QString()), 0);
        SignatureFieldLook look;
        look.visible = true;
        // An odd number of quarter turns swaps width and height, so the preview is laid out
        // upright as the reader sees it.
        look.size = rotation % 2 ? QSizeF(50, 200) : QSizeF(200, 50);
        look.rotation = rotation;
        SignatureDialog dialog(nullptr, look);
        dialog.findChild<QGroupBox*>("groupBox_border")->setChecked(true);
        CPDF_Document* d = doc->GetCPDFDocument();
        CPDF_Dictionary* field = CollectSignatureFields(d).value(0).field;
        QVERIFY(field);
        // Writes straight into the loaded document without signing, so the engine's own objects
        // can be examined here. The signed file is examined in signedAppearanceAndLock.
        dialog.WriteFieldAppearance(d, field);
        CPDF_Dictionary* ap = field->GetDictBy("AP");
        QVERIFY(ap);
        CPDF_Stream* normal = ap->GetStreamBy("N");
        QVERIFY(normal);
        CPDF_Dictionary* form = normal->GetDict();
        QCOMPARE(QByteArray(form->GetNameBy("Subtype").c_str()), QByteArray("Form"));
        // The form's box is measured in the preview's pixels, not in points of the page. Viewers
        // scale it into the field's rectangle, which is why the proportions have to agree.
        const QSize size = dialog.Preview()->size();
        const CFX_FloatRect bbox = form->GetRectBy("BBox");
        QCOMPARE(int(bbox.right), size.width());
        QCOMPARE(int(bbox.top), size.height());
        // Whole pixels rarely give the exact ratio. For 200 by 50 it has to lie within 0.02 of 4,
        // or the appearance would look stretched.
        QVERIFY(qAbs(double(size.width()) / size.height() - look.size.width() / look.size.height()) < 0.02);
        CPDF_Array* m = form->GetArrayBy("Matrix");
        QStringList numbers;
        // A missing matrix leaves the list empty, and the comparison fails instead of following a
        // null pointer.
        for (int i = 0; m && i < m->GetCount(); ++i)
            numbers << QString::number(m->GetNumberAt(i));
        QCOMPARE(numbers.join(' '), matrix);
        // The lock option is off by default, and the field must not gain an entry nobody asked
        // for.
        QVERIFY(!field->KeyExist("Lock"));
    }

    // ---- presets -----------------------------------------------------------------------------

    void ResetSettings(const QString& lang = QString()) {
        // The file goes before the restart, so presets saved by an earlier test are not read in
        // again.
        QFile::remove(GlobalSettings::FileName());
        GlobalSettings::RestartForTesting(false);
        if (!lang.isEmpty())
            GlobalSettings::Instance()->SetValue("lang", lang);
    }

    void presetDefaults_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("colours");
        QTest::newRow("english") << "en" << "MM.dd.yyyy" << 18;
        QTest::newRow("russian") << "ru_ru" << "dd.MM.yyyy" << 19;
    }
    void presetDefaults() {
        QFETCH(QString, lang);
        QFETCH(QString, format);
        QFETCH(int, colours);
        // Has to precede the dialog: date format, colours and the extra button are settled when it
        // is built.
        ResetSettings(lang);
        SignatureDialog dialog;
        auto* names = child(dialog, "comboBox_name");
        // Just the "None" entry; it is not counted among the saved presets.
        QCOMPARE(names->count(), 1);
        QCOMPARE(names->currentText(), QString("None"));
        QCOMPARE(dialog.DateFormat(), format);
        const SignaturePreset& p = dialog.CurrentPreset();
        QVERIFY(p.showName && p.showEmail && p.showSignedBy && p.showDate && p.showText);
        QVERIFY(!p.showBorder && !p.customTextOn && !p.lockFields && !p.gostText);
        QVERIFY(p.customText.contains("I am the author of this document"));
        auto* border = dialog.findChild<QtColorComboBox*>("comboBox_border_color");
        QCOMPARE(border->ColorCount(), colours);
        // The Russian setting adds one colour at the end, so the other indexes mean the same in
        // both languages.
        if (colours == 19)
            QCOMPARE(border->ColorAt(18), QColor(61, 51, 179));
        // Asks isHidden because the dialog is not shown. isVisible would be false for the button
        // in both languages.
        QCOMPARE(!dialog.findChild<QPushButton*>("pushButton_RusGOSTFormat")->isHidden(), colours == 19);
    }

    void presetsSavedAndDeleted() {
        ResetSettings("en");
        QString answer;
        bool confirm = true;
        // Reads `answer` by reference, so the test can name a preset by setting the variable just
        // before it presses Save.
        SecurityPrompts::SetTextInput([&](const QString&, QString& text) {
            text = answer;
            return true;
        });
        SecurityPrompts::SetQuestionInput([&](const QString&) { return confirm; });
        // Both callbacks refer to local variables and must not outlive the function, even when a
        // check fails halfway.
        auto restore = qScopeGuard([] {
            SecurityPrompts::SetTextInput(nullptr);
            SecurityPrompts::SetQuestionInput(nullptr);
        });
        {
            SignatureDialog dialog;
            auto* names = child(dialog, "comboBox_name");
            dialog.findChild<QLineEdit*>("lineEdit_location")->setText("Berlin");
            answer = "Office";
            dialog.pushButton_save();
            QCOMPARE(dialog.SavedPresets().size(), 1);
            QCOMPARE(names->currentText(), QString("Office"));
            dialog.findChild<QGroupBox*>("groupBox_border")->setChecked(true);
            // A change by hand shows "None".
            QCOMPARE(names->currentIndex(), 0);
            answer = "Framed";
            dialog.pushButton_save();
            QCOMPARE(dialog.SavedPresets().size(), 2);
            // The same name again: replaced when confirmed, kept when not.
            dialog.findChild<QLineEdit*>("lineEdit_location")->setText("Paris");
            // `answer` still has to be set to the existing name; the question then comes from the
            // clash, and declining it must leave the stored preset whole.
            confirm = false;
            answer = "Office";
            dialog.pushButton_save();
            QCOMPARE(dialog.SavedPresets().at(0).location, QString("Berlin"));
            confirm = true;
            dialog.pushButton_save();
            QCOMPARE(dialog.SavedPresets().size(), 2);
            QCOMPARE(dialog.SavedPresets().at(0).location, QString("Paris"));
            // The border was switched on after Office was first saved. Replacing stores the
            // dialog's whole present state, not just the field edited last.
            QVERIFY(dialog.SavedPresets().at(0).showBorder);
            // Applying a preset does not show "None".
            dialog.findChild<QGroupBox*>("groupBox_border")->setChecked(false);
            names->setCurrentIndex(2);
            // Index 0 is "None", 1 is Office and 2 is Framed. Setting the index moves the
            // selection; the slot is called as for a choice by the user.
            dialog.comboBox_name(2);
            QCOMPARE(names->currentIndex(), 2);
            QVERIFY(dialog.findChild<QGroupBox*>("groupBox_border")->isChecked());
            // Delete, declined then confirmed.
            confirm = false;
            dialog.pushButton_del();
            QCOMPARE(dialog.SavedPresets().size(), 2);
            // Applies the preset again after the declined deletion, to show that it is still there
            // and usable.
            dialog.comboBox_name(2);
            QCOMPARE(names->currentIndex(), 2);
            confirm = true;
            dialog.pushButton_del();
            QCOMPARE(dialog.SavedPresets().size(), 1);
            // The selection falls back to "None", so the box does not name a preset that is gone.
            QCOMPARE(names->currentText(), QString("None"));
        }
        // The next dialog reads them back.
        GlobalSettings::RestartForTesting();
        // Built after the settings were restarted, so what it shows comes from storage and not
        // from the first dialog's memory.
        SignatureDialog again;
        QCOMPARE(again.SavedPresets().size(), 1);
        QCOMPARE(again.SavedPresets().at(0).name, QString("Office"));
        QCOMPARE(again.SavedPresets().at(0).location, QString("Paris"));
        QCOMPARE(child(again, "comboBox_name")->count(), 2);
    }

    // A visible field signed with an appearance and the lock option; without the option an
    // existing Lock stays.
    void signedAppearanceAndLock_data() {
        QTest::addColumn<bool>("lock");
        QTest::newRow("lock") << true;
        QTest::newRow("no lock") << false;
    }
    void signedAppearanceAndLock() {
        QFETCH(bool, lock);
        // Default settings, so a stored preset cannot switch the lock or the appearance behind the
        // test's back.
        ResetSettings("en");
        const QString src = out.filePath("lock-src.pdf");
        FixturePage page;
        page.text = "Contract";
        page.extra = "/Annots [1000 0 R]";
        // The field starts with a lock of its own on one other field. It is told apart by its
        // action: the fixture says /Include, the dialog's option writes /All.
        QVERIFY(WriteFixturePdf(src, {page}, "/AcroForm << /Fields [1000 0 R] >>",
                                {"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [100 100 300 150] /F 4 "
                                 "/P 10 0 R /Lock 1001 0 R >>",
                                 "<< /Type /SigFieldLock /Action /Include /Fields [(Other)] >>"}));
        const QString path = out.filePath(lock ? "lock-signed.pdf" : "nolock-signed.pdf");
        SignatureFieldLook look;
        look.visible = true;
        look.size = QSizeF(200, 50);
        SignatureDialog dialog(nullptr, look);
        dialog.LoadIdentities();
        // Set before signing, as SignDocumentAs reads the dialog's state.
        dialog.findChild<QCheckBox*>("checkBox_lock")->setChecked(lock);
        ChooseAndSign(dialog, "Jane");
        QString error;
        QVERIFY2(SignDocumentAs(dialog, src, QString(), path, "Approval", &error), qPrintable(error));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", path}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        QJsonObject field;
        // Called for the field it fills in; the returned signature dictionary is not needed.
        SignatureValue(path, "Approval", &field);
        const QJsonObject objects = QpdfObjects(path);
        const QJsonObject lockDict = Value(objects, field.value("/Lock"));
        if (lock) {
            QCOMPARE(lockDict.value("/Type").toString(), QString("/SigFieldLock"));
            // The old dictionary was replaced, not added to: the lock now covers all fields, and
            // /P 1 forbids later changes to the document.
            QCOMPARE(lockDict.value("/Action").toString(), QString("/All"));
            QCOMPARE(lockDict.value("/P").toInt(), 1);
        } else {
            // Still the reference to the fixture's own object, so the entry was not copied,
            // dropped or rewritten.
            QCOMPARE(field.value("/Lock").toString(), QString("1001 0 R"));
        }
        const QJsonObject ap = field.value("/AP").toObject();
        // The appearance is a stream, so its dictionary sits under "stream" and "dict", where
        // Value() does not look.
        const QJsonObject normal =
            objects.value("obj:" + ap.value("/N").toString()).toObject().value("stream").toObject().value("dict").toObject();
        QCOMPARE(normal.value("/Subtype").toString(), QString("/Form"));
        QCOMPARE(normal.value("/BBox").toArray().size(), 4);
        if (!nss.isEmpty()) {
            const QString said = Pdfsig(path);
            QVERIFY2(said.contains("Signature is Valid"), qPrintable(said));
        }
    }

    // Importing a PKCS#12 identity (its passphrase asked once) puts it in Sign As; a PEM
    // certificate goes in as someone to encrypt for; Remove asks first.
    void certificateManager() {
        // Ends with a slash, since file names are simply joined to it.
        const QString folder = CertificateStore::IdentitiesFolder();
        int asked = 0;
        // Declared after the counter, so it runs first at the end and removes the callback before
        // the counter it refers to is gone. The other tests expect a callback that answers
        // "secret".
        auto restore = qScopeGuard([] {
            SecurityPrompts::SetQuestionInput(nullptr);
            CertificateStore::SetPassphraseCallback([](const QString&, QByteArray* out) {
                *out = "secret";
                return true;
            });
        });
        CertificateStore::SetPassphraseCallback([&asked](const QString&, QByteArray* out) {
            ++asked;
            *out = "secret";
            return true;
        });
        // The self-signed identity leaves the store first, to come back through Import.
        QFile::remove(folder + "self.p12");
        QFile::remove(folder + "self.pem");
        CertificateManagerDialog manager;
        // Counted after the two files were removed, so the import has to raise it by one.
        const int before = manager.RowCount();
        QVERIFY(manager.Import(ca.File("self.p12")));
        QCOMPARE(asked, 1);
        QCOMPARE(manager.RowCount(), before + 1);
        QVERIFY(QFileInfo::exists(folder + "self.p12"));
        // Mode 0600: nobody but the owner reads it.
        const QFileDevice::Permissions mode = QFile::permissions(folder + "self.p12");
        QVERIFY(mode & QFileDevice::ReadOwner);
        // The mask covers the group's and the others' bits. The bits for the current user lie
        // above it and would be set here.
        QCOMPARE(int(mode & 0x00FF), 0);
        // The certificate is stored apart from its key. That is what lets the reload below list it
        // without a passphrase.
        QVERIFY(QFileInfo::exists(folder + "self.pem"));
        // Listed again without asking.
        manager.Reload();
        QCOMPARE(asked, 1);
        {
            SignatureDialog dialog;
            dialog.LoadIdentities();
            auto* signAs = dialog.findChild<QComboBox*>("comboBox_signAs");
            // Found by part of the text, as an address may follow the name.
            QVERIFY(signAs->findText("Self Signed", Qt::MatchContains) >= 0);
        }
        // A wrong passphrase: a message, nothing copied.
        CertificateStore::SetPassphraseCallback([](const QString&, QByteArray* out) {
            *out = "wrong";
            return true;
        });
        QVERIFY(!manager.Import(ca.File("recipB.p12")));
        // Exactly one message, and no earlier one: the successful import has to be silent.
        QCOMPARE(messages.size(), 1);
        QVERIFY(!QFileInfo::exists(folder + "recipB.p12"));
        // A certificate of someone to encrypt for.
        QVERIFY(manager.Import(ca.File("recipB.pem")));
        // The returned identity and this certificate, two more than at the start.
        QCOMPARE(manager.RowCount(), before + 2);
        // Remove: declined, then accepted.
        int row = -1;
        // The row is looked up by its text, as the order of the list is not promised. Without a
        // match it stays -1 and the next check stops the test.
        for (int r = 0; r < manager.RowCount(); ++r)
            if (manager.findChild<QTableWidget*>("tableWidget_certificates")->item(r, 0)->text() == "Self Signed")
                row = r;
        QVERIFY(row >= 0);
        SecurityPrompts::SetQuestionInput([](const QString&) { return false; });
        QVERIFY(!manager.Remove(row));
        QVERIFY(QFileInfo::exists(folder + "self.p12"));
        SecurityPrompts::SetQuestionInput([](const QString&) { return true; });
        QVERIFY(manager.Remove(row));
        SecurityPrompts::SetQuestionInput(nullptr);
        // Both files have to go. A certificate left behind would keep the entry in the list with
        // no key to it.
        QVERIFY(!QFileInfo::exists(folder + "self.p12") && !QFileInfo::exists(folder + "self.pem"));
        // The certificate of recipient B remains, so removing one entry did not touch another.
        QCOMPARE(manager.RowCount(), before + 1);
    }

    // Unsaved changes are not signed; Cancel and a cancelled file choice write nothing.
    void refusedAndCancelled() {
        const QString src = Fixture("refused.pdf", true);
        QCOMPARE(doc->LoadPDF(src, QString()), 0);
        const QString target = out.filePath("refused-signed.pdf");
        SecurityPrompts::SetSavePathInput([&](const QString&, QString& path) {
            path = target;
            return true;
        });
        SignatureDialogRunner runner;
        QString signedPath;
        // Signing appends to the file on disk, so changes held in memory would be missing from
        // what is signed. No dialog answer is prepared here: the refusal has to come before the
        // dialog opens.
        doc->SetModified(true);
        QVERIFY(!runner.Sign(area, doc, src, "Approval", &signedPath));
        QCOMPARE(messages, QStringList{"Please save the document before signing it."});
        doc->SetModified(false);
        AnswerDialog("Jane", "r", "l", false);
        QVERIFY(!runner.Sign(area, doc, src, "Approval", &signedPath));
        // The dialog is answered with Sign this time, so the declined file choice alone can stop
        // the signing.
        SecurityPrompts::SetSavePathInput([](const QString&, QString&) { return false; });
        AnswerDialog("Jane", "r", "l");
        QVERIFY(!runner.Sign(area, doc, src, "Approval", &signedPath));
        // Checked once for the three refusals above; a file written by one of them would still be
        // there.
        QVERIFY(!QFile::exists(target));
        // A file another instance holds is not written, the document's own file included.
        const std::shared_ptr<FileLocker> locker = FileLocker::Instance();
        const bool wasEnabled = locker->IsEnabled();
        // Locking may be switched off in the settings. The previous state is kept and restored by
        // the guard.
        locker->SetEnabled(true);
        // Stands in for a second running instance, which the test does not have to start.
        locker->MarkLockedByOther(src);
        auto unlock = qScopeGuard([&] {
            locker->UnmarkLockedByOther(src);
            locker->SetEnabled(wasEnabled);
        });
        SecurityPrompts::SetSavePathInput([&](const QString&, QString& path) {
            path = src;
            return true;
        });
        // Empties the list of the first refusal's message, so the comparison below sees the
        // locking message alone.
        messages.clear();
        const QByteArray before = ReadAll(src);
        AnswerDialog("Jane", "r", "l");
        QVERIFY(!runner.Sign(area, doc, src, "Approval", &signedPath));
        QCOMPARE(messages, QStringList{FileErrorNotifier::LockedByOtherInstanceText()});
        // The same bytes as before, which also excludes a file truncated or partly written before
        // the lock was noticed.
        QCOMPARE(ReadAll(src), before);
    }

    // The document's own file, whose lock this process holds, is signed in place: the update
    // follows its bytes, its permissions stay, pdfsig accepts it. A key that will not unlock
    // leaves the file as it was.
    void signInPlace() {
        const QString src = Fixture("inplace.pdf", true);
        // A mode that differs from a private temporary file, so a replaced file would be noticed.
        // The later check masks with 0x70FF, which leaves out Qt's bits for the current user, as
        // those merely follow from the others.
        QVERIFY(QFile::setPermissions(src, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QCOMPARE(doc->LoadPDF(src, QString()), 0);
        const std::shared_ptr<FileLocker> locker = FileLocker::Instance();
        const bool wasEnabled = locker->IsEnabled();
        locker->SetEnabled(true);
        // Held by this process, unlike the mark in the previous test. One's own lock must not get
        // in the way of signing.
        QVERIFY(locker->Lock(src));
        auto unlock = qScopeGuard([&] {
            locker->Unlock(src);
            locker->SetEnabled(wasEnabled);
            CertificateStore::SetPassphraseCallback([](const QString&, QByteArray* out) {
                *out = "secret";
                return true;
            });
        });
        // The source itself is the target, so reading and writing meet in one file.
        SecurityPrompts::SetSavePathInput([&](const QString&, QString& path) {
            path = src;
            return true;
        });
        const QByteArray before = ReadAll(src);
        SignatureDialogRunner runner;
        QString signedPath;
        // The passphrase is not given: nothing is written.
        CertificateStore::SetPassphraseCallback([](const QString&, QByteArray*) { return false; });
        // The dialog stays open when the key does not unlock; the prepared answer then rejects it,
        // or Sign would not return.
        AnswerDialog("Jane", "In place", "Here");
        QVERIFY(!runner.Sign(area, doc, src, "Approval", &signedPath));
        QCOMPARE(ReadAll(src), before);
        CertificateStore::SetPassphraseCallback([](const QString&, QByteArray* out) {
            *out = "secret";
            return true;
        });
        // The failed attempt may have left a message, and the second one has to run without any.
        messages.clear();
        AnswerDialog("Jane", "In place", "Here");
        QVERIFY(runner.Sign(area, doc, src, "Approval", &signedPath));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
        QCOMPARE(signedPath, src);
        const QByteArray after = ReadAll(src);
        // The old bytes come first and unchanged, so earlier signatures in such a file would keep
        // their ranges.
        QVERIFY(after.size() > before.size() && after.startsWith(before));
        // Owner, group and others as before.
        QCOMPARE(int(QFile::permissions(src) & 0x70FF),
                 int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        // The lock has to survive the writing; otherwise another instance could take the file
        // while it is still open here.
        QVERIFY(locker->IsHeldByThisProcess(src));
        // Opened again, the field is signed.
        QCOMPARE(doc->LoadPDF(src, QString()), 0);
        // Read by qpdf from the disk, independent of the document just loaded.
        QVERIFY(!SignatureValue(src, "Approval").value("/Contents").toString().isEmpty());
        if (!nss.isEmpty()) {
            const QString said = Pdfsig(src);
            QVERIFY2(said.contains("Signature is Valid"), qPrintable(said));
            QVERIFY2(said.contains("Total document signed"), qPrintable(said));
        }
    }

    // Recipient rows: the common name wherever it stands, escapes removed; no "CN=" shows the
    // whole subject; the e-mail from "E=" or else the stored text. Passwords leave the record.
    void recipientRows() {
        DocSecurityInfo r;
        r.userPassword = "u";
        r.ownerPassword = "o";
        r.keyLength = 128;
        // The lists run in parallel, one index for each recipient. The four subjects are: the name
        // last and with an escaped comma, the name first, no name, and a subject with an address
        // of its own.
        r.recipientNames = QStringList{"C=US, O=Example Org, CN=Doe\\, Jane", "CN=First Only, O=X",
                                       "O=Nobody, C=DE", "CN=Mail, E=mail@example.org"};
        r.recipientTexts = QStringList{"jane@example.org", "", "", "other@example.org"};
        r.recipientSerials = QStringList{"01", "02", "03", "04"};
        SecurityCertificateDialog dialog;
        dialog.SetSecurityInfo(r);
        auto* table = dialog.findChild<QTableWidget*>("tableWidget_recipients");
        QCOMPARE(table->rowCount(), 4);
        const QStringList names = {"Doe, Jane", "First Only", "O=Nobody, C=DE", "Mail"};
        const QStringList mails = {"jane@example.org", "", "", "mail@example.org"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(table->item(i, 0)->text(), names[i]);
            QCOMPARE(table->item(i, 1)->text(), mails[i]);
        }
        QVERIFY(dialog.findChild<QRadioButton*>("radioButton_128")->isChecked());
        const DocSecurityInfo back = dialog.GetSecurityInfo();
        // Certificate security works without passwords; old ones left in the record could
        // otherwise be carried into the saved file.
        QVERIFY(back.userPassword.isEmpty() && back.ownerPassword.isEmpty());
        QCOMPARE(back.recipientSerials.size(), 4);
    }

    // Certificate security for recipients A and B through the properties dialog and the save:
    // each recipient's identity alone opens the file, neither fails with code 5.
    void certificateSecurity() {
        // Starts from an empty store, since earlier tests leave identities and certificates behind
        // that would appear in the dialog's list.
        ca.Uninstall();
        // Certificates without keys are enough to encrypt for someone. The keys come later, one at
        // a time, to open the file.
        QVERIFY(ca.InstallCertificate("recipA"));
        QVERIFY(ca.InstallCertificate("recipB"));
        QVERIFY(ca.Install("plain"));
        const QString src = Fixture("cert-src.pdf", false);
        QCOMPARE(doc->LoadPDF(src, QString()), 0);
        FileSettings properties;
        properties.SetDocument(doc->GetCPDFDocument(), doc, 0);
        properties.SetSecurityInfo(doc->GetSecurity());
        // The callback stores what it saw in these variables and the test checks them afterwards,
        // because a failed check inside a lambda would leave just the lambda.
        bool okDisabledWithoutRows = false;
        bool richRecipients = false;
        QStringList rows;
        // May capture by reference: the dialog opens and closes within the change of the combo box
        // below, while this function is still running.
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<SecurityCertificateDialog*>(modal);
            if (!dialog)
                return;
            auto* combo = dialog->findChild<QComboBox*>("comboBox_certificate");
            auto* table = dialog->findChild<QTableWidget*>("tableWidget_recipients");
            QPushButton* ok = nullptr;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == "OK")
                    ok = b;
            okDisabledWithoutRows = ok && !ok->isEnabled();
            // The list draws each certificate's rich-text summary.
            richRecipients = qobject_cast<QRTFComboBox*>(combo) &&
                             combo->itemData(combo->findText("Recipient B"), Qt::UserRole)
                                 .toString()
                                 .startsWith("<b>Recipient B<br/></b><i>");
            auto add = [&](const QString& who) {
                combo->setCurrentIndex(combo->findText(who));
                dialog->pushButton_add();
            };
            // A, B, A again; the middle row goes: A and A remain, then B comes back.
            add("Recipient A");
            add("Recipient B");
            add("Recipient A");
            // The list goes from A, B, A to A, A, then with the second deletion to A, and with B
            // added to A, B. Each deletion has to hit the selected row and keep the lists behind
            // the table in step with it.
            table->selectRow(1);
            dialog->pushButton_del();
            table->selectRow(1);
            dialog->pushButton_del();
            add("Recipient B");
            for (int r = 0; r < table->rowCount(); ++r)
                rows << table->item(r, 0)->text();
            dialog->findChild<QRadioButton*>("radioButton_256")->setChecked(true);
            // All flags set: the group opens unchecked; checked, the boxes restrict.
            auto* group = dialog->findChild<QGroupBox*>("groupBox_Permissions");
            QVERIFY(!group->isChecked());
            group->setChecked(true);
            // One permission taken away and the rest left, so the record shows that the boxes are
            // read one by one.
            dialog->findChild<QCheckBox*>("ch_pdf_copy")->setChecked(false);
            ok->click();
        });
        // Choosing the third entry opens the certificate dialog and returns after its OK, so the
        // answers have to be in place before.
        child(properties, "cb_security")->setCurrentIndex(2);
        QVERIFY(okDisabledWithoutRows);
        QCOMPARE(rows, (QStringList{"Recipient A", "Recipient B"}));
        QVERIFY(richRecipients);
        const DocSecurityInfo record = properties.GetSecurityInfo();
        // Names and serials were edited along with the rows; a length other than 2 would mean a
        // deleted recipient still sits in one of the lists.
        QCOMPARE(record.recipientSerials.size(), 2);
        QCOMPARE(record.recipientNames.size(), 2);
        QCOMPARE(record.keyLength, 256);
        QVERIFY(!record.copy && record.print);
        // The choice stays after OK and does not jump back to the former kind of security.
        QCOMPARE(child(properties, "cb_security")->currentIndex(), 2);
        properties.pb_ok();
        doc->SetSecurity(record);
        const QString target = out.filePath("for-recipients.pdf");
        // A full save, not an incremental one: the content has to be written anew to be encrypted.
        QVERIFY(doc->SaveFile(target, nullptr, false));
        // Puts the plain file back into the controller, so that the loads below really start from
        // the encrypted file.
        doc->LoadPDF(src, QString());
        int asked = 0;
        CertificateStore::SetPassphraseCallback([&asked](const QString&, QByteArray* out) {
            ++asked;
            *out = "secret";
            return true;
        });
        // Replaces the counting callback, which refers to a local variable, before that variable
        // is gone.
        auto answer = qScopeGuard([] {
            CertificateStore::SetPassphraseCallback([](const QString&, QByteArray* out) {
                *out = "secret";
                return true;
            });
        });
        for (const char* who : {"recipA", "recipB"}) {
            // Leaves just this one identity in the store, so the other recipient's key cannot be
            // what opens the file.
            ca.Uninstall();
            QVERIFY(ca.Install(who));
            // Neither the store's listing nor the second envelope asks again: one question.
            asked = 0;
            QVERIFY2(doc->LoadPDF(target, QString()) == 0, who);
            // Loading alone does not prove decryption of the content; the page's text does.
            QVERIFY2(doc->GetPageText(0).contains("Contract"), who);
            QCOMPARE(asked, 1);
            // Its certificate is now kept beside it, so a listing needs no passphrase.
            QVERIFY(QFileInfo::exists(CertificateStore::IdentitiesFolder() + who + ".pem"));
            // The key file and the certificate beside it count as one entry.
            QCOMPARE(CertificateStore::Entries().size(), 1);
            QCOMPARE(asked, 1);
        }
        ca.Uninstall();
        QVERIFY(ca.Install("plain"));
        // The store has a usable identity, but it is not among the recipients. The code must say
        // so instead of reporting a damaged file or a wrong password.
        QCOMPARE(doc->LoadPDF(target, QString()), 5);
    }
};

// Provides a main with a widget application, which the dialogs need. The moc output is included
// below because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestSignatureDialog)
#include "tst_signaturedialog.moc"
