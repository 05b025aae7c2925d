// The signature dialog and the road that signs a tab's file: the chosen identity, reason and
// location end in a signed update that pdfsig and qpdf accept.
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTest>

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
#include "security/signaturestatus.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"

using namespace crypto_fixture;

namespace {

const char kSignatureField[] =
    "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [100 100 300 150] /F 4 /P 10 0 R >>";

// Every object of a file as qpdf's JSON shows it, by "obj:N 0 R".
QJsonObject QpdfObjects(const QString& path) {
    const QString out = RunTool("qpdf", {"--json", "--json-key=qpdf", path});
    const QJsonArray parts = QJsonDocument::fromJson(out.toUtf8()).object().value("qpdf").toArray();
    return parts.size() > 1 ? parts.at(1).toObject() : QJsonObject();
}

QJsonObject Value(const QJsonObject& objects, const QJsonValue& ref) {
    return objects.value("obj:" + ref.toString()).toObject().value("value").toObject();
}

// The signature value dictionary of the field named `name`.
QJsonObject SignatureValue(const QString& path, const QString& name, QJsonObject* field = nullptr,
                           QJsonObject* form = nullptr) {
    const QJsonObject objects = QpdfObjects(path);
    const QJsonObject trailer = objects.value("trailer").toObject().value("value").toObject();
    const QJsonObject catalog = Value(objects, trailer.value("/Root"));
    const QJsonValue acro = catalog.value("/AcroForm");
    const QJsonObject acroForm = acro.isString() ? Value(objects, acro) : acro.toObject();
    if (form)
        *form = acroForm;
    for (const QJsonValue& ref : acroForm.value("/Fields").toArray()) {
        const QJsonObject f = Value(objects, ref);
        if (name.isEmpty() || f.value("/T").toString().endsWith(name)) {
            if (field)
                *field = f;
            return Value(objects, f.value("/V"));
        }
    }
    return QJsonObject();
}

QComboBox* child(QWidget& parent, const char* name) {
    return parent.findChild<QComboBox*>(QLatin1String(name));
}

}  // namespace

class TestSignatureDialog : public QObject {
    Q_OBJECT
    CertificateAuthority ca;
    QTemporaryDir out;
    QString nss;
    TestScrollArea* area = nullptr;
    QPDFDocument* doc = nullptr;
    QStringList messages;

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
    QString Pdfsig(const QString& path) {
        return RunTool("pdfsig", {"-nssdir", "sql:" + nss, path});
    }
    // Answers the next signature dialog: the identity whose text contains `who`, a reason and a
    // location, then Sign (or Cancel).
    void AnswerDialog(const QString& who, const QString& reason, const QString& location, bool sign = true) {
        AnswerNextModal([=](QWidget* modal) {
            auto* dialog = qobject_cast<SignatureDialog*>(modal);
            if (!dialog)
                return;
            auto* signAs = dialog->findChild<QComboBox*>("comboBox_signAs");
            for (int i = 0; i < signAs->count(); ++i)
                if (signAs->itemText(i).contains(who))
                    signAs->setCurrentIndex(i);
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
    bool SignAs(const QString& who, const QString& src, const QString& dst) {
        SignatureDialog dialog;
        dialog.LoadIdentities();
        auto* signAs = dialog.findChild<QComboBox*>("comboBox_signAs");
        for (int i = 0; i < signAs->count(); ++i)
            if (signAs->itemText(i).contains(who))
                signAs->setCurrentIndex(i);
        dialog.pb_sign();
        QString error;
        const bool ok = dialog.result() == QDialog::Accepted &&
                        SignDocumentAs(dialog, src, QString(), dst, "Approval", &error);
        if (!ok)
            qWarning() << error;
        return ok;
    }
    // The status of the Approval signature of the file, loaded by the controller.
    SignatureStatus StatusOf(const QString& path) {
        SignatureStatus status;
        if (doc->LoadPDF(path, QString()) != 0)
            return status;
        CPDF_Document* d = doc->GetCPDFDocument();
        for (const SignatureFieldEntry& entry : CollectSignatureFields(d)) {
            if (entry.name == "Approval") {
                QPDFSignature signature;
                status = ComputeSignatureStatus(entry.field->GetDictBy("V"), path, d->GetParser()->IsXRefRebuilt(),
                                                signature);
            }
        }
        return status;
    }

private slots:
    void initTestCase() {
        if (!HaveProgram("openssl"))
            QSKIP("openssl is not installed");
        QVERIFY2(ca.Create(), qPrintable(ca.Error()));
        for (const char* name : {"jane", "plain", "self", "expired"})
            QVERIFY(ca.Install(name));
        QVERIFY(out.isValid());
        if (HaveNssTools()) {
            nss = out.filePath("nss");
            QVERIFY(ca.MakeNssDatabase(nss, {"jane"}));
        }
        FPDF_InitLibrary();
        // Pages are the program's own page widgets, drawn as the window draws them.
        InstallDocPageFactory();
        RegisterPublicKeyHandler();
        area = new TestScrollArea;
        doc = NewControllerIn(area);
        SecurityPrompts::SetMessageSink([this](const QString& text) { messages << text; });
    }
    void cleanupTestCase() {
        SecurityPrompts::SetMessageSink(nullptr);
        SecurityPrompts::SetSavePathInput(nullptr);
        delete area;
        FPDF_DestroyLibrary();
    }
    void init() { messages.clear(); }

    void identitiesListed() {
        SignatureDialog dialog;
        dialog.LoadIdentities();
        QCOMPARE(dialog.IdentityCount(), 4);
        auto* signAs = dialog.findChild<QComboBox*>("comboBox_signAs");
        QStringList texts;
        for (int i = 0; i < signAs->count(); ++i)
            texts << signAs->itemText(i);
        QVERIFY2(texts.contains("Doe, Jane <jane@example.org>"), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains("Plain Signer"), qPrintable(texts.join('|')));
    }

    // A visible field and a new invisible one, signed through the tab's road.
    void signThroughRunner_data() {
        QTest::addColumn<bool>("visible");
        QTest::newRow("visible field") << true;
        QTest::newRow("invisible") << false;
    }
    void signThroughRunner() {
        QFETCH(bool, visible);
        const QString src = Fixture(visible ? "field.pdf" : "nofield.pdf", visible);
        QCOMPARE(doc->LoadPDF(src, QString()), 0);
        const QString target = out.filePath(visible ? "field-signed.pdf" : "nofield-signed.pdf");
        QString suggested;
        SecurityPrompts::SetSavePathInput([&](const QString& s, QString& path) {
            suggested = s;
            path = target;
            return true;
        });
        const QString reason = QString::fromUtf8("Утверждаю");
        const QString location = QString::fromUtf8("Москва");
        AnswerDialog("Jane", reason, location);
        SignatureDialogRunner runner;
        QString signedPath;
        QVERIFY(runner.Sign(area, doc, src, visible ? "Approval" : QString(), &signedPath));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
        QCOMPARE(signedPath, target);
        QVERIFY(suggested.endsWith("_signed.pdf"));
        // An update after the original bytes.
        QVERIFY(ReadAll(target).startsWith(ReadAll(src)));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", target}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        QJsonObject field, form;
        const QJsonObject value = SignatureValue(target, visible ? "Approval" : QString(), &field, &form);
        QCOMPARE(value.value("/Filter").toString(), QString("/Adobe.PPKLite"));
        QCOMPARE(value.value("/SubFilter").toString(), QString("/adbe.pkcs7.detached"));
        QVERIFY(value.contains("/M"));
        QCOMPARE(value.value("/Reason").toString(), "u:" + reason);
        QCOMPARE(value.value("/Location").toString(), "u:" + location);
        QCOMPARE(value.value("/Name").toString(), QString("u:Doe, Jane"));
        QCOMPARE(form.value("/SigFlags").toInt(), 3);
        QVERIFY(!form.contains("/NeedAppearances"));
        if (!visible)
            QCOMPARE(field.value("/F").toInt(), 132);
        if (!nss.isEmpty()) {
            const QString said = Pdfsig(target);
            QVERIFY2(said.contains("Signature is Valid"), qPrintable(said));
            QVERIFY2(said.contains("Total document signed"), qPrintable(said));
            QVERIFY2(said.contains("Certificate is Trusted"), qPrintable(said));
        }
    }

    void signingTime_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full") << "D:20261219093000+01'00'" << "2026/12/19 09:30:00+01'00'";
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
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("wholeFile");
        QTest::newRow("trusted") << "Jane" << "" << 1 << "Signature is VALID" << true;
        QTest::newRow("self-signed") << "Self Signed" << "" << 0 << "Signature validity is UNKNOWN" << true;
        QTest::newRow("expired") << "Expired" << "" << 0 << "Signature validity is UNKNOWN" << true;
        QTest::newRow("byte flipped in a range") << "Jane" << "flip" << -1 << "Signature is INVALID" << false;
        QTest::newRow("Contents digit changed")
            << "Jane" << "contents" << -1 << "Details: The signature byte range is invalid" << true;
        QTest::newRow("appended update") << "Jane" << "update" << 1 << "Signature is VALID" << false;
        QTest::newRow("broken xref") << "Jane" << "xref" << -1 << "Signature is INVALID" << false;
    }
    void verdicts() {
        QFETCH(QString, who);
        QFETCH(QString, damage);
        QFETCH(int, verdict);
        QFETCH(QString, label);
        QFETCH(bool, wholeFile);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString src = Fixture("status-src.pdf", true);
        const QString path = out.filePath("status-" + tag + ".pdf");
        QVERIFY(SignAs(who, src, path));
        QByteArray bytes = ReadAll(path);
        if (damage == "flip") {
            // A byte of the page content, inside the first range.
            const int at = bytes.indexOf("Contract");
            QVERIFY(at > 0);
            bytes[at] = 'K';
        } else if (damage == "contents") {
            // The last digit of the signature string, past the encoded signature, becomes a blank:
            // the string no longer fills the gap between the ranges.
            const QRegularExpressionMatch m =
                QRegularExpression("/ByteRange\\s*\\[\\s*0\\s+(\\d+)\\s+(\\d+)").match(QString::fromLatin1(bytes));
            QVERIFY(m.hasMatch());
            const int end = m.captured(2).toInt() - 1;
            QCOMPARE(bytes.at(m.captured(1).toInt()), '<');
            QCOMPARE(bytes.at(end), '>');
            bytes[end - 1] = ' ';
        } else if (damage == "update") {
            QVERIFY(WriteAll(path, bytes));
            QCOMPARE(doc->LoadPDF(path, QString()), 0);
            doc->GetCPDFDocument()->GetOrCreateInfo()->SetAtString("Title", CFX_WideString::FromQString("later"));
            QVERIFY(doc->SaveFile(path + ".tmp", nullptr, true));
            bytes = ReadAll(path + ".tmp");
            QVERIFY(bytes.startsWith(ReadAll(path)));
        } else if (damage == "xref") {
            const int at = bytes.lastIndexOf("startxref");
            QVERIFY(at > 0);
            bytes.replace(at, 9, "startxrex");
        }
        QVERIFY(WriteAll(path, bytes));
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
            QVERIFY(status.date.contains('/'));
        }
    }

    // Importing a PKCS#12 identity (its passphrase asked once) puts it in Sign As; a PEM
    // certificate goes in as someone to encrypt for; Remove asks first.
    void certificateManager() {
        const QString folder = CertificateStore::IdentitiesFolder();
        int asked = 0;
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
        const int before = manager.RowCount();
        QVERIFY(manager.Import(ca.File("self.p12")));
        QCOMPARE(asked, 1);
        QCOMPARE(manager.RowCount(), before + 1);
        QVERIFY(QFileInfo::exists(folder + "self.p12"));
        // Mode 0600: nobody but the owner reads it.
        const QFileDevice::Permissions mode = QFile::permissions(folder + "self.p12");
        QVERIFY(mode & QFileDevice::ReadOwner);
        QCOMPARE(int(mode & 0x00FF), 0);
        QVERIFY(QFileInfo::exists(folder + "self.pem"));
        // Listed again without asking.
        manager.Reload();
        QCOMPARE(asked, 1);
        {
            SignatureDialog dialog;
            dialog.LoadIdentities();
            auto* signAs = dialog.findChild<QComboBox*>("comboBox_signAs");
            QVERIFY(signAs->findText("Self Signed", Qt::MatchContains) >= 0);
        }
        // A wrong passphrase: a message, nothing copied.
        CertificateStore::SetPassphraseCallback([](const QString&, QByteArray* out) {
            *out = "wrong";
            return true;
        });
        QVERIFY(!manager.Import(ca.File("recipB.p12")));
        QCOMPARE(messages.size(), 1);
        QVERIFY(!QFileInfo::exists(folder + "recipB.p12"));
        // A certificate of someone to encrypt for.
        QVERIFY(manager.Import(ca.File("recipB.pem")));
        QCOMPARE(manager.RowCount(), before + 2);
        // Remove: declined, then accepted.
        int row = -1;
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
        QVERIFY(!QFileInfo::exists(folder + "self.p12") && !QFileInfo::exists(folder + "self.pem"));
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
        doc->SetModified(true);
        QVERIFY(!runner.Sign(area, doc, src, "Approval", &signedPath));
        QCOMPARE(messages, QStringList{"Please save the document before signing it."});
        doc->SetModified(false);
        AnswerDialog("Jane", "r", "l", false);
        QVERIFY(!runner.Sign(area, doc, src, "Approval", &signedPath));
        SecurityPrompts::SetSavePathInput([](const QString&, QString&) { return false; });
        AnswerDialog("Jane", "r", "l");
        QVERIFY(!runner.Sign(area, doc, src, "Approval", &signedPath));
        QVERIFY(!QFile::exists(target));
        // The document's own file is not the target.
        SecurityPrompts::SetSavePathInput([&](const QString&, QString& path) {
            path = src;
            return true;
        });
        messages.clear();
        const QByteArray before = ReadAll(src);
        AnswerDialog("Jane", "r", "l");
        QVERIFY(!runner.Sign(area, doc, src, "Approval", &signedPath));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(ReadAll(src), before);
    }

    // Recipient rows: the common name wherever it stands, escapes removed; no "CN=" shows the
    // whole subject; the e-mail from "E=" or else the stored text. Passwords leave the record.
    void recipientRows() {
        DocSecurityInfo r;
        r.userPassword = "u";
        r.ownerPassword = "o";
        r.keyLength = 128;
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
        QVERIFY(back.userPassword.isEmpty() && back.ownerPassword.isEmpty());
        QCOMPARE(back.recipientSerials.size(), 4);
    }

    // Certificate security for recipients A and B through the properties dialog and the save:
    // each recipient's identity alone opens the file, neither fails with code 5.
    void certificateSecurity() {
        ca.Uninstall();
        QVERIFY(ca.InstallCertificate("recipA"));
        QVERIFY(ca.InstallCertificate("recipB"));
        QVERIFY(ca.Install("plain"));
        const QString src = Fixture("cert-src.pdf", false);
        QCOMPARE(doc->LoadPDF(src, QString()), 0);
        FileSettings properties;
        properties.SetDocument(doc->GetCPDFDocument(), doc, 0);
        properties.SetSecurityInfo(doc->GetSecurity());
        bool okDisabledWithoutRows = false;
        QStringList rows;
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
            auto add = [&](const QString& who) {
                combo->setCurrentIndex(combo->findText(who));
                dialog->pushButton_add();
            };
            // A, B, A again; the middle row goes: A and A remain, then B comes back.
            add("Recipient A");
            add("Recipient B");
            add("Recipient A");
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
            dialog->findChild<QCheckBox*>("ch_pdf_copy")->setChecked(false);
            ok->click();
        });
        child(properties, "cb_security")->setCurrentIndex(2);
        QVERIFY(okDisabledWithoutRows);
        QCOMPARE(rows, (QStringList{"Recipient A", "Recipient B"}));
        const DocSecurityInfo record = properties.GetSecurityInfo();
        QCOMPARE(record.recipientSerials.size(), 2);
        QCOMPARE(record.recipientNames.size(), 2);
        QCOMPARE(record.keyLength, 256);
        QVERIFY(!record.copy && record.print);
        QCOMPARE(child(properties, "cb_security")->currentIndex(), 2);
        properties.pb_ok();
        doc->SetSecurity(record);
        const QString target = out.filePath("for-recipients.pdf");
        QVERIFY(doc->SaveFile(target, nullptr, false));
        doc->LoadPDF(src, QString());
        for (const char* who : {"recipA", "recipB"}) {
            ca.Uninstall();
            QVERIFY(ca.Install(who));
            QVERIFY2(doc->LoadPDF(target, QString()) == 0, who);
            QVERIFY2(doc->GetPageText(0).contains("Contract"), who);
        }
        ca.Uninstall();
        QVERIFY(ca.Install("plain"));
        QCOMPARE(doc->LoadPDF(target, QString()), 5);
    }
};

QTEST_MAIN(TestSignatureDialog)
#include "tst_signaturedialog.moc"
