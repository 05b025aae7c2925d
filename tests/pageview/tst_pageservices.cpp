// The page view's side of the controller's page services: decorations replaced without a
// second copy and removed through the page's shapes, printing onto a device, the visible part of
// the page, annotations found by object number, text blocks switched from the controller, and
// the mouse state dropped by a reset.
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/testfonts.h"
#include "document/editmode.h"
#include "model/watermarkoptions.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "pageobjectfixture.h"
#include "shapes/pdfshape.h"

namespace {

int CountDecorations(CPDF_Page* page, int kind) {
    int count = 0;
    if (!page)
        return count;
    if (!page->IsParsed())
        page->ParseContent();
    for (const auto& object : *page->GetPageObjectList())
        if (object->IsForm() && static_cast<CPDF_FormObject*>(object.get())->GetDecorationKind() == kind)
            ++count;
    return count;
}


}  // namespace

class PageServicesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString fixture;

private slots:
    void initTestCase() {
        fixture = dir.filePath("objects.pdf");
        QVERIFY(StartObjectTests(fixture));
    }

    void watermarkReplacedNotDuplicated() {
        ObjectView view;
        QList<sys_font_list_t> fonts = LiberationSansFonts();
        view.doc->SetFontList(&fonts);
        DocPage* page = view.Open(fixture, EditAllObjects);
        QVERIFY(page);
        const int objectsBefore = page->Model().PageObjects().shapes.size();
        WatermarkOptions w;
        w.text = QStringLiteral("DRAFT");
        w.fontName = QStringLiteral("Liberation Sans");
        QVERIFY(view.doc->CreateWatermark({0}, w, -1, nullptr, nullptr));
        QCOMPARE(CountDecorations(page->GetEnginePage(), 2), 1);
        QVERIFY(page->Model().HasDecoration(2));
        QVERIFY(!page->Model().HasDecoration(3));
        // Applied again to the page, the watermark there is replaced, not doubled.
        QVERIFY(view.doc->CreateWatermark({0}, w, 0, nullptr, nullptr));
        QCOMPARE(CountDecorations(page->GetEnginePage(), 2), 1);
        // Removal goes through the page's shapes: the decoration goes, the page's objects stay
        // selectable.
        QVERIFY(!page->RemoveDecorations(-1, QString(), 3));
        QVERIFY(page->RemoveDecorations(-1, QString(), 2));
        QCOMPARE(CountDecorations(page->GetEnginePage(), 2), 0);
        QVERIFY(!page->Model().HasDecoration(2));
        QVERIFY(!page->RemoveDecorations(-1, QString(), 2));
        page->Model().EnsureObjects();
        QCOMPARE(page->Model().PageObjects().shapes.size(), objectsBefore);
        QVERIFY(page->IsModified(false));
    }

    void renderToDeviceAndVisibleRect() {
        ObjectView view;
        QVERIFY(view.Open(fixture, EditHand));
        QImage image(612, 792, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        int index = 0;
        QVERIFY(view.doc->PrintPageToDevice(&painter, index, QRect(0, 0, 612, 792), false, true));
        painter.end();
        // The blue rectangle of the page (200..280 x 500..560 in page space) lands at y 232..292.
        const QColor inside = image.pixelColor(240, 262);
        QVERIFY2(inside.blue() > 200 && inside.red() < 80, qPrintable(inside.name()));
        QCOMPARE(image.pixelColor(100, 600), QColor(Qt::white));
        // A painter that is not active prints nothing.
        QPainter idle;
        QVERIFY(!view.doc->PrintPageToDevice(&idle, index, QRect(0, 0, 612, 792), false, true));
        // The part of the page the view shows, in page units at this zoom.
        const QRect shown = view.doc->GetCurrentPageRect();
        QVERIFY(!shown.isEmpty());
        QVERIFY(QRect(0, 0, 613, 793).contains(shown));
    }

    void findAnnotationByObjectNumber() {
        ObjectView view;
        DocPage* page = view.Open(fixture, EditHand);
        QVERIFY(page);
        const int pageObjNum = int(page->GetEnginePage()->GetPageDict()->GetObjNum());
        PDFShape* line = view.doc->FindAnnotation(1000, pageObjNum);
        QVERIFY(line);
        QVERIFY(line->IsAnnotation());
        QVERIFY(!view.doc->FindAnnotation(999, pageObjNum));
        QVERIFY(!view.doc->FindAnnotation(1000, pageObjNum + 100));
        QVERIFY(!page->FindShapeByObjNum(0));
    }

    void textBlocksFollowTheController() {
        ObjectView view;
        DocPage* page = view.Open(fixture, EditText);
        QVERIFY(page);
        auto blocks = [page] {
            int n = 0;
            for (PDFShape* shape : page->Model().PageObjects().shapes)
                n += shape->IsTextBlock() ? 1 : 0;
            return n;
        };
        view.doc->SetEditTextElementsAsBlocks(true);
        page->Model().EnsureObjects();
        QVERIFY(page->TakenViewSettings().editTextAsBlocks);
        // Off: the page edits single text objects; its blocks are built again loosely.
        view.doc->SetEditTextElementsAsBlocks(false);
        QVERIFY(!page->TakenViewSettings().editTextAsBlocks);
        view.doc->SetEditTextElementsAsBlocks(true);
        QVERIFY(page->TakenViewSettings().editTextAsBlocks);
        QVERIFY(blocks() > 0);
    }

    void resetDropsADragInProgress() {
        ObjectView view;
        DocPage* page = view.Open(fixture, EditAllObjects);
        QVERIFY(page);
        // A press on the rectangle and a move start a drag; a reset ends it, so the release that
        // follows (after a dialog, say) moves nothing.
        const QPoint from(240, 262), to(340, 362);
        SendMouse(page, QEvent::MouseButtonPress, from, Qt::LeftButton);
        SendMouse(page, QEvent::MouseMove, from + QPoint(20, 20), Qt::LeftButton);
        view.doc->ResetInteractionState();
        SendMouse(page, QEvent::MouseMove, to, Qt::LeftButton);
        int index = -1;
        PDFShape* active = page->GetActiveShape(index);
        const QRectF before = active ? page->GetShapeRect(active) : QRectF();
        SendMouse(page, QEvent::MouseMove, to + QPoint(30, 30), Qt::LeftButton);
        if (active)
            QCOMPARE(page->GetShapeRect(active), before);
        SendMouse(page, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
};

QTEST_MAIN(PageServicesTest)
#include "tst_pageservices.moc"
