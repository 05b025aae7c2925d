// The document's view settings: one record the controller writes and every page reads, pages
// made before and after a change alike, and a page made without a controller keeping its own.
#include <QTemporaryDir>
#include <QTest>

#include "controllerfixtures.h"
#include "productpage.h"
#include "document/documentviewsettings.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"

class TestViewSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString base;  // 10 pages

private slots:
    void initTestCase() {
        InstallProbedPages();
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        base = dir.filePath("ten.pdf");
        QVERIFY(WriteFixturePdf(base, NumberedPages(10)));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // The settings reach the pages that exist and the pages made later, which the controller
    // hands nothing: they read the record.
    void pagesBeforeAndAfterReadOneRecord() {
        TestScrollArea area;
        area.resize(800, 600);
        auto* doc = new QPDFDocument(nullptr, false, false, 72);
        doc->SetScrollArea(&area);
        area.setWidget(doc);
        QCOMPARE(doc->LoadPDF(base, ""), 0);
        auto* first = qobject_cast<DocPage*>(doc->GetPageWidget(0));
        QVERIFY(first);
        const QList<PageWidget*> made = doc->findChildren<PageWidget*>();
        doc->ShowGrid(true);
        doc->SetMouseMoveTime(7);
        doc->SetReplaceColors(Qt::black, Qt::white, true);
        doc->SetDisplayFlags(1, 2, 3);
        doc->HighlightFields();
        doc->SetEditTextElementsAsBlocks(false);
        doc->SetAntialiasing(false, true, false);
        auto* last = qobject_cast<DocPage*>(doc->GetPageWidget(9));
        QVERIFY(last);
        QVERIFY2(!made.contains(last), "page 9 is made after the settings changed");
        for (DocPage* page : {first, last}) {
            QCOMPARE(&page->ViewSettings(), &doc->ViewSettings());
            QVERIFY(page->GridShown());
            QCOMPARE(page->MouseMoveTime(), 7);
            QVERIFY(page->ReplacesColours());
            QCOMPARE(page->PaperColor(), QColor(Qt::black));
            QCOMPARE(int(page->DisplayFlags()[2]), 3);
            QVERIFY(page->FieldsHighlighted());
            QVERIFY(!page->IsEditTextAsBlocks());
        }
        // A change after both pages exist reaches both at once.
        doc->ShowGrid(false);
        doc->RemoveFieldHighlight();
        for (DocPage* page : {first, last}) {
            QVERIFY(!page->GridShown());
            QVERIFY(!page->FieldsHighlighted());
        }
        QVERIFY(!doc->ViewSettings().AntialiasText() && doc->ViewSettings().AntialiasImages());
    }

    // A page of its own (no controller) keeps its defaults until its own record says otherwise,
    // and no other page's record reaches it.
    void pageWithoutController() {
        TestScrollArea area;
        auto* doc = new QPDFDocument(nullptr, false, false, 72);
        area.setWidget(doc);
        PageWidgetContext context;
        DocPage page(context);
        QVERIFY(&page.ViewSettings() != &doc->ViewSettings());
        QCOMPARE(page.MouseMoveTime(), 100);
        doc->SetMouseMoveTime(3);
        QCOMPARE(page.MouseMoveTime(), 100);
        page.ViewSettings().SetMouseMoveTime(0);
        QCOMPARE(page.MouseMoveTime(), 0);
        QVERIFY(!page.GridShown());
        page.ViewSettings().SetGrid({20, 20, 1, 0, 0, 1, QColor(Qt::red), true});
        QVERIFY(page.GridShown());
        QCOMPARE(page.GridSpacingX(), 20.0);
    }
};

QTEST_MAIN(TestViewSettings)
#include "tst_viewsettings.moc"
