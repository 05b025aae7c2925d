// Image, path and shading shapes: resizing directly or through the matrix, node editing, turns,
// paint modes, and the image's pixels out and back in with the compression each size gets.
#include <QtTest>

#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_stream.h"
#include "shapefixtures.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapepath.h"
#include "shapes/pdfshapeshading.h"

using namespace shapetest;

namespace {

// Page box used by the tests whose content fits it. With its origin at 0, 0 and a height of 200,
// zoom 1 and no rotation put page point (x, y) at screen point (x, 200 - y); the expected screen
// coordinates below rest on that.
const CFX_FloatRect kBox(0, 0, 200, 200);

// Builds one open subpath: the first point starts it and the others are joined by lines. A fill of
// 0 gives a path that is only stroked, any other value one that is only filled. The caller owns
// the result, and the tests hand its raw pointer to a shape, so the path must outlive that shape.
std::unique_ptr<CPDF_PathObject> MakePath(const QVector<QPointF>& points, const CFX_Matrix& matrix, int fill) {
    auto path = std::make_unique<CPDF_PathObject>();
    path->DefaultStates();
    for (int i = 0; i < points.size(); ++i)
        path->m_Path.AppendPoint(float(points[i].x()), float(points[i].y()), i == 0 ? FXPT_MOVETO : FXPT_LINETO);
    path->m_Matrix = matrix;
    path->m_FillType = fill;
    path->m_bStroke = fill == 0;
    // Comes last because the bounds depend on the points, the matrix and whether the path is
    // stroked.
    path->CalcBoundingBox();
    return path;
}

// A page with one image placed at 20, 30 sized 100 x 50.
QByteArray ImagePage(const QByteArray& imageDict, const QByteArray& data, const QList<QByteArray>& extra = {}) {
    // The resources name the image as object 5, so its stream has to stay first in the list.
    // Entries in extra follow from object 6, which is how a test can refer to a soft mask as 6 0
    // R.
    return OnePage("q 100 0 0 50 20 30 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                   QList<QByteArray>{Stream("/Type /XObject /Subtype /Image " + imageDict, data)} + extra);
}

// Asks the image object for its current image on each call, so after a replacement this gives the
// filter of the new stream. An image stored without compression gives an empty name.
CFX_ByteString FilterOf(PdfShapeImage& shape) {
    return shape.GetImageObject()->m_pImage->GetFilterName();
}

// Squares of 4 pixels, blue at the origin: pixel (1, 1) gives 0 + 0, even, so blue, and pixel (5,
// 1) gives 1 + 0, odd, so red. The pattern is painted in ARGB32 and converted at the end, so every
// format starts from the same colours.
QImage Checker(int w, int h, QImage::Format format) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(200, 30, 40) : qRgb(20, 60, 220));
    return image.convertToFormat(format);
}

// Squares of 3 pixels, white at the origin. In a Mono image setPixel takes an index into the
// colour table, not a colour: here 0 is white and 1 is black, so pixel (3, 0) is black.
QImage MonoChecker(int w, int h) {
    QImage image(w, h, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ((x / 3 + y / 3) % 2) ? 1 : 0);
    return image;
}

}  // namespace

// Each test makes a page object, by hand or from a small PDF built in memory, wraps it in a shape,
// edits through the shape and then checks both the shape's view rectangles and the object
// underneath. Qt Test runs a function ending in _data first and then the test of the same name
// once for each row. Shapes are declared after the path or document they work on, so they are
// destroyed before it.
class TestPageObjectShapes : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, so the library is set up before a test
    // creates page objects or loads a document.
    void initTestCase() { FPDF_InitLibrary(); }

    void pathFitsDirectlyOrByMatrix_data() {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("direct");
        QTest::newRow("unrotated: points scaled") << 0 << true;
        QTest::newRow("rotated: matrix scaled") << 1 << false;
    }
    void pathFitsDirectlyOrByMatrix() {
        QFETCH(int, rotation);
        QFETCH(bool, direct);
        // A path drawn in a top-down system: (1 0 0 -1 0 200).
        auto path = MakePath({{20, 20}, {60, 20}, {60, 80}}, CFX_Matrix(1, 0, 0, -1, 0, 200), 1);
        // The matrix turns y over, so the path covers x 20 to 60 and y 120 to 180 on the page.
        // Unrotated, that is x 20 to 60 and y 20 to 80 in the view.
        PdfShapePath shape(path.get(), &kBox, 0, 1.0, rotation);
        const QRectF before = shape.GetRectF();
        const QRect screen = shape.GetRect();
        // Drag the right (rotation 0) or bottom grip: twice as wide along view x.
        QRectF target(screen);
        // The target doubles the screen rectangle, grip margin included, while only the geometry
        // is expected to double. The last check allows for that difference.
        target.setWidth(screen.width() * 2);
        shape.FitToRect(target);
        QCOMPARE(path->m_Matrix.d, direct ? -1.f : path->m_Matrix.d);
        // Unrotated, a and d must both be untouched, because the points took the scale. Rotated,
        // at least one of them must have changed.
        QCOMPARE(path->m_Matrix.a == 1 && path->m_Matrix.d == -1, direct);
        QCOMPARE(shape.GetRectF().left(), before.left());
        QCOMPARE(shape.GetRectF().top(), before.top());
        // The geometry takes the whole scale; the grip margin stays.
        QVERIFY(qAbs(shape.GetRectF().width() - before.width() * 2) < 1e-3);
        // With a margin of 4 pixels on each side, a path 40 wide shows as 48, the target is 96 and
        // the result is 80 + 8 = 88. The miss is the 8 pixels of margin; the other 2 leave room
        // for rounding to whole pixels.
        QVERIFY2(qAbs(shape.GetRect().width() - target.width()) <= 2 * 4 + 2,
                 qPrintable(QStringLiteral("%1 %2 -> %3 (%4)").arg(screen.width()).arg(target.width())
                                .arg(shape.GetRect().width()).arg(shape.GetRectF().width())));
    }

    // The side of a square is twice the grip. The rows pin exact whole-pixel corners, which are
    // not symmetrical about the node: for grip 4 the square runs from 95 to 103 around x = 100.7,
    // and from 46 to 54 around y = 50.2.
    void nodeSquares_data() {
        QTest::addColumn<int>("large");
        QTest::addColumn<QRect>("square");
        QTest::newRow("grip 4") << 0 << QRect(95, 46, 8, 8);
        QTest::newRow("grip 8") << 1 << QRect(90, 42, 16, 16);
    }
    void nodeSquares() {
        QFETCH(int, large);
        QFETCH(QRect, square);
        // Screen point (100.7, 50.2) at zoom 1 on an unrotated 200-point page.
        auto path = MakePath({{100.7, 149.8}, {150, 120}}, CFX_Matrix(), 0);
        PdfShapePath shape(path.get(), &kBox, uchar(large), 1.0, 0);
        // Starts at a value that is neither -1 nor a node index here, so the -1 checked below must
        // have been written by GetNodeRects.
        int grabbed = 5;
        const QList<QRect> nodes = shape.GetNodeRects(&grabbed);
        QCOMPARE(nodes.size(), 2);
        QCOMPARE(nodes.first(), square);
        QCOMPARE(grabbed, -1);
        // Passing true also grabs the node that was hit, which the next GetNodeRects call reports
        // as index 0.
        QVERIFY(shape.HitNode(square.center(), true));
        shape.GetNodeRects(&grabbed);
        QCOMPARE(grabbed, 0);
    }

    void nodeEditing() {
        // In the view the nodes lie at (10, 10), (50, 10) and (50, 50).
        auto path = MakePath({{10, 190}, {50, 190}, {50, 150}}, CFX_Matrix(), 1);
        PdfShapePath shape(path.get(), &kBox, 0, 1.0, 0);
        QCOMPARE(shape.GetPointCount(), 3);
        // Nothing has been grabbed yet, so there is no node to delete and the call must refuse.
        QVERIFY(!shape.DeleteGrabbedNode());
        // Drag the last node 10 pixels right and 5 down: previous minus current is (-10, -5).
        QVERIFY(shape.HitNode(QPoint(50, 50), true));
        shape.MoveGrabbedNode(QPointF(-10, -5));
        // The offset is subtracted in x: 50 - (-10) = 60. Page y grows upwards, so 5 pixels down
        // on the screen lowers it: 150 - 5 = 145.
        QCOMPARE(path->m_Path.GetPointX(2), 60.f);
        QCOMPARE(path->m_Path.GetPointY(2), 145.f);
        int grabbed = -1;
        shape.GetNodeRects(&grabbed);
        // The grab survives the move, so a drag can go on in further steps without another hit
        // test.
        QCOMPARE(grabbed, 2);
        // The shape's rectangle follows the edited node: page y 145 is 200 - 145 = 55 in the view.
        QCOMPARE(shape.GetRectF().bottom(), 55.0);
        // Deleting the start of the subpath makes the next point its start.
        QVERIFY(shape.HitNode(QPoint(10, 10), true));
        QVERIFY(shape.DeleteGrabbedNode());
        QCOMPARE(path->m_Path.GetPointCount(), 2);
        // Only the type bits are compared, since a point's flag can also carry the bit that closes
        // the figure. Without a move at its start the remaining path would not be valid.
        QCOMPARE(path->m_Path.GetFlag(0) & FXPT_TYPE, FXPT_MOVETO);
        QCOMPARE(path->m_Path.GetPointX(0), 50.f);
        QCOMPARE(shape.GetRectF().left(), 50.0);
    }

    // The line runs from (10, 10) to (110, 110) in the view. Point (60, 60) lies on it, while
    // (100, 20) is about 57 pixels away although the frame contains it. For the filled square the
    // interior counts: (90, 30) is 20 pixels from the nearest edge and must still hit.
    void pathHitFollowsTheStroke() {
        auto line = MakePath({{10, 190}, {110, 90}}, CFX_Matrix(), 0);
        PdfShapePath stroked(line.get(), &kBox, 0, 1.0, 0);
        QVERIFY(stroked.HitTest(QPoint(60, 60)));
        QVERIFY(!stroked.HitTest(QPoint(100, 20)));  // inside the frame, far from the line
        auto square = MakePath({{10, 190}, {110, 190}, {110, 90}, {10, 90}}, CFX_Matrix(), 1);
        PdfShapePath filled(square.get(), &kBox, 0, 1.0, 0);
        QVERIFY(filled.HitTest(QPoint(90, 30)));
    }

    void paintModesAndColours() {
        auto path = MakePath({{10, 10}, {50, 10}, {50, 50}}, CFX_Matrix(), 1);
        PdfShapePath shape(path.get(), &kBox, 0, 1.0, 0);
        // Both flags start as the opposite of what is expected, so the check fails unless
        // GetFillStroke writes both.
        bool fill = false, stroke = true;
        shape.GetFillStroke(fill, stroke);
        QVERIFY(fill && !stroke);
        shape.SetPaintMode(1);
        shape.GetFillStroke(fill, stroke);
        QVERIFY(!fill && stroke);
        // Mode 7 must leave the path as mode 1 did, stroked and not filled.
        shape.SetPaintMode(7);
        shape.GetFillStroke(fill, stroke);
        QVERIFY(!fill && stroke);
        shape.SetPathColors(QColor(255, 0, 0), QColor(0, 0, 255));
        QCOMPARE(shape.GetFillColor(), QColor(255, 0, 0));
        QCOMPARE(shape.GetStrokeColor(), QColor(0, 0, 255));
        shape.ConvertToGray(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY).get());
        QCOMPARE(shape.GetFillColor(), QColor(87, 87, 87));  // 11 * 255 / 32 = 87
        shape.SetOpacity(0.5);
        // The setter takes a fraction, while the getter answers on a scale of 255: 0.5 * 255 =
        // 127.5, which comes back as 128.
        QCOMPARE(shape.GetOpacity(false), 128.0);
        shape.SetLineWidth(3);
        QCOMPARE(shape.GetLineWidth(), 3.0);
    }

    // The two kinds of shape turn about different points. The path, 80 x 20 in the view, keeps its
    // top left corner and becomes 80 high; the image, 100 x 50, keeps its centre and becomes 50 x
    // 100.
    void turnsKeepTheirAnchor() {
        auto path = MakePath({{10, 190}, {90, 190}, {90, 170}}, CFX_Matrix(), 1);
        PdfShapePath shape(path.get(), &kBox, 0, 1.0, 0);
        const QPointF topLeft = shape.GetRectF().topLeft();
        shape.Rotate(90);
        QCOMPARE(shape.GetRectF().topLeft(), topLeft);
        QCOMPARE(shape.GetRectF().height(), 80.0);

        LoadedDoc pdf(ImagePage("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\xF0"));
        QVERIFY(pdf.LoadPage());
        PdfShapeImage image(pdf.FirstOf(CPDF_PageObject::IMAGE), &kBox, 0, 1.0, 0);
        const QPointF centre = image.GetRectF().center();
        image.Rotate(90);
        QVERIFY(QLineF(image.GetRectF().center(), centre).length() < 1e-3);
        QVERIFY(qAbs(image.GetRectF().width() - 50) < 1e-3 && qAbs(image.GetRectF().height() - 100) < 1e-3);
    }

    // Covers the four quarter turns of the page. The top left corner is held as seen in the view,
    // so in page space the fixed corner differs from row to row.
    void resizeKeepsTheHeldEdge_data() {
        QTest::addColumn<int>("rotation");
        for (int r = 0; r < 4; ++r)
            QTest::newRow(qPrintable(QString::number(r))) << r;
    }
    void resizeKeepsTheHeldEdge() {
        QFETCH(int, rotation);
        // The image and the shading each sit in their own q and Q pair, so the clip of x 30 to 150
        // and y 30 to 130 applies to the image alone.
        LoadedDoc pdf(OnePage("q 30 30 120 100 re W n 100 0 0 50 20 30 cm /Im0 Do Q q 0 0 60 40 re W n /Sh0 sh Q",
                              "<< /XObject << /Im0 5 0 R >> /Shading << /Sh0 << /ShadingType 2 /ColorSpace "
                              "/DeviceRGB /Coords [0 0 60 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
                              "/C1 [0 0 1] /N 1 >> >> >> >>",
                              {Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8",
                                      "\x80")}));
        QVERIFY(pdf.LoadPage());
        PdfShapeImage image(pdf.FirstOf(CPDF_PageObject::IMAGE), &kBox, 0, 1.0, rotation);
        const QRectF before = image.GetRectF();
        // Copied before resizing, because the clip path belongs to the page object and is changed
        // along with it.
        const CFX_FloatRect clipBefore = image.GetPageObject()->m_ClipPath.GetClipBox();
        image.SetWidth(before.width() * 1.5);
        QCOMPARE(image.GetRectF().topLeft(), before.topLeft());
        QCOMPARE(image.GetRectF().width(), before.width() * 1.5);
        // Width grew and height now shrinks, so both directions of scaling are checked against the
        // same held corner.
        image.SetHeight(before.height() / 2);
        QCOMPARE(image.GetRectF().topLeft(), before.topLeft());
        QCOMPARE(image.GetRectF().height(), before.height() / 2);
        // The clip followed the object: it still covers it.
        const CFX_FloatRect clip = image.GetPageObject()->m_ClipPath.GetClipBox();
        QVERIFY(clip.Width() != clipBefore.Width() || clip.Height() != clipBefore.Height());

        PdfShapeShading shading(pdf.FirstOf(CPDF_PageObject::SHADING), &kBox, 0, 1.0, rotation);
        const QRectF shadingBefore = shading.GetRectF();
        shading.SetWidth(shadingBefore.width() * 2);
        QCOMPARE(shading.GetRectF().topLeft(), shadingBefore.topLeft());
        QCOMPARE(shading.GetRectF().width(), shadingBefore.width() * 2);
        QCOMPARE(shading.GetTypeMask(), 0x60u);
    }

    // Both size and format count: 100 ARGB pixels are stored without a filter and 400 as JPEG, yet
    // 100 mono pixels are still packed losslessly. The empty filter in the first row stands for no
    // compression.
    void setImageCompression_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QByteArray>("filter");
        QTest::newRow("10 x 10 ARGB: uncompressed") << Checker(10, 10, QImage::Format_ARGB32) << QByteArray();
        QTest::newRow("20 x 20 ARGB: JPEG") << Checker(20, 20, QImage::Format_ARGB32) << QByteArray("DCTDecode");
        QTest::newRow("20 x 20 RGB16: JPEG") << Checker(20, 20, QImage::Format_RGB16) << QByteArray("DCTDecode");
        QTest::newRow("10 x 10 Mono: lossless") << MonoChecker(10, 10) << QByteArray("FlateDecode");
    }
    void setImageCompression() {
        QFETCH(QImage, image);
        QFETCH(QByteArray, filter);
        LoadedDoc pdf(ImagePage("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80"));
        QVERIFY(pdf.LoadPage());
        PdfShapeImage shape(pdf.FirstOf(CPDF_PageObject::IMAGE), &kBox, 0, 1.0, 0);
        // Has to be read before SetImage, after which the object shows a different stream.
        const FX_DWORD old = shape.GetObjNum();
        QVERIFY(shape.SetImage(image, false, false, pdf.doc()));
        QCOMPARE(QByteArray(FilterOf(shape).c_str()), filter);
        QCOMPARE(shape.GetPixelSize(), image.size());
        int mask = 0;
        // Reports the stream that was replaced, and -1 for the mask because the old image had
        // none. Taking the numbers also clears them, so the second call below gives -1.
        QCOMPARE(shape.TakeReplacedObjNums(&mask), int(old));
        QCOMPARE(mask, -1);
        QCOMPARE(shape.TakeReplacedObjNums(&mask), -1);
        // The pixels come back (JPEG within its loss).
        const QImage back = shape.GetImage(nullptr);
        QCOMPARE(back.size(), image.size());
        // Pixel (1, 1) lies inside the first square of either pattern, so the expected colour is
        // plain blue or plain white. JPEG does not restore exact values, hence the tolerance of
        // 40.
        const QRgb want = image.pixel(1, 1), got = back.pixel(1, 1);
        QVERIFY2(qAbs(qRed(want) - qRed(got)) < 40 && qAbs(qBlue(want) - qBlue(got)) < 40,
                 qPrintable(QString::number(got, 16)));
    }

    // A refused call must leave no trace: no number to collect, and the object still showing
    // stream 5. The mask pointer may be null when the caller does not need that number.
    void setImageRefusesNull() {
        LoadedDoc pdf(ImagePage("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80"));
        QVERIFY(pdf.LoadPage());
        PdfShapeImage shape(pdf.FirstOf(CPDF_PageObject::IMAGE), &kBox, 0, 1.0, 0);
        QVERIFY(!shape.SetImage(QImage(), false, false, pdf.doc()));
        QCOMPARE(shape.TakeReplacedObjNums(nullptr), -1);
        QCOMPARE(shape.GetObjNum(), 5u);
    }

    void normalisedPlacement_data() {
        QTest::addColumn<QByteArray>("placement");
        QTest::addColumn<bool>("changed");
        QTest::newRow("turned") << QByteArray("0 100 -50 0 300 400") << true;
        QTest::newRow("upright") << QByteArray("50 0 0 100 20 30") << false;
    }
    void normalisedPlacement() {
        QFETCH(QByteArray, placement);
        QFETCH(bool, changed);
        // Larger than the usual box because the turned placement reaches y = 500.
        const CFX_FloatRect page(0, 0, 600, 600);
        LoadedDoc pdf(OnePage("q " + placement + " cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                              {Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8",
                                      "\x80")}));
        QVERIFY(pdf.LoadPage());
        PdfShapeImage shape(pdf.FirstOf(CPDF_PageObject::IMAGE), &page, 0, 1.0, 0);
        const CFX_Matrix before = shape.GetMatrix();
        // Taken before SetImage rewrites the matrix. In the turned row the unit square lands on x
        // 250 to 300 and y 400 to 500, so the upright matrix expected afterwards is 50 0 0 100 250
        // 400: same bounds, no turn.
        const CFX_FloatRect bounds = shape.GetPageObject()->GetBBox();
        QVERIFY(shape.SetImage(Checker(4, 4, QImage::Format_RGB32), false, true, nullptr));
        const CFX_Matrix after = shape.GetMatrix();
        if (changed) {
            QCOMPARE(after.a, float(shape.GetRectF().width()));
            QCOMPARE(after.d, float(shape.GetRectF().height()));
            QCOMPARE(after.b, 0.f);
            QCOMPARE(after.e, bounds.left);
            QCOMPARE(after.f, bounds.bottom);
        } else {
            // An image that is already upright keeps its scale and position.
            QCOMPARE(after.a, before.a);
            QCOMPARE(after.e, before.e);
        }
    }

    void imageFromItsMask() {
        // A 1 x 1 image with a 200 x 100 soft mask hands back the mask.
        QByteArray mask(200 * 100, '\0');
        // The remainder by 200 is the column, so the left half of each row is opaque and the right
        // half transparent. In the Mono result opaque comes back black and transparent white.
        for (int i = 0; i < mask.size(); ++i)
            mask[i] = (i % 200) < 100 ? char(0xFF) : char(0);
        LoadedDoc pdf(ImagePage("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R", "\x80",
                                {Stream("/Type /XObject /Subtype /Image /Width 200 /Height 100 /ColorSpace "
                                        "/DeviceGray /BitsPerComponent 8",
                                        mask)}));
        QVERIFY(pdf.LoadPage());
        PdfShapeImage shape(pdf.FirstOf(CPDF_PageObject::IMAGE), &kBox, 0, 1.0, 0);
        // Starts false, so the true checked below can only come from GetImage.
        bool isMask = false;
        const QImage image = shape.GetImage(&isMask);
        QCOMPARE(image.format(), QImage::Format_Mono);
        QCOMPARE(image.size(), QSize(200, 100));
        QVERIFY(isMask);
        QCOMPARE(qGray(image.pixel(10, 10)), 0);     // painted
        QCOMPARE(qGray(image.pixel(150, 10)), 255);  // not painted
    }

    // The stream claims to be JPEG but holds plain text. Reading gives a null image, optimising
    // fails without replacing anything, and converting leaves the stream with its old filter.
    void undecodableImage() {
        LoadedDoc pdf(ImagePage("/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                "not a jpeg"));
        QVERIFY(pdf.LoadPage());
        PdfShapeImage shape(pdf.FirstOf(CPDF_PageObject::IMAGE), &kBox, 0, 1.0, 0);
        QVERIFY(shape.GetImage(nullptr).isNull());
        OptimizeOptions options;
        options.optimiseColour = true;
        QVERIFY(!shape.OptimizeImage(options, pdf.doc(), QImage(), false));
        QCOMPARE(shape.TakeReplacedObjNums(nullptr), -1);
        shape.ConvertImage(1);
        QCOMPARE(QByteArray(FilterOf(shape).c_str()), QByteArray("DCTDecode"));
    }

    void optimiseDownsamples() {
        // 3000 x 2000 pixels shown 300 x 200 points wide: density 10, target 150 / 72.
        LoadedDoc pdf(OnePage("q 300 0 0 200 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                              {Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8",
                                      "\x80")}));
        QVERIFY(pdf.LoadPage());
        // The image is 300 points wide and would not fit the usual box.
        const CFX_FloatRect page(0, 0, 400, 400);
        PdfShapeImage shape(pdf.FirstOf(CPDF_PageObject::IMAGE), &page, 0, 1.0, 0);
        OptimizeOptions options;
        options.optimiseColour = true;
        options.colourDpi = 150;
        options.colourFormat = 1;
        options.jpegQuality = 60;
        // The pixels come from the image passed in; the stream in the document is only a 1 x 1
        // placeholder.
        QVERIFY(shape.OptimizeImage(options, pdf.doc(), Checker(3000, 2000, QImage::Format_RGB32), false));
        // The scale is (150 / 72) / 10 = 0.20833, so 3000 becomes 625 and 2000 becomes 416.67,
        // rounded to 417.
        QCOMPARE(shape.GetPixelSize(), QSize(625, 417));
        QCOMPARE(QByteArray(FilterOf(shape).c_str()), QByteArray("DCTDecode"));
        QCOMPARE(shape.TakeReplacedObjNums(nullptr), 5);
    }

    // Only the format for the image's own kind matters: an unknown mono format fails a mono image,
    // an unknown colour format a colour one. Size counts too: with mono format 5, 64 x 64 pixels
    // become CCITT but 16 x 8, just 128 pixels, become Flate.
    void optimiseDecidesBeforeReplacing_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("monoFormat");
        QTest::addColumn<int>("colourFormat");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QByteArray>("filter");
        QTest::newRow("mono as CCITT") << MonoChecker(64, 64) << 5 << 1 << true << QByteArray("CCITTFaxDecode");
        QTest::newRow("128 mono pixels: lossless, not raw under CCITT")
            << MonoChecker(16, 8) << 5 << 1 << true << QByteArray("FlateDecode");
        QTest::newRow("mono lossless") << MonoChecker(64, 64) << 0 << 1 << true << QByteArray("FlateDecode");
        QTest::newRow("unknown mono format") << MonoChecker(64, 64) << 9 << 1 << false << QByteArray();
        QTest::newRow("unknown colour format") << Checker(64, 64, QImage::Format_RGB32) << 5 << 4 << false
                                               << QByteArray();
        QTest::newRow("RGB16 widened") << Checker(64, 64, QImage::Format_RGB16) << 5 << 1 << true
                                       << QByteArray("DCTDecode");
    }
    void optimiseDecidesBeforeReplacing() {
        QFETCH(QImage, image);
        QFETCH(int, monoFormat);
        QFETCH(int, colourFormat);
        QFETCH(bool, written);
        QFETCH(QByteArray, filter);
        LoadedDoc pdf(OnePage("q 64 0 0 64 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                              {Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8",
                                      "\x80")}));
        QVERIFY(pdf.LoadPage());
        PdfShapeImage shape(pdf.FirstOf(CPDF_PageObject::IMAGE), &kBox, 0, 1.0, 0);
        OptimizeOptions options;
        options.optimiseColour = options.optimiseMono = true;
        options.monoFormat = monoFormat;
        options.colourFormat = colourFormat;
        // The image has 64 pixels across 64 points, which is exactly 72 per inch, so its size must
        // survive.
        options.monoDpi = options.colourDpi = 72;  // no downsampling here
        QCOMPARE(shape.OptimizeImage(options, pdf.doc(), image, false), written);
        if (!written) {
            // Nothing replaced: the object still shows its old stream.
            QCOMPARE(shape.GetObjNum(), 5u);
            QCOMPARE(shape.TakeReplacedObjNums(nullptr), -1);
            // Still the 1 x 1 placeholder, which shows that the format was rejected before the
            // stream was touched.
            QCOMPARE(shape.GetPixelSize(), QSize(1, 1));
            return;
        }
        QCOMPARE(QByteArray(FilterOf(shape).c_str()), filter);
        const QImage back = shape.GetImage(nullptr);
        QCOMPARE(back.size(), image.size());
        // CCITT and Flate lose nothing, so mono images are compared pixel by pixel, as dark or
        // light. This also catches black and white being swapped. For JPEG only the size is
        // compared.
        if (image.format() == QImage::Format_Mono) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    QCOMPARE(qGray(back.pixel(x, y)) < 128, qGray(image.pixel(x, y)) < 128);
        }
    }

    void convertImage() {
        // One red and one blue pixel. The length is given because the data contains zero bytes,
        // and a plain literal would be cut at the first of them.
        LoadedDoc pdf(ImagePage("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                QByteArray("\xFF\x00\x00\x00\x00\xFF", 6)));
        QVERIFY(pdf.LoadPage());
        PdfShapeImage shape(pdf.FirstOf(CPDF_PageObject::IMAGE), &kBox, 0, 1.0, 0);
        shape.ConvertImage(1);
        CPDF_Dictionary* dict = shape.GetImageObject()->m_pImage->GetDict();
        QCOMPARE(QByteArray(dict->GetStringBy("ColorSpace").c_str()), QByteArray("DeviceGray"));
        const QImage gray = shape.GetImage(nullptr);
        QCOMPARE(gray.size(), QSize(2, 1));
        // qGray gives 11 * 255 / 32 = 87 for red. The margin of 20 accepts a conversion with
        // somewhat different weights, as well as small coding losses.
        QVERIFY(qAbs(qGray(gray.pixel(0, 0)) - qGray(qRgb(255, 0, 0))) < 20);
        // Works on the result of the first conversion, so this goes from gray to a one-bit mask,
        // not straight from RGB.
        shape.ConvertImage(2);
        // Fetched again because the conversion may have replaced the image, leaving the earlier
        // pointer stale. The assignment inside QVERIFY also stops the test if there is no
        // dictionary.
        QVERIFY(dict = shape.GetImageObject()->m_pImage->GetDict());
        QVERIFY(dict->GetBooleanBy("ImageMask"));
        bool isMask = false;
        QCOMPARE(shape.GetImage(&isMask).format(), QImage::Format_Mono);
        QVERIFY(isMask);
    }
};

// Supplies main with an application object and runs the slots. The moc output has to be included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestPageObjectShapes)
#include "tst_pageobjectshapes.moc"
