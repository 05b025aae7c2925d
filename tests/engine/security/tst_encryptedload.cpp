// Encrypted files opened through the parser: both passwords open them (the owner one with owner
// rights), a wrong one is refused with the password error, and strings and streams - also those
// in object streams - come back decrypted.
#include <QtTest>

#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"
#include "engine/parser/cpdf_streamacc.h"
#include "tests/engine/security/security_fixture.h"

using namespace qpdf_fixture;
using namespace security_fixture;

namespace {

// An object table that reads from one parser.
class ParsedObjects : public CPDF_IndirectObjectHolder {
public:
    // Registers itself as the parser's holder, which has to happen before parsing starts. The
    // parser is not owned and must outlive this object.
    explicit ParsedObjects(CPDF_Parser* parser) : m_Parser(parser) { parser->SetHolder(this); }

protected:
    std::unique_ptr<CPDF_Object> ParseIndirectObject(FX_DWORD objnum) override {
        return m_Parser->ParseIndirectObject(objnum);
    }

private:
    CPDF_Parser* m_Parser;
};

// The parser is declared before the table that points to it, so the table is destroyed first. The
// error starts as FILE_ERROR, so an object that was never parsed does not pass for an opened one.
struct Opened {
    CPDF_Parser parser;
    std::unique_ptr<ParsedObjects> objects;
    CPDF_Parser::Error error = CPDF_Parser::FILE_ERROR;
};

// Sets the holder and the password before StartParse, which needs both in place. The result is
// never null, even when parsing fails: callers read error first and use objects only on SUCCESS.
// It lives on the heap because the table keeps the parser's address, which must not change.
std::unique_ptr<Opened> Open(const QString& path, const QByteArray& password) {
    auto o = std::make_unique<Opened>();
    o->objects = std::make_unique<ParsedObjects>(&o->parser);
    o->parser.SetPassword(CFX_ByteString(password.toStdString()));
    o->error = o->parser.StartParse(path.toUtf8().constData());
    return o;
}

}  // namespace

class TestEncryptedLoad : public QObject {
    Q_OBJECT
private:
    QpdfFiles m_Files;

private slots:
    void initTestCase() {
        // A skip in initTestCase skips every test of the class, including those that build their
        // own files or read the corpus.
        if (!HaveQpdf())
            QSKIP("qpdf is not installed");
        QVERIFY(m_Files.WritePlain());
    }

    void qpdfFiles_data() { AddEncryptionRows(); }
    // Encrypts the plain file once per row, then opens the result with each password and compares
    // revision, rights, a string and two streams with the known plain values. Wrong passwords
    // follow on the same file.
    void qpdfFiles() {
        QFETCH(int, bits);
        QFETCH(bool, aes);
        QFETCH(bool, objectStreams);
        QFETCH(int, revision);
        const QString path = m_Files.RowPath();
        EncryptCase c{bits, aes, false, false, "user", "owner"};
        // qpdf takes only y or n for these options with 40-bit keys, and named levels with longer
        // ones. Restricting something keeps the user's permissions apart from the owner's full
        // set.
        c.restrictions =
            bits == 40 ? QStringList{"--print=n", "--modify=n"} : QStringList{"--print=low", "--modify=none"};
        QVERIFY(Encrypt(m_Files.Plain(), path, c, ObjectStreamsOption(objectStreams)));
        EncryptInfo info;
        // Reads the expected /P value and the numbers of the objects checked below from the
        // encrypted file itself, as qpdf may number them differently from the plain file.
        QVERIFY(ReadEncryptInfo(path, "owner", &info));

        struct Try {
            const char* password;
            bool owner;
        };
        // Each password gets a parser of its own, so nothing from the user pass can help the owner
        // pass.
        for (const Try& t : {Try{"user", false}, Try{"owner", true}}) {
            std::unique_ptr<Opened> o = Open(path, t.password);
            QCOMPARE(int(o->error), int(CPDF_Parser::SUCCESS));
            CPDF_SecurityHandler* handler = o->parser.GetSecurityHandler();
            QVERIFY(handler && handler->GetStandardHandler());
            QCOMPARE(handler->GetStandardHandler()->GetRevision(), revision);
            QCOMPARE(handler->IsOwner(), t.owner);
            // Owner rights report every permission; a user gets /P.
            if (t.owner)
                QCOMPARE(o->parser.GetPermissions(), 0xFFFFFFFFu);
            else
                QCOMPARE(int32_t(o->parser.GetPermissions()), int32_t(info.encrypt.value("/P").toDouble()));

            CPDF_Dictionary* infoDict = o->objects->GetIndirectObject(info.infoObj)
                                            ? o->objects->GetIndirectObject(info.infoObj)->GetDict()
                                            : nullptr;
            QVERIFY(infoDict);
            // The title covers string decryption; the page content and the metadata below cover
            // streams.
            QCOMPARE(ToQ(infoDict->GetStringBy("Title")), QByteArray(kTitle()));

            CPDF_Object* contents = o->objects->GetIndirectObject(info.contentsObj);
            QVERIFY(contents && contents->IsStream());
            CPDF_StreamAcc acc;
            QVERIFY(acc.LoadAllData(contents->AsStream()));
            QCOMPARE(ToQ(acc.GetString()), QByteArray(kContent()));

            CPDF_Object* metadata = o->objects->GetIndirectObject(info.metadataObj);
            QVERIFY(metadata && metadata->IsStream());
            CPDF_StreamAcc meta;
            QVERIFY(meta.LoadAllData(metadata->AsStream()));
            // The start of the XMP packet is enough here: data left encrypted or decrypted with a
            // wrong key would not begin with this text.
            QVERIFY(ToQ(meta.GetString()).startsWith("<?xpacket"));
        }

        // The empty password must fail because the file has a user password, and "User" differs
        // from the right one only in case.
        for (const char* wrong : {"", "wrong", "User"}) {
            std::unique_ptr<Opened> o = Open(path, wrong);
            QCOMPARE(int(o->error), int(CPDF_Parser::PASSWORD_ERROR));
        }
    }

    // A password given as UTF-8 text opens a revision 3 file whose password is Latin-1, and
    // a revision 6 file whose password is UTF-8.
    void passwordEncodings_data() {
        QTest::addColumn<int>("bits");
        QTest::newRow("rc4-128") << 128;
        QTest::newRow("aes-256") << 256;
    }
    void passwordEncodings() {
        QFETCH(int, bits);
        // The prefix keeps these files apart from those of qpdfFiles, which has rows with the same
        // tags: aes-256 gives enc-aes-256.pdf here and aes-256.pdf there.
        const QString path = m_Files.RowPath("enc-");
        EncryptCase c{
            bits, bits == 256, false, false, QString::fromUtf8("pässwort"), QString::fromUtf8("ówner")};
        QVERIFY(Encrypt(m_Files.Plain(), path, c));
        // The ä is the two bytes C3 A4 in UTF-8 but the single byte E4 in Latin-1, so the password
        // is 9 bytes long here and 8 in the Latin-1 form tried below.
        std::unique_ptr<Opened> o = Open(path, QString::fromUtf8("pässwort").toUtf8());
        QCOMPARE(int(o->error), int(CPDF_Parser::SUCCESS));
        o = Open(path, QString::fromUtf8("ówner").toUtf8());
        QCOMPARE(int(o->error), int(CPDF_Parser::SUCCESS));
        QVERIFY(o->parser.GetSecurityHandler()->IsOwner());
        // With the 128-bit file the Latin-1 bytes must work as they are, too. Revision 6 defines
        // passwords as UTF-8, so the 256-bit row leaves this out.
        if (bits < 256) {
            o = Open(path, QString::fromUtf8("pässwort").toLatin1());
            QCOMPARE(int(o->error), int(CPDF_Parser::SUCCESS));
        }
    }

    // Builds small files by hand whose encryption dictionaries no handler can serve. Objects are
    // numbered from 1 in list order, so /Encrypt 3 0 R selects objs[2] and 4 0 R selects objs[3];
    // the page tree is empty because loading should stop at the encryption.
    void unknownHandler() {
        QVector<QByteArray> objs;
        objs << "<< /Type /Catalog /Pages 2 0 R >>";
        objs << "<< /Type /Pages /Kids [] /Count 0 >>";
        objs << "<< /Filter /FOPN_foweb /V 1 /R 2 >>";
        objs << "<< /Filter /Adobe.PubSec /V 4 /R 131102 /SubFilter /adbe.pkcs7.s5 >>";
        const QString unknown = m_Files.Path("unknown.pdf");
        QVERIFY(WriteFile(unknown, BuildPdf(objs, "/Root 1 0 R /Encrypt 3 0 R /ID [<00> <00>]")));
        QCOMPARE(int(Open(unknown, "")->error), int(CPDF_Parser::HANDLER_ERROR));
        // A certificate-encrypted file without a public-key handler cannot be opened.
        const QString pubsec = m_Files.Path("pubsec.pdf");
        QVERIFY(WriteFile(pubsec, BuildPdf(objs, "/Root 1 0 R /Encrypt 4 0 R /ID [<00> <00>]")));
        // (Either parser error maps to the same load code.)
        const CPDF_Parser::Error pubsecError = Open(pubsec, "")->error;
        QVERIFY(pubsecError == CPDF_Parser::HANDLER_ERROR || pubsecError == CPDF_Parser::PUBKEY_ERROR);
        // A standard dictionary with an unknown revision is refused, not read as plain.
        objs[2] = "<< /Filter /Standard /V 1 /R 9 /O <00> /U <00> /P -4 >>";
        // Overwrites the first file. The parser that read it was a temporary and is already gone.
        QVERIFY(WriteFile(unknown, BuildPdf(objs, "/Root 1 0 R /Encrypt 3 0 R /ID [<00> <00>]")));
        // Which error is reported is left open; only success would be wrong.
        QVERIFY(Open(unknown, "")->error != CPDF_Parser::SUCCESS);
    }

    // Rows ending in no-password repeat a file that needs one and expect a refusal. Rows with an
    // empty password that expect true must open without asking the user for anything.
    void corpusFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("opens");
        QTest::newRow("libreoffice")
            << "samples/005-libreoffice-writer-password/libreoffice-writer-password.pdf"
            << "openpassword" << true;
        QTest::newRow("libreoffice-no-password")
            << "samples/005-libreoffice-writer-password/libreoffice-writer-password.pdf"
            << "" << false;
        QTest::newRow("bug900822") << "pdfjs/bug900822.pdf"
                                   << "" << true;
        QTest::newRow("issue17215") << "pdfjs/issue17215.pdf"
                                    << "" << true;
        QTest::newRow("issue9972-1") << "pdfjs/issue9972-1.pdf"
                                     << "" << true;
        QTest::newRow("bug1782186") << "pdfjs/bug1782186.pdf"
                                    << "Hello" << true;
        QTest::newRow("bug1782186-no-password") << "pdfjs/bug1782186.pdf"
                                                << "" << false;
        QTest::newRow("issue6010") << "pdfjs/issue6010_1.pdf"
                                   << "abc" << true;
        QTest::newRow("issue6010-no-password") << "pdfjs/issue6010_1.pdf"
                                               << "" << false;
    }
    void corpusFiles() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(bool, opens);
        const QString path = QString(PARDEEL_CORPUS_DIR) + "/" + file;
        if (!QFile::exists(path))
            QSKIP("corpus file missing");
        std::unique_ptr<Opened> o = Open(path, password.toUtf8());
        // Both sides are cast to int so that a failure prints the error numbers. A refusal has to
        // be the password error, not just any failure.
        QCOMPARE(int(o->error), int(opens ? CPDF_Parser::SUCCESS : CPDF_Parser::PASSWORD_ERROR));
        // A refused file has no objects to look at, so its row ends here.
        if (!opens)
            return;
        // The catalog decrypts into something that names its page tree.
        CPDF_Object* root = o->objects->GetIndirectObject(o->parser.GetRootObjNum());
        QVERIFY(root && root->GetDict());
        QVERIFY(root->GetDict()->GetDictBy("Pages"));
    }
};

QTEST_GUILESS_MAIN(TestEncryptedLoad)
#include "tst_encryptedload.moc"
