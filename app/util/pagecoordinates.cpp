/*
 * Maps points between PDF page space and widget pixels, one formula per rotation, and converts
 * between Qt's geometry types and the engine's. The two mapping functions mirror each other case
 * by case, so a changed formula in one needs its inverse changed in the other.
 */
#include "app/util/pagecoordinates.h"

#include <climits>
#include <cmath>

namespace {

// Truncates toward zero; values beyond the int range (a huge coordinate or zoom) are clamped and
// NaN gives 0, where a plain conversion would be undefined.
int TruncateToInt(float value) {
    if (std::isnan(value))
        return 0;
    // INT_MAX has no exact float form, so the bound is 2^31, the first float too large for an int.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= float(INT_MIN))
        return INT_MIN;
    return int(value);
}

}  // namespace

// With a 600 x 800 rectangle at the origin and zoom 1, (100, 200) gives (100, 599) unrotated, as
// QRect::bottom() is 799, and (500, 200) for rotation 2.
QPoint PdfToDevicePoint(const QRect& pageRect, const CFX_PointF& p, float zoom, int rotation) {
    const float px = p.x * zoom;
    const float py = p.y * zoom;
    const float width = float(pageRect.width());
    const float height = float(pageRect.height());
    float x = 0;
    float y = 0;
    switch (rotation) {
        case 0:
            x = px;
            y = float(pageRect.bottom()) - py;
            break;
        case 1:
            x = py;
            y = px;
            break;
        case 2:
            x = width - px;
            y = py;
            break;
        case 3:
            x = width - py;
            y = height - px;
            break;
        default:
            break;
    }
    return QPoint(TruncateToInt(x), TruncateToInt(y));
}

QPointF DeviceToPdfPoint(const QRect& pageRect, const QPointF& d, float zoom, int rotation) {
    // A zoom of zero has no inverse; the origin is returned instead of dividing by zero.
    if (zoom == 0)
        return QPointF(0, 0);
    const double z = zoom;
    switch (rotation) {
        case 0:
            return QPointF(d.x() / z, (pageRect.bottom() - d.y()) / z);
        case 1:
            return QPointF(d.y() / z, d.x() / z);
        case 2:
            return QPointF((pageRect.width() - d.x()) / z, d.y() / z);
        case 3:
            return QPointF((pageRect.height() - d.y()) / z, (pageRect.width() - d.x()) / z);
        default:
            return QPointF(0, 0);
    }
}

CFX_PointF ToFloatPoint(const QPointF& p) {
    return CFX_PointF(float(p.x()), float(p.y()));
}

QPointF ToQPointF(const CFX_PointF& p) {
    return QPointF(p.x, p.y);
}

CFX_RectF ToFloatRect(const QRectF& r) {
    return CFX_RectF(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}
