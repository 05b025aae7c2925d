// Live previews of the drawing tools over a page widget: one painter per paint event.
#pragma once

#include <QColor>
#include <QLine>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>

#include "engine/core/fx_coordinates.h"

class CPDF_PathObject;

// The page view's active tool and drawing style.
struct ToolStyle {
    int tool = 0;
    QColor commentColor = Qt::red;
    int commentWidth = 1;
    QColor fillColor = Qt::white;
    double fillAlpha = 1.0;
    int fillType = 0;
    QColor strokeColor = Qt::black;
    double strokeAlpha = 1.0;
    int strokeType = 1;
    double pathWidth = 1.0;
};

// Draws a callout's leader: start, knee and end with the line ending of the style and size at
// the start, filled with the colour, at the view's zoom. The page-object model installs the real
// one; without it the leader is drawn as plain lines.
using CalloutLeaderPainter =
    std::function<void(QPainter* painter, const QPoint& start, const QPoint& knee, const QPoint& end, int style,
                       int size, const QColor& fill, double zoom)>;

class ToolPreviewPainter {
public:
    ToolPreviewPainter(QPaintDevice* device, double zoom, QPoint start, QPoint current, const ToolStyle* style);
    ~ToolPreviewPainter();
    ToolPreviewPainter(const ToolPreviewPainter&) = delete;
    ToolPreviewPainter& operator=(const ToolPreviewPainter&) = delete;

    QPainter& Painter() { return painter_; }

    void DrawCaret(const QLine& line);
    void DrawRubberBand(const QRect& rect);
    void DrawLine(bool snap);
    void DrawRect(const QRect& rect);
    void DrawEllipse(const QRect& rect);
    void DrawArrow(double headLength);
    void DrawRedaction(const QRect& rect);
    void DrawInkStrokes(const QList<QList<QPoint>>& strokes);
    void DrawDistance(double headLength, const QString& label);
    void DrawMeasurementLabel(const QPointF& centre, const QString& text, double gap, const QColor& colour);
    void DrawPolyline(const QList<QPoint>& points);
    void DrawPerimeter(const QList<QPoint>& points, double headLength);
    // Draws the cloud outline and builds its path object in page space.
    void DrawCloud(const QList<QPoint>& points, std::unique_ptr<CPDF_PathObject>& pathObject, CFX_FloatRect& rect,
                   int rotation, double zoom, const CFX_FloatRect& pageBox);
    void DrawCallout();

    static void SetCalloutLeaderPainter(const CalloutLeaderPainter& leader);

private:
    void ConfigurePen();
    void DrawArrowHead(const QPointF& at, const QPointF& towards, double headLength);

    QPainter painter_;
    double zoom_;
    QPoint start_;
    QPoint current_;
    const ToolStyle* style_;
    QPen pen_;
};

// The cloud's bumps from one point toward another: quadratic curves of the given step and height
// appended to the path while the target is more than a step away (none on a vertical edge).
void AppendCloudBumps(QPainterPath& path, const QPointF& target, double step, double height);

// Closes a cloud outline and converts it into a new stroked path object in page space; the
// rectangle gets the smallest x and y as left and top, the largest as right and bottom.
void PainterPathToPathObject(QPainterPath& path, std::unique_ptr<CPDF_PathObject>& pathObject, CFX_FloatRect& rect,
                             double step, double height, int rotation, double zoom, const CFX_FloatRect& pageBox);

// Gives the drawing tools' callout preview the page-object model's leader painter.
void InstallCalloutLeaderPainter();
