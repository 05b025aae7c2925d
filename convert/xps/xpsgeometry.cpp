/*
 * Builds, measures and strokes vector paths kept as one flat list of floats, in which an operation
 * code is followed by its coordinates. The parsers read abbreviated path strings or PathFigure
 * elements and append through MoveTo, LineTo, CurveTo and ClosePath, which also track the current
 * point that relative commands, quadratic curves and arcs start from. Quadratic curves are raised
 * to cubics and arcs are flattened to short lines, so code walking the cells meets just four
 * operations. A path that reaches its size limit stops growing and stays marked as overflowed.
 */
#include "convert/xps/xpsgeometry.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// Called before any cell is written, so a segment is stored whole or not at all. The overflow mark
// is permanent: after a curve was refused, a shorter line that would still fit is refused too,
// which keeps the path from continuing with a gap.
bool XpsPath::Reserve(int n) {
    if (overflow || int(cells.size()) + n > kXpsMaxPathCells) {
        overflow = true;
        return false;
    }
    return true;
}

// Starts a subpath and remembers its start, to which ClosePath returns.
void XpsPath::MoveTo(float x, float y) {
    if (!Reserve(3))
        return;
    cells.insert(cells.end(), {float(Move), x, y});
    m_LastMoveX = m_CurX = x;
    m_LastMoveY = m_CurY = y;
}

void XpsPath::LineTo(float x, float y) {
    // Drawing operations before the first MoveTo are dropped, so a non-empty path begins with a
    // Move.
    if (cells.empty() || !Reserve(3))
        return;
    cells.insert(cells.end(), {float(Line), x, y});
    m_CurX = x;
    m_CurY = y;
}

void XpsPath::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
    if (cells.empty() || !Reserve(7))
        return;
    cells.insert(cells.end(), {float(Curve), x1, y1, x2, y2, x3, y3});
    m_CurX = x3;
    m_CurY = y3;
}

void XpsPath::ClosePath() {
    if (cells.empty() || !Reserve(1))
        return;
    cells.push_back(float(Close));
    // After closing, the current point is the start of the subpath, so a relative command that
    // follows is measured from there.
    m_CurX = m_LastMoveX;
    m_CurY = m_LastMoveY;
}

void XpsPath::CurrentPoint(float* x, float* y) const {
    *x = m_CurX;
    *y = m_CurY;
}

// Maps the coordinates in place. The code in each cell group gives its length: 3 cells for a move
// or line, 7 for a curve, 1 for a close. A wrong step would read coordinates as codes.
void XpsPath::Transform(const Matrix6& m) {
    size_t i = 0;
    while (i < cells.size()) {
        const int code = int(cells[i]);
        const int points = code == Curve ? 3 : code == Close ? 0 : 1;
        for (int k = 0; k < points; ++k) {
            float& x = cells[i + 1 + 2 * k];
            float& y = cells[i + 2 + 2 * k];
            float nx, ny;
            m.Map(x, y, &nx, &ny);
            x = nx;
            y = ny;
        }
        i += 1 + 2 * points;
    }
    // The tracked points move along with the cells, so segments appended later continue from the
    // transformed position.
    m.Map(m_CurX, m_CurY, &m_CurX, &m_CurY);
    m.Map(m_LastMoveX, m_LastMoveY, &m_LastMoveX, &m_LastMoveY);
}

// Returns the area covered by the stroke as a path to be filled, in the same units as the input.
// The cells are copied into a QPainterPath, widened by Qt's stroker and copied back.
XpsPath StrokeOutline(const XpsPath& path, const StrokeStyle& style) {
    QPainterPath shape;
    const std::vector<float>& c = path.cells;
    size_t i = 0;
    while (i < c.size()) {
        const int code = int(c[i]);
        if (code == XpsPath::Move)
            shape.moveTo(c[i + 1], c[i + 2]);
        else if (code == XpsPath::Line)
            shape.lineTo(c[i + 1], c[i + 2]);
        else if (code == XpsPath::Curve)
            shape.cubicTo(c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6]);
        else
            shape.closeSubpath();
        i += 1 + 2 * (code == XpsPath::Curve ? 3 : code == XpsPath::Close ? 0 : 1);
    }
    QPainterPathStroker stroker;
    // A width of zero or less is stroked as 1; the dash scaling below uses the same fallback.
    stroker.setWidth(style.width > 0 ? style.width : 1);
    // Qt has no triangular cap, so code 3 from ParseLineCap is drawn flat. The start cap serves
    // both ends of the line.
    stroker.setCapStyle(style.startCap == 1 ? Qt::RoundCap : style.startCap == 2 ? Qt::SquareCap : Qt::FlatCap);
    stroker.setJoinStyle(style.join == 1 ? Qt::RoundJoin : style.join == 2 ? Qt::BevelJoin : Qt::MiterJoin);
    stroker.setMiterLimit(style.miterLimit);
    if (style.dashCount > 0) {
        // The style's dashes are in units of the path; the stroker's in stroke widths.
        const qreal width = style.width > 0 ? style.width : 1;
        QVector<qreal> dashes;
        // With a stroke width of 2, dashes of 6 and 4 become 3 and 2. The small minimum keeps
        // zero-length entries above zero.
        for (int k = 0; k < style.dashCount; ++k)
            dashes << std::max<qreal>(std::fabs(style.dashes[k]) / width, 1e-3);
        // Qt expects dash and gap pairs, so an odd pattern is repeated: 3,1,2 becomes 3,1,2,3,1,2,
        // which swaps dashes and gaps on the second round.
        if (dashes.size() % 2)
            dashes += dashes;
        stroker.setDashPattern(dashes);
        stroker.setDashOffset(style.dashOffset / width);
    }
    const QPainterPath outline = stroker.createStroke(shape);
    XpsPath out;
    for (int k = 0; k < outline.elementCount(); ++k) {
        const QPainterPath::Element e = outline.elementAt(k);
        if (e.isMoveTo()) {
            out.MoveTo(float(e.x), float(e.y));
        } else if (e.isLineTo()) {
            // Qt has no separate close element, so the result holds no Close cells; filling closes
            // the subpaths implicitly.
            out.LineTo(float(e.x), float(e.y));
        } else if (e.isCurveTo() && k + 2 < outline.elementCount()) {
            const QPainterPath::Element b = outline.elementAt(k + 1), d = outline.elementAt(k + 2);
            out.CurveTo(float(e.x), float(e.y), float(b.x), float(b.y), float(d.x), float(d.y));
            // Qt stores a cubic as three consecutive elements; the two read ahead are skipped
            // here.
            k += 2;
        }
    }
    return out;
}

// Cap codes as StrokeOutline tests them: 0 flat, 1 round, 2 square, 3 triangle. A missing or
// unknown name counts as flat.
int ParseLineCap(const char* name) {
    if (!name)
        return 0;
    if (!strcmp(name, "Round"))
        return 1;
    if (!strcmp(name, "Square"))
        return 2;
    if (!strcmp(name, "Triangle"))
        return 3;
    return 0;
}

namespace {

// One piece of a path string: a command letter in c, or the characters of a number in text.
struct Token {
    bool letter;
    char c;
    std::string text;
};

bool IsNumberStart(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }
bool IsNumberChar(char c) { return IsNumberStart(c) || c == 'e' || c == 'E'; }

float Num(const Token& t) {
    // The number reader of the markup values; runs are cut at 63 characters.
    return ReadNumber(t.text.substr(0, 63).c_str());
}

}  // namespace

// Splits the string into tokens first, then executes commands. A command stays in force while
// numbers follow, so "L 1,2 3,4" draws two lines. fillRule is written only by an F command, so the
// caller must set its default beforehand; null text gives an empty path.
XpsPath ParseAbbreviatedGeometry(const char* text, int* fillRule) {
    XpsPath path;
    if (!text)
        return path;
    std::vector<Token> tokens;
    for (const char* p = text; *p;) {
        const char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            tokens.push_back({true, c, std::string()});
            ++p;
        } else if (IsNumberStart(c)) {
            const char* s = p;
            // Inside a number, e and E belong to the exponent, so "1e3" is one token, while a
            // letter outside a number is a command.
            while (*p && IsNumberChar(*p))
                ++p;
            tokens.push_back({false, 0, std::string(s, p)});
        } else {
            ++p;
        }
    }
    char command = 0;
    float smoothX = 0, smoothY = 0;
    size_t i = 0;
    while (i < tokens.size()) {
        if (tokens[i].letter) {
            command = tokens[i].c;
            ++i;
        } else if (!command) {
            // Numbers before the first command are skipped.
            ++i;
            continue;
        }
        // True if the next n tokens exist and are all numbers, so a command never takes the letter
        // of the following one as a parameter.
        auto need = [&](size_t n) {
            if (i + n > tokens.size())
                return false;
            for (size_t k = 0; k < n; ++k)
                if (tokens[i + k].letter)
                    return false;
            return true;
        };
        float cx, cy;
        // Read once per segment: in a relative curve, control points and end point are all offsets
        // from where the segment starts, not from each other.
        path.CurrentPoint(&cx, &cy);
        bool smooth = false;
        size_t used = 0;
        switch (command) {
        case 'F':
        case 'f':
            if (need(1)) {
                *fillRule = ReadWholeNumber(tokens[i].text.c_str());
                used = 1;
            }
            break;
        case 'M':
        case 'm':
            if (need(2)) {
                const float x = Num(tokens[i]), y = Num(tokens[i + 1]);
                command == 'M' ? path.MoveTo(x, y) : path.MoveTo(cx + x, cy + y);
                used = 2;
            }
            break;
        case 'L':
        case 'l':
            if (need(2)) {
                const float x = Num(tokens[i]), y = Num(tokens[i + 1]);
                command == 'L' ? path.LineTo(x, y) : path.LineTo(cx + x, cy + y);
                used = 2;
            }
            break;
        case 'H':
        case 'h':
            if (need(1)) {
                const float x = Num(tokens[i]);
                path.LineTo(command == 'H' ? x : cx + x, cy);
                used = 1;
            }
            break;
        case 'V':
        case 'v':
            if (need(1)) {
                const float y = Num(tokens[i]);
                path.LineTo(cx, command == 'V' ? y : cy + y);
                used = 1;
            }
            break;
        case 'C':
        case 'c':
            if (need(6)) {
                float v[6];
                for (int k = 0; k < 6; ++k)
                    v[k] = Num(tokens[i + k]) + (command == 'c' ? (k % 2 ? cy : cx) : 0);
                path.CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
                // Keeps the vector from the second control point to the end for a following S. A
                // curve ending at (10,0) with second control point (8,4) leaves (2,-4), so the
                // next S starts with control point (12,-4).
                smoothX = v[4] - v[2];
                smoothY = v[5] - v[3];
                smooth = true;
                used = 6;
            }
            break;
        case 'S':
        case 's':
            if (need(4)) {
                float v[4];
                for (int k = 0; k < 4; ++k)
                    v[k] = Num(tokens[i + k]) + (command == 's' ? (k % 2 ? cy : cx) : 0);
                path.CurveTo(cx + smoothX, cy + smoothY, v[0], v[1], v[2], v[3]);
                smoothX = v[2] - v[0];
                smoothY = v[3] - v[1];
                smooth = true;
                used = 4;
            }
            break;
        case 'Q':
        case 'q':
            if (need(4)) {
                float v[4];
                for (int k = 0; k < 4; ++k)
                    v[k] = Num(tokens[i + k]) + (command == 'q' ? (k % 2 ? cy : cx) : 0);
                // Converts the quadratic to an equal cubic by moving two thirds of the way towards
                // its control point from both ends. From (0,0) over (3,6) to (6,0), the cubic
                // control points are (2,4) and (4,4).
                path.CurveTo((cx + 2 * v[0]) / 3, (cy + 2 * v[1]) / 3, (v[2] + 2 * v[0]) / 3, (v[3] + 2 * v[1]) / 3,
                             v[2], v[3]);
                used = 4;
            }
            break;
        case 'A':
        case 'a':
            if (need(7)) {
                float x = Num(tokens[i + 5]), y = Num(tokens[i + 6]);
                if (command == 'a') {
                    x += cx;
                    y += cy;
                }
                DrawArc(&path, Num(tokens[i]), Num(tokens[i + 1]), Num(tokens[i + 2]),
                        ReadWholeNumber(tokens[i + 3].text.c_str()), ReadWholeNumber(tokens[i + 4].text.c_str()), x, y);
                used = 7;
            }
            break;
        case 'Z':
        case 'z':
            path.ClosePath();
            break;
        default:
            break;
        }
        // Only C and S leave a vector to mirror. After any other command, the first control point
        // of an S is the current point.
        if (!smooth) {
            smoothX = smoothY = 0;
        }
        if (used == 0) {
            // A command without (enough) parameters: ignored; the numbers left are skipped until
            // the next command.
            if (command != 'Z' && command != 'z')
                command = 0;
            else if (i < tokens.size() && !tokens[i].letter)
                ++i;
            continue;
        }
        i += used;
        if (path.Overflowed())
            break;
    }
    return path;
}

namespace {

// Points separated by spaces, each "x,y".
std::vector<std::pair<float, float>> ReadPoints(const char* text) {
    std::vector<std::pair<float, float>> points;
    if (!text)
        return points;
    const char* p = text;
    float x = 0, y = 0;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        ReadPoint(p, &x, &y);
        points.emplace_back(x, y);
        while (*p && *p != ' ')
            ++p;
        // Bounds the memory a long attribute can take; a path could not hold more points than this
        // anyway.
        if (points.size() > size_t(kXpsMaxPathCells))
            break;
    }
    return points;
}

}  // namespace

// Appends one figure to path, so several figures can share a path. The loop ends early once the
// path has overflowed.
void ParsePathFigure(XpsPath* path, const XmlElement* element) {
    const char* closed = XmlAttributeValue(element, "IsClosed");
    const char* filled = XmlAttributeValue(element, "IsFilled");
    const bool isClosed = closed && !strcmp(closed, "true");
    const bool isFilled = !filled || !strcmp(filled, "true");
    if (!isFilled)
        return;
    float sx = 0, sy = 0;
    ReadPoint(XmlAttributeValue(element, "StartPoint"), &sx, &sy);
    path->MoveTo(sx, sy);
    for (const XmlElement* c = element->firstChild; c && !path->Overflowed(); c = c->nextSibling) {
        if (!strcmp(c->name, "ArcSegment")) {
            const char* point = XmlAttributeValue(c, "Point");
            const char* size = XmlAttributeValue(c, "Size");
            const char* rotation = XmlAttributeValue(c, "RotationAngle");
            const char* large = XmlAttributeValue(c, "IsLargeArc");
            const char* sweep = XmlAttributeValue(c, "SweepDirection");
            // An arc lacking one of its five attributes is skipped, and the next segment goes on
            // from the unchanged current point.
            if (point && size && rotation && large && sweep) {
                float x = 0, y = 0, rx = 0, ry = 0;
                ReadPoint(point, &x, &y);
                ReadPoint(size, &rx, &ry);
                DrawArc(path, rx, ry, ReadNumber(rotation), !strcmp(large, "true"), !strcmp(sweep, "Clockwise"), x, y);
            }
        } else if (!strcmp(c->name, "PolyLineSegment")) {
            for (const auto& pt : ReadPoints(XmlAttributeValue(c, "Points")))
                path->LineTo(pt.first, pt.second);
        } else if (!strcmp(c->name, "PolyBezierSegment")) {
            const auto pts = ReadPoints(XmlAttributeValue(c, "Points"));
            // Only complete groups of three are drawn: seven points give two curves and the last
            // point is dropped.
            for (size_t k = 0; k + 2 < pts.size(); k += 3)
                path->CurveTo(pts[k].first, pts[k].second, pts[k + 1].first, pts[k + 1].second, pts[k + 2].first,
                              pts[k + 2].second);
        } else if (!strcmp(c->name, "PolyQuadraticBezierSegment")) {
            const auto pts = ReadPoints(XmlAttributeValue(c, "Points"));
            for (size_t k = 0; k + 1 < pts.size(); k += 2) {
                float cx, cy;
                // Each quadratic starts where the previous one ended, so the current point is read
                // again for every pair.
                path->CurrentPoint(&cx, &cy);
                const float x1 = pts[k].first, y1 = pts[k].second, x2 = pts[k + 1].first, y2 = pts[k + 1].second;
                path->CurveTo((cx + 2 * x1) / 3, (cy + 2 * y1) / 3, (x2 + 2 * x1) / 3, (y2 + 2 * y1) / 3, x2, y2);
            }
        }
    }
    if (isClosed)
        path->ClosePath();
}

// Gathers figures from the Figures attribute and from PathFigure children into one path. Without a
// FillRule attribute or an F command in the string, fillRule keeps the caller's value.
XpsPath ParsePathGeometry(const XpsResource* dict, const XmlElement* element, int* fillRule) {
    const char* figures = XmlAttributeValue(element, "Figures");
    const char* rule = XmlAttributeValue(element, "FillRule");
    const char* transform = XmlAttributeValue(element, "Transform");
    XmlElement* transformElement = PropertyElement(element, "PathGeometry.Transform");
    XmlElement* figuresElement = nullptr;
    // Either attribute may refer to a resource, in which case the text or the element is replaced
    // by what the dictionary supplies.
    ResolveResourceReference(dict, &transform, &transformElement);
    ResolveResourceReference(dict, &figures, &figuresElement);
    if (rule && !strcmp(rule, "NonZero"))
        *fillRule = 1;
    else if (rule && !strcmp(rule, "EvenOdd"))
        *fillRule = 0;
    Matrix6 m;
    if (transform)
        m = ParseRenderTransform(transform);
    // An element takes precedence over the attribute text.
    if (transformElement)
        m = ParseMatrixTransform(transformElement);
    // Parsed after the FillRule attribute was applied, so an F command in the string overrides
    // that attribute.
    XpsPath path = figures ? ParseAbbreviatedGeometry(figures, fillRule) : XpsPath();
    if (figuresElement)
        ParsePathFigure(&path, figuresElement);
    for (const XmlElement* c = element->firstChild; c; c = c->nextSibling)
        if (!strcmp(c->name, "PathFigure"))
            ParsePathFigure(&path, c);
    // Applied last, so that it covers the figures from both sources.
    if (transform || transformElement)
        path.Transform(m);
    return path;
}

namespace {

// Cosine and sine of an angle in degrees, reduced to 0..360 first: -90 becomes 270 and gives 0 and
// -1. Quarter turns return exact values, since the library functions would leave tiny remainders
// that tilt upright shapes. A non-finite angle counts as 0.
void Rotation(float degrees, float* cs, float* sn) {
    float a = std::fmod(degrees, 360.0f);
    if (!std::isfinite(a))
        a = 0;
    if (a < 0)
        a += 360;
    const float eps = 1.1920929e-7f;
    if (std::fabs(a) < eps || std::fabs(a - 360) < eps) {
        *cs = 1;
        *sn = 0;
    } else if (std::fabs(a - 90) < eps) {
        *cs = 0;
        *sn = 1;
    } else if (std::fabs(a - 180) < eps) {
        *cs = -1;
        *sn = 0;
    } else if (std::fabs(a - 270) < eps) {
        *cs = 0;
        *sn = -1;
    } else {
        *cs = std::cos(a * float(M_PI) / 180);
        *sn = std::sin(a * float(M_PI) / 180);
    }
}

// Signed angle in radians from vector a to vector b, within -pi..pi; the cross product supplies
// the sign that acos loses. Rounding can push the cosine just past 1, hence the clamp, and a
// zero-length vector gives 0.
float Angle(float ax, float ay, float bx, float by) {
    const float la = ax * ax + ay * ay, lb = bx * bx + by * by;
    float c = (ax * bx + ay * by) / std::sqrt(la * lb);
    if (!std::isfinite(c))
        c = 1;
    c = std::max(-1.0f, std::min(1.0f, c));
    float r = std::acos(c);
    if (ax * by - ay * bx < 0)
        r = -r;
    return r;
}

}  // namespace

// Appends an elliptical arc from the current point to (x2, y2) as lines of about one degree. It
// finds the ellipse's centre from the two end points, then the start and end angles. From (10,0)
// to (0,10) with radii 10, largeArc 0 and sweep 1, the centre is (0,0) and the arc runs from 0 to
// 90 degrees; with sweep 0 the centre is (10,10).
void DrawArc(XpsPath* path, float rx, float ry, float rotation, int largeArc, int sweep, float x2, float y2) {
    float x1, y1;
    path->CurrentPoint(&x1, &y1);
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // Too small a radius would blow up the divisions below, so the arc becomes a straight line.
    if (rx < 0.001f || ry < 0.001f || !std::isfinite(rx) || !std::isfinite(ry)) {
        path->LineTo(x2, y2);
        return;
    }
    // An arc that ends where it starts draws nothing.
    if (x1 == x2 && y1 == y2)
        return;
    float cs, sn;
    Rotation(rotation, &cs, &sn);
    const float hx = (x1 - x2) / 2, hy = (y1 - y2) / 2;
    const float x1p = cs * hx + sn * hy;
    const float y1p = -sn * hx + cs * hy;
    const float L = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    // Radii too short to span the end points are enlarged just enough. For points 10 apart and
    // radii of 3, L is 25/9 and both radii become 5, a half circle.
    if (L > 1) {
        rx *= std::sqrt(L);
        ry *= std::sqrt(L);
    }
    const float denominator = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    float t = denominator != 0 ? (rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p) / denominator : 0;
    // Rounding after the enlargement can make t slightly negative; the negated test also catches
    // NaN. Zero puts the centre midway between the end points.
    if (!(t > 0))
        t = 0;
    // Two ellipses of this size pass through both points; the flags pick one by choosing the side
    // of the chord for the centre.
    const float sign = largeArc == sweep ? -1.0f : 1.0f;
    const float cxp = sign * std::sqrt(t) * (rx * y1p / ry);
    const float cyp = sign * std::sqrt(t) * (-ry * x1p / rx);
    const float cx = cs * cxp - sn * cyp + (x1 + x2) / 2;
    const float cy = sn * cxp + cs * cyp + (y1 + y2) / 2;
    const float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const float theta1 = Angle(1, 0, ux, uy);
    float delta = Angle(ux, uy, vx, vy);
    const float twoPi = 6.2831855f;
    // This sign convention goes with the loops below. With sweep set, a turn of +90 degrees
    // becomes -270 here, and the loop at theta2 adds 360 to return it to +90. Without sweep, -90
    // becomes 270, and raising theta0 by 360 makes the descent from 360 to 270 the same quarter
    // turn.
    if (delta < 0 && !sweep)
        delta += twoPi;
    else if (delta > 0 && sweep)
        delta -= twoPi;
    auto point = [&](float a, float* px, float* py) {
        const float ex = std::cos(a) * rx, ey = std::sin(a) * ry;
        *px = cs * ex - sn * ey + cx;
        *py = sn * ex + cs * ey + cy;
    };
    float theta0 = theta1, theta2 = theta1 + delta;
    const float d = 0.017453292f;
    int guard = 0;
    while (theta2 < theta0 && guard++ < 4)
        theta2 += twoPi;
    float px, py;
    if (sweep) {
        point(theta0, &px, &py);
        path->LineTo(px, py);
        // Angles are computed from k instead of being summed, so rounding does not build up. A
        // full turn takes about 360 steps; the limit of 1000 only guards the loop.
        for (int k = 0; theta0 + k * d < theta2 && k < 1000; ++k) {
            point(theta0 + k * d, &px, &py);
            path->LineTo(px, py);
        }
    } else {
        theta0 += twoPi;
        point(theta0, &px, &py);
        path->LineTo(px, py);
        for (int k = 0; theta0 - k * d > theta2 && k < 1000; ++k) {
            point(theta0 - k * d, &px, &py);
            path->LineTo(px, py);
        }
    }
    point(theta2, &px, &py);
    path->LineTo(px, py);
    // Ends on the exact point requested, so rounding in the angles leaves no gap before the next
    // segment.
    path->LineTo(x2, y2);
}

// Box of the mapped points. Curve control points are included, so the box can be larger than the
// curve but does not cut it off. A path without points returns a default Rect, with no stroke
// margin added.
Rect BoundPath(const XpsPath& path, const StrokeStyle* style, const Matrix6& m) {
    Rect r;
    bool first = true;
    size_t i = 0;
    const std::vector<float>& c = path.cells;
    while (i < c.size()) {
        const int code = int(c[i]);
        const int points = code == XpsPath::Curve ? 3 : code == XpsPath::Close ? 0 : 1;
        for (int k = 0; k < points; ++k) {
            float x, y;
            m.Map(c[i + 1 + 2 * k], c[i + 2 + 2 * k], &x, &y);
            if (first) {
                r = Rect{x, y, x, y};
                first = false;
            } else {
                r.x0 = std::min(r.x0, x);
                r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x);
                r.y1 = std::max(r.y1, y);
            }
        }
        i += 1 + 2 * points;
    }
    if (style && !first) {
        const float w = std::max(style->miterLimit, style->width) / 2;
        r.x0 -= w;
        r.y0 -= w;
        r.x1 += w;
        r.y1 += w;
    }
    return r;
}
