// Shape of an engine shading object, whose geometry is its clipping path.
#pragma once

#include "shapes/pdfshape.h"

class CPDF_ShadingObject;
// A forward declaration is enough for the by-value return of ResizeSteps below; the full struct is
// needed only where that method is defined or called.
struct ShapeResizeSteps;

class PdfShapeShading : public PDFShape {
public:
    PdfShapeShading(CPDF_PageObject* pageObject, const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom,
                    int rotation);
    ~PdfShapeShading() override;

    void SetWidth(double width) override;
    void SetHeight(double height) override;
    void FitToRect(const QRectF& target) override;
    CFX_Matrix GetMatrix() override;
    void ConvertToGray(CPDF_ColorSpace* colorSpace) override;
    void SetMatrix(double a, double b, double c, double d, double e, double f) override;
    void Rotate(double degrees) override;
    QString GetTypeName() override;

    // The method is const, yet the pointer it returns lets the caller change the engine object.
    CPDF_ShadingObject* GetShadingObject() const;

private:
    ShapeResizeSteps ResizeSteps();
};
