// Rectangle arithmetic that several parts of the page view share.
#pragma once

#include <QRect>

#include "engine/core/fx_coordinates.h"

// r with every edge moved outward by `by`.
inline QRect GrownBy(const QRect& r, int by) {
    return r.adjusted(-by, -by, by, by);
}

// True when two normalised rectangles share more than an edge.
inline bool FloatRectsOverlap(const CFX_FloatRect& a, const CFX_FloatRect& b) {
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}
