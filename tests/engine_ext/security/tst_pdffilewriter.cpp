// The save and read-back adapters: the file is the concatenation of the blocks, the target is
// replaced only by a save that succeeded, and a failed write fails the save.
#include <QtTest>

#include <sys/stat.h>

#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/security/pdffilewriter.h"
#include "platform/system/openfiles.h"
#include "tests/engine_ext/security/crypto_fixture.h"

namespace {

using crypto_fixture::ReadAll;
using crypto_fixture::WriteAll;


}  // namespace

class TestPdfFileWriter : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_Dir;

private slots:
    void initTestCase() {
        QVERIFY(m_Dir.isValid());
        FPDF_InitLibrary();
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void openRefusesUnwritableTargets() {
        PDFFileWriter missing;
        QVERIFY(!missing.Open(m_Dir.filePath("no-such-folder/out.pdf")));
        QVERIFY(!QFileInfo::exists(m_Dir.filePath("no-such-folder")));

        const QString readOnly = m_Dir.filePath("read-only.pdf");
        QVERIFY(WriteAll(readOnly, "original"));
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
        if (QFileInfo(readOnly).isWritable())
            QSKIP("running with rights that ignore file permissions");
        {
            PDFFileWriter writer;
            QVERIFY(!writer.Open(readOnly));
        }
        QCOMPARE(ReadAll(readOnly), QByteArray("original"));
    }

    // The file of a document open in a tab is written only by that document's own save: any
    // other writer is refused, whatever spelling of the path it uses, and the file stays as it was.
    void openTabFilesRefusedToOtherWriters() {
        const QString held = m_Dir.filePath("open.pdf");
        QVERIFY(WriteAll(held, "the open tab's pages"));
        QVERIFY(QFile::link(held, m_Dir.filePath("link.pdf")));
        int tab = 0, otherTab = 0;
        OpenFiles::Hold(&tab, held, "open.pdf");
        const QStringList spellings = {held, m_Dir.filePath("link.pdf"), m_Dir.path() + "/./open.pdf",
                                       m_Dir.path() + "//open.pdf"};
        for (const QString& path : spellings) {
            PDFFileWriter writer;
            QVERIFY2(!writer.Open(path, &otherTab), qPrintable(path));
            QVERIFY2(writer.RefusalText().contains("\"open.pdf\""), qPrintable(writer.RefusalText()));
            PDFFileWriter anonymous;
            QVERIFY(!anonymous.Open(path));
        }
        QCOMPARE(ReadAll(held), QByteArray("the open tab's pages"));
        QVERIFY(OpenFiles::HolderName(m_Dir.filePath("other.pdf")).isEmpty());
        {
            PDFFileWriter own;
            QVERIFY(own.Open(held, &tab));
            QCOMPARE(PDFFileWriter::WriteBlock(&own, "saved", 5), 1);
            QVERIFY(own.Finish(true));
        }
        QCOMPARE(ReadAll(held), QByteArray("saved"));
        OpenFiles::Release(&tab);
        PDFFileWriter afterClose;
        QVERIFY(afterClose.Open(held, &otherTab));
        QVERIFY(afterClose.RefusalText().isEmpty());
    }

    void blocksAreConcatenatedAndReplaceOnlyOnSuccess() {
        const QString target = m_Dir.filePath("blocks.pdf");
        QVERIFY(WriteAll(target, "old content"));
        {
            PDFFileWriter writer;
            QVERIFY(writer.Open(target));
            QCOMPARE(PDFFileWriter::WriteBlock(&writer, "abc", 3), 1);
            QCOMPARE(PDFFileWriter::WriteBlock(&writer, "", 0), 1);
            QCOMPARE(PDFFileWriter::WriteBlock(&writer, "defg", 4), 1);
            // Until the save reports success, the target is untouched.
            QCOMPARE(ReadAll(target), QByteArray("old content"));
            QVERIFY(writer.Finish(true));
        }
        QCOMPARE(ReadAll(target), QByteArray("abcdefg"));

        // Destroyed without success: the target stays byte for byte, no temporary file is left.
        {
            PDFFileWriter writer;
            QVERIFY(writer.Open(target));
            QCOMPARE(PDFFileWriter::WriteBlock(&writer, "xyz", 3), 1);
        }
        QCOMPARE(ReadAll(target), QByteArray("abcdefg"));
        QCOMPARE(QDir(m_Dir.path()).entryList(QStringList() << "blocks*", QDir::Files).size(), 1);
    }

    void failingSaveKeepsTheTarget() {
        if (crypto_fixture::CorpusDir().isEmpty())
            QSKIP("the corpus is not available");
        const QByteArray input =
            QFile::encodeName(crypto_fixture::CorpusFile("samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf"));
        FPDF_DOCUMENT doc = FPDF_LoadDocument(input.constData(), nullptr);
        QVERIFY(doc);
        CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc);
        const QString target = m_Dir.filePath("saved.pdf");
        QVERIFY(WriteAll(target, "keep me"));

        // A save through an adapter that was never opened fails at its first block.
        {
            PDFFileWriter writer;
            QVERIFY(!SaveDocumentAs(pdf, &writer, 8, 0, false));
        }
        // A short write half-way (half of a block reaches the file, then the disk is full) fails
        // the save and leaves the target as it was.
        struct Failing : PDFFileWriter {
            static int Write(FPDF_FILEWRITE_* record, const void* data, unsigned long size) {
                PDFFileWriter::WriteBlock(record, data, size / 2);
                return 0;
            }
        };
        {
            Failing writer;
            writer.FPDF_FILEWRITE_::WriteBlock = &Failing::Write;
            QVERIFY(writer.Open(target));
            QVERIFY(!SaveDocumentAs(pdf, &writer, 8, 0, false));
        }
        QCOMPARE(ReadAll(target), QByteArray("keep me"));

        // A good save replaces it.
        {
            PDFFileWriter writer;
            QVERIFY(writer.Open(target));
            QVERIFY(SaveDocumentAs(pdf, &writer, 8, 0, false));
        }
        QVERIFY(ReadAll(target).startsWith("%PDF-1."));
        FPDF_CloseDocument(doc);
    }

    void readerSeeksAndReads() {
        const QString path = m_Dir.filePath("read.bin");
        QVERIFY(WriteAll(path, "0123456789"));
        PDFFileReader reader;
        QVERIFY(!reader.IsOpen());
        QCOMPARE(reader.Size(), qint64(0));
        QCOMPARE(reader.ReadByte(), -1);
        reader.Open(m_Dir.filePath("missing.bin"));
        QVERIFY(!reader.IsOpen());
        reader.Open(path);
        QVERIFY(reader.IsOpen());
        QCOMPARE(reader.Size(), qint64(10));
        QCOMPARE(reader.Seek(3), qint64(3));
        QCOMPARE(reader.ReadByte(), int('3'));
        QCOMPARE(reader.Pos(), qint64(4));
        QCOMPARE(reader.Seek(10), qint64(10));
        QCOMPARE(reader.Pos(), qint64(10));
        QCOMPARE(reader.ReadByte(), -1);
    }
};

QTEST_GUILESS_MAIN(TestPdfFileWriter)
#include "tst_pdffilewriter.moc"
