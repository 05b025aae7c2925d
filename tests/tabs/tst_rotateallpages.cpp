// Turning every page of a long document goes through the pages' models: no page widget is made
// for a page that is not on screen, the pages measure again, undo turns them back, and the
// saved file has every page's turn. So do the boxes of a page far from the view.
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/documentmodel.h"
#include "pageview/docpage.h"
#include "tabs/qtabpage.h"

namespace {

constexpr int kPages = 1000;

// The turn (in degrees) page i of the fixture starts with: every third page already turned.
int StartDegrees(int i) {
    return i % 3 == 0 ? 270 : 0;
}

}  // namespace

class TestRotateAllPages : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;

    // The long document in the tab, shown from its first page.
    bool Open(QTabPage& tab) {
        tab.resize(700, 500);
        tab.show();
        if (tab.OpenFile(path_, QString()) != 0)
            return false;
        tab.ApplyInitialView(0, 1, 0, true, -1);
        return true;
    }

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        FPDF_InitLibrary();
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("long.pdf");
        QVector<FixturePage> pages = NumberedPages(kPages);
        for (int i = 0; i < kPages; ++i)
            pages[i].rotate = StartDegrees(i);
        QVERIFY(WriteFixturePdf(path_, pages));
    }

    void rotateEveryPage() {
        QTabPage tab(nullptr, false, false, 72);
        QVERIFY(Open(tab));
        QPDFDocument* doc = tab.Document();
        QCOMPARE(doc->PageCount(), kPages);
        const int widgetsBefore = doc->findChildren<PageWidget*>().size();
        QVERIFY2(widgetsBefore < 20, qPrintable(QString::number(widgetsBefore)));
        // The first page (turned at the start) is on screen and has its widget.
        QVERIFY(doc->findChildren<PageWidget*>().contains(doc->GetPageWidget(0)));

        tab.RotateClockwise90Degrees();
        QCOMPARE(doc->findChildren<PageWidget*>().size(), widgetsBefore);
        for (int i : {0, 1, 2, 3, 500, kPages - 1})
            QCOMPARE(doc->GetPageRotation(i), (StartDegrees(i) / 90 + 1) % 4);
        // The pages are measured turned: an upright page is now wider than high, and so is the
        // shown first page's widget.
        QCOMPARE(doc->PageWidth(1), 792.0);
        QCOMPARE(doc->PageHeight(kPages - 2), 612.0);
        QCOMPARE(doc->GetPageWidget(0)->GetRotation(), 0);
        QCOMPARE(doc->GetPageWidget(0)->GetPageWidth(), 612.0);
        QCOMPARE(doc->findChildren<PageWidget*>().size(), widgetsBefore);

        // One step of the history turns them all back, and again forward.
        doc->Undo();
        for (int i : {0, 1, 500, kPages - 1})
            QCOMPARE(doc->GetPageRotation(i), StartDegrees(i) / 90);
        QCOMPARE(doc->GetPageWidget(0)->GetRotation(), 3);
        doc->Redo();
        QCOMPARE(doc->GetPageRotation(kPages - 2), 1);
        QCOMPARE(doc->GetPageWidget(0)->GetRotation(), 0);
        QCOMPARE(doc->findChildren<PageWidget*>().size(), widgetsBefore);

        const QString saved = dir_.filePath("turned.pdf");
        QVERIFY(tab.Save(saved, nullptr, false));
        FPDF_DOCUMENT file = FPDF_LoadDocument(saved.toLocal8Bit().constData(), nullptr);
        QVERIFY(file);
        CPDF_Document* engine = CPDFDocumentFromFPDFDocument(file);
        QCOMPARE(engine->GetPageCount(), kPages);
        int wrong = 0;
        for (int i = 0; i < kPages; ++i)
            wrong += DocumentModel::PageRotation(engine->GetPage(i)) != (StartDegrees(i) / 90 + 1) % 4;
        FPDF_CloseDocument(file);
        QCOMPARE(wrong, 0);
    }

    void boxesOfAFarPage() {
        QTabPage tab(nullptr, false, false, 72);
        QVERIFY(Open(tab));
        QPDFDocument* doc = tab.Document();
        const int widgets = doc->findChildren<PageWidget*>().size();
        QList<DocumentModel::Changes> heard;
        connect(doc->Model(), &DocumentModel::changed, this,
                [&heard](DocumentModel::Changes what, const QList<int>& pages) {
                    if (pages == QList<int>{500})
                        heard << what;
                });
        CFX_FloatRect media, crop;
        doc->GetPageBoxes(media, crop, 500);
        QCOMPARE(double(crop.right - crop.left), 612.0);
        doc->SetPageBoxes(CFX_FloatRect(0, 0, 400, 500), CFX_FloatRect(50, 50, 350, 450), 500);
        QCOMPARE(doc->findChildren<PageWidget*>().size(), widgets);
        QCOMPARE(heard, QList<DocumentModel::Changes>{DocumentModel::ContentChanged});
        doc->GetPageBoxes(media, crop, 500);
        QCOMPARE(double(media.top), 500.0);
        QCOMPARE(double(crop.left), 50.0);
        // The layout measures the page by its new crop box.
        QCOMPARE(doc->PageWidth(500), 300.0);
        QCOMPARE(doc->PageHeight(500), 400.0);
        QCOMPARE(doc->findChildren<PageWidget*>().size(), widgets);

        const QString saved = dir_.filePath("boxed.pdf");
        QVERIFY(tab.Save(saved, nullptr, false));
        FPDF_DOCUMENT file = FPDF_LoadDocument(saved.toLocal8Bit().constData(), nullptr);
        QVERIFY(file);
        CPDF_Array* cropBox = CPDFDocumentFromFPDFDocument(file)->GetPage(500)->GetArrayBy("CropBox");
        const CFX_FloatRect savedCrop = cropBox ? cropBox->GetRect() : CFX_FloatRect();
        FPDF_PAGE page = FPDF_LoadPage(file, 500);
        const double savedWidth = page ? FPDF_GetPageWidth(page) : 0;
        if (page)
            FPDF_ClosePage(page);
        FPDF_CloseDocument(file);
        QCOMPARE(double(savedCrop.top), 450.0);
        QCOMPARE(savedWidth, 300.0);
    }
};

QTEST_MAIN(TestRotateAllPages)
#include "tst_rotateallpages.moc"
