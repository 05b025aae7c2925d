/*
 * Scales a shape through callbacks, measures its new view bounds and shifts it so that a chosen
 * edge returns to its old place. Scaling can move every edge, so the old bounds are read first and
 * the view difference is then turned into a page shift. UpdateBounds comes last, so that the
 * shape's own rectangle follows the object.
 */
#include "shapes/shaperesize.h"

#include "engine/page/cpdf_pageobject.h"
#include "shapes/pdfshape.h"

namespace {

bool OddRotation(const PDFShape& shape) {
    return shape.GetRotation() == 1 || shape.GetRotation() == 3;
}

}  // namespace

// The mapping can swap corners, for instance on a rotated page; normalized() keeps width and
// height from coming out negative.
QRectF ObjectViewBounds(const PDFShape& shape, const CPDF_PageObject* object) {
    return QRectF(shape.PageToView(object->m_Left, object->m_Top), shape.PageToView(object->m_Right, object->m_Bottom))
        .normalized();
}

void ResizeAlongView(PDFShape& shape, bool horizontal, double length, const ShapeResizeSteps& steps) {
    const QRectF before = shape.GetRectF();
    const double current = horizontal ? before.width() : before.height();
    if (current <= 0 || length <= 0)
        return;
    // A width of 200 and a length of 300 give s = 1.5; with rotation 1 it becomes sy, as view
    // width then lies along page y.
    const double s = length / current;
    // View x runs along page x for rotation 0 and 2, along page y for 1 and 3.
    const bool alongPageX = horizontal != OddRotation(shape);
    const double sx = alongPageX ? s : 1;
    const double sy = alongPageX ? 1 : s;
    steps.scale(sx, sy);
    const QRectF after = steps.viewBounds();
    // If the left edge was at 10 and scaling put it at 15, du is -5; the other view axis gets no
    // correction.
    const double du = horizontal ? before.left() - after.left() : 0;
    const double dv = horizontal ? 0 : before.top() - after.top();
    const QPointF d = shape.ViewDeltaToPage(du, dv);
    steps.shift(d.x(), d.y());
    if (steps.withClip) {
        // The clip took the scale about the page origin; the same shift puts it back with the object.
        shape.ScaleClipPath(sx, sy, d.x(), d.y());
    }
    shape.UpdateBounds();
}

void FitShapeToRect(PDFShape& shape, const QRectF& target, const ShapeResizeSteps& steps, bool shadingRule) {
    const QRect screen = shape.GetRect();
    const QRectF before = shape.GetRectF();
    // Sizes are compared in whole pixels: a target width of 200.7 over a screen width of 200 gives
    // exactly 1, so rounding alone never scales the shape.
    const double fx = int(target.width()) == screen.width() ? 1.0 : target.width() / screen.width();
    const double fy = int(target.height()) == screen.height() ? 1.0 : target.height() / screen.height();
    const bool odd = OddRotation(shape);
    steps.scale(odd ? fy : fx, odd ? fx : fy);
    const QRectF after = steps.viewBounds();
    double du = 0, dv = 0;
    const bool both = shadingRule && shape.GetRotation() == 0;
    if (fx != 1 || both) {
        // A changed left edge means that the drag held the right one, so the right edges are
        // matched; otherwise the left ones are.
        if (int(target.left()) != screen.left())
            du = before.right() - after.right();
        else
            du = before.left() - after.left();
    }
    if (both) {
        if (int(target.bottom()) != screen.bottom())
            dv = before.top() - after.top();
        else
            dv = before.bottom() - after.bottom();
    } else if (fy != 1) {
        if (int(target.top()) != screen.top())
            dv = before.bottom() - after.bottom();
        else
            dv = before.top() - after.top();
    }
    if (du != 0 || dv != 0) {
        const QPointF d = shape.ViewDeltaToPage(du, dv);
        steps.shift(d.x(), d.y());
    }
    shape.UpdateBounds();
}
