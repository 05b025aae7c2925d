/*
 * Converts points, lines, rectangles and polygons between widget pixels, whose y grows downward,
 * and page units, whose y grows upward, with one formula per quarter turn. Map divides by the zoom
 * to reach the page and Inverse multiplies by it to come back; the polygon bounds and the integer
 * rectangle write the same formulas out edge by edge. A rotation other than 1, 2 or 3 is handled
 * as 0. No state is kept, and the zoom must not be zero where it divides.
 */
#include "engine_ext/geometry/pagetransforms.h"

#include <algorithm>

namespace {

// At odd turns widget y drives page x and widget x drives page y. With L = B = 0, T = 800 and s =
// 2, pixel (100, 50) becomes (50, 775) at rotation 0 and (25, 50) at rotation 1.
void Map(double x, double y, double& X, double& Y, int r, double s, const CFX_FloatRect& b) {
    const double L = b.left, R = b.right, B = b.bottom, T = b.top;
    switch (r) {
        case 1:
            X = L + y / s;
            Y = B + x / s;
            break;
        case 2:
            X = R - x / s;
            Y = B + y / s;
            break;
        case 3:
            X = R - y / s;
            Y = T - x / s;
            break;
        default:
            X = L + x / s;
            Y = T - y / s;
            break;
    }
}

// Solves Map's equations for the pixel, so a change to a case in one must be mirrored in the
// other: at rotation 1 the page point (25, 50) gives back (100, 50).
void Inverse(double X, double Y, double& x, double& y, int r, double s, const CFX_FloatRect& b) {
    const double L = b.left, R = b.right, B = b.bottom, T = b.top;
    switch (r) {
        case 1:
            x = (Y - B) * s;
            y = (X - L) * s;
            break;
        case 2:
            x = (R - X) * s;
            y = (Y - B) * s;
            break;
        case 3:
            x = (T - Y) * s;
            y = (R - X) * s;
            break;
        default:
            x = (X - L) * s;
            y = (T - Y) * s;
            break;
    }
}

}  // namespace

void DeviceToPdfPoint(QPointF p, double& X, double& Y, int r, double s, const CFX_FloatRect& box) {
    Map(p.x(), p.y(), X, Y, r, s, box);
    // Replaces only Y; X stays as mapped. With top 0, zoom 2 and pixel y 50, Y is 25 instead of
    // -25. The line and rectangle conversions call Map directly and so do not take this branch.
    if ((r < 1 || r > 3) && !(box.top > 0))
        Y = p.y() / s;
}

void DeviceToPdfLine(QPointF p1, QPointF p2, double& X1, double& Y1, double& X2, double& Y2, int r, double s,
                     const CFX_FloatRect& box) {
    Map(p1.x(), p1.y(), X1, Y1, r, s, box);
    Map(p2.x(), p2.y(), X2, Y2, r, s, box);
    X1 = float(X1), Y1 = float(Y1), X2 = float(X2), Y2 = float(Y2);
}

CFX_FloatRect& DeviceToPdfRect(CFX_FloatRect& out, QPointF p1, QPointF p2, bool applyZoom, int r, double s,
                               const CFX_FloatRect& box) {
    // Without applyZoom the divisor is 1: the points count as already unzoomed, while rotation and
    // box offset still apply.
    const double z = applyZoom ? s : 1.0;
    double X1, Y1, X2, Y2;
    Map(p1.x(), p1.y(), X1, Y1, r, z, box);
    Map(p2.x(), p2.y(), X2, Y2, r, z, box);
    // At rotation 0 with T = 800 and divisor 1, p1 (0, 0) and p2 (100, 100) give bottom 800 and
    // top 700, so an ordered result needs p1 at the widget's lower left.
    out.left = float(X1);
    out.bottom = float(Y1);
    out.right = float(X2);
    out.top = float(Y2);
    return out;
}

void DeviceToPdfPolygon(CFX_FloatRect& bounds, QList<QPointF>& pdfPoints, const QList<QPoint>& points, int r,
                        double s, const CFX_FloatRect& box, QPoint pointer) {
    // With no points, both outputs keep what they held, and points[0] below is never read.
    if (points.isEmpty())
        return;
    for (const QPoint& p : points) {
        double X, Y;
        DeviceToPdfPoint(p, X, Y, r, s, box);
        pdfPoints.append(QPointF(X, Y));
    }
    // The pointer widens the bounds but is not appended to pdfPoints.
    float minx = std::min(pointer.x(), points[0].x()), maxx = std::max(pointer.x(), points[0].x());
    float miny = std::min(pointer.y(), points[0].y()), maxy = std::max(pointer.y(), points[0].y());
    for (int i = 1; i < points.size(); ++i) {
        minx = std::min<float>(minx, points[i].x());
        maxx = std::max<float>(maxx, points[i].x());
        miny = std::min<float>(miny, points[i].y());
        maxy = std::max<float>(maxy, points[i].y());
    }
    const double L = box.left, R = box.right, B = box.bottom, T = box.top;
    switch (r) {
        case 1:
            // Edges follow the widget extremes and are not sorted: here minx 0 and maxx 100 with B
            // = 0 and s = 2 give top 0 and bottom 50.
            bounds.left = float(L + miny / s), bounds.right = float(L + maxy / s);
            bounds.top = float(B + minx / s), bounds.bottom = float(B + maxx / s);
            break;
        case 2:
            bounds.left = float(R - minx / s), bounds.right = float(R - maxx / s);
            bounds.top = float(B + miny / s), bounds.bottom = float(B + maxy / s);
            break;
        case 3:
            bounds.left = float(R - miny / s), bounds.right = float(R - maxy / s);
            bounds.top = float(T - minx / s), bounds.bottom = float(T - maxx / s);
            break;
        default:
            bounds.left = float(L + minx / s), bounds.right = float(L + maxx / s);
            bounds.top = float(T - miny / s), bounds.bottom = float(T - maxy / s);
            break;
    }
}

QRect& PdfToDeviceQRect(QRect& out, const CFX_FloatRect& rect, const double& s, int r, const CFX_FloatRect& b) {
    auto t = [&](float v) { return int(double(v) * s); };
    switch (r) {
        case 1:
            // All four edges are set, so the old contents of out do not matter. QRect counts its
            // right and bottom edges as inside: left 10 and right 20 make a width() of 11.
            out.setLeft(t(rect.bottom - b.bottom));
            out.setRight(t(rect.top - b.bottom));
            out.setTop(t(rect.left - b.left));
            out.setBottom(t(rect.right - b.left));
            break;
        case 2:
            out.setLeft(t(b.right - rect.right));
            out.setRight(t(b.right - rect.left));
            out.setTop(t(rect.bottom - b.bottom));
            out.setBottom(t(rect.top - b.bottom));
            break;
        case 3:
            out.setLeft(t(b.top - rect.top));
            out.setRight(t(b.top - rect.bottom));
            out.setTop(t(b.right - rect.right));
            out.setBottom(t(b.right - rect.left));
            break;
        default:
            out.setLeft(t(rect.left - b.left));
            out.setRight(t(rect.right - b.left));
            out.setTop(t(b.top - rect.top));
            out.setBottom(t(b.top - rect.bottom));
            break;
    }
    return out;
}

void PdfToDeviceCorners(double& x1, double& y1, double& x2, double& y2, int r, double s, const CFX_FloatRect& box) {
    // The results wait in temporaries because the second Inverse call still reads the original
    // corners.
    double ax, ay, bx, by;
    switch (r) {
        case 1:
            Inverse(x2, y2, ax, ay, r, s, box);
            Inverse(x1, y1, bx, by, r, s, box);
            break;
        case 2:
        case 3:
            // Pairing the x of one corner with the y of the other takes the rectangle's other
            // diagonal. The results are still opposite corners, but which two they are depends on
            // the turn.
            Inverse(x2, y1, ax, ay, r, s, box);
            Inverse(x1, y2, bx, by, r, s, box);
            break;
        default:
            Inverse(x1, y1, ax, ay, r, s, box);
            Inverse(x2, y2, bx, by, r, s, box);
            break;
    }
    x1 = ax, y1 = ay, x2 = bx, y2 = by;
}
