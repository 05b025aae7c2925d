// The editing overlays of a page view in a real window: one picture of a page showing a
// selection frame with grips, the node squares of a path, a highlighted link, a form-field frame
// with its name tag, a hovered comment, the grid and a rubber band, read back from the screen and
// checked by colour at the place of each overlay. The picture is kept in PARDEEL_SCREENSHOT_DIR.
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapepath.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

// Page 612 x 792 (widget pixels at zoom 1 have y = 792 - page y): a red open path through
// (60, 560), (160, 620), (240, 560); a grey image over 320..400 x 560..640; a link over
// 60..240 x 400..450; a text field "customer" over 320..520 x 400..440; a square comment over
// 60..240 x 200..300.
bool WriteOverlayPdf(const QString& path) {
    FixturePage page;
    page.text = "Overlays";
    page.extra = "/Annots [1000 0 R 1001 0 R 1002 0 R] /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 1004 0 R "
                 ">> >> /Contents [11 0 R 1003 0 R]";
    const QByteArray drawing = "q 1 0 0 RG 2 w 60 560 m 160 620 l 240 560 l S Q q 80 0 0 80 320 560 cm /Im1 Do Q";
    return WriteFixturePdf(
        path, {page}, "/AcroForm << /Fields [1001 0 R] >>",
        {"<< /Type /Annot /Subtype /Link /Rect [60 400 240 450] /Border [0 0 0] "
         "/A << /S /URI /URI (https://example.org/) >> >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (customer) /Rect [320 400 520 440] /F 4 /P 10 0 R >>",
         "<< /Type /Annot /Subtype /Square /Rect [60 200 240 300] /C [1 0 0] /F 4 /T (Reviewer) >>",
         "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         "/Length 4 >>\nstream\n\x90\xa0\xa0\x90\nendstream"});
}

// The page view with the two pieces of state no mouse script can set together with the others:
// node editing on a selected path while another shape is active, and a rubber band in progress.
class OverlayPage : public DocPage {
public:
    using DocPage::DocPage;
    void ShowNodes() { nodeEditing = true; }
    void ShowRubberBand(const QRect& band) {
        dragging = true;
        rubberBand = band;
    }
};

int CountNear(const QImage& image, const QRect& area, QColor colour, int tolerance) {
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance &&
                     qAbs(c.blue() - colour.blue()) <= tolerance;
        }
    return count;
}

int IndexWhere(DocPage* page, bool (*what)(PDFShape*)) {
    for (int i = 0; i < page->Model().PageObjects().shapes.size(); ++i)
        if (what(page->Model().PageObjects().shapes[i]))
            return i;
    return -1;
}

}  // namespace

class TestOverlays : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture;

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "needs a real window (run under xvfb-run)");
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        fixture = tmp.filePath("overlays.pdf");
        QVERIFY(WriteOverlayPdf(fixture));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void everyOverlayInOnePicture() {
        TestScrollArea area;
        area.resize(760, 900);
        QPDFDocument* doc = NewControllerIn(&area);
        doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new OverlayPage(c); });
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(doc->LoadPDF(fixture, ""), 0);
        doc->SetZoomPercent(100);
        doc->SetHighlightFieldsFlag(true);
        auto* page = static_cast<OverlayPage*>(doc->GetPageWidget(0));
        QVERIFY(page);
        page->LoadShapes();
        page->ViewSettings().SetMouseMoveTime(0);
        page->SetEditMode(EditAllObjects, false);
        page->Model().EnsureObjects();

        const int path = IndexWhere(page, [](PDFShape* s) { return s->IsPath(); });
        const int image = IndexWhere(page, [](PDFShape* s) { return s->IsImage(); });
        const int comment = IndexWhere(page, [](PDFShape* s) { return s->IsMarkup(); });
        const int field = IndexWhere(page, [](PDFShape* s) { return s->IsFormField(); });
        QVERIFY(path >= 0 && image >= 0 && comment >= 0 && field >= 0);
        // The path, then the image with Ctrl: both selected, the image active.
        const QPoint onPath(110, 792 - 590);
        QCOMPARE(page->ShapeIndexAt(onPath), path);
        SendMouse(page, QEvent::MouseButtonPress, onPath, Qt::LeftButton);
        SendMouse(page, QEvent::MouseButtonRelease, onPath, Qt::NoButton);
        SendMouse(page, QEvent::MouseButtonPress, QPoint(360, 792 - 600), Qt::LeftButton, Qt::ControlModifier);
        SendMouse(page, QEvent::MouseButtonRelease, QPoint(360, 792 - 600), Qt::NoButton, Qt::ControlModifier);
        int active = -1;
        QCOMPARE((page->GetActiveShape(active), active), image);
        QVERIFY(page->Model().PageObjects().shapes[path]->IsSelected());
        page->ShowNodes();
        page->SetHoveredComment(comment);
        page->ViewSettings().SetGrid({100, 100, 1, 0, 0, 1, QColor(0, 170, 0), true});
        const QRect band(320, 480, 200, 120);
        page->ShowRubberBand(band);

        doc->GoToPage(0, false);
        page->repaint();
        QTest::qWait(100);
        const QPoint corner = page->mapTo(&area, QPoint(0, 0));
        const QImage shot =
            area.screen()->grabWindow(area.winId(), corner.x(), corner.y(), page->width(), page->height()).toImage();
        QVERIFY(!shot.isNull());
        const QString kept = qEnvironmentVariable("PARDEEL_SCREENSHOT_DIR");
        if (!kept.isEmpty()) {
            QDir().mkpath(kept);
            QVERIFY(shot.save(kept + "/overlays.png"));
        }

        const QColor blue(0, 0, 255), black(0, 0, 0), white(255, 255, 255), hover(65, 139, 212), grid(0, 170, 0);
        // The link filled with the highlight colour (#ffe00f at 100 of 255 over white).
        const QColor link(255, 243, 161);
        struct Check {
            const char* what;
            QRect area;
            QColor colour;
            int tolerance;
            int atLeast;
        };
        PDFShape* imageShape = page->Model().PageObjects().shapes[image];
        int grabbedNode = -1;
        const QList<QRect> nodes =
            static_cast<PdfShapePath*>(page->Model().PageObjects().shapes[path])->GetNodeRects(&grabbedNode);
        QCOMPARE(nodes.size(), 3);
        const QRect fieldRect(320, 352, 200, 40);
        const QList<Check> checks{
            // A dotted frame on each selected shape, inset 2 pixels in its screen rectangle.
            {"selection frame of the active image", imageShape->GetRect().adjusted(1, 1, -1, -1), blue, 40,
             40},
            {"selection frame of the selected path",
             page->Model().PageObjects().shapes[path]->GetRect().adjusted(1, 1, -1, -1), blue, 40, 40},
            // Solid grip squares: far more blue in a grip than a dotted line through it gives.
            {"right grip of the active image", imageShape->GetGripRectRight().adjusted(0, 0, 1, 1), blue, 40,
             2 * imageShape->GetGripRectRight().width()},
            {"top-left grip of the active image", imageShape->GetGripRectTopLeft().adjusted(0, 0, 1, 1), blue,
             40, 2 * imageShape->GetGripRectTopLeft().width()},
            {"first node square of the path", nodes[0].adjusted(1, 1, 0, 0), black, 40, nodes[0].width()},
            {"middle node square of the path", nodes[1].adjusted(1, 1, 0, 0), black, 40, nodes[1].width()},
            {"last node square of the path", nodes[2].adjusted(1, 1, 0, 0), black, 40, nodes[2].width()},
            {"link highlight", QRect(70, 350, 20, 30), link, 14, 400},
            {"form-field frame (left edge)", QRect(319, 355, 3, 34), black, 40, 25},
            {"form-field frame (top edge)", QRect(330, 351, 40, 3), black, 40, 30},
            {"name tag of the field", QRect(fieldRect.center() - QPoint(20, 6), QSize(40, 12)), black, 40,
             40},
            {"name on the tag", QRect(fieldRect.center() - QPoint(20, 6), QSize(40, 12)), white, 40, 10},
            {"hovered comment's band",
             page->Model().PageObjects().shapes[comment]->GetRect().adjusted(0, 0, 0, -30), hover, 12, 40},
            {"hovered comment's grips",
             page->Model().PageObjects().shapes[comment]->GetGripRectBottom().adjusted(1, 1, 0, 0), black, 40,
             6},
            {"vertical grid line", QRect(496, 650, 8, 100), grid, 30, 100},
            {"horizontal grid line", QRect(540, 696, 50, 8), grid, 30, 50},
            {"rubber band (top edge)", QRect(band.left() + 10, band.top() - 1, 180, 3), blue, 40, 60},
            {"rubber band (right edge)", QRect(band.right() - 1, band.top() + 10, 3, 100), blue, 40, 30},
        };
        QStringList failures;
        for (const Check& c : checks) {
            const int found = CountNear(shot, c.area, c.colour, c.tolerance);
            if (found < c.atLeast)
                failures << QString("%1: %2 pixels of %3 in (%4,%5 %6x%7), expected at least %8")
                                .arg(c.what)
                                .arg(found)
                                .arg(c.colour.name())
                                .arg(c.area.x())
                                .arg(c.area.y())
                                .arg(c.area.width())
                                .arg(c.area.height())
                                .arg(c.atLeast);
        }
        // A bare stretch of page between the grid lines shows none of the overlay colours.
        const QRect bare(520, 620, 60, 50);
        for (const QColor& colour : {blue, black, hover, grid, link})
            if (CountNear(shot, bare, colour, 20) > 0)
                failures << QString("bare page shows %1").arg(colour.name());
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }
};

QTEST_MAIN(TestOverlays)
#include "gui_overlays.moc"
