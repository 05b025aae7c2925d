/*
 * Wraps one annotation as a shape that can be hit, moved, resized and shown along with its
 * replies. The annotation dictionary holds the lasting state: an edit reads "Rect" through
 * NormalRect, writes it with WriteRect and then calls UpdateBounds, which derives the view and
 * screen rectangles. SetAnnot binds the annotation and has to come first; without one, the
 * accessors give neutral results. Line annotations also keep their "L" points and a hit path in
 * step with the rectangle. Replies form a tree of child shapes owned by their parent, which can be
 * copied into records and hung in again later.
 */
#include "shapes/annotshape.h"

#include <QDebug>
#include <QPainterPathStroker>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/util/pdfdate.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/doc/cpdf_occontext.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/render/cfx_painterdriver.h"
#include "shapes/annotdict.h"
#include "shapes/calloutshape.h"

using namespace annotdict;

namespace {

struct SubtypeCode {
    const char* name;
    int code;
};

// The codes start above 8 because SetAnnot keeps form field types 1 to 8 in the same annotType.
// IsDraggable and GetText compare types by range, so renumbering or inserting a code changes what
// they accept.
constexpr SubtypeCode kSubtypeCodes[] = {
    {"Link", 9},       {"Text", 10},     {"Highlight", 11}, {"Underline", 12},      {"StrikeOut", 13},
    {"Squiggly", 14},  {"Polygon", 15},  {"Cloud", 16},     {"Square", 17},         {"Circle", 18},
    {"Line", 19},      {"Ink", 20},      {"Stamp", 21},     {"PolyLine", 22},       {"FileAttachment", 23},
    {"FreeText", 24},  {"Redact", 25},   {"FreeTextCallout", 26},
};

}  // namespace

int AnnotTypeFromSubtypeName(const QByteArray& name) {
    for (const SubtypeCode& entry : kSubtypeCodes) {
        if (name == entry.name)
            return entry.code;
    }
    return AnnotUnknown;
}

// The counter keeps ids apart when several are made under the same date string, and being atomic
// it does so across threads as well.
QString MakeTransientAnnotId() {
    static std::atomic<unsigned> counter{0};
    return CurrentPdfDateString() + "#" + QString::number(++counter);
}

AnnotShape* CreateAnnotShape(const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom, int rotation,
                             CPDFSDK_Annot* annot) {
    CPDF_Dictionary* dict = annot ? annot->GetAnnotDict() : nullptr;
    // The class must be chosen here, before SetAnnot binds the annotation. The caller owns the
    // returned shape.
    AnnotShape* shape = IsCalloutDict(dict) ? new CalloutShape(nullptr, pageBox, largeGrips, zoom, rotation)
                                            : new AnnotShape(nullptr, pageBox, largeGrips, zoom, rotation);
    shape->SetAnnot(annot);
    return shape;
}

AnnotShape::AnnotShape(CPDF_PageObject* pageObject, const CFX_FloatRect* pageBox, unsigned char largeGrips,
                       double zoom, int rotation)
    : PDFShape(pageObject, pageBox, largeGrips, zoom, rotation) {}

AnnotShape::~AnnotShape() {
    FreeChainCopies();
    // Deleting a reply deletes its own replies in turn. The annotations themselves are not deleted
    // here.
    qDeleteAll(replies);
}

CPDF_Dictionary* AnnotShape::GetAnnotDict() const {
    return annot ? annot->GetAnnotDict() : nullptr;
}

CPDFSDK_PageView* AnnotShape::PageView() const {
    return annot ? annot->GetPageView() : nullptr;
}

// Zero means no annotation or a dictionary that is not an indirect object. The reply tree matches
// by this number, so such a dictionary cannot be found in it.
FX_DWORD AnnotShape::GetObjNum() {
    CPDF_Dictionary* dict = GetAnnotDict();
    return dict ? dict->GetObjNum() : 0;
}

int AnnotShape::GetObjNum() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    return dict ? int(dict->GetObjNum()) : 0;
}

CPDF_Form* AnnotShape::AppearanceForm() const {
    CPDFSDK_PageView* view = PageView();
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!view || !dict)
        return nullptr;
    // The page view is asked for its own wrapper of the dictionary, which may be another object
    // than annot. The form can be null, so callers have to test it.
    CPDFSDK_Annot* own = view->GetAnnotByDict(dict);
    if (!own || !own->GetPDFAnnot())
        return nullptr;
    return own->GetPDFAnnot()->GetAPForm(view->GetPDFPage(), CPDF_Annot::Normal);
}

// The shape's wrapper and the page view's wrapper can be two objects, each with a cached
// appearance. Both are cleared, or one of them would go on using the old one.
void AnnotShape::DropCachedAppearance() {
    if (annot && annot->GetPDFAnnot())
        annot->GetPDFAnnot()->ClearCachedAP();
    if (CPDFSDK_PageView* view = PageView()) {
        CPDFSDK_Annot* own = view->GetAnnotByDict(GetAnnotDict());
        if (own && own != annot && own->GetPDFAnnot())
            own->GetPDFAnnot()->ClearCachedAP();
    }
}

namespace {

// Line width of the first path object of a form; negative when there is none.
double FirstPathLineWidth(CPDF_Form* form) {
    if (!form)
        return -1;
    for (int i = 0; i < form->CountObjects(); ++i) {
        CPDF_PageObject* object = form->GetObjectAt(i);
        if (object && object->IsPath()) {
            const CFX_GraphStateData* state = object->m_GraphState.GetObject();
            // A path without a graphics state has PDF's default line width of 1. Zero is a valid
            // width, which is why "no path" is reported as a negative number.
            return state ? state->m_LineWidth : 1.0;
        }
    }
    return -1;
}

}  // namespace

// Binds the shape to an annotation and fills in what follows from its dictionary: id, type, line
// width and bounds. Null only unbinds it, leaving id, type and bounds as they were.
void AnnotShape::SetAnnot(CPDFSDK_Annot* newAnnot) {
    annot = newAnnot;
    pageObject = nullptr;
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    // A direct dictionary has no object number, so it gets a transient id, which MakeIndirect
    // replaces once there is a number.
    id = dict->GetObjNum() ? QString::number(dict->GetObjNum()) : MakeTransientAnnotId();
    if (annot->GetSubType() == "Widget") {
        isWidget = true;
        widgetBackground = GetBackgroundColor();
    }
    // The type is worked out only while it is still negative, so a type set earlier survives
    // binding to another annotation.
    if (annotType < 0) {
        if (isWidget) {
            CPDF_FormField* field = GetFormField();
            int code = field ? field->GetFieldType() : 0;
            // Field types outside 1 to 8, and widgets without a field, become 0, which keeps them
            // clear of the annotation codes from 9 up.
            annotType = code >= 1 && code <= 8 ? code : 0;
        } else {
            QByteArray name = GetSubtypeName().toLatin1();
            annotType = AnnotTypeFromSubtypeName(name);
            if (annotType == AnnotUnknown)
                qDebug() << "annotation of unknown subtype" << name;
            if (borderWidth <= 0 && AppearanceForm()) {
                double width = FirstPathLineWidth(AppearanceForm());
                if (width >= 0)
                    borderWidth = width;
                else
                    DropCachedAppearance();
            }
        }
    }
    CPDFResourceRegistry::Instance()->AddFontOwner(this);
    // Has to follow the type detection, because UpdateBounds builds the hit path only when
    // annotType says it is a line.
    UpdateBounds();
}

// ---- type tests ------------------------------------------------------------------------------

bool AnnotShape::HasResizeFrame() const {
    switch (annotType) {
        case AnnotPolygon:
        case AnnotCloud:
        case AnnotSquare:
        case AnnotCircle:
        case AnnotStamp:
        case AnnotRedact:
            return true;
        default:
            return false;
    }
}

// By the codes in kSubtypeCodes the range runs from 14 to 24. Links, highlights, underlines,
// strikeouts and redactions stay where they are, and so do widgets.
bool AnnotShape::IsDraggable() const {
    return annotType == AnnotText || (annotType >= AnnotSquiggly && annotType <= AnnotFreeText) ||
           annotType == AnnotFreeTextCallout;
}

int AnnotShape::GetFilterCategory() const {
    switch (annotType) {
        case AnnotText:
            return 1;
        case AnnotHighlight:
        case AnnotUnderline:
        case AnnotStrikeOut:
            return 3;
        case AnnotStamp:
            return 4;
        case AnnotFileAttachment:
            return 5;
        default:
            return 2;
    }
}

// MoveByPageDelta, SetWidth and SetHeight test this first and leave a locked annotation unchanged.
bool AnnotShape::IsLocked() {
    CPDF_Dictionary* dict = GetAnnotDict();
    return dict && (dict->GetIntegerBy("F") & ANNOTFLAG_LOCKED);
}

QString AnnotShape::GetText() {
    // Types up to 9 are form fields and links, for which no contents are reported.
    return annotType > 9 ? GetContents() : QString();
}

void AnnotShape::SetVisible(bool visible) {
    if (annot)
        annot->SetVisible(visible);
}

namespace {

// Whether the optional content of an annotation lets it show in its document's view context.
bool IsContentVisible(CPDFSDK_Annot* annot) {
    CPDF_Dictionary* dict = annot ? annot->GetAnnotDict() : nullptr;
    CPDF_Dictionary* oc = dict ? dict->GetDictBy("OC") : nullptr;
    // Visibility is the default: without an "OC" entry, a page view or a context to ask, the
    // annotation shows.
    if (!oc)
        return true;
    CPDFSDK_PageView* view = annot->GetPageView();
    CPDFSDK_Document* sdk = view ? view->GetSDKDocument() : nullptr;
    CPDF_OCContext* context = sdk ? sdk->GetOCContext() : nullptr;
    return !context || context->CheckOCGVisible(oc);
}

}  // namespace

bool AnnotShape::IsVisible() {
    return annot && annot->IsVisible() && IsContentVisible(annot);
}

// Only widgets are judged here, by the flags in the dictionary and not by the wrapper's visible
// state that IsVisible reads. Other annotations always pass.
bool AnnotShape::IsDisplayed() {
    if (!isWidget)
        return true;
    CPDF_Dictionary* dict = GetAnnotDict();
    int flags = dict ? dict->GetIntegerBy("F") : 0;
    if (flags & (ANNOTFLAG_INVISIBLE | ANNOTFLAG_HIDDEN | ANNOTFLAG_NOVIEW))
        return false;
    return IsContentVisible(annot);
}

// ---- geometry --------------------------------------------------------------------------------

CFX_FloatRect AnnotShape::NormalRect() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    CFX_FloatRect rect = dict ? dict->GetRectBy("Rect") : CFX_FloatRect();
    rect.Normalize();
    return rect;
}

// Stores the corners in the order left, bottom, right, top. Only the dictionary changes, so
// callers have to run UpdateBounds afterwards.
void AnnotShape::WriteRect(const CFX_FloatRect& rect) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    auto* array = new CPDF_Array;
    array->AddNumber(rect.left);
    array->AddNumber(rect.bottom);
    array->AddNumber(rect.right);
    array->AddNumber(rect.top);
    dict->SetAt("Rect", array);
}

void AnnotShape::UpdateBounds() {
    boundsF = MapPageRectToView(NormalRect(), pageBox, rotation);
    // Very thin annotations get a minimum extent so that they can still be hit: a width of 1.4
    // becomes 2.5, while 2.2 stays. The dictionary keeps the real size.
    if (boundsF.width() < 2)
        boundsF.setWidth(2.5);
    if (boundsF.height() < 2)
        boundsF.setHeight(2.5);
    UpdateScreenRect();
    // The hit path is mapped through "Rect", so it is stale after each change of the rectangle.
    if (annotType == AnnotLine)
        BuildHitPath();
}

// Gives one screen rectangle for each quad of eight numbers, ignoring a remainder: 20 numbers make
// two. With fewer than eight, the annotation's whole rectangle stands in, which is also what an
// edit that removes "QuadPoints" leads to.
QVector<QRect> AnnotShape::GetRects() {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Array* quads = dict ? dict->GetArrayBy("QuadPoints") : nullptr;
    const int count = BoundedCount(quads);
    if (count < 8)
        return {screenRect};
    const double z = zoom;
    const double L = pageBox.left, R = pageBox.right, B = pageBox.bottom, T = pageBox.top;
    QVector<QRect> rects;
    rects.reserve(count / 8);
    for (int i = 0; i + 8 <= count; i += 8) {
        // Only four of the eight numbers are needed, on the assumption that the corners run top
        // left, top right, bottom left, bottom right. For 100 750 200 750 100 700 200 700 on an
        // unturned page 800 high at zoom 1, the result is left 100, top 50, right 200, bottom 100.
        const double q0 = quads->GetNumberAt(i), q1 = quads->GetNumberAt(i + 1), q2 = quads->GetNumberAt(i + 2),
                     q5 = quads->GetNumberAt(i + 5);
        double l, t, r, b;
        switch (rotation) {
            case 1:
                l = q5 - B, t = q0 - L, r = q1 - B, b = q2 - L;
                break;
            case 2:
                l = R - q2, t = q5 - B, r = R - q0, b = q1 - B;
                break;
            case 3:
                l = T - q1, t = R - q2, r = T - q5, b = R - q0;
                break;
            default:
                l = q0 - L, t = T - q1, r = q2 - L, b = T - q5;
                break;
        }
        QRect rect;
        rect.setLeft(int(l * z));
        rect.setTop(int(t * z));
        rect.setRight(int(r * z));
        rect.setBottom(int(b * z));
        rects.append(rect);
    }
    return rects;
}

bool AnnotShape::HitTest(const QPoint& point) {
    if (annotType == AnnotRedact)
        return screenRect.contains(point);
    if (annotType == AnnotLine && !hitPath.isEmpty()) {
        QPainterPathStroker stroker;
        stroker.setWidth((gripSize + borderWidth) * zoom);
        // hitPath is kept without zoom, so the screen point is divided by the zoom before the
        // test.
        return stroker.createStroke(hitPath).contains(QPointF(point) / zoom);
    }
    // A line whose hit path could not be built is tested here too, by its rectangle.
    for (const QRect& rect : GetRects()) {
        if (rect.contains(point))
            return true;
    }
    return false;
}

void AnnotShape::SetZoom(double newZoom) {
    PDFShape::SetZoom(newZoom);
    // An appearance cached before the change is dropped, so the next use fetches it anew.
    DropCachedAppearance();
}

void AnnotShape::SetRotation(int newRotation) {
    PDFShape::SetRotation(newRotation);
    DropCachedAppearance();
}

// Shifts the annotation by a to the right and b downwards on the unturned page; b is subtracted
// because page y grows upwards. The rectangle has to be written before the line points move, since
// MoveLinePoints rebuilds the hit path from it.
void AnnotShape::ApplyPageOffset(double a, double b) {
    CFX_FloatRect rect = NormalRect();
    rect.left += a, rect.right += a;
    rect.bottom -= b, rect.top -= b;
    WriteRect(rect);
    if (CPDF_Dictionary* dict = GetAnnotDict())
        dict->RemoveAt("QuadPoints");
    if (annotType == AnnotLine)
        MoveLinePoints(a, b);
    UpdateBounds();
}

void AnnotShape::MoveByScreenDelta(const QPointF& point) {
    QPointF offset = ScreenToShapeOffset(point);
    ApplyPageOffset(offset.x(), offset.y());
}

void AnnotShape::MoveTo(const QPointF& point) {
    QPointF offset = PageToShapeOffset(point);
    ApplyPageOffset(offset.x(), offset.y());
}

void AnnotShape::MoveByPageDelta(const QPointF& d) {
    if (IsLocked())
        return;
    // Turns a shift as seen in the view into one on the unturned page. With rotation 1, a move of
    // 10 to the right becomes a = 0, b = -10, which raises the rectangle by 10 page units, and up
    // the page is to the right in that view.
    switch (rotation) {
        case 1:
            ApplyPageOffset(d.y(), -d.x());
            break;
        case 2:
            ApplyPageOffset(-d.x(), -d.y());
            break;
        case 3:
            ApplyPageOffset(-d.y(), d.x());
            break;
        default:
            ApplyPageOffset(d.x(), d.y());
            break;
    }
}

void AnnotShape::SetWidth(double w) {
    if (IsLocked())
        return;
    // The lower limit stops the rectangle from collapsing or turning inside out.
    w = std::max(w, 2.5);
    CFX_FloatRect rect = NormalRect();
    // The edge at the left of the view stays put and the opposite one moves. Which page edge that
    // is depends on the rotation: with rotation 1 the bottom is on the left, so the top moves.
    switch (rotation) {
        case 1:
            rect.top = rect.bottom + w;
            break;
        case 2:
            rect.left = rect.right - w;
            break;
        case 3:
            rect.bottom = rect.top - w;
            break;
        default:
            rect.right = rect.left + w;
            break;
    }
    WriteRect(rect);
    if (CPDF_Dictionary* dict = GetAnnotDict())
        dict->RemoveAt("QuadPoints");
    // The appearance is renewed before the bounds, because for a line UpdateBounds takes the hit
    // path from it.
    RegenerateAppearance(1);
    UpdateBounds();
}

void AnnotShape::SetHeight(double h) {
    if (IsLocked())
        return;
    h = std::max(h, 2.5);
    CFX_FloatRect rect = NormalRect();
    // Here the edge at the top of the view stays put: the page's top when unturned, then left,
    // bottom and right for rotations 1 to 3.
    switch (rotation) {
        case 1:
            rect.right = rect.left + h;
            break;
        case 2:
            rect.top = rect.bottom + h;
            break;
        case 3:
            rect.left = rect.right - h;
            break;
        default:
            rect.bottom = rect.top - h;
            break;
    }
    WriteRect(rect);
    RegenerateAppearance(1);
    UpdateBounds();
}

void AnnotShape::FitToRect(const QRectF& arg) {
    CFX_FloatRect rect = NormalRect();
    const double z = zoom;
    const float L = pageBox.left, R = pageBox.right, B = pageBox.bottom, T = pageBox.top;
    const QRectF current(screenRect);
    // Only edges that differ from the current screen rectangle are written back. An untouched edge
    // would otherwise pick up pixel rounding: 100.4 at zoom 1.5 lies at 150.6, and a whole pixel
    // of 151 would come back as 100.67.
    const bool leftChanged = arg.left() != current.left(), rightChanged = arg.right() != current.right(),
               topChanged = arg.top() != current.top(), bottomChanged = arg.bottom() != current.bottom();
    auto x = [&](double v) { return float(v / z); };
    switch (rotation) {
        case 1:
            if (leftChanged) rect.bottom = B + x(arg.left());
            if (rightChanged) rect.top = B + x(arg.right());
            if (topChanged) rect.left = L + x(arg.top());
            if (bottomChanged) rect.right = L + x(arg.bottom());
            break;
        case 2:
            if (leftChanged) rect.right = R - x(arg.left());
            if (rightChanged) rect.left = R - x(arg.right());
            if (topChanged) rect.bottom = B + x(arg.top());
            if (bottomChanged) rect.top = B + x(arg.bottom());
            break;
        case 3:
            if (leftChanged) rect.top = T - x(arg.left());
            if (rightChanged) rect.bottom = T - x(arg.right());
            if (topChanged) rect.right = R - x(arg.top());
            if (bottomChanged) rect.left = R - x(arg.bottom());
            break;
        default:
            if (leftChanged) rect.left = L + x(arg.left());
            if (rightChanged) rect.right = L + x(arg.right());
            if (topChanged) rect.top = T - x(arg.top());
            if (bottomChanged) rect.bottom = T - x(arg.bottom());
            break;
    }
    WriteRect(rect);
    RegenerateAppearance(1);
    UpdateBounds();
}

namespace {

// Lower-left corner of the engine page's box measured from the lower-left of its media box.
QPointF BoxOrigin(CPDFSDK_PageView* view) {
    CPDF_Page* page = view ? view->GetPDFPage() : nullptr;
    if (!page || !page->GetPageDict())
        return QPointF();
    CFX_FloatRect box = page->GetPageBBox();
    CFX_FloatRect media = page->GetPageDict()->GetRectBy("MediaBox");
    // A page may inherit its media box from a parent node, so the attribute lookup takes
    // precedence over the page's own entry when it yields an array. A page box starting at (20,
    // 30) in a media box at (0, 0) gives (20, 30).
    CPDF_Object* inherited = page->GetPageAttr("MediaBox");
    if (inherited && inherited->IsArray())
        media = inherited->AsArray()->GetRect();
    media.Normalize();
    return QPointF(box.left - media.left, box.bottom - media.bottom);
}

}  // namespace

// P supplies the page's size on screen, needed wherever an axis runs against the view. Unturned,
// with P 800 high, zoom 2 and no origin offset, a top of 40 and a bottom of 140 become 380 and 330
// in page units.
void AnnotShape::SetRectFromScreen(const QRect& r, const QRect& P) {
    const double z = zoom;
    const QPointF origin = BoxOrigin(PageView());
    const double x0 = origin.x(), y0 = origin.y();
    double l, b, rr, t;
    switch (rotation) {
        case 1:
            l = r.top() / z + x0, b = r.left() / z + y0, rr = r.bottom() / z + x0, t = r.right() / z + y0;
            break;
        case 2:
            l = (P.width() - r.right()) / z + x0, b = r.top() / z + y0, rr = (P.width() - r.left()) / z + x0,
            t = r.bottom() / z + y0;
            break;
        case 3:
            l = (P.height() - r.bottom()) / z + x0, b = (P.width() - r.right()) / z + y0,
            rr = (P.height() - r.top()) / z + x0, t = (P.width() - r.left()) / z + y0;
            break;
        default:
            l = r.left() / z + x0, b = (P.height() - r.bottom()) / z + y0, rr = r.right() / z + x0,
            t = (P.height() - r.top()) / z + y0;
            break;
    }
    WriteRect(CFX_FloatRect(float(l), float(b), float(rr), float(t)));
    UpdateBounds();
}

QRectF AnnotShape::GetContentRect(const QRect& P) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return QRectF();
    CFX_FloatRect rect = dict->GetRectBy("Rect");
    // The insets default to 0, so a missing or short "RD" array leaves those sides at the full
    // rectangle.
    float d[4] = {0, 0, 0, 0};
    if (CPDF_Array* rd = dict->GetArrayBy("RD")) {
        for (int i = 0; i < 4 && i < rd->GetCount(); ++i)
            d[i] = rd->GetNumberAt(i);
    }
    double w = 0;
    // The third number of "Border" is the line width and wins over "BS" when both are there; with
    // neither, it is 0.
    if (CPDF_Array* border = dict->GetArrayBy("Border"); border && border->GetCount() > 2)
        w = border->GetNumberAt(2);
    else if (CPDF_Dictionary* bs = dict->GetDictBy("BS"))
        w = bs->GetNumberBy("W");
    const double z = zoom;
    const QPointF origin = BoxOrigin(PageView());
    const double X0 = origin.x() * z, Y0 = origin.y() * z;
    const double l = (rect.left + d[0]) * z, b = (rect.bottom + d[1]) * z, r = (rect.right - d[2]) * z,
                 t = (rect.top - d[3]) * z;
    QRectF out;
    switch (rotation) {
        case 1:
            out = QRectF(QPointF(b - Y0, l - X0), QPointF(t - Y0, r - X0));
            break;
        case 2:
            out = QRectF(QPointF(P.width() - r + X0, b - Y0), QPointF(P.width() - l + X0, t - Y0));
            break;
        case 3:
            out = QRectF(QPointF(P.width() - t + Y0, P.height() - r + X0), QPointF(P.width() - b + Y0, P.height() - l + X0));
            break;
        default:
            out = QRectF(QPointF(l - X0, P.bottom() + Y0 - t), QPointF(r - X0, P.bottom() + Y0 - b));
            break;
    }
    if (rotation == 1 || rotation == 3)
        out.translate(0, -int(w * z / 2));
    return out;
}

// ---- lines -----------------------------------------------------------------------------------

bool AnnotShape::ReadLine(float line[4]) const {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Array* l = dict ? dict->GetArrayBy("L") : nullptr;
    if (!l || l->GetCount() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        CPDF_Object* value = l->GetElementValue(i);
        if (!value || !value->IsNumber() || !std::isfinite(value->GetNumber()))
            return false;
        line[i] = value->GetNumber();
    }
    return true;
}

QPainterPath AnnotShape::GetLinePath() {
    float line[4];
    if (!ReadLine(line))
        return QPainterPath();
    QPainterPath path;
    // Without a hit path, the straight line between the two ends is used, already in screen
    // pixels. A stored hit path has no zoom in it and is scaled first.
    if (hitPath.isEmpty()) {
        path.moveTo(PageToScreen(line[2], line[3]));
        path.lineTo(PageToScreen(line[0], line[1]));
    } else {
        path = QTransform::fromScale(zoom, zoom).map(hitPath);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(borderWidth * zoom + gripSize);
    // The result is the outline of a band around the line and not the line itself, widened by
    // gripSize so that it is easier to hit.
    return stroker.createStroke(path);
}

QVector<QRect> AnnotShape::GetLinePoints() {
    float line[4];
    if (!ReadLine(line))
        return {};
    QVector<QRect> grips;
    for (int i = 0; i < 2; ++i) {
        QPointF c = PageToScreen(line[2 * i], line[2 * i + 1]);
        QRect square(int(c.x()) - gripSize, int(c.y()) - gripSize, 2 * gripSize, 2 * gripSize);
        // Both grips or none: if either square sticks out of the screen rectangle the list is
        // empty. An index into it is therefore 0 for the start and 1 for the end, which
        // HitLineGrip passes on.
        if (!screenRect.contains(square))
            return {};
        grips.append(square);
    }
    return grips;
}

int AnnotShape::HitLineGrip(const QPoint& point) {
    QVector<QRect> grips = GetLinePoints();
    for (int i = 0; i < grips.size(); ++i) {
        if (grips[i].contains(point))
            return i;
    }
    return -1;
}

void AnnotShape::MoveLinePoint(const QPointF& delta, bool moveEnd) {
    float line[4];
    if (ReadLine(line)) {
        const double dx = delta.x() / zoom, dy = delta.y() / zoom;
        double cx, cy;
        // Turns the screen movement into page axes. Unturned, 10 pixels to the right at zoom 2 add
        // 5 to x; with rotation 1 the same drag adds 5 to y.
        switch (rotation) {
            case 1:
                cx = dy, cy = dx;
                break;
            case 2:
                cx = -dx, cy = dy;
                break;
            case 3:
                cx = -dy, cy = -dx;
                break;
            default:
                cx = dx, cy = -dy;
                break;
        }
        const int i = moveEnd ? 2 : 0;
        line[i] += float(cx);
        line[i + 1] += float(cy);
        auto* array = new CPDF_Array;
        for (float v : line)
            array->AddNumber(v);
        // The dictionary cannot be null here, because ReadLine succeeded on it.
        GetAnnotDict()->SetAt("L", array);
        RebuildLineAppearance();
    }
    UpdateBounds();
}

// Uses the same directions as ApplyPageOffset, with b downwards, so "L" and "Rect" stay together.
// The appearance needs no rebuilding for a shift, since BuildHitPath maps it onto the new
// rectangle.
void AnnotShape::MoveLinePoints(double a, double b) {
    float line[4];
    if (!ReadLine(line))
        return;
    auto* array = new CPDF_Array;
    array->AddNumber(float(line[0] + a));
    array->AddNumber(float(line[1] - b));
    array->AddNumber(float(line[2] + a));
    array->AddNumber(float(line[3] - b));
    GetAnnotDict()->SetAt("L", array);
    BuildHitPath();
}

// Collects the appearance's paths in view points without zoom, so the result stays usable when the
// zoom changes. With no form or page the path stays empty, and callers fall back to the line's
// ends or rectangle.
void AnnotShape::BuildHitPath() {
    hitPath = QPainterPath();
    CPDF_Form* form = AppearanceForm();
    CPDFSDK_PageView* view = PageView();
    if (!form || !view || !view->GetPDFPage())
        return;
    CPDF_Dictionary* formDict = form->GetFormDict();
    CFX_FloatRect bbox = formDict ? formDict->GetRectBy("BBox") : CFX_FloatRect();
    bbox.Normalize();
    CFX_FloatRect rect = NormalRect();
    // Scales and shifts the form's box onto the annotation's rectangle: a box 0 0 100 20 on the
    // rectangle 50 60 250 100 gives a scale of 2 both ways and an offset of (50, 60). A box with
    // almost no extent keeps scale 1, as dividing by it would blow the path up.
    float sx = bbox.Width() < 0.001f ? 1.0f : rect.Width() / bbox.Width();
    float sy = bbox.Height() < 0.001f ? 1.0f : rect.Height() / bbox.Height();
    CFX_Matrix m(sx, 0, 0, sy, rect.left - bbox.left * sx, rect.bottom - bbox.bottom * sy);
    CPDF_Page* page = view->GetPDFPage();
    CFX_Matrix display;
    // The page's own size serves as the target size, which is what keeps zoom out of the path.
    page->GetDisplayMatrix(display, 0, 0, int(page->GetPageWidth()), int(page->GetPageHeight()), 0);
    m.Concat(display);
    for (int i = 0; i < form->CountObjects(); ++i) {
        CPDF_PageObject* object = form->GetObjectAt(i);
        if (!object || !object->IsPath())
            continue;
        auto* path = static_cast<CPDF_PathObject*>(object);
        // The object's own matrix applies first, then the mapping to the rectangle and the
        // display; the order cannot be swapped.
        CFX_Matrix full = path->m_Matrix;
        full.Concat(m);
        hitPath.addPath(PathDataToQPainterPath(path->m_Path, &full));
        const CFX_GraphStateData* state = path->m_GraphState.GetObject();
        // With several paths, the last one decides the line width.
        borderWidth = state ? state->m_LineWidth : 1.0;
    }
}

double AnnotShape::GetAppearanceLineWidth() {
    // A positive width is taken as known; otherwise the appearance is searched again on each call
    // until it yields one.
    if (borderWidth > 0)
        return borderWidth;
    double width = FirstPathLineWidth(AppearanceForm());
    if (width >= 0)
        borderWidth = width;
    else
        DropCachedAppearance();
    return borderWidth;
}

// Makes a direct annotation dictionary an indirect object so that others can refer to it, as a
// reply's "IRT" does. Returns its number, the existing one if there is one, or 0 if the dictionary
// does not stand directly in the page's "Annots".
FX_DWORD AnnotShape::MakeIndirect() {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict || dict->GetObjNum())
        return dict ? dict->GetObjNum() : 0;
    CPDFSDK_PageView* view = PageView();
    CPDF_Document* document = GetDocument();
    CPDF_Page* page = view ? view->GetPDFPage() : nullptr;
    CPDF_Array* annots = page && page->GetPageDict() ? page->GetPageDict()->GetArrayBy("Annots") : nullptr;
    if (!annots || !document)
        return 0;
    for (int i = 0; i < annots->GetCount(); ++i) {
        if (annots->GetElement(i) != dict)
            continue;
        // The array gives the dictionary up to the document and refers to it instead.
        const FX_DWORD objNum = document->AddIndirectObject(annots->TakeAt(i));
        // The reference goes back to the same index, so the order of the annotations, which is
        // their drawing order, is kept.
        annots->InsertAt(i, std::make_unique<CPDF_Reference>(document, objNum));
        id = QString::number(objNum);
        return objNum;
    }
    return 0;
}

// ---- reply tree ------------------------------------------------------------------------------

bool AnnotShape::ContainsAnnot(FX_DWORD objNum) {
    // Zero never matches, so annotations without an object number are not mistaken for one
    // another.
    if (objNum && GetObjNum() == objNum)
        return true;
    for (AnnotShape* reply : replies) {
        if (reply->ContainsAnnot(objNum))
            return true;
    }
    return false;
}

// Returns the number of direct replies of this shape, so a reply hung in further down leaves the
// result unchanged. The parent has to be in the tree already: an answer to a reply must be added
// after that reply, or it is silently left out.
int AnnotShape::AddReply(FX_DWORD parentObjNum, CPDFSDK_Annot* replyAnnot) {
    CPDF_Dictionary* dict = replyAnnot ? replyAnnot->GetAnnotDict() : nullptr;
    // An annotation already in the tree (an "IRT" that loops back, or one that names itself)
    // is never hung in twice.
    if (!dict || (dict->GetObjNum() && ContainsAnnot(dict->GetObjNum())))
        return replies.size();
    if (parentObjNum && parentObjNum == GetObjNum()) {
        auto* reply = new AnnotShape(nullptr, &pageBox, largeGrips, zoom, rotation);
        reply->SetAnnot(replyAnnot);
        replies.append(reply);
        return replies.size();
    }
    for (AnnotShape* reply : replies) {
        if (reply->ContainsAnnot(parentObjNum)) {
            reply->AddReply(parentObjNum, replyAnnot);
            break;
        }
    }
    return replies.size();
}

void AnnotShape::AdoptReply(CPDFSDK_Annot* replyAnnot) {
    CPDF_Dictionary* dict = replyAnnot ? replyAnnot->GetAnnotDict() : nullptr;
    CPDF_Dictionary* irt = dict ? dict->GetDictBy("IRT") : nullptr;
    // Annotations tied together as a group also use "IRT" but are not replies, so they stay out of
    // the tree.
    if (!irt || dict->GetNameBy("RT") == "Group")
        return;
    const int target = int(irt->GetObjNum());
    if (!target || !ContainsAnnot(target))
        return;
    AddReply(target, replyAnnot);
    int state = ReviewNone, objNum = 0;
    // The new reply may change the review state, so it is read again after the reply has been
    // added.
    ReadReviewState(state, objNum);
    reviewState = state;
}

AnnotShape* AnnotShape::GetReply(int i) const {
    return i >= 0 && i < replies.size() ? replies[i] : nullptr;
}

void AnnotShape::RemoveReply(FX_DWORD objNum, CPDFSDK_PageView* pageView) {
    for (int i = 0; i < replies.size(); ++i) {
        AnnotShape* reply = replies[i];
        if (reply->GetObjNum() == objNum) {
            // The annotation pointer is taken out before the shape is deleted. The shape goes
            // first, so that no shape in the tree is left pointing to a deleted annotation.
            CPDFSDK_Annot* replyAnnot = reply->annot;
            replies.removeAt(i);
            delete reply;
            if (pageView && replyAnnot)
                pageView->DeleteAnnot(replyAnnot);
            return;
        }
        reply->RemoveReply(objNum, pageView);
    }
}

// Appends copies of the whole reply tree to the list. The cloned dictionaries let a record outlive
// the deletion of its reply; record.shape is a plain pointer and does not.
void AnnotShape::CollectReplies(QList<ReplyRecord>& list) const {
    for (AnnotShape* reply : replies) {
        CPDF_Dictionary* dict = reply->GetAnnotDict();
        if (!dict)
            continue;
        ReplyRecord record;
        record.dict = std::shared_ptr<CPDF_Dictionary>(dict->CloneDictionary().release());
        record.shape = reply;
        record.modified = CPDFSDK_DateTime(dict->GetStringBy("M"));
        reply->CollectReplies(record.replies);
        list.append(record);
    }
}

AnnotShape* AnnotShape::AttachReply(CPDF_Dictionary* copy, AnnotShape* parent, CPDF_Document* document,
                                    CPDFSDK_PageView* pageView) {
    // The parent needs an object number because the reply refers to it. On this early return the
    // copy has not been handed to the document.
    if (!copy || !parent || !document || !pageView || !parent->GetObjNum())
        return nullptr;
    const int parentObjNum = parent->GetObjNum();
    // The copied "IRT" belongs to the state at the time of recording, so it is replaced by a
    // reference to the parent given now.
    copy->RemoveAt("IRT");
    copy->SetAtReference("IRT", document, FX_DWORD(parentObjNum));
    document->AddIndirectObject(copy);
    CPDFSDK_Annot* wrapper = pageView->AddAnnot(copy);
    if (!wrapper)
        return nullptr;
    // The reply is not shown on the page as an annotation of its own; it is reached through its
    // parent shape.
    wrapper->SetVisible(false);
    // AddReply refuses a reply without an error, so a grown count is the only sign of success. The
    // new reply is then the last one.
    const int before = parent->GetReplyCount();
    parent->AddReply(parentObjNum, wrapper);
    return parent->GetReplyCount() > before ? parent->GetReply(parent->GetReplyCount() - 1) : nullptr;
}

void AnnotShape::AttachReplies(QList<ReplyRecord>& list, AnnotShape* parent, CPDF_Document* document,
                               CPDFSDK_PageView* pageView, const CPDFSDK_DateTime* parentModified) {
    if (!parent)
        return;
    for (ReplyRecord& record : list) {
        if (!record.dict)
            continue;
        // The document takes the dictionary over; the record keeps a fresh copy for a later undo.
        CPDF_Dictionary* copy = record.dict->CloneDictionary().release();
        // The record now points to the new shape in place of the one from before. If attaching
        // fails it becomes null, and the replies below it are skipped.
        record.shape = AttachReply(copy, parent, document, pageView);
        if (record.shape)
            AttachReplies(record.replies, record.shape, document, pageView, &record.modified);
    }
    // Written after the replies are in place, so the parent ends up with its recorded modification
    // date. With a null parentModified the date is left alone.
    if (parentModified && parent->GetAnnotDict())
        parent->GetAnnotDict()->SetAtString("M", parentModified->ToPDFDateTimeString());
}
