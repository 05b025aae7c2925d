// Types shared by the reading and the writing side of the XPS import.
#pragma once

#include <QTransform>
#include <vector>

// Affine matrix: (x, y) -> (a·x + c·y + e, b·x + d·y + f).
struct Matrix6 {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This matrix applied first, then m.
    Matrix6 Then(const Matrix6& m) const {
        Matrix6 r;
        r.a = a * m.a + b * m.c;
        r.b = a * m.b + b * m.d;
        r.c = c * m.a + d * m.c;
        r.d = c * m.b + d * m.d;
        r.e = e * m.a + f * m.c + m.e;
        r.f = e * m.b + f * m.d + m.f;
        return r;
    }
    void Map(float x, float y, float* ox, float* oy) const {
        *ox = a * x + c * y + e;
        *oy = b * x + d * y + f;
    }
    QTransform ToTransform() const { return QTransform(a, b, c, d, e, f); }
    static Matrix6 Scale(float sx, float sy) { return Matrix6{sx, 0, 0, sy, 0, 0}; }
    static Matrix6 Translate(float tx, float ty) { return Matrix6{1, 0, 0, 1, tx, ty}; }
    bool Invert(Matrix6* out) const;
};

// Rectangle kept by its edges (left, top, right, bottom).
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool IsEmpty() const { return !(x1 > x0) || !(y1 > y0); }
    // Bounding box of the rectangle's four corners under m.
    Rect Transformed(const Matrix6& m) const;
};

// One gradient stop, colour 0..1 in RGB.
struct GradientStop {
    float offset, r, g, b, a;
};

// Makes sorted stops run from offset 0 to 1: no stops become black to white, and the first and
// last stops are repeated at 0 and 1 when they lie inside.
void PadGradientStops(std::vector<GradientStop>* stops);

// Stroke attributes of a path. Caps: 0 flat, 1 round, 2 square, 3 triangle; joins: 0 miter,
// 1 round, 2 bevel.
struct StrokeStyle {
    int startCap = 0;
    int dashCap = 0;
    int endCap = 0;
    int join = 0;
    float width = 1;
    float miterLimit = 10;
    float dashOffset = 0;
    int dashCount = 0;
    float dashes[32] = {};
};

// Position of one glyph in page points.
struct GlyphOrigin {
    double x, y, advance;
};
