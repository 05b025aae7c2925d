/*
 * Picks, resizes, turns, restyles and edits the nodes of a path object. Clicks are tested against
 * a cache of grip rectangles and outlines; BuildNodeRects fills it on first use, and geometry
 * changes drop it through ClearNodeCache. Node editing starts with a grab in HitNode;
 * MoveGrabbedNode and DeleteGrabbedNode then edit a copy of the points and hand it to ReplacePath.
 * Resizing gives shared code a set of callbacks from ResizeSteps, which scale, shift and measure
 * the object.
 */
#include "shapes/pdfshapepath.h"

#include <QPainterPathStroker>
#include <cmath>

#include "app/util/uitext.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/render/cfx_painterdriver.h"
#include "shapes/pageobjectstyle.h"
#include "shapes/shaperesize.h"

PdfShapePath::PdfShapePath(CPDF_PageObject* object, const CFX_FloatRect* box, unsigned char large, double z, int rot)
    : PDFShape(object, box, large, z, rot) {}

PdfShapePath::~PdfShapePath() = default;

CPDF_PathObject* PdfShapePath::GetPathObject() const {
    return pageObject && pageObject->IsPath() ? static_cast<CPDF_PathObject*>(pageObject) : nullptr;
}

// An empty nodeRects marks the cache as not built, so the outlines are cleared along with it. The
// grabbed index points into nodeRects and goes too.
void PdfShapePath::ClearNodeCache() {
    nodeRects.clear();
    grabbedNode = -1;
    outline = QPainterPath();
    hitOutline = QPainterPath();
}

bool PdfShapePath::HitTest(const QPoint& point) {
    if (!screenRect.contains(point))
        return false;
    if (nodeRects.isEmpty())
        BuildNodeRects();
    const QPointF page = ViewToPage(point.x() / zoom, point.y() / zoom);
    // A filled path is hit anywhere inside its outline, an unfilled one only near its line. The
    // grips tested below widen either area.
    CPDF_PathObject* path = GetPathObject();
    if (path && path->m_FillType > 0 ? outline.contains(page) : hitOutline.contains(page))
        return true;
    for (const QRect& r : nodeRects)
        if (r.contains(point))
            return true;
    return false;
}

void PdfShapePath::SetPageObject(CPDF_PageObject* object) {
    pageObject = object;
    ClearNodeCache();
}

void PdfShapePath::MoveByScreenDelta(const QPointF& p) {
    ClearNodeCache();
    PDFShape::MoveByScreenDelta(p);
}

void PdfShapePath::MoveTo(const QPointF& q) {
    ClearNodeCache();
    PDFShape::MoveTo(q);
}

void PdfShapePath::MoveByPageDelta(const QPointF& d) {
    ClearNodeCache();
    PDFShape::MoveByPageDelta(d);
}

// The callbacks use the raw path pointer unchecked, so callers test GetPathObject first and run
// the steps while the object lives.
ShapeResizeSteps PdfShapePath::ResizeSteps(bool direct) {
    ShapeResizeSteps steps;
    CPDF_PathObject* path = GetPathObject();
    if (direct) {
        // Points scaled in their own coordinates; the matrix (1 0 0 +-1 e f) stays.
        steps.scale = [path](double sx, double sy) {
            CFX_Matrix scale(float(sx), 0, 0, float(sy), 0, 0);
            path->m_Path.Transform(&scale);
            path->CalcBoundingBox();
        };
        steps.shift = [path](double dx, double dy) {
            // The matrix acts on the points after this shift, so a flipped y axis needs the
            // opposite sign: with d = -1, a dy of 5 moves the points by -5, which the matrix turns
            // back into +5.
            CFX_Matrix shift(1, 0, 0, 1, float(dx), float(path->m_Matrix.d * dy));
            path->m_Path.Transform(&shift);
            path->CalcBoundingBox();
        };
    } else {
        steps.scale = [path](double sx, double sy) {
            path->m_Matrix.Concat(CFX_Matrix(float(sx), 0, 0, float(sy), 0, 0));
            path->CalcBoundingBox();
        };
        steps.shift = [path](double dx, double dy) {
            path->m_Matrix.Concat(CFX_Matrix(1, 0, 0, 1, float(dx), float(dy)));
            path->CalcBoundingBox();
        };
    }
    steps.viewBounds = [this, path] { return ObjectViewBounds(*this, path); };
    return steps;
}

void PdfShapePath::SetWidth(double width) {
    if (!GetPathObject())
        return;
    ClearNodeCache();
    ResizeAlongView(*this, true, width, ResizeSteps(false));
}

void PdfShapePath::SetHeight(double height) {
    if (!GetPathObject())
        return;
    ClearNodeCache();
    ResizeAlongView(*this, false, height, ResizeSteps(false));
}

void PdfShapePath::FitToRect(const QRectF& target) {
    CPDF_PathObject* path = GetPathObject();
    if (!path)
        return;
    ClearNodeCache();
    const CFX_Matrix& m = path->m_Matrix;
    // Holds with rotation 0 and a matrix that at most translates and flips y: (1 0 0 -1 0 792)
    // gets its points scaled, (2 0 0 2 0 0) its matrix.
    const bool direct = rotation == 0 && m.a == 1 && m.b == 0 && m.c == 0 && (m.d == 1 || m.d == -1);
    ShapeResizeSteps steps = ResizeSteps(direct);
    steps.withClip = false;
    FitShapeToRect(*this, target, steps);
}

int PdfShapePath::GetPointCount() {
    CPDF_PathObject* path = GetPathObject();
    return path ? path->m_Path.GetPointCount() : 0;
}

CFX_Matrix PdfShapePath::GetMatrix() {
    CPDF_PathObject* path = GetPathObject();
    return path ? path->m_Matrix : CFX_Matrix();
}

void PdfShapePath::GetFillStroke(bool& fill, bool& stroke) {
    CPDF_PathObject* path = GetPathObject();
    if (!path)
        return;
    fill = path->m_FillType > 0;
    stroke = path->m_bStroke;
}

QColor PdfShapePath::GetFillColor() {
    return PageObjectStyle::GetColor(pageObject, true);
}

QColor PdfShapePath::GetStrokeColor() {
    return PageObjectStyle::GetColor(pageObject, false);
}

double PdfShapePath::GetLineWidth() {
    return PageObjectStyle::GetLineWidth(pageObject);
}

double PdfShapePath::GetOpacity(bool stroke) {
    return PageObjectStyle::GetOpacity(pageObject, stroke);
}

void PdfShapePath::ConvertToGray(CPDF_ColorSpace* colorSpace) {
    PageObjectStyle::ConvertToGray(pageObject, colorSpace, true);
}

void PdfShapePath::UpdateBounds() {
    ClearNodeCache();
    PDFShape::UpdateBounds();
}

// Mode 0 fills, 1 strokes and 2 does both; other values change nothing. Filling sets type 1, so a
// path of fill type 2 does not keep it.
void PdfShapePath::SetPaintMode(int mode) {
    CPDF_PathObject* path = GetPathObject();
    if (!path || mode < 0 || mode > 2)
        return;
    path->m_FillType = mode == 1 ? 0 : 1;
    path->m_bStroke = mode != 0;
}

void PdfShapePath::SetPathColors(const QColor& fill, const QColor& stroke) {
    PageObjectStyle::SetColors(pageObject, fill, stroke, true);
}

void PdfShapePath::SetOpacity(double alpha) {
    PageObjectStyle::SetOpacity(pageObject, alpha);
}

void PdfShapePath::SetLineWidth(double width) {
    if (!pageObject)
        return;
    PageObjectStyle::SetLineWidth(pageObject, width);
    pageObject->CalcBoundingBox();
    UpdateBounds();
}

void PdfShapePath::SetMatrix(double a, double b, double c, double d, double e, double f) {
    CPDF_PathObject* path = GetPathObject();
    if (!path)
        return;
    path->m_Matrix = CFX_Matrix(float(a), float(b), float(c), float(d), float(e), float(f));
    path->CalcBoundingBox();
    UpdateBounds();
}

void PdfShapePath::Rotate(double degrees) {
    CPDF_PathObject* path = GetPathObject();
    if (!path)
        return;
    // The rotation matrix is built from an angle without a centre, so the turn can carry the
    // object across the page; MoveTo brings it back to this corner.
    const QPointF topLeft(float(boundsF.left()), float(boundsF.top()));
    // The matrix, the clipping path and the soft mask turn together.
    TransformWithSoftMask(path, ShapeRotationMatrix(degrees));
    UpdateBounds();
    MoveTo(topLeft);
    ClearNodeCache();
}

QString PdfShapePath::GetTypeName() {
    return UiText::Path();
}

void PdfShapePath::BuildNodeRects() {
    ClearNodeCache();
    CPDF_PathObject* path = GetPathObject();
    if (!path)
        return;
    outline = PathDataToQPainterPath(path->m_Path, &path->m_Matrix,
                                     path->m_FillType == 1 ? 1 : 2);
    const int g = gripSize;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        const QPointF p = PageToScreen(e.x, e.y);
        // A grip is 2g wide and high and sits g / 4 further left than centred: with g = 4, a node
        // at (100, 50) gets x 95, y 46 and size 8.
        nodeRects << QRect(int(p.x() - (g + g / 4)), int(p.y() - g), 2 * g, 2 * g);
    }
    // QPainterPath::contains tests the enclosed area, which does not suit a path without fill; the
    // stroker turns the line itself into an area.
    if (!outline.isEmpty() && path->m_FillType == 0) {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * zoom * (gripSize + GetLineWidth()));
        hitOutline = stroker.createStroke(outline);
    }
}

bool PdfShapePath::HitNode(const QPoint& point, bool grab) {
    if (nodeRects.isEmpty())
        BuildNodeRects();
    // Clearing first means that a grab which misses the grips also releases the previous node.
    if (grab)
        grabbedNode = -1;
    for (int i = 0; i < nodeRects.size(); ++i) {
        if (nodeRects[i].contains(point)) {
            if (grab)
                grabbedNode = i;
            return true;
        }
    }
    return false;
}

QList<QRect> PdfShapePath::GetNodeRects(int* grabbed) {
    if (nodeRects.isEmpty())
        BuildNodeRects();
    if (grabbed)
        *grabbed = grabbedNode;
    return nodeRects;
}

// Expects a path object, which both callers have checked. The rebuild releases the grabbed node,
// so a caller that wants to keep it must set it again.
void PdfShapePath::ReplacePath(const CFX_PathData& data) {
    CPDF_PathObject* path = GetPathObject();
    path->m_Path.Copy(data);
    path->CalcBoundingBox();
    ClearNodeCache();
    PDFShape::UpdateBounds();
    BuildNodeRects();
}

void PdfShapePath::MoveGrabbedNode(const QPointF& delta) {
    CPDF_PathObject* path = GetPathObject();
    if (!path || grabbedNode < 0 || grabbedNode >= path->m_Path.GetPointCount())
        return;
    const CFX_Matrix& m = path->m_Matrix;
    const double xUnit = std::fabs(m.GetXUnit());
    const double yUnit = std::fabs(m.GetYUnit());
    // A collapsed matrix would cause a division by zero below.
    if (xUnit * yUnit == 0)
        return;
    // Screen pixels become steps in the path's own coordinates. With zoom 1, rotation 0 and a
    // matrix scale of 2 both ways, a mouse move of 10 to the right gives delta.x = -10, u = -10 /
    // 4 = -2.5 and du = -5; x grows by 5, which the matrix doubles to 10.
    const double u = delta.x() / zoom / (xUnit * yUnit);
    const double v = delta.y() / zoom / (xUnit * yUnit);
    const double du = m.a * u + m.c * v;
    const double dv = m.b * u + m.d * v;
    CFX_PathData data;
    data.Copy(path->m_Path);
    const int i = grabbedNode;
    double x = data.GetPointX(i), y = data.GetPointY(i);
    // Quarter turns swap the axes: with rotation 1 and an identity matrix, moving the mouse right
    // makes du negative and so raises y.
    switch (rotation) {
    case 1:
        x -= dv;
        y -= du;
        break;
    case 2:
        x += du;
        y -= dv;
        break;
    case 3:
        x += dv;
        y += du;
        break;
    default:
        x = m.a < 0 ? x + du : x - du;
        y = m.d < 0 ? y - dv : y + dv;
        break;
    }
    data.SetPoint(i, float(x), float(y), data.GetFlag(i));
    ReplacePath(data);
    // ReplacePath released the node; without this a drag would end after its first step.
    grabbedNode = i;
}

bool PdfShapePath::DeleteGrabbedNode() {
    CPDF_PathObject* path = GetPathObject();
    if (!path)
        return false;
    const int count = path->m_Path.GetPointCount();
    // An index just past the last point counts as the last point: with 4 points, 4 becomes 3.
    if (grabbedNode == count)
        --grabbedNode;
    if (grabbedNode < 0 || grabbedNode >= count)
        return false;
    CFX_PathData data;
    bool nextStarts = false;
    for (int i = 0; i < count; ++i) {
        int flag = path->m_Path.GetFlag(i);
        if (i == grabbedNode) {
            // A subpath has to begin with a move, so when its first point goes, the next one takes
            // that role: move, line, line becomes move, line. The other flag bits of that point
            // stay.
            nextStarts = (flag & FXPT_TYPE) == FXPT_MOVETO;
            continue;
        }
        if (nextStarts) {
            flag = (flag & ~FXPT_TYPE) | FXPT_MOVETO;
            nextStarts = false;
        }
        data.AppendPoint(path->m_Path.GetPointX(i), path->m_Path.GetPointY(i), flag);
    }
    ReplacePath(data);
    return true;
}
