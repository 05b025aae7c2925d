// The resize family shared by the image, path and shading shapes: a scale step and a shift step
// per kind, arranged so that the edge the user holds stays where it was.
#pragma once

#include <QRectF>

#include <functional>

class CPDF_PageObject;
class PDFShape;

// The engine bounds of a page object in the shape's view space.
QRectF ObjectViewBounds(const PDFShape& shape, const CPDF_PageObject* object);

struct ShapeResizeSteps {
    // Scale along page x and y; the engine bounds are recomputed inside.
    std::function<void(double sx, double sy)> scale;
    // Shift in page space; the engine bounds are recomputed inside.
    std::function<void(double dx, double dy)> shift;
    // The object's current bounds in view space (read after a step).
    std::function<QRectF()> viewBounds;
    // Also scale and shift the clipping path (image and path shapes).
    bool withClip = true;
};

// Scales along the view axis x (horizontal) or y, keeping the left or top edge.
void ResizeAlongView(PDFShape& shape, bool horizontal, double length, const ShapeResizeSteps& steps);
// Scales to a screen rectangle wanted by a grip drag, keeping the edges the drag did not move.
// shadingRule: the vertical edge kept by the shading shapes of unrotated pages.
void FitShapeToRect(PDFShape& shape, const QRectF& target, const ShapeResizeSteps& steps, bool shadingRule = false);
