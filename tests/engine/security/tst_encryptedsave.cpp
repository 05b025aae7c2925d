// New password security written by the document writer through our handlers: the files open in
// qpdf and in our loader with both passwords and keep their content.
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "tests/engine/security/security_fixture.h"

using namespace qpdf_fixture;
using namespace security_fixture;

// Saves a loaded plain document with new password encryption and checks that qpdf and the engine's
// own loader can both read the result. Each data row picks a cipher set-up and whether the writer
// gets the object-stream flag. The slot puts an /Encrypt dictionary into the document, has the
// security handler fill it, and passes it to the writer with the crypto handler and the file
// identifiers. The saved file is then opened with the user password, the owner password and wrong
// ones. The rows share the plain file, so initTestCase has to write it first.
class TestEncryptedSave : public QObject {
    Q_OBJECT
private:
    QpdfFiles m_Files;

private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        if (!HaveQpdf())
            QSKIP("qpdf is not installed");
        QVERIFY(m_Files.WritePlain());
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void writeAndReopen_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("lengthBits");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("writtenRevision");
        // Runs the four cipher set-ups twice, which makes eight rows; the suffix keeps their names
        // apart.
        for (int flags : {0, int(FPDFCREATE_OBJECTSTREAM)}) {
            const char* suffix = flags ? "-objstm" : "";
            QTest::addRow("rc4-40%s", suffix) << 1 << 2 << 40 << QByteArray() << flags << 2;
            QTest::addRow("rc4-128%s", suffix) << 2 << 3 << 128 << QByteArray() << flags << 3;
            QTest::addRow("aes-128%s", suffix) << 4 << 4 << 128 << QByteArray("AESV2") << flags << 4;
            // Asks for revision 5 but expects 6 in the file, because creating an AES-256
            // dictionary raises the revision.
            QTest::addRow("aes-256%s", suffix) << 5 << 5 << 256 << QByteArray("AESV3") << flags << 6;
        }
    }
    void writeAndReopen() {
        QFETCH(int, version);
        QFETCH(int, revision);
        QFETCH(int, lengthBits);
        QFETCH(QByteArray, method);
        QFETCH(int, flags);
        QFETCH(int, writtenRevision);

        DocPtr doc(FPDF_LoadDocument(m_Files.Plain().toUtf8().constData(), nullptr));
        QVERIFY(doc);
        CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc.get());

        auto owned = std::make_unique<CPDF_Dictionary>();
        owned->SetAtName("Filter", "Standard");
        owned->SetAtInteger("V", version);
        owned->SetAtInteger("R", revision);
        owned->SetAtInteger("Length", lengthBits);
        // As unsigned 32 bits this is 0xFFFFF0C0, so several permission bits are clear and a
        // user's rights differ from the owner's 0xFFFFFFFF.
        owned->SetAtInteger("P", -3904);
        if (!method.isEmpty()) {
            auto stdcf = std::make_unique<CPDF_Dictionary>();
            stdcf->SetAtName("CFM", CFX_ByteString(method.toStdString()));
            // A crypt filter states its key length in bytes here, the outer dictionary in bits:
            // 128 there is 16 here.
            stdcf->SetAtInteger("Length", lengthBits / 8);
            auto cf = std::make_unique<CPDF_Dictionary>();
            cf->SetAt("StdCF", std::move(stdcf));
            owned->SetAt("CF", std::move(cf));
            owned->SetAtName("StmF", "StdCF");
            owned->SetAtName("StrF", "StdCF");
        }
        // The move leaves `owned` empty, so the dictionary is fetched again by its object number
        // before the handler fills it.
        const FX_DWORD encryptNum = pdf->AddIndirectObject(std::move(owned));
        QVERIFY(encryptNum);
        CPDF_Dictionary* encrypt = pdf->GetIndirectObject(encryptNum)->AsDictionary();
        QVERIFY(encrypt);

        const CFX_ByteString id = GenerateFileID(encryptNum, pdf->GetLastObjNum());
        CPDF_Array ids;
        ids.Add(std::make_unique<CPDF_String>(id, true));
        ids.Add(std::make_unique<CPDF_String>(id, true));

        CPDF_StandardSecurityHandler handler;
        // OnCreate has to run before the crypto handler is set up, since it derives the key and
        // completes the dictionary. The user password is "usér" as UTF-8 bytes.
        QVERIFY(handler.OnCreate(encrypt, &ids, "us\xC3\xA9r", "owner", 0));
        std::unique_ptr<CPDF_CryptoHandler> crypto = handler.CreateCryptoHandler();
        QVERIFY(crypto->Init(encrypt, &handler));

        CPDF_Creator creator(pdf);
        creator.RemoveSecurity();
        // The writer gets plain pointers, so the dictionary, the crypto handler and the identifier
        // array must live until Create returns.
        creator.SetEncrypt(encrypt, crypto.get(), &ids);
        CFX_MemoryFileWrite out;
        QVERIFY(creator.Create(&out, static_cast<FX_DWORD>(flags)));
        const QString path = m_Files.RowPath("saved-");
        QVERIFY(WriteFile(path, QByteArray::fromStdString(out.GetData())));
        // The content is not in the clear.
        QVERIFY(!QByteArray::fromStdString(out.GetData()).contains("Hello secret world"));

        QByteArray text;
        QVERIFY2(RunQpdf({"--password=us\xC3\xA9r", "--check", path}, &text), text.constData());
        // Searched for separately, so that damage qpdf merely warns about fails the row too.
        QVERIFY2(!text.contains("WARNING"), text.constData());
        QVERIFY(RunQpdf({"--password=owner", "--show-encryption", path}, &text));
        QVERIFY2(text.contains("Supplied password is owner password"), text.constData());
        QVERIFY2(text.contains("R = " + QByteArray::number(writtenRevision)), text.constData());
        // Object 4 is the content stream of the plain file; this check and the one through our
        // loader rely on the save keeping that number.
        QVERIFY(
            RunQpdf({"--password=us\xC3\xA9r", "--show-object=4", "--filtered-stream-data", path}, &text));
        QCOMPARE(text, QByteArray(kContent()));
        QVERIFY(!RunQpdf({"--password=nope", "--check", path}, &text));

        // Our loader opens it too.
        DocPtr user(FPDF_LoadDocument(path.toUtf8().constData(), "us\xC3\xA9r"));
        QVERIFY(user);
        QCOMPARE(FPDF_GetSecurityHandlerRevision(user.get()), writtenRevision);
        // The cast through uint32_t keeps the value at 32 bits; where unsigned long has 64,
        // converting -3904 directly would fill the upper half with ones.
        QCOMPARE(FPDF_GetDocPermissions(user.get()),
                 static_cast<unsigned long>(static_cast<uint32_t>(-3904)));
        CPDF_Document* reopened = CPDFDocumentFromFPDFDocument(user.get());
        QCOMPARE(ToQ(reopened->GetInfo()->GetStringBy("Title")), QByteArray(kTitle()));
        CPDF_StreamAcc acc;
        QVERIFY(acc.LoadAllData(reopened->GetIndirectObject(4)->AsStream()));
        QCOMPARE(ToQ(acc.GetString()), QByteArray(kContent()));
        DocPtr owner(FPDF_LoadDocument(path.toUtf8().constData(), "owner"));
        QVERIFY(owner);
        QCOMPARE(FPDF_GetDocPermissions(owner.get()), 0xFFFFFFFFul);
        // The user password is not empty, so an empty one must fail. The error code is read right
        // after the load it belongs to.
        QVERIFY(!DocPtr(FPDF_LoadDocument(path.toUtf8().constData(), "")));
        QCOMPARE(FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_PASSWORD));
    }
};

QTEST_GUILESS_MAIN(TestEncryptedSave)
#include "tst_encryptedsave.moc"
