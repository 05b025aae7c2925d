// Path point lists and stroke parameters.
#pragma once

#include <vector>

#include "engine/core/fx_coordinates.h"

// Point types: flag & FXPT_TYPE gives the type; FXPT_CLOSEFIGURE closes the sub-path after it.
constexpr int FXPT_CLOSEFIGURE = 0x01;
constexpr int FXPT_LINETO = 0x02;
constexpr int FXPT_BEZIERTO = 0x04;
constexpr int FXPT_MOVETO = 0x06;
constexpr int FXPT_TYPE = 0x06;

// Fill types.
constexpr int FXFILL_NONE = 0;
constexpr int FXFILL_ALTERNATE = 1;
constexpr int FXFILL_WINDING = 2;

struct FX_PATHPOINT {
    float m_PointX = 0;
    float m_PointY = 0;
    int m_Flag = 0;
};

class CFX_PathData {
public:
    CFX_PathData() = default;

    int GetPointCount() const { return static_cast<int>(m_Points.size()); }
    int GetFlag(int i) const { return InRange(i) ? m_Points[i].m_Flag : 0; }
    float GetPointX(int i) const { return InRange(i) ? m_Points[i].m_PointX : 0; }
    float GetPointY(int i) const { return InRange(i) ? m_Points[i].m_PointY : 0; }
    const FX_PATHPOINT* GetPoints() const { return m_Points.data(); }
    FX_PATHPOINT* GetPoints() { return m_Points.data(); }
    const std::vector<FX_PATHPOINT>& Points() const { return m_Points; }

    // Resizes the list; new points are zero move-tos.
    bool SetPointCount(int count);
    void SetPoint(int i, float x, float y, int flag);
    void AppendPoint(float x, float y, int flag);
    void AppendRect(float left, float bottom, float right, float top);
    void Append(const CFX_PathData& other, const CFX_Matrix* matrix = nullptr);
    void Copy(const CFX_PathData& other) { m_Points = other.m_Points; }
    void Clear() { m_Points.clear(); }
    void TrimPoints(int count);

    // Axis-aligned rectangle of 4 points (or 5 with the last repeating the first).
    bool IsRect() const;
    bool IsRect(const CFX_Matrix* matrix, CFX_FloatRect* rect) const;
    CFX_FloatRect GetBoundingBox() const;
    // Bounding box widened for a stroke of the given width (miter joins up to miterLimit).
    CFX_FloatRect GetBoundingBox(float lineWidth, float miterLimit) const;
    void Transform(const CFX_Matrix* matrix);

private:
    bool InRange(int i) const { return i >= 0 && i < GetPointCount(); }
    std::vector<FX_PATHPOINT> m_Points;
};

class CFX_GraphStateData {
public:
    enum LineCap { LineCapButt = 0, LineCapRound = 1, LineCapSquare = 2 };
    enum LineJoin { LineJoinMiter = 0, LineJoinRound = 1, LineJoinBevel = 2 };

    float m_LineWidth = 1.0f;
    LineCap m_LineCap = LineCapButt;
    LineJoin m_LineJoin = LineJoinMiter;
    float m_MiterLimit = 10.0f;
    std::vector<float> m_DashArray;
    float m_DashPhase = 0;

    int m_DashCount() const { return static_cast<int>(m_DashArray.size()); }
    void SetDashCount(int count) { m_DashArray.assign(count > 0 ? count : 0, 0.0f); }
    void Copy(const CFX_GraphStateData& other) { *this = other; }
};
