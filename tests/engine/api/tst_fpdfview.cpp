/*
 * Drives the C-style document interface from loading to closing, and looks through the handle at
 * the parser objects behind it. One small PDF built in memory feeds most tests: it is loaded by
 * path, from memory and through a read callback, or turned into linearized and encrypted files by
 * the external qpdf tool. The tests that need qpdf are skipped where it is not installed. All
 * slots run between one library init and one destroy and share a temporary folder. Load codes are
 * read right after the load they belong to, on the same thread, because a later load replaces
 * them.
 */
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <thread>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

// A two-page file with a correct cross-reference table.
QByteArray TwoPageFile() {
    // This header is 9 bytes long, so object 1 starts at offset 9. loadVariants expects its 1.6
    // back as 16.
    QByteArray out = "%PDF-1.6\n";
    QList<int> offsets;
    // Position i holds object i + 1, and the references inside rely on that order. The stream's
    // /Length of 28 is 26 characters of operators plus the two line feeds before endstream.
    const char* objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Length 28 >>\nstream\nBT /F1 12 Tf (Hello) Tj ET\n\nendstream",
        "<< /Title (Secret title) >>",
    };
    // The 6 here, the "0 7" of the table and the trailer's /Size 7 (six objects and the free entry
    // 0) have to change together when an object is added.
    for (int i = 0; i < 6; ++i) {
        // Taken before the object is appended, so it points at the first digit of "1 0 obj".
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    int xref = out.size();
    // Table entries are exactly 20 bytes each, hence the zero padding to ten digits and the space
    // before the line feed: offset 9 is written as 0000000009.
    out += "xref\n0 7\n0000000000 65535 f \n";
    for (int off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + QByteArray::number(xref) +
           "\n%%EOF\n";
    return out;
}

// Read callback for FPDF_LoadCustomDocument; param is the QByteArray given as the last member of
// the access struct. It returns 1 for a full block and 0 for a range running past the end, without
// touching buf. In a 1000-byte file, 100 bytes at 900 are served and 101 are refused.
int GetBlock(void* param, unsigned long pos, unsigned char* buf, unsigned long size) {
    const QByteArray* data = static_cast<const QByteArray*>(param);
    if (pos + size > static_cast<unsigned long>(data->size()))
        return 0;
    memcpy(buf, data->constData() + pos, size);
    return 1;
}

}  // namespace

class TestFpdfView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(nullptr); }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }
    void loadCodes();
    void loadVariants();
    void newDocument();
    void lastErrorIsPerThread();
    void libraryInitFromThreads();
    void linearizedFiles();
    void encryptedFiles_data();
    void encryptedFiles();

private:
    // Deleted with its contents when the test object goes. Slots reuse names in it, which works
    // because opening with WriteOnly truncates.
    QTemporaryDir m_Dir;
};

// The codes are written as plain numbers, so a renumbered constant would fail here: 2 when the
// source cannot be read, 3 when it can be read but is no PDF. A null buffer counts as the former,
// whatever size is claimed. Null handles must be accepted by the page count and by the close call.
void TestFpdfView::loadCodes() {
    QVERIFY(!FPDF_LoadDocument(qPrintable(m_Dir.filePath("missing.pdf")), nullptr));
    QCOMPARE(FPDF_GetLastError(), 2ul);
    QFile junk(m_Dir.filePath("junk.pdf"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is no pdf");
    junk.close();
    QVERIFY(!FPDF_LoadDocument(qPrintable(junk.fileName()), nullptr));
    QCOMPARE(FPDF_GetLastError(), 3ul);
    QVERIFY(!FPDF_LoadDocument(qPrintable(m_Dir.path()), nullptr));  // a folder
    QCOMPARE(FPDF_GetLastError(), 2ul);
    QVERIFY(!FPDF_LoadMemDocument(nullptr, 10, nullptr));
    QCOMPARE(FPDF_GetLastError(), 2ul);
    QCOMPARE(FPDF_GetPageCount(nullptr), 0);
    FPDF_CloseDocument(nullptr);
}

void TestFpdfView::loadVariants() {
    QByteArray bytes = TwoPageFile();
    // The two special characters take two and three bytes in UTF-8, so both the narrow and the
    // wide path conversions are put to use.
    QString path = m_Dir.filePath(QString::fromUtf8("dokument-ä€.pdf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    FPDF_DOCUMENT a = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
    QVERIFY(a);
    // loadCodes left a 2 on this thread, so the 0 shows that a successful load clears the code.
    QCOMPARE(FPDF_GetLastError(), 0ul);
    QCOMPARE(FPDF_GetPageCount(a), 2);
    int version = 0;
    QVERIFY(FPDF_GetFileVersion(a, &version));
    QCOMPARE(version, 16);
    // Without encryption all 32 permission bits are set, and the revision is -1.
    QCOMPARE(FPDF_GetDocPermissions(a), 0xFFFFFFFFul);
    QCOMPARE(FPDF_GetSecurityHandlerRevision(a), -1);
    FPDF_CloseDocument(a);

    std::wstring wide = path.toStdWString();
    FPDF_DOCUMENT w = FPDF_LoadDocumentW(wide.c_str(), nullptr);
    QVERIFY(w);
    QCOMPARE(FPDF_GetPageCount(w), 2);
    FPDF_CloseDocument(w);

    // The memory document copies the bytes.
    QByteArray copy = bytes;
    FPDF_DOCUMENT m = FPDF_LoadMemDocument(copy.constData(), copy.size(), nullptr);
    // Overwritten before the page lookups, so a document still reading the caller's buffer would
    // find nothing but x.
    copy.fill('x');
    QVERIFY(m);
    QCOMPARE(FPDF_GetPageCount(m), 2);
    QVERIFY(CPDFDocumentFromFPDFDocument(m)->GetPage(1));
    FPDF_CloseDocument(m);

    // Both access and bytes stay alive until the document is closed, since reads may still come
    // after loading.
    FPDF_FILEACCESS access{static_cast<unsigned long>(bytes.size()), &GetBlock, &bytes};
    FPDF_DOCUMENT c = FPDF_LoadCustomDocument(&access, nullptr);
    QVERIFY(c);
    QCOMPARE(FPDF_GetPageCount(c), 2);
    FPDF_CloseDocument(c);
}

void TestFpdfView::newDocument() {
    FPDF_DOCUMENT doc = FPDF_CreateNewDocument();
    QVERIFY(doc);
    QCOMPARE(FPDF_GetPageCount(doc), 0);
    int version = 0;
    // No header was parsed for a document made from scratch, so the version query has to report
    // failure.
    QVERIFY(!FPDF_GetFileVersion(doc, &version));
    CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc);
    QCOMPARE(pdf->GetInfo()->GetUnicodeTextBy("Creator"), CFX_WideString(L"Pardeel"));
    QCOMPARE(FPDFDocumentFromCPDFDocument(pdf), doc);
    FPDF_CloseDocument(doc);
}

void TestFpdfView::lastErrorIsPerThread() {
    QVERIFY(!FPDF_LoadDocument("/nonexistent/x.pdf", nullptr));
    QCOMPARE(FPDF_GetLastError(), 2ul);
    // Starts at 99 so that the 0 below can only have come from the new thread.
    unsigned long other = 99;
    std::thread t([&] { other = FPDF_GetLastError(); });
    t.join();
    QCOMPARE(other, 0ul);
    QCOMPARE(FPDF_GetLastError(), 2ul);
}

// Eight threads with 20 loads each must give 160. Their init and destroy calls overlap with each
// other and with the pair around the whole test, so one thread's destroy must not pull the library
// from under the rest. Successes go into an atomic and are checked after the joins, because a
// failing QVERIFY inside a lambda would leave just the lambda.
void TestFpdfView::libraryInitFromThreads() {
    QByteArray bytes = TwoPageFile();
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            FPDF_InitLibrary(nullptr);
            for (int k = 0; k < 20; ++k) {
                FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), nullptr);
                if (d && FPDF_GetPageCount(d) == 2)
                    ++good;
                FPDF_CloseDocument(d);
            }
            FPDF_DestroyLibrary();
        });
    }
    for (auto& t : threads)
        t.join();
    QCOMPARE(good.load(), 160);
}

void TestFpdfView::linearizedFiles() {
    QString qpdf = QStandardPaths::findExecutable("qpdf");
    if (qpdf.isEmpty())
        QSKIP("qpdf is not installed");
    QString plain = m_Dir.filePath("plain-lin.pdf");
    QFile f(plain);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(TwoPageFile());
    f.close();
    // The second round packs objects into object streams, which also brings in a cross-reference
    // stream in place of the plain table.
    for (const QStringList& extra : {QStringList(), QStringList{"--object-streams=generate"}}) {
        QString out = m_Dir.filePath("linearized.pdf");
        QFile::remove(out);
        // qpdf exits with 0 only if it had neither errors nor warnings, so this also vouches for
        // the offsets written by TwoPageFile.
        QCOMPARE(QProcess::execute(qpdf, QStringList{"--linearize"} << extra << plain << out), 0);
        FPDF_DOCUMENT doc = FPDF_LoadDocument(out.toUtf8().constData(), nullptr);
        QVERIFY(doc);
        CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc);
        QVERIFY(pdf->GetParser()->IsLinearized());
        // Two pages could also be found by way of a rebuilt table, so the count alone would not
        // prove that the linearized tables were read.
        QVERIFY(!pdf->IsXRefRebuilt());
        QCOMPARE(FPDF_GetPageCount(doc), 2);
        QVERIFY(pdf->GetPage(0)->GetStreamBy("Contents"));
        FPDF_CloseDocument(doc);
    }
}

void TestFpdfView::encryptedFiles_data() {
    QTest::addColumn<QStringList>("qpdfArgs");
    QTest::addColumn<int>("revision");
    // In 40-bit mode qpdf takes y or n for printing; the longer keys take none, low or full.
    QTest::newRow("40-bit RC4") << QStringList{"40", "--print=n"} << 2;
    QTest::newRow("128-bit RC4") << QStringList{"128", "--use-aes=n", "--print=none"} << 3;
    QTest::newRow("128-bit AES") << QStringList{"128", "--use-aes=y", "--print=none"} << 4;
    QTest::newRow("256-bit AES") << QStringList{"256", "--print=none"} << 6;
}

void TestFpdfView::encryptedFiles() {
    QFETCH(QStringList, qpdfArgs);
    QFETCH(int, revision);
    QString qpdf = QStandardPaths::findExecutable("qpdf");
    if (qpdf.isEmpty())
        QSKIP("qpdf is not installed");
    QString plain = m_Dir.filePath("plain.pdf");
    QFile f(plain);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(TwoPageFile());
    f.close();
    QString out = m_Dir.filePath(QString("enc-%1.pdf").arg(revision));
    // Newer qpdf releases refuse to write RC4 without the first option. After --encrypt come the
    // user password, the owner password, the key length and its options, closed by "--".
    QStringList args{"--allow-weak-crypto", "--encrypt", "user", "owner"};
    args << qpdfArgs << "--" << plain << out;
    QCOMPARE(QProcess::execute(qpdf, args), 0);
    QByteArray path = out.toUtf8();
    QVERIFY(!FPDF_LoadDocument(path.constData(), nullptr));
    QCOMPARE(FPDF_GetLastError(), 4ul);
    QVERIFY(!FPDF_LoadDocument(path.constData(), "wrong"));
    QCOMPARE(FPDF_GetLastError(), 4ul);
    FPDF_DOCUMENT user = FPDF_LoadDocument(path.constData(), "user");
    QVERIFY(user);
    QCOMPARE(FPDF_GetPageCount(user), 2);
    QCOMPARE(FPDF_GetSecurityHandlerRevision(user), revision);
    QVERIFY(!(FPDF_GetDocPermissions(user) & 4));  // printing was not granted
    // Strings and streams come out decrypted.
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(user);
    QCOMPARE(doc->GetInfo()->GetUnicodeTextBy("Title"), CFX_WideString(L"Secret title"));
    CPDF_StreamAcc acc;
    QVERIFY(acc.LoadAllData(doc->GetPage(0)->GetStreamBy("Contents")));
    QVERIFY(QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()))
                .startsWith("BT /F1 12 Tf"));
    // Re-initialising with a wrong password keeps the working state; with the owner password
    // the document gains owner rights. Loaded streams stay readable either way.
    CPDF_Parser* parser = doc->GetParser();
    // The new password has to be stored before SetEncryptHandler, the call that tries it and
    // returns the result.
    parser->SetPassword("nope");
    QCOMPARE(parser->SetEncryptHandler(), CPDF_Parser::PASSWORD_ERROR);
    QVERIFY(parser->GetCryptoHandler());
    QVERIFY(!(FPDF_GetDocPermissions(user) & 4));
    parser->SetPassword("owner");
    QCOMPARE(parser->SetEncryptHandler(), CPDF_Parser::SUCCESS);
    QVERIFY(parser->GetSecurityHandler()->IsOwner());
    QCOMPARE(FPDF_GetDocPermissions(user), 0xFFFFFFFFul);
    CPDF_StreamAcc again;
    // Read through a fresh accessor after both attempts; an equal size shows that the switch to
    // owner rights did not disturb decryption.
    QVERIFY(again.LoadAllData(doc->GetPage(0)->GetStreamBy("Contents")));
    QCOMPARE(again.GetSize(), acc.GetSize());
    FPDF_CloseDocument(user);
    FPDF_DOCUMENT owner = FPDF_LoadDocument(path.constData(), "owner");
    QVERIFY(owner);
    QCOMPARE(FPDF_GetPageCount(owner), 2);
    QCOMPARE(FPDF_GetDocPermissions(owner), 0xFFFFFFFFul);
    FPDF_CloseDocument(owner);
}

QTEST_GUILESS_MAIN(TestFpdfView)
#include "tst_fpdfview.moc"
