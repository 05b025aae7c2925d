// The shape of a callout: a free-text comment with a leader line ("IT" /FreeTextCallout) whose
// leader ("CL") moves by exactly the distance its rectangle moves.
#pragma once

#include "shapes/annotshape.h"

class CalloutShape : public AnnotShape {
public:
    CalloutShape(CPDF_PageObject* pageObject, const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom,
                 int rotation);
    ~CalloutShape() override;

    void MoveByScreenDelta(const QPointF& point) override;
    void MoveTo(const QPointF& point) override;
    void MoveByPageDelta(const QPointF& delta) override;
    bool IsCallout() override { return true; }

    // Adds dx to every x of the leader and subtracts dy from every y.
    void MoveCalloutLine(double dx, double dy);

private:
    CFX_FloatRect RectNow() const;
    void FollowRect(const CFX_FloatRect& before);
};

// Whether an annotation dictionary is a callout ("IT" /FreeTextCallout).
bool IsCalloutDict(const CPDF_Dictionary* dict);
