// Every corpus file opened through the controller: the load code equals the engine probe's,
// the page widgets match the page count of an outside reader, only the first six pages are
// parsed right after opening, and one controller takes file after file.
#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>

#include "app/fonts/sysfontlist.h"
#include "controllerfixtures.h"
#include "productpage.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"

class TestControllerCorpus : public QObject {
    Q_OBJECT
    TestScrollArea* area = nullptr;
    QPDFDocument* doc = nullptr;

private slots:
    void initTestCase() {
        InstallProbedPages();
        FPDF_InitLibrary();
        area = new TestScrollArea;
        area->resize(800, 600);
        doc = NewControllerIn(area);
    }
    void cleanupTestCase() {
        delete area;
        FPDF_DestroyLibrary();
    }

    void open_data() {
        QTest::addColumn<QString>("file");
        QDirIterator it(CorpusDir(), {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        if (files.isEmpty())
            QTest::newRow("no corpus") << QString();
        for (const QString& f : files)
            QTest::newRow(qPrintable(QDir(CorpusDir()).relativeFilePath(f))) << f;
    }
    void open() {
        QFETCH(QString, file);
        if (file.isEmpty())
            QSKIP("the corpus is not there");
        const QString probe = RunTool(QString(PARDEEL_BINARY_DIR) + "/bin/pdfprobe", {"info", file});
        const QRegularExpressionMatch failed = QRegularExpression("Load code: (\\d+)").match(probe);
        const int expected = failed.hasMatch() ? failed.captured(1).toInt() : 0;
        const int code = doc->LoadPDF(file, "");
        QCOMPARE(code, expected);
        if (code != 0) {
            QCOMPARE(doc->PageCount(), 0);
            return;
        }
        const int enginePages = doc->GetCPDFDocument()->GetPageCount();
        QCOMPARE(doc->PageCount(), enginePages);
        int qpdfExit = 0;
        const QString npages = RunTool("qpdf", {"--show-npages", file}, &qpdfExit);
        if (qpdfExit == 0) {
            // The engine stops at a page-tree node met twice; the other reader counts it again.
            if (file.endsWith("pdfjs/Pages-tree-refs.pdf"))
                QEXPECT_FAIL("", "a page tree that refers to one node twice counts it once", Continue);
            QCOMPARE(doc->PageCount(), npages.trimmed().toInt());
        }
        for (int i = 0; i < doc->PageCount(); ++i) {
            auto* page = Probed(doc->GetPageWidget(i));
            QVERIFY(page);
            if (i > 5)
                QVERIFY2(!page->HasParsedContent(), qPrintable(QString("page %1 parsed").arg(i)));
        }
        if (doc->PageCount() > 6) {
            doc->GetPageWidget(6)->grab(QRect(0, 0, 40, 40));
            QVERIFY(Probed(doc->GetPageWidget(6))->HasParsedContent());
        }
    }
};

QTEST_MAIN(TestControllerCorpus)
#include "tst_controllercorpus.moc"
