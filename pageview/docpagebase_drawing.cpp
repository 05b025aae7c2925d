// The drawing tools of the page view: lines, rectangles, ellipses and pencil strokes that become
// path page objects, and the drawn comments (line, arrow, rectangle, ellipse, pencil, brush,
// polygon and cloud). The mouse gives a rubber band, a stroke list or polygon vertices; the
// release, a right press, a double click or a tool change turns them into the new object, which
// is one undo step.
#include <QApplication>
#include <QMouseEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/util/planegeometry.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "document/toolpreview.h"
#include "engine/core/fx_path.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "pageview/docpagebase.h"
#include "model/pageundorecord.h"
#include "shapes/annotshape.h"
#include "shapes/pageobjectstyle.h"
#include "shapes/pdfshape.h"

namespace {

bool IsStrokeTool(unsigned int tool) {
    return tool == DocPageBase::AddPencil || tool == DocPageBase::PencilComment || tool == DocPageBase::BrushComment;
}

bool IsBandTool(unsigned int tool) {
    // The ranges rely on the order of the tool values. A new tool numbered between AddLine and
    // AddEllipse, or between LineComment and EllipseComment, would count as a rubber band tool.
    return (tool >= DocPageBase::AddLine && tool <= DocPageBase::AddEllipse) ||
           (tool >= DocPageBase::LineComment && tool <= DocPageBase::EllipseComment);
}

bool IsPolygonTool(unsigned int tool) {
    return tool == DocPageBase::PolygonComment || tool == DocPageBase::CloudComment;
}

// Both values are fractions. A percentage, such as the comment opacity, has to be divided by 100
// before the call.
void SetAlphas(CPDF_PageObject* object, double fill, double stroke) {
    CPDF_GeneralStateData* state = object->m_GeneralState.GetModify();
    state->m_FillAlpha = float(fill);
    state->m_StrokeAlpha = float(stroke);
}

// The four numbers the comment writer takes for a page rectangle: (x1, y1) the image of the
// widget's top-left corner, (x2, y2) that of the bottom-right one, for the page's quarter turns.
void WriterCorners(const CFX_FloatRect& r, int rotation, float& x1, float& x2, float& y1, float& y2) {
    // The mask folds full turns away, so 5 acts as 1 and -1 as 3. For a rectangle with left 10,
    // bottom 20, right 110 and top 70, no turn gives (10, 70) and (110, 20), and one quarter turn
    // gives (10, 20) and (110, 70).
    switch (rotation & 3) {
    case 1: x1 = r.left, y1 = r.bottom, x2 = r.right, y2 = r.top; break;
    case 2: x1 = r.right, y1 = r.bottom, x2 = r.left, y2 = r.top; break;
    case 3: x1 = r.right, y1 = r.top, x2 = r.left, y2 = r.bottom; break;
    default: x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom; break;
    }
}

QRect Around(const QRect& r, int by) {
    return r.marginsAdded(QMargins(by, by, by, by));
}

QRect BandOf(const QPoint& a, const QPoint& b) {
    // The size is the plain difference of the coordinates, so two equal points give a width of 0.
    // A QRect built from two corner points counts both of them and would give 1.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
}

}  // namespace

bool DocPageBase::IsDrawingTool(unsigned int t) {
    return IsStrokeTool(t) || IsBandTool(t) || IsPolygonTool(t);
}

bool DocPageBase::TakeDrawingMenuSwallow() {
    const bool swallow = swallowMenu;
    // Reading the flag clears it, so one right press suppresses one context menu at most.
    swallowMenu = false;
    return swallow;
}

// ---- the event flow -------------------------------------------------------------------------------------

bool DocPageBase::DrawingPress(QMouseEvent* event) {
    // Reset on every press, whatever the tool, so a flag left from an earlier polygon cannot
    // suppress a later menu.
    swallowMenu = false;
    if (!IsDrawingTool(tool))
        return false;
    const QPoint pos = event->pos();
    // Control counts along with other modifiers, but Shift only when it is held alone. Control and
    // Shift together therefore set multiSelectKey and leave shiftDown false.
    multiSelectKey = event->modifiers() & Qt::ControlModifier;
    shiftDown = event->modifiers() == Qt::ShiftModifier;
    if (event->button() == Qt::RightButton) {
        // Strokes that were not split on release gather in pendingInk, and the right press turns
        // all of them into one object. The tool stays selected, unlike after a polygon.
        if (pendingInk && !inkStrokes.isEmpty()) {
            if (tool == AddPencil)
                CreatePathObject();
            else if (tool == PencilComment || tool == BrushComment)
                CreateDrawnComment();
            // A successful creation has already taken or freed the path and cleared the pointer.
            // This frees what remains when the creation returned early.
            DropPendingPaths();
            inkStrokes.clear();
            update();
        } else if (IsPolygonTool(tool) && !polygonPoints.isEmpty()) {
            // The right click ends the polygon and the tool; its context menu is not shown.
            FinishPolygon();
            // The tool may change only after FinishPolygon, which reads it to decide what to build
            // and passes it on as the kind of comment.
            SetTool(None);
            swallowMenu = true;
            emit canselAllSesions();
            emit changeShapes(pageIndex);
        }
        return true;
    }
    if (event->button() != Qt::LeftButton)
        return true;
    EnsureShapeList();
    // All three points start at the press and the band is emptied, so a click without movement is
    // recognised on release by equal points.
    pressPoint = mousePoint = startPoint = pos;
    rubberBand = QRect();
    dragging = true;
    if (IsStrokeTool(tool)) {
        // The stroke is kept twice: pendingInk holds it in page space for the final object,
        // inkStrokes in widget points for the preview. Both must receive the same points.
        AddInkPoint(pos, true);
        inkStrokes.append(QList<QPoint>{pos});
        // The factor 3 covers the brush, whose line AddInkPoint makes three times as wide.
        update(Around(QRect(pos, QSize(1, 1)), paintMargin + int(3 * toolStyle.commentLineWidth * zoom_)));
    } else if (IsPolygonTool(tool)) {
        AddPolygonVertex(pos, event->modifiers() == Qt::ShiftModifier);
        update();
    }
    return true;
}

void DocPageBase::AddPolygonVertex(QPoint p, bool shiftAlone) {
    if (polygonPoints.isEmpty()) {
        polygonPoints.append(p);
        return;
    }
    // A press on the last vertex adds nothing; with Shift alone the vertex keeps to the
    // horizontal or vertical through the last one.
    if (p == polygonPoints.last())
        return;
    if (shiftAlone) {
        SnapPointToAxis(polygonPoints.last(), p);
        rubberBand = RectFromPoints(polygonPoints.last(), p);
        // The press and the pointer follow the snapped vertex, so later comparisons do not use the
        // raw position.
        pressPoint = mousePoint = p;
    }
    // The distance is measured without the zoom and must exceed 2: at zoom 2, a press 5 pixels
    // away (2.5) adds a vertex and one 4 pixels away (2) does not.
    if (PointDistance(p, polygonPoints.last()) / zoom_ > 2)
        polygonPoints.append(p);
}

bool DocPageBase::DrawingMove(QMouseEvent* event) {
    if (!IsDrawingTool(tool))
        return false;
    event->accept();
    const QPoint pos = event->pos();
    shiftDown = event->modifiers() == Qt::ShiftModifier;
    // Both conditions are needed: a button pressed elsewhere leaves dragging false, and a release
    // that was missed leaves dragging true without the button.
    const bool buttonDown = dragging && (event->buttons() & Qt::LeftButton);
    if (IsStrokeTool(tool)) {
        if (buttonDown && pendingInk && !inkStrokes.isEmpty()) {
            // The old pointer position is saved before it is overwritten, since the repaint has to
            // span the whole new segment.
            const QPoint previous = mousePoint;
            mousePoint = pos;
            AddInkPoint(pos, false);
            inkStrokes.last().append(pos);
            // A width below 1 counts as 1. With width 2 and zoom 1.5 the area grows by 9 pixels on
            // top of the paint margin.
            const int grow = paintMargin + int(std::ceil(3 * std::max(1, toolStyle.commentLineWidth) * zoom_));
            update(Around(RectFromPoints(previous, pos), grow));
        }
        return true;
    }
    // Polygon tools follow the pointer without a pressed button, because the vertices are placed
    // by separate clicks.
    if (IsPolygonTool(tool)) {
        const QPoint previous = mousePoint;
        mousePoint = pos;
        if (!polygonPoints.isEmpty()) {
            // The open edge to the pointer (and the cloud's bumps) follow the pointer.
            QPolygon poly(polygonPoints.toVector());
            // Both the old and the new pointer position go in, so the previous open edge is erased
            // as well as the new one drawn.
            poly << previous << pos;
            update(Around(poly.boundingRect(), paintMargin + 40));
        }
        return true;
    }
    if (buttonDown) {
        // The old band is part of the repaint, or a shrinking band would leave its former outline
        // behind.
        const QRect old = rubberBand;
        mousePoint = pos;
        UpdateRubberBand();
        const QRect line = RectFromPoints(pressPoint, pos);
        update(Around(old.united(line), paintMargin + int(std::ceil(10 * zoom_))));
    }
    return true;
}

bool DocPageBase::DrawingRelease(QMouseEvent* event) {
    if (!IsDrawingTool(tool))
        return false;
    event->accept();
    if (event->button() != Qt::LeftButton)
        return true;
    // Only a release whose press began a drag counts. DrawingDoubleClick clears dragging, so the
    // release that follows it neither adds a vertex nor creates an object.
    const bool wasDragging = dragging;
    dragging = false;
    movedIndex = resizedIndex = -1;
    shiftDown = event->modifiers() == Qt::ShiftModifier;
    if (!wasDragging)
        return true;
    const QPoint pos = event->pos();
    if (IsStrokeTool(tool)) {
        // Pencil paths and drawn comments have separate settings. Without splitting, the strokes
        // are kept after the release, until a right press or FinishDrawing ends them.
        const bool split = tool == AddPencil ? splitPencilPath : splitPencilComment;
        if (split && pendingInk && !inkStrokes.isEmpty()) {
            if (tool == AddPencil)
                CreatePathObject();
            else
                CreateDrawnComment();
            DropPendingPaths();
            inkStrokes.clear();
            update();
        }
        return true;
    }
    if (IsPolygonTool(tool)) {
        // A drag between two vertices adds its end as a further vertex.
        if ((rubberBand.height() > 3 || rubberBand.width() > 3 || (pos - pressPoint).manhattanLength() > 3) &&
            !polygonPoints.isEmpty() && pos != polygonPoints.last() && pos != pressPoint)
            polygonPoints.append(pos);
        rubberBand = QRect();
        mousePoint = pos;
        update();
        return true;
    }
    // The button can be released at a spot no move event reported, so the band is brought up to
    // date first.
    if (pos != mousePoint) {
        mousePoint = pos;
        UpdateRubberBand();
    }
    // Kept as a copy, because creating the object can empty rubberBand and the repaint at the end
    // still needs the area.
    const QRect band = rubberBand;
    bool create = false;
    switch (tool) {
    case AddLine:
    case AddRectangle:
    case AddEllipse:
        // A click without a drag draws nothing.
        create = pressPoint != mousePoint;
        if (create)
            CreatePathObject();
        break;
    case LineComment:
    case ArrowComment:
        // Either direction is enough, so a level line of height 0 passes by its width. The band is
        // built from the two points because its size is then their exact distance.
        create = BandOf(pressPoint, mousePoint).height() > 1 || BandOf(pressPoint, mousePoint).width() > 1;
        break;
    default:  // rectangle and ellipse comments
        // Both sides need at least 6 pixels: a band of 6 by 5 creates nothing.
        create = band.height() >= 6 && band.width() >= 6;
        break;
    }
    // The path tools have already made their object in the switch. The test relies on their values
    // lying below LineComment.
    if (create && tool >= LineComment)
        CreateDrawnComment();
    rubberBand = QRect();
    update(Around(band.united(RectFromPoints(pressPoint, mousePoint)), paintMargin + int(std::ceil(10 * zoom_))));
    return true;
}

bool DocPageBase::DrawingDoubleClick(QMouseEvent* event) {
    // IsDrawingTool does not include the two measuring tools, so they are handled before the
    // polygon test below turns other tools away.
    if (tool == Perimeter || tool == Area) {
        // The first click of the two placed the last vertex; an area is closed.
        event->accept();
        dragging = false;
        mousePoint = event->pos();
        // Closing repeats the first vertex at the end, so a triangle becomes four points. A list
        // that is already closed is left as it is.
        if (tool == Area && polygonPoints.size() >= 3 && polygonPoints.last() != polygonPoints.first())
            polygonPoints.append(polygonPoints.first());
        if (!polygonPoints.isEmpty())
            CreateDistanceMeasurement();
        polygonPoints.clear();
        rubberBand = QRect();
        update();
        return true;
    }
    if (!IsPolygonTool(tool))
        return false;
    event->accept();
    dragging = false;
    mousePoint = event->pos();
    // The first click of the pair has usually placed a vertex here, and a second one at the same
    // point would add an edge of no length.
    if (!polygonPoints.isEmpty() && polygonPoints.last() != event->pos())
        polygonPoints.append(event->pos());
    // The tool remains selected, so the next press starts another polygon. The right press, by
    // contrast, ends the tool too.
    FinishPolygon();
    return true;
}

// ---- strokes, paths and comments ----------------------------------------------------------------------------

void DocPageBase::AddInkPoint(const QPointF& point, bool newSubPath) {
    double x = 0, y = 0;
    ScreenToPage(point, x, y);
    if (pendingInk) {
        pendingInk->m_Path.AppendPoint(float(x), float(y), newSubPath ? FXPT_MOVETO : FXPT_LINETO);
    } else {
        // The page view owns this path until CreatePathObject takes it over, CreateDrawnComment
        // deletes it after writing, or DropPendingPaths frees it.
        pendingInk = new CPDF_PathObject;
        pendingInk->DefaultStates();
        pendingInk->m_Path.AppendPoint(float(x), float(y), FXPT_MOVETO);
        // The first point is added twice, as a start and as a line to the same place, so that even
        // a single click leaves a segment. Further strokes begin with the start point alone.
        pendingInk->m_Path.AppendPoint(float(x), float(y), FXPT_LINETO);
        pendingInk->m_bStroke = true;
        pendingInk->m_FillType = FXFILL_NONE;
        const QColor colour = toolStyle.commentColor;
        PageObjectStyle::SetColors(pendingInk, colour, colour, true);
        PageObjectStyle::SetLineWidth(pendingInk, toolStyle.commentLineWidth * (tool == BrushComment ? 3 : 1));
        // The comment opacity is a percentage, so 40 becomes 0.4. The path opacities in
        // CreatePathObject are passed on undivided.
        const double alpha = toolStyle.commentOpacity / 100.0;
        SetAlphas(pendingInk, alpha, alpha);
    }
    // Refreshed after each point, because CreateDrawnComment takes the comment's area from this
    // box.
    pendingInk->CalcBoundingBox();
}

void DocPageBase::CreatePathObject() {
    if (!enginePage_)
        return;
    LoadPathToolDefaults();
    if (!enginePage_->IsParsed())
        enginePage_->ParseContent();
    // Adding 1 to all four edges moves the band by one pixel and leaves its size alone.
    QRect band = rubberBand.adjusted(1, 1, 1, 1);
    // Shift keeps the line on an axis. The snapped ends are written back, because the path below
    // is built from the two points and not from the band.
    if (tool == AddLine && shiftDown) {
        const QLine line = SnapLineToAxis(pressPoint, mousePoint);
        pressPoint = line.p1();
        mousePoint = line.p2();
        band = QRect(pressPoint, mousePoint).normalized();
    }
    double x1, y1, x2, y2;
    ScreenToPage(band.topLeft(), x1, y1);
    // The far corner is the origin plus the size, since Qt's bottomRight lies one pixel short: for
    // x = 11 and width 20 this gives 31, where right() gives 30.
    ScreenToPage(QPoint(band.x() + band.width(), band.y() + band.height()), x2, y2);

    std::unique_ptr<CPDF_PathObject> object;
    if (tool == AddPencil) {
        if (!pendingInk)
            return;
        object.reset(pendingInk);
        // The smart pointer owns the stroke now. Clearing the member keeps DropPendingPaths from
        // freeing it a second time.
        pendingInk = nullptr;
    } else {
        object = std::make_unique<CPDF_PathObject>();
        object->DefaultStates();
        CFX_PathData& path = object->m_Path;
        if (tool == AddRectangle) {
            path.AppendPoint(float(x1), float(y1), FXPT_MOVETO);
            path.AppendPoint(float(x2), float(y1), FXPT_LINETO);
            path.AppendPoint(float(x2), float(y2), FXPT_LINETO);
            // The close flag on the fourth point draws the last edge, so no fifth point is needed.
            path.AppendPoint(float(x1), float(y2), FXPT_LINETO | FXPT_CLOSEFIGURE);
        } else if (tool == AddLine) {
            double ax, ay, bx, by;
            // The line goes from the press to the release point. A normalised band would no longer
            // tell which of its two diagonals was drawn.
            ScreenToPage(pressPoint, ax, ay);
            ScreenToPage(mousePoint, bx, by);
            path.AppendPoint(float(ax), float(ay), FXPT_MOVETO);
            path.AppendPoint(float(bx), float(by), FXPT_LINETO);
        } else {
            QPainterPath ellipse;
            ellipse.addEllipse(QRectF(band));
            // Qt describes the ellipse as a start point followed by cubic curves of three points
            // each. Each element after the start therefore becomes a curve point, control points
            // included, and each is converted to page space.
            for (int i = 0; i < ellipse.elementCount(); ++i) {
                const QPainterPath::Element e = ellipse.elementAt(i);
                double x, y;
                ScreenToPage(QPointF(e.x, e.y), x, y);
                path.AppendPoint(float(x), float(y),
                                 e.type == QPainterPath::MoveToElement ? FXPT_MOVETO : FXPT_BEZIERTO);
            }
            const int last = path.GetPointCount() - 1;
            // The close flag is added to the flag the last point already has, so the point remains
            // part of its curve.
            if (last >= 0)
                path.SetPoint(last, path.GetPointX(last), path.GetPointY(last), path.GetFlag(last) | FXPT_CLOSEFIGURE);
        }
        // A line is stroked and not filled, whatever the stroke and fill settings say, while the
        // closed shapes follow them: fill type 1 is even-odd, 2 is winding and others mean no
        // fill. Pencil paths got these values in AddInkPoint.
        if (tool == AddLine) {
            object->m_bStroke = true;
            object->m_FillType = FXFILL_NONE;
        } else {
            object->m_bStroke = toolStyle.pathStrokeType != 0;
            object->m_FillType = toolStyle.pathFillType == 1   ? FXFILL_ALTERNATE
                                 : toolStyle.pathFillType == 2 ? FXFILL_WINDING
                                                               : FXFILL_NONE;
        }
    }
    object->CalcBoundingBox();
    CPDF_PathObject* raw = object.get();
    const int position = enginePage_->GetPageObjectList()->Append(std::move(object));
    objectsChanged = true;
    PDFShape* shape = MakeShapeForObject(raw);
    if (!shape)
        return;
    // This also applies to pencil paths, so the comment colour, width and opacity used while
    // drawing give way to the path settings.
    shape->SetPathColors(toolStyle.pathFillColor, toolStyle.pathStrokeColor);
    shape->SetLineWidth(toolStyle.pathLineWidth);
    SetAlphas(raw, toolStyle.pathFillOpacity, toolStyle.pathStrokeOpacity);
    ApplyCurrentLayer(shape);
    // The line width has changed since the first calculation and can widen the bounds, so the
    // object is measured again before the shape takes them over.
    raw->CalcBoundingBox();
    shape->UpdateBounds();
    const int index = std::min(position, int(shapes.size()));
    shapes.insert(index, shape);
    // The multiple selection key is switched off for the activation, so that holding Control does
    // not join the new object to the old selection. It is restored afterwards.
    const bool multi = multiSelectKey;
    multiSelectKey = false;
    hoverIndex = -1;
    SetActiveShape(index, true);
    multiSelectKey = multi;
    rubberBand = QRect();
    enginePage_->ClearRenderCache();
    RecordNewShapes();
    RepaintShape(shape, paintMargin);
    emit changeShapes(pageIndex);
}

void DocPageBase::CreateDrawnComment() {
    const bool inked = tool == PencilComment || tool == BrushComment;
    if (inked && (!enginePage_ || !pendingInk))
        return;
    if (!document_)
        return;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    QList<QPointF> points;
    QRect area;
    CPDF_PathObject* path = nullptr;
    if (inked) {
        // The stroke's bounds grown by one point, in the corner order the writer takes.
        CFX_FloatRect b = pendingInk->GetBBox();
        b.Normalize();
        // The casts cut off fractions, giving whole numbers around the stroke: for positive values
        // a left of 10.4 becomes 9 and a right of 50.4 becomes 51.
        const CFX_FloatRect grown(float(int(b.left - 1)), float(int(b.bottom - 1)), float(int(b.right + 1)),
                                  float(int(b.top + 1)));
        WriterCorners(grown, rotation, x1, x2, y1, y2);
        path = pendingInk;
        area = PageRectToScreen(grown, zoom_);
    } else if (IsPolygonTool(tool)) {
        // FinishPolygon closes only lists of three or more, so one or two vertices arrive here
        // unchanged and are discarded without a comment.
        if (polygonPoints.size() < 3) {
            polygonPoints.clear();
            update();
            return;
        }
        CFX_FloatRect bounds;
        DeviceToPdfPolygon(bounds, points, polygonPoints, rotation, zoom_, pageBox, mousePoint);
        x1 = bounds.left, x2 = bounds.right, y1 = bounds.bottom, y2 = bounds.top;
        if (tool == CloudComment) {
            // A cloud is written from its outline, which FinishPolygon has just prepared. Without
            // one there is nothing to write.
            if (!cloudPreview)
                return;
            path = cloudPreview;
            // The cloud's box replaces the polygon's, as the bumps reach beyond the vertices. It
            // was stored with the page's top as its top, so its height is negative: top 700 and
            // bottom 600 come back as y1 = 600 and y2 = 700.
            x1 = float(cloudPreviewBounds.left()), x2 = float(cloudPreviewBounds.right());
            y1 = float(cloudPreviewBounds.bottom()), y2 = float(cloudPreviewBounds.top());
        }
        QPolygon poly(polygonPoints.toVector());
        area = Around(poly.boundingRect(), 40);
    } else {
        if (shiftDown) {
            SnapPointToAxis(pressPoint, mousePoint);
            rubberBand = RectFromPoints(pressPoint, mousePoint);
        }
        const QRect band = rubberBand;
        CFX_FloatRect r;
        DeviceToPdfRect(r, band.topLeft(), QPointF(band.x() + band.width(), band.y() + band.height()), true, rotation,
                        zoom_, pageBox);
        x1 = r.left, y1 = r.bottom, x2 = r.right, y2 = r.top;
        double ax, ay, bx, by;
        ScreenToPage(pressPoint, ax, ay);
        ScreenToPage(mousePoint, bx, by);
        // The start comes first and the end second, which keeps the direction of a line or arrow
        // that the band has lost.
        points = {QPointF(ax, ay), QPointF(bx, by)};
        area = band;
    }
    CPDF_Dictionary* dict = CreateDrawnCommentAnnot(document_, path, x1, x2, y1, y2, int(tool), points, rotation);
    // The outline or stroke has been written into the comment; the page view lets it go.
    if (tool == CloudComment) {
        delete cloudPreview;
        cloudPreview = nullptr;
    } else if (inked) {
        delete pendingInk;
        pendingInk = nullptr;
    }
    if (AnnotShape* shape = AppendNewAnnot(dict)) {
        shape->SetZoom(zoom_);
        // AppendNewAnnot leaves the new shape at the end of the list, so its index is the last
        // one.
        const int index = int(shapes.size()) - 1;
        const bool multi = multiSelectKey;
        multiSelectKey = false;
        hoverIndex = -1;
        SetActiveShape(index, true);
        RecordNewShapes();
        multiSelectKey = multi;
        // The comment was active only while its undo step was recorded. It is let go at once, and
        // with Control held the rest of the selection is left standing.
        activeIndex = -1;
        if (!multiSelectKey)
            ClearSelection();
        RepaintShape(shape, paintMargin);
        if (dragDelay > 0) {
            dragAllowed = false;
            dragTimer.restart();
        }
        emit changeShapes(pageIndex);
        commentsChanged = true;
        emit changeShapes(pageIndex);
    }
    if (!inked && !textSelectionRects.isEmpty()) {
        for (const QRect& r : textSelectionRects)
            update(Around(r, paintMargin));
        textSelectionRects.clear();
    }
    update(Around(area, paintMargin));
}

void DocPageBase::FinishPolygon() {
    if (IsPolygonTool(tool)) {
        // A polygon of three or more vertices is closed by repeating the first. The cloud outline
        // below is built without this repeated point, the way the live preview passes its open
        // list.
        if (polygonPoints.size() >= 3 && polygonPoints.last() != polygonPoints.first())
            polygonPoints.append(polygonPoints.first());
        if (tool == CloudComment && polygonPoints.size() >= 3) {
            // The outline of the closed polygon, as the preview draws it, in page space.
            QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
            ::ToolStyle style;
            style.tool = int(tool);
            // The painter needs something to paint on, and one pixel is enough, as only the
            // outline and its bounds are kept.
            ToolPreviewPainter preview(&scratch, zoom_, polygonPoints.first(), polygonPoints.last(), &style);
            std::unique_ptr<CPDF_PathObject> outline;
            CFX_FloatRect r;
            preview.DrawCloud(polygonPoints.mid(0, polygonPoints.size() - 1), outline, r, rotation, zoom_, pageBox);
            // The outline from the last repaint is freed before the new one takes its place.
            delete cloudPreview;
            cloudPreview = outline.release();
            cloudPreviewBounds = QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
        }
        CreateDrawnComment();
        polygonPoints.clear();
        rubberBand = QRect();
        update();
        return;
    }
    if (tool == Perimeter || tool == Area) {
        // A perimeter takes the pointer position as its last vertex once two are set. An area is
        // closed instead and does not add the pointer.
        if (tool == Perimeter && polygonPoints.size() >= 2 && polygonPoints.last() != mousePoint)
            polygonPoints.append(mousePoint);
        if (tool == Area && polygonPoints.size() >= 3 && polygonPoints.last() != polygonPoints.first())
            polygonPoints.append(polygonPoints.first());
        CreateDistanceMeasurement();
        polygonPoints.clear();
        update();
        return;
    }
    ResetToolState();
}

// Clearing the pointers makes a repeated call harmless, since deleting null does nothing.
void DocPageBase::DropPendingPaths() {
    delete pendingInk;
    pendingInk = nullptr;
    delete cloudPreview;
    cloudPreview = nullptr;
}

// Has to run while the old tool is still set, because it decides between polygon, measurement,
// comment and path. What is still pending after that is freed.
void DocPageBase::FinishDrawing() {
    if ((IsPolygonTool(tool) || tool == Perimeter || tool == Area) && !polygonPoints.isEmpty())
        FinishPolygon();
    if (pendingInk && !inkStrokes.isEmpty()) {
        if (tool == PencilComment || tool == BrushComment)
            CreateDrawnComment();
        else if (tool == AddPencil)
            CreatePathObject();
    }
    DropPendingPaths();
    inkStrokes.clear();
}

// ---- the live preview ---------------------------------------------------------------------------------------

::ToolStyle DocPageBase::PreviewStyle() const {
    ::ToolStyle style;
    style.tool = int(tool);
    style.commentColor = toolStyle.commentColor;
    // The comment's opacity goes into the alpha of its colour, limited to the range 0 to 1, so 150
    // percent counts as 1. The path colours keep their opacities in separate fields.
    style.commentColor.setAlphaF(std::clamp(toolStyle.commentOpacity / 100.0, 0.0, 1.0));
    style.commentWidth = toolStyle.commentLineWidth;
    style.fillColor = toolStyle.pathFillColor;
    style.fillAlpha = toolStyle.pathFillOpacity;
    style.fillType = toolStyle.pathFillType;
    style.strokeColor = toolStyle.pathStrokeColor;
    style.strokeAlpha = toolStyle.pathStrokeOpacity;
    style.strokeType = toolStyle.pathStrokeType;
    style.pathWidth = toolStyle.pathLineWidth;
    return style;
}

void DocPageBase::DrawDrawingPreview() {
    if (!IsDrawingTool(tool))
        return;
    // A band is previewed only during a drag that has moved. Strokes and polygons are shown as
    // long as they have points, also between clicks.
    const bool band = IsBandTool(tool) && dragging && pressPoint != mousePoint;
    if (!band && inkStrokes.isEmpty() && polygonPoints.isEmpty())
        return;
    ::ToolStyle style = PreviewStyle();
    ToolPreviewPainter preview(this, zoom_, pressPoint, mousePoint, &style);
    preview.Painter().setRenderHint(QPainter::Antialiasing, true);
    // The keyboard is asked directly, so pressing or releasing Shift takes effect at the next
    // repaint, even if the mouse has not moved and shiftDown is out of date.
    const bool shiftAlone = QApplication::keyboardModifiers() == Qt::ShiftModifier;
    switch (tool) {
    case AddLine:
    case LineComment:
        preview.DrawLine(shiftAlone);
        break;
    case ArrowComment:
        // The size passed for the arrow grows with the line width and the zoom: width 2 at zoom
        // 1.5 gives (8 + 6) * 1.5 = 21 pixels.
        preview.DrawArrow((4 * toolStyle.commentLineWidth + 6) * zoom_);
        break;
    case AddRectangle:
    case RectangleComment:
        preview.DrawRect(rubberBand);
        break;
    case AddEllipse:
    case EllipseComment:
        preview.DrawEllipse(rubberBand);
        break;
    case PolygonComment:
        preview.DrawPolyline(polygonPoints);
        break;
    case CloudComment: {
        std::unique_ptr<CPDF_PathObject> outline;
        CFX_FloatRect r;
        preview.DrawCloud(polygonPoints, outline, r, rotation, zoom_, pageBox);
        // Each repaint replaces the kept outline, and the old one is freed first. FinishPolygon
        // computes it again from the finished polygon before the comment is written.
        delete cloudPreview;
        cloudPreview = outline.release();
        cloudPreviewBounds = QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
        break;
    }
    // Only the pencil and brush tools get here, because the other drawing tools have their own
    // cases.
    default:
        preview.DrawInkStrokes(inkStrokes);
        break;
    }
}
