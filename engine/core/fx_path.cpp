/*
 * Keeps a path as a flat list of points, each with a flag that joins a segment type and an
 * optional close bit. The append methods grow the list, Transform maps it in place, and IsRect and
 * the bounding boxes only read it. IsRect and Append can apply a matrix on the way without
 * changing their source points.
 */
#include "engine/core/fx_path.h"

#include <algorithm>
#include <cmath>

// Growing fills the new places with move-to points, ready for SetPoint, which ignores an index
// outside the list.
bool CFX_PathData::SetPointCount(int count) {
    if (count < 0)
        return false;
    FX_PATHPOINT zero;
    zero.m_Flag = FXPT_MOVETO;
    m_Points.resize(static_cast<size_t>(count), zero);
    return true;
}

void CFX_PathData::SetPoint(int i, float x, float y, int flag) {
    if (!InRange(i))
        return;
    m_Points[i].m_PointX = x;
    m_Points[i].m_PointY = y;
    m_Points[i].m_Flag = flag;
}

void CFX_PathData::AppendPoint(float x, float y, int flag) {
    FX_PATHPOINT p;
    p.m_PointX = x;
    p.m_PointY = y;
    p.m_Flag = flag;
    m_Points.push_back(p);
}

void CFX_PathData::AppendRect(float left, float bottom, float right, float top) {
    AppendPoint(left, bottom, FXPT_MOVETO);
    AppendPoint(left, top, FXPT_LINETO);
    AppendPoint(right, top, FXPT_LINETO);
    AppendPoint(right, bottom, FXPT_LINETO);
    // The start point is repeated with the close bit, giving the five-point form IsRect accepts.
    AppendPoint(left, bottom, FXPT_LINETO | FXPT_CLOSEFIGURE);
}

void CFX_PathData::Append(const CFX_PathData& other, const CFX_Matrix* matrix) {
    // Remembers where the new points begin, so the matrix leaves the existing ones alone.
    size_t start = m_Points.size();
    m_Points.insert(m_Points.end(), other.m_Points.begin(), other.m_Points.end());
    if (matrix)
        for (size_t i = start; i < m_Points.size(); ++i)
            matrix->TransformPoint(m_Points[i].m_PointX, m_Points[i].m_PointY);
}

// Only shortens: a negative or larger count is ignored, whereas SetPointCount would grow the list.
void CFX_PathData::TrimPoints(int count) {
    if (count >= 0 && count < GetPointCount())
        m_Points.resize(count);
}

bool CFX_PathData::IsRect() const {
    return IsRect(nullptr, nullptr);
}

bool CFX_PathData::IsRect(const CFX_Matrix* matrix, CFX_FloatRect* rect) const {
    int n = GetPointCount();
    if (n != 4 && n != 5)
        return false;
    float xs[5], ys[5];
    for (int i = 0; i < n; ++i) {
        xs[i] = m_Points[i].m_PointX;
        ys[i] = m_Points[i].m_PointY;
        // The test runs on transformed points, so a quarter turn can still pass while a skew
        // fails. Comparisons are exact, with no tolerance for rounding.
        if (matrix)
            matrix->TransformPoint(xs[i], ys[i]);
        if (i > 0 && (m_Points[i].m_Flag & FXPT_TYPE) != FXPT_LINETO)
            return false;
    }
    if ((m_Points[0].m_Flag & FXPT_TYPE) != FXPT_MOVETO)
        return false;
    // A fifth point must return to the first; with four points the closing edge is implied,
    // whether or not the close bit is set.
    if (n == 5 && (xs[4] != xs[0] || ys[4] != ys[0]))
        return false;
    // Consecutive edges alternate between horizontal and vertical.
    bool firstHorizontal = ys[0] == ys[1];
    // For (0,0), (0,5), (10,5), (10,0) the first edge is vertical, so edges 0 and 2 must keep x
    // and edges 1 and 3 must keep y.
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        bool horizontal = ys[i] == ys[j];
        bool vertical = xs[i] == xs[j];
        bool wantHorizontal = (i % 2 == 0) == firstHorizontal;
        if (wantHorizontal ? !horizontal : !vertical)
            return false;
    }
    // Corners 0 and 2 are opposite; sharing a coordinate means the shape has no area.
    if (xs[0] == xs[2] || ys[0] == ys[2])
        return false;
    if (rect) {
        rect->left = std::min(xs[0], xs[2]);
        rect->right = std::max(xs[0], xs[2]);
        rect->bottom = std::min(ys[0], ys[2]);
        rect->top = std::max(ys[0], ys[2]);
    }
    return true;
}

CFX_FloatRect CFX_PathData::GetBoundingBox() const {
    if (m_Points.empty())
        return CFX_FloatRect();
    // Starts at the first point because an empty rectangle would pull the origin into the box.
    // Points count whatever their flag.
    CFX_FloatRect r(m_Points[0].m_PointX, m_Points[0].m_PointY, m_Points[0].m_PointX, m_Points[0].m_PointY);
    for (const FX_PATHPOINT& p : m_Points)
        r.UpdateRect(p.m_PointX, p.m_PointY);
    return r;
}

CFX_FloatRect CFX_PathData::GetBoundingBox(float lineWidth, float miterLimit) const {
    CFX_FloatRect r = GetBoundingBox();
    if (m_Points.empty())
        return r;
    float half = std::fabs(lineWidth) / 2;
    // A miter tip reaches at most half the width times the limit from its corner. Width 2 and
    // limit 10 grow each side by 10; the lower bound of 1 still covers half the line.
    float grow = half * std::max(1.0f, std::min(std::fabs(miterLimit), 100.0f));
    r.Inflate(grow, grow);
    return r;
}

void CFX_PathData::Transform(const CFX_Matrix* matrix) {
    if (!matrix)
        return;
    for (FX_PATHPOINT& p : m_Points)
        matrix->TransformPoint(p.m_PointX, p.m_PointY);
}
