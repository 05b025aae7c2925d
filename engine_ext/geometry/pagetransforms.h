// Conversions between page-widget pixels and page space for a page shown rotated by quarter
// turns (0-3 clockwise) at a zoom (pixels per point), with the page box L, R, B, T.
#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include "engine/core/fx_coordinates.h"

// For rotation 0 and a box whose top is not above 0, the y axis is scaled but not flipped.
void DeviceToPdfPoint(QPointF p, double& X, double& Y, int r, double s, const CFX_FloatRect& box);
// Both points, each result rounded to single precision.
void DeviceToPdfLine(QPointF p1, QPointF p2, double& X1, double& Y1, double& X2, double& Y2, int r, double s,
                     const CFX_FloatRect& box);
// p1 gives left and bottom, p2 right and top, as mapped (not reordered).
CFX_FloatRect& DeviceToPdfRect(CFX_FloatRect& out, QPointF p1, QPointF p2, bool applyZoom, int r, double s,
                               const CFX_FloatRect& box);
// Appends the mapped points and gives the bounds of the points and the pointer.
void DeviceToPdfPolygon(CFX_FloatRect& bounds, QList<QPointF>& pdfPoints, const QList<QPoint>& points, int r,
                        double s, const CFX_FloatRect& box, QPoint pointer);
// An ordered page rectangle as an ordered widget rectangle (each edge truncated toward zero).
QRect& PdfToDeviceQRect(QRect& out, const CFX_FloatRect& rect, const double& s, int r, const CFX_FloatRect& box);
// Two opposite page corners to two opposite widget corners, in place.
void PdfToDeviceCorners(double& x1, double& y1, double& x2, double& y2, int r, double s, const CFX_FloatRect& box);
