#pragma once

#include <QLine>
#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

// Plane geometry shared by the drawing tools.

// Moves `end` so that the line start-end becomes horizontal (within 45 degrees of 0 or 180,
// both 45 and 225 included) or else vertical.
void SnapPointToAxis(const QPoint& start, QPoint& end);

// The line from `start` to `end` snapped as SnapPointToAxis does it.
QLine SnapLineToAxis(const QPoint& start, const QPoint& end);

// The rectangle spanned by two corners in any order (right and bottom inclusive, as QRect counts).
QRect RectFromPoints(const QPoint& a, const QPoint& b);

double PointDistance(const QPointF& a, const QPointF& b);

// 0 when p lies inside r or on its edge, else the distance to the nearest edge or corner.
double PointToRectDistance(const QRectF& r, const QPointF& p);

// The largest finite double, passed as `slope` to stand for a vertical line.
inline constexpr double kVerticalSlope = 1.7976931348623157e308;

// Of the two points at `distance` from `centre` on the line through it with the given slope
// (dy/dx, kVerticalSlope for a vertical line), the one nearer to `reference`; the second one
// when both are equally near.
QPointF NearerPointOnSlope(const QPointF& centre, const QPointF& reference, double distance, double slope);

// The segment of half length `halfLength` through the midpoint of p1-p2, perpendicular to it.
// For two equal points the direction is undefined; the result is then the midpoint itself.
QLineF PerpendicularSegmentAtMidpoint(const QPointF& p1, const QPointF& p2, double halfLength);

double RectArea(const QRectF& r);

// r with x scaled by to.width / from.width and y by to.height / from.height. A zero `from`
// dimension leaves that axis unscaled.
QRectF ScaleRect(const QRectF& r, const QSizeF& from, const QSizeF& to);

// True when the vertical spans of two shape rectangles (top <= bottom, as PDFShape::GetRectF
// gives them) overlap or touch.
bool ShapesOverlapVertically(const QRectF& a, const QRectF& b);
