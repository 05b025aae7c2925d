#include <QtTest>

#include <cmath>

#include "app/util/pagecoordinates.h"
#include "app/util/planegeometry.h"

class TestPlaneGeometry : public QObject {
    Q_OBJECT
private slots:
    void snapping_data();
    void snapping();
    void rectFromPoints();
    void distances_data();
    void distances();
    void nearerPointOnSlope_data();
    void nearerPointOnSlope();
    void perpendicularSegment();
    void scaleRect();
    void shapesOverlapVertically_data();
    void shapesOverlapVertically();

    void pdfToDevice_data();
    void pdfToDevice();
    void deviceToPdf_data();
    void deviceToPdf();
    void roundTrip_data();
    void roundTrip();
    void hugeCoordinatesAreClamped();
    void engineConversions();
};

void TestPlaneGeometry::snapping_data() {
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("snapped");

    // From the start point (10, 10); Qt measures angles counter-clockwise with y downwards.
    QTest::newRow("45 degrees is horizontal") << QPoint(20, 0) << QPoint(20, 10);
    QTest::newRow("135 degrees is vertical") << QPoint(0, 0) << QPoint(10, 0);
    QTest::newRow("225 degrees is horizontal") << QPoint(0, 20) << QPoint(0, 10);
    QTest::newRow("315 degrees is vertical") << QPoint(20, 20) << QPoint(10, 20);
    QTest::newRow("shallow") << QPoint(30, 12) << QPoint(30, 10);
    QTest::newRow("steep") << QPoint(12, -30) << QPoint(10, -30);
    QTest::newRow("shallow to the left") << QPoint(-30, 5) << QPoint(-30, 10);
    QTest::newRow("steep downwards") << QPoint(9, 40) << QPoint(10, 40);
    QTest::newRow("same point") << QPoint(10, 10) << QPoint(10, 10);
}

void TestPlaneGeometry::snapping() {
    QFETCH(QPoint, end);
    QFETCH(QPoint, snapped);
    const QPoint start(10, 10);

    QCOMPARE(SnapLineToAxis(start, end), QLine(start, snapped));
    QPoint moved = end;
    SnapPointToAxis(start, moved);
    QCOMPARE(moved, snapped);
}

void TestPlaneGeometry::rectFromPoints() {
    QCOMPARE(RectFromPoints(QPoint(10, 2), QPoint(3, 8)), QRect(QPoint(3, 2), QPoint(10, 8)));
    QCOMPARE(RectFromPoints(QPoint(3, 8), QPoint(10, 2)), QRect(QPoint(3, 2), QPoint(10, 8)));
    QCOMPARE(RectFromPoints(QPoint(4, 4), QPoint(4, 4)).size(), QSize(1, 1));
}

void TestPlaneGeometry::distances_data() {
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<double>("toRect");

    // The rectangle (0, 0)-(10, 20).
    QTest::newRow("inside") << QPointF(5, 5) << 0.0;
    QTest::newRow("on the edge") << QPointF(10, 7) << 0.0;
    QTest::newRow("left") << QPointF(-3, 7) << 3.0;
    QTest::newRow("below") << QPointF(5, 24) << 4.0;
    QTest::newRow("past a corner") << QPointF(13, 24) << 5.0;
    QTest::newRow("before a corner") << QPointF(-6, -8) << 10.0;
}

void TestPlaneGeometry::distances() {
    QFETCH(QPointF, p);
    QFETCH(double, toRect);
    QCOMPARE(PointToRectDistance(QRectF(0, 0, 10, 20), p), toRect);
    QCOMPARE(PointDistance(QPointF(1, 1), QPointF(4, 5)), 5.0);
    QCOMPARE(RectArea(QRectF(1, 2, 3, 4)), 12.0);
}

void TestPlaneGeometry::nearerPointOnSlope_data() {
    QTest::addColumn<QPointF>("reference");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QPointF>("result");

    // Centre (10, 10), distance 5.
    QTest::newRow("horizontal, right") << QPointF(100, 10) << 0.0 << QPointF(15, 10);
    QTest::newRow("horizontal, left") << QPointF(-100, 10) << 0.0 << QPointF(5, 10);
    QTest::newRow("vertical, down") << QPointF(10, 100) << kVerticalSlope << QPointF(10, 15);
    QTest::newRow("vertical, up") << QPointF(10, -100) << kVerticalSlope << QPointF(10, 5);
    QTest::newRow("slope 3/4") << QPointF(100, 100) << 0.75 << QPointF(14, 13);
    QTest::newRow("slope 3/4, other side") << QPointF(-100, -100) << 0.75 << QPointF(6, 7);
    QTest::newRow("tie gives the second") << QPointF(10, 10) << 0.0 << QPointF(5, 10);
}

void TestPlaneGeometry::nearerPointOnSlope() {
    QFETCH(QPointF, reference);
    QFETCH(double, slope);
    QFETCH(QPointF, result);
    QCOMPARE(NearerPointOnSlope(QPointF(10, 10), reference, 5, slope), result);
}

void TestPlaneGeometry::perpendicularSegment() {
    QCOMPARE(PerpendicularSegmentAtMidpoint(QPointF(0, 0), QPointF(10, 0), 3),
             QLineF(QPointF(5, 3), QPointF(5, -3)));
    QCOMPARE(PerpendicularSegmentAtMidpoint(QPointF(0, 0), QPointF(0, 8), 2),
             QLineF(QPointF(-2, 4), QPointF(2, 4)));
    // Two equal points have no direction: no NaN, just the midpoint.
    const QLineF degenerate = PerpendicularSegmentAtMidpoint(QPointF(3, 3), QPointF(3, 3), 2);
    QCOMPARE(degenerate, QLineF(QPointF(3, 3), QPointF(3, 3)));
}

void TestPlaneGeometry::scaleRect() {
    QCOMPARE(ScaleRect(QRectF(10, 20, 30, 40), QSizeF(100, 200), QSizeF(200, 100)), QRectF(20, 10, 60, 20));
    const QRectF unscaled = ScaleRect(QRectF(10, 20, 30, 40), QSizeF(0, 0), QSizeF(200, 100));
    QCOMPARE(unscaled, QRectF(10, 20, 30, 40));
}

void TestPlaneGeometry::shapesOverlapVertically_data() {
    QTest::addColumn<QRectF>("b");
    QTest::addColumn<bool>("overlap");

    // a spans y 10 to 20.
    QTest::newRow("overlap") << QRectF(100, 15, 5, 10) << true;
    QTest::newRow("touch below") << QRectF(0, 20, 5, 5) << true;
    QTest::newRow("touch above") << QRectF(0, 5, 5, 5) << true;
    QTest::newRow("contained") << QRectF(0, 12, 5, 2) << true;
    QTest::newRow("apart below") << QRectF(0, 21, 5, 5) << false;
    QTest::newRow("apart above") << QRectF(0, 0, 5, 9) << false;
}

void TestPlaneGeometry::shapesOverlapVertically() {
    QFETCH(QRectF, b);
    QFETCH(bool, overlap);
    const QRectF a(0, 10, 5, 10);
    QCOMPARE(ShapesOverlapVertically(a, b), overlap);
    QCOMPARE(ShapesOverlapVertically(b, a), overlap);
}

// A page widget of 200 x 300 pixels at the origin: bottom() is 299.
void TestPlaneGeometry::pdfToDevice_data() {
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPoint>("device");

    QTest::newRow("0") << QPointF(10, 20) << 1.0f << 0 << QPoint(10, 279);
    QTest::newRow("0 zoomed") << QPointF(10, 20) << 2.0f << 0 << QPoint(20, 259);
    QTest::newRow("0 truncated") << QPointF(10.7, 20.2) << 1.0f << 0 << QPoint(10, 278);
    QTest::newRow("1") << QPointF(10, 20) << 1.5f << 1 << QPoint(30, 15);
    QTest::newRow("2") << QPointF(10, 20) << 1.0f << 2 << QPoint(190, 20);
    QTest::newRow("3") << QPointF(10, 20) << 2.0f << 3 << QPoint(160, 280);
    QTest::newRow("3 truncated toward zero") << QPointF(100.3, 150.2) << 2.0f << 3 << QPoint(-100, 99);
    QTest::newRow("unknown rotation") << QPointF(10, 20) << 1.0f << 4 << QPoint(0, 0);
    QTest::newRow("negative rotation") << QPointF(10, 20) << 1.0f << -1 << QPoint(0, 0);
}

void TestPlaneGeometry::pdfToDevice() {
    QFETCH(QPointF, p);
    QFETCH(float, zoom);
    QFETCH(int, rotation);
    QFETCH(QPoint, device);
    QCOMPARE(PdfToDevicePoint(QRect(0, 0, 200, 300), ToFloatPoint(p), zoom, rotation), device);
}

void TestPlaneGeometry::deviceToPdf_data() {
    QTest::addColumn<QPointF>("d");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPointF>("p");

    QTest::newRow("0") << QPointF(20, 259) << 2.0f << 0 << QPointF(10, 20);
    QTest::newRow("1") << QPointF(30, 15) << 1.5f << 1 << QPointF(10, 20);
    QTest::newRow("2") << QPointF(190, 20) << 1.0f << 2 << QPointF(10, 20);
    QTest::newRow("3") << QPointF(160, 280) << 2.0f << 3 << QPointF(10, 20);
    QTest::newRow("unknown rotation") << QPointF(160, 280) << 2.0f << 7 << QPointF(0, 0);
}

void TestPlaneGeometry::deviceToPdf() {
    QFETCH(QPointF, d);
    QFETCH(float, zoom);
    QFETCH(int, rotation);
    QFETCH(QPointF, p);
    QCOMPARE(DeviceToPdfPoint(QRect(0, 0, 200, 300), d, zoom, rotation), p);
}

void TestPlaneGeometry::roundTrip_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<float>("zoom");
    for (int rotation = 0; rotation < 4; ++rotation) {
        for (float zoom : {0.5f, 1.0f, 1.33f, 4.0f}) {
            QTest::addRow("rotation %d zoom %g", rotation, double(zoom)) << rotation << zoom;
        }
    }
}

// Back and forth returns the point within the pixel that the first step truncated to.
void TestPlaneGeometry::roundTrip() {
    QFETCH(int, rotation);
    QFETCH(float, zoom);
    const QRect pageRect(0, 0, 800, 1100);
    const QPointF points[] = {QPointF(0, 0), QPointF(100.25, 200.75), QPointF(300, 411.1),
                              QPointF(17.9, 3.3)};
    for (const QPointF& p : points) {
        const QPoint device = PdfToDevicePoint(pageRect, ToFloatPoint(p), zoom, rotation);
        const QPointF back = DeviceToPdfPoint(pageRect, device, zoom, rotation);
        const double tolerance = 1.0 / zoom + 1e-3;
        QVERIFY2(std::abs(back.x() - p.x()) <= tolerance && std::abs(back.y() - p.y()) <= tolerance,
                 qPrintable(QStringLiteral("(%1, %2) came back as (%3, %4)")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(back.x())
                                .arg(back.y())));
    }
}

void TestPlaneGeometry::hugeCoordinatesAreClamped() {
    const QRect pageRect(0, 0, 200, 300);
    QCOMPARE(PdfToDevicePoint(pageRect, CFX_PointF(1e30f, -1e30f), 1.0f, 1), QPoint(INT_MIN, INT_MAX));
    QCOMPARE(PdfToDevicePoint(pageRect, CFX_PointF(qQNaN(), 5), 1.0f, 0), QPoint(0, 294));
    QCOMPARE(PdfToDevicePoint(pageRect, CFX_PointF(5, 5), 1e38f, 0), QPoint(INT_MAX, INT_MIN));
}

void TestPlaneGeometry::engineConversions() {
    const CFX_PointF point = ToFloatPoint(QPointF(1.5, -2.25));
    QCOMPARE(point.x, 1.5f);
    QCOMPARE(point.y, -2.25f);
    QCOMPARE(ToQPointF(CFX_PointF(3.5f, 4.0f)), QPointF(3.5, 4.0));
    // x, y, width, height: not left, right, bottom, top.
    const CFX_RectF rect = ToFloatRect(QRectF(1, 2, 30, 40));
    QCOMPARE(rect.x, 1.0f);
    QCOMPARE(rect.y, 2.0f);
    QCOMPARE(rect.width, 30.0f);
    QCOMPARE(rect.height, 40.0f);
}

QTEST_APPLESS_MAIN(TestPlaneGeometry)
#include "tst_planegeometry.moc"
