/*
 * Inverts matrices, bounds transformed rectangles and extends gradient stops for the shared XPS
 * import types.
 */
#include "convert/xps/xpstypes.h"

#include <algorithm>
#include <cmath>

// Returns false and leaves out untouched when the determinant is zero or not finite. The result is
// built in r first, so out may be this matrix itself.
bool Matrix6::Invert(Matrix6* out) const {
    const double det = double(a) * d - double(b) * c;
    if (det == 0 || !std::isfinite(det))
        return false;
    Matrix6 r;
    r.a = float(d / det);
    r.b = float(-b / det);
    r.c = float(-c / det);
    r.d = float(a / det);
    r.e = float((double(c) * f - double(d) * e) / det);
    r.f = float((double(b) * e - double(a) * f) / det);
    *out = r;
    return true;
}

void PadGradientStops(std::vector<GradientStop>* stops) {
    if (stops->empty())
        *stops = {{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};
    if (stops->front().offset > 0) {
        // Copied before the insert, which may move the vector's elements.
        GradientStop s = stops->front();
        s.offset = 0;
        stops->insert(stops->begin(), s);
    }
    if (stops->back().offset < 1) {
        GradientStop s = stops->back();
        s.offset = 1;
        stops->push_back(s);
    }
}

Rect Rect::Transformed(const Matrix6& m) const {
    // Under rotation or mirroring any corner can become an extreme, so all four are mapped.
    float xs[4], ys[4];
    m.Map(x0, y0, &xs[0], &ys[0]);
    m.Map(x1, y0, &xs[1], &ys[1]);
    m.Map(x0, y1, &xs[2], &ys[2]);
    m.Map(x1, y1, &xs[3], &ys[3]);
    Rect r;
    r.x0 = *std::min_element(xs, xs + 4);
    r.x1 = *std::max_element(xs, xs + 4);
    r.y0 = *std::min_element(ys, ys + 4);
    r.y1 = *std::max_element(ys, ys + 4);
    return r;
}
