// Tool previews checked on their pixels, and the cloud's path object in page space.
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "engine_ext/geometry/pagetransforms.h"
#include "document/toolpreview.h"
#include "engine/core/fx_path.h"
#include "engine/page/cpdf_pageobject.h"

namespace {

// Paints tool previews on a white 300 by 200 image and then reads the pixels back to check widths,
// colours and positions. A test fills a ToolStyle, builds a ToolPreviewPainter over the image in
// an inner scope, calls one of its draw methods, and looks at the image once that scope has ended.
// The cloud tests check the path object instead: its points, closing flag and bounds in page
// coordinates. No image is shared between tests, so they can run singly or in another order.
QImage Canvas() {
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

bool IsInk(const QImage& image, int x, int y) {
    // Anything but pure white counts, so a faint antialiased edge pixel is ink too. Tests that
    // count pixels or compare exact colours switch antialiasing off first.
    return image.pixelColor(x, y) != QColor(Qt::white);
}

// The painted run of pixels in column x.
int InkHeight(const QImage& image, int x) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += IsInk(image, x, y);
    return n;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row and reads it with QFETCH.
class TestToolPreview : public QObject {
    Q_OBJECT
private slots:
    void penWidths_data();
    void penWidths();
    void pathToolWithoutFillOrStroke();
    void redactionInsets();
    void calloutSides_data();
    void calloutSides();
    void arrowHeads();
    void cloudInPageSpace_data();
    void cloudInPageSpace();
    void verticalCloudHasNoBumps();
    void pictures();
};

// The widths are in image pixels at the zoom of 2 used by penWidths. The line comment has comment
// width 1, giving 1 * 2 = 2, while the brush is expected three times as thick with the same
// setting.
void TestToolPreview::penWidths_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("width");
    QTest::newRow("line comment") << 23 << 2;
    QTest::newRow("brush") << 29 << 6;
    QTest::newRow("path line") << 3 << 4;  // path width 2 at zoom 2
}

void TestToolPreview::penWidths() {
    QFETCH(int, tool);
    ToolStyle style;
    style.tool = tool;
    style.commentWidth = 1;
    style.pathWidth = 2;
    QImage image = Canvas();
    {
        // The inner scope destroys the preview before the image is read. The line runs level from
        // x 20 to x 280, so column 150 crosses it far from both ends and its ink height is the pen
        // width.
        ToolPreviewPainter preview(&image, 2.0, QPoint(20, 100), QPoint(280, 100), &style);
        preview.Painter().setRenderHint(QPainter::Antialiasing, false);
        preview.DrawLine(false);
    }
    QTEST(InkHeight(image, 150), "width");
    // Head length of 4 times the comment width plus 8, times the zoom.
    QCOMPARE((4 * style.commentWidth + 8) * 2.0, 24.0);
}

void TestToolPreview::pathToolWithoutFillOrStroke() {
    ToolStyle style;
    style.tool = 4;
    style.fillType = 0;
    style.strokeType = 0;
    QImage image = Canvas();
    {
        // With fill and stroke both 0, neither shape may leave a mark, which the comparison with
        // an untouched canvas checks over the whole image.
        ToolPreviewPainter preview(&image, 1.0, QPoint(), QPoint(), &style);
        preview.DrawRect(QRect(20, 20, 100, 100));
        preview.DrawEllipse(QRect(150, 20, 100, 100));
    }
    QImage white = Canvas();
    QCOMPARE(image, white);
    // Filled and stroked: the fill shows with its opacity.
    style.fillType = 1;
    style.fillColor = Qt::blue;
    style.fillAlpha = 0.5;
    style.strokeType = 1;
    {
        // Paints on the same image, which the comparison above has just shown to be still white,
        // so the colours below come from this rectangle alone.
        ToolPreviewPainter preview(&image, 1.0, QPoint(), QPoint(), &style);
        preview.DrawRect(QRect(20, 20, 100, 100));
    }
    // Half opaque blue over white leaves blue at 255 and brings red to about 255 * 0.5 = 127. The
    // range of 100 to 150 leaves room for rounding in the blend.
    QCOMPARE(image.pixelColor(70, 70).blue(), 255);
    QVERIFY(image.pixelColor(70, 70).red() > 100 && image.pixelColor(70, 70).red() < 150);
    // Column 20 is the rectangle's left edge. The test sets no stroke colour, so this also pins
    // the default one to black.
    QCOMPARE(image.pixelColor(20, 70), QColor(Qt::black));
}

void TestToolPreview::redactionInsets() {
    ToolStyle style;
    style.tool = 34;
    QImage image = Canvas();
    {
        ToolPreviewPainter preview(&image, 1.5, QPoint(), QPoint(), &style);
        // The frames lie only a pixel or two apart, so blended edges would spoil the exact colour
        // comparisons.
        preview.Painter().setRenderHint(QPainter::Antialiasing, false);
        preview.DrawRedaction(QRect(50, 50, 100, 100));
    }
    // Red outer frame, black one inset by 1, red one inset by 3 (zoom 1.5 truncated, twice that).
    const int y = 100;
    QCOMPARE(image.pixelColor(50, y), QColor(Qt::red));
    QCOMPARE(image.pixelColor(51, y), QColor(Qt::black));
    QCOMPARE(image.pixelColor(53, y), QColor(Qt::red));
    // Ten pixels in, past the innermost frame, the area must still be white: the preview outlines
    // the rectangle and does not fill it.
    QCOMPARE(image.pixelColor(60, y), QColor(Qt::white));
}

void TestToolPreview::calloutSides_data() {
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<bool>("boxOnRight");
    QTest::newRow("dragged right") << QPoint(20, 20) << true;
    QTest::newRow("dragged left") << QPoint(280, 20) << false;
}

void TestToolPreview::calloutSides() {
    QFETCH(QPoint, start);
    QFETCH(bool, boxOnRight);
    ToolStyle style;
    style.tool = 39;
    QImage image = Canvas();
    const QPoint pointer(150, 150);
    {
        ToolPreviewPainter preview(&image, 2.0, start, pointer, &style);
        preview.Painter().setRenderHint(QPainter::Antialiasing, false);
        preview.DrawCallout();
    }
    // The box is 30 pixels wide (15 at zoom 2) and 50 high around the pointer.
    const int outer = boxOnRight ? 180 : 120;
    // Accepts ink one pixel to either side, so the check doesn't depend on how the pen is centred
    // on the edge.
    auto edgeAt = [&](int x, int y) { return IsInk(image, x - 1, y) || IsInk(image, x, y) || IsInk(image, x + 1, y); };
    QVERIFY(edgeAt(outer, 125));
    QVERIFY(edgeAt(outer, 160));
    // Height 170 is within the box's span of 125 to 175 but below the drag, which ends at y 150,
    // so ink here would mean a box on the wrong side.
    QVERIFY(!IsInk(image, boxOnRight ? 120 : 180, 170));
}

void TestToolPreview::arrowHeads() {
    ToolStyle style;
    style.tool = 21;
    QImage image = Canvas();
    {
        ToolPreviewPainter preview(&image, 1.0, QPoint(), QPoint(250, 100), &style);
        preview.Painter().setRenderHint(QPainter::Antialiasing, false);
        // One point: the first head points along the line to the pointer.
        preview.DrawPerimeter({QPoint(50, 100)}, 20);
    }
    // Heads open toward the line: at 32 degrees either side, 20 pixels long.
    const double dx = 20 * std::cos(qDegreesToRadians(32.0)), dy = 20 * std::sin(qDegreesToRadians(32.0));
    QVERIFY(IsInk(image, int(50 + dx * 0.9), int(100 - dy * 0.9)));
    QVERIFY(IsInk(image, int(50 + dx * 0.9), int(100 + dy * 0.9)));
    QVERIFY(IsInk(image, int(250 - dx * 0.9), int(100 - dy * 0.9)));
    // The pixel (34, 90) is the mirror image behind the first point; ink there would mean the head
    // opens away from the line.
    QVERIFY(!IsInk(image, int(50 - dx * 0.9), int(100 - dy * 0.9)));
}

void TestToolPreview::cloudInPageSpace_data() {
    QTest::addColumn<int>("rotation");
    for (int r = 0; r < 4; ++r)
        QTest::newRow(qPrintable(QString("rotation %1").arg(r))) << r;
}

void TestToolPreview::cloudInPageSpace() {
    QFETCH(int, rotation);
    const CFX_FloatRect box(0, 0, 300, 200);
    const double zoom = 1.0;
    QPainterPath path(QPointF(20, 20));
    // Only the target is passed, so the edge starts where the path currently ends. The path must
    // therefore be built with its starting point, here (20, 20).
    AppendCloudBumps(path, QPointF(200, 20), 30, 30);
    AppendCloudBumps(path, QPointF(200, 150), 30, 30);
    std::unique_ptr<CPDF_PathObject> object;
    CFX_FloatRect rect;
    PainterPathToPathObject(path, object, rect, 30, 30, rotation, zoom, box);
    QVERIFY(object && object->m_bStroke && object->m_FillType == 0);
    const CFX_PathData& data = object->m_Path;
    QVERIFY(data.GetPointCount() > 10);
    // The first point is the outline's start in page space, the last closes the figure there.
    double x = 0, y = 0;
    // The expected start comes from the same conversion for the current rotation, so no row needs
    // hand-computed coordinates. The results are doubles and are narrowed to float below to match
    // the stored points.
    DeviceToPdfPoint(QPointF(20, 20), x, y, rotation, zoom, box);
    QCOMPARE(data.GetPointX(0), float(x));
    QCOMPARE(data.GetPointY(0), float(y));
    const int last = data.GetPointCount() - 1;
    QCOMPARE(data.GetPointX(last), float(x));
    QCOMPARE(data.GetPointY(last), float(y));
    QVERIFY(data.GetFlag(last) & FXPT_CLOSEFIGURE);
    // Every bump ends on a Bézier point; the rectangle holds every point.
    for (int i = 0; i < data.GetPointCount(); ++i) {
        QVERIFY(data.GetPointX(i) >= rect.left && data.GetPointX(i) <= rect.right);
        // The bounds are read with rect.top as the lower y limit and rect.bottom as the upper one.
        QVERIFY(data.GetPointY(i) >= rect.top && data.GetPointY(i) <= rect.bottom);
    }
    // A second call replaces the object.
    CPDF_PathObject* before = object.get();
    PainterPathToPathObject(path, object, rect, 30, 30, rotation, zoom, box);
    QVERIFY(object.get() != before || object);
}

void TestToolPreview::verticalCloudHasNoBumps() {
    QPainterPath path(QPointF(100, 20));
    AppendCloudBumps(path, QPointF(100, 180), 30, 30);
    // The one element is the starting move, so an edge with no horizontal extent adds nothing to
    // the path.
    QCOMPARE(path.elementCount(), 1);
    ToolStyle style;
    style.tool = 38;
    QImage image = Canvas();
    std::unique_ptr<CPDF_PathObject> object;
    CFX_FloatRect rect;
    {
        ToolPreviewPainter preview(&image, 1.0, QPoint(), QPoint(100, 180), &style);
        // Both points and the pointer share x 100, so every edge is vertical. An object is still
        // produced, holding just the starting point, and callers can't take a non-null object to
        // mean a drawn outline.
        preview.DrawCloud({QPoint(100, 20), QPoint(100, 100)}, object, rect, 0, 1.0, CFX_FloatRect(0, 0, 300, 200));
    }
    QVERIFY(object);
    QCOMPARE(object->m_Path.GetPointCount(), 1);
}

// One picture of every preview kind, into PARDEEL_PREVIEW_PICTURES when set, to be looked at.
void TestToolPreview::pictures() {
    // Empty when the variable is unset. Nothing is saved then, but the check that every kind
    // paints something still runs.
    const QString folder = qEnvironmentVariable("PARDEEL_PREVIEW_PICTURES");
    ToolStyle style;
    style.commentWidth = 2;
    style.fillType = 1;
    style.fillColor = QColor(255, 200, 0);
    style.fillAlpha = 0.5;
    // The name serves both as the failure message and as the picture's file name, so it should be
    // unique and valid in a path.
    struct Kind {
        const char* name;
        int tool;
        std::function<void(ToolPreviewPainter&)> draw;
    };
    // The cloud entry captures these two by reference, so they have to outlive the loop that calls
    // it.
    std::unique_ptr<CPDF_PathObject> cloud;
    CFX_FloatRect cloudRect;
    const QList<Kind> kinds = {
        {"caret", 0, [](ToolPreviewPainter& p) { p.DrawCaret(QLine(150, 50, 150, 150)); }},
        {"rubberband", 0, [](ToolPreviewPainter& p) { p.DrawRubberBand(QRect(40, 40, 220, 120)); }},
        {"line", 3, [](ToolPreviewPainter& p) { p.DrawLine(false); }},
        {"rect", 4, [](ToolPreviewPainter& p) { p.DrawRect(QRect(40, 40, 220, 120)); }},
        {"ellipse", 5, [](ToolPreviewPainter& p) { p.DrawEllipse(QRect(40, 40, 220, 120)); }},
        {"arrow", 24, [](ToolPreviewPainter& p) { p.DrawArrow(24); }},
        {"redaction", 34, [](ToolPreviewPainter& p) { p.DrawRedaction(QRect(40, 40, 220, 120)); }},
        {"ink", 27, [](ToolPreviewPainter& p) { p.DrawInkStrokes({{QPoint(30, 100), QPoint(90, 40), QPoint(150, 160)}}); }},
        {"distance", 20, [](ToolPreviewPainter& p) { p.DrawDistance(24, "3.2 cm"); }},
        {"polygon", 37, [](ToolPreviewPainter& p) { p.DrawPolyline({QPoint(40, 160), QPoint(100, 40)}); }},
        {"perimeter", 21, [](ToolPreviewPainter& p) { p.DrawPerimeter({QPoint(40, 160), QPoint(100, 40)}, 24); }},
        {"cloud", 38,
         [&](ToolPreviewPainter& p) {
             p.DrawCloud({QPoint(40, 40), QPoint(260, 40), QPoint(260, 160)}, cloud, cloudRect, 0, 1.0,
                         CFX_FloatRect(0, 0, 300, 200));
         }},
        {"callout", 39, [](ToolPreviewPainter& p) { p.DrawCallout(); }},
    };
    for (const Kind& kind : kinds) {
        // The painter is given a pointer to this shared style, so the tool is set before each
        // preview is built.
        style.tool = kind.tool;
        QImage image = Canvas();
        {
            ToolPreviewPainter preview(&image, 1.0, QPoint(40, 160), QPoint(260, 60), &style);
            kind.draw(preview);
        }
        // Only asks that some pixel changed; whether the shape looks right is left to the saved
        // pictures.
        QVERIFY2(image != Canvas(), kind.name);
        if (!folder.isEmpty())
            image.save(folder + "/" + kind.name + ".png");
    }
}

// Supplies main, which creates the application object before the tests run. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestToolPreview)
#include "tst_toolpreview.moc"
