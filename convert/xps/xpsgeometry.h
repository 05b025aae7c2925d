// Geometry of XPS markup: the abbreviated syntax, PathGeometry elements, arcs and bounds.
#pragma once

#include <vector>

#include "convert/xps/xpstypes.h"
#include "convert/xps/xpsvalues.h"
#include "convert/xps/xpsxml.h"

// Most cells one path may hold (16 MiB); a path that would grow past it is marked overflowed
// and its element is skipped.
constexpr int kXpsMaxPathCells = 4 * 1024 * 1024;

class XpsPath {
public:
    enum Code { Move = 0, Line = 1, Curve = 2, Close = 3 };

    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
    void ClosePath();
    void CurrentPoint(float* x, float* y) const;
    void Transform(const Matrix6& m);
    bool IsEmpty() const { return cells.empty(); }
    bool Overflowed() const { return overflow; }

    // Commands as cells: the code, then its points.
    std::vector<float> cells;
    bool overflow = false;

private:
    bool Reserve(int n);
    float m_LastMoveX = 0, m_LastMoveY = 0;
    float m_CurX = 0, m_CurY = 0;
};

// Fill rule: 0 even-odd, non-zero nonzero.
XpsPath ParseAbbreviatedGeometry(const char* text, int* fillRule);
XpsPath ParsePathGeometry(const XpsResource* dict, const XmlElement* element, int* fillRule);
void ParsePathFigure(XpsPath* path, const XmlElement* element);
void DrawArc(XpsPath* path, float rx, float ry, float rotation, int largeArc, int sweep, float x, float y);
Rect BoundPath(const XpsPath& path, const StrokeStyle* style, const Matrix6& m);
// The outline of the path stroked in style, in the path's own coordinates, to be filled with the
// non-zero rule (a brush that paints a stroke fills this outline). The start cap stands for both
// ends; a triangle cap is drawn flat.
XpsPath StrokeOutline(const XpsPath& path, const StrokeStyle& style);
int ParseLineCap(const char* name);
