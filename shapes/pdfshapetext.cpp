/*
 * Edits and measures one engine text object: size, spacing, font and matrix changes go into the
 * object's state, its positions are recalculated, and the view bounds and per-character lists
 * follow. CollectChars fills parallel lists of codes, texts, origins and boxes, which ReflowChars,
 * InsertMissingSpaces and SetFont read by a shared index. A setter that lays the characters out
 * again therefore collects first, changes the state next and reflows last. Objects that were not
 * edited take size and spacing changes through the engine's recalculation alone, while a font
 * change reflows both kinds.
 */
#include "shapes/pdfshapetext.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <QCoreApplication>
#include <cmath>

#include "app/util/uitext.h"
#include "engine/font/cfx_font.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_fontwidths.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapes/pageobjectstyle.h"

namespace {

// The page box corner of a page-space box in view space, per rotation: x1, x2, yA, yB.
struct ViewSpan {
    // The pairs are not sorted: unrotated, yB is the smaller value, at rotation 2 the larger. A
    // difference needs fabs before it can serve as an extent.
    double x1, x2, yA, yB;
};

// View y grows downward, so unrotated it is measured from the page top; rotations 1 and 3 swap the
// axes. On a 600 by 800 page with its corner at 0, the box l=100, r=150, b=700, t=712 gives 100,
// 150, 100, 88 unrotated and 712, 700, 150, 100 at rotation 1. Other rotation values count as
// unrotated.
ViewSpan MapBox(int rotation, const CFX_FloatRect& page, double l, double r, double b, double t) {
    const double L = page.left, R = page.right, B = page.bottom, T = page.top;
    switch (rotation) {
    case 1:
        return {t - B, b - B, r - L, l - L};
    case 2:
        return {R - r, R - l, b - B, t - B};
    case 3:
        return {T - b, T - t, R - r, R - l};
    default:
        return {l - L, r - L, T - b, T - t};
    }
}

}  // namespace

PdfShapeText::PdfShapeText(CPDF_PageObject* object, const CFX_FloatRect* box, unsigned char large, double z, int rot)
    : PDFShape(object, box, large, z, rot),
      textObject(object && object->IsText() ? static_cast<CPDF_TextObject*>(object) : nullptr) {
    // Edited objects need fresh positions before the bounds are read. The characters are not
    // collected here; GetText and GetCharRectsCached do that on first use.
    if (textObject && textObject->IsEdited()) {
        textObject->RecalcPositionData();
        textObject->ExtendBoundsForLines(rotation);
    }
    UpdateBounds();
}

PdfShapeText::~PdfShapeText() = default;

// Needs a non-null textObject, which the callers have checked. The lines are extended last because
// they build on the recalculated bounds.
void PdfShapeText::Recalc() {
    textObject->RecalcPositionData();
    if (textObject->IsEdited())
        textObject->ExtendBoundsForLines(rotation);
}

CFX_Matrix PdfShapeText::TextMatrix() const {
    return textObject ? textObject->GetTextMatrix() : CFX_Matrix();
}

// The fallback of 1 gives a shape without a text object a square of one unit in UpdateBounds
// instead of an empty box.
float PdfShapeText::FontSize() const {
    return textObject ? textObject->m_TextState.GetFontSize() : 1;
}

// In thousandths of the font size: 500 at size 12 is 6 units. Fractions of a thousandth are
// dropped.
int PdfShapeText::Width(uint32_t code) const {
    return textObject ? int(textObject->GetCharWidth(code)) : 0;
}

CPDF_Font* PdfShapeText::GetFont() const {
    return textObject ? textObject->m_TextState.GetFont() : nullptr;
}

int PdfShapeText::CountChars() const {
    return textObject ? textObject->CountChars() : 0;
}

bool PdfShapeText::IsEdited() const {
    return textObject && textObject->IsEdited();
}

void PdfShapeText::SetPageObject(CPDF_PageObject* object) {
    pageObject = object;
    textObject = object && object->IsText() ? static_cast<CPDF_TextObject*>(object) : nullptr;
    // EstimateSpaceWidth keeps a positive value, so the width from the previous object's font has
    // to be cleared before the next collection.
    spaceWidth = 0;
    UpdateBounds();
    CollectChars(nullptr, false);
}

// The three move overrides end here. The bounds must be updated before the characters are
// collected, because the character boxes take their top and height from boundsF.
void PdfShapeText::AfterMove() {
    if (IsEdited())
        textObject->ExtendBoundsForLines(rotation);
    UpdateBounds();
    CollectChars(nullptr, false);
}

void PdfShapeText::MoveByScreenDelta(const QPointF& p) {
    PDFShape::MoveByScreenDelta(p);
    AfterMove();
}

void PdfShapeText::MoveTo(const QPointF& q) {
    PDFShape::MoveTo(q);
    AfterMove();
}

void PdfShapeText::MoveByPageDelta(const QPointF& d) {
    PDFShape::MoveByPageDelta(d);
    AfterMove();
}

// Needs a text object. Under rotation the two mapped corners can change sides, and normalized()
// restores a positive width and height.
QRectF PdfShapeText::ViewBoundsOfObject() const {
    return QRectF(PageToView(textObject->m_Left, textObject->m_Top), PageToView(textObject->m_Right, textObject->m_Bottom))
        .normalized();
}

// Recalculates at once, so that a following UpdateBounds already sees the shift. The clip, when
// asked for, is given scale 1 and so only moves.
void PdfShapeText::ShiftText(double dx, double dy, bool withClip) {
    textObject->SetPosition(textObject->m_PosX + float(dx), textObject->m_PosY + float(dy));
    Recalc();
    if (withClip)
        ScaleClipPath(1, 1, dx, dy);
}

// Scales the text so that its view box gets the wanted length, then shifts it back so that the
// left edge (for a width) or the top edge (for a height) stays where it was. Empty bounds and
// lengths of zero or less change nothing, which also keeps the division below valid.
void PdfShapeText::ResizeAlongView(bool horizontal, double length) {
    if (!textObject)
        return;
    const QRectF before = boundsF;
    const double current = horizontal ? before.width() : before.height();
    if (current <= 0 || length <= 0)
        return;
    const double s = length / current;
    // At rotations 1 and 3 the view's width runs along page y. Widening from 100 to 150 gives s =
    // 1.5, which becomes sx on an unrotated page and sy on a quarter-turned one.
    const bool alongPageX = horizontal != (rotation == 1 || rotation == 3);
    const double sx = alongPageX ? s : 1, sy = alongPageX ? 1 : s;
    // Scaled through the text matrix so that the clip takes the scale once, below.
    CFX_Matrix m = TextMatrix();
    m.Concat(CFX_Matrix(float(sx), 0, 0, float(sy), 0, 0));
    textObject->SetTextMatrix(m);
    Recalc();
    // Measured from the engine's bounds, since boundsF still holds the old box until UpdateBounds
    // runs.
    const QRectF after = ViewBoundsOfObject();
    const QPointF d = ViewDeltaToPage(horizontal ? before.left() - after.left() : 0,
                                      horizontal ? 0 : before.top() - after.top());
    ShiftText(d.x(), d.y(), false);
    // The clip takes scale and shift in one step, which is why ShiftText was told to leave it
    // alone.
    ScaleClipPath(sx, sy, d.x(), d.y());
    UpdateBounds();
    CollectChars(nullptr, false);
}

void PdfShapeText::SetWidth(double width) {
    ResizeAlongView(true, width);
}

void PdfShapeText::SetHeight(double height) {
    ResizeAlongView(false, height);
}

// Resizes the text to a rectangle in screen units. Both factors are ratios against screenRect, so
// the zoom cancels out: 300 over 200 gives 1.5 at any zoom.
void PdfShapeText::FitToRect(const QRectF& target) {
    if (!textObject)
        return;
    const QRectF before = boundsF;
    // Equal sizes give exactly 1, which the tests against 1 further down rely on, and two zero
    // sizes do not end in 0/0.
    const double fx = target.width() == screenRect.width() ? 1.0 : target.width() / screenRect.width();
    const double fy = target.height() == screenRect.height() ? 1.0 : target.height() / screenRect.height();
    float* m = textObject->m_TextState.GetModify()->m_Matrix;  // a c b d
    // Text that stands upright in a quarter-turned view carries its size in b and c, so these
    // entries are scaled there; otherwise a and d are.
    if (rotation == 1 || rotation == 3) {
        m[2] *= float(fx);
        m[1] *= float(fy);
    } else {
        m[0] *= float(fx);
        m[3] *= float(fy);
    }
    Recalc();
    const QRectF after = ViewBoundsOfObject();
    // A target whose left edge differs from the current one keeps the right edge in place,
    // otherwise the left edge is kept; top and bottom work alike. With the right edge going from
    // 200 to 250, du is -50 and pulls the text back.
    double du = 0, dv = 0;
    if (fx != 1)
        du = int(target.left()) != screenRect.left() ? before.right() - after.right() : before.left() - after.left();
    if (fy != 1)
        dv = int(target.top()) != screenRect.top() ? before.bottom() - after.bottom() : before.top() - after.top();
    if (du != 0 || dv != 0) {
        const QPointF d = ViewDeltaToPage(du, dv);
        ShiftText(d.x(), d.y(), false);
    }
    UpdateBounds();
    CollectChars(nullptr, false);
}

// Does not collect: the result is empty until a collection has run, and stays that of the last
// one. GetText collects when needed.
QString PdfShapeText::GetCurrentText() {
    return text;
}

CFX_Matrix PdfShapeText::GetMatrix() {
    return TextMatrix();
}

// PDF render modes 4 to 7 paint like 0 to 3 and add the text to the clip, hence the paired cases.
// A missing text state counts as mode 0, and values without a case are read as fill only.
void PdfShapeText::GetFillStroke(bool& fill, bool& stroke) {
    const int mode = textObject && textObject->m_TextState.GetObject() ? textObject->m_TextState.GetObject()->m_TextMode : 0;
    switch (mode) {
    case 1:
    case 5:
        fill = false;
        stroke = true;
        break;
    case 2:
    case 6:
        fill = stroke = true;
        break;
    case 3:
    case 7:
        fill = stroke = false;
        break;
    default:
        fill = true;
        stroke = false;
        break;
    }
}

QColor PdfShapeText::GetFillColor() {
    return PageObjectStyle::GetColor(pageObject, true);
}

QColor PdfShapeText::GetStrokeColor() {
    return PageObjectStyle::GetColor(pageObject, false);
}

double PdfShapeText::GetLineWidth() {
    return PageObjectStyle::GetLineWidth(pageObject);
}

double PdfShapeText::GetOpacity(bool stroke) {
    return PageObjectStyle::GetOpacity(pageObject, stroke);
}

void PdfShapeText::ConvertToGray(CPDF_ColorSpace* colorSpace) {
    PageObjectStyle::ConvertToGray(pageObject, colorSpace, true);
}

void PdfShapeText::UpdateBounds() {
    if (CountChars() > 0) {
        PDFShape::UpdateBounds();
        return;
    }
    // An empty text keeps a font-size square standing on its position.
    const double size = FontSize();
    const double px = textObject ? textObject->m_PosX : 0, py = textObject ? textObject->m_PosY : 0;
    const double L = pageBox.left, R = pageBox.right, B = pageBox.bottom, T = pageBox.top;
    // The same mapping as in MapBox, for a single point. On a page 800 high with its corner at 0,
    // size 12 and position (100, 700) give left 100 and bottom 100, so the square spans y 88 to
    // 100.
    double left = px - L, bottom = T - py;
    switch (rotation) {
    case 1:
        left = py - B;
        bottom = px - L;
        break;
    case 2:
        left = R - px;
        bottom = py - B;
        break;
    case 3:
        left = T - py;
        bottom = R - px;
        break;
    default:
        break;
    }
    boundsF = QRectF(QPointF(left, bottom - size), QPointF(left + size, bottom));
    UpdateScreenRect();
}

void PdfShapeText::SetTextRenderMode(int mode) {
    if (textObject)
        textObject->m_TextState.GetModify()->m_TextMode = mode;
}

void PdfShapeText::SetTextColors(const QColor& fill, const QColor& stroke) {
    PageObjectStyle::SetColors(pageObject, fill, stroke, false);
}

// Edited objects hold an origin for each character, so new spacing has to be written into these by
// a reflow; for others the engine's recalculation applies it.
void PdfShapeText::SetTextSpacing(double wordSpacing, double charSpacing) {
    if (!textObject)
        return;
    if (IsEdited()) {
        // The reflow reads the collected lists, so they must match the object as it is now.
        CollectChars(nullptr, false);
        CPDF_TextStateData* state = textObject->m_TextState.GetModify();
        state->m_CharSpace = float(charSpacing);
        state->m_WordSpace = float(wordSpacing);
        // 0 is the reflow's sign for keeping the line offsets unscaled.
        ReflowChars(0);
    } else {
        CPDF_TextStateData* state = textObject->m_TextState.GetModify();
        state->m_CharSpace = float(charSpacing);
        state->m_WordSpace = float(wordSpacing);
        Recalc();
    }
    UpdateBounds();
}

// Sizes of zero or less are ignored. In an edited object the line offsets grow with the size, so
// the lines keep their proportions.
void PdfShapeText::SetFontSize(double size) {
    if (!textObject || size <= 0)
        return;
    if (IsEdited()) {
        CollectChars(nullptr, false);
        // Read before it is overwritten. From 12 to 18 the line scale is 1.5, and a line at -14
        // moves to -21; an old size of 0 leaves the offsets as they are.
        const double old = FontSize();
        textObject->m_TextState.GetModify()->m_FontSize = float(size);
        ReflowChars(old != 0 ? size / old : 0);
    } else {
        textObject->m_TextState.GetModify()->m_FontSize = float(size);
        Recalc();
    }
    UpdateBounds();
}

void PdfShapeText::SetOpacity(double alpha) {
    PageObjectStyle::SetOpacity(pageObject, alpha);
}

void PdfShapeText::SetLineWidth(double width) {
    PageObjectStyle::SetLineWidth(pageObject, width);
}

// Replaces the whole text matrix, position included through e and f.
void PdfShapeText::SetMatrix(double a, double b, double c, double d, double e, double f) {
    if (!textObject)
        return;
    textObject->SetTextMatrix(CFX_Matrix(float(a), float(b), float(c), float(d), float(e), float(f)));
    Recalc();
    UpdateBounds();
    CollectChars(nullptr, false);
}

void PdfShapeText::Rotate(double degrees) {
    if (!textObject)
        return;
    // Taken before the turn, because turned text has a box of another extent. MoveTo brings the
    // new box's top-left corner back to this point and also collects the characters again.
    const QPointF topLeft(float(boundsF.left()), float(boundsF.top()));
    CFX_Matrix m = TextMatrix();
    // With true the rotation is prepended: it acts in text space, before the existing matrix puts
    // the result on the page.
    m.Concat(ShapeRotationMatrix(degrees), true);
    textObject->SetTextMatrix(m);
    if (IsEdited())
        textObject->ExtendBoundsForLines(rotation);
    UpdateBounds();
    MoveTo(topLeft);
}

QString PdfShapeText::GetTypeName() {
    return UiText::Text();
}

// An object without characters leaves the text empty, so it is collected again at each call.
QString PdfShapeText::GetText() {
    if (text.isEmpty())
        CollectChars(nullptr, false);
    return text;
}

// Rebuilds all lists with one entry per character. A given matrix is applied on top of the text
// matrix for the length of the call only; the lists keep the result. With glyphBoxes the boxes
// take their height from the font's glyph boxes, without it they are as high as the line.
void PdfShapeText::CollectChars(const CFX_Matrix* matrix, bool glyphBoxes) {
    text.clear();
    charTexts.clear();
    charBoxes.clear();
    charX.clear();
    charY.clear();
    charCodes.clear();
    charUnicodes.clear();
    unknownChars = 0;
    const int n = CountChars();
    // The lists are already cleared, so an empty object leaves nothing of an earlier collection
    // behind.
    if (n <= 0)
        return;
    const CFX_Matrix saved = TextMatrix();
    if (matrix) {
        CFX_Matrix combined = saved;
        combined.Concat(*matrix);
        textObject->SetTextMatrix(combined);
        Recalc();
        // The line top and height below are read from boundsF, which must already reflect the
        // combined matrix.
        UpdateBounds();
    }
    const CFX_Matrix m = TextMatrix();
    const double xUnit = std::fabs(m.GetXUnit());
    const double yUnit = m.GetYUnit();
    const double size = FontSize();
    // Turns glyph widths into text units: 0.012 at size 12.
    const double sizeFactor = std::fabs(size / 1000);
    double lineTop = boundsF.top();
    double lineHeight = boundsF.height();
    double maxHeight = 0;
    EstimateSpaceWidth(xUnit, sizeFactor);
    CPDF_Font* font = GetFont();
    const bool edited = textObject->IsEdited();
    const bool hasUnicodes = !textObject->GetCharUnicodes().empty();
    for (int item = 0; item < textObject->CountItems(); ++item) {
        // Kerning items carry an adjustment and no character. Skipping them means that an index
        // into the lists is not an item index.
        if (textObject->GetItemCode(item) == CPDF_TextObject::kKerningCode)
            continue;
        uint32_t code = 0, unicode = 0;
        float kerning = 0, x = 0, y = 0;
        textObject->GetItemCharInfo(item, &code, &kerning, &unicode, &x, &y);
        CFX_FloatRect glyph;
        if (font) {
            // Glyph boxes are in thousandths of the font size. A left edge of 50 at size 12, with
            // the character at x 30, lands at 30.6.
            const FX_RECT box = font->GetCharBBox(code);
            glyph = CFX_FloatRect(float(box.left * size / 1000 + x), float(box.bottom * size / 1000),
                                  float(box.right * size / 1000 + x), float(box.top * size / 1000));
        } else {
            glyph = CFX_FloatRect(x, 0, float(x + Width(code) * size / 1000), float(size));
        }
        const CFX_FloatRect page = m.TransformRect(glyph);
        double l = page.left, r = page.right, b = page.bottom, t = page.top;
        // A glyph without outline, such as a space, has a flat box; size and width stand in so
        // that it keeps an extent.
        if (std::fabs(t - b) < 0.01)
            t = b + size;
        if (std::fabs(r - l) < 0.01)
            r = l + Width(code) * size / 1000;
        if (!glyphBoxes) {
            maxHeight = std::max(maxHeight, t - b);
            if (edited) {
                // Each line of an edited object gets its own top: with bounds starting at 100 and
                // a yUnit of 1, a character at y -14 starts at 114. The height is that of the
                // tallest glyph met so far.
                lineTop = boundsF.top() - y * std::fabs(yUnit);
                lineHeight = maxHeight;
            }
        }
        const ViewSpan v = MapBox(rotation, pageBox, l, r, b, t);
        // Cut to whole units before xUnit scales it: 556 at size 12 is 6.672 and becomes 6. A
        // result of 0 or less takes the extent of the mapped box.
        int w = int(Width(code) * sizeFactor);
        if (w <= 0)
            w = int(std::fabs(v.x2 - v.x1));
        QRectF charBox(v.x1, 0, w * xUnit, 0);
        if (glyphBoxes) {
            charBox.setTop(v.yB);
            charBox.setHeight(std::fabs(v.yB - v.yA));
        } else {
            charBox.setTop(lineTop);
            charBox.setHeight(lineHeight);
        }
        charBoxes << charBox;
        charX << x;
        charY << y;
        charCodes << code;
        QString s;
        // Unicode values stored with the object win over the font's own mapping. Only the low 16
        // bits are used, so each value gives one QChar.
        if (hasUnicodes && (unicode & 0xFFFF) != 0)
            s = QString(QChar(ushort(unicode & 0xFFFF)));
        else if (font)
            s = QString::fromWCharArray(font->UnicodeFromCharCode(code).c_str());
        if (s.isEmpty()) {
            // Counted even when the code itself then serves as text, because SetFont must not take
            // such a guess for known text.
            ++unknownChars;
            if ((code & 0xFFFF) != 0)
                s = QString(QChar(ushort(code & 0xFFFF)));
        }
        if (!s.isEmpty()) {
            // A font may map one code to several units, such as the two letters of a ligature. The
            // joined text then grows longer than the lists, while charUnicodes keeps the first
            // unit only.
            text += s;
            charTexts << s;
            charUnicodes << s.at(0).unicode();
        } else {
            // The placeholder keeps the lists at equal length when neither the font nor the code
            // gives a text.
            text += QLatin1Char('?');
            charTexts << QStringLiteral("?");
            charUnicodes << 63;
        }
    }
    if (text.isEmpty())
        charBoxes.clear();
    // The object gets its own matrix, positions and bounds back; the collected boxes stay those of
    // the combined matrix.
    if (matrix) {
        textObject->SetTextMatrix(saved);
        Recalc();
        UpdateBounds();
    }
}

QVector<QRectF> PdfShapeText::GetCharRects(const CFX_Matrix* matrix, bool glyphBoxes) {
    CollectChars(matrix, glyphBoxes);
    return charBoxes;
}

// Returns the boxes of the last collection, whatever matrix and box kind it used; a plain
// collection runs only when there are none.
QVector<QRectF> PdfShapeText::GetCharRectsCached() {
    if (charBoxes.isEmpty())
        CollectChars(nullptr, false);
    return charBoxes;
}

// Finds the width of a space in three steps: the font's own space, a share of a known glyph's
// width, then a fixed guess. A positive result is kept until spaceWidth is reset, which a new
// object or font does.
void PdfShapeText::EstimateSpaceWidth(double xUnit, double sizeFactor) {
    if (spaceWidth > 0)
        return;
    CPDF_Font* font = GetFont();
    if (font) {
        const uint32_t space = font->CharCodeFromUnicode(0x20);
        if (space > 0)
            spaceWidth = Width(space) * sizeFactor * xUnit;
        if (spaceWidth > 0)
            return;
        const struct {
            wchar_t ch;
            double factor;
        } candidates[] = {{L'.', 0.8}, {L'-', 0.8}, {L'Q', 0.7}, {L'1', 0.8}, {L'R', 0.7}};
        // The first candidate with a width ends the search. A full stop 278 wide at size 12 and
        // xUnit 1 gives 278 * 0.012 * 0.8, about 2.67.
        for (const auto& candidate : candidates) {
            if (spaceWidth != 0)
                break;
            const uint32_t code = font->CharCodeFromUnicode(candidate.ch);
            if (code > 0)
                spaceWidth = Width(code) * sizeFactor * xUnit * candidate.factor;
        }
    }
    if (spaceWidth != 0)
        return;
    // Half the font size: 6 at size 12. A glyph 222 wide would lower it to about 2.66 below.
    spaceWidth = 500 * sizeFactor * xUnit;
    // The narrowest glyph of the object bounds the guess; glyphs without outline widths do not.
    CFX_Font* program = font ? font->GetFont() : nullptr;
    if (!program || !program->GetFace())
        return;
    for (int item = 0; item < textObject->CountItems(); ++item) {
        const uint32_t code = textObject->GetItemCode(item);
        if (code == CPDF_TextObject::kKerningCode)
            continue;
        const int glyphWidth = program->GetGlyphWidth(font->GlyphFromCharCode(code));
        if (glyphWidth > 0)
            spaceWidth = std::min(spaceWidth, glyphWidth * sizeFactor * xUnit);
    }
}

// Splits the items into the four parallel arrays that the engine call takes. Without relayout the
// bounds and character lists stay as they were, and the caller has to refresh them when it needs
// them.
void PdfShapeText::SetCharItems(QVector<CharItem> items, bool relayout) {
    if (!textObject)
        return;
    const int n = items.size();
    std::vector<uint32_t> codes(static_cast<size_t>(n), 0), unicodes(static_cast<size_t>(n), 0);
    std::vector<float> xs(size_t(n), 0), ys(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        codes[size_t(i)] = items[i].code;
        ys[size_t(i)] = items[i].y;
        unicodes[size_t(i)] = items[i].unicode;
        // The engine takes each character's own origin (the first at 0).
        xs[size_t(i)] = i > 0 ? items[i].x : 0;
    }
    textObject->SetEditedChars(n, codes.data(), xs.data(), ys.data(), unicodes.data());
    if (relayout) {
        Recalc();
        UpdateBounds();
        CollectChars(nullptr, false);
    }
}

// Computes new origins from the collected lists and hands them to the engine, so a collection that
// fits the object must come first. lineScale multiplies the line offsets, and 0 keeps them.
// Without a font nothing changes.
void PdfShapeText::ReflowChars(double lineScale) {
    CPDF_Font* font = GetFont();
    if (!textObject || !font)
        return;
    // One Unicode unit per character, aligned with the codes (the joined text may hold more
    // units than characters).
    const int n = std::min(charCodes.size(), charUnicodes.size());
    std::vector<uint32_t> codes(static_cast<size_t>(n), 0), unicodes(static_cast<size_t>(n), 0);
    std::vector<float> xs(size_t(n), 0), ys(size_t(n), 0);
    const CFX_Matrix m = TextMatrix();
    const double xUnit = std::fabs(m.GetXUnit());
    const double yUnit = std::fabs(m.GetYUnit());
    const CPDF_TextStateData* state = textObject->m_TextState.GetObject();
    const double size = FontSize();
    const double wordSpacing = state ? state->m_WordSpace : 0;
    const double charSpacing = state ? state->m_CharSpace : 0;
    double pen = 0, lineY = 0;
    for (int i = 0; i < n; ++i) {
        const double y = yUnit * charY[i];
        // A changed y starts a new line at pen 0. This relies on the characters of one line
        // sharing exactly the same y.
        if (y != lineY) {
            lineY = y;
            pen = 0;
        }
        ys[size_t(i)] = float(lineScale != 0 ? y * lineScale : y);
        uint32_t u = charUnicodes[i];
        unicodes[size_t(i)] = u;
        codes[size_t(i)] = font->CharCodeFromUnicode(wchar_t(u));
        // A character whose text the font cannot look up keeps the code it was shown with: the
        // codes were collected in this font, and a blank would lose the character.
        if (codes[size_t(i)] == 0 && i < charCodes.size() && charCodes[i] != 0)
            codes[size_t(i)] = charCodes[i];
        xs[size_t(i)] = float(pen);
        double advance;
        if (codes[size_t(i)] != 0) {
            // At size 12 and xUnit 1 a space 250 wide advances 3; word spacing 2 and character
            // spacing 0.5 make it 5.5. Word spacing goes to spaces alone.
            advance = Width(codes[size_t(i)]) * xUnit * size / 1000 + (u == 32 ? wordSpacing : 0);
        } else {
            // A character the font cannot encode stands as a blank of the object's space width.
            unicodes[size_t(i)] = 32;
            advance = spaceWidth + wordSpacing;
        }
        advance += charSpacing;
        pen += advance;
        // Replaces the first character's advance. MergeIntoFirstText sets it when a leading space
        // has to span the indent of the first line, whatever the space glyph's width.
        if (i == 0 && firstAdvance > 0)
            pen = firstAdvance;
    }
    textObject->SetEditedChars(n, codes.data(), xs.data(), ys.data(), unicodes.data());
    Recalc();
    UpdateBounds();
    // The lists still describe the old layout until this collection.
    CollectChars(nullptr, false);
}

// Makes word gaps explicit before a font change. Text that has a space is left alone; otherwise
// control characters become spaces, and only if there are none are gaps measured. Works on the
// collected lists.
void PdfShapeText::InsertMissingSpaces() {
    if (text.contains(QLatin1Char(' ')))
        return;
    bool changed = false;
    for (int i = 0; i < charUnicodes.size(); ++i) {
        if (charUnicodes[i] <= 32) {
            charUnicodes[i] = 32;
            if (i < text.size())
                text[i] = QLatin1Char(' ');
            changed = true;
        }
    }
    if (changed)
        return;
    CPDF_Font* font = GetFont();
    const uint32_t space = font ? font->CharCodeFromUnicode(0x20) : 0;
    const double xUnit = std::fabs(TextMatrix().GetXUnit());
    if (xUnit == 0)
        return;
    bool inserted = false;
    for (int i = 1; i < charCodes.size(); ++i) {
        // Origins are in text units and box widths in view units, hence the division. With origins
        // 0 and 10, a box of 6, xUnit 1 and a space width of 3, the gap of 4 exceeds 2.7 and a
        // space goes in.
        const double gap = (charX[i] - charX[i - 1]) - charBoxes.value(i - 1).width() / xUnit;
        if (gap > spaceWidth - 0.3) {
            text.insert(i, QLatin1Char(' '));
            charTexts.insert(i, QStringLiteral(" "));
            // The space shares the origin of the character after it for now; the reflow in SetFont
            // spreads them.
            charX.insert(i, charX[i]);
            charY.insert(i, charY[i]);
            charBoxes.insert(i, charBoxes.value(i));
            charCodes.insert(i, space);
            charUnicodes.insert(i, 32);
            inserted = true;
            ++i;  // continue after the character that moved right
        }
    }
    if (!inserted)
        return;
    QVector<CharItem> items;
    items.reserve(charCodes.size());
    for (int i = 0; i < charCodes.size(); ++i)
        items << CharItem{charX[i], charY[i], charCodes[i], charUnicodes[i]};
    // No new collection, since the lists already hold the spaces and SetFont reflows from them
    // next.
    SetCharItems(items, false);
}

bool PdfShapeText::SetFont(CPDF_Font* font, QString* reason) {
    if (!textObject || !font) {
        if (reason)
            *reason = QCoreApplication::translate("PdfShapeText", "No font was given.");
        return false;
    }
    CollectChars(nullptr, false);
    // Re-laying writes each character in the new font's code for its text: a character whose
    // text is unknown, or which the font cannot encode, would be lost.
    QString missing;
    if (unknownChars > 0)
        missing = QCoreApplication::translate("PdfShapeText", "characters without known text");
    // Stops at the first character that fails. A text of several units fails too, because one code
    // has to stand for each character; units up to 32 are looked up as a space.
    for (int i = 0; missing.isEmpty() && i < charTexts.size(); ++i) {
        const QString& s = charTexts[i];
        const ushort u = s.size() == 1 ? s.at(0).unicode() : 0;
        if (s.size() != 1 || font->CharCodeFromUnicode(wchar_t(u <= 32 ? 32 : u)) == 0)
            missing = s;
    }
    // InsertMissingSpaces may add a space between two characters, so the font must have one even
    // when the text does not.
    if (missing.isEmpty() && charCodes.size() > 1 && font->CharCodeFromUnicode(0x20) == 0)
        missing = QStringLiteral(" ");
    if (!missing.isEmpty()) {
        if (reason)
            *reason = QCoreApplication::translate("PdfShapeText", "The font cannot show \"%1\"; the text keeps its font.")
                          .arg(missing);
        return false;
    }
    // Must run while the old font is still set: gaps are judged by its glyph widths and space
    // width.
    InsertMissingSpaces();
    // Font, dictionary and widths have to belong together, as the reflow measures with them right
    // after.
    CPDF_TextStateData* state = textObject->m_TextState.GetModify();
    state->m_pFont = font;
    state->m_pFontDict = font->GetFontDict();
    state->m_FontName = CFX_ByteString();
    state->m_pWidths = font->GetFontDict() ? CPDF_FontWidths::Load(font->GetFontDict()) : nullptr;
    spaceWidth = 0;
    ReflowChars(0);
    CollectChars(nullptr, false);
    return true;
}

// Scales the line offsets by (h + delta) / h: at a yUnit of 1 and size 12, h is 6.5, and a delta
// of 1.3 gives 1.2. A delta of exactly -h gives 0, which the reflow reads as no scaling.
void PdfShapeText::ChangeLineHeight(double delta) {
    if (!IsEdited())
        return;
    const double h = (std::fabs(TextMatrix().GetYUnit()) + FontSize()) * 0.5;
    if (h == 0)
        return;
    CollectChars(nullptr, false);
    ReflowChars((h + delta) / h);
    UpdateBounds();
}

// Prefers the names in the loaded face and leaves out the style "Regular", so a family Sans in
// style Bold reads "Sans Bold". Without a face or a name in it, the name in the PDF is used.
QString PdfShapeText::GetFontDisplayName() const {
    CPDF_Font* font = GetFont();
    FT_Face face = font ? font->GetFace() : nullptr;
    if (face) {
        QString name = face->family_name ? QString::fromUtf8(face->family_name) : QString();
        const QString style = face->style_name ? QString::fromUtf8(face->style_name) : QString();
        if (!style.isEmpty() && style != QLatin1String("Regular"))
            name += QLatin1Char(' ') + style;
        if (!name.isEmpty())
            return name;
    }
    return GetPdfFontName();
}

QString PdfShapeText::GetPdfFontName() const {
    CPDF_Font* font = GetFont();
    if (!font)
        return QString();
    const CFX_ByteString& name = font->GetFontName().IsEmpty() ? font->GetBaseFont() : font->GetFontName();
    return QString::fromUtf8(name.c_str(), name.GetLength());
}

QString PdfShapeText::GetFontTypeName() const {
    CPDF_Font* font = GetFont();
    switch (font ? font->GetFontType() : 0) {
    case 1:
        return QStringLiteral("Type1");
    case 2:
        return QStringLiteral("TrueType");
    case 3:
        return QStringLiteral("Type3");
    case 4:
        return QStringLiteral("Type0");
    default:
        return QString();
    }
}

// Type3 glyphs are drawn by content streams inside the PDF, so such a font needs no embedded font
// program.
bool PdfShapeText::IsFontEmbeddedOrType3() const {
    CPDF_Font* font = GetFont();
    return font && (font->IsType3Font() || font->IsEmbedded());
}

bool PdfShapeText::IsBold() const {
    CPDF_Font* font = GetFont();
    FT_Face face = font ? font->GetFace() : nullptr;
    return face && (face->style_flags & FT_STYLE_FLAG_BOLD);
}

bool PdfShapeText::IsItalic() const {
    CPDF_Font* font = GetFont();
    FT_Face face = font ? font->GetFace() : nullptr;
    if (!face)
        return false;
    // The style name is searched as well, so a face named italic counts even when its flag is not
    // set.
    return (face->style_flags & FT_STYLE_FLAG_ITALIC) ||
           (face->style_name && QString::fromUtf8(face->style_name).toLower().contains(QLatin1String("italic")));
}

FX_DWORD PdfShapeText::GetFontObjNum() const {
    CPDF_Font* font = GetFont();
    return font ? font->GetFontDictObjNum() : 0;
}
