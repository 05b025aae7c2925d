/*
 * Draws the preview of a tool while the user drags or clicks, in device pixels. Constructing a
 * painter opens the device and picks pen and brush from the tool number in the style; the drawing
 * methods then use these together with the start and current points. Some of them set a pen of
 * their own from the shared pen_ member, which stays in force for what is drawn next, so the order
 * of calls matters. A cloud is also converted from its screen path into a page path object. The
 * callout leader is drawn by a function that all painters share and that has to be installed
 * beforehand.
 */
#include "document/toolpreview.h"

#include <QLineF>

#include <algorithm>

#include <cmath>
#include <limits>

#include "app/settings/globalsettings.h"
#include "app/util/planegeometry.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "engine/core/fx_path.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapes/calloutarrow.h"

namespace {

// A static inside a function is built on first use, so the leader can be installed at any point of
// the program's start. Until then it is empty, and DrawCallout tests for that.
CalloutLeaderPainter& LeaderPainter() {
    static CalloutLeaderPainter leader;
    return leader;
}

QColor WithAlpha(QColor colour, double alpha) {
    // setAlphaF accepts only 0 to 1, so values outside that range are clamped.
    colour.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return colour;
}

// Cloud bumps are 30 pixels long and high.
constexpr double kCloudStep = 30;
constexpr double kCloudHeight = 30;

}  // namespace

void ToolPreviewPainter::SetCalloutLeaderPainter(const CalloutLeaderPainter& leader) {
    LeaderPainter() = leader;
}

// The style is kept as a pointer and read again while drawing, so it must outlive the painter. It
// may be null.
ToolPreviewPainter::ToolPreviewPainter(QPaintDevice* device, double zoom, QPoint start, QPoint current,
                                       const ToolStyle* style)
    : painter_(device), zoom_(zoom), start_(start), current_(current), style_(style) {
    ConfigurePen();
}

ToolPreviewPainter::~ToolPreviewPainter() {
    if (painter_.isActive())
        painter_.end();
}

void ToolPreviewPainter::ConfigurePen() {
    // Starts from no brush and no pen. Without a style this remains, and only methods that set
    // their own pen draw anything.
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(Qt::NoPen);
    if (!style_)
        return;
    // Works on a copy, so pen_ does not take on the style. A method that later sets pen_ on the
    // painter therefore replaces the style's width and colour.
    QPen pen = pen_;
    pen.setStyle(Qt::SolidLine);
    const int tool = style_->tool;
    const bool comment = (tool >= 20 && tool <= 27) || tool == 29 || tool == 37 || tool == 38;
    if (comment) {
        // Widths are in page units and scale with the zoom; tool 29 is three times as wide. A
        // commentWidth of 2 at zoom 1.5 gives 3 pixels, or 9 for tool 29.
        pen.setWidthF(style_->commentWidth * zoom_ * (tool == 29 ? 3 : 1));
        pen.setColor(style_->commentColor);
        painter_.setPen(pen);
        return;
    }
    if (tool == 34) {
        pen.setWidthF(zoom_);
        pen.setColor(Qt::red);
        painter_.setPen(pen);
        return;
    }
    pen.setWidthF(style_->pathWidth * zoom_);
    if (tool == 6) {
        pen.setColor(style_->strokeColor);
    } else if (tool == 4 || tool == 5) {
        // Fill and outline are independent for tools 4 and 5. A strokeType other than 1 leaves the
        // painter without a pen, so just the fill shows.
        if (style_->fillType != 0)
            painter_.setBrush(QBrush(WithAlpha(style_->fillColor, style_->fillAlpha)));
        if (style_->strokeType == 1) {
            pen.setBrush(QBrush(WithAlpha(style_->strokeColor, style_->strokeAlpha)));
            painter_.setPen(pen);
        }
        return;
    } else if (tool == 3) {
        // Setting a brush on the pen gives it the colour together with its transparency.
        pen.setBrush(QBrush(WithAlpha(style_->strokeColor, style_->strokeAlpha)));
    }
    painter_.setPen(pen);
}

void ToolPreviewPainter::DrawCaret(const QLine& line) {
    pen_.setColor(Qt::black);
    pen_.setStyle(Qt::SolidLine);
    pen_.setWidth(2);
    painter_.setPen(pen_);
    painter_.drawLine(line);
}

void ToolPreviewPainter::DrawRubberBand(const QRect& rect) {
    pen_.setBrush(QBrush(Qt::blue));
    pen_.setStyle(Qt::DotLine);
    pen_.setWidth(1);
    painter_.setPen(pen_);
    painter_.drawRect(rect);
}

void ToolPreviewPainter::DrawLine(bool snap) {
    painter_.drawLine(snap ? SnapLineToAxis(start_, current_) : QLine(start_, current_));
}

void ToolPreviewPainter::DrawRect(const QRect& rect) {
    painter_.drawRect(rect);
}

void ToolPreviewPainter::DrawEllipse(const QRect& rect) {
    painter_.drawEllipse(rect);
}

void ToolPreviewPainter::DrawArrowHead(const QPointF& at, const QPointF& towards, double headLength) {
    // Qt measures this angle in degrees, and the two barbs open 32 degrees to either side of it.
    // fromPolar starts at the origin, so each barb is then shifted to the tip.
    const double angle = QLineF(at, towards).angle();
    for (double turn : {32.0, -32.0})
        painter_.drawLine(QLineF::fromPolar(headLength, angle + turn).translated(at));
}

void ToolPreviewPainter::DrawArrow(double headLength) {
    // The head sits at current_ and its barbs lean back towards start_.
    painter_.drawLine(current_, start_);
    DrawArrowHead(current_, start_, headLength);
}

// Draws three nested outlines: the configured pen on the rectangle itself, then black and red ones
// moved inwards by one and two page units. The insets are cut to whole pixels, so at zoom 1.5 they
// are 1 and 3.
void ToolPreviewPainter::DrawRedaction(const QRect& rect) {
    painter_.drawRect(rect);
    const int inset = int(zoom_);
    pen_.setColor(Qt::black);
    painter_.setPen(pen_);
    painter_.drawRect(rect.adjusted(inset, inset, -inset, -inset));
    const int inner = int(2 * zoom_);
    pen_.setColor(Qt::red);
    painter_.setPen(pen_);
    painter_.drawRect(rect.adjusted(inner, inner, -inner, -inner));
}

void ToolPreviewPainter::DrawInkStrokes(const QList<QList<QPoint>>& strokes) {
    for (const QList<QPoint>& stroke : strokes)
        for (int i = 1; i < stroke.size(); ++i)
            painter_.drawLine(stroke[i - 1], stroke[i]);
}

void ToolPreviewPainter::DrawDistance(double headLength, const QString& label) {
    painter_.drawLine(current_, start_);
    const QColor colour = style_ ? style_->commentColor : QColor(Qt::black);
    // The label stands at the middle of the line, raised by the line's width. Without a style it
    // is black and not raised.
    DrawMeasurementLabel(QLineF(current_, start_).center(), label, style_ ? style_->commentWidth : 0, colour);
    DrawArrowHead(current_, start_, headLength);
    DrawArrowHead(start_, current_, headLength);
}

void ToolPreviewPainter::DrawMeasurementLabel(const QPointF& centre, const QString& text, double gap,
                                              const QColor& colour) {
    // Without a style, or with tool 0, the colour passed in is applied here; in other cases the
    // text uses the pen already set.
    if (!style_ || style_->tool == 0) {
        painter_.setBrush(Qt::NoBrush);
        pen_.setColor(colour);
        painter_.setPen(pen_);
    }
    const double bottom = centre.y() - gap * zoom_;
    // An oversized box whose bottom edge is centred on the anchor: the text sits on that edge,
    // centred, without having to be measured and without wrapping. For a centre of (100, 50), gap
    // 2 and zoom 1.5, the bottom edge is at y = 47.
    const QRectF box(centre.x() - 16383.5, bottom - 32767, 32767, 32767);
    painter_.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);
}

void ToolPreviewPainter::DrawPolyline(const QList<QPoint>& points) {
    if (points.isEmpty())
        return;
    QPainterPath path(points.first());
    for (const QPoint& p : points)
        path.lineTo(p);
    // The last segment follows the pointer, as current_ is not yet among the points.
    path.lineTo(current_);
    painter_.drawPath(path);
}

void ToolPreviewPainter::DrawPerimeter(const QList<QPoint>& points, double headLength) {
    if (points.isEmpty())
        return;
    DrawPolyline(points);
    // The first head points along the first segment. With one point set, that segment runs to
    // current_.
    DrawArrowHead(points.first(), points.size() > 1 ? points[1] : current_, headLength);
    DrawArrowHead(current_, points.last(), headLength);
}

void ToolPreviewPainter::DrawCloud(const QList<QPoint>& points, std::unique_ptr<CPDF_PathObject>& pathObject,
                                   CFX_FloatRect& rect, int rotation, double zoom, const CFX_FloatRect& pageBox) {
    if (points.isEmpty())
        return;
    QPainterPath path(points.first());
    for (const QPoint& p : points)
        AppendCloudBumps(path, p, kCloudStep, kCloudHeight);
    AppendCloudBumps(path, current_, kCloudStep, kCloudHeight);
    // Painted before the conversion, because PainterPathToPathObject appends closing bumps to this
    // same path. The preview therefore stays open at current_ while the page object is closed.
    painter_.drawPath(path);
    PainterPathToPathObject(path, pathObject, rect, kCloudStep, kCloudHeight, rotation, zoom, pageBox);
}

void ToolPreviewPainter::DrawCallout() {
    GlobalSettings* settings = GlobalSettings::Instance();
    GlobalSettings::BeginCalloutGroup(settings);
    const QColor line = GlobalSettings::GetTypewriterLineColor(settings);
    const QColor fill = GlobalSettings::GetTypewriterBackgroundColor(settings);
    const int arrowStyle = GlobalSettings::GetArrowStyle(settings);
    const int arrowSize = GlobalSettings::GetArrowSize(settings);
    GlobalSettings::CloseGroup(settings);
    painter_.setPen(QPen(line, 1));
    // The leader leaves the box horizontally and bends halfway across: from (100, 200) to (180,
    // 100) the knee is at (140, 100).
    const QPoint knee((start_.x() + current_.x()) / 2, current_.y());
    if (LeaderPainter()) {
        LeaderPainter()(&painter_, start_, knee, current_, arrowStyle, arrowSize, fill, zoom_);
    } else {
        painter_.drawLine(start_, knee);
        painter_.drawLine(knee, current_);
    }
    // The installed leader function may have changed pen and brush, so both are set again for the
    // box outline.
    painter_.setPen(QPen(line, 1));
    painter_.setBrush(Qt::NoBrush);
    const int top = int(current_.y() - 12.5 * zoom_);
    const int bottom = int(current_.y() + 12.5 * zoom_);
    // The box extends away from the start point, 15 page units wide and 25 high around current_.
    // At zoom 2 it is 30 by 50 pixels. Because side can lie left of current_, the corners are
    // ordered with min and max below.
    const int side = start_.x() <= current_.x() ? int(current_.x() + 15 * zoom_) : int(current_.x() - 15 * zoom_);
    painter_.drawRect(QRect(QPoint(std::min(current_.x(), side), top), QPoint(std::max(current_.x(), side), bottom)));
}

// Adds bumps from the path's present end towards target, one step at a time, and stops when no
// more than a step remains. Over 100 pixels with step 30 that makes three bumps and leaves 10, so
// the path usually ends short of target and the next call continues from there.
void AppendCloudBumps(QPainterPath& path, const QPointF& target, double step, double height) {
    // A step of zero would never bring the end nearer, and the loop would not finish. The negated
    // test also refuses NaN.
    if (!(step > 0))
        return;
    QPointF c = path.currentPosition();
    // Equal x values end the loop, as the slope below divides by their difference.
    while (PointDistance(c, target) > step && target.x() != c.x()) {
        const double slope = (target.y() - c.y()) / (target.x() - c.x());
        const QPointF n = NearerPointOnSlope(c, target, step, slope);
        // The bump bulges to the left of the direction of travel as seen on screen.
        const QLineF chord(c, n);
        const QPointF mid = chord.center();
        // A unit vector at right angles to the chord: for a chord of (30, 0) it is (0, -1), which
        // is upwards on screen. It places the control point; the curve itself rises only half as
        // far, so a height of 30 gives a bump of 15.
        const QPointF normal(chord.dy() / chord.length(), -chord.dx() / chord.length());
        path.quadTo(mid + normal * height, n);
        c = n;
    }
}

// Closes the path with further bumps, extending the caller's path in place, and copies it into a
// new stroked, unfilled object in page coordinates. An empty path still gives a new object, but
// rect is left unchanged.
void PainterPathToPathObject(QPainterPath& path, std::unique_ptr<CPDF_PathObject>& pathObject, CFX_FloatRect& rect,
                             double step, double height, int rotation, double zoom, const CFX_FloatRect& pageBox) {
    pathObject = std::make_unique<CPDF_PathObject>();
    pathObject->DefaultStates();
    pathObject->m_bStroke = true;
    pathObject->m_FillType = 0;
    if (path.elementCount() == 0)
        return;
    const QPointF first(path.elementAt(0).x, path.elementAt(0).y);
    AppendCloudBumps(path, first, step, height);
    const QPointF last(path.elementAt(path.elementCount() - 1).x, path.elementAt(path.elementCount() - 1).y);
    // What remains after the full steps is closed with one smaller bump. A gap of 17.6 gives n =
    // 17 and a height of 30 * 17 / 30 = 17, leaving 0.6 for the closing line.
    const int n = int(PointDistance(first, last));
    const QPointF now = path.currentPosition();
    if (n > 0 && PointDistance(now, first) > n && now.x() != first.x())
        AppendCloudBumps(path, first, n, int(height * n / step));

    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    CFX_PathData& data = pathObject->m_Path;
    // Every point goes through here so that the bounds grow with the path. Control points count
    // too, so rect can be larger than the visible curve.
    auto add = [&](double x, double y, int flag) {
        data.AppendPoint(float(x), float(y), flag);
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    };
    bool curves = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        double x = 0, y = 0;
        if (e.type == QPainterPath::MoveToElement) {
            DeviceToPdfPoint(QPointF(e.x, e.y), x, y, rotation, zoom, pageBox);
            add(x, y, FXPT_MOVETO);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            double x1, y1, x2, y2;
            DeviceToPdfLine(QPointF(e.x, e.y), QPointF(c2.x, c2.y), x1, y1, x2, y2, rotation, zoom, pageBox);
            DeviceToPdfPoint(QPointF(end.x, end.y), x, y, rotation, zoom, pageBox);
            add(x1, y1, FXPT_BEZIERTO);
            add(x2, y2, FXPT_BEZIERTO);
            add(x, y, FXPT_BEZIERTO);
            curves = true;
            i += 2;
        }
    }
    // A straight line back to the first point closes the figure; a path without curves gets none.
    if (curves) {
        double x = 0, y = 0;
        DeviceToPdfPoint(first, x, y, rotation, zoom, pageBox);
        add(x, y, FXPT_LINETO | FXPT_CLOSEFIGURE);
    }
    // Needs the finished list of points, so it comes after the closing line.
    pathObject->CalcBoundingBox();
    rect.left = float(minX);
    rect.top = float(minY);
    rect.right = float(maxX);
    rect.bottom = float(maxY);
}

// Call this before callouts are previewed; until then DrawCallout shows two plain lines instead of
// the styled leader. The arrow is created anew for each drawing, from the style number passed in.
void InstallCalloutLeaderPainter() {
    ToolPreviewPainter::SetCalloutLeaderPainter([](QPainter* painter, const QPoint& start, const QPoint& knee,
                                                   const QPoint& end, int style, int size, const QColor& fill,
                                                   double zoom) {
        DrawCalloutLeader(CreateCalloutArrow(style), painter, QRectF(), start, knee, end, float(zoom), fill, size,
                          false);
    });
}
