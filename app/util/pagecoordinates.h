#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include "engine/core/fx_coordinates.h"

// Mapping between page units (PDF points in unrotated page space, y upwards) and page-widget
// pixels (y downwards) for the zoom (pixels per point) and the four page rotations
// (0 none, 1 90 degrees, 2 180 degrees, 3 270 degrees). Any other rotation maps to the origin.

// Page point to widget pixel, in single precision, each coordinate truncated toward zero.
QPoint PdfToDevicePoint(const QRect& pageRect, const CFX_PointF& p, float zoom, int rotation);

// Widget pixel to page point, the inverse of PdfToDevicePoint, in double precision.
QPointF DeviceToPdfPoint(const QRect& pageRect, const QPointF& d, float zoom, int rotation);

// Conversions between Qt's double-precision and the engine's single-precision geometry.
CFX_PointF ToFloatPoint(const QPointF& p);
QPointF ToQPointF(const CFX_PointF& p);
CFX_RectF ToFloatRect(const QRectF& r);
