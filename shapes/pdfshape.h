// Base of every selectable thing on a page view: one shape per page object of the page content
// and one per annotation, form widget or signature field. A shape edits its engine object in
// place and never owns it; it caches the object's bounds in view space and in screen pixels.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_system.h"

class CPDF_ColorSpace;
class CPDF_Dictionary;
class CPDF_PageObject;
class CPDF_Reference;
class CPDFSDK_Annot;

// Kind of a shape, from the engine page object's type.
enum ShapeKind : unsigned {
    ShapeKindNone = 0,
    ShapeKindPath = 1,
    ShapeKindText = 2,
    ShapeKindImage = 3,
    ShapeKindShading = 4,
    ShapeKindContainer = 5,
    ShapeKindAnnotation = 6,
};

// Bits of PDFShape::GetTypeMask, used to filter shapes.
enum ShapeTypeMask : unsigned {
    ShapeMaskMarkup = 0x1,
    ShapeMaskSignatureField = 0x2,
    ShapeMaskRedaction = 0x4,
    ShapeMaskImage = 0x8,
    ShapeMaskPath = 0x10,
    ShapeMaskPathOrShading = 0x20,
    ShapeMaskShading = 0x40,
    ShapeMaskText = 0x80,
    ShapeMaskContainerOrAnnotation = 0x100,
    ShapeMaskTextBlock = 0x200,
    ShapeMaskInitials = 0x400,
    ShapeMaskRichTextContainer = 0x800,
    ShapeMaskLink = 0x2000,
};

class PDFShape {
public:
    // A property change carried from the Object Inspector to the selected shapes.
    enum OptionsChange {
        OptionsStateChange = 0,
        OptionsRemoveClipPath = 1,
        OptionsTextRenderMode = 2,
        OptionsPathPaintMode = 3,
        OptionsTextColors = 4,
        OptionsPathColors = 5,
        OptionsTextSpacing = 6,
        OptionsFontSize = 7,
        OptionsOpacity = 8,
        OptionsLineWidth = 9,
        OptionsMatrix = 10,
        OptionsRotation = 11,
        OptionsReviewState = 12,
        OptionsLayer = 13,
    };
    // Geometry field edited in the Object Inspector.
    enum AlignObject { AlignLeft = 0, AlignTop = 1, AlignWidth = 2, AlignHeight = 3 };

    // pageBox is copied; a null pageObject makes an annotation shape (kind 6) whose bounds stay
    // empty until SetAnnot.
    PDFShape(CPDF_PageObject* pageObject, const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom,
             int rotation);
    PDFShape(const PDFShape&) = delete;
    PDFShape& operator=(const PDFShape&) = delete;

    // Virtual slots, in this order.
    virtual ~PDFShape();
    virtual bool HitTest(const QPoint& point);
    virtual QVector<QRect> GetRects();
    virtual void SetPageObject(CPDF_PageObject* object);
    virtual void SetAnnot(CPDFSDK_Annot* annotation);
    virtual void SetZoom(double newZoom);
    virtual void SetSelected(bool on);
    // P: the new screen position of screenRect's top-left corner.
    virtual void MoveByScreenDelta(const QPointF& p);
    // Q: view-space point for boundsF's top-left corner.
    virtual void MoveTo(const QPointF& q);
    // D: view-space offset in points.
    virtual void MoveByPageDelta(const QPointF& d);
    virtual void SetWidth(double width);
    virtual void SetHeight(double height);
    virtual int GetPointCount();
    // target: the screenRect wanted by a grip drag, in screen pixels.
    virtual void FitToRect(const QRectF& target);
    virtual QString GetCurrentText();
    virtual CFX_Matrix GetMatrix();
    virtual void GetFillStroke(bool& fill, bool& stroke);
    virtual QColor GetFillColor();
    virtual QColor GetStrokeColor();
    virtual double GetLineWidth();
    // Page objects answer on the 0..255 scale (stroke or fill alpha); annotations their "CA".
    virtual double GetOpacity(bool stroke = false);
    virtual void ConvertToGray(CPDF_ColorSpace* colorSpace);
    virtual void UpdateBounds();
    virtual void SetTextRenderMode(int mode);
    virtual void SetPaintMode(int mode);
    virtual void SetTextColors(const QColor& fill, const QColor& stroke);
    virtual void SetPathColors(const QColor& fill, const QColor& stroke);
    virtual void SetTextSpacing(double wordSpacing, double charSpacing);
    virtual void SetFontSize(double size);
    // alpha 0..1, for fill and stroke alike.
    virtual void SetOpacity(double alpha);
    virtual void SetLineWidth(double width);
    virtual void SetMatrix(double a, double b, double c, double d, double e, double f);
    virtual void Rotate(double degrees);
    virtual void Scale(double sx, double sy);
    virtual bool IsWidget();
    virtual bool IsLink();
    virtual bool IsLocked();
    virtual void SetRotation(int newRotation);
    virtual bool IsAnnotation();
    virtual bool ContainsAnnot(FX_DWORD objNum);
    // Returns the number of direct replies after the call.
    virtual int AddReply(FX_DWORD parentObjNum, CPDFSDK_Annot* reply);
    virtual QString GetTypeName();
    virtual QString GetText();
    virtual bool IsMarkup();
    virtual bool IsSignatureField();
    virtual bool IsRedaction();
    virtual void SetVisible(bool visible);
    virtual bool IsVisible();
    virtual bool IsDisplayed();
    virtual bool IsFormField();
    virtual int GetAnnotType();
    virtual FX_DWORD GetObjNum();
    virtual bool IsTextBlock();
    virtual bool IsInitials();

    unsigned GetKind() const { return kind; }
    double GetZoom() const { return zoom; }
    QRect GetRect() const { return screenRect; }
    QRectF GetRectF() const { return boundsF; }
    bool IsSelected() const { return selected; }
    int GetRotation() const { return rotation; }
    int GetGripSize() const { return gripSize; }
    const CFX_FloatRect& GetPageBox() const { return pageBox; }
    // After a change of the page's boxes; the caller updates the bounds.
    void SetPageBox(const CFX_FloatRect& box) { pageBox = box; }
    CPDF_PageObject* GetPageObject() const { return pageObject; }
    CPDFSDK_Annot* GetAnnot() const { return annot; }
    bool IsMarked() const { return marked; }
    void SetMarked(bool on) { marked = on; }

    bool IsPath() const { return kind == ShapeKindPath; }
    bool IsText() const { return kind == ShapeKindText; }
    bool IsImage() const { return kind == ShapeKindImage; }
    bool IsShading() const { return kind == ShapeKindShading; }
    bool IsContainer() const { return kind == ShapeKindContainer; }
    bool IsPathOrShading() const { return kind == ShapeKindPath || kind == ShapeKindShading; }
    bool IsRichTextContainer() const;
    unsigned GetTypeMask();

    bool HasClipPath() const;
    void RemoveClipPath();
    // Every clip path point times (sx, sy), then shifted by (dx, dy).
    void ScaleClipPath(double sx, double sy, double dx, double dy);

    // Page-space point to screen pixels (no grip margin).
    QPointF PageToScreen(double x, double y) const;
    // A screen point against screenRect's top-left, in page axes with y downwards.
    QPointF ScreenToShapeOffset(const QPointF& point) const;
    // A view-space point against boundsF's top-left, in page axes with y downwards.
    QPointF PageToShapeOffset(const QPointF& point) const;
    // View-space point (u, v) of a page-space point, and back.
    QPointF PageToView(double x, double y) const;
    // The same for any page box and rotation (quarter turns).
    static QPointF PageToView(const CFX_FloatRect& pageBox, int rotation, double x, double y);
    QPointF ViewToPage(double u, double v) const;
    // Page-space translation of a view-space offset.
    QPointF ViewDeltaToPage(double du, double dv) const;

    QRect GetGripRectTopLeft() const;
    QRect GetGripRectTop() const;
    QRect GetGripRectTopRight() const;
    QRect GetGripRectRight() const;
    QRect GetGripRectBottomRight() const;
    QRect GetGripRectBottom() const;
    QRect GetGripRectBottomLeft() const;
    QRect GetGripRectLeft() const;

    // Layers through optional content.
    CPDF_Dictionary* GetOCDict() const;
    FX_DWORD GetLayerObjNum() const;
    // 1 group, 2 membership dictionary, 0 none.
    int GetLayerKind() const;
    // Takes the reference; a null reference or object number 0 only removes the layer.
    void SetLayer(std::unique_ptr<CPDF_Reference> reference);
    void RemoveLayer();

    // The "RTF" entry of a container's form dictionary or of the annotation dictionary.
    QString GetRichText() const;
    void SetRichText(const QString& text);

protected:
    // boundsF from a page-space box, with the 2-point minimum, then screenRect.
    void SetBoundsFromPageRect(const CFX_FloatRect& box);
    // screenRect from boundsF: times zoom, truncated, grown by gripSize.
    void UpdateScreenRect();
    // The base move: translate the page object (and its clip unless a shading) by a view-space offset.
    void MovePageObjectByView(double du, double dv);
    // The form dictionary of a form page object, else null.
    CPDF_Dictionary* GetFormDict() const;

    bool marked = false;
    unsigned kind = ShapeKindNone;
    int rotation = 0;
    unsigned char largeGrips = 0;
    double zoom = 1.0;
    int gripSize = 4;
    QRectF boundsF;
    QRect screenRect;
    CPDF_PageObject* pageObject = nullptr;
    CPDFSDK_Annot* annot = nullptr;
    CFX_FloatRect pageBox;
    bool selected = false;
};

Q_DECLARE_METATYPE(PDFShape::OptionsChange)

// The turn by degrees as the shapes build it: (cos, sin, -sin, cos, 0, 0) in single precision.
CFX_Matrix ShapeRotationMatrix(double degrees);
// Transforms a page object and its soft-mask matrix, then recomputes its bounds.
void TransformWithSoftMask(CPDF_PageObject* object, const CFX_Matrix& matrix);

// Told of every shape as it is destroyed, so that a panel showing it lets go of it first.
class ShapeWatcher {
public:
    virtual ~ShapeWatcher() = default;
    virtual void ShapeDestroyed(PDFShape* shape) = 0;
};
void AddShapeWatcher(ShapeWatcher* watcher);
void RemoveShapeWatcher(ShapeWatcher* watcher);

// Registers PDFShape::OptionsChange under its name for queued signals and QVariant.
void RegisterShapeMetaTypes();
