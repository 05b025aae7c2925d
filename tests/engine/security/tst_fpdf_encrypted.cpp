// Encrypted files through the C entries: both passwords open them (the owner with owner
// rights), a wrong one reports load code 4, an unusable handler code 5, and the content comes
// back decrypted.
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_streamacc.h"
#include "tests/engine/security/security_fixture.h"

using namespace qpdf_fixture;
using namespace security_fixture;

namespace {

// Opens encrypted files through the C interface and compares what the library reports with what
// qpdf says about the same file. The inputs are files qpdf encrypts for each row, small PDFs built
// by hand with handlers that cannot be used, and corpus samples that are skipped when absent.
// After a load the tests go from the C handle to the document object to look at the security
// handler and the decrypted data. The error code is state kept by the library, so it is read
// directly after the load it describes. initTestCase must initialise the library before the first
// load.
DocPtr Load(const QString& path, const char* password) {
    return DocPtr(FPDF_LoadDocument(path.toUtf8().constData(), password));
}

// A file that cannot be opened gives an empty array, the same as an empty file, so the failure
// shows up at the load that follows.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestFpdfEncrypted : public QObject {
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

    // The shared fixture adds the columns; they must include bits, aes, objectStreams and revision
    // with the types fetched below, or QFETCH stops the test.
    void qpdfFiles_data() { AddEncryptionRows(); }
    void qpdfFiles() {
        QFETCH(int, bits);
        QFETCH(bool, aes);
        QFETCH(bool, objectStreams);
        QFETCH(int, revision);
        const QString path = m_Files.RowPath();
        EncryptCase c{bits, aes, false, false, "user", "owner"};
        // qpdf accepts other restriction options for 40-bit keys than for longer ones: printing is
        // just y or n there, while longer keys know levels such as low.
        c.restrictions = bits == 40 ? QStringList{"--print=n", "--extract=n"}
                                    : QStringList{"--print=low", "--extract=n", "--modify=annotate"};
        QVERIFY(Encrypt(m_Files.Plain(), path, c, ObjectStreamsOption(objectStreams)));
        EncryptInfo info;
        QVERIFY(ReadEncryptInfo(path, "owner", &info));
        // The JSON number is a double and may be negative. Going through int32_t first keeps the
        // conversion defined: -4 becomes 0xFFFFFFFC.
        const uint32_t p = static_cast<uint32_t>(static_cast<int32_t>(info.encrypt.value("/P").toDouble()));
        // If no permission were restricted, user and owner would report the same value and the
        // comparison below could not tell them apart.
        QVERIFY(p != 0xFFFFFFFFu);

        // One attempt at opening: the password, whether it should give owner rights, and whether
        // the file comes from a buffer instead of a path.
        struct Try {
            const char* password;
            bool owner;
            bool fromMemory;
        };
        for (const Try& t :
             {Try{"user", false, false}, Try{"owner", true, false}, Try{"user", false, true}}) {
            DocPtr doc;
            if (t.fromMemory) {
                const QByteArray bytes = ReadAll(path);
                doc.reset(FPDF_LoadMemDocument(bytes.constData(), bytes.size(), t.password));
            } else {
                doc = Load(path, t.password);
            }
            QVERIFY2(doc, t.password);
            // A successful load must leave the error code at 0, not at the value of an earlier
            // failure.
            QCOMPARE(FPDF_GetLastError(), 0ul);
            QCOMPARE(FPDF_GetPageCount(doc.get()), 1);
            QCOMPARE(FPDF_GetSecurityHandlerRevision(doc.get()), revision);
            // The owner gets every permission; a user gets /P.
            QCOMPARE(FPDF_GetDocPermissions(doc.get()),
                     t.owner ? 0xFFFFFFFFul : static_cast<unsigned long>(p));

            CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc.get());
            QVERIFY(pdf && pdf->GetParser());
            CPDF_SecurityHandler* handler = pdf->GetParser()->GetSecurityHandler();
            QVERIFY(handler);
            QCOMPARE(handler->IsOwner(), t.owner);

            // The title covers the decryption of strings, the content stream below that of
            // streams.
            QVERIFY(pdf->GetInfo());
            QCOMPARE(ToQ(pdf->GetInfo()->GetStringBy("Title")), QByteArray(kTitle()));
            // The object number comes from qpdf's report on the encrypted file, because rewriting
            // may have renumbered the objects.
            CPDF_Object* contents = pdf->GetIndirectObject(info.contentsObj);
            QVERIFY(contents && contents->IsStream());
            CPDF_StreamAcc acc;
            QVERIFY(acc.LoadAllData(contents->AsStream()));
            QCOMPARE(ToQ(acc.GetString()), QByteArray(kContent()));
        }

        // Passwords must match exactly: another letter case or a trailing space is as wrong as
        // another word, and the empty password does not fit either.
        for (const char* wrong : {"", "wrong", "USER", "owner "}) {
            QVERIFY(!Load(path, wrong));
            QCOMPARE(FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_PASSWORD));
        }
        QVERIFY(!Load(path, nullptr));
        QCOMPARE(FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_PASSWORD));
    }

    void handlerErrors() {
        QVector<QByteArray> objs;
        objs << "<< /Type /Catalog /Pages 2 0 R >>";
        objs << "<< /Type /Pages /Kids [] /Count 0 >>";
        // Third in the list and therefore object 3, which /Encrypt in the trailer refers to. No
        // password could help with this handler, so the expected code is the security one and not
        // the password one.
        objs << "<< /Filter /Adobe.PubSec /V 4 /R 131102 /SubFilter /adbe.pkcs7.s5 >>";
        const QString pubsec = m_Files.Path("pubsec.pdf");
        QVERIFY(WriteFile(pubsec, BuildPdf(objs, "/Root 1 0 R /Encrypt 3 0 R /ID [<00> <00>]")));
        QVERIFY(!Load(pubsec, ""));
        QCOMPARE(FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_SECURITY));

        // Replaces object 3 alone; the catalog and the page tree stay as they were.
        objs[2] = "<< /Filter /NoSuchHandler /V 1 /R 2 >>";
        const QString unknown = m_Files.Path("unknown.pdf");
        QVERIFY(WriteFile(unknown, BuildPdf(objs, "/Root 1 0 R /Encrypt 3 0 R /ID [<00> <00>]")));
        QVERIFY(!Load(unknown, ""));
        QCOMPARE(FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_SECURITY));
    }

    void corpusFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("owner");
        QTest::newRow("libreoffice")
            << "samples/005-libreoffice-writer-password/libreoffice-writer-password.pdf"
            << "openpassword" << false;
        // Rows with an empty password are files whose user password is empty, so they open without
        // owner rights.
        QTest::newRow("bug900822") << "pdfjs/bug900822.pdf"
                                   << "" << false;
        QTest::newRow("issue17215") << "pdfjs/issue17215.pdf"
                                    << "" << false;
        QTest::newRow("issue17069") << "pdfjs/issue17069.pdf"
                                    << "" << false;
        QTest::newRow("issue9972-1") << "pdfjs/issue9972-1.pdf"
                                     << "" << false;
        QTest::newRow("issue9972-2") << "pdfjs/issue9972-2.pdf"
                                     << "" << false;
        QTest::newRow("secHandler") << "pdfjs/secHandler.pdf"
                                    << "" << false;
        QTest::newRow("bug1782186") << "pdfjs/bug1782186.pdf"
                                    << "Hello" << true;
        QTest::newRow("issue6010-user") << "pdfjs/issue6010_1.pdf"
                                        << "abc" << false;
        QTest::newRow("issue6010-owner") << "pdfjs/issue6010_1.pdf"
                                         << "owner" << true;
        QTest::newRow("print-protection-user") << "pdfjs/print_protection.pdf"
                                               << "password" << false;
        QTest::newRow("print-protection-owner") << "pdfjs/print_protection.pdf"
                                                << "1234" << true;
    }
    void corpusFiles() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(bool, owner);
        const QString path = QString(PARDEEL_CORPUS_DIR) + "/" + file;
        // Skips this row alone; the other corpus files are still tested.
        if (!QFile::exists(path))
            QSKIP("corpus file missing");
        QByteArray pages;
        QVERIFY(RunQpdf({"--password=" + password, "--show-npages", path}, &pages));
        DocPtr doc = Load(path, password.toUtf8().constData());
        QVERIFY(doc);
        // The expected page count is qpdf's answer; its output ends in a line break, which is
        // trimmed before the conversion.
        QCOMPARE(FPDF_GetPageCount(doc.get()), pages.trimmed().toInt());
        CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc.get());
        QCOMPARE(pdf->GetParser()->GetSecurityHandler()->IsOwner(), owner);
        // Refusal is checked just for files that need a password; for those with an empty user
        // password this test claims nothing about wrong ones.
        if (!password.isEmpty()) {
            QVERIFY(!Load(path, "not the password"));
            QCOMPARE(FPDF_GetLastError(), static_cast<unsigned long>(FPDF_ERR_PASSWORD));
        }
    }
};

// Runs under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestFpdfEncrypted)
#include "tst_fpdf_encrypted.moc"
