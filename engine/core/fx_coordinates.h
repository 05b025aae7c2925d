// Geometry of the engine: points, rectangles and 2-D affine matrices, all single precision.
#pragma once

#include <QMetaType>

#include "engine/core/fx_system.h"

struct CFX_PointF {
    float x = 0;
    float y = 0;
    CFX_PointF() = default;
    CFX_PointF(float px, float py) : x(px), y(py) {}
    bool operator==(const CFX_PointF& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CFX_PointF& o) const { return !(*this == o); }
};

// Float rectangle given as origin and size (not CFX_FloatRect).
struct CFX_RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    CFX_RectF() = default;
    CFX_RectF(float px, float py, float w, float h) : x(px), y(py), width(w), height(h) {}
    float left() const { return x; }
    float top() const { return y; }
    float right() const { return x + width; }
    float bottom() const { return y + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const CFX_RectF& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// Integer rectangle (device space: top < bottom).
struct FX_RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    FX_RECT() = default;
    FX_RECT(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    void Normalize();
    void Intersect(const FX_RECT& other);
    void Union(const FX_RECT& other);
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const FX_RECT& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class CFX_Matrix;

// PDF rectangle: left, right, bottom, top (bottom < top after Normalize).
class CFX_FloatRect {
public:
    float left = 0;
    float right = 0;
    float bottom = 0;
    float top = 0;

    CFX_FloatRect() = default;
    CFX_FloatRect(float l, float b, float r, float t) : left(l), right(r), bottom(b), top(t) {}
    explicit CFX_FloatRect(const float* lbrt)
        : left(lbrt[0]), right(lbrt[2]), bottom(lbrt[1]), top(lbrt[3]) {}
    explicit CFX_FloatRect(const FX_RECT& r)
        : left(float(r.left)), right(float(r.right)), bottom(float(r.top)), top(float(r.bottom)) {}

    float Width() const { return right - left; }
    float Height() const { return top - bottom; }
    bool IsEmpty() const { return left >= right || bottom >= top; }
    void SetEmpty() { left = right = bottom = top = 0; }
    void Normalize();
    // Point inside (borders included).
    bool Contains(float x, float y) const;
    bool Contains(const CFX_FloatRect& other) const;
    void Intersect(const CFX_FloatRect& other);
    void Union(const CFX_FloatRect& other);
    void UpdateRect(float x, float y);  // grow to include the point
    void Inflate(float dx, float dy);
    void Deflate(float dx, float dy) { Inflate(-dx, -dy); }
    void Translate(float dx, float dy);
    // Smallest integer rectangle holding this one (device orientation: top = floor of bottom).
    FX_RECT GetOutterRect() const;
    FX_RECT GetInnerRect() const;
    FX_RECT GetClosestRect() const;
    void Transform(const CFX_Matrix* matrix);
    void Transform(const CFX_Matrix& matrix) { Transform(&matrix); }
    static CFX_FloatRect GetBBox(const CFX_PointF* points, int count);
    bool operator==(const CFX_FloatRect& o) const {
        return left == o.left && right == o.right && bottom == o.bottom && top == o.top;
    }
    bool operator!=(const CFX_FloatRect& o) const { return !(*this == o); }
};

// [a b c d e f]: x' = a·x + c·y + e, y' = b·x + d·y + f.
class CFX_Matrix {
public:
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    CFX_Matrix() = default;
    CFX_Matrix(float a1, float b1, float c1, float d1, float e1, float f1)
        : a(a1), b(b1), c(c1), d(d1), e(e1), f(f1) {}

    void Set(float a1, float b1, float c1, float d1, float e1, float f1) {
        a = a1, b = b1, c = c1, d = d1, e = e1, f = f1;
    }
    void SetIdentity() { Set(1, 0, 0, 1, 0, 0); }
    bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
    bool IsInvertible() const;
    bool IsScaled() const { return b == 0 && c == 0 && a != 0 && d != 0; }

    // this, then m (bPrepended: m, then this).
    void Concat(const CFX_Matrix& m, bool bPrepended = false);
    void Concat(float a1, float b1, float c1, float d1, float e1, float f1, bool bPrepended = false) {
        Concat(CFX_Matrix(a1, b1, c1, d1, e1, f1), bPrepended);
    }
    // this, then the inverse of m.
    void ConcatInverse(const CFX_Matrix& m, bool bPrepended = false);
    // this = inverse of m (identity when m is singular).
    void SetReverse(const CFX_Matrix& m);
    CFX_Matrix GetInverse() const;
    void Inverse() { *this = GetInverse(); }

    void Translate(float x, float y, bool bPrepended = false);
    void TranslateI(int x, int y, bool bPrepended = false) { Translate(float(x), float(y), bPrepended); }
    void Scale(float sx, float sy, bool bPrepended = false);
    void Rotate(float radians, bool bPrepended = false);
    void RotateAt(float radians, float x, float y, bool bPrepended = false);
    void Shear(float alpha, float beta, bool bPrepended = false);
    // Maps the rect `src` onto `dest`.
    void MatchRect(const CFX_FloatRect& dest, const CFX_FloatRect& src);

    void TransformPoint(float& x, float& y) const;
    void TransformPoint(float x, float y, float& outX, float& outY) const {
        outX = x, outY = y;
        TransformPoint(outX, outY);
    }
    CFX_PointF Transform(const CFX_PointF& p) const;
    float TransformDistance(float distance) const;
    float TransformDistance(float dx, float dy) const;
    float TransformXDistance(float dx) const;
    float TransformYDistance(float dy) const;
    // Bounding box of the transformed rectangle; the argument stays as it is.
    [[nodiscard]] CFX_FloatRect TransformRect(const CFX_FloatRect& rect) const;
    void TransformRect(float& left, float& right, float& top, float& bottom) const;

    float GetXUnit() const;
    float GetYUnit() const;
    // Outer integer rectangle of the transformed unit square.
    FX_RECT GetUnitRect() const;
    CFX_FloatRect GetUnitFloatRect() const;

    bool operator==(const CFX_Matrix& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && e == o.e && f == o.f;
    }
    bool operator!=(const CFX_Matrix& o) const { return !(*this == o); }
};

// Degrees → radians factor used by the program's rotation code.
constexpr float FX_DEGREES_TO_RADIANS = 0.01745329238474369f;

Q_DECLARE_METATYPE(CFX_FloatRect)
Q_DECLARE_METATYPE(CFX_Matrix)
Q_DECLARE_METATYPE(CFX_PointF)
Q_DECLARE_METATYPE(CFX_RectF)
