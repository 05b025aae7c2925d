/*
 * Paints the leader of a callout and the ending at its tip. A name from a PDF becomes an index in
 * the name table, the index picks a painter class, and DrawCalloutLeader strokes the leader before
 * handing that painter a context. The painter adds its outline to the context's path relative to
 * the origin, and appends the same outline to the points in page-widget pixels. The path is filled
 * and stroked once the painter returns. Painters hold nothing but their name, so what a drawing
 * needs travels in the context, which a painter may change.
 */
#include "shapes/calloutarrow.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// The order has to match LineEndingType: constructors index this table by the enum, and
// LineEndingIndex returns a position that CreateCalloutArrow switches on. A name inserted in the
// middle would shift each ending after it.
const char* const kLineEndingNames[] = {"None",        "Square",      "Circle",       "Diamond", "OpenArrow",
                                        "ClosedArrow", "ROpenArrow", "RClosedArrow", "Slash",   "Butt"};
constexpr int kLineEndingCount = int(sizeof(kLineEndingNames) / sizeof(kLineEndingNames[0]));

QPointF Origin(const LeaderPaintContext& c) {
    return QPointF(c.originX, c.originY);
}

// The tip plus length along the direction, in page-widget pixels.
QPointF Along(const LeaderPaintContext& c, double angle, double length) {
    return QPointF(c.tip) + QPointF(length * std::cos(angle), length * std::sin(angle));
}

int ArrowLength(const LeaderPaintContext& c) {
    // Truncated to whole pixels, so a size of 5 at zoom 1.5 gives 7.
    return int(c.zoom * c.size);
}

class ArrowNone : public CalloutArrow {
public:
    ArrowNone() : CalloutArrow(kLineEndingNames[LineEndingNone]) {}
    // With nothing added to path or points, the leader is drawn bare and DrawCalloutLeader returns
    // an empty list.
    void Draw(LeaderPaintContext&) override {}
};

// Two strokes from the tip at the spread either side of the leader; the open arrow truncates the
// second stroke's end to whole pixels.
void DrawTwoStrokes(LeaderPaintContext& c, double spread, bool wholeSecond) {
    const int length = ArrowLength(c);
    const QPointF p1 = Along(c, c.angle - spread, length);
    QPointF p2 = Along(c, c.angle + spread, length);
    // Truncation goes towards zero and touches p2 alone, so an x of 108.66 becomes 108 while p1
    // keeps its fraction.
    if (wholeSecond)
        p2 = QPointF(int(p2.x()), int(p2.y()));
    const QPointF o = Origin(c);
    c.path->lineTo(p1 - o);
    // Goes back to the tip so that the second stroke starts there too. Without the move the path
    // would run on from p1 to p2 and enclose an area that the brush fills.
    c.path->moveTo(QPointF(c.tip) - o);
    c.path->lineTo(p2 - o);
    c.points << QPointF(c.tip) << p1 << p2;
}

class ArrowOpenArrow : public CalloutArrow {
public:
    ArrowOpenArrow() : CalloutArrow(kLineEndingNames[LineEndingOpenArrow]) {}
    explicit ArrowOpenArrow(const char* name) : CalloutArrow(name) {}
    void Draw(LeaderPaintContext& c) override { DrawTwoStrokes(c, 30 * kDegree, true); }
};

// A filled triangle with its point on the tip.
class ArrowClosedArrow : public CalloutArrow {
public:
    ArrowClosedArrow() : CalloutArrow(kLineEndingNames[LineEndingClosedArrow]) {}
    explicit ArrowClosedArrow(const char* name) : CalloutArrow(name) {}
    void Draw(LeaderPaintContext& c) override {
        const int length = ArrowLength(c);
        const QPointF p1 = Along(c, c.angle - 30 * kDegree, length);
        const QPointF p2 = Along(c, c.angle + 30 * kDegree, length);
        const QPointF o = Origin(c);
        // The path already stands on the tip, so three lines close the triangle and the pen
        // strokes all its sides.
        c.path->lineTo(p1 - o);
        c.path->lineTo(p2 - o);
        c.path->lineTo(QPointF(c.tip) - o);
        c.points << QPointF(c.tip) << p1 << p2;
    }
};

class ArrowROpenArrow : public ArrowOpenArrow {
public:
    ArrowROpenArrow() : ArrowOpenArrow(kLineEndingNames[LineEndingROpenArrow]) {}
    void Draw(LeaderPaintContext& c) override {
        // Half a turn makes the arms run from the tip away from the knee instead of back along the
        // leader. The context's own angle is changed, so it no longer holds the leader's direction
        // after this call.
        c.angle = float(c.angle - kPi);
        ArrowOpenArrow::Draw(c);
    }
};

class ArrowRClosedArrow : public ArrowClosedArrow {
public:
    ArrowRClosedArrow() : ArrowClosedArrow(kLineEndingNames[LineEndingRClosedArrow]) {}
    void Draw(LeaderPaintContext& c) override {
        // The same half turn as for the open arrow, so the triangle lies beyond the tip, with its
        // point still on it.
        c.angle = float(c.angle - kPi);
        ArrowClosedArrow::Draw(c);
    }
};

// A stroke of twice the length through the tip, across the leader.
class ArrowButt : public CalloutArrow {
public:
    ArrowButt() : CalloutArrow(kLineEndingNames[LineEndingButt]) {}
    explicit ArrowButt(const char* name) : CalloutArrow(name) {}
    // At 90 degrees either side the two strokes join into one line. Neither end is truncated,
    // which keeps both halves in line with each other.
    void Draw(LeaderPaintContext& c) override { DrawTwoStrokes(c, 90 * kDegree, false); }
};

class ArrowSlash : public ArrowButt {
public:
    ArrowSlash() : ArrowButt(kLineEndingNames[LineEndingSlash]) {}
    void Draw(LeaderPaintContext& c) override {
        // Leans the butt by 30 degrees, so its strokes leave the tip at -60 and +120 degrees from
        // the leader.
        c.angle = float(c.angle + 30 * kDegree);
        ArrowButt::Draw(c);
    }
};

// A circle of the size as radius around the tip; the size does not follow the zoom.
class ArrowCircle : public CalloutArrow {
public:
    ArrowCircle() : CalloutArrow(kLineEndingNames[LineEndingCircle]) {}
    void Draw(LeaderPaintContext& c) override {
        const double s = c.size;
        const QPointF t(c.tip);
        // Goes straight to the painter with the pen and brush already set. The path keeps only its
        // opening move, so painting it afterwards adds no outline.
        c.painter->drawEllipse(t - Origin(c), s, s);
        // Nine points: the centre, the four extremes of the circle and the four corners of the
        // square around it.
        c.points << t << t + QPointF(s, 0) << t - QPointF(s, 0) << t + QPointF(0, s) << t - QPointF(0, s)
                 << t + QPointF(s, s) << t + QPointF(s, -s) << t + QPointF(-s, s) << t + QPointF(-s, -s);
    }
};

// The square of the size at the tip with its corners turned about its top-left by the angle;
// shifted or not, it becomes the square or the diamond ending.
void DrawTurnedSquare(LeaderPaintContext& c, double turn, const QPointF& shift) {
    const QPointF o = Origin(c);
    // Position and size are cut to whole pixels. QRect's right and bottom are left + width - 1 and
    // top + height - 1, so a size of 10 at (20, 30) has its bottom right corner at (29, 39) and
    // sides 9 long.
    const QRect r(int(c.tip.x() - o.x()), int(c.tip.y() - o.y()), int(c.size), int(c.size));
    const QPointF topLeft(r.topLeft());
    const double cs = std::cos(turn), sn = std::sin(turn);
    auto turned = [&](const QPoint& corner) {
        const QPointF d = QPointF(corner) - topLeft;
        // A plain rotation of the corner's offset: with a turn of 90 degrees the offset (9, 0)
        // becomes (0, 9). The shift comes after the turn, so it is not rotated.
        return topLeft + QPointF(d.x() * cs - d.y() * sn, d.x() * sn + d.y() * cs) + shift;
    };
    const QPointF tl = turned(r.topLeft()), tr = turned(r.topRight()), br = turned(r.bottomRight()),
                  bl = turned(r.bottomLeft());
    c.path->moveTo(tl);
    c.path->lineTo(tr);
    c.path->lineTo(br);
    c.path->lineTo(bl);
    c.path->lineTo(tl);
    // Adding the origin back turns path coordinates into page-widget pixels. The bottom left
    // corner comes before the bottom right here, unlike in the path.
    c.points << tl + o << tr + o << bl + o << br + o;
}

class ArrowSquare : public CalloutArrow {
public:
    ArrowSquare() : CalloutArrow(kLineEndingNames[LineEndingSquare]) {}
    void Draw(LeaderPaintContext& c) override {
        const double half = c.size / 2;
        // This is (half, half) rotated by the angle. The extra half turn below puts the square on
        // the opposite side of the tip, and the shift brings it back to lie around the tip. For
        // size 10 and angle 0 the corners run from tip + 5 to tip - 4 on both axes.
        const QPointF shift(half * (std::cos(c.angle) - std::sin(c.angle)),
                            half * (std::cos(c.angle) + std::sin(c.angle)));
        DrawTurnedSquare(c, c.angle + kPi, shift);
    }
};

class ArrowDiamond : public CalloutArrow {
public:
    ArrowDiamond() : CalloutArrow(kLineEndingNames[LineEndingDiamond]) {}
    // The square's diagonal starts at 45 degrees, so 135 more point it directly away from the
    // knee. The unshifted top left corner stays on the tip.
    void Draw(LeaderPaintContext& c) override { DrawTurnedSquare(c, c.angle + 135 * kDegree, QPointF()); }
};

}  // namespace

std::shared_ptr<CalloutArrow> CreateCalloutArrow(int type) {
    switch (type) {
    case LineEndingSquare:
        return std::make_shared<ArrowSquare>();
    case LineEndingCircle:
        return std::make_shared<ArrowCircle>();
    case LineEndingDiamond:
        return std::make_shared<ArrowDiamond>();
    case LineEndingOpenArrow:
        return std::make_shared<ArrowOpenArrow>();
    case LineEndingClosedArrow:
        return std::make_shared<ArrowClosedArrow>();
    case LineEndingROpenArrow:
        return std::make_shared<ArrowROpenArrow>();
    case LineEndingRClosedArrow:
        return std::make_shared<ArrowRClosedArrow>();
    case LineEndingSlash:
        return std::make_shared<ArrowSlash>();
    case LineEndingButt:
        return std::make_shared<ArrowButt>();
    default:
        // Also takes LineEndingNone and the -1 of LineEndingIndex, so callers get a painter for
        // every value and never a null pointer.
        return std::make_shared<ArrowNone>();
    }
}

int LineEndingIndex(const QString& name) {
    // The name comes from the file: it is compared as text, never used as a pattern.
    for (int i = 0; i < kLineEndingCount; ++i) {
        // The whole text has to match apart from case: "openarrow" gives 4, while "Open" gives -1.
        if (name.compare(QLatin1String(kLineEndingNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::shared_ptr<CalloutArrow> CreateCalloutArrowByName(const QString& name) {
    return CreateCalloutArrow(LineEndingIndex(name));
}

QList<QPointF> DrawCalloutLeader(const std::shared_ptr<CalloutArrow>& arrow, QPainter* painter,
                                 const QRectF& origin, const QPoint& tip, const QPoint& knee, const QPoint& base,
                                 float zoom, const QColor& fill, int size, bool dashed) {
    if (!painter)
        return {};
    const QPointF o(float(origin.left()), float(origin.top()));
    // Taken from tip to knee: a knee straight to the right gives 0, one straight below gives a
    // quarter turn. If both coincide, atan2(0, 0) gives 0 and the ending is drawn as if the knee
    // lay to the right.
    const float angle = float(std::atan2(double(knee.y() - tip.y()), double(knee.x() - tip.x())));
    // The leader is an open line with a bend. With a brush set, drawPath would fill the triangle
    // between tip, knee and base.
    painter->setBrush(Qt::NoBrush);
    QPainterPath leader(QPointF(tip) - o);
    leader.lineTo(QPointF(knee) - o);
    leader.lineTo(QPointF(base) - o);
    // The pen is not put back, so a dashed leader gets a dashed ending outline. The caller also
    // finds the painter with this pen and the fill brush still set.
    if (dashed) {
        QPen pen = painter->pen();
        pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
    }
    painter->drawPath(leader);

    // The endings rely on this opening move: their first lineTo starts from the tip.
    QPainterPath ending(QPointF(tip) - o);
    painter->setBrush(QBrush(fill, Qt::SolidPattern));
    LeaderPaintContext context;
    context.painter = painter;
    context.path = &ending;
    context.zoom = zoom;
    context.tip = tip;
    context.angle = angle;
    context.originX = o.x();
    context.originY = o.y();
    context.size = size;
    // Without an arrow the path holds only its move and the returned list is empty.
    if (arrow)
        arrow->Draw(context);
    painter->drawPath(ending);
    return context.points;
}
