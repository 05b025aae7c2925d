/*
 * Keeps a callout's leader attached to its box and translates leader points between the PDF and
 * the screen. Each move override reads the annotation's rectangle, lets AnnotShape do the move,
 * and then shifts "CL" by the difference found in the rectangle. The two AnnotShape methods at the
 * end read and write "CL", which lists the tip first, while the point lists handed out start at
 * the base.
 */
#include "shapes/calloutshape.h"

#include "engine_ext/geometry/pagetransforms.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_number.h"

CalloutShape::CalloutShape(CPDF_PageObject* pageObject, const CFX_FloatRect* box, unsigned char largeGrips,
                           double shapeZoom, int shapeRotation)
    : AnnotShape(pageObject, box, largeGrips, shapeZoom, shapeRotation) {}

CalloutShape::~CalloutShape() = default;

bool IsCalloutDict(const CPDF_Dictionary* dict) {
    return dict && dict->GetNameBy("Subtype") == "FreeText" && dict->GetNameBy("IT") == "FreeTextCallout";
}

CFX_FloatRect CalloutShape::RectNow() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    return dict ? dict->GetRectBy("Rect") : CFX_FloatRect();
}

// The vertical difference is counted downwards: if the top goes from 700 to 690, dy is 10 and
// MoveCalloutLine lowers each y by 10.
void CalloutShape::FollowRect(const CFX_FloatRect& before) {
    const CFX_FloatRect after = RectNow();
    MoveCalloutLine(double(after.left) - double(before.left), double(before.top) - double(after.top));
}

void CalloutShape::MoveByScreenDelta(const QPointF& point) {
    // Has to be read before the base class moves the shape, since FollowRect compares it with the
    // rectangle found afterwards. The same order holds in the other two moves.
    const CFX_FloatRect before = RectNow();
    AnnotShape::MoveByScreenDelta(point);
    FollowRect(before);
}

void CalloutShape::MoveTo(const QPointF& point) {
    const CFX_FloatRect before = RectNow();
    AnnotShape::MoveTo(point);
    FollowRect(before);
}

void CalloutShape::MoveByPageDelta(const QPointF& delta) {
    const CFX_FloatRect before = RectNow();
    AnnotShape::MoveByPageDelta(delta);
    FollowRect(before);
}

void CalloutShape::MoveCalloutLine(double dx, double dy) {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Array* cl = dict ? dict->GetArrayBy("CL") : nullptr;
    // Without a leader or a real movement the dictionary is left untouched.
    if (!cl || (dx == 0 && dy == 0))
        return;
    auto moved = std::make_unique<CPDF_Array>();
    // Even positions are x and odd ones y, so an array of any length is handled. With dx 5 and dy
    // 10, 100 650 becomes 105 640.
    for (int i = 0; i < int(cl->GetCount()); ++i)
        moved->AddNumber(float(cl->GetNumberAt(i) + (i % 2 == 0 ? dx : -dy)));
    // The old array is replaced only after it has been read out in full.
    dict->RemoveAt("CL");
    dict->SetAt("CL", std::move(moved));
}

// ---- leader points of any free-text shape -------------------------------------------------------

QList<QPoint> AnnotShape::GetCalloutPoints(const QRect& pageWidgetRect) {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return {};
    CPDF_Array* cl = dict->GetArrayBy("CL");
    const int count = cl ? int(cl->GetCount()) : 0;
    auto toDevice = [&](double x, double y) {
        double x2 = x, y2 = y;
        // The point is passed as a box whose two corners coincide, and the result is read back
        // from the first corner, then truncated to whole pixels.
        PdfToDeviceCorners(x, y, x2, y2, rotation, zoom, pageBox);
        return QPoint(int(x), int(y));
    };
    // "CL" is stored as tip, knee, base, so the pairs are read from the back.
    if (count == 6) {
        return {toDevice(cl->GetNumberAt(4), cl->GetNumberAt(5)), toDevice(cl->GetNumberAt(2), cl->GetNumberAt(3)),
                toDevice(cl->GetNumberAt(0), cl->GetNumberAt(1))};
    }
    if (count == 4) {
        // Tip and base only: the knee sits on the base.
        const QPoint base = toDevice(cl->GetNumberAt(2), cl->GetNumberAt(3));
        return {base, base, toDevice(cl->GetNumberAt(0), cl->GetNumberAt(1))};
    }
    // No usable leader: one is built out to the left of the box, kept on the page.
    const QRectF box = GetContentRect(pageWidgetRect);
    const QPoint base(int(box.left()), int(box.center().y()));
    // 15 units scaled by the zoom, at least one pixel. At zoom 2 a box starting at 100 gets its
    // knee at 70 and its tip at 40. One starting at 20 gets both at 0.
    const int step = std::max(1, int(15 * zoom));
    const QPoint knee(std::max(0, base.x() - step), base.y());
    const QPoint tip(std::max(0, base.x() - 2 * step), base.y());
    return {base, knee, tip};
}

void AnnotShape::SetCalloutPoints(const QPoint& base, const QPoint& knee, const QPoint& tip,
                                  const QRect& pageWidgetRect) {
    (void)pageWidgetRect;
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    auto cl = std::make_unique<CPDF_Array>();
    // Stores the reverse of the argument order, three points each time, so a leader read from four
    // numbers has six once it is written back.
    for (const QPoint& p : {tip, knee, base}) {
        double x = 0, y = 0;
        DeviceToPdfPoint(QPointF(p), x, y, rotation, zoom, pageBox);
        cl->AddNumber(float(x));
        cl->AddNumber(float(y));
    }
    dict->RemoveAt("CL");
    dict->SetAt("CL", std::move(cl));
}
