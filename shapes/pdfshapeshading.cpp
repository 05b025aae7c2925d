/*
 * Resizes, turns and recolours a shading object, whose visible extent is governed by its clip
 * path. Width, height and fit changes therefore go through ResizeSteps, whose callbacks rework the
 * clip path and leave the shading's matrix alone; without a clip path they do nothing. SetMatrix
 * and Rotate do change the matrix and then refresh the bounds.
 */
#include "shapes/pdfshapeshading.h"

#include <cmath>

#include "app/util/uitext.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapes/pageobjectstyle.h"
#include "shapes/shaperesize.h"

PdfShapeShading::PdfShapeShading(CPDF_PageObject* object, const CFX_FloatRect* box, unsigned char large, double z,
                                 int rot)
    : PDFShape(object, box, large, z, rot) {}

PdfShapeShading::~PdfShapeShading() = default;

CPDF_ShadingObject* PdfShapeShading::GetShadingObject() const {
    return pageObject && pageObject->IsShading() ? static_cast<CPDF_ShadingObject*>(pageObject) : nullptr;
}

// The callbacks use the shading pointer unchecked, so callers make sure that the object exists
// before asking for the steps.
ShapeResizeSteps PdfShapeShading::ResizeSteps() {
    CPDF_ShadingObject* shading = GetShadingObject();
    ShapeResizeSteps steps;
    // The clip path is the geometry: the steps scale and shift it once, nothing more.
    steps.withClip = false;
    steps.scale = [this, shading](double sx, double sy) {
        // Scales with no offset; any correction of the position is left to the shift step.
        ScaleClipPath(sx, sy, 0, 0);
        shading->CalcBoundingBox();
    };
    steps.shift = [this, shading](double dx, double dy) {
        // Factors of 1 keep the size, so this only moves the clip path.
        ScaleClipPath(1, 1, dx, dy);
        shading->CalcBoundingBox();
    };
    steps.viewBounds = [this, shading] { return ObjectViewBounds(*this, shading); };
    return steps;
}

void PdfShapeShading::SetWidth(double width) {
    if (GetShadingObject() && HasClipPath())
        ResizeAlongView(*this, true, width, ResizeSteps());
}

void PdfShapeShading::SetHeight(double height) {
    if (GetShadingObject() && HasClipPath())
        ResizeAlongView(*this, false, height, ResizeSteps());
}

void PdfShapeShading::FitToRect(const QRectF& target) {
    if (GetShadingObject() && HasClipPath())
        FitShapeToRect(*this, target, ResizeSteps(), true);
}

CFX_Matrix PdfShapeShading::GetMatrix() {
    CPDF_ShadingObject* shading = GetShadingObject();
    return shading ? shading->m_Matrix : CFX_Matrix();
}

void PdfShapeShading::ConvertToGray(CPDF_ColorSpace* colorSpace) {
    PageObjectStyle::ConvertToGray(pageObject, colorSpace, false);
}

void PdfShapeShading::SetMatrix(double a, double b, double c, double d, double e, double f) {
    CPDF_ShadingObject* shading = GetShadingObject();
    if (!shading)
        return;
    // Replaces the matrix outright instead of adding to it, so repeated calls do not build up.
    shading->m_Matrix = CFX_Matrix(float(a), float(b), float(c), float(d), float(e), float(f));
    shading->CalcBoundingBox();
    UpdateBounds();
}

void PdfShapeShading::Rotate(double degrees) {
    CPDF_ShadingObject* shading = GetShadingObject();
    if (!shading)
        return;
    // Taken before the turn, because UpdateBounds refreshes the bounds afterwards. The rotation
    // has an angle but no centre, so MoveTo is needed to put the top left corner back.
    const QPointF topLeft(float(boundsF.left()), float(boundsF.top()));
    // The matrix, the clipping path and the soft mask turn together.
    TransformWithSoftMask(shading, ShapeRotationMatrix(degrees));
    UpdateBounds();
    MoveTo(topLeft);
}

QString PdfShapeShading::GetTypeName() {
    return UiText::Shading();
}
