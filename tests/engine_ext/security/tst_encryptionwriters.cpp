// New password and certificate security written from corpus files, judged by qpdf and openssl
// and reopened by our engine.
#include <QtTest>

#include <QCryptographicHash>

#include "engine/api/fpdfview.h"
#include "engine/crypto/fx_crypt.h"
#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_creator.h"
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "engine_ext/security/encryptionwriters.h"
#include "engine_ext/security/pdffilewriter.h"
#include "tests/engine_ext/security/crypto_fixture.h"

using namespace crypto_fixture;

namespace {

// Lets a unique_ptr close the document at the end of its scope, also when a failed QVERIFY returns
// from the test early.
struct DocCloser {
    void operator()(FPDF_DOCUMENT doc) const { FPDF_CloseDocument(doc); }
};
using DocPtr = std::unique_ptr<std::remove_pointer<FPDF_DOCUMENT>::type, DocCloser>;

// A null password means that none is passed to the engine, while an empty but non-null one is
// passed as an empty string. A failed load gives a null pointer, and the reason is then read with
// FPDF_GetLastError.
DocPtr Load(const QString& path, const QByteArray& password = QByteArray()) {
    return DocPtr(FPDF_LoadDocument(QFile::encodeName(path).constData(),
                                    password.isNull() ? nullptr : password.constData()));
}

QString Corpus(const char* relative) {
    return CorpusFile(QStringLiteral("samples/") + QLatin1String(relative));
}

// The list is built once, on the first call. Its order matters: the certificate and encoding tests
// take only the first file, while passwordSecurity runs through both.
const QStringList& CorpusFiles() {
    static const QStringList files = {Corpus("004-pdflatex-4-pages/pdflatex-4-pages.pdf"),
                                      Corpus("012-libreoffice-form/libreoffice-form.pdf")};
    return files;
}

// The output is returned even when qpdf fails, so that a failed check can print what qpdf said.
// Success is reported only through ok.
QByteArray Qpdf(const QStringList& args, bool* ok) {
    QByteArray out;
    *ok = Run("qpdf", args, &out);
    return out;
}

// The page's first content stream.
CPDF_Stream* FirstContentStream(CPDF_Document* doc) {
    // Contents may be one stream or an array of streams; for an array the first element is taken.
    // A missing page, missing contents or an object of another type ends in null.
    CPDF_Dictionary* page = doc->GetPage(0);
    CPDF_Object* contents = page ? page->GetDirectObjectBy("Contents") : nullptr;
    if (contents && contents->AsArray())
        contents = contents->AsArray()->GetDirectObjectAt(0);
    return contents ? contents->AsStream() : nullptr;
}

// The explicit length keeps zero bytes, which DER envelopes may contain. Converting from the bare
// pointer would stop at the first one.
QByteArray ToQ(const CFX_ByteString& s) {
    return QByteArray(s.c_str(), s.GetLength());
}

}  // namespace

// Encrypts corpus files with passwords or for recipients, then has qpdf, openssl and our engine
// read the result. The certificate slots share one store and change it as they go: each step
// uninstalls everything and installs just what it needs, because the installed identities decide
// whether a file opens. WriteCertificate produces the files and Recipients takes their envelopes
// out again, leaving only recipB installed. foreignEnvelopeOpens goes the other way and builds the
// encryption around an envelope made by openssl.
class TestEncryptionWriters : public QObject {
    Q_OBJECT
private:
    CertificateAuthority m_Ca;
    QTemporaryDir m_Out;
    QString m_SerialA;
    QString m_SerialB;

    // Each serial must match a certificate in the store at the time of the call, or the write
    // fails. The permissions -3904 are the signed form of 0xFFFFF0C0, the value the checks look
    // for later. False also covers an input that does not load and an output that does not open.
    bool WriteCertificate(const QString& in, const QString& out, const QStringList& serials, int bits) {
        DocPtr doc = Load(in);
        if (!doc)
            return false;
        PDFFileWriter writer;
        return writer.Open(out) &&
               WriteCertificateEncrypt(CPDFDocumentFromFPDFDocument(doc.get()), &writer, -3904, serials, bits);
    }

    // Changes the store: afterwards only recipB's identity is installed, so a caller that needs
    // anything else must install it again. The envelopes come back in the order of the Recipients
    // array, and a file that B cannot open gives an empty list.
    QList<QByteArray> Recipients(const QString& path) {
        // Read with B's identity installed.
        m_Ca.Uninstall();
        m_Ca.Install("recipB");
        QList<QByteArray> out;
        DocPtr doc = Load(path);
        if (!doc)
            return out;
        CPDF_Parser* parser = CPDFDocumentFromFPDFDocument(doc.get())->GetParser();
        const CPDF_Dictionary* filter = parser->GetEncryptDict()->GetDictBy("CF")->GetDictBy("DefaultCryptFilter");
        const CPDF_Array* list = filter->GetArrayBy("Recipients");
        for (int i = 0; i < list->GetCount(); ++i)
            out << ToQ(list->GetStringAt(i));
        return out;
    }

private slots:
    void initTestCase() {
        if (!HaveProgram("openssl") || !HaveProgram("qpdf"))
            QSKIP("openssl and qpdf are needed");
        if (CorpusDir().isEmpty())
            QSKIP("the corpus is not available");
        QVERIFY2(m_Ca.Create(), qPrintable(m_Ca.Error()));
        QVERIFY(m_Out.isValid());
        // The library has to be up before the handler is registered and before the first Load;
        // cleanupTestCase takes it down after the last slot.
        FPDF_InitLibrary();
        RegisterPublicKeyHandler();
        // The serials are read from the fixture's files, so they stay known while the store is
        // emptied and refilled.
        m_SerialA = CryptoCertificate::FromFile(m_Ca.File("recipA.pem")).SerialHex();
        m_SerialB = CryptoCertificate::FromFile(m_Ca.File("recipB.pem")).SerialHex();
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void passwordSecurity_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("aes");
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("version");
        // qpdf names the crypt filters' method of version 4 and up.
        QTest::addColumn<QByteArray>("method");
        for (const QString& file : CorpusFiles()) {
            const QByteArray base = QFileInfo(file).completeBaseName().toUtf8();
            // The expected revision and version follow from key length and cipher. Below version 4
            // there are no crypt filters, so the empty method makes the test require that qpdf
            // names none.
            QTest::addRow("%s-rc4-40", base.constData()) << file << 40 << false << 2 << 1 << QByteArray();
            QTest::addRow("%s-rc4-128", base.constData()) << file << 128 << false << 3 << 2 << QByteArray();
            QTest::addRow("%s-aes-128", base.constData()) << file << 128 << true << 4 << 4 << QByteArray("AESv2");
            // The AES flag outranks the key length: 40 bits with AES gives the same revision,
            // version and method as the 128-bit row.
            QTest::addRow("%s-aes-flag-40", base.constData()) << file << 40 << true << 4 << 4 << QByteArray("AESv2");
            QTest::addRow("%s-aes-256", base.constData()) << file << 256 << true << 6 << 5 << QByteArray("AESv3");
        }
    }
    void passwordSecurity() {
        QFETCH(QString, input);
        QFETCH(int, bits);
        QFETCH(bool, aes);
        QFETCH(int, revision);
        QFETCH(int, version);
        QFETCH(QByteArray, method);
        // The row's tag names the output, so each combination writes a file of its own.
        const QString out = m_Out.filePath(QString::fromUtf8(QTest::currentDataTag()) + ".pdf");
        {
            // The block destroys the writer and closes the source before qpdf and the engine read
            // the new file.
            DocPtr doc = Load(input);
            QVERIFY(doc);
            PDFFileWriter writer;
            QVERIFY(writer.Open(out));
            QVERIFY(WriteStandardEncrypt(CPDFDocumentFromFPDFDocument(doc.get()), &writer, -3904, "user", "owner",
                                         bits, aes));
        }
        // Both passwords have to work by themselves. The wrong one further down shows that qpdf
        // does not simply accept whatever it is given.
        bool ok = false;
        QByteArray text = Qpdf({"--password=user", "--check", out}, &ok);
        QVERIFY2(ok, text.constData());
        text = Qpdf({"--password=owner", "--check", out}, &ok);
        QVERIFY2(ok, text.constData());
        text = Qpdf({"--password=owner", "--show-encryption", out}, &ok);
        QVERIFY2(ok, text.constData());
        QVERIFY2(text.contains("R = " + QByteArray::number(revision)), text.constData());
        QVERIFY2(text.contains("P = -3904"), text.constData());
        if (method.isEmpty())
            QVERIFY2(!text.contains("stream encryption method"), text.constData());
        else
            QVERIFY2(text.contains("stream encryption method: " + method), text.constData());
        Qpdf({"--password=wrong", "--check", out}, &ok);
        QVERIFY(!ok);

        for (const char* password : {"user", "owner"}) {
            DocPtr doc = Load(out, password);
            QVERIFY(doc);
            QCOMPARE(FPDF_GetSecurityHandlerRevision(doc.get()), revision);
            CPDF_Parser* parser = CPDFDocumentFromFPDFDocument(doc.get())->GetParser();
            QCOMPARE(parser->GetEncryptDict()->GetIntegerBy("V"), version);
            // Length is in bits. 40 without AES stays 40, 40 with AES becomes 128, and 256 stays
            // 256.
            QCOMPARE(parser->GetEncryptDict()->GetIntegerBy("Length"), bits == 256 ? 256 : (aes ? 128 : bits));
        }
        QVERIFY(!Load(out, "wrong"));
        // The error has to be read straight after the failed load, since it describes the latest
        // attempt.
        QCOMPARE(FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_PASSWORD));
    }

    void passwordEncodings_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("bytes");
        // In Latin-1 the two umlauts take one byte each, 0xE4 and 0xF6. The escapes end where they
        // should because the letters after them, s and r, are not hexadecimal digits.
        QTest::newRow("latin-1 at revision 3") << 128 << QString::fromUtf8("pässwörd") << QByteArray("p\xe4ssw\xf6rd");
        QTest::newRow("cyrillic at revision 6") << 256 << QString::fromUtf8("пароль")
                                                << QString::fromUtf8("пароль").toUtf8();
        // Latin-1 has no Cyrillic letters, so even revision 3 falls back to UTF-8: six letters
        // become twelve bytes.
        QTest::newRow("cyrillic below revision 5 uses UTF-8")
            << 128 << QString::fromUtf8("пароль") << QString::fromUtf8("пароль").toUtf8();
    }
    void passwordEncodings() {
        QFETCH(int, bits);
        QFETCH(QString, password);
        QFETCH(QByteArray, bytes);
        // AES is off in this test, so 128 bits means revision 3 and 256 bits means revision 6.
        QCOMPARE(PasswordBytesForRevision(password, bits == 256 ? 6 : 3), bytes);
        const QString out = m_Out.filePath(QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-') + ".pdf");
        {
            DocPtr doc = Load(CorpusFiles().first());
            PDFFileWriter writer;
            QVERIFY(writer.Open(out));
            QVERIFY(WriteStandardEncrypt(CPDFDocumentFromFPDFDocument(doc.get()), &writer, -4, password, "owner",
                                         bits, false));
        }
        bool ok = false;
        // qpdf takes the password as UTF-8 and tries its encodings.
        const QByteArray text = Qpdf({"--password=" + password, "--check", out}, &ok);
        QVERIFY2(ok, text.constData());
        // The engine gets raw bytes and no text to convert. The file opens only if the writer
        // derived its key from exactly these bytes.
        QVERIFY(Load(out, bytes));
    }

    void certificateSecurity_data() {
        QTest::addColumn<int>("bits");
        QTest::newRow("aes-256") << 256;
        QTest::newRow("aes-128") << 128;
    }
    void certificateSecurity() {
        QFETCH(int, bits);
        const QString out = m_Out.filePath(QString("cert-%1.pdf").arg(bits));
        // Encrypting takes only the public certificates, so neither recipient's private key is in
        // the store while the file is written.
        m_Ca.Uninstall();
        QVERIFY(m_Ca.InstallCertificate("recipA"));
        QVERIFY(m_Ca.InstallCertificate("recipB"));
        // The order A, B is relied on below: envelope 0 is decrypted with recipA's key and
        // envelope 1 with recipB's.
        QVERIFY(WriteCertificate(CorpusFiles().first(), out, {m_SerialA, m_SerialB}, bits));

        // Opens with B alone, naming B; with A alone; not with someone else's identity.
        struct Case {
            const char* identity;
            const char* subject;
        };
        for (const Case& c : {Case{"recipB", "Recipient B"}, Case{"recipA", "Recipient A"}}) {
            // Emptying the store before each case proves that one recipient alone is enough. If
            // A's identity stayed beside B's, the engine could open the file through the wrong
            // one.
            m_Ca.Uninstall();
            QVERIFY(m_Ca.Install(c.identity));
            DocPtr doc = Load(out);
            QVERIFY2(doc, c.identity);
            CPDF_SecurityHandler* handler = CPDFDocumentFromFPDFDocument(doc.get())->GetParser()->GetSecurityHandler();
            QVERIFY(handler && handler->GetPublicKeyHandler());
            CPDF_PublicKeyHandler* pk = handler->GetPublicKeyHandler();
            const QString subject = QString::fromWCharArray(pk->GetRecipientSubject().c_str());
            QVERIFY2(subject.contains(c.subject), qPrintable(subject));
            QCOMPARE(QString::fromWCharArray(pk->GetRecipientSerial().c_str()),
                     CryptoCertificate::FromFile(m_Ca.File(QString(c.identity) + ".pem")).SerialHex());
            QVERIFY(pk->GetSecondText().IsEmpty());
            QCOMPARE(pk->GetPermissions(), -3904);
            // The envelope's permissions hold for the recipient.
            QCOMPARE(FPDF_GetDocPermissions(doc.get()), static_cast<unsigned long>(0xFFFFF0C0u));
            // AES-256 belongs to version 5 with a key of 32 bytes, AES-128 to version 4 with 16.
            QCOMPARE(pk->GetVersion(), bits == 256 ? 5 : 4);
            QCOMPARE(pk->GetKeyLength(), bits / 8);
        }
        // Jane has a complete identity but no envelope in this file. The expected failure is a
        // security error, not a request for a password.
        m_Ca.Uninstall();
        QVERIFY(m_Ca.Install("jane"));
        QVERIFY(!Load(out));
        QCOMPARE(FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_SECURITY));

        // Each envelope opens with openssl to the seed and P; from them the file key.
        const QList<QByteArray> recipients = Recipients(out);
        QCOMPARE(recipients.size(), 2);
        QByteArray seed;
        int index = 0;
        for (const char* name : {"recipA", "recipB"}) {
            const QString env = m_Out.filePath(QString("env-%1-%2.der").arg(bits).arg(index));
            QVERIFY(WriteAll(env, recipients.at(index)));
            QByteArray printed;
            QVERIFY(m_Ca.Openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", env}, &printed));
            // The envelope's own cipher does not follow bits: it is AES-256 even when the document
            // uses AES-128.
            QVERIFY2(printed.contains("aes-256-cbc"), printed.constData());
            const QString content = env + ".content";
            // The private keys come from the fixture's folder, not from the store, so it does not
            // matter which identities are installed at this point.
            QVERIFY(m_Ca.Openssl({"cms", "-decrypt", "-binary", "-inform", "DER", "-in", env, "-inkey",
                                  QString(name) + ".key", "-recip", QString(name) + ".pem", "-out", content}));
            const QByteArray bytes = ReadAll(content);
            // The content is a seed of 20 bytes and then four bytes of permissions, most
            // significant first: FF FF F0 C0.
            QCOMPARE(bytes.size(), 24);
            QCOMPARE(bytes.mid(20), QByteArray::fromHex("FFFFF0C0"));
            // The first envelope supplies the seed and the next one must hold the same. Different
            // seeds would give the recipients different file keys.
            if (index == 0)
                seed = bytes.left(20);
            QCOMPARE(bytes.left(20), seed);
            ++index;
        }
        // The file key is a digest over the seed and then every envelope in array order, so
        // swapping two envelopes changes it. SHA-256 gives exactly the 32 bytes needed; SHA-1
        // gives 20, of which the first 16 are kept.
        QCryptographicHash hash(bits == 256 ? QCryptographicHash::Sha256 : QCryptographicHash::Sha1);
        hash.addData(seed);
        for (const QByteArray& r : recipients)
            hash.addData(r);
        const QByteArray fileKey = hash.result().left(bits / 8);

        // A content stream decrypted by openssl enc with that key equals what our engine reads.
        m_Ca.Uninstall();
        QVERIFY(m_Ca.Install("recipB"));
        DocPtr doc = Load(out);
        QVERIFY(doc);
        CPDF_Stream* stream = FirstContentStream(CPDFDocumentFromFPDFDocument(doc.get()));
        QVERIFY(stream);
        const std::vector<uint8_t> raw = stream->GetRawBytes();
        // The first 16 bytes are the initialization vector. More than 32 in all means that at
        // least two cipher blocks follow it.
        QVERIFY(raw.size() > 32);
        QByteArray objectKey = fileKey;
        // AES-256 uses the file key directly. AES-128 derives one key per object: MD5 over the
        // file key, three bytes of object number, two of generation and the letters sAlT. The
        // number goes in lowest byte first, so object 300 gives 2C 01 00.
        if (bits != 256) {
            QByteArray salted = fileKey;
            const uint32_t num = stream->GetObjNum();
            salted.append(char(num & 0xFF)).append(char((num >> 8) & 0xFF)).append(char((num >> 16) & 0xFF));
            // The generation is taken as 0. Its bytes are appended as single characters because a
            // string literal that starts with a zero would count as empty.
            salted.append('\0').append('\0').append("sAlT");
            objectKey = QCryptographicHash::hash(salted, QCryptographicHash::Md5);
        }
        const QString cipherFile = m_Out.filePath(QString("stream-%1.bin").arg(bits));
        QVERIFY(WriteAll(cipherFile, QByteArray(reinterpret_cast<const char*>(raw.data()) + 16, int(raw.size()) - 16)));
        const QString plainFile = cipherFile + ".plain";
        // The key and vector are given in raw hexadecimal, so openssl derives nothing from a
        // passphrase. It also strips the block padding at the end.
        QVERIFY(m_Ca.Openssl({"enc", "-d", bits == 256 ? "-aes-256-cbc" : "-aes-128-cbc", "-K",
                              QString::fromLatin1(objectKey.toHex()), "-iv",
                              QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw.data()), 16).toHex()),
                              "-in", cipherFile, "-out", plainFile}));
        CPDF_StreamAcc acc;
        // openssl has undone only the encryption. Raw access makes the engine stop at the same
        // point, before the stream's filters are decoded, so the two results can be compared.
        QVERIFY(acc.LoadAllData(stream, true));
        QCOMPARE(ReadAll(plainFile), QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize())));

        // A second save makes new envelopes and a new seed.
        const QString again = m_Out.filePath(QString("cert-%1-again.pdf").arg(bits));
        // The checks above left only recipB's identity in the store, so both certificates have to
        // be installed again before writing.
        m_Ca.Uninstall();
        QVERIFY(m_Ca.InstallCertificate("recipA"));
        QVERIFY(m_Ca.InstallCertificate("recipB"));
        QVERIFY(WriteCertificate(CorpusFiles().first(), again, {m_SerialA, m_SerialB}, bits));
        const QList<QByteArray> second = Recipients(again);
        QCOMPARE(second.size(), 2);
        QVERIFY(second.at(0) != recipients.at(0));
        const QString env = m_Out.filePath(QString("env-%1-again.der").arg(bits));
        // Different envelopes alone do not prove a new seed, because encrypting the same content
        // twice also gives different bytes. B's envelope, at index 1, is therefore decrypted and
        // its seed compared.
        QVERIFY(WriteAll(env, second.at(1)));
        QVERIFY(m_Ca.Openssl({"cms", "-decrypt", "-binary", "-inform", "DER", "-in", env, "-inkey", "recipB.key",
                              "-recip", "recipB.pem", "-out", env + ".content"}));
        QVERIFY(ReadAll(env + ".content").left(20) != seed);
    }

    void refusedEnvelopeKeepsTheTarget() {
        m_Ca.Uninstall();
        QVERIFY(m_Ca.InstallCertificate("recipA"));
        const QString out = m_Out.filePath("refused.pdf");
        QVERIFY(WriteAll(out, "existing"));
        // B is not in the store; an upper-case serial matches nothing either.
        QVERIFY(!WriteCertificate(CorpusFiles().first(), out, {m_SerialA, m_SerialB}, 256));
        // Guards the checks that follow: a serial made of digits alone would not change in upper
        // case, and they would then test nothing.
        QVERIFY(m_SerialA != m_SerialA.toUpper());
        QVERIFY(!EncryptForRecipient("x", m_SerialA).isEmpty());
        QVERIFY(EncryptForRecipient("x", m_SerialA.toUpper()).isEmpty());
        QVERIFY(!WriteCertificate(CorpusFiles().first(), out, {m_SerialA.toUpper()}, 256));
        // Checked after both refusals, so neither of them may have replaced or cut the file.
        QCOMPARE(ReadAll(out), QByteArray("existing"));
    }

    // Envelopes made by another tool open too.
    void foreignEnvelopeOpens() {
        // A fixed seed of 20 bytes and the permissions FFFFFFFC, which is -4: the same 24-byte
        // layout that our own envelopes use.
        QByteArray content = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233") + QByteArray::fromHex("FFFFFFFC");
        QVERIFY(WriteAll(m_Ca.File("content.bin"), content));
        QVERIFY(m_Ca.Openssl({"cms", "-encrypt", "-binary", "-aes256", "-outform", "DER", "-in", "content.bin", "-out",
                              "foreign.der", "recipB.pem"}));
        const QByteArray envelope = ReadAll(m_Ca.File("foreign.der"));
        QVERIFY(!envelope.isEmpty());
        // The rule for 256 bits with a single recipient: SHA-256 over the seed and the envelope's
        // exact bytes. The envelope must go into the file unchanged, or the reader arrives at
        // another key.
        const QByteArray key = QCryptographicHash::hash(content.left(20) + envelope, QCryptographicHash::Sha256);

        DocPtr doc = Load(CorpusFiles().first());
        CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc.get());
        auto recipients = std::make_unique<CPDF_Array>();
        // The size is passed because DER is binary; the flag has the string written in
        // hexadecimal.
        recipients->Add(std::make_unique<CPDF_String>(CFX_ByteString(envelope.constData(), envelope.size()), true));
        auto filter = std::make_unique<CPDF_Dictionary>();
        filter->SetAtName("CFM", "AESV3");
        filter->SetAt("Recipients", std::move(recipients));
        auto cf = std::make_unique<CPDF_Dictionary>();
        cf->SetAt("DefaultCryptFilter", std::move(filter));
        auto dict = std::make_unique<CPDF_Dictionary>();
        dict->SetAtName("Filter", "Adobe.PubSec");
        dict->SetAtName("SubFilter", "adbe.pkcs7.s5");
        dict->SetAtName("StmF", "DefaultCryptFilter");
        dict->SetAtName("StrF", "DefaultCryptFilter");
        dict->SetAtInteger("V", 5);
        dict->SetAtInteger("R", 0x2001F);
        dict->SetAt("CF", std::move(cf));
        // The dictionary becomes an indirect object of the document, and its number serves twice:
        // as input for the file identifiers and to fetch the dictionary for the creator.
        const FX_DWORD num = pdf->AddIndirectObject(std::move(dict));
        CPDF_Array ids;
        ids.Add(std::make_unique<CPDF_String>(GenerateFileID(num, pdf->GetLastObjNum()), true));
        ids.Add(std::make_unique<CPDF_String>(GenerateFileID(num, pdf->GetLastObjNum()), true));
        CPDF_StandardCryptoHandler crypto;
        QVERIFY(crypto.Init(FXCIPHER_AES, reinterpret_cast<const uint8_t*>(key.constData()), 32));
        CPDF_Creator creator(pdf);
        creator.RemoveSecurity();
        // The creator receives addresses of the local crypto handler and identifier array, so both
        // must stay alive until Create has run.
        creator.SetEncrypt(pdf->GetIndirectObject(num)->AsDictionary(), &crypto, &ids);
        const QString out = m_Out.filePath("foreign-envelope.pdf");
        {
            // Finish comes after Create has delivered all its output, and the block ends the
            // writer before the file is loaded.
            PDFFileWriter writer;
            QVERIFY(writer.Open(out));
            CFX_IFileWrite sink(&writer);
            QVERIFY(creator.Create(&sink, FPDFCREATE_OBJECTSTREAM));
            QVERIFY(writer.Finish(true));
        }
        m_Ca.Uninstall();
        QVERIFY(m_Ca.Install("recipB"));
        DocPtr opened = Load(out);
        QVERIFY(opened);
        QCOMPARE(FPDF_GetDocPermissions(opened.get()), static_cast<unsigned long>(0xFFFFFFFCu));
        // The source document is still open here and supplies the expected page count, which shows
        // that the page tree can be read after decryption.
        QCOMPARE(FPDF_GetPageCount(opened.get()), FPDF_GetPageCount(doc.get()));
    }
};

// Nothing here shows a window, so the test runs without a GUI application and needs no display.
QTEST_GUILESS_MAIN(TestEncryptionWriters)
#include "tst_encryptionwriters.moc"
