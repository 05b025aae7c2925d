/*
 * Holds what the shapes of page objects and annotations share: their bounds, moving and scaling,
 * grips, layers and rich text. Bounds are kept twice, as boundsF in unzoomed view units and as
 * screenRect in zoomed pixels with a margin for the grips. A change of object, zoom or rotation
 * runs UpdateBounds, which converts the page box to the view and then derives screenRect. Moves
 * take the opposite way, turning a view distance into a page distance for the object. Methods that
 * serve both kinds look at the page object first and at the annotation only without one.
 */
#include "shapes/pdfshape.h"

#include <QMutex>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/util/uitext.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_string.h"

namespace {

constexpr float kDegreesToRadians = 0.01745329238474369f;

unsigned KindOf(const CPDF_PageObject* object) {
    // A shape made without a page object stands for an annotation.
    if (!object)
        return ShapeKindAnnotation;
    switch (object->GetType()) {
    case CPDF_PageObject::TEXT:
        return ShapeKindText;
    case CPDF_PageObject::PATH:
        return ShapeKindPath;
    case CPDF_PageObject::IMAGE:
        return ShapeKindImage;
    case CPDF_PageObject::SHADING:
        return ShapeKindShading;
    case CPDF_PageObject::FORM:
        return ShapeKindContainer;
    }
    return ShapeKindNone;
}

QString ToQString(const CFX_WideString& text) {
    return QString::fromWCharArray(text.c_str(), text.GetLength());
}

CPDF_FormObject* AsForm(CPDF_PageObject* object) {
    return object && object->IsForm() ? static_cast<CPDF_FormObject*>(object) : nullptr;
}

}  // namespace

// Turns counterclockwise in page space, where y points up: 90 degrees takes (1, 0) to (0, 1). The
// centre is the page origin, so a shape lying elsewhere also changes place, which Rotate undoes.
CFX_Matrix ShapeRotationMatrix(double degrees) {
    const float radians = float(degrees) * kDegreesToRadians;
    return CFX_Matrix(std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0, 0);
}

void TransformWithSoftMask(CPDF_PageObject* object, const CFX_Matrix& matrix) {
    object->Transform(matrix);
    // The soft mask has a matrix of its own. Without the same change the mask would stay behind
    // while the object moves.
    if (object->m_GeneralState.GetObject())
        object->m_GeneralState.GetModify()->m_SMaskMatrix.Concat(matrix);
    // UpdateBounds reads the object's box, so it has to be current before the caller goes on.
    object->CalcBoundingBox();
}

void RegisterShapeMetaTypes() {
    // The static local makes the registration run once, however often this is called. Queued
    // signals need the type registered to carry it.
    static const int id = qRegisterMetaType<PDFShape::OptionsChange>("PDFShape::OptionsChange");
    Q_UNUSED(id);
}

// The grip size is 4 for largeGrips 0 and 8 for 1. It is a multiple of 4 in each case, which lets
// the middle grips sit evenly around their centre.
PDFShape::PDFShape(CPDF_PageObject* object, const CFX_FloatRect* box, unsigned char large, double z, int rot)
    : kind(KindOf(object)), rotation(rot), largeGrips(large), zoom(z), gripSize(4 * large + 4), pageObject(object) {
    if (box)
        pageBox = *box;
    // Text and annotation shapes leave the constructor without computed bounds and need an
    // UpdateBounds later. The qualified name shows that an override in a subclass does not run
    // from here.
    if (kind != ShapeKindText && kind != ShapeKindAnnotation)
        PDFShape::UpdateBounds();
}

namespace {

// Never destroyed: shapes may still go while static objects are torn down at exit.
QMutex& WatcherLock() {
    static QMutex* lock = new QMutex;
    return *lock;
}

// To be used only with WatcherLock held, since the list itself has no protection.
std::vector<ShapeWatcher*>& Watchers() {
    static auto* watchers = new std::vector<ShapeWatcher*>;
    return *watchers;
}

}  // namespace

void AddShapeWatcher(ShapeWatcher* watcher) {
    QMutexLocker locker(&WatcherLock());
    Watchers().push_back(watcher);
}

void RemoveShapeWatcher(ShapeWatcher* watcher) {
    QMutexLocker locker(&WatcherLock());
    auto& list = Watchers();
    // Drops every entry of the watcher, so one call undoes several registrations, and an unknown
    // watcher changes nothing.
    list.erase(std::remove(list.begin(), list.end(), watcher), list.end());
}

PDFShape::~PDFShape() {
    QMutexLocker locker(&WatcherLock());
    // The watchers are called from a copy with the lock released. QMutex is not recursive by
    // default, so a watcher that adds or removes one during the call would otherwise block
    // forever.
    const std::vector<ShapeWatcher*> watchers = Watchers();
    locker.unlock();
    // The subclass part of the shape is already gone at this point, so virtual calls on the
    // pointer reach only this class.
    for (ShapeWatcher* watcher : watchers)
        watcher->ShapeDestroyed(this);
}

bool PDFShape::HitTest(const QPoint& point) {
    // The rectangle includes the grip margin, so a point slightly outside the drawn object still
    // hits.
    return screenRect.contains(point);
}

QVector<QRect> PDFShape::GetRects() {
    return {screenRect};
}

void PDFShape::SetPageObject(CPDF_PageObject* object) {
    // The kind stays as the constructor set it, while the bounds follow the new object.
    pageObject = object;
    UpdateBounds();
}

void PDFShape::SetAnnot(CPDFSDK_Annot* annotation) {
    annot = annotation;
    // The page object has to go, because the layer and rich text methods would otherwise prefer it
    // to the annotation. The bounds are not refreshed here.
    pageObject = nullptr;
}

void PDFShape::SetZoom(double newZoom) {
    if (newZoom == zoom)
        return;
    zoom = newZoom;
    UpdateBounds();
}

void PDFShape::SetSelected(bool on) {
    selected = on;
}

void PDFShape::MoveByScreenDelta(const QPointF& p) {
    // The point is a target for the top left of screenRect, margin included, and not a distance.
    // With a left edge at 96, a target of 116 and zoom 2, the object moves 10 view units.
    MovePageObjectByView((p.x() - screenRect.left()) / zoom, (p.y() - screenRect.top()) / zoom);
}

void PDFShape::MoveTo(const QPointF& q) {
    // Here the target is in unzoomed view units and is measured from boundsF, without the grip
    // margin.
    MovePageObjectByView(q.x() - boundsF.left(), q.y() - boundsF.top());
}

void PDFShape::MoveByPageDelta(const QPointF& d) {
    MovePageObjectByView(d.x(), d.y());
}

void PDFShape::MovePageObjectByView(double du, double dv) {
    if (pageObject) {
        // The view counts y downwards and may be rotated, so the distance is turned first:
        // unrotated, (10, 5) becomes (10, -5) on the page.
        const QPointF t = ViewDeltaToPage(du, dv);
        const CFX_Matrix matrix(1, 0, 0, 1, float(t.x()), float(t.y()));
        // The engine moves the clip path along with every object but a shading, whose clip is
        // its geometry and moves with it anyway.
        pageObject->Transform(matrix);
    }
    UpdateBounds();
}

// Without an override these leave the size alone, and Scale then does no more than refresh the
// bounds.
void PDFShape::SetWidth(double) {}
void PDFShape::SetHeight(double) {}

int PDFShape::GetPointCount() {
    return 0;
}

void PDFShape::FitToRect(const QRectF&) {}

QString PDFShape::GetCurrentText() {
    return QString();
}

CFX_Matrix PDFShape::GetMatrix() {
    // Only a form has a matrix to report here; any other shape gives the identity.
    if (CPDF_FormObject* form = AsForm(pageObject))
        return form->m_FormMatrix;
    return CFX_Matrix();
}

void PDFShape::GetFillStroke(bool&, bool&) {}

QColor PDFShape::GetFillColor() {
    return QColor();
}

QColor PDFShape::GetStrokeColor() {
    return QColor();
}

double PDFShape::GetLineWidth() {
    return 1.0;
}

double PDFShape::GetOpacity(bool) {
    return 1;
}

void PDFShape::ConvertToGray(CPDF_ColorSpace*) {}

void PDFShape::UpdateBounds() {
    if (pageObject) {
        SetBoundsFromPageRect(pageObject->GetBBox());
        return;
    }
    // Without a page object there is no box to read, so a box of 2 by 2 at the view's corner
    // stands in.
    boundsF = QRectF(0, 0, 2, 2);
    UpdateScreenRect();
}

void PDFShape::SetBoundsFromPageRect(const CFX_FloatRect& box) {
    const QPointF a = PageToView(box.left, box.top);
    const QPointF b = PageToView(box.right, box.bottom);
    // Rotation can swap which corner comes out left or top, so both are converted and then sorted.
    // On a page box starting at 0, 0 with rotation 1, x 100 to 150 and y 200 to 260 become a view
    // box from (200, 100) to (260, 150).
    boundsF = QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                     QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    // Lines and dots can have next to no extent. They are widened to 2 from the left or top edge,
    // so a width of 0.5 becomes 2 while 1.5 stays.
    if (boundsF.width() <= 1)
        boundsF.setWidth(2);
    if (boundsF.height() <= 1)
        boundsF.setHeight(2);
    UpdateScreenRect();
}

void PDFShape::UpdateScreenRect() {
    QRect r;
    r.setLeft(int(boundsF.left() * zoom));
    r.setTop(int(boundsF.top() * zoom));
    r.setRight(int(boundsF.right() * zoom));
    r.setBottom(int(boundsF.bottom() * zoom));
    // The margin is in pixels and added after zooming, so grips keep their size at every zoom.
    // Bounds from 10 to 20 at zoom 2 with a grip size of 4 give 16 to 44.
    screenRect = r.adjusted(-gripSize, -gripSize, gripSize, gripSize);
}

void PDFShape::SetTextRenderMode(int) {}
void PDFShape::SetPaintMode(int) {}
void PDFShape::SetTextColors(const QColor&, const QColor&) {}
void PDFShape::SetPathColors(const QColor&, const QColor&) {}
void PDFShape::SetTextSpacing(double, double) {}
void PDFShape::SetFontSize(double) {}
void PDFShape::SetOpacity(double) {}
void PDFShape::SetLineWidth(double) {}

void PDFShape::SetMatrix(double a, double b, double c, double d, double e, double f) {
    if (!pageObject)
        return;
    // The matrix is applied on top of the object's present placement and does not replace it; the
    // identity changes nothing.
    pageObject->Transform(CFX_Matrix(float(a), float(b), float(c), float(d), float(e), float(f)));
    UpdateBounds();
}

void PDFShape::Rotate(double degrees) {
    CPDF_FormObject* form = AsForm(pageObject);
    if (!form)
        return;
    // Remembered because the turn is made about the page origin and carries the form away.
    const QPointF topLeft(float(boundsF.left()), float(boundsF.top()));
    TransformWithSoftMask(form, ShapeRotationMatrix(degrees));
    // Has to come before MoveTo, which measures the way back from boundsF. With the old bounds the
    // distance would be zero and the form would stay displaced.
    UpdateBounds();
    MoveTo(topLeft);
}

void PDFShape::Scale(double sx, double sy) {
    if (CPDF_FormObject* form = AsForm(pageObject)) {
        const QPointF topLeft(float(boundsF.left()), float(boundsF.top()));
        // At a quarter or three quarter turn the view's horizontal is the page's vertical, so the
        // factors change places. With rotation 1, doubling the width in the view doubles y on the
        // page.
        const bool odd = rotation == 1 || rotation == 3;
        TransformWithSoftMask(form, CFX_Matrix(float(odd ? sy : sx), 0, 0, float(odd ? sx : sy), 0, 0));
        UpdateBounds();
        MoveTo(topLeft);
        return;
    }
    SetWidth(boundsF.width() * sx);
    // The height is read after SetWidth has run, so it comes from whatever bounds that call left.
    SetHeight(boundsF.height() * sy);
    UpdateBounds();
}

bool PDFShape::IsWidget() {
    return false;
}
bool PDFShape::IsLink() {
    return false;
}
bool PDFShape::IsLocked() {
    return false;
}

void PDFShape::SetRotation(int newRotation) {
    // An unchanged rotation skips the work; otherwise the same page box is converted again for the
    // new direction.
    if (newRotation == rotation)
        return;
    rotation = newRotation;
    UpdateBounds();
}

bool PDFShape::IsAnnotation() {
    return false;
}
bool PDFShape::ContainsAnnot(FX_DWORD) {
    return false;
}
int PDFShape::AddReply(FX_DWORD, CPDFSDK_Annot*) {
    return 0;
}

QString PDFShape::GetTypeName() {
    return kind == ShapeKindContainer ? UiText::Container() : UiText::Object();
}

QString PDFShape::GetText() {
    return QString();
}

bool PDFShape::IsMarkup() {
    return false;
}
bool PDFShape::IsSignatureField() {
    return false;
}
bool PDFShape::IsRedaction() {
    return false;
}
void PDFShape::SetVisible(bool) {}
bool PDFShape::IsVisible() {
    return true;
}
bool PDFShape::IsDisplayed() {
    return false;
}
bool PDFShape::IsFormField() {
    return false;
}
int PDFShape::GetAnnotType() {
    return -1;
}
FX_DWORD PDFShape::GetObjNum() {
    return 0;
}
bool PDFShape::IsTextBlock() {
    return false;
}
bool PDFShape::IsInitials() {
    return false;
}

CPDF_Dictionary* PDFShape::GetFormDict() const {
    CPDF_FormObject* form = AsForm(pageObject);
    // Null for anything but a form, and for a form object without a loaded form. Callers rely on
    // that instead of checking the kind.
    return form && form->m_pForm ? form->m_pForm->GetFormDict() : nullptr;
}

bool PDFShape::IsRichTextContainer() const {
    CPDF_Dictionary* dict = kind == ShapeKindContainer ? GetFormDict() : nullptr;
    return dict && dict->KeyExist("RTF");
}

// Bits can overlap: a path sets both the path bit and the path-or-shading bit, and a container
// with rich text sets two as well. Test single bits instead of comparing the whole mask.
unsigned PDFShape::GetTypeMask() {
    unsigned mask = 0;
    if (IsMarkup())
        mask |= ShapeMaskMarkup;
    if (IsSignatureField())
        mask |= ShapeMaskSignatureField;
    if (IsRedaction())
        mask |= ShapeMaskRedaction;
    if (kind == ShapeKindImage)
        mask |= ShapeMaskImage;
    if (kind == ShapeKindPath)
        mask |= ShapeMaskPath;
    if (kind == ShapeKindPath || kind == ShapeKindShading)
        mask |= ShapeMaskPathOrShading;
    if (kind == ShapeKindShading)
        mask |= ShapeMaskShading;
    if (kind == ShapeKindText)
        mask |= ShapeMaskText;
    if (kind == ShapeKindContainer || kind == ShapeKindAnnotation)
        mask |= ShapeMaskContainerOrAnnotation;
    if (IsTextBlock())
        mask |= ShapeMaskTextBlock;
    if (IsInitials())
        mask |= ShapeMaskInitials;
    if (IsRichTextContainer())
        mask |= ShapeMaskRichTextContainer;
    if (IsLink())
        mask |= ShapeMaskLink;
    return mask;
}

bool PDFShape::HasClipPath() const {
    // A clip state can exist and still hold no path and no text, which counts as no clip.
    return pageObject && pageObject->m_ClipPath.GetObject() &&
           (pageObject->m_ClipPath.GetPathCount() > 0 || pageObject->m_ClipPath.GetTextCount() > 0);
}

void PDFShape::RemoveClipPath() {
    if (pageObject)
        pageObject->m_ClipPath.SetNull();
}

void PDFShape::ScaleClipPath(double sx, double sy, double dx, double dy) {
    if (!HasClipPath())
        return;
    // Only the paths of the clip are changed; text in it stays as it is.
    for (auto& entry : pageObject->m_ClipPath.GetModify()->m_PathList) {
        CFX_PathData& path = entry.first;
        for (int i = 0; i < path.GetPointCount(); ++i) {
            // Scaled about the page origin first and shifted afterwards: x 10 with sx 2 and dx -5
            // becomes 15.
            const float x = path.GetPointX(i) * float(sx) + float(dx);
            const float y = path.GetPointY(i) * float(sy) + float(dy);
            // The flag is handed back unchanged because it says how the point joins the outline.
            path.SetPoint(i, x, y, path.GetFlag(i));
        }
    }
}

QPointF PDFShape::PageToView(double x, double y) const {
    return PageToView(pageBox, rotation, x, y);
}

// Maps page points, y up, to view units with y down from the top left of the rotated page.
// Rotation counts quarter turns, and a value other than 1 to 3 is treated as unrotated. On a 600
// by 800 page at 0, 0 the point (100, 700) becomes (100, 100), (700, 100), (500, 700) or (100,
// 500) for rotation 0 to 3.
QPointF PDFShape::PageToView(const CFX_FloatRect& pageBox, int rotation, double x, double y) {
    const double L = pageBox.left, R = pageBox.right, B = pageBox.bottom, T = pageBox.top;
    switch (rotation) {
    case 1:
        return QPointF(y - B, x - L);
    case 2:
        return QPointF(R - x, y - B);
    case 3:
        return QPointF(T - y, R - x);
    default:
        return QPointF(x - L, T - y);
    }
}

// The exact inverse of PageToView: with rotation 1, (700, 100) leads back to (100, 700). A change
// to one has to be matched in the other.
QPointF PDFShape::ViewToPage(double u, double v) const {
    const double L = pageBox.left, R = pageBox.right, B = pageBox.bottom, T = pageBox.top;
    switch (rotation) {
    case 1:
        return QPointF(v + L, u + B);
    case 2:
        return QPointF(R - u, v + B);
    case 3:
        return QPointF(R - v, T - u);
    default:
        return QPointF(u + L, T - v);
    }
}

// ViewToPage without the page box offsets, since a distance has no position. With rotation 1, (3,
// 4) becomes (4, 3).
QPointF PDFShape::ViewDeltaToPage(double du, double dv) const {
    switch (rotation) {
    case 1:
        return QPointF(dv, du);
    case 2:
        return QPointF(-du, dv);
    case 3:
        return QPointF(-dv, -du);
    default:
        return QPointF(du, -dv);
    }
}

QPointF PDFShape::PageToScreen(double x, double y) const {
    return PageToView(x, y) * zoom;
}

// Undoes the rotation but leaves y pointing down. The result equals ViewDeltaToPage with its
// second value negated, so the two must not be interchanged.
static QPointF OffsetToPageAxes(int rotation, double du, double dv) {
    switch (rotation) {
    case 1:
        return QPointF(dv, -du);
    case 2:
        return QPointF(-du, -dv);
    case 3:
        return QPointF(-dv, du);
    default:
        return QPointF(du, dv);
    }
}

QPointF PDFShape::ScreenToShapeOffset(const QPointF& point) const {
    // Measured from screenRect, whose margin is included, so the offset is larger by gripSize /
    // zoom on each view axis than one taken from boundsF.
    return OffsetToPageAxes(rotation, (point.x() - screenRect.left()) / zoom, (point.y() - screenRect.top()) / zoom);
}

QPointF PDFShape::PageToShapeOffset(const QPointF& point) const {
    return OffsetToPageAxes(rotation, point.x() - boundsF.left(), point.y() - boundsF.top());
}

QRect PDFShape::GetGripRectTopLeft() const {
    const QRect& r = screenRect;
    // QRect includes both corner points, so a grip covers gripSize + 1 pixels each way: 5 for a
    // size of 4. The other grips are built alike.
    return QRect(QPoint(r.left(), r.top()), QPoint(r.left() + gripSize, r.top() + gripSize));
}

QRect PDFShape::GetGripRectTop() const {
    const QRect& r = screenRect;
    const int g = gripSize;
    const int cx = r.center().x();
    // Runs from cx - 2 to cx + 2 for a grip size of 4, centred on the edge.
    return QRect(QPoint(cx + g / 2 - g, r.top()), QPoint(cx + g / 2, r.top() + g));
}

QRect PDFShape::GetGripRectTopRight() const {
    const QRect& r = screenRect;
    return QRect(QPoint(r.right() - gripSize, r.top()), QPoint(r.right(), r.top() + gripSize));
}

QRect PDFShape::GetGripRectRight() const {
    const QRect& r = screenRect;
    const int g = gripSize;
    const int cy = r.center().y();
    return QRect(QPoint(r.right() - g, cy + g / 2 - g), QPoint(r.right(), cy + g / 2));
}

QRect PDFShape::GetGripRectBottomRight() const {
    const QRect& r = screenRect;
    return QRect(QPoint(r.right() - gripSize, r.bottom() - gripSize), QPoint(r.right(), r.bottom()));
}

QRect PDFShape::GetGripRectBottom() const {
    const QRect& r = screenRect;
    const int g = gripSize;
    const int cx = r.center().x();
    return QRect(QPoint(cx + g / 2 - g, r.bottom() - g), QPoint(cx + g / 2, r.bottom()));
}

QRect PDFShape::GetGripRectBottomLeft() const {
    const QRect& r = screenRect;
    return QRect(QPoint(r.left(), r.bottom() - gripSize), QPoint(r.left() + gripSize, r.bottom()));
}

QRect PDFShape::GetGripRectLeft() const {
    const QRect& r = screenRect;
    const int g = gripSize;
    const int cy = r.center().y();
    // Splits the grip size the other way round from the right grip, which gives the same rows
    // because the size is even.
    return QRect(QPoint(r.left(), cy - g / 2), QPoint(r.left() + g, cy + g - g / 2));
}

CPDF_Dictionary* PDFShape::GetOCDict() const {
    if (pageObject) {
        // A mark on the object itself wins over the "OC" of its form.
        if (CPDF_Dictionary* dict = pageObject->m_ContentMark.FindOC())
            return dict;
        if (CPDF_Dictionary* form = GetFormDict())
            return form->GetDictBy("OC");
        return nullptr;
    }
    if (annot) {
        CPDF_Dictionary* dict = annot->GetAnnotDict();
        if (!dict)
            return nullptr;
        // Once the annotation has the key, its value decides, and the appearance dictionary is not
        // asked even if the value is no dictionary.
        if (dict->KeyExist("OC"))
            return dict->GetDictBy("OC");
        if (CPDF_Dictionary* ap = dict->GetDictBy("AP"))
            return ap->GetDictBy("OC");
    }
    return nullptr;
}

// Gives 1 for a single group, 2 for a membership dictionary and 0 for no layer or another type.
int PDFShape::GetLayerKind() const {
    CPDF_Dictionary* dict = GetOCDict();
    if (!dict)
        return 0;
    const CFX_ByteString type = dict->GetStringBy("Type");
    if (type == "OCG")
        return 1;
    if (type == "OCMD")
        return 2;
    return 0;
}

FX_DWORD PDFShape::GetLayerObjNum() const {
    CPDF_Dictionary* dict = GetOCDict();
    if (!dict)
        return 0;
    if (dict->GetStringBy("Type") == "OCMD") {
        // "OCGs" is one group dictionary or an array of them.
        CPDF_Object* groups = dict->GetElementValue("OCGs");
        if (!groups)
            return 0;
        if (groups->IsArray()) {
            CPDF_Array* array = groups->AsArray();
            // Several groups are reduced to one number, that of the first entry that is a
            // dictionary.
            for (int i = 0; i < array->GetCount(); ++i) {
                CPDF_Object* group = array->GetElementValue(i);
                if (group && group->IsDictionary())
                    return group->GetObjNum();
            }
            return 0;
        }
        return groups->IsDictionary() ? groups->GetObjNum() : 0;
    }
    return dict->GetObjNum();
}

// Clears each place GetOCDict looks at. If only the first were cleared, the layer named in the
// next one would take effect.
void PDFShape::RemoveLayer() {
    if (pageObject) {
        if (pageObject->m_ContentMark.GetObject())
            pageObject->m_ContentMark.RemoveAllOC();
        if (CPDF_Dictionary* form = GetFormDict())
            form->RemoveAt("OC");
        return;
    }
    if (annot) {
        if (CPDF_Dictionary* dict = annot->GetAnnotDict()) {
            dict->RemoveAt("OC");
            if (CPDF_Dictionary* ap = dict->GetDictBy("AP"))
                ap->RemoveAt("OC");
        }
    }
}

void PDFShape::SetLayer(std::unique_ptr<CPDF_Reference> reference) {
    // The old layer goes before the new reference is checked, so a null reference or one with
    // object number 0 simply takes the shape off its layer.
    RemoveLayer();
    if (!reference || reference->GetRefObjNum() == 0)
        return;
    if (pageObject) {
        // A content mark takes the group's dictionary, so the reference is only followed and then
        // dropped. A target without a dictionary leaves the object on no layer.
        CPDF_Object* target = reference->GetTarget();
        CPDF_Dictionary* group = target ? target->GetDict() : nullptr;
        if (group)
            pageObject->m_ContentMark.AddOC(group);
        return;
    }
    if (annot) {
        if (CPDF_Dictionary* dict = annot->GetAnnotDict())
            dict->SetAt("OC", std::move(reference));
    }
}

QString PDFShape::GetRichText() const {
    // A page object that is not a form has no dictionary here and gives an empty text; its
    // annotation is not tried.
    CPDF_Dictionary* dict = pageObject ? GetFormDict() : (annot ? annot->GetAnnotDict() : nullptr);
    if (!dict || !dict->KeyExist("RTF"))
        return QString();
    return ToQString(dict->GetUnicodeTextBy("RTF"));
}

void PDFShape::SetRichText(const QString& text) {
    CPDF_Dictionary* dict = pageObject ? GetFormDict() : (annot ? annot->GetAnnotDict() : nullptr);
    if (!dict)
        return;
    // UTF-8 serves as the bridge between the two string types. The byte array has to be a named
    // variable so that its data outlives the conversion.
    const QByteArray utf8 = text.toUtf8();
    dict->SetAtString("RTF", CFX_WideString::FromUTF8(utf8.constData(), utf8.size()));
}
