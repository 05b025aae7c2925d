// Drawn comments (lines, arrows, rectangles, ellipses, ink, polygons, clouds) and measurements.
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineF>
#include <QPainterPath>

#include <cmath>

#include "app/settings/globalsettings.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_boolean.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/annotwriter/annotwriter_p.h"
#include "engine_ext/writer/pagecontentwriter.h"

using namespace annotwriter;

namespace {

// Builds annotation dictionaries for drawn shapes and for measurements. Both creators work in the
// same order: read the settings, start a dictionary, write drawing operators into a local buffer,
// grow the rectangle, fill in the entries and wrap the buffer in an appearance stream. The order
// matters because the grown rectangle becomes the stream's box, and a form's box clips what is
// drawn; the caller's x1, x2, y1 and y2 carry the new edges back. A measurement also writes its
// label into the same buffer, and the font named there has to be entered in the stream's
// resources.
constexpr int kLine = 23, kArrow = 24, kRectangle = 25, kEllipse = 26, kPencil = 27, kBrush = 29, kPolygon = 37,
              kCloud = 38;
constexpr int kDistance = 20, kPerimeter = 21, kArea = 22;

// The two ends of an open arrow head at tip, pointing away from the point `from`.
void ArrowHead(const QPointF& tip, const QPointF& from, double length, QPointF& minus, QPointF& plus) {
    // The line starts at the tip, so turning it swings its far end around the tip by 32 degrees to
    // either side. With the tip at (100, 0), from at (0, 0) and length 10, the ends are about
    // (91.5, -5.3) and (91.5, 5.3). If both points coincide the line has no length to scale, and
    // both ends fall on the tip.
    QLineF line(tip, from);
    line.setLength(length);
    const qreal angle = line.angle();
    line.setAngle(angle - 32);
    minus = line.p2();
    line.setAngle(angle + 32);
    plus = line.p2();
}

// Flattens the points to x y x y, the layout "Vertices" takes: (1, 2) and (3, 4) become [1 2 3 4].
std::unique_ptr<CPDF_Array> PointArray(const QList<QPointF>& points) {
    auto array = std::make_unique<CPDF_Array>();
    for (const QPointF& p : points) {
        array->AddNumber(float(p.x()));
        array->AddNumber(float(p.y()));
    }
    return array;
}

// Takes red from the high byte of the low 24 bits, so 0xFF8000 gives 255, 128, 0. The top byte is
// ignored and the colour is opaque.
QColor FromRgb(uint32_t rgb) {
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// The construction operators of a path as the page content writer writes them.
QByteArray PathOperators(CPDF_Document* doc, CPDF_PathObject* path) {
    PageContentWriter writer(doc);
    CFX_ByteTextBuf buf;
    writer.WritePath(buf, &path->m_Path);
    // The bytes are copied with their length, so the result outlives the local buffer.
    return QByteArray(buf.str().data(), int(buf.GetSize()));
}

// The strokes of an ink comment: one array of x y pairs per sub-path of the drawn path, every
// point on it (curve end points; control points are not on the stroke).
std::unique_ptr<CPDF_Array> InkStrokes(const CFX_PathData& path) {
    auto strokes = std::make_unique<CPDF_Array>();
    std::unique_ptr<CPDF_Array> stroke;
    // Ends the current stroke and keeps it if it holds at least one x y pair. It runs at each move
    // and once more after the loop, because no move follows the last sub-path.
    auto flush = [&] {
        if (stroke && stroke->GetCount() >= 2)
            strokes->Add(std::move(stroke));
        stroke.reset();
    };
    int curvePoint = 0;  // place of a curve's point among its three
    for (const FX_PATHPOINT& point : path.Points()) {
        // The mask leaves just the point type; other bits of the flag would upset the comparisons
        // below.
        const int type = point.m_Flag & FXPT_TYPE;
        if (type == FXPT_MOVETO)
            flush();
        if (type == FXPT_BEZIERTO) {
            // Counts 1, 2, 0 over the three points of a curve, so just the third is recorded. A
            // move to (0, 0) and a curve ending at (3, 0) give [0 0 3 0].
            curvePoint = (curvePoint + 1) % 3;
            if (curvePoint != 0)
                continue;  // a control point; the curve ends at the third
        } else {
            curvePoint = 0;
        }
        if (!stroke)
            stroke = std::make_unique<CPDF_Array>();
        stroke->AddNumber(point.m_PointX);
        stroke->AddNumber(point.m_PointY);
    }
    flush();
    return strokes;
}


// ---- the label of a measurement ------------------------------------------------------------------

constexpr float kLabelSize = 10;

// The width of a line of the label in Helvetica at kLabelSize: measured with the metric twin the
// system has for it, or estimated where no font database runs.
float LabelWidth(const QString& line) {
    // Font metrics need a running QGuiApplication. Without one a character counts as 0.55 of the
    // size, so ten characters are taken as 55 units wide.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return float(line.size()) * kLabelSize * 0.55f;
    QFont font(QStringLiteral("Helvetica"));
    // Measured at 100 pixels and scaled down to kLabelSize, which loses less to rounding than
    // measuring at 10: an advance of 250 pixels becomes 25 units.
    font.setPixelSize(100);
    return float(QFontMetricsF(font).horizontalAdvance(line) * kLabelSize / 100.0);
}

// A line of the label as a string of the standard font's WinAnsi codes; what it cannot show
// becomes "?".
QByteArray LabelString(const QString& line) {
    QByteArray out;
    for (const QChar ch : line) {
        const ushort u = ch.unicode();
        const char c = (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF) ? char(u) : '?';
        // The result goes between parentheses in a Tj operator, where an unescaped bracket or
        // backslash would change or end the string.
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Where the label stands: at the middle of a distance or of a perimeter's middle segment (that
// segment in `along`), or centred on the middle of the vertices of an area.
QPointF LabelAnchor(int newControl, const QList<QPointF>& points, bool& centred, QLineF& along) {
    // Needs at least two points for a distance or perimeter and at least one for an area. For an
    // area `along` is left untouched, so the caller must look at `centred` first.
    centred = newControl == kArea;
    if (centred) {
        // A closed outline lists its first vertex again at the end.
        const int n = points.size() > 3 && points.last() == points.first() ? points.size() - 1 : points.size();
        // The mean of the vertices, not the centroid of the surface. Counting the repeated closing
        // vertex would pull the label towards that corner; a closed square has five points and is
        // averaged over four.
        QPointF sum;
        for (int i = 0; i < n; ++i)
            sum += points[i];
        return sum / n;
    }
    // Picks the middle segment, or the earlier of the two middle ones: four points give segment 1
    // to 2, and so do five. A distance runs from the first point to the last.
    const int k = newControl == kDistance ? 0 : (points.size() - 2) / 2;
    along = QLineF(points[k], newControl == kDistance ? points.last() : points[k + 1]);
    return along.center();
}

}  // namespace

// Writes the label as one text object in page coordinates and returns the box around its lines,
// which the caller uses to enlarge the annotation. Layout is done in a frame with its origin at
// the anchor, u along the reading direction and v up from it, and toPage turns that into page
// coordinates. The operators use the font name Helv, so the stream's resources must get it from
// AddMeasurementLabelFont.
CFX_FloatRect AppendMeasurementLabel(CFX_ByteTextBuf& content, const QString& label, int newControl,
                                     const QList<QPointF>& points, int r, double gap, const QColor& colour) {
    const QStringList lines = label.split(QLatin1Char('\n'));
    bool centred = false;
    QLineF along;
    const QPointF anchor = LabelAnchor(newControl, points, centred, along);
    // The upright reading direction on the page, turned r quarter turns counter-clockwise.
    const int quarter = ((r % 4) + 4) % 4;
    // Cosine and sine of the quarter turn, written as exact values. The double modulo above also
    // accepts negative turns: -1 becomes 3.
    const float c = quarter == 0 ? 1.0f : quarter == 2 ? -1.0f : 0.0f;
    const float s = quarter == 1 ? 1.0f : quarter == 3 ? -1.0f : 0.0f;
    auto toPage = [&](float u, float v) {
        return QPointF(anchor.x() + c * u - s * v, anchor.y() + s * u + c * v);
    };
    const float lineHeight = kLabelSize * 1.2f;
    const float descent = kLabelSize * 0.25f;
    const int n = int(lines.size());
    // Above a line that runs more across than up the reading direction, beside one that runs
    // more up.
    const float du = float(c * along.dx() + s * along.dy()), dv = float(-s * along.dx() + c * along.dy());
    const bool beside = !centred && std::fabs(dv) > std::fabs(du);
    // Centred or beside, the block of lines is spread around the anchor: two lines get baselines
    // at 2 and -10. Above the line, the last baseline is at gap plus descent, so its descenders
    // stop at the gap: with a gap of 3, one line sits at 5.5, and two lines at 17.5 and 5.5.
    const float firstBaseline = centred || beside ? n * lineHeight / 2 - kLabelSize
                                                  : float(gap) + descent + (n - 1) * lineHeight;
    CFX_FloatRect box;
    bool any = false;
    AppendFormat(content, "%f %f %f rg\nBT\n/Helv %f Tf\n", colour.redF(), colour.greenF(), colour.blueF(),
                 kLabelSize);
    for (int i = 0; i < n; ++i) {
        const float width = LabelWidth(lines[i]);
        const float baseline = firstBaseline - i * lineHeight;
        // Beside the line the text starts at the gap plus 2 on its reading side; otherwise it is
        // centred on the anchor.
        const float left = beside ? float(gap) + 2 : -width / 2;
        const QPointF origin = toPage(left, baseline);
        // Tm replaces the text matrix instead of adding to it, so the lines do not accumulate
        // offsets. The test on s keeps a negative zero out of the stream.
        AppendFormat(content, "%f %f %f %f %f %f Tm\n", c, s, s == 0 ? 0.0f : -s, c, origin.x(), origin.y());
        const QByteArray text = LabelString(lines[i]);
        content << "(" << CFX_ByteString(text.constData(), FX_STRSIZE(text.size())) << ") Tj\n";
        // All four corners are needed because a turned label swaps its width and height on the
        // page. The first corner sets the box, since a union with the empty starting box could
        // draw in the page origin. split returns at least one line, so the box gets set even for
        // an empty label.
        for (const QPointF& corner : {toPage(left, baseline - descent), toPage(left + width, baseline - descent),
                                      toPage(left, baseline + kLabelSize), toPage(left + width, baseline + kLabelSize)}) {
            const CFX_FloatRect point(float(corner.x()), float(corner.y()), float(corner.x()), float(corner.y()));
            if (any) {
                box.Union(point);
            } else {
                box = point;
                any = true;
            }
        }
    }
    content << "ET\n";
    return box;
}

// The key "Helv" must match the name written by AppendMeasurementLabel, and the encoding must
// match the codes LabelString produces. An existing "Font" dictionary is kept and gains the entry.
void AddMeasurementLabelFont(CPDF_Dictionary* resources) {
    if (!resources)
        return;
    auto helv = std::make_unique<CPDF_Dictionary>();
    helv->SetAtName("Type", "Font");
    helv->SetAtName("Subtype", "Type1");
    helv->SetAtName("BaseFont", "Helvetica");
    helv->SetAtName("Encoding", "WinAnsiEncoding");
    CPDF_Dictionary* fonts = resources->GetDictBy("Font");
    if (!fonts) {
        fonts = new CPDF_Dictionary;
        resources->SetAt("Font", fonts);
    }
    fonts->SetAt("Helv", std::move(helv));
}

// Returns a dictionary already registered in doc, or null without a document. The edges are read
// and then grown in place, so the caller gets the final rectangle back. points gives the ends of a
// line or arrow and the vertices of a polygon or cloud; path gives the outline of ink and clouds,
// and may be null.
CPDF_Dictionary* CreateDrawnCommentAnnot(CPDF_Document* doc,
                                         CPDF_PathObject* path,
                                         float& x1,
                                         float& x2,
                                         float& y1,
                                         float& y2,
                                         int newControl,
                                         const QList<QPointF>& points,
                                         int rotation) {
    if (!doc)
        return nullptr;
    GlobalSettings* settings = GlobalSettings::Instance();
    const QColor settingsColour = GlobalSettings::GetDrawingCommentsColor(settings);
    // The setting is a percentage, so 50 becomes 0.5.
    const float opacity = GlobalSettings::GetDrawingCommentsOpacity(settings) / 100.0f;
    const double w = GlobalSettings::GetDrawingCommentsLineWidth(settings);

    const char* subtype = "Line";
    const char* subject = "Line";
    switch (newControl) {
        case kArrow:
            subject = "Arrow";
            break;
        case kRectangle:
            subtype = "Square", subject = "Rectangle";
            break;
        case kEllipse:
            subtype = "Circle", subject = "Oval";
            break;
        case kPencil:
            subtype = "Ink", subject = "Pencil";
            break;
        case kBrush:
            subtype = "Ink", subject = "Brush";
            break;
        case kPolygon:
        case kCloud:
            subtype = "Polygon", subject = "Polygon";
            break;
        default:
            break;
    }
    CPDF_Dictionary* annot = NewCommentDict(doc, subtype, CFX_WideString::FromUTF8(subject), 0);

    QPointF a, b;
    // Unless exactly two points come in, both ends stay at the origin. Just lines and arrows use
    // them.
    if (points.size() == 2 && newControl != kPolygon && newControl != kCloud) {
        a = points[0];
        b = points[1];
    }

    QColor colour = settingsColour;
    double width = w;
    const bool inked = newControl == kPencil || newControl == kBrush;
    // An ink path brings its own stroke colour and width, which take the place of the settings in
    // the drawing. Both states must exist before they are read.
    if (inked && path && !path->m_GraphState.IsNull() && !path->m_ColorState.IsNull()) {
        colour = FromRgb(path->m_ColorState.GetStrokeRGB());
        width = path->m_GraphState->m_LineWidth;
    }

    CFX_ByteTextBuf content;
    // The name is defined by NewAppearanceStream when it makes a transparency group, so this
    // condition has to stay the same as the one passed there.
    if (opacity < 1)
        content << "/TransGs gs ";
    AppendFormat(content, "%f %f %f RG %f w\n", colour.redF(), colour.greenF(), colour.blueF(), width);
    // Ends up as "C". It stays the stroke colour unless a filled path below supplies its fill
    // colour.
    QColor fillColour = colour;
    switch (newControl) {
        case kLine:
        case kArrow:
            AppendFormat(content, "%f %f m\n", a.x(), a.y());
            AppendFormat(content, "%f %f l S\n", b.x(), b.y());
            if (newControl == kArrow) {
                QPointF minus, plus;
                // The head is 4 times the line width plus 6, so a width of 2 gives 14. The
                // rectangle is grown by the same amount further down; change both together.
                ArrowHead(b, a, 4 * w + 6, minus, plus);
                AppendFormat(content, "%f %f m\n", minus.x(), minus.y());
                AppendFormat(content, "%f %f l\n", b.x(), b.y());
                AppendFormat(content, "%f %f l S\n", plus.x(), plus.y());
            }
            break;
        case kRectangle:
            AppendFormat(content, "%f %f %f %f re S\n", x1, y1, x2 - x1, y2 - y1);
            break;
        case kEllipse: {
            QPainterPath ellipse;
            // The corner and the size are cut to whole units: a left edge of 10.7 is drawn from
            // 10.
            ellipse.addEllipse(QRectF(int(x1), int(y1), int(x2 - x1), int(y2 - y1)));
            for (int i = 0; i < ellipse.elementCount(); ++i) {
                const QPainterPath::Element e = ellipse.elementAt(i);
                if (e.type == QPainterPath::MoveToElement) {
                    AppendFormat(content, "%f %f m\n", double(float(e.x)), double(float(e.y)));
                } else if (e.type == QPainterPath::CurveToElement && i + 2 < ellipse.elementCount()) {
                    // Qt stores a curve as three elements: the first control point in e, then the
                    // second control point and the end point. The index therefore skips two after
                    // writing a curve.
                    const QPainterPath::Element c1 = ellipse.elementAt(i + 1);
                    const QPainterPath::Element c2 = ellipse.elementAt(i + 2);
                    AppendFormat(content, "%f %f %f %f %f %f c\n", double(float(e.x)), double(float(e.y)),
                                 double(float(c1.x)), double(float(c1.y)), double(float(c2.x)), double(float(c2.y)));
                    i += 2;
                }
            }
            content << "h S\n";
            break;
        }
        case kPolygon:
            // No closing operator is written, so the last side appears just when points repeats
            // the first vertex.
            for (int i = 0; i < points.size(); ++i)
                AppendFormat(content, i == 0 ? "%f %f m\n" : "%f %f l\n", points[i].x(), points[i].y());
            content << " S\n";
            break;
        case kCloud:
        case kPencil:
        case kBrush:
            if (path) {
                const bool filled = path->m_FillType != 0;
                if (filled && !path->m_ColorState.IsNull()) {
                    fillColour = FromRgb(path->m_ColorState.GetFillRGB());
                    // The fill colour must come before the path, as PDF allows no colour operator
                    // between building a path and painting it.
                    AppendFormat(content, "%f %f %f rg ", fillColour.redF(), fillColour.greenF(), fillColour.blueF());
                }
                QByteArray ops = PathOperators(doc, path);
                if (inked)
                    annot->SetAt("InkList", InkStrokes(path->m_Path));
                if (newControl == kCloud) {
                    // Keeps the operators up to the first close, so a cloud is drawn from its
                    // first closed outline alone. Without a close the whole path is used.
                    const int h = ops.indexOf('h');
                    if (h >= 0)
                        ops.truncate(h + 1);
                    content.AppendBlock(ops.constData(), size_t(ops.size()));
                    content << " S\n";
                } else {
                    content.AppendBlock(ops.constData(), size_t(ops.size()));
                    // B* fills by the even-odd rule and strokes in one step.
                    content << (filled ? " B*\n" : " S\n");
                }
            }
            break;
        default:
            break;
    }

    // An arrow is grown twice, here for the head and below for the line width: with a width of 2
    // that is 14 and then 2.
    if (newControl == kArrow)
        GrowRect(x1, x2, y1, y2, float(4 * w + 6), rotation);
    // A polygon comes with y1 as its lower edge, the other shapes with y1 as the upper one. In
    // both calls the third argument is the edge that becomes the top of rect and the fourth its
    // bottom, so this choice and the one below must change together.
    if (newControl == kPolygon)
        GrowRect(x1, x2, y2, y1, float(w), rotation);
    else
        GrowRect(x1, x2, y1, y2, float(w), rotation);
    const CFX_FloatRect rect = newControl == kPolygon ? CFX_FloatRect(x1, y1, x2, y2) : CFX_FloatRect(x1, y2, x2, y1);

    if (newControl == kArrow)
        annot->SetAtName("IT", "LineArrow");
    if (newControl == kCloud)
        annot->SetAtName("IT", "PolygonCloud");
    annot->SetAtNumber("CA", opacity);
    if (newControl == kLine || newControl == kArrow) {
        annot->SetAtBoolean("Cap", false);
        auto le = std::make_unique<CPDF_Array>();
        // The names belong to the first and second point of "L", so the open arrow stands at b,
        // where the drawn head is.
        le->AddName("None");
        le->AddName(newControl == kArrow ? "OpenArrow" : "None");
        annot->SetAt("LE", std::move(le));
        annot->SetAt("L", NumberArray({float(a.x()), float(a.y()), float(b.x()), float(b.y())}));
    }
    if (newControl == kPolygon || newControl == kCloud)
        annot->SetAt("Vertices", PointArray(points));
    annot->SetAt("Rect", NumberArray({rect.left, rect.bottom, rect.right, rect.top}));
    annot->SetAt("C", RgbArray(fillColour));
    auto bs = std::make_unique<CPDF_Dictionary>();
    bs->SetAtInteger("W", int(w));
    annot->SetAt("BS", std::move(bs));
    // Comes after the growing, since rect is the stream's box and would otherwise cut off line
    // edges and arrow heads.
    SetNormalAppearance(doc, annot, NewAppearanceStream(doc, rect, content, true, opacity < 1, opacity));
    if (newControl == kCloud) {
        auto be = std::make_unique<CPDF_Dictionary>();
        // "C" asks for a cloudy border, for readers that draw the outline themselves.
        be->SetAtName("S", "C");
        be->SetAtNumber("I", 1);
        annot->SetAt("BE", std::move(be));
    }
    return annot;
}

// Needs at least two points, which the arrow heads and LabelAnchor index without checking. Returns
// a dictionary registered in doc, and hands back the grown edges, widened further if the label
// does not fit.
CPDF_Dictionary* CreateMeasurementAnnot(CPDF_Document* doc,
                                        const QString& label,
                                        float& x1,
                                        float& x2,
                                        float& y1,
                                        float& y2,
                                        int newControl,
                                        const QList<QPointF>& points,
                                        int rotation) {
    if (!doc || points.size() < 2)
        return nullptr;
    GlobalSettings* settings = GlobalSettings::Instance();
    const QColor colour = GlobalSettings::GetMeasurementsColor(settings);
    const float opacity = GlobalSettings::GetMeasurementsOpacity(settings) / 100.0f;
    const double w = GlobalSettings::GetMeasurementsLineWidth(settings);
    const double head = 4 * w + 6;

    const char* subtype = newControl == kPerimeter ? "PolyLine" : newControl == kArea ? "Polygon" : "Line";
    const char* subject = newControl == kPerimeter ? "Perimeter Measurement"
                          : newControl == kArea    ? "Area Measurement"
                                                   : "Distance Measurement";
    CPDF_Dictionary* annot = NewCommentDict(doc, subtype, CFX_WideString::FromUTF8(subject), 4);

    CFX_ByteTextBuf content;
    if (opacity < 1)
        content << "/TransGs gs ";
    AppendFormat(content, "%f %f %f RG %f w\n", colour.redF(), colour.greenF(), colour.blueF(), w);
    const QPointF first = points.first();
    const QPointF last = points.last();
    if (newControl == kPerimeter || newControl == kArea) {
        for (int i = 0; i < points.size(); ++i)
            AppendFormat(content, i == 0 ? "%f %f m\n" : "%f %f l\n", points[i].x(), points[i].y());
        content << " S\n";
    } else {
        AppendFormat(content, "%f %f m\n", first.x(), first.y());
        AppendFormat(content, "%f %f l S\n", last.x(), last.y());
    }
    if (newControl != kArea) {
        QPointF minus, plus;
        // Each head lies along the segment it ends: the first looks towards the second point, the
        // last towards the point before it. The first head has no S of its own, because the next m
        // starts a new sub-path and the final S strokes both.
        ArrowHead(first, points[1], head, minus, plus);
        AppendFormat(content, "%f %f m\n", minus.x(), minus.y());
        AppendFormat(content, "%f %f l\n", first.x(), first.y());
        AppendFormat(content, "%f %f l\n", plus.x(), plus.y());
        const QPointF before = newControl == kPerimeter ? points[points.size() - 2] : first;
        ArrowHead(last, before, head, minus, plus);
        AppendFormat(content, "%f %f m\n", minus.x(), minus.y());
        AppendFormat(content, "%f %f l\n", last.x(), last.y());
        AppendFormat(content, "%f %f l S\n", plus.x(), plus.y());
    }

    // Here y1 is the lower edge, as for a drawn polygon.
    GrowRect(x1, x2, y2, y1, float(head), rotation);
    CFX_FloatRect rect(x1, y1, x2, y2);
    // The label is drawn with the comment, as other readers show it; the rectangle takes it in.
    const bool labelled = !label.trimmed().isEmpty();
    if (labelled) {
        // Must run before the stream is made, as it adds to content. The gap of the line width
        // plus 2 keeps the text off the line.
        CFX_FloatRect text = AppendMeasurementLabel(content, label, newControl, points, rotation, w + 2, colour);
        text.left -= 1, text.bottom -= 1, text.right += 1, text.top += 1;
        // Contains and Union need ordered edges, which the caller's values may not have. If the
        // label already fits, rect and the caller's edges stay as they were grown.
        CFX_FloatRect normal = rect;
        normal.Normalize();
        if (!normal.Contains(text)) {
            normal.Union(text);
            rect = normal;
            x1 = rect.left, x2 = rect.right, y1 = rect.bottom, y2 = rect.top;
        }
    }
    if (newControl != kDistance)
        annot->SetAtName("IT", "PolygonDimension");
    annot->SetAtNumber("CA", opacity);
    annot->SetAt("Contents", MakePdfString(CFX_WideString::FromQString(label)));
    if (newControl == kDistance) {
        annot->SetAtBoolean("Cap", false);
        auto le = std::make_unique<CPDF_Array>();
        le->AddName("OpenArrow");
        le->AddName("OpenArrow");
        annot->SetAt("LE", std::move(le));
        annot->SetAt("L", NumberArray({float(first.x()), float(first.y()), float(last.x()), float(last.y())}));
    } else {
        annot->SetAt("Vertices", PointArray(points));
    }
    annot->SetAt("Rect", NumberArray({rect.left, rect.bottom, rect.right, rect.top}));
    annot->SetAt("C", RgbArray(colour));
    CPDF_Stream* appearance = NewAppearanceStream(doc, rect, content, true, opacity < 1, opacity);
    if (appearance && labelled) {
        // Resources may already hold the transparency state, so the font is added to the existing
        // dictionary and a new one is made just when there is none.
        CPDF_Dictionary* resources = appearance->GetDict()->GetDictBy("Resources");
        if (!resources) {
            resources = new CPDF_Dictionary;
            appearance->GetDict()->SetAt("Resources", resources);
        }
        AddMeasurementLabelFont(resources);
    }
    SetNormalAppearance(doc, annot, appearance);
    return annot;
}
