// Every page of every corpus file regenerated in-process and the document saved to memory
// (also run under AddressSanitizer and UBSan): no crash, no hang, and the saved file loads
// again with the same page count.
#include <QtTest>

#include "tests/engine/corpusrows.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

// Files per test row.
constexpr int kBatch = 24;

}  // namespace

class TestRegenerateSanitize : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(); }

    void regenerate_data() {
        AddCorpusRows(kBatch);
    }
    void regenerate() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        for (const QString& file : files) {
            FPDF_DOCUMENT handle = FPDF_LoadDocument(file.toUtf8().constData(), nullptr);
            if (!handle)
                continue;
            CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
            const int pages = doc->GetPageCount();
            FontSubsetHash subsets;
            for (int i = 0; i < pages; ++i) {
                CPDF_Dictionary* pageDict = doc->GetPage(i);
                if (!pageDict)
                    continue;
                CPDF_Page page(doc, pageDict);
                page.ParseContent();
                PageContentWriter writer(&page, &subsets);
                writer.GenerateContent();
                writer.MarkAnnotations(pageDict);
                writer.MarkAdditionalActions(pageDict);
            }
            PageContentWriter(doc).MarkCatalog();
            QVERIFY(subsets.isEmpty());
            CFX_MemoryFileWrite sink;
            CPDF_Creator creator(doc);
            const bool saved = creator.Create(&sink, FPDFCREATE_OBJECTSTREAM);
            FPDF_CloseDocument(handle);
            if (!saved)
                continue;  // a file the writer refuses (for example one it cannot encrypt again)
            const std::string& bytes = sink.GetData();
            FPDF_DOCUMENT again = FPDF_LoadMemDocument(bytes.data(), int(bytes.size()), nullptr);
            QVERIFY2(again, qPrintable(file));
            QCOMPARE(CPDFDocumentFromFPDFDocument(again)->GetPageCount(), pages);
            FPDF_CloseDocument(again);
        }
    }
};

QTEST_GUILESS_MAIN(TestRegenerateSanitize)
#include "tst_regenerate_sanitize.moc"
