/*
 * Draws annotations from their dictionary entries and stores the result as their normal
 * appearance. GenerateMarkupAppearance reads colour, border width and rectangle, writes PDF
 * operators into a buffer according to the subtype, and passes the buffer to WriteAnnotAppearance,
 * which creates or refills the form stream under AP. Icons come from shapes in a unit square
 * scaled to the rectangle, while free text is laid out and drawn as glyph outlines. The content
 * uses the coordinates of the annotation's rectangle directly. Resources that the content names
 * are attached last, once the stream dictionary is known.
 */
#include "engine_ext/annot/markupappearance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <QByteArray>

#include "engine/forms/cpdf_appearancefont.h"
#include "engine/forms/cpdf_textlayer.h"
#include "engine/forms/ifx_edit.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_stream.h"

namespace {

struct IconPoint {
    float x;
    float y;
};

// One subpath of an icon in the unit square: a closed polygon, or a circle when radius > 0.
struct IconPart {
    std::vector<IconPoint> points;
    IconPoint centre{0, 0};
    float radius = 0;
};

IconPart Polygon(std::vector<IconPoint> points) {
    IconPart part;
    part.points = std::move(points);
    return part;
}

// The arguments are left, bottom, right and top, not a width and height. The direction of the
// corners does not matter, because icons are filled by the even-odd rule.
IconPart Rect(float l, float b, float r, float t) {
    return Polygon({{l, b}, {r, b}, {r, t}, {l, t}});
}

IconPart Circle(float x, float y, float r) {
    IconPart part;
    part.centre = {x, y};
    part.radius = r;
    return part;
}

std::vector<IconPart> Star() {
    std::vector<IconPoint> points;
    for (int i = 0; i < 10; ++i) {
        // Ten points lie 36 degrees apart, starting at the top, and alternate between the outer
        // radius 0.46 and the inner 0.19. Point 0 is (0.5, 0.94) and point 1 is about (0.39,
        // 0.63).
        const double angle = M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 ? 0.19 : 0.46;
        points.push_back({float(0.5 + radius * std::cos(angle)), float(0.48 + radius * std::sin(angle))});
    }
    return {Polygon(points)};
}

// Our drawings of the nineteen icons, even-odd filled (inner parts make holes).
std::vector<IconPart> IconParts(int type) {
    switch (type) {
        case 0:  // Checkmark
            return {Polygon({{0.1f, 0.55f}, {0.25f, 0.7f}, {0.42f, 0.5f}, {0.78f, 0.9f}, {0.92f, 0.78f}, {0.42f, 0.2f}})};
        case 1:  // Circle
            // Between the two radii a point lies inside one circle and is filled; within 0.25 it
            // lies inside both and stays empty, which makes a ring.
            return {Circle(0.5f, 0.5f, 0.42f), Circle(0.5f, 0.5f, 0.25f)};
        case 2:  // Comment: a speech bubble with three lines of text
            return {Polygon({{0.08f, 0.35f}, {0.08f, 0.92f}, {0.92f, 0.92f}, {0.92f, 0.35f}, {0.45f, 0.35f}, {0.25f, 0.1f},
                             {0.3f, 0.35f}}),
                    Rect(0.2f, 0.75f, 0.8f, 0.8f), Rect(0.2f, 0.6f, 0.8f, 0.65f), Rect(0.2f, 0.45f, 0.65f, 0.5f)};
        case 3:  // Cross
            return {Polygon({{0.2f, 0.1f}, {0.5f, 0.4f}, {0.8f, 0.1f}, {0.9f, 0.2f}, {0.6f, 0.5f}, {0.9f, 0.8f},
                             {0.8f, 0.9f}, {0.5f, 0.6f}, {0.2f, 0.9f}, {0.1f, 0.8f}, {0.4f, 0.5f}, {0.1f, 0.2f}})};
        case 4:  // Help: a disc with a question mark cut out
            return {Circle(0.5f, 0.5f, 0.45f),
                    Polygon({{0.3f, 0.62f}, {0.4f, 0.62f}, {0.45f, 0.7f}, {0.55f, 0.7f}, {0.58f, 0.62f}, {0.45f, 0.5f},
                             {0.45f, 0.35f}, {0.55f, 0.35f}, {0.55f, 0.47f}, {0.7f, 0.62f}, {0.62f, 0.8f}, {0.38f, 0.8f}}),
                    Rect(0.45f, 0.17f, 0.55f, 0.27f)};
        case 5:  // Insert: a caret
            return {Polygon({{0.1f, 0.15f}, {0.5f, 0.85f}, {0.9f, 0.15f}, {0.75f, 0.15f}, {0.5f, 0.6f}, {0.25f, 0.15f}})};
        case 6:  // Key
            return {Circle(0.3f, 0.67f, 0.2f), Circle(0.3f, 0.67f, 0.08f),
                    Polygon({{0.45f, 0.55f}, {0.9f, 0.1f}, {0.95f, 0.2f}, {0.85f, 0.3f}, {0.9f, 0.35f}, {0.8f, 0.42f},
                             {0.75f, 0.37f}, {0.53f, 0.6f}})};
        case 7:  // NewParagraph: a triangle over two bars
            return {Polygon({{0.5f, 0.95f}, {0.8f, 0.6f}, {0.2f, 0.6f}}), Rect(0.25f, 0.1f, 0.4f, 0.5f),
                    Rect(0.6f, 0.1f, 0.75f, 0.5f)};
        case 8:  // Note: a sheet with a folded corner and lines
            return {Polygon({{0.15f, 0.05f}, {0.15f, 0.95f}, {0.65f, 0.95f}, {0.85f, 0.75f}, {0.85f, 0.05f}}),
                    Rect(0.25f, 0.6f, 0.75f, 0.65f), Rect(0.25f, 0.45f, 0.75f, 0.5f), Rect(0.25f, 0.3f, 0.75f, 0.35f)};
        case 9:  // Paragraph sign
            return {Polygon({{0.4f, 0.9f}, {0.85f, 0.9f}, {0.85f, 0.82f}, {0.78f, 0.82f}, {0.78f, 0.1f}, {0.7f, 0.1f},
                             {0.7f, 0.82f}, {0.58f, 0.82f}, {0.58f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.5f}, {0.4f, 0.5f},
                             {0.25f, 0.57f}, {0.2f, 0.7f}, {0.25f, 0.83f}})};
        case 10:  // RightArrow
            return {Polygon({{0.1f, 0.4f}, {0.55f, 0.4f}, {0.55f, 0.2f}, {0.9f, 0.5f}, {0.55f, 0.8f}, {0.55f, 0.6f},
                             {0.1f, 0.6f}})};
        case 11:  // RightPointer
            return {Polygon({{0.15f, 0.1f}, {0.9f, 0.5f}, {0.15f, 0.9f}, {0.35f, 0.5f}})};
        case 12:  // Star
            return Star();
        case 13:  // UpArrow
            return {Polygon({{0.4f, 0.1f}, {0.6f, 0.1f}, {0.6f, 0.55f}, {0.8f, 0.55f}, {0.5f, 0.9f}, {0.2f, 0.55f},
                             {0.4f, 0.55f}})};
        case 14:  // UpLeftArrow
            return {Polygon({{0.1f, 0.9f}, {0.55f, 0.9f}, {0.42f, 0.77f}, {0.9f, 0.29f}, {0.71f, 0.1f}, {0.23f, 0.58f},
                             {0.1f, 0.45f}})};
        case 15:  // Graph: axes and three bars
            return {Polygon({{0.1f, 0.9f}, {0.16f, 0.9f}, {0.16f, 0.16f}, {0.9f, 0.16f}, {0.9f, 0.1f}, {0.1f, 0.1f}}),
                    Rect(0.25f, 0.2f, 0.35f, 0.5f), Rect(0.45f, 0.2f, 0.55f, 0.75f), Rect(0.65f, 0.2f, 0.75f, 0.6f)};
        case 16:  // PaperClip: two nested loops
            // Each further rectangle flips the filling: the band between the first two is filled,
            // the band between the second and third is empty, and the innermost one is filled
            // again.
            return {Rect(0.3f, 0.05f, 0.7f, 0.95f), Rect(0.38f, 0.13f, 0.62f, 0.87f), Rect(0.46f, 0.25f, 0.54f, 0.75f)};
        case 17:  // Attachment: a push pin
            return {Circle(0.62f, 0.62f, 0.25f), Polygon({{0.4f, 0.45f}, {0.08f, 0.08f}, {0.45f, 0.4f}})};
        case 18:  // Tag
            return {Polygon({{0.05f, 0.5f}, {0.35f, 0.85f}, {0.95f, 0.85f}, {0.95f, 0.15f}, {0.35f, 0.15f}}),
                    Circle(0.3f, 0.5f, 0.07f)};
        default:
            // An unknown type has no parts, which GetIconAppearanceStream turns into an empty
            // string.
            return {};
    }
}

// The 8-bit value of a colour component in 0..1.
int Component(float v) {
    // Clamps first, then cuts off the fraction: 0.5 gives 127 and 1.2 gives 255, so the result
    // stays within 0 to 255.
    return int(std::max(0.0f, std::min(1.0f, v)) * 255);
}

}  // namespace

// Turns 0 to 255 back into the 0 to 1 range that PDF operators take. rg sets the colour for fills
// and RG the colour for strokes, and each lasts until it is changed or a Q restores the state.
void AppendColorOperator(CFX_ByteTextBuf& buf, const AnnotRgb& colour, bool fill) {
    buf << colour.r / 255.0f << ' ' << colour.g / 255.0f << ' ' << colour.b / 255.0f << (fill ? " rg\n" : " RG\n");
}

// Scales the unit square to rect, so a rectangle that is not square stretches the icon and turns
// circles into ellipses. With left 100 and right 120, an x of 0.5 lands on 110. The rectangle is
// expected to be normalized, or the icon comes out mirrored.
CFX_ByteString GetIconAppearanceStream(int type, const CFX_FloatRect& rect, const AnnotRgb& fill, const AnnotRgb& stroke) {
    const std::vector<IconPart> parts = IconParts(type);
    if (parts.empty())
        return CFX_ByteString();
    const float w = rect.right - rect.left;
    const float h = rect.top - rect.bottom;
    auto X = [&](float u) { return rect.left + u * w; };
    auto Y = [&](float v) { return rect.bottom + v * h; };
    CFX_ByteTextBuf buf;
    // The colours must be set before the first path operator, because a colour operator may not
    // stand between building a path and painting it.
    AppendColorOperator(buf, stroke, false);
    AppendColorOperator(buf, fill, true);
    for (const IconPart& part : parts) {
        if (part.radius > 0) {
            // Four Bézier quarters.
            const float k = 0.5523f * part.radius;
            const float cx = part.centre.x, cy = part.centre.y, r = part.radius;
            // Starts at the rightmost point and runs through top, left and bottom back to the
            // start. The mapping by X and Y is applied to control points as well, so the curves
            // stretch with the rectangle.
            buf << X(cx + r) << ' ' << Y(cy) << " m\n";
            buf << X(cx + r) << ' ' << Y(cy + k) << ' ' << X(cx + k) << ' ' << Y(cy + r) << ' ' << X(cx) << ' '
                << Y(cy + r) << " c\n";
            buf << X(cx - k) << ' ' << Y(cy + r) << ' ' << X(cx - r) << ' ' << Y(cy + k) << ' ' << X(cx - r) << ' '
                << Y(cy) << " c\n";
            buf << X(cx - r) << ' ' << Y(cy - k) << ' ' << X(cx - k) << ' ' << Y(cy - r) << ' ' << X(cx) << ' '
                << Y(cy - r) << " c\n";
            buf << X(cx + k) << ' ' << Y(cy - r) << ' ' << X(cx + r) << ' ' << Y(cy - k) << ' ' << X(cx + r) << ' '
                << Y(cy) << " c h\n";
            continue;
        }
        for (size_t i = 0; i < part.points.size(); ++i)
            buf << X(part.points[i].x) << ' ' << Y(part.points[i].y) << (i == 0 ? " m\n" : " l\n");
        buf << "h\n";
    }
    // One operator paints all the parts together. Painting part by part would fill the inner
    // shapes instead of leaving holes.
    buf << "B*\n";
    return buf.GetByteString();
}

// The number of entries in C selects the colour space: one is grey, three RGB, four CMYK. A
// missing C or another count leaves the default AnnotRgb.
AnnotRgb AnnotationColor(const CPDF_Dictionary* annot) {
    AnnotRgb rgb;
    const CPDF_Array* c = annot ? annot->GetArrayBy("C") : nullptr;
    if (!c)
        return rgb;
    if (c->GetCount() == 1) {
        rgb.r = rgb.g = rgb.b = Component(c->GetNumberAt(0));
    } else if (c->GetCount() == 3) {
        rgb = {Component(c->GetNumberAt(0)), Component(c->GetNumberAt(1)), Component(c->GetNumberAt(2))};
    } else if (c->GetCount() == 4) {
        const float k = c->GetNumberAt(3);
        // Black is added to each ink and the sum is capped at 1 before it is inverted. For 0.2 0 0
        // 0.5, red is 1 - 0.7 = 0.3, stored as 76, and green and blue are 0.5, stored as 127.
        rgb = {Component(1 - std::min(1.0f, c->GetNumberAt(0) + k)), Component(1 - std::min(1.0f, c->GetNumberAt(1) + k)),
               Component(1 - std::min(1.0f, c->GetNumberAt(2) + k))};
    }
    return rgb;
}

// Border takes precedence over BS. Its third entry is the width, so [0 0 2] gives 2 and a shorter
// array gives 0. With neither entry, or a BS without W, the width is 1.
int AnnotationBorderWidth(const CPDF_Dictionary* annot) {
    if (!annot)
        return 1;
    if (const CPDF_Array* border = annot->GetArrayBy("Border"))
        return border->GetCount() > 2 ? border->GetIntegerAt(2) : 0;
    if (const CPDF_Dictionary* bs = annot->GetDictBy("BS"))
        return bs->KeyExist("W") ? bs->GetIntegerBy("W") : 1;
    return 1;
}

// Neither document nor annot is checked for null. The returned dictionary belongs to the stream,
// and the caller uses it to attach resources.
CPDF_Dictionary* WriteAnnotAppearance(CPDF_Document* document,
                                      CPDF_Dictionary* annot,
                                      const CFX_FloatRect& bbox,
                                      const CFX_ByteTextBuf& content) {
    CPDF_Dictionary* ap = annot->GetDictBy("AP");
    if (!ap) {
        annot->SetAt("AP", std::make_unique<CPDF_Dictionary>());
        // Fetched again because the dictionary was moved into annot, which now owns it.
        ap = annot->GetDictBy("AP");
    }
    // An existing stream is refilled in place, so its object number and the other entries of its
    // dictionary remain. When N is absent or is not a stream, a new indirect form object takes its
    // place.
    CPDF_Stream* stream = ap->GetStreamBy("N");
    if (!stream) {
        auto dict = std::make_unique<CPDF_Dictionary>();
        dict->SetAtName("Type", "XObject");
        dict->SetAtName("Subtype", "Form");
        FX_DWORD objnum =
            document->AddIndirectObject(std::make_unique<CPDF_Stream>(nullptr, 0, std::move(dict)));
        ap->SetAtReference("N", document, objnum);
        stream = document->GetIndirectObject(objnum)->AsStream();
    }
    // The box matches the coordinates used in the content and the matrix is the identity, so
    // callers write their operators in page coordinates with no offset.
    stream->GetDict()->SetAtRect("BBox", bbox);
    stream->GetDict()->SetAtMatrix("Matrix", CFX_Matrix());
    stream->SetData(content.GetBuffer(), content.GetSize());
    return stream->GetDict();
}

namespace {

// The text of a free-text annotation as glyph outlines: laid out over the rectangle on several
// lines, centred both ways, in the DA font (from the form's /DR, else a standard font) at the DA
// size (fitted to the rectangle when 0); with the invisible text layer over them, whose font
// goes into *resources.
CFX_ByteString FreeTextOutlines(CPDF_Document* document, const CFX_WideString& text, const CFX_FloatRect& rect,
                                const CFX_ByteString& fontName, float fontSize,
                                std::unique_ptr<CPDF_Dictionary>* resources) {
    if (text.IsEmpty() || rect.IsEmpty())
        return CFX_ByteString();
    // The catalog or the form may be missing; the font is then built with no resource dictionary
    // to look in.
    const CPDF_Dictionary* acroForm = document->GetRoot() ? document->GetRoot()->GetDictBy("AcroForm") : nullptr;
    CPDF_AppearanceFont font(document, acroForm ? acroForm->GetDictBy("DR") : nullptr, fontName);
    IFX_Edit edit;
    edit.SetPlateRect(rect);
    edit.SetMultiLine(true);
    edit.SetAlignment(1);
    // Sizes within 0.0001 of zero become exactly 0, so that a tiny rounding remainder in DA still
    // selects the fitted size.
    edit.SetFontSize(std::fabs(fontSize) < 0.0001f ? 0 : fontSize);
    // The lambda refers to the local font, which is declared before edit and therefore outlives
    // it.
    edit.SetWidthProvider([&font](wchar_t ch) { return font.CharWidth(ch); });
    edit.SetText(text);
    const std::vector<IFX_Edit::Word> words = edit.GetWords();
    if (words.empty())
        return CFX_ByteString();
    // The edit puts the first line at the top; the block is moved to the middle.
    float top = words.front().y + words.front().ascent, bottom = top;
    for (const IFX_Edit::Word& word : words) {
        top = std::max(top, word.y + word.ascent);
        bottom = std::min(bottom, word.y + word.descent);
    }
    // Moves the middle of the text to the middle of the rectangle. For a rectangle from 100 to 200
    // and text from 160 to 200, the shift is 150 - 180 = -30, and the text ends up between 130 and
    // 170.
    const float shift = (rect.bottom + rect.top) / 2 - (top + bottom) / 2;
    CFX_ByteTextBuf out;
    CPDF_TextLayer layer;
    for (const IFX_Edit::Word& word : words) {
        // The outline and the layer entry below must use the same shifted position, or the text
        // that readers select would not lie over what is drawn.
        const CFX_ByteString outline = font.CharOutline(word.unicode, word.fontSize, word.x, word.y + shift);
        out << outline;
        // What is drawn is in the layer, and the blanks between words, which readers need to
        // tell the words apart.
        if (!outline.IsEmpty() || word.unicode == L' ')
            layer.Add(word.unicode, word.x, word.y + shift, word.fontSize);
    }
    // *resources is filled only when there is a layer, and the caller takes a null pointer to mean
    // that no resources are needed.
    if (!layer.IsEmpty()) {
        *resources = std::make_unique<CPDF_Dictionary>();
        out << layer.Write(document, font, resources->get());
    }
    return out.GetByteString();
}

}  // namespace

bool IsHiddenWithoutAppearance(const CPDF_Dictionary* annot) {
    return annot && !annot->KeyExist("AP") && (annot->GetIntegerBy("F") & 64);
}

// Returns true only when a stream was written. On false the annotation's AP is unchanged, because
// WriteAnnotAppearance is the one step that alters the annotation before the extra entries are
// attached. An appearance that already exists is overwritten, so whether one is needed is for the
// caller to decide.
bool GenerateMarkupAppearance(CPDF_Document* document, CPDF_Dictionary* annot) {
    if (!document || !annot)
        return false;
    const CFX_ByteString subtype = annot->GetStringBy("Subtype");
    if (subtype == "Popup")
        return false;
    const int w = AnnotationBorderWidth(annot);
    CFX_FloatRect rect = annot->GetRectBy("Rect");
    // The boxes, lines and icon mapping below assume that left is less than right and bottom less
    // than top.
    rect.Normalize();
    const AnnotRgb colour = AnnotationColor(annot);
    CFX_ByteTextBuf buf;
    std::unique_ptr<CPDF_Dictionary> freeTextResources;

    if (subtype == "Text") {
        // Text annotations get the speech bubble (type 2), filled with the annotation's colour and
        // outlined in the default one.
        buf << GetIconAppearanceStream(2, rect, colour, AnnotRgb());
    } else if (subtype == "Highlight" || subtype == "Underline" || subtype == "StrikeOut") {
        // Stands before the first q, so it applies to all the boxes. The name must match the
        // ExtGState entry that is attached after the stream is written.
        if (subtype == "Highlight")
            buf << "/TransGs gs ";
        std::vector<CFX_FloatRect> boxes;
        const CPDF_Array* quads = annot->GetArrayBy("QuadPoints");
        // Each quad has eight numbers, and the box is taken from its first and last points. For 10
        // 720 90 720 10 700 90 700 that is left 10, bottom 700, right 90, top 720. An incomplete
        // group at the end is ignored.
        for (int i = 0; quads && i + 8 <= quads->GetCount(); i += 8)
            boxes.push_back(CFX_FloatRect(quads->GetNumberAt(i), quads->GetNumberAt(i + 7), quads->GetNumberAt(i + 6),
                                          quads->GetNumberAt(i + 1)));
        // Without a complete quad the whole annotation rectangle is marked.
        if (boxes.empty())
            boxes.push_back(rect);
        for (const CFX_FloatRect& box : boxes) {
            buf << "q\n";
            if (subtype == "Highlight") {
                AppendColorOperator(buf, colour, true);
                buf << box.left << ' ' << box.bottom << ' ' << (box.right - box.left) << ' ' << (box.top - box.bottom)
                    << " re f\nQ\n";
                continue;
            }
            AppendColorOperator(buf, colour, false);
            // An underline sits two line widths above the bottom and a strikeout halfway up. For a
            // box from 700 to 720 and a width of 1, these are 702 and 710.
            const float y = subtype == "Underline" ? box.bottom + 2 * w : box.bottom + (box.top - box.bottom) * 0.5f;
            buf << w << " w " << box.left << ' ' << y << " m " << box.right << ' ' << y << "  l S\nQ\n";
        }
    } else if (subtype == "Ink") {
        const CPDF_Array* inkList = annot->GetArrayBy("InkList");
        // One subpath per stroke; a list of plain numbers is one stroke.
        std::vector<const CPDF_Array*> strokes;
        bool nested = false;
        for (int i = 0; inkList && i < inkList->GetCount(); ++i) {
            if (const CPDF_Array* stroke = inkList->GetArrayAt(i)) {
                strokes.push_back(stroke);
                nested = true;
            }
        }
        if (!nested && inkList)
            strokes.push_back(inkList);
        bool started = false;
        for (const CPDF_Array* stroke : strokes) {
            // A stroke needs at least two points, that is four numbers.
            if (stroke->GetCount() < 4)
                continue;
            // The opening operators wait for the first usable stroke. An Ink annotation without
            // one leaves the buffer empty, and the function returns false below.
            if (!started) {
                buf << "q\n";
                AppendColorOperator(buf, colour, false);
                buf << w << " w ";
                started = true;
            }
            buf << stroke->GetNumberAt(0) << ' ' << stroke->GetNumberAt(1) << " m\n";
            // Stops before an unpaired last number, so a stroke of five numbers draws two points.
            for (int i = 2; i + 1 < stroke->GetCount(); i += 2)
                buf << ' ' << stroke->GetNumberAt(i) << ' ' << stroke->GetNumberAt(i + 1) << " l \n";
        }
        if (started)
            buf << "S Q\n";
    } else if (subtype == "Line") {
        const CPDF_Array* line = annot->GetArrayBy("L");
        // L must hold exactly two points; otherwise nothing is written and no appearance is made.
        if (line && line->GetCount() == 4) {
            buf << "q\n";
            AppendColorOperator(buf, colour, false);
            buf << w << " w " << line->GetNumberAt(0) << ' ' << line->GetNumberAt(1) << " m\n"
                << line->GetNumberAt(2) << ' ' << line->GetNumberAt(3) << " l S Q\n";
        }
    } else if (subtype == "FreeText") {
        // Text colour: the non-stroking colour of DA ("r g b rg" or "g g"), else black.
        AnnotRgb textColour;
        const CFX_ByteString da = annot->GetStringBy("DA");
        // In DA the operands come before their operator, so the string is split at blanks first
        // and each operator then looks back at the tokens in front of it.
        std::vector<std::string> tokens;
        {
            std::string token;
            for (char ch : da.str()) {
                if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
                    if (!token.empty())
                        tokens.push_back(token);
                    token.clear();
                } else {
                    token += ch;
                }
            }
            if (!token.empty())
                tokens.push_back(token);
        }
        // Numbers of DA are read without regard to the process's locale.
        auto number = [&](size_t i) { return QByteArray::fromStdString(tokens[i]).toFloat(); };
        CFX_ByteString fontName;
        float fontSize = 0;
        // For "/Helv 12 Tf 0 0 1 rg" this gives the font Helv, size 12 and blue. The checks on i
        // keep an operator with too few operands from reading before the start, and a later
        // operator overrides an earlier one.
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i] == "rg" && i >= 3)
                textColour = {Component(number(i - 3)), Component(number(i - 2)), Component(number(i - 1))};
            else if (tokens[i] == "g" && i >= 1)
                textColour.r = textColour.g = textColour.b = Component(number(i - 1));
            else if (tokens[i] == "Tf" && i >= 2 && !tokens[i - 2].empty() && tokens[i - 2][0] == '/') {
                fontName = CFX_ByteString(tokens[i - 2].substr(1).c_str());
                fontSize = number(i - 1);
            }
        }
        // Background only when a colour is given: a free text without C is transparent.
        if (annot->GetArrayBy("C") && annot->GetArrayBy("C")->GetCount() > 0) {
            buf << "q\n";
            AppendColorOperator(buf, colour, true);
            buf << rect.left << ' ' << rect.bottom << ' ' << (rect.right - rect.left) << ' ' << (rect.top - rect.bottom)
                << " re f\nQ\n";
        }
        // The frame takes the text colour, since C is the background of a free text. A width of 0
        // draws no frame.
        if (w > 0) {
            buf << "q\n";
            AppendColorOperator(buf, textColour, false);
            buf << w << " w " << rect.left << ' ' << rect.bottom << ' ' << (rect.right - rect.left) << ' '
                << (rect.top - rect.bottom) << " re S\nQ\n";
        }
        const CFX_ByteString text = FreeTextOutlines(document, annot->GetUnicodeTextBy("Contents"), rect, fontName,
                                                     fontSize, &freeTextResources);
        if (!text.IsEmpty()) {
            // The text sits in its own marked-content section, and q and Q keep its colour from
            // affecting anything after it.
            buf << "/Tx BMC\nq\n\n";
            AppendColorOperator(buf, textColour, true);
            buf << text << "Q\nEMC\n";
        }
    } else {
        return false;
    }
    // Reached with an empty buffer when the entries gave nothing to draw; returning here avoids
    // storing a blank appearance.
    if (buf.GetSize() == 0)
        return false;
    CPDF_Dictionary* streamDict = WriteAnnotAppearance(document, annot, rect, buf);
    // Must follow WriteAnnotAppearance, which supplies the dictionary. The text layer's operators
    // name a font that is found only through these resources.
    if (freeTextResources)
        streamDict->SetAt("Resources", std::move(freeTextResources));
    if (subtype == "Highlight") {
        // Defines the TransGs state used at the start of the content. Multiply together with an
        // opacity of 0.6 lets the text under the highlight show through.
        auto transGs = std::make_unique<CPDF_Dictionary>();
        transGs->SetAtNumber("CA", 0.6f);
        transGs->SetAtNumber("ca", 0.6f);
        transGs->SetAtName("BM", "Multiply");
        transGs->SetAtName("Type", "ExtGState");
        auto extGState = std::make_unique<CPDF_Dictionary>();
        extGState->SetAt("TransGs", std::move(transGs));
        auto resources = std::make_unique<CPDF_Dictionary>();
        resources->SetAt("ExtGState", std::move(extGState));
        streamDict->SetAt("Resources", std::move(resources));
        auto group = std::make_unique<CPDF_Dictionary>();
        group->SetAtName("S", "Transparency");
        group->SetAtName("Type", "Group");
        streamDict->SetAt("Group", std::move(group));
    }
    return true;
}
