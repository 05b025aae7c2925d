// Line endings of callout leaders: one painter per PDF line-ending name, and the leader painter
// used by the callout editor's frame, the appearance it writes and the drawing tool's preview.
#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;

// Index of a line ending; the PDF name is the painter's name.
enum LineEndingType : int {
    LineEndingNone = 0,
    LineEndingSquare = 1,
    LineEndingCircle = 2,
    LineEndingDiamond = 3,
    LineEndingOpenArrow = 4,
    LineEndingClosedArrow = 5,
    LineEndingROpenArrow = 6,
    LineEndingRClosedArrow = 7,
    LineEndingSlash = 8,
    LineEndingButt = 9,
};

// What the leader painter hands a line ending: the ending draws into path (origin-relative, it
// starts with a move to the tip) and appends its outline points in page-widget pixels.
struct LeaderPaintContext {
    QPainter* painter = nullptr;
    QPainterPath* path = nullptr;
    float zoom = 1.0f;
    QPoint tip;
    // Radians, the direction from the tip towards the knee on screen (y downwards).
    float angle = 0.0f;
    double originX = 0.0;
    double originY = 0.0;
    double size = 0.0;
    QList<QPointF> points;
};

class CalloutArrow {
public:
    explicit CalloutArrow(const QString& name) : name_(name) {}
    virtual void Draw(LeaderPaintContext& context) = 0;
    QString GetName() const { return name_; }

protected:
    // Held only through std::shared_ptr made by std::make_shared, which deletes the concrete class.
    ~CalloutArrow() = default;

private:
    QString name_;
};

// A new painter of the type; any value outside 0-9 gives "None".
std::shared_ptr<CalloutArrow> CreateCalloutArrow(int type);
// The type whose name equals the text, case-insensitively; -1 when none does.
int LineEndingIndex(const QString& name);
// The painter of the name; an unknown name gives "None".
std::shared_ptr<CalloutArrow> CreateCalloutArrowByName(const QString& name);

// Paints the leader tip - knee - base (dashed when asked, with the painter's pen otherwise) and
// the line ending at the tip filled with the colour. Points are page-widget pixels; the painter's
// coordinates start at the origin rectangle's top-left. Returns the ending's outline points in
// page-widget pixels.
QList<QPointF> DrawCalloutLeader(const std::shared_ptr<CalloutArrow>& arrow, QPainter* painter,
                                 const QRectF& origin, const QPoint& tip, const QPoint& knee, const QPoint& base,
                                 float zoom, const QColor& fill, int size, bool dashed);

