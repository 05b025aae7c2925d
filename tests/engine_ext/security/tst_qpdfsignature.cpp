// Signing corpus files and checking signatures: our own, foreign ones and those of another
// signing tool, judged by pdfsig (with an NSS database trusting the test root) and openssl cms.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "engine_ext/security/encryptionwriters.h"
#include "engine_ext/security/pdffilewriter.h"
#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "tests/engine_ext/security/crypto_fixture.h"
#include "tests/pdfbytes.h"

using namespace crypto_fixture;

namespace {

// Signs PDF files with identities from a throwaway certificate authority, then reads each
// signature back and has it judged. Sign writes the signed copy, ReadSignature loads that copy and
// takes out the ranges and signature bytes, and VerifyFile hands both to a fresh QPDFSignature.
// Where the tools exist, openssl, pdfsig and the project's own pdfprobe give a second opinion on
// the same files. The authority, the output folder and the NSS database are set up once in
// initTestCase; an empty database path means that the pdfsig checks are left out.
QString Corpus(const char* relative) {
    return CorpusFile(QLatin1String(relative));
}

// One signature of a file as the status view reads it.
struct FoundSignature {
    bool found = false;
    // The numbers as stored. For [0 a b c] the signed bytes are the first a bytes and the c bytes
    // starting at b; the gap from a to b holds the /Contents string.
    QList<int> range;
    QByteArray contents;
};

// A negative which picks the last signature, otherwise it counts from 0. Fields without a value
// are dropped before counting, so an unsigned field does not shift the index. An index past the
// end gives a null pointer from QList::value and leaves found false.
FoundSignature ReadSignature(const QString& path, const char* password = nullptr, int which = -1) {
    FoundSignature sig;
    FPDF_DOCUMENT doc = FPDF_LoadDocument(QFile::encodeName(path).constData(), password);
    if (!doc)
        return sig;
    // The entries point into the loaded document, so all that is needed from them is copied into
    // sig before the document is closed.
    const QList<SignatureFieldEntry> fields = CollectSignatureFields(CPDFDocumentFromFPDFDocument(doc));
    QList<const CPDF_Dictionary*> values;
    for (const SignatureFieldEntry& f : fields)
        if (const CPDF_Dictionary* v = f.field->GetDictBy("V"))
            values << v;
    if (!values.isEmpty()) {
        const CPDF_Dictionary* v = which < 0 ? values.last() : values.value(which);
        if (v) {
            if (const CPDF_Array* r = v->GetArrayBy("ByteRange"))
                for (int i = 0; i < r->GetCount(); ++i)
                    sig.range << r->GetIntegerAt(i);
            // The length is passed because the signature is binary; stopping at the first zero
            // byte would cut it short.
            const CFX_ByteString c = v->GetStringBy("Contents");
            sig.contents = QByteArray(c.c_str(), c.GetLength());
            sig.found = true;
        }
    }
    FPDF_CloseDocument(doc);
    return sig;
}

struct Verdict {
    // The value -2 means that VerifyFile never got to a check. The checker's own answers in these
    // tests are 1 for valid, 0 for intact bytes from a signer that is not trusted, and -1 for
    // changed bytes or impossible ranges.
    int result = -2;
    bool inFile = false;
    bool whole = false;
};

// Only a range of four numbers starting at 0 is checked, because SetByteRange takes just the last
// three and the leading 0 would otherwise go unnoticed. A file that does not load, or has no
// signature, ends here too with the default verdict.
Verdict VerifyFile(const QString& path, const char* password = nullptr, int which = -1) {
    Verdict v;
    const FoundSignature sig = ReadSignature(path, password, which);
    if (!sig.found || sig.range.size() != 4 || sig.range.at(0) != 0)
        return v;
    QPDFSignature checker;
    checker.SetFileName(path);
    checker.SetByteRange(sig.range.at(1), sig.range.at(2), sig.range.at(3));
    v.result = checker.Verify(sig.contents);
    v.inFile = checker.CheckSignatureInFile(sig.contents);
    v.whole = checker.IsWholeFileSigned();
    return v;
}

}  // namespace

class TestQPDFSignature : public QObject {
    Q_OBJECT
private:
    CertificateAuthority m_Ca;
    QTemporaryDir m_Out;
    QString m_Nss;

    // Identities are picked by file name without its last suffix, so "jane" selects jane.p12. With
    // an empty field name no existing field is asked for.
    bool Sign(const QString& identity, const QString& in, const QString& out, const char* password = nullptr,
              const QString& field = QString()) {
        QPDFSignature sig;
        sig.LoadCertificates(true);
        for (int i = 0; i < sig.GetCertificates().size(); ++i)
            if (QFileInfo(sig.GetCertificates().at(i).identityPath).completeBaseName() == identity)
                sig.SelectCertificate(i);
        QString error;
        // The outcome is returned and not asserted here, because a QVERIFY inside a helper would
        // only leave the helper; the caller's QVERIFY is what stops the test.
        const bool ok = SignDocumentFile(&sig, in, out, field, password, &error);
        if (!ok)
            qWarning() << error;
        return ok;
    }

    // The exit status is not looked at: callers search the output, so a failed run shows up as
    // missing text. Callers check first that m_Nss is set, since it goes into the command line.
    QByteArray Pdfsig(const QStringList& args) {
        QByteArray out;
        Run("pdfsig", QStringList{"-nssdir", "sql:" + m_Nss} + args, &out);
        return out;
    }

    // Whether OpenSSL's default certificate folder holds a root of this subject hash.
    static bool SystemTrusts(const QString& subjectHash) {
        QByteArray out;
        if (!Run("openssl", {"version", "-d"}, &out))
            return false;
        // The folder is printed between quotes. For OPENSSLDIR: "/usr/lib/ssl" the quotes are at
        // 12 and 25, so 12 characters are taken from position 13. Without quotes both searches
        // give -1 and dir stays empty.
        const int open = out.indexOf('"');
        const int close = out.lastIndexOf('"');
        const QString dir = close > open ? QString::fromLocal8Bit(out.mid(open + 1, close - open - 1)) : QString();
        // An empty dir must be ruled out, or the path would begin at /certs in the root folder.
        // The suffix .0 is the one OpenSSL looks up first for a subject hash.
        return !dir.isEmpty() && QFile::exists(dir + "/certs/" + subjectHash + ".0");
    }

    // Taken from the build folder, so the tests run the tool built with them and not one found on
    // the search path.
    QString Pdfprobe() const { return (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")); }

private slots:
    // A QSKIP or a failed check in here keeps Qt Test from running any of the test functions, so
    // they may rely on the authority, the corpus and the library without asking again.
    void initTestCase() {
        if (!HaveProgram("openssl"))
            QSKIP("openssl is not installed");
        if (CorpusDir().isEmpty())
            QSKIP("the corpus is not available");
        QVERIFY2(m_Ca.Create(), qPrintable(m_Ca.Error()));
        for (const char* name : {"jane", "plain", "expired", "self"})
            QVERIFY(m_Ca.Install(name));
        QVERIFY(m_Out.isValid());
        FPDF_InitLibrary();
        RegisterPublicKeyHandler();
        // An NSS database for pdfsig that trusts the test root and holds Jane's identity.
        if (HaveNssTools()) {
            // Set only when the tools are there; the test functions read an empty m_Nss as "no
            // pdfsig".
            m_Nss = m_Out.filePath("nss");
            QVERIFY(m_Ca.MakeNssDatabase(m_Nss, {"jane"}));
        }
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // A visible signature field whose widget is on its page but that the form does not list (as
    // the form tools saved new fields): the signature goes into that field, which joins the
    // form; no second field of its name is made.
    void signsTheFieldOnItsPage() {
        const QByteArray content = "BT /F1 18 Tf 72 700 Td (Contract) Tj ET";
        const QString in = m_Out.filePath("unlisted.pdf");
        const QString out = m_Out.filePath("unlisted-signed.pdf");
        // References are by position in this list: the page is object 3, its content stream 4, the
        // widget 5 and the font 6. The empty /Fields and the /Annots entry together make the
        // widget known to the page but not to the form.
        QVERIFY(WriteAll(in, PdfFromObjects({
                                 "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources "
                                 "<< /Font << /F1 6 0 R >> >> /Annots [5 0 R] >>",
                                 "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                                     "\nendstream",
                                 "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [100 480 340 560] "
                                 "/F 4 /P 3 0 R >>",
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})));
        QVERIFY(Sign("jane", in, out, nullptr, QStringLiteral("Approval")));
        QByteArray json;
        QVERIFY(Run("qpdf", {"--json", "--json-key=acroform", out}, &json, QByteArray(), false));
        const QJsonArray fields =
            QJsonDocument::fromJson(json).object().value("acroform").toObject().value("fields").toArray();
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.at(0).toObject().value("fullname").toString(), QStringLiteral("Approval"));
        // The object number shows that the existing widget became the form's field; a newly made
        // field would have a different number even under the same name.
        QCOMPARE(fields.at(0).toObject().value("object").toString(), QStringLiteral("5 0 R"));
        const Verdict verdict = VerifyFile(out);
        QCOMPARE(verdict.result, 1);
        QVERIFY(verdict.whole);
        if (!m_Nss.isEmpty()) {
            const QByteArray said = Pdfsig({out});
            QVERIFY2(said.contains("Signature Field Name: Approval") && said.contains("Signature is Valid") &&
                         said.count("Signature #") == 1,
                     said.constData());
        }
    }

    void signCorpusFile_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("pdflatex") << Corpus("samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf");
        QTest::newRow("form") << Corpus("samples/012-libreoffice-form/libreoffice-form.pdf");
        QTest::newRow("minimal") << Corpus("samples/001-trivial/minimal-document.pdf");
    }
    void signCorpusFile() {
        QFETCH(QString, input);
        // The row's name goes into the file name, so the rows do not overwrite each other's
        // output.
        const QString out = m_Out.filePath(QString("signed-%1.pdf").arg(QTest::currentDataTag()));
        QVERIFY(Sign("jane", input, out));
        const QByteArray original = ReadAll(input);
        const QByteArray signedBytes = ReadAll(out);
        // Signing appends to the file: every original byte must still be there, in its place.
        QVERIFY(signedBytes.startsWith(original));

        // The ranges cover everything but the /Contents string.
        const FoundSignature sig = ReadSignature(out);
        QVERIFY(sig.found);
        QCOMPARE(sig.range.size(), 4);
        QCOMPARE(sig.range.at(0), 0);
        // The second range must run to the last byte of the file, otherwise something could follow
        // the signature without being covered by it.
        QCOMPARE(sig.range.at(2) + sig.range.at(3), signedBytes.size());
        // The first length is also the offset of the first byte left out. With a = 1000 and b =
        // 1010 the gap holds '<' at 1000, '>' at 1009 and eight hex digits between them, which is
        // b - a - 2.
        QCOMPARE(signedBytes.at(sig.range.at(1)), '<');
        QCOMPARE(signedBytes.at(sig.range.at(2) - 1), '>');
        QCOMPARE(QByteArray::fromHex(signedBytes.mid(sig.range.at(1) + 1, sig.range.at(2) - sig.range.at(1) - 2)),
                 sig.contents);
        // The range text took the placeholder's place without changing its length.
        const QByteArray placeholder = QPDFSignature::ByteRangePlaceholder();
        // The search starts after the original bytes, so a /ByteRange that the input already had
        // is not taken for the new one.
        const int at = signedBytes.indexOf("/ByteRange", original.size());
        QVERIFY(at > 0);
        const QByteArray rangeText = "[ 0 " + QByteArray::number(sig.range.at(1)) + ' ' +
                                     QByteArray::number(sig.range.at(2)) + ' ' + QByteArray::number(sig.range.at(3)) +
                                     "] ";
        // leftJustified pads with spaces but does not cut, so a range text longer than the
        // placeholder fails the comparison instead of passing in shortened form.
        QCOMPARE(signedBytes.mid(signedBytes.indexOf('[', at), placeholder.size()),
                 rangeText.leftJustified(placeholder.size(), ' '));

        const Verdict v = VerifyFile(out);
        QCOMPARE(v.result, 1);
        QVERIFY(v.inFile);
        QVERIFY(v.whole);

        // openssl agrees, with the test root.
        const QByteArray data = signedBytes.left(sig.range.at(1)) + signedBytes.mid(sig.range.at(2));
        // openssl gets the signed bytes as a separate file: both ranges joined, without the gap.
        // Taking everything from the second offset on is right because that range was shown above
        // to reach the end of the file.
        const QString dataFile = out + ".data";
        const QString sigFile = out + ".p7s";
        QVERIFY(WriteAll(dataFile, data));
        QVERIFY(WriteAll(sigFile, sig.contents));
        QByteArray text;
        // Without -binary openssl would translate line ends before hashing, and the digest of a
        // PDF would no longer match.
        QVERIFY2(m_Ca.Openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", sigFile, "-content", dataFile,
                               "-CAfile", "root.pem", "-purpose", "any", "-out", "/dev/null"},
                              &text),
                 qPrintable(m_Ca.Error()));
        QVERIFY(m_Ca.Openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", sigFile}, &text));
        QVERIFY2(text.contains("sha256"), text.constData());

        // Placed after our own and openssl's checks, so those have run even where the row is
        // reported as skipped.
        if (m_Nss.isEmpty())
            QSKIP("pdfsig or the NSS tools are missing");
        text = Pdfsig({out});
        QVERIFY2(text.contains("Signature is Valid"), text.constData());
        QVERIFY2(text.contains("Total document signed"), text.constData());
        QVERIFY2(text.contains("Certificate is Trusted"), text.constData());
    }

    void untrustedSigners_data() {
        QTest::addColumn<QString>("identity");
        QTest::newRow("self-signed") << "self";
        QTest::newRow("expired") << "expired";
    }
    // Signing with such an identity succeeds; only the judgement differs. The bytes are intact, so
    // the answer has to be 0 and not the -1 of a changed file.
    void untrustedSigners() {
        QFETCH(QString, identity);
        const QString out = m_Out.filePath("signed-by-" + identity + ".pdf");
        QVERIFY(Sign(identity, Corpus("samples/001-trivial/minimal-document.pdf"), out));
        const Verdict v = VerifyFile(out);
        QCOMPARE(v.result, 0);
        QVERIFY(v.inFile);
    }

    // The ranges and signature bytes are read once from the good file and used against every
    // changed copy. Reading them from the copies would mix in the parser, which a changed byte may
    // upset.
    void changesAreDetected() {
        const QString input = Corpus("samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf");
        const QString out = m_Out.filePath("tampered-base.pdf");
        QVERIFY(Sign("jane", input, out));
        const QByteArray bytes = ReadAll(out);
        const FoundSignature sig = ReadSignature(out);
        struct Flip {
            const char* name;
            int offset;
        };
        // One place in each range, and the very last byte to show that the cover reaches the end
        // of the file.
        for (const Flip& f : {Flip{"range 1", 200}, Flip{"range 2", sig.range.at(2) + 3},
                              Flip{"last byte", bytes.size() - 1}}) {
            QByteArray changed = bytes;
            // Flipping one bit always changes the byte and keeps the file size, so the ranges
            // still fit and only the content can be what fails.
            changed[f.offset] = changed.at(f.offset) ^ 0x01;
            const QString path = m_Out.filePath(QString("flipped-%1.pdf").arg(f.offset));
            QVERIFY(WriteAll(path, changed));
            QPDFSignature checker;
            checker.SetFileName(path);
            checker.SetByteRange(sig.range.at(1), sig.range.at(2), sig.range.at(3));
            QVERIFY2(checker.Verify(sig.contents) == -1, f.name);
        }
        // One digit of the gap changed: the file no longer holds these signature bytes.
        QByteArray changed = bytes;
        // The offset is that of '<', so 5 further on is the fifth hex digit. The replacement is a
        // hex digit too and always differs from the old one, which leaves the string well formed.
        const int digit = sig.range.at(1) + 5;
        changed[digit] = changed.at(digit) == '0' ? '1' : '0';
        const QString path = m_Out.filePath("gap-changed.pdf");
        QVERIFY(WriteAll(path, changed));
        QPDFSignature checker;
        checker.SetFileName(path);
        checker.SetByteRange(sig.range.at(1), sig.range.at(2), sig.range.at(3));
        QVERIFY(!checker.CheckSignatureInFile(sig.contents));
        // The digest over the two ranges still matches, since the gap is not part of it, and the
        // signature passed in is the good one. The -1 therefore shows that Verify also compares
        // the gap in the file with the bytes it is given.
        QCOMPARE(checker.Verify(sig.contents), -1);

        // Insane ranges are refused before any check.
        QPDFSignature insane;
        insane.SetFileName(out);
        // One byte more puts the '<' into the first range, so the gap no longer begins with the
        // delimiter.
        insane.SetByteRange(sig.range.at(1) + 1, sig.range.at(2), sig.range.at(3));
        QCOMPARE(insane.Verify(sig.contents), -1);
        // The true range ends at the end of the file, so this one reaches 10 bytes past it.
        insane.SetByteRange(sig.range.at(1), sig.range.at(2), sig.range.at(3) + 10);
        QCOMPARE(insane.Verify(sig.contents), -1);
    }

    // An incremental save after signing leaves the signed bytes as they were and adds new ones
    // behind them. The signature must stay valid while the file no longer counts as wholly signed.
    void updateAfterSigning() {
        const QString out = m_Out.filePath("updated.pdf");
        QVERIFY(Sign("jane", Corpus("samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf"), out));
        const QString updated = m_Out.filePath("updated-2.pdf");
        {
            FPDF_DOCUMENT doc = FPDF_LoadDocument(QFile::encodeName(out).constData(), nullptr);
            QVERIFY(doc);
            CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc);
            pdf->GetRoot()->SetAtString("Lang", CFX_ByteString("en"));
            PDFFileWriter writer;
            QVERIFY(writer.Open(updated));
            // The incremental flag is essential: a full rewrite would move the objects and break
            // the signed ranges.
            QVERIFY(SaveDocumentAs(pdf, &writer, FPDF_INCREMENTAL, 0, false));
            FPDF_CloseDocument(doc);
        }
        QVERIFY(ReadAll(updated).size() > ReadAll(out).size());
        const Verdict v = VerifyFile(updated);
        QCOMPARE(v.result, 1);
        QVERIFY(v.inFile);
        QVERIFY(!v.whole);

        QByteArray json;
        // The same facts must come out of the command line tool, which runs as its own process and
        // reports one JSON object for each signature.
        QVERIFY(Run(Pdfprobe(), {"verify", updated}, &json, QByteArray(), false));
        const QJsonArray list = QJsonDocument::fromJson(json).array();
        QCOMPARE(list.size(), 1);
        const QJsonObject item = list.first().toObject();
        QCOMPARE(item.value("result").toInt(), 1);
        QCOMPARE(item.value("signer").toString(), QString("Doe, Jane"));
        QCOMPARE(item.value("wholeFile").toBool(), false);
        QCOMPARE(item.value("changedAfterSigning").toBool(), true);
    }

    void encryptedDocumentSigns() {
        const QString encrypted = m_Out.filePath("aes256.pdf");
        {
            FPDF_DOCUMENT doc = FPDF_LoadDocument(
                QFile::encodeName(Corpus("samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf")).constData(), nullptr);
            PDFFileWriter writer;
            QVERIFY(writer.Open(encrypted));
            QVERIFY(WriteStandardEncrypt(CPDFDocumentFromFPDFDocument(doc), &writer, -4, "u", "o", 256, true));
            FPDF_CloseDocument(doc);
        }
        const QString out = m_Out.filePath("aes256-signed.pdf");
        // The user password "u" is needed at every step that loads the file: signing, reading the
        // signature back and pdfsig.
        QVERIFY(Sign("jane", encrypted, out, "u"));
        const Verdict v = VerifyFile(out, "u");
        // A signature's /Contents is exempt from PDF string encryption. Were it decrypted on
        // reading, the bytes would differ from those in the file and this could not be 1.
        QCOMPARE(v.result, 1);
        QVERIFY(v.whole);
        if (m_Nss.isEmpty())
            QSKIP("pdfsig or the NSS tools are missing");
        const QByteArray text = Pdfsig({"-upw", "u", out});
        QVERIFY2(text.contains("Signature is Valid"), text.constData());
    }

    void foreignSignatures_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("whole");
        QTest::newRow("expired signer") << Corpus("pdfjs/issue16553.pdf") << 0 << true;
        QTest::newRow("changed after signing") << Corpus("pdfjs/xfa_filled_imm1344e.pdf") << -1 << false;
        // pdfsig cannot parse this one, yet it is a sound CMS signature over its ranges (openssl
        // cms -verify agrees). Its signer expired in 2024 but was valid at its signing time
        // (2023), so it is valid where the system's store trusts its root (GlobalSign Root R6,
        // subject hash dc4d6a89), unknown elsewhere.
        QTest::newRow("signature pdfsig cannot parse")
            << Corpus("pdfjs/issue17069.pdf") << (SystemTrusts("dc4d6a89") ? 1 : 0) << true;
    }
    void foreignSignatures() {
        QFETCH(QString, file);
        QFETCH(int, result);
        QFETCH(bool, whole);
        // Index 0 takes the first signature of the file, not the last one as the default would.
        const FoundSignature sig = ReadSignature(file, nullptr, 0);
        QVERIFY(sig.found);
        const Verdict v = VerifyFile(file, nullptr, 0);
        QCOMPARE(v.result, result);
        QCOMPARE(v.whole, whole);
    }

    void otherToolsSignatureVerifies() {
        if (m_Nss.isEmpty())
            QSKIP("pdfsig or the NSS tools are missing");
        const QString out = m_Out.filePath("pdfsig-signed.pdf");
        QByteArray text;
        QVERIFY2(Run("pdfsig", {"-nssdir", "sql:" + m_Nss, "-add-signature", "-nick", "jane", "-kpw", "secret",
                                Corpus("samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf"), out},
                     &text),
                 text.constData());
        // That tool writes BER with indefinite lengths.
        QVERIFY(ReadSignature(out).contents.startsWith("\x30\x80"));
        const Verdict v = VerifyFile(out);
        QCOMPARE(v.result, 1);
        QVERIFY(v.inFile);
        QVERIFY(v.whole);
    }

    void refusals() {
        // Files of 1,000,000,000 bytes or more are not signed (and not touched).
        const QString huge = m_Out.filePath("huge.pdf");
        {
            // resize extends the file without writing its content, which makes the limit testable
            // quickly. The size is exactly the limit, so the limit itself must already be refused.
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.7\n");
            QVERIFY(f.resize(QPDFSignature::kMaxSignableFileSize));
        }
        QPDFSignature sig;
        sig.LoadCertificates(true);
        QVERIFY(!sig.GetCertificates().isEmpty());
        // Any certificate will do, because every addData call in this test has to be refused;
        // selecting one rules out a missing certificate as the reason.
        sig.SelectCertificate(0);
        QVERIFY(!sig.addData(huge, 0));
        QCOMPARE(QFileInfo(huge).size(), QPDFSignature::kMaxSignableFileSize);
        QFile::remove(huge);

        // No placeholder: false, file unchanged.
        const QString plain = m_Out.filePath("no-placeholder.pdf");
        QVERIFY(QFile::copy(Corpus("samples/001-trivial/minimal-document.pdf"), plain));
        const QByteArray before = ReadAll(plain);
        QPDFSignature again;
        again.LoadCertificates(true);
        again.SelectCertificate(0);
        QVERIFY(!again.addData(plain, 9));
        QCOMPARE(ReadAll(plain), before);

        // A placeholder that holds less than the signature's budget: false, file unchanged.
        const QString small = m_Out.filePath("small-placeholder.pdf");
        // Kept outside the block because the object number is needed again after the document has
        // been saved and closed. It is 0 if no placeholder was made, which the check before
        // opening the writer catches.
        FX_DWORD valueNum = 0;
        {
            FPDF_DOCUMENT doc = FPDF_LoadDocument(
                QFile::encodeName(Corpus("samples/001-trivial/minimal-document.pdf")).constData(), nullptr);
            QVERIFY(doc);
            CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc);
            // The budget counts hex digits, two to a byte, so 200 fewer leaves room for 100 bytes
            // less than the signature may take.
            valueNum = AddSignaturePlaceholder(pdf, QString(), "x", QString(), again.GetHexBudget() - 200);
            PDFFileWriter writer;
            QVERIFY(valueNum && writer.Open(small));
            QVERIFY(SaveDocumentAs(pdf, &writer, FPDF_INCREMENTAL, 0, false));
            FPDF_CloseDocument(doc);
        }
        qint64 offset = 0;
        {
            FPDF_DOCUMENT doc = FPDF_LoadDocument(QFile::encodeName(small).constData(), nullptr);
            QVERIFY(doc);
            // The saved file is loaded again because the object's place in it is known only after
            // the save; the object number stays the same.
            offset = CPDFDocumentFromFPDFDocument(doc)->GetParser()->GetObjectOffset(valueNum);
            FPDF_CloseDocument(doc);
        }
        const QByteArray beforeSigning = ReadAll(small);
        QPDFSignature third;
        third.LoadCertificates(true);
        third.SelectCertificate(0);
        // Without a real offset the refusal below could come from not finding the placeholder, and
        // the case would say nothing about its size.
        QVERIFY(offset > 0);
        QVERIFY(!third.addData(small, offset));
        QCOMPARE(ReadAll(small), beforeSigning);
    }

    void pdfprobeCommands() {
        const QString signedOut = m_Out.filePath("probe-signed.pdf");
        QByteArray text;
        // The identity and its empty password are given on the command line, so this run names its
        // signer directly instead of choosing among the installed certificates.
        QVERIFY2(Run(Pdfprobe(), {"sign", Corpus("samples/001-trivial/minimal-document.pdf"), signedOut, "--identity",
                                  m_Ca.File("plain.p12"), "--password", ""},
                     &text),
                 text.constData());
        // One line says what was signed and by whom; no certificate subject is traced.
        QVERIFY2(text.startsWith("Signed ") && text.count('\n') == 1 && !text.contains("CN="), text.constData());
        QCOMPARE(VerifyFile(signedOut).result, 1);

        const QString encrypted = m_Out.filePath("probe-recipient.pdf");
        QVERIFY2(Run(Pdfprobe(), {"encrypt", Corpus("samples/001-trivial/minimal-document.pdf"), encrypted,
                                  "--recipient", m_Ca.File("recipA.pem"), "--permissions", "-3904"},
                     &text),
                 text.constData());
        // The file was encrypted with the recipient's certificate alone; opening it takes the
        // matching .p12, which holds the private key.
        QVERIFY2(Run(Pdfprobe(), {"info", encrypted, "--identity", m_Ca.File("recipA.p12"), "--password", "secret"},
                     &text),
                 text.constData());
        // The result of Run is left unchecked, because without an identity the file is not
        // expected to open; the load code in the output is what counts.
        Run(Pdfprobe(), {"info", encrypted}, &text);
        QVERIFY2(text.contains("Load code: 5"), text.constData());

        // Password security: AES-256 as revision 6 unless a cipher is named.
        if (!HaveProgram("qpdf"))
            QSKIP("qpdf is not installed");
        // A null option stands for a run without --cipher and is named "default" in the output
        // file. The revision is the text as qpdf prints it, so rc4-128 must lead to "R = 3".
        struct Cipher {
            const char* option;
            const char* revision;
        };
        for (const Cipher& c : {Cipher{nullptr, "R = 6"}, Cipher{"rc4-40", "R = 2"}, Cipher{"rc4-128", "R = 3"},
                                Cipher{"aes-128", "R = 4"}}) {
            const QString out = m_Out.filePath(QString("probe-%1.pdf").arg(c.option ? c.option : "default"));
            QStringList args = {"encrypt", Corpus("samples/001-trivial/minimal-document.pdf"), out, "--user", "u",
                                "--owner", "o"};
            if (c.option)
                args << "--cipher" << c.option;
            QVERIFY2(Run(Pdfprobe(), args, &text), text.constData());
            // qpdf opens the file with the owner password, which also shows that the password
            // given to pdfprobe works in another program.
            QVERIFY(Run("qpdf", {"--password=o", "--show-encryption", out}, &text));
            QVERIFY2(text.contains(c.revision), text.constData());
        }
    }
};

QTEST_MAIN(TestQPDFSignature)
#include "tst_qpdfsignature.moc"
