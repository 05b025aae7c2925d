/*
 * Turns an annotation dictionary into PDF drawing operators and works out where an appearance
 * lands on the page. Content is built as text: small helpers append operands and operators to a
 * string, and the subtype decides which path is drawn before the result is wrapped in q and Q.
 * GenerateAnnotAppearance puts that text into a form stream and defines the graphics state the
 * text calls GS0, so both must agree on when it is needed. AnnotAppearanceMatrix then fits a
 * form's box onto the rectangle chosen by AnnotPlacementRect. An empty string or null stream means
 * there is nothing to draw.
 */
#include "engine/render/cpdf_annotappearance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/parser/cpdf_objects.h"

namespace {

// Upper bound on the points of one generated appearance.
constexpr int kMaxPoints = 100000;

// Writes three decimals and a trailing space, so 1.5 becomes "1.500 " and the next operand or
// operator can follow directly. Infinity and NaN become 0 because PDF has no notation for them.
void Num(std::string& out, float v) {
    if (!std::isfinite(v))
        v = 0;
    char buf[32];
    snprintf(buf, sizeof buf, "%.3f ", double(v));
    out += buf;
}

// Colour operator for an annotation colour array (0, 1, 3 or 4 components); false when the
// array is missing or empty (transparent).
bool Colour(std::string& out, const CPDF_Array* colour, bool stroke) {
    if (!colour)
        return false;
    const int n = colour->GetCount();
    const char* op = nullptr;
    if (n == 1)
        op = stroke ? "G" : "g";
    else if (n == 3)
        op = stroke ? "RG" : "rg";
    else if (n == 4)
        op = stroke ? "K" : "k";
    // Any other count, such as 2, also ends here. Nothing has been appended yet, so on false the
    // caller's string is unchanged and a fallback colour can follow.
    if (!op)
        return false;
    for (int i = 0; i < n; ++i)
        Num(out, std::max(0.f, std::min(1.f, colour->GetNumberAt(i))));
    out += op;
    out += '\n';
    return true;
}

// A BS dictionary takes precedence: once it exists, Border is not consulted, even when BS has no W
// and the width is the default 1. Negative widths become 0, which the caller takes as "no stroke".
float BorderWidth(const CPDF_Dictionary* annot) {
    if (const CPDF_Dictionary* bs = annot->GetDictBy("BS")) {
        if (bs->KeyExist("W"))
            return std::max(0.f, bs->GetNumberBy("W"));
        return 1;
    }
    if (const CPDF_Array* border = annot->GetArrayBy("Border")) {
        // The width is the third element, so a shorter array falls through to the default.
        if (border->GetCount() >= 3)
            return std::max(0.f, border->GetNumberAt(2));
    }
    return 1;
}

// Writes nothing unless the border style is D, which leaves the solid line in force. A dash array
// of 4 and 2 gives "[4.000 2.000 ] 0 d".
void Dash(std::string& out, const CPDF_Dictionary* annot) {
    const CPDF_Dictionary* bs = annot->GetDictBy("BS");
    if (!bs || bs->GetStringBy("S") != "D")
        return;
    const CPDF_Array* dash = bs->GetArrayBy("D");
    out += "[";
    if (dash) {
        // At most 16 entries are copied, which bounds the output for a very long array.
        for (int i = 0; i < dash->GetCount() && i < 16; ++i)
            Num(out, std::max(0.f, dash->GetNumberAt(i)));
    } else {
        out += "3";
    }
    out += "] 0 d\n";
}

// Appends a polyline of number pairs; returns the number of points.
int Polyline(std::string& out, const CPDF_Array* coords, bool close) {
    if (!coords)
        return 0;
    // Integer halving drops an unpaired last number: five numbers give two points.
    const int n = std::min(coords->GetCount() / 2, kMaxPoints);
    for (int i = 0; i < n; ++i) {
        Num(out, coords->GetNumberAt(2 * i));
        Num(out, coords->GetNumberAt(2 * i + 1));
        out += i == 0 ? "m\n" : "l\n";
    }
    // Two points enclose no area, so closing starts at three.
    if (close && n > 2)
        out += "h\n";
    return n;
}

bool IsTextMarkup(const CFX_ByteString& subtype) {
    return subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut" || subtype == "Squiggly";
}

// Text markup drawn from its quadrilaterals (each four corners: the upper two, then the lower
// two): a highlight fills them, an underline, a strike-out and a squiggly line run along them.
std::string TextMarkupContent(const CPDF_Dictionary* annot, const CFX_ByteString& subtype) {
    const CPDF_Array* quads = annot->GetArrayBy("QuadPoints");
    if (!quads || quads->GetCount() < 8)
        return {};
    std::string body;
    const bool highlight = subtype == "Highlight";
    // A highlight is painted with f and needs the fill colour; the lines are painted with S and
    // need the stroke colour. Without a usable colour nothing is generated.
    if (!Colour(body, annot->GetArrayBy("C"), !highlight))
        return {};
    // Numbers beyond the last full group of eight are ignored: 20 numbers give two quadrilaterals.
    const int count = std::min(quads->GetCount() / 8, kMaxPoints / 8);
    for (int q = 0; q < count; ++q) {
        float x[4], y[4];
        for (int k = 0; k < 4; ++k) {
            x[k] = quads->GetNumberAt(8 * q + 2 * k);
            y[k] = quads->GetNumberAt(8 * q + 2 * k + 1);
        }
        // Height of the line of text, across the baseline running from corner 3 to corner 4.
        const float dx = x[3] - x[2], dy = y[3] - y[2];
        const float length = std::sqrt(dx * dx + dy * dy);
        // Skips only this quadrilateral when its baseline has no length, which would divide by
        // zero below. Written as a negation so that a NaN length is skipped too.
        if (!(length > 0))
            continue;
        // Unit normal of the baseline, its direction turned 90 degrees counterclockwise. Working
        // along it keeps rotated text right: a baseline from (0,0) to (100,0) gives (0,1), and
        // with the first corner at (0,14) the height is 14.
        const float nx = -dy / length, ny = dx / length;
        const float height = std::fabs((x[0] - x[2]) * nx + (y[0] - y[2]) * ny);
        if (highlight) {
            // The corners are stored as two rows, so visiting them in stored order would cross
            // over itself. Swapping the last two walks round the outline.
            const int order[] = {0, 1, 3, 2};
            for (int k = 0; k < 4; ++k) {
                Num(body, x[order[k]]);
                Num(body, y[order[k]]);
                body += k == 0 ? "m\n" : "l\n";
            }
            body += "h f\n";
            continue;
        }
        // The line thickness follows the text height but stays at least 0.5: height 14 gives 1,
        // height 5 gives 0.5.
        const float width = std::max(0.5f, height / 14);
        Num(body, width);
        body += "w\n";
        // Distance of the line above the baseline.
        const float lift = subtype == "StrikeOut" ? height * 0.375f : width;
        // The start moves along the normal, and adding dx and dy below keeps the line parallel to
        // the baseline. At height 14 an underline lies 1 above it and a strike-out 5.25.
        const float sx = x[2] + nx * lift, sy = y[2] + ny * lift;
        if (subtype == "Squiggly") {
            const float step = std::max(1.f, height / 6);
            // Zigzag with one point per step, odd points raised by a step. For length 100 and
            // height 14 the step is about 2.33 and n is 42, so 43 points are written, the last at
            // about 98. The cap of 2000 bounds the output of a very long line.
            const int n = std::min(static_cast<int>(length / step), 2000);
            for (int i = 0; i <= n; ++i) {
                const float along = step * i / length, up = (i % 2) ? step : 0;
                Num(body, sx + dx * along + nx * up);
                Num(body, sy + dy * along + ny * up);
                body += i == 0 ? "m\n" : "l\n";
            }
        } else {
            Num(body, sx);
            Num(body, sy);
            body += "m\n";
            Num(body, sx + dx);
            Num(body, sy + dy);
            body += "l\n";
        }
        body += "S\n";
    }
    // GS0 is named under the same condition by which GenerateAnnotAppearance defines it for
    // markup: a CA entry or a highlight. Change one and the other must follow.
    return "q\n" + std::string(highlight || annot->KeyExist("CA") ? "/GS0 gs\n" : "") + body + "Q\n";
}

}  // namespace

std::string GenerateAnnotAppearanceContent(const CPDF_Dictionary* annot) {
    if (!annot)
        return {};
    const CFX_ByteString subtype = annot->GetStringBy("Subtype");
    if (IsTextMarkup(subtype))
        return TextMarkupContent(annot, subtype);
    const bool closed = subtype == "Square" || subtype == "Circle" || subtype == "Polygon";
    if (!closed && subtype != "Line" && subtype != "PolyLine" && subtype != "Ink")
        return {};
    std::string body;
    const float width = BorderWidth(annot);
    // The width is tested first, so a zero width writes no stroke colour and disables stroking.
    // This matters because PDF draws a line of width 0 as the thinnest possible line, not as none.
    const bool stroke = width > 0 && Colour(body, annot->GetArrayBy("C"), true);
    // Only closed shapes take the interior colour; for the others fill stays false, so they are
    // dropped unless they can be stroked.
    const bool fill = closed && Colour(body, annot->GetArrayBy("IC"), false);
    if (!stroke && !fill)
        return {};
    Num(body, width);
    body += "w\n";
    // Round caps and joins. The caps are also what makes the zero-length line of a one-point ink
    // stroke visible.
    if (subtype == "Ink")
        body += "1 J 1 j\n";
    Dash(body, annot);
    int points = 0;
    if (subtype == "Square" || subtype == "Circle") {
        CFX_FloatRect rect = annot->GetRectBy("Rect");
        rect.Normalize();
        // /RD insets the drawn shape from the rectangle; the border lies inside it.
        if (const CPDF_Array* rd = annot->GetArrayBy("RD")) {
            if (rd->GetCount() >= 4) {
                rect.left += rd->GetNumberAt(0);
                rect.bottom += rd->GetNumberAt(1);
                rect.right -= rd->GetNumberAt(2);
                rect.top -= rd->GetNumberAt(3);
            }
        }
        // A stroke is centred on its path, so the path moves in by half the width. A rectangle
        // from 0 to 100 with width 4 is drawn from 2 to 98, and its outer edge stays at 0 and 100,
        // within the form's BBox.
        const float inset = stroke ? width / 2 : 0;
        rect.left += inset;
        rect.bottom += inset;
        rect.right -= inset;
        rect.top -= inset;
        // The insets can use up the whole rectangle; a width of 10 leaves nothing of a side of 10.
        if (rect.right <= rect.left || rect.top <= rect.bottom)
            return {};
        if (subtype == "Square") {
            Num(body, rect.left);
            Num(body, rect.bottom);
            Num(body, rect.Width());
            Num(body, rect.Height());
            body += "re\n";
        } else {
            // Four Bezier quarters.
            const float k = 0.5523f;
            const float cx = (rect.left + rect.right) / 2, cy = (rect.bottom + rect.top) / 2;
            const float rx = rect.Width() / 2, ry = rect.Height() / 2;
            auto pt = [&](float x, float y) {
                Num(body, x);
                Num(body, y);
            };
            // Runs counterclockwise from the rightmost point. For a box of 100 by 50 at the origin
            // the first quarter goes from (100,25) to (50,50) with controls near (100,38.81) and
            // (77.62,50).
            pt(cx + rx, cy);
            body += "m\n";
            // The comma operator fixes the order of the three calls. It matters because each one
            // appends to body: two control points, then the end point.
            pt(cx + rx, cy + ry * k), pt(cx + rx * k, cy + ry), pt(cx, cy + ry);
            body += "c\n";
            pt(cx - rx * k, cy + ry), pt(cx - rx, cy + ry * k), pt(cx - rx, cy);
            body += "c\n";
            pt(cx - rx, cy - ry * k), pt(cx - rx * k, cy - ry), pt(cx, cy - ry);
            body += "c\n";
            pt(cx + rx * k, cy - ry), pt(cx + rx, cy - ry * k), pt(cx + rx, cy);
            body += "c\nh\n";
        }
        // Only marks the path as non-empty for the test below.
        points = 4;
    } else if (subtype == "Line") {
        const CPDF_Array* l = annot->GetArrayBy("L");
        if (l && l->GetCount() >= 4)
            points = Polyline(body, l, false);
    } else if (subtype == "Ink") {
        const CPDF_Array* list = annot->GetArrayBy("InkList");
        for (int i = 0; list && i < list->GetCount() && points < kMaxPoints; ++i) {
            // Inside the loop this name hides the bool declared above; the choice of the paint
            // operator after the loop sees the bool again. A null entry is fine, as Polyline
            // counts it as 0 points.
            const CPDF_Array* stroke = list->GetArrayAt(i);
            int n = Polyline(body, stroke, false);
            if (n == 1) {
                // A single point draws a dot.
                Num(body, stroke->GetNumberAt(0));
                Num(body, stroke->GetNumberAt(1));
                body += "l\n";
            }
            points += n;
        }
    } else {
        points = Polyline(body, annot->GetArrayBy("Vertices"), subtype == "Polygon");
    }
    if (points == 0)
        return {};
    const bool closePath = subtype == "Polygon";
    // The lower-case b and s close the path before painting, which a polygon needs for its last
    // edge. Squares and circles are already closed by re and h.
    const char* paint = stroke && fill ? (closePath ? "b\n" : "B\n")
                        : fill         ? "f\n"
                                       : (closePath ? "s\n" : "S\n");
    std::string out = "q\n";
    // Names GS0 only for a CA below 1, while the resources are written for any CA, so the name is
    // defined whenever it is used here.
    const bool opacity = annot->KeyExist("CA") && annot->GetNumberBy("CA") < 1;
    if (opacity)
        out += "/GS0 gs\n";
    out += body;
    out += paint;
    out += "Q\n";
    return out;
}

CFX_FloatRect AnnotPlacementRect(const CPDF_Dictionary* annot,
                                 const CFX_FloatRect& appearanceBox,
                                 bool generated) {
    CFX_FloatRect rect = annot->GetRectBy("Rect");
    rect.Normalize();
    if (annot->GetStringBy("Subtype") != "Text")
        return rect;
    if (rect.Width() > 0 && rect.Height() > 0) {
        // A generated icon keeps its size, in the rectangle's top-left corner.
        if (!generated)
            return rect;
        // The top edge is kept and the icon hangs down from it: a rectangle from (100,200) to
        // (150,260) gives (100,240) to (120,260).
        return CFX_FloatRect(rect.left, rect.top - kNoteIconSize, rect.left + kNoteIconSize, rect.top);
    }
    // A note's icon keeps its size, centred where the rectangle without area lies.
    const float width = appearanceBox.Width() > 0 ? appearanceBox.Width() : kNoteIconSize;
    const float height = appearanceBox.Height() > 0 ? appearanceBox.Height() : kNoteIconSize;
    const float x = (rect.left + rect.right) / 2, y = (rect.bottom + rect.top) / 2;
    return CFX_FloatRect(x - width / 2, y - height / 2, x + width / 2, y + height / 2);
}

namespace {

// The note icon of a text comment without an appearance: a sheet in the comment's colour
// (yellow when it has none) with three lines of writing.
std::string NoteIconContent(const CPDF_Dictionary* annot) {
    // The coordinates are written for a 20 by 20 box, so they must change together with
    // kNoteIconSize. The 0.6 outline around the sheet reaches from 0.2 to 19.8 and is not cut off
    // by the BBox.
    std::string out = "q\n0.6 w 0 G\n";
    if (!Colour(out, annot->GetArrayBy("C"), false))
        out += "1 0.92 0.2 rg\n";
    out += "0.5 0.5 19 19 re B\n1 w 4 14.5 m 16 14.5 l 4 10.5 m 16 10.5 l 4 6.5 m 12 6.5 l S\nQ\n";
    return out;
}

}  // namespace

std::unique_ptr<CPDF_Stream> GenerateAnnotAppearance(const CPDF_Dictionary* annot) {
    // Handled apart because the content function returns nothing for Text. The icon uses no GS0,
    // so its form needs no Resources.
    if (annot && annot->GetStringBy("Subtype") == "Text") {
        const std::string icon = NoteIconContent(annot);
        auto dict = std::make_unique<CPDF_Dictionary>();
        dict->SetAtName("Type", "XObject");
        dict->SetAtName("Subtype", "Form");
        dict->SetAtRect("BBox", CFX_FloatRect(0, 0, kNoteIconSize, kNoteIconSize));
        return std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(icon.data()), icon.size(),
                                             std::move(dict));
    }
    std::string content = GenerateAnnotAppearanceContent(annot);
    // A null annot also leaves here, since its content is empty; the code below can therefore
    // dereference it.
    if (content.empty())
        return nullptr;
    auto dict = std::make_unique<CPDF_Dictionary>();
    CFX_FloatRect rect = annot->GetRectBy("Rect");
    rect.Normalize();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    // The content is in page coordinates, so the BBox is the annotation rectangle itself and not
    // one moved to the origin.
    dict->SetAtRect("BBox", rect);
    // A highlight darkens the text under it instead of covering it.
    const bool highlight = annot->GetStringBy("Subtype") == "Highlight";
    if (annot->KeyExist("CA") || highlight) {
        const float alpha =
            annot->KeyExist("CA") ? std::max(0.f, std::min(1.f, annot->GetNumberBy("CA"))) : 1.f;
        auto gs = std::make_unique<CPDF_Dictionary>();
        // CA applies to strokes and ca to fills; both get the same value so that border and
        // interior fade alike.
        gs->SetAtNumber("CA", alpha);
        gs->SetAtNumber("ca", alpha);
        if (highlight)
            gs->SetAtName("BM", "Multiply");
        auto states = std::make_unique<CPDF_Dictionary>();
        states->SetAt("GS0", std::move(gs));
        auto resources = std::make_unique<CPDF_Dictionary>();
        resources->SetAt("ExtGState", std::move(states));
        dict->SetAt("Resources", std::move(resources));
    }
    return std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(content.data()), content.size(),
                                         std::move(dict));
}

// Both annot and ap must be non-null. On false, *matrix is left as it was.
bool AnnotAppearanceMatrix(const CPDF_Dictionary* annot, const CPDF_Stream* ap, bool generated, CFX_Matrix* matrix) {
    CFX_FloatRect bbox = ap->GetDict()->GetRectBy("BBox");
    bbox.Normalize();
    const CFX_Matrix formMatrix = ap->GetDict()->GetMatrixBy("Matrix");
    // The box is measured after the form's own matrix, because a rotating or scaling matrix
    // changes the size that has to be fitted.
    const CFX_FloatRect box = formMatrix.TransformRect(bbox);
    const CFX_FloatRect rect = AnnotPlacementRect(annot, box, generated);
    if (box.IsEmpty() || rect.IsEmpty())
        return false;
    CFX_Matrix fit;
    fit.MatchRect(rect, box);
    *matrix = formMatrix;
    matrix->Concat(fit);
    return true;
}
