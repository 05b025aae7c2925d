/*
 * Rectangles and affine matrices for page geometry. Integer rectangles keep top at or above bottom
 * numerically small to large, while float rectangles have bottom as the smaller y; conversions
 * between them carry the values over without flipping the axis. Matrices act on row vectors, x' =
 * a*x + c*y + e and y' = b*x + d*y + f, and the building steps all pass through one concatenation
 * routine. Rectangle transforms return the upright box around the moved corners.
 */
#include "engine/core/fx_coordinates.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Converting a NaN or out-of-range float to int is undefined in C++, so those values are caught
// first. NaN needs its own test because it fails both comparisons below.
int ClampToInt(float v) {
    if (std::isnan(v))
        return 0;
    // INT_MAX is not exactly representable as a float and rounds up to 2147483648, so `>=` is
    // needed to catch that value.
    if (v >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

void FX_RECT::Normalize() {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

void FX_RECT::Intersect(const FX_RECT& o) {
    left = std::max(left, o.left);
    top = std::max(top, o.top);
    right = std::min(right, o.right);
    bottom = std::min(bottom, o.bottom);
    // Only crossed edges are reset to zero. Ranges 0 to 10 and 10 to 20 that merely touch give a
    // zero-width result at 10, which keeps its position.
    if (left > right || top > bottom)
        left = top = right = bottom = 0;
}

// Neither side is treated as empty: an all-zero rectangle counts as the origin and stretches the
// result to it.
void FX_RECT::Union(const FX_RECT& o) {
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
}

void CFX_FloatRect::Normalize() {
    if (left > right)
        std::swap(left, right);
    if (bottom > top)
        std::swap(bottom, top);
}

// Works on an ordered copy, so swapped edges are accepted and this rectangle stays unchanged.
// Points on the edges count as inside.
bool CFX_FloatRect::Contains(float x, float y) const {
    CFX_FloatRect n(*this);
    n.Normalize();
    return x >= n.left && x <= n.right && y >= n.bottom && y <= n.top;
}

bool CFX_FloatRect::Contains(const CFX_FloatRect& other) const {
    CFX_FloatRect n1(*this), n2(other);
    n1.Normalize();
    n2.Normalize();
    return n2.left >= n1.left && n2.right <= n1.right && n2.bottom >= n1.bottom && n2.top <= n1.top;
}

// Orders both rectangles first, since the max and min below assume left <= right and bottom <=
// top. This one stays ordered afterwards.
void CFX_FloatRect::Intersect(const CFX_FloatRect& o) {
    CFX_FloatRect other(o);
    Normalize();
    other.Normalize();
    left = std::max(left, other.left);
    bottom = std::max(bottom, other.bottom);
    right = std::min(right, other.right);
    top = std::min(top, other.top);
    if (left > right || bottom > top)
        SetEmpty();
}

void CFX_FloatRect::Union(const CFX_FloatRect& o) {
    CFX_FloatRect other(o);
    Normalize();
    other.Normalize();
    left = std::min(left, other.left);
    bottom = std::min(bottom, other.bottom);
    right = std::max(right, other.right);
    top = std::max(top, other.top);
}

// Does not reorder edges, so the rectangle should start ordered, for instance as a single point
// the way GetBBox does it.
void CFX_FloatRect::UpdateRect(float x, float y) {
    left = std::min(left, x);
    right = std::max(right, x);
    bottom = std::min(bottom, y);
    top = std::max(top, y);
}

void CFX_FloatRect::Inflate(float dx, float dy) {
    // Without ordering first, a positive dx would shrink a rectangle whose left and right are
    // swapped.
    Normalize();
    left -= dx;
    right += dx;
    bottom -= dy;
    top += dy;
}

void CFX_FloatRect::Translate(float dx, float dy) {
    left += dx;
    right += dx;
    bottom += dy;
    top += dy;
}

// Smallest integer rectangle covering this one. Left 1.2, right 3.4, bottom -0.5, top 2.1 become
// left 1, right 4, top -1, bottom 3.
FX_RECT CFX_FloatRect::GetOutterRect() const {
    CFX_FloatRect n(*this);
    n.Normalize();
    FX_RECT r;
    r.left = ClampToInt(std::floor(n.left));
    r.right = ClampToInt(std::ceil(n.right));
    r.top = ClampToInt(std::floor(n.bottom));
    r.bottom = ClampToInt(std::ceil(n.top));
    return r;
}

FX_RECT CFX_FloatRect::GetInnerRect() const {
    CFX_FloatRect n(*this);
    n.Normalize();
    FX_RECT r;
    r.left = ClampToInt(std::ceil(n.left));
    r.right = ClampToInt(std::floor(n.right));
    r.top = ClampToInt(std::ceil(n.bottom));
    r.bottom = ClampToInt(std::floor(n.top));
    // Rounding inward can cross the edges of a narrow rectangle: 1.2 to 1.8 gives left 2 and right
    // 1, which is put in order as 1 to 2.
    r.Normalize();
    return r;
}

FX_RECT CFX_FloatRect::GetClosestRect() const {
    CFX_FloatRect n(*this);
    n.Normalize();
    FX_RECT r;
    // Edges are rounded separately, halves away from zero, so the size can change: 0.4 to 1.6
    // becomes 0 to 2.
    r.left = ClampToInt(std::round(n.left));
    r.right = ClampToInt(std::round(n.right));
    r.top = ClampToInt(std::round(n.bottom));
    r.bottom = ClampToInt(std::round(n.top));
    return r;
}

void CFX_FloatRect::Transform(const CFX_Matrix* m) {
    // The edges are passed by reference in the order left, right, top, bottom and updated in
    // place; a null matrix leaves them alone.
    if (m)
        m->TransformRect(left, right, top, bottom);
}

CFX_FloatRect CFX_FloatRect::GetBBox(const CFX_PointF* points, int count) {
    if (!points || count <= 0)
        return CFX_FloatRect();
    // Seeding with the first point keeps the origin out of the box unless a point lies there.
    CFX_FloatRect r(points[0].x, points[0].y, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i)
        r.UpdateRect(points[i].x, points[i].y);
    return r;
}

bool CFX_Matrix::IsInvertible() const {
    // The products are taken in double to limit rounding. GetInverse uses the same limit, so the
    // two agree on which matrices can be inverted.
    return std::fabs(static_cast<double>(a) * d - static_cast<double>(b) * c) >= 1e-12;
}

// Appending applies `m` after this matrix, prepending applies it before. With this as a scale by 2
// and `m` a move by 10, x = 1 goes to 12 when appended and to 22 when prepended.
void CFX_Matrix::Concat(const CFX_Matrix& m, bool bPrepended) {
    const CFX_Matrix& first = bPrepended ? m : *this;
    const CFX_Matrix& second = bPrepended ? *this : m;
    // The result is built in full before the assignment, because `first` or `second` refers to
    // this matrix.
    CFX_Matrix r(first.a * second.a + first.b * second.c, first.a * second.b + first.b * second.d,
                 first.c * second.a + first.d * second.c, first.c * second.b + first.d * second.d,
                 first.e * second.a + first.f * second.c + second.e,
                 first.e * second.b + first.f * second.d + second.f);
    *this = r;
}

void CFX_Matrix::ConcatInverse(const CFX_Matrix& m, bool bPrepended) {
    Concat(m.GetInverse(), bPrepended);
}

CFX_Matrix CFX_Matrix::GetInverse() const {
    double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
    // A near-singular matrix yields a default-constructed one with no error signal; callers that
    // must know test IsInvertible first.
    if (std::fabs(det) < 1e-12)
        return CFX_Matrix();
    CFX_Matrix r;
    r.a = static_cast<float>(d / det);
    r.b = static_cast<float>(-b / det);
    r.c = static_cast<float>(-c / det);
    r.d = static_cast<float>(a / det);
    // The offset undoes the move in the inverted axes: for x' = 2x + 10 with d = 2 the determinant
    // is 4, giving e = -20 / 4 = -5, so x = 0.5x' - 5.
    r.e = static_cast<float>((static_cast<double>(c) * f - static_cast<double>(d) * e) / det);
    r.f = static_cast<float>((static_cast<double>(b) * e - static_cast<double>(a) * f) / det);
    return r;
}

void CFX_Matrix::SetReverse(const CFX_Matrix& m) {
    *this = m.GetInverse();
}

void CFX_Matrix::Translate(float x, float y, bool bPrepended) {
    Concat(CFX_Matrix(1, 0, 0, 1, x, y), bPrepended);
}

void CFX_Matrix::Scale(float sx, float sy, bool bPrepended) {
    Concat(CFX_Matrix(sx, 0, 0, sy, 0, 0), bPrepended);
}

void CFX_Matrix::Rotate(float radians, bool bPrepended) {
    float cs = std::cos(radians), sn = std::sin(radians);
    // Takes (1, 0) to (cos, sin), so a positive angle turns the x axis towards the y axis.
    Concat(CFX_Matrix(cs, sn, -sn, cs, 0, 0), bPrepended);
}

void CFX_Matrix::RotateAt(float radians, float x, float y, bool bPrepended) {
    // When appending, the three steps move the centre to the origin, turn, and move it back, which
    // leaves (x, y) fixed.
    Translate(-x, -y, bPrepended);
    Rotate(radians, bPrepended);
    Translate(x, y, bPrepended);
}

void CFX_Matrix::Shear(float alpha, float beta, bool bPrepended) {
    // `alpha` adds x * tan(alpha) to y, and `beta` adds y * tan(beta) to x.
    Concat(CFX_Matrix(1, std::tan(alpha), std::tan(beta), 1, 0, 0), bPrepended);
}

void CFX_Matrix::MatchRect(const CFX_FloatRect& dest, const CFX_FloatRect& src) {
    float fDiff = src.left - src.right;
    // Replaces this matrix by the one mapping `src` onto `dest`. A source from 0 to 2 and a target
    // from 10 to 20 give a = -10 / -2 = 5 and e = 10. A source side under 0.001 keeps scale 1 to
    // avoid dividing by almost zero.
    a = std::fabs(fDiff) < 0.001f ? 1 : (dest.left - dest.right) / fDiff;
    fDiff = src.bottom - src.top;
    d = std::fabs(fDiff) < 0.001f ? 1 : (dest.bottom - dest.top) / fDiff;
    // Uses the scale just computed, so it must follow it; the left and bottom edges line up even
    // when the scale fell back to 1.
    e = dest.left - src.left * a;
    f = dest.bottom - src.bottom * d;
    b = 0;
    c = 0;
}

void CFX_Matrix::TransformPoint(float& x, float& y) const {
    // Both results are computed before either is stored, as each needs the old x and y.
    float nx = a * x + c * y + e;
    float ny = b * x + d * y + f;
    x = nx;
    y = ny;
}

CFX_PointF CFX_Matrix::Transform(const CFX_PointF& p) const {
    return CFX_PointF(a * p.x + c * p.y + e, b * p.x + d * p.y + f);
}

// Distances ignore the offset e and f, since moving does not change a length.
float CFX_Matrix::TransformDistance(float dx, float dy) const {
    float fx = a * dx + c * dy;
    float fy = b * dx + d * dy;
    return std::sqrt(fx * fx + fy * fy);
}

float CFX_Matrix::TransformDistance(float distance) const {
    // Length of the transformed diagonal of a square of that size, divided by √2.
    float fx = a + c, fy = b + d;
    // For a uniform scale by 3 the diagonal is √18, and divided by √2 that gives 3 times the
    // distance.
    return distance * std::sqrt(fx * fx + fy * fy) / 1.41421356f;
}

float CFX_Matrix::TransformXDistance(float dx) const {
    float fx = a * dx, fy = b * dx;
    return std::sqrt(fx * fx + fy * fy);
}

float CFX_Matrix::TransformYDistance(float dy) const {
    float fx = c * dy, fy = d * dy;
    return std::sqrt(fx * fx + fy * fy);
}

void CFX_Matrix::TransformRect(float& left, float& right, float& top, float& bottom) const {
    // The two arrays pair up into the four corners. All are needed, because under rotation or
    // shear any of them can become an extreme.
    float xs[4] = {left, left, right, right};
    float ys[4] = {top, bottom, top, bottom};
    for (int i = 0; i < 4; ++i)
        TransformPoint(xs[i], ys[i]);
    // The edges are overwritten from the first moved corner and then widened. Top ends as the
    // largest y and bottom as the smallest, whatever order came in. A unit square turned by 45
    // degrees gets a box about 1.414 wide.
    right = left = xs[0];
    top = bottom = ys[0];
    for (int i = 1; i < 4; ++i) {
        right = std::max(right, xs[i]);
        left = std::min(left, xs[i]);
        top = std::max(top, ys[i]);
        bottom = std::min(bottom, ys[i]);
    }
}

CFX_FloatRect CFX_Matrix::TransformRect(const CFX_FloatRect& rect) const {
    CFX_FloatRect r(rect);
    TransformRect(r.left, r.right, r.top, r.bottom);
    return r;
}

float CFX_Matrix::GetXUnit() const {
    // Length of the transformed unit x vector; a mirrored axis still gives a positive value.
    return std::sqrt(a * a + b * b);
}

float CFX_Matrix::GetYUnit() const {
    return std::sqrt(c * c + d * d);
}

CFX_FloatRect CFX_Matrix::GetUnitFloatRect() const {
    return TransformRect(CFX_FloatRect(0, 0, 1, 1));
}

FX_RECT CFX_Matrix::GetUnitRect() const {
    // Rounded outward, so the integer box covers the whole transformed unit square.
    return GetUnitFloatRect().GetOutterRect();
}
