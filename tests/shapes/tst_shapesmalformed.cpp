// Malformed page content made into shapes: every slot of every shape runs without a crash or a
// sanitizer report, and undecodable images come back null with nothing written.
#include <QtTest>

#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapefixtures.h"
#include "shapes/pdfshapecontainer.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapepath.h"
#include "shapes/pdfshapetext.h"

using namespace shapetest;

namespace {

// Runs every slot of a shape once.
void Exercise(PDFShape* shape, CPDF_Document* doc) {
    // The calls run one after another on the same shape, so each later slot works on the geometry,
    // zoom and rotation the earlier ones left behind. Return values are ignored: only surviving
    // the call counts.
    shape->UpdateBounds();
    shape->SetZoom(2.5);
    shape->SetRotation(1);
    shape->HitTest(shape->GetRect().center());
    shape->GetRects();
    shape->MoveByPageDelta(QPointF(3, 4));
    shape->MoveTo(QPointF(10, 10));
    shape->MoveByScreenDelta(QPointF(shape->GetRect().topLeft()) + QPointF(5, 5));
    // The factor is applied to the current width, so the row with a zero-size placement passes 0 *
    // 1.2 = 0 here, and the height below follows the same pattern.
    shape->SetWidth(shape->GetRectF().width() * 1.2);
    shape->SetHeight(shape->GetRectF().height() * 0.8);
    // The target grows by 20 to the right and 10 downward, so even a rectangle of zero size gives
    // a target with some area.
    shape->FitToRect(QRectF(shape->GetRect()).adjusted(0, 0, 20, 10));
    shape->Rotate(33);
    shape->Scale(1.1, 0.9);
    shape->SetMatrix(1, 0, 0, 1, 5, 5);
    // Both flags start with a definite value, since a shape may leave its output arguments
    // unwritten.
    bool fill = false, stroke = false;
    shape->GetFillStroke(fill, stroke);
    shape->GetFillColor();
    shape->SetOpacity(0.5);
    shape->SetLineWidth(2);
    shape->SetTextSpacing(1, 1);
    shape->SetFontSize(9);
    shape->SetTextColors(Qt::red, Qt::blue);
    shape->SetPathColors(Qt::red, Qt::blue);
    shape->ConvertToGray(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY).get());
    shape->GetText();
    shape->GetTypeMask();
    shape->GetLayerObjNum();
    shape->GetLayerKind();
    shape->GetRichText();
    shape->GetGripRectLeft();
    // The casts pick out slots that only one kind of shape has. A cast that does not fit gives
    // null and the block is skipped.
    if (auto* path = dynamic_cast<PdfShapePath*>(shape)) {
        // Grabbing comes first because the next two calls act on the grabbed node. Nothing
        // guarantees a node at (0, 0), so they may also run with none grabbed.
        path->HitNode(QPoint(0, 0), true);
        path->MoveGrabbedNode(QPointF(1, 1));
        path->DeleteGrabbedNode();
    }
    if (auto* image = dynamic_cast<PdfShapeImage*>(shape)) {
        bool isMask = false;
        image->GetImage(&isMask);
        image->ConvertImage(1);
        OptimizeOptions options;
        // Colour and mono are both requested, so the options rule out neither kind of image.
        options.optimiseColour = options.optimiseMono = true;
        image->OptimizeImage(options, doc, QImage(), false);
    }
    if (auto* text = dynamic_cast<PdfShapeText*>(shape)) {
        // Characters are collected before the slots that add spaces, reflow and change the line
        // height.
        text->CollectChars(nullptr, true);
        text->InsertMissingSpaces();
        text->ReflowChars(1.2);
        text->ChangeLineHeight(2);
        text->GetFontDisplayName();
    }
    if (auto* container = dynamic_cast<PDFShape_Container*>(shape)) {
        container->LoadChildren();
        // Children are loaded above and then walked recursively. There is no depth limit here, so
        // the walk ends only where a container stops yielding children, which matters for the form
        // nested in itself.
        for (int i = 0; i < container->GetChildCount(); ++i) {
            // The pointer owns the child for one pass, so the child is gone before its container.
            // A null child is tolerated and skipped.
            std::unique_ptr<PDFShape> child(container->CreateChildShape(i));
            if (child)
                Exercise(child.get(), doc);
        }
        container->GetCompoundSettings();
    }
}

}  // namespace

class TestShapesMalformed : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the engine is ready before a document is
    // opened.
    void initTestCase() { FPDF_InitLibrary(); }

    void everySlotSurvives_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("resources");
        // The extra objects are numbered from 5 in list order, which is why the resources below
        // refer to 5 0 R and 6 0 R.
        QTest::addColumn<QList<QByteArray>>("extra");
        // The header promises 8 * 8 * 3 = 192 bytes of pixels, but the data is not a valid deflate
        // stream.
        QTest::newRow("undecodable image")
            << QByteArray("q 50 0 0 50 10 10 cm /Im0 Do Q") << QByteArray("<< /XObject << /Im0 5 0 R >> >>")
            << QList<QByteArray>{Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                                        "/BitsPerComponent 8 /Filter /FlateDecode",
                                        "garbage")};
        // Each side fits a signed 32-bit integer, but their product, 4e18 bytes at one byte per
        // pixel, does not. The stream holds a single byte.
        QTest::newRow("huge image size")
            << QByteArray("q 50 0 0 50 10 10 cm /Im0 Do Q") << QByteArray("<< /XObject << /Im0 5 0 R >> >>")
            << QList<QByteArray>{Stream("/Type /XObject /Subtype /Image /Width 2000000000 /Height 2000000000 "
                                        "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                        "x")};
        // The pixel data is complete here. Only the matrix is degenerate: all four scale terms are
        // 0, so it has no inverse.
        QTest::newRow("image with zero size placement")
            << QByteArray("q 0 0 0 0 10 10 cm /Im0 Do Q") << QByteArray("<< /XObject << /Im0 5 0 R >> >>")
            << QList<QByteArray>{Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8",
                                        "x")};
        // /F9 is not in the resources at all, while /F0 exists without a /BaseFont and is used at
        // size 0.
        QTest::newRow("font without a face or dictionary")
            << QByteArray("BT /F9 12 Tf 10 10 Td (abc) Tj ET BT /F0 0 Tf (x) Tj ET")
            << QByteArray("<< /Font << /F0 5 0 R >> >>") << QList<QByteArray>{"<< /Type /Font /Subtype /Type1 >>"};
        // /m0 has no /OCGs entry. The array of /m1 mixes a reference to object 7, which is a
        // string, with a null and a number.
        QTest::newRow("membership naming no group")
            << QByteArray("/OC /m0 BDC 0 0 m 10 10 l S EMC /OC /m1 BDC 0 0 m 10 10 l S EMC")
            << QByteArray("<< /Properties << /m0 5 0 R /m1 6 0 R >> >>")
            << QList<QByteArray>{"<< /Type /OCMD >>", "<< /Type /OCMD /OCGs [7 0 R null 42] >>", "(not a group)"};
        // The form's own resources name the form again as /Fm0. Its /PieceInfo entry is a plain
        // number where a dictionary would normally stand.
        QTest::newRow("form without bbox, nested in itself")
            << QByteArray("/Fm0 Do") << QByteArray("<< /XObject << /Fm0 5 0 R >> >>")
            << QList<QByteArray>{Stream("/Type /XObject /Subtype /Form /Resources << /XObject << /Fm0 5 0 R >> >> "
                                        "/PieceInfo << /ADBE_CompoundType 3 >>",
                                        "0 0 10 10 re f /Fm0 Do")};
        // These are a lone point stroked, a closed single point filled, a rectangle ended without
        // painting, and lines of zero length.
        QTest::newRow("degenerate paths") << QByteArray("0 0 m S 5 5 m h f 1 1 1 1 re n 3 3 m 3 3 l 3 3 l S")
                                          << QByteArray("<< >>") << QList<QByteArray>{};
        // The sh operator paints the current clip area, and with no clip set there is no path to
        // take bounds from. The shading also lacks a /Function.
        QTest::newRow("shading without clip") << QByteArray("/Sh0 sh")
                                              << QByteArray("<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace "
                                                            "/DeviceRGB /Coords [0 0 1 0] >> >> >>")
                                              << QList<QByteArray>{};
    }
    void everySlotSurvives() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, resources);
        QFETCH(QList<QByteArray>, extra);
        LoadedDoc pdf(OnePage(content, resources, extra));
        QVERIFY(pdf.LoadPage());
        // The shapes receive the address of this box, so it is declared outside the loop and
        // outlives them.
        const CFX_FloatRect box(0, 0, 200, 200);
        for (int i = 0; i < pdf.page->CountObjects(); ++i) {
            std::unique_ptr<PDFShape> shape(
                CreatePageObjectShape(pdf.page->GetObjectAt(i), &box, 1, 1.0, 0));
            // Malformed content must still yield a shape; a null one fails the row before Exercise
            // would dereference it.
            QVERIFY(shape);
            Exercise(shape.get(), pdf.doc());
        }
    }

    void undecodableImageWritesNothing() {
        LoadedDoc pdf(OnePage("q 50 0 0 50 10 10 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                              {Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                                      "/BitsPerComponent 8 /Filter /DCTDecode",
                                      "not a jpeg")}));
        QVERIFY(pdf.LoadPage());
        const CFX_FloatRect box(0, 0, 200, 200);
        PdfShapeImage shape(pdf.FirstOf(CPDF_PageObject::IMAGE), &box, 0, 1.0, 0);
        // The mask flag is optional: null is passed here, while Exercise passes a real variable.
        QVERIFY(shape.GetImage(nullptr).isNull());
        shape.ConvertImage(2);
        OptimizeOptions options;
        options.optimiseColour = true;
        QVERIFY(!shape.OptimizeImage(options, pdf.doc(), QImage(), false));
        // An unchanged filter and object number 5, the first extra object, show that neither
        // ConvertImage nor OptimizeImage replaced the stream.
        QCOMPARE(QByteArray(shape.GetImageFilter().toLatin1()), QByteArray("DCTDecode"));
        QCOMPARE(shape.GetObjNum(), 5u);
    }
};

QTEST_MAIN(TestShapesMalformed)
#include "tst_shapesmalformed.moc"
