/*
 * Checks the plane geometry helpers: snapping a line to an axis, building and scaling rectangles,
 * distances, points along a slope, perpendicular segments and vertical overlap. The functions are
 * called with plain values and share no state, so the tests may run in any order. Most numbers are
 * chosen to give whole results, often from the 3-4-5 triangle. Y grows downwards, so "below" means
 * a larger y. The rows to watch are the boundary cases: diagonals, touching edges, ties and sizes
 * of zero.
 */
#include <QtTest>

#include <cmath>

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
};

void TestPlaneGeometry::snapping_data() {
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("snapped");

    // From the start point (10, 10); Qt measures angles counter-clockwise with y downwards.
    QTest::newRow("45 degrees is horizontal") << QPoint(20, 0) << QPoint(20, 10);
    // Each diagonal belongs to the sector that ends there, going counter-clockwise: up to and
    // including 45 degrees is horizontal, from there up to and including 135 is vertical, and so
    // on round.
    QTest::newRow("135 degrees is vertical") << QPoint(0, 0) << QPoint(10, 0);
    QTest::newRow("225 degrees is horizontal") << QPoint(0, 20) << QPoint(0, 10);
    QTest::newRow("315 degrees is vertical") << QPoint(20, 20) << QPoint(10, 20);
    // The end lies 20 across and only 2 down, so the line becomes horizontal: x is kept and y is
    // taken from the start point.
    QTest::newRow("shallow") << QPoint(30, 12) << QPoint(30, 10);
    QTest::newRow("steep") << QPoint(12, -30) << QPoint(10, -30);
    QTest::newRow("shallow to the left") << QPoint(-30, 5) << QPoint(-30, 10);
    QTest::newRow("steep downwards") << QPoint(9, 40) << QPoint(10, 40);
    // A line without length has no direction, and its end must stay where it is.
    QTest::newRow("same point") << QPoint(10, 10) << QPoint(10, 10);
}

void TestPlaneGeometry::snapping() {
    QFETCH(QPoint, end);
    QFETCH(QPoint, snapped);
    const QPoint start(10, 10);

    QCOMPARE(SnapLineToAxis(start, end), QLine(start, snapped));
    // SnapPointToAxis changes its argument in place, hence the copy. Both functions have to choose
    // the same axis for each row.
    QPoint moved = end;
    SnapPointToAxis(start, moved);
    QCOMPARE(moved, snapped);
}

void TestPlaneGeometry::rectFromPoints() {
    // The corners may come in any order: the smaller x and y form the top left, here (3, 2), and
    // the larger ones the bottom right.
    QCOMPARE(RectFromPoints(QPoint(10, 2), QPoint(3, 8)), QRect(QPoint(3, 2), QPoint(10, 8)));
    QCOMPARE(RectFromPoints(QPoint(3, 8), QPoint(10, 2)), QRect(QPoint(3, 2), QPoint(10, 8)));
    // QRect counts both corner points as part of the rectangle, so one single point is 1 by 1 and
    // not empty.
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
    // The point is 3 to the right of and 4 below the corner (10, 20), so the distance is the
    // hypotenuse, 5. Beside an edge only one direction counts.
    QTest::newRow("past a corner") << QPointF(13, 24) << 5.0;
    QTest::newRow("before a corner") << QPointF(-6, -8) << 10.0;
}

void TestPlaneGeometry::distances() {
    QFETCH(QPointF, p);
    QFETCH(double, toRect);
    QCOMPARE(PointToRectDistance(QRectF(0, 0, 10, 20), p), toRect);
    // This check and the next do not depend on the row: the offset is (3, 4), which gives 5.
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
    // A vertical line has no finite slope, so a constant stands for it.
    QTest::newRow("vertical, down") << QPointF(10, 100) << kVerticalSlope << QPointF(10, 15);
    QTest::newRow("vertical, up") << QPointF(10, -100) << kVerticalSlope << QPointF(10, 5);
    // Slope 3/4 at distance 5 means a step of (4, 3), so the candidates are (14, 13) and (6, 7).
    // The reference point decides between them.
    QTest::newRow("slope 3/4") << QPointF(100, 100) << 0.75 << QPointF(14, 13);
    QTest::newRow("slope 3/4, other side") << QPointF(-100, -100) << 0.75 << QPointF(6, 7);
    // The reference is the centre itself, 5 away from both candidates. The first must be strictly
    // nearer to be chosen, so the second is returned.
    QTest::newRow("tie gives the second") << QPointF(10, 10) << 0.0 << QPointF(5, 10);
}

void TestPlaneGeometry::nearerPointOnSlope() {
    QFETCH(QPointF, reference);
    QFETCH(double, slope);
    QFETCH(QPointF, result);
    QCOMPARE(NearerPointOnSlope(QPointF(10, 10), reference, 5, slope), result);
}

void TestPlaneGeometry::perpendicularSegment() {
    // The last argument is the reach to each side of the midpoint (5, 0), so the whole segment is
    // 6 long. The order of the ends matters too, as QLineF compares them in order: a direction
    // (dx, dy) puts the first end towards (-dy, dx).
    QCOMPARE(PerpendicularSegmentAtMidpoint(QPointF(0, 0), QPointF(10, 0), 3),
             QLineF(QPointF(5, 3), QPointF(5, -3)));
    QCOMPARE(PerpendicularSegmentAtMidpoint(QPointF(0, 0), QPointF(0, 8), 2),
             QLineF(QPointF(-2, 4), QPointF(2, 4)));
    // Two equal points have no direction: no NaN, just the midpoint.
    const QLineF degenerate = PerpendicularSegmentAtMidpoint(QPointF(3, 3), QPointF(3, 3), 2);
    QCOMPARE(degenerate, QLineF(QPointF(3, 3), QPointF(3, 3)));
}

void TestPlaneGeometry::scaleRect() {
    // Each axis has its own factor: x and width are multiplied by 200 / 100 = 2, y and height by
    // 100 / 200 = 0.5.
    QCOMPARE(ScaleRect(QRectF(10, 20, 30, 40), QSizeF(100, 200), QSizeF(200, 100)), QRectF(20, 10, 60, 20));
    // An original size of zero would mean a division by zero, so the rectangle comes back
    // unchanged.
    const QRectF unscaled = ScaleRect(QRectF(10, 20, 30, 40), QSizeF(0, 0), QSizeF(200, 100));
    QCOMPARE(unscaled, QRectF(10, 20, 30, 40));
}

void TestPlaneGeometry::shapesOverlapVertically_data() {
    QTest::addColumn<QRectF>("b");
    QTest::addColumn<bool>("overlap");

    // a spans y 10 to 20.
    QTest::newRow("overlap") << QRectF(100, 15, 5, 10) << true;
    // Sharing just the edge y = 20 already counts as overlap, and a gap of 1, as in the rows
    // further down, does not.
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
    // The answer must not depend on which shape is given first.
    QCOMPARE(ShapesOverlapVertically(b, a), overlap);
}

QTEST_APPLESS_MAIN(TestPlaneGeometry)
#include "tst_planegeometry.moc"
