// Shape of an engine path object: resize, turn, recolour, paint mode and node editing.
#pragma once

#include <QList>
#include <QPainterPath>

#include "shapes/pdfshape.h"

class CPDF_PathObject;
struct ShapeResizeSteps;

// Code that changes the path's geometry must also drop the node cache, or clicks are tested
// against the old shape. Methods that need a path object do nothing, or return a default, when
// there is none.
class PdfShapePath : public PDFShape {
public:
    PdfShapePath(CPDF_PageObject* pageObject, const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom,
                 int rotation);
    ~PdfShapePath() override;

    bool HitTest(const QPoint& point) override;
    void SetPageObject(CPDF_PageObject* object) override;
    void MoveByScreenDelta(const QPointF& p) override;
    void MoveTo(const QPointF& q) override;
    void MoveByPageDelta(const QPointF& d) override;
    void SetWidth(double width) override;
    void SetHeight(double height) override;
    int GetPointCount() override;
    void FitToRect(const QRectF& target) override;
    CFX_Matrix GetMatrix() override;
    // Leaves both references untouched without a path object, so initialise them first.
    void GetFillStroke(bool& fill, bool& stroke) override;
    QColor GetFillColor() override;
    QColor GetStrokeColor() override;
    double GetLineWidth() override;
    double GetOpacity(bool stroke = false) override;
    void ConvertToGray(CPDF_ColorSpace* colorSpace) override;
    void UpdateBounds() override;
    void SetPaintMode(int mode) override;
    void SetPathColors(const QColor& fill, const QColor& stroke) override;
    void SetOpacity(double alpha) override;
    void SetLineWidth(double width) override;
    void SetMatrix(double a, double b, double c, double d, double e, double f) override;
    void Rotate(double degrees) override;
    QString GetTypeName() override;

    void BuildNodeRects();
    // The first grip containing the point wins where grips overlap. With grab false the current
    // node stays grabbed.
    bool HitNode(const QPoint& point, bool grab);
    QList<QRect> GetNodeRects(int* grabbed);
    // delta: the previous minus the current mouse position, in screen pixels.
    void MoveGrabbedNode(const QPointF& delta);
    // False when no node is grabbed; after a deletion none is.
    bool DeleteGrabbedNode();

    CPDF_PathObject* GetPathObject() const;

private:
    void ClearNodeCache();
    ShapeResizeSteps ResizeSteps(bool direct);
    // Replaces the path data and brings bounds and node cache up to date.
    void ReplacePath(const class CFX_PathData& path);

    // Grips in screen pixels, in the order of the outline's elements.
    QList<QRect> nodeRects;
    // Index into nodeRects, also used as the point index in the path data; -1 for none.
    int grabbedNode = -1;
    // In page coordinates, with the object's matrix applied.
    QPainterPath outline;
    // Area around the line, built only for paths without fill.
    QPainterPath hitOutline;
};
