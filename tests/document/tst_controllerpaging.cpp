// Every corpus file opened through the controller and paged through in single-page mode from the
// first page to the last, each page painted small on the way: nothing may crash, hang or leak.
// The sanitizer build runs it too.
#include <QTest>

#include "../engine/corpusrows.h"
#include "controllerfixtures.h"
#include "productpage.h"
#include "engine/api/fpdfview.h"

class TestControllerPaging : public QObject {
    Q_OBJECT
    TestScrollArea* area = nullptr;
    QPDFDocument* doc = nullptr;

private slots:
    void initTestCase() {
        InstallProbedPages();
        FPDF_InitLibrary();
        area = new TestScrollArea;
        area->resize(400, 300);
        area->show();
        doc = NewControllerIn(area);
    }
    void cleanupTestCase() {
        delete area;
        FPDF_DestroyLibrary();
    }

    void pageThrough_data() { AddCorpusRows(4); }
    void pageThrough() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        for (const QString& file : files) {
            if (doc->LoadPDF(file, QString()) != 0) {
                QCOMPARE(doc->PageCount(), 0);
                continue;
            }
            doc->SetSinglePage(true);
            doc->SetZoom(10);
            for (int i = 0; i < doc->PageCount(); ++i) {
                if (i > 0)
                    doc->GoToNextPage();
                QVERIFY2(doc->CurrentPage() == i, qPrintable(QString("%1: page %2").arg(file).arg(i)));
                PageWidget* page = doc->GetPageWidget(i);
                QVERIFY(page->isVisible());
                page->grab();
            }
        }
        doc->Clear();
    }
};

QTEST_MAIN(TestControllerPaging)
#include "tst_controllerpaging.moc"
