/*
 * Computes axis snapping, distances, rectangles and slope points purely from its arguments, with
 * no state kept between calls. Both public snapping functions rest on one private test that picks
 * the axis, so a moved point and a returned line agree. The slope search reuses the point distance
 * to choose between its two candidates.
 */
#include "app/util/planegeometry.h"

#include <cmath>

namespace {

// The angle is reduced to its quadrant, and `odd` marks the second and fourth, where the nearer
// axis swaps: 150 becomes 60 with `odd` set, hence horizontal, while 120 becomes 30 and hence
// vertical.
bool SnapsHorizontally(const QPoint& start, const QPoint& end) {
    double angle = QLineF(start, end).angle();
    bool odd = false;
    while (angle >= 90) {
        angle -= 90;
        odd = !odd;
    }
    return (angle <= 45) != odd;
}

}  // namespace

void SnapPointToAxis(const QPoint& start, QPoint& end) {
    if (SnapsHorizontally(start, end))
        end.setY(start.y());
    else
        end.setX(start.x());
}

QLine SnapLineToAxis(const QPoint& start, const QPoint& end) {
    QPoint snapped = end;
    SnapPointToAxis(start, snapped);
    return QLine(start, snapped);
}

QRect RectFromPoints(const QPoint& a, const QPoint& b) {
    // Two equal points give a 1 by 1 rectangle, not an empty one.
    return QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())),
                 QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
}

double PointDistance(const QPointF& a, const QPointF& b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

double PointToRectDistance(const QRectF& r, const QPointF& p) {
    // Without this, a negative width or height would turn the edge tests below round.
    const QRectF n = r.normalized();
    // Each axis contributes its gap to the nearest edge, or 0 within the span: for a 10 by 10
    // rectangle at the origin, (13, 14) gives 3 and 4, hence 5.
    const double dx = p.x() < n.left() ? n.left() - p.x() : (p.x() > n.right() ? p.x() - n.right() : 0.0);
    const double dy = p.y() < n.top() ? n.top() - p.y() : (p.y() > n.bottom() ? p.y() - n.bottom() : 0.0);
    return std::hypot(dx, dy);
}

QPointF NearerPointOnSlope(const QPointF& centre, const QPointF& reference, double distance, double slope) {
    QPointF first;
    QPointF second;
    if (slope == 0) {
        first = QPointF(centre.x() + distance, centre.y());
        second = QPointF(centre.x() - distance, centre.y());
    } else if (slope == kVerticalSlope) {
        // The general branch would square this slope to infinity and get k = 0, putting both
        // candidates on the centre.
        first = QPointF(centre.x(), centre.y() + distance);
        second = QPointF(centre.x(), centre.y() - distance);
    } else {
        // k is the step in x: slope 0.75 and distance 5 give k = 4 and a y step of 3.
        const double k = distance / std::sqrt(slope * slope + 1);
        first = QPointF(centre.x() + k, centre.y() + slope * k);
        second = QPointF(centre.x() - k, centre.y() - slope * k);
    }
    return PointDistance(first, reference) < PointDistance(second, reference) ? first : second;
}

QLineF PerpendicularSegmentAtMidpoint(const QPointF& p1, const QPointF& p2, double halfLength) {
    const double dx = p2.x() - p1.x();
    const double dy = p2.y() - p1.y();
    const double length = std::hypot(dx, dy);
    const QPointF mid((p1.x() + p2.x()) / 2, (p1.y() + p2.y()) / 2);
    if (length == 0)
        return QLineF(mid, mid);
    // The direction is turned a quarter and scaled: (0, 0)-(10, 0) with half length 3 gives (5,
    // 3)-(5, -3).
    const double ox = dy * halfLength / length;
    const double oy = dx * halfLength / length;
    return QLineF(mid.x() - ox, mid.y() + oy, mid.x() + ox, mid.y() - oy);
}

// The area is signed: exactly one negative dimension makes it negative.
double RectArea(const QRectF& r) {
    return r.width() * r.height();
}

QRectF ScaleRect(const QRectF& r, const QSizeF& from, const QSizeF& to) {
    const double sx = from.width() != 0 ? to.width() / from.width() : 1.0;
    const double sy = from.height() != 0 ? to.height() / from.height() : 1.0;
    // Edges scale about the origin, so the position moves as well as the size: at half scale, left
    // 20 and width 10 become 10 and 5.
    return QRectF(QPointF(r.left() * sx, r.top() * sy), QPointF(r.right() * sx, r.bottom() * sy));
}

// Horizontal positions play no part, so shapes far apart sideways can still match.
bool ShapesOverlapVertically(const QRectF& a, const QRectF& b) {
    return a.top() <= b.bottom() && a.bottom() >= b.top();
}
