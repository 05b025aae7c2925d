/*
 * Supplies the copying, transforming and bounds logic of the text, path, image, shading and form
 * objects, on top of a common base of graphics states and four bounds. Clone makes an empty object
 * of the same type and calls CopyFrom, which copies the base part and then hands over to the
 * type's CopyData. Transform updates the placement matrix and the clip path, after which
 * CalcBoundingBox derives the bounds again. Text is kept as parallel arrays with one entry per
 * item, an item being either a character code or a kKerningCode marker that carries a kerning
 * number. m_CharPos holds the pen position after an item, whereas m_VertOffsets holds the item's
 * own origin and may be empty.
 */
#include "engine/page/cpdf_pageobject.h"

#include <cmath>

#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_fontwidths.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_objects.h"

// ---- Base -------------------------------------------------------------------------------------

CPDF_PageObject::~CPDF_PageObject() = default;

// Clip path and content marks start as null, meaning none, while the other states get an object of
// their own to write to.
void CPDF_PageObject::DefaultStates() {
    m_ClipPath.SetNull();
    m_ColorState.New()->SetDefault();
    m_GraphState.New();
    m_GeneralState.New();
    m_TextState.New();
    m_ContentMark.SetNull();
}

void CPDF_PageObject::CopyStates(const CPDF_PageObject& other) {
    m_ClipPath = other.m_ClipPath;
    m_ColorState = other.m_ColorState;
    m_GraphState = other.m_GraphState;
    m_GeneralState = other.m_GeneralState;
    m_TextState = other.m_TextState;
    m_ContentMark = other.m_ContentMark;
}

void CPDF_PageObject::CopyBase(const CPDF_PageObject& other) {
    CopyStates(other);
    m_Left = other.m_Left;
    m_Right = other.m_Right;
    m_Bottom = other.m_Bottom;
    m_Top = other.m_Top;
}

// The type comparison is what makes the unchecked static_cast in each CopyData valid, so CopyData
// should be reached through here. Null, the object itself or another type returns false and
// changes nothing. The bounds come over in CopyBase, so no CopyData has to recompute them.
bool CPDF_PageObject::CopyFrom(const CPDF_PageObject* other) {
    if (!other || other == this || other->GetType() != GetType())
        return false;
    CopyBase(*other);
    CopyData(other);
    return true;
}

// A null clip path means the object is unclipped, so there is nothing to move.
void CPDF_PageObject::TransformClipPath(const CFX_Matrix& matrix) {
    if (!m_ClipPath.IsNull())
        m_ClipPath.Transform(matrix);
}

// ---- Text -------------------------------------------------------------------------------------

CPDF_TextObject::CPDF_TextObject() = default;
CPDF_TextObject::~CPDF_TextObject() = default;

std::unique_ptr<CPDF_PageObject> CPDF_TextObject::Clone() const {
    auto obj = std::make_unique<CPDF_TextObject>();
    obj->CopyFrom(this);
    return obj;
}

// All the item arrays are copied together because they are indexed by the same item number.
// m_bEdited goes with them, otherwise the copy's next RecalcPositions would replace edited
// positions with ones computed from widths.
void CPDF_TextObject::CopyData(const CPDF_PageObject* other) {
    const auto* src = static_cast<const CPDF_TextObject*>(other);
    m_CharCodes = src->m_CharCodes;
    m_CharPos = src->m_CharPos;
    m_Kernings = src->m_Kernings;
    m_VertOffsets = src->m_VertOffsets;
    m_CharUnicodes = src->m_CharUnicodes;
    m_bEdited = src->m_bEdited;
    m_bPerCharPlacement = src->m_bPerCharPlacement;
    m_PosX = src->m_PosX;
    m_PosY = src->m_PosY;
}

// Kerning markers are items but not characters: for the items A, marker, B this gives 2 while
// CountItems gives 3.
int CPDF_TextObject::CountChars() const {
    int n = 0;
    for (uint32_t code : m_CharCodes)
        if (code != kKerningCode)
            ++n;
    return n;
}

float CPDF_TextObject::GetKerning(int item) const {
    return item >= 0 && item < int(m_Kernings.size()) ? m_Kernings[item] : 0;
}

// The index counts items, markers included. The x origin is the pen position stored by the item
// before, and item 0 starts at 0. A bad index leaves info at its defaults.
void CPDF_TextObject::GetItemInfo(int index, CPDF_TextObjectItem* info) const {
    if (!info)
        return;
    *info = CPDF_TextObjectItem();
    if (index < 0 || index >= CountItems())
        return;
    info->m_CharCode = m_CharCodes[index];
    info->m_OriginX = index > 0 ? GetItemPos(index - 1) : 0;
    info->m_OriginY = index > 0 && index < int(m_VertOffsets.size()) ? m_VertOffsets[index] : 0;
}

// Here the index counts characters only and is turned into an item index by skipping markers: with
// the items A, marker, B, index 1 becomes item 2. An index that matches no character ends in the
// call with -1, which sets the outputs to zero.
void CPDF_TextObject::GetCharInfo(int index,
                                  uint32_t* code,
                                  float* kerning,
                                  uint32_t* unicode,
                                  float* x,
                                  float* y) const {
    int seen = -1;
    for (int i = 0; i < CountItems(); ++i) {
        if (m_CharCodes[i] == kKerningCode)
            continue;
        if (++seen != index)
            continue;
        GetItemCharInfo(i, code, kerning, unicode, x, y);
        return;
    }
    GetItemCharInfo(-1, code, kerning, unicode, x, y);
}

// Takes an item index, not a character index. Any output pointer may be null. A marker or an index
// out of range zeroes the outputs, so callers never read stale values.
void CPDF_TextObject::GetItemCharInfo(int i, uint32_t* code, float* kerning, uint32_t* unicode, float* x,
                                      float* y) const {
    if (i >= 0 && i < CountItems() && m_CharCodes[i] != kKerningCode) {
        if (code)
            *code = m_CharCodes[i];
        // A character's kerning is the number in the marker directly after it, and 0 when another
        // character or the end follows.
        if (kerning)
            *kerning = (i + 1 < CountItems() && m_CharCodes[i + 1] == kKerningCode) ? GetKerning(i + 1) : 0;
        if (unicode)
            *unicode = GetCharUnicode(i) & 0xFFFF;
        if (x)
            *x = i > 0 ? GetItemPos(i - 1) : 0;
        if (y)
            *y = i > 0 && i < int(m_VertOffsets.size()) ? m_VertOffsets[i] : 0;
        return;
    }
    if (code)
        *code = 0;
    if (kerning)
        *kerning = 0;
    if (unicode)
        *unicode = 0;
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}

// The text state stores its four numbers in the order a, c, b, d, so the middle two are swapped on
// the way to a CFX_Matrix. SetTextMatrix and Transform write the same order, and all three must
// change together. The translation is not in the state but in m_PosX and m_PosY.
CFX_Matrix CPDF_TextObject::GetTextMatrix() const {
    const float* m = m_TextState.GetMatrix();
    if (!m)
        return CFX_Matrix(1, 0, 0, 1, m_PosX, m_PosY);
    return CFX_Matrix(m[0], m[2], m[1], m[3], m_PosX, m_PosY);
}

void CPDF_TextObject::SetTextMatrix(const CFX_Matrix& matrix) {
    float* m = m_TextState.GetModify()->m_Matrix;
    m[0] = matrix.a;
    m[1] = matrix.c;
    m[2] = matrix.b;
    m[3] = matrix.d;
    m_PosX = matrix.e;
    m_PosY = matrix.f;
    CalcBoundingBox();
}

// A move is a pure translation, so the bounds are shifted by the same amount instead of being
// rebuilt from the glyphs: going from x 10 to x 15 adds 5 to left and right. The clip path stays
// where it was, unlike in Transform.
void CPDF_TextObject::SetPosition(float x, float y) {
    float dx = x - m_PosX, dy = y - m_PosY;
    m_PosX = x;
    m_PosY = y;
    m_Left += dx;
    m_Right += dx;
    m_Bottom += dy;
    m_Top += dy;
}

// The position takes part as the e and f of the combined matrix, so scaling or rotating also moves
// the origin of the text.
void CPDF_TextObject::Transform(const CFX_Matrix& matrix) {
    CFX_Matrix tm = GetTextMatrix();
    tm.Concat(matrix);
    float* m = m_TextState.GetModify()->m_Matrix;
    m[0] = tm.a;
    m[1] = tm.c;
    m[2] = tm.b;
    m[3] = tm.d;
    m_PosX = tm.e;
    m_PosY = tm.f;
    TransformClipPath(matrix);
    CalcBoundingBox();
}

// Width in thousandths of the font size. The font takes precedence over the bare width table, and
// with neither the width is 0, so characters then advance by spacing alone.
float CPDF_TextObject::GetCharWidth(uint32_t code) const {
    const CPDF_TextStateData* ts = m_TextState.GetObject();
    if (!ts)
        return 0;
    if (ts->m_pFont)
        return ts->m_pFont->GetCharWidthFloat(code);
    return ts->m_pWidths ? ts->m_pWidths->GetWidth(code) : 0;
}

// Takes ready-made items and brings the arrays to the length of codes: missing positions repeat
// the last one given, missing kernings become 0, and surplus entries are cut. The bounds are not
// touched, so the caller has to run CalcBoundingBox or RecalcPositionData; the latter also
// replaces the given positions with ones computed from widths.
void CPDF_TextObject::SetItems(std::vector<uint32_t> codes,
                               std::vector<float> positions,
                               std::vector<float> kernings) {
    m_CharCodes = std::move(codes);
    m_CharPos = std::move(positions);
    m_Kernings = std::move(kernings);
    m_CharPos.resize(m_CharCodes.size(), m_CharPos.empty() ? 0 : m_CharPos.back());
    m_Kernings.resize(m_CharCodes.size(), 0);
    m_VertOffsets.clear();
    m_CharUnicodes.clear();
    m_bEdited = false;
}

// The positions are origins, shifted by one on storing. With origins 0 and 6, size 10 and a last
// width of 500, m_CharPos becomes 6 and 11. A count of zero or less empties the text. The font and
// size must be set beforehand, since the last entry depends on them.
void CPDF_TextObject::SetText(int n, const uint32_t* codes, const float* positions) {
    m_CharCodes.assign(codes, codes + std::max(n, 0));
    m_CharPos.assign(m_CharCodes.size(), 0);
    // positions[i] is the origin of character i; the stored value after item i is the origin
    // of the next one.
    for (int i = 0; i + 1 < n; ++i)
        m_CharPos[i] = positions[i + 1];
    if (n > 0)
        m_CharPos[n - 1] = positions[n - 1] + GetCharWidth(codes[n - 1]) * m_TextState.GetFontSize() / 1000;
    m_Kernings.assign(m_CharCodes.size(), 0);
    m_VertOffsets.clear();
    m_CharUnicodes.clear();
    CalcBoundingBox();
}

// Joins the segments with one marker between neighbours, so kernings needs one value fewer than
// there are segments. Segments AB and C with kerning 120 give the items A, B, marker, C and the
// kernings 0, 0, 120, 0. A null kernings still inserts the markers, with 0.
void CPDF_TextObject::SetSegments(const CFX_ByteString* segments, const float* kernings, int nSegments) {
    m_CharCodes.clear();
    m_Kernings.clear();
    const CPDF_TextStateData* ts = m_TextState.GetObject();
    std::vector<uint32_t> codes;
    for (int i = 0; i < nSegments; ++i) {
        if (ts && ts->m_pWidths)
            ts->m_pWidths->SplitCodes(segments[i], codes);
        else
            CPDF_FontWidths().SplitCodes(segments[i], codes);
        for (uint32_t c : codes) {
            m_CharCodes.push_back(c);
            m_Kernings.push_back(0);
        }
        if (i + 1 < nSegments) {
            m_CharCodes.push_back(kKerningCode);
            m_Kernings.push_back(kernings ? kernings[i] : 0);
        }
    }
    m_CharPos.assign(m_CharCodes.size(), 0);
    m_VertOffsets.clear();
    m_CharUnicodes.clear();
    // Must be cleared before the recalculation, because RecalcPositions does nothing for edited
    // text and the positions would stay at the zeros assigned above.
    m_bEdited = false;
    RecalcPositionData();
}

bool CPDF_TextObject::IsVertWriting() const {
    const CPDF_TextStateData* ts = m_TextState.GetObject();
    if (!ts)
        return false;
    if (ts->m_pFont)
        return ts->m_pFont->IsVertWriting();
    return ts->m_pWidths && ts->m_pWidths->IsVertical();
}

// Without a font the advance is one font size downwards: size 10 gives -10, and a character
// spacing of 2 makes it -8. Word spacing is added only when a font confirms that code 32 is a
// single byte.
float CPDF_TextObject::VertAdvance(uint32_t code) const {
    const CPDF_TextStateData* ts = m_TextState.GetObject();
    float size = ts ? ts->m_FontSize : 1;
    float w1y = ts && ts->m_pFont ? static_cast<float>(ts->m_pFont->GetCharVertWidth(code)) : -1000.0f;
    // Spacing is added to the vertical displacement: positive values bring characters closer,
    // since the advance is negative.
    float advance = w1y * size / 1000 + (ts ? ts->m_CharSpace : 0);
    if (code == 32 && ts && ts->m_pFont && ts->m_pFont->GetCharSize(code) == 1)
        advance += ts->m_WordSpace;
    return advance;
}

// Lays the items out from widths, kernings and spacing. At size 12 with character spacing 1, a
// character of width 500 moves x by 500 * 12 / 1000 + 1 = 7, and a kerning of 100 after it moves x
// back by 1.2 to 5.8. Positions are in text space, before the text matrix, and start at 0.
void CPDF_TextObject::CalcPositionsFromWidths() {
    const CPDF_TextStateData* ts = m_TextState.GetObject();
    float size = ts ? ts->m_FontSize : 1;
    float charSpace = ts ? ts->m_CharSpace : 0;
    float wordSpace = ts ? ts->m_WordSpace : 0;
    bool composite = ts && ts->m_pWidths && ts->m_pWidths->IsComposite();
    m_CharPos.resize(m_CharCodes.size());
    m_Kernings.resize(m_CharCodes.size(), 0);
    if (IsVertWriting()) {
        // Origins go down the page; kerning numbers move the next character down as well.
        m_VertOffsets.assign(m_CharCodes.size(), 0);
        float y = 0;
        for (size_t i = 0; i < m_CharCodes.size(); ++i) {
            // In vertical writing the x positions stay 0 and the offset is recorded before the
            // advance is added, so it is the item's own origin and not the pen after it.
            m_CharPos[i] = 0;
            m_VertOffsets[i] = y;
            if (m_CharCodes[i] == kKerningCode)
                y -= m_Kernings[i] * size / 1000;
            else
                y += VertAdvance(m_CharCodes[i]);
        }
        return;
    }
    float x = 0;
    for (size_t i = 0; i < m_CharCodes.size(); ++i) {
        uint32_t code = m_CharCodes[i];
        if (code == kKerningCode) {
            x -= m_Kernings[i] * size / 1000;
        } else {
            x += GetCharWidth(code) * size / 1000 + charSpace;
            // Word spacing belongs to the one-byte code 32 only; in a multi-byte code the same
            // value is a different character. Without a font, a width table that is not composite
            // counts as single-byte.
            bool singleByte = ts && ts->m_pFont ? ts->m_pFont->GetCharSize(code) == 1 : !composite;
            if (code == 32 && singleByte)
                x += wordSpace;
        }
        m_CharPos[i] = x;
    }
}

// Horizontally the last stored position already is the pen after the text. Vertically the last
// offset is where the last item begins, so that item's own step is added: two characters of -10
// have offsets 0 and -10, and the result is -20.
float CPDF_TextObject::GetTextAdvance() const {
    if (m_CharCodes.empty())
        return 0;
    if (!IsVertWriting())
        return GetItemPos(CountItems() - 1);
    const CPDF_TextStateData* ts = m_TextState.GetObject();
    float size = ts ? ts->m_FontSize : 1;
    int last = CountItems() - 1;
    float y = last < int(m_VertOffsets.size()) ? m_VertOffsets[last] : 0;
    if (m_CharCodes[last] == kKerningCode)
        return y - GetKerning(last) * size / 1000;
    return y + VertAdvance(m_CharCodes[last]);
}

void CPDF_TextObject::RecalcPositionData() {
    RecalcPositions();
    CalcBoundingBox();
}

// Edited text keeps the positions it was given; computing them from widths would undo the
// placement of single characters.
void CPDF_TextObject::RecalcPositions() {
    if (!m_bEdited)
        CalcPositionsFromWidths();
}

// Box of one item in text space, before the text matrix. The item must be a valid index and not a
// marker, since it is neither checked nor skipped here; the callers do that. At size 10, a blank
// glyph of width 500 with the default ascent and descent gives 0 to 5 across and -2 to 8 up, then
// shifted to the item's origin.
CFX_FloatRect CPDF_TextObject::ItemBox(int item) const {
    const CPDF_TextStateData* ts = m_TextState.GetObject();
    float scale = (ts ? ts->m_FontSize : 1) / 1000;
    uint32_t code = m_CharCodes[item];
    CPDF_Font* font = ts ? ts->m_pFont : nullptr;
    float w = GetCharWidth(code);
    CFX_FloatRect r;
    FX_RECT glyph = font ? font->GetCharBBox(code) : FX_RECT();
    if (glyph.right > glyph.left && glyph.top > glyph.bottom) {
        r = CFX_FloatRect(glyph.left * scale, glyph.bottom * scale, glyph.right * scale, glyph.top * scale);
    } else {
        // No outline (blank glyphs, fonts without a program): the advance by the font's
        // ascent and descent.
        float ascent = 800, descent = -200;
        if (ts && ts->m_pWidths) {
            ascent = ts->m_pWidths->GetAscent();
            descent = ts->m_pWidths->GetDescent();
        } else if (font && font->GetTypeAscent() > font->GetTypeDescent()) {
            ascent = static_cast<float>(font->GetTypeAscent());
            descent = static_cast<float>(font->GetTypeDescent());
        }
        r = CFX_FloatRect(std::min(0.0f, w * scale), descent * scale, std::max(0.0f, w * scale),
                          ascent * scale);
    }
    float x0 = item > 0 ? GetItemPos(item - 1) : 0;
    float y0 = item > 0 && item < int(m_VertOffsets.size()) ? m_VertOffsets[item] : 0;
    // The values set here serve when there is no font to ask: at size 10 a width of 1000 moves the
    // box left by 5 and down by 8.8.
    if (IsVertWriting()) {
        // The glyph hangs from its vertical origin by the position vector.
        int vx = static_cast<int>(w / 2), vy = 880;
        if (font)
            font->GetCharVertOrigin(code, vx, vy);
        x0 -= vx * scale;
        y0 -= vy * scale;
    }
    r.left += x0;
    r.right += x0;
    r.bottom += y0;
    r.top += y0;
    // A negative font size turns the scaled box upside down, so its edges are put back in order
    // before it is united with others.
    r.Normalize();
    return r;
}

CFX_FloatRect CPDF_TextObject::GetItemBox(int item) const {
    if (item < 0 || item >= CountItems() || m_CharCodes[item] == kKerningCode)
        return CFX_FloatRect();
    return GetTextMatrix().TransformRect(ItemBox(item));
}

CFX_FloatRect CPDF_TextObject::GetCharBox(int index) const {
    int seen = -1;
    for (int i = 0; i < CountItems(); ++i) {
        // The marker test has to come first: it short-circuits the increment, so seen counts
        // characters only.
        if (m_CharCodes[i] == kKerningCode || ++seen != index)
            continue;
        return GetTextMatrix().TransformRect(ItemBox(i));
    }
    return CFX_FloatRect();
}

// Unites the boxes in text space and transforms the result once, so for rotated text the bounds
// can be larger than the glyphs strictly need. Text without characters collapses to a point at its
// position.
void CPDF_TextObject::CalcBoundingBox() {
    CFX_FloatRect box;
    bool started = false;
    for (int i = 0; i < CountItems(); ++i) {
        if (m_CharCodes[i] == kKerningCode)
            continue;
        CFX_FloatRect r = ItemBox(i);
        // The first box replaces the initial one instead of being united with it, which would pull
        // the text origin into the bounds.
        if (!started) {
            box = r;
            started = true;
        } else {
            box.Union(r);
        }
    }
    if (!started)
        box = CFX_FloatRect(0, 0, 0, 0);
    CFX_Matrix tm = GetTextMatrix();
    box = tm.TransformRect(box);
    m_Left = box.left;
    m_Right = box.right;
    m_Bottom = box.bottom;
    m_Top = box.top;
}

// Places each character by itself and marks the text as edited, so that RecalcPositions leaves the
// placement alone. The text matrix, font and size must be set first. Item 0 is read back with
// origin 0, so the object's position must already be that of the first character, and xs are
// distances from it. No characters or null codes leave an empty text with point bounds.
void CPDF_TextObject::SetEditedChars(int n,
                                     const uint32_t* codes,
                                     const float* xs,
                                     const float* ys,
                                     const uint32_t* unicodes) {
    m_bEdited = true;
    m_bPerCharPlacement = true;
    m_CharCodes.clear();
    m_CharPos.clear();
    m_Kernings.clear();
    m_VertOffsets.clear();
    m_CharUnicodes.clear();
    if (n <= 0 || !codes) {
        CalcBoundingBox();
        return;
    }
    // The given offsets include the scale of the text matrix, while stored positions do not, so
    // they are divided by its unit lengths. With an x unit of 2, xs of 0 and 12, size 10 and a
    // last width of 500, the stored positions are 6 and 6 + 5 = 11. A zero unit is replaced by 1
    // to avoid dividing by zero.
    CFX_Matrix tm = GetTextMatrix();
    float xUnit = std::fabs(tm.GetXUnit());
    float yUnit = std::fabs(tm.GetYUnit());
    if (xUnit == 0)
        xUnit = 1;
    if (yUnit == 0)
        yUnit = 1;
    for (int i = 0; i < n; ++i) {
        float y = ys ? ys[i] / yUnit : 0;
        uint32_t u = unicodes ? unicodes[i] : 0;
        // The pair's stored position is where the next pair starts.
        float next = (i + 1 < n && xs) ? xs[i + 1] / xUnit : (xs ? xs[i] / xUnit : 0);
        if (i == n - 1)
            next = (xs ? xs[i] / xUnit : 0) + GetCharWidth(codes[i]) * m_TextState.GetFontSize() / 1000;
        m_CharCodes.push_back(codes[i]);
        m_CharPos.push_back(next);
        m_Kernings.push_back(0);
        m_VertOffsets.push_back(y);
        m_CharUnicodes.push_back(u);
        // Each character is paired with a marker of kerning 0, so n characters take 2n items. The
        // marker repeats the character's position, because the next character reads its origin
        // from the item just before it.
        m_CharCodes.push_back(kKerningCode);
        m_CharPos.push_back(next);
        m_Kernings.push_back(0);
        m_VertOffsets.push_back(y);
        m_CharUnicodes.push_back(u);
    }
    CalcBoundingBox();
}

// Moves the edge that lies in the direction of further lines by the last vertical offset. Offsets
// of lines below are negative: -24 at y unit 1 lowers the bottom by 24 for rotation 0, and pushes
// the right edge out by 24 for rotation 1. Each call moves the edge again.
void CPDF_TextObject::ExtendBoundsForLines(int rotation) {
    if (m_VertOffsets.empty())
        return;
    float d = m_VertOffsets.back() * std::fabs(GetTextMatrix().GetYUnit());
    // Brings any number of quarter turns into 0 to 3, negative ones included: -1 becomes 3.
    switch (((rotation % 4) + 4) % 4) {
        case 0:
            m_Bottom += d;
            break;
        case 1:
            m_Right -= d;
            break;
        case 2:
            m_Top -= d;
            break;
        case 3:
            m_Left += d;
            break;
    }
}

// ---- Path -------------------------------------------------------------------------------------

CPDF_PathObject::CPDF_PathObject() = default;
CPDF_PathObject::~CPDF_PathObject() = default;

std::unique_ptr<CPDF_PageObject> CPDF_PathObject::Clone() const {
    auto obj = std::make_unique<CPDF_PathObject>();
    obj->CopyFrom(this);
    return obj;
}

void CPDF_PathObject::CopyData(const CPDF_PageObject* other) {
    const auto* src = static_cast<const CPDF_PathObject*>(other);
    m_Path = src->m_Path;
    m_FillType = src->m_FillType;
    m_bStroke = src->m_bStroke;
    m_Matrix = src->m_Matrix;
}

// The points of the path stay in their own space; only the matrix that places them changes.
void CPDF_PathObject::Transform(const CFX_Matrix& matrix) {
    m_Matrix.Concat(matrix);
    TransformClipPath(matrix);
    CalcBoundingBox();
}

void CPDF_PathObject::CalcBoundingBox() {
    CFX_FloatRect box;
    if (m_Path.GetPointCount() == 0) {
        m_Left = m_Right = m_Bottom = m_Top = 0;
        return;
    }
    // The stroke widens the box before the matrix is applied, so the line width scales along with
    // the path. Without a graph state, width 1 and miter limit 10 are used, the initial values in
    // PDF.
    if (m_bStroke) {
        const CFX_GraphStateData* gs = m_GraphState.GetObject();
        float width = gs ? gs->m_LineWidth : 1;
        float miter = gs ? gs->m_MiterLimit : 10;
        box = m_Path.GetBoundingBox(width, miter);
    } else {
        box = m_Path.GetBoundingBox();
    }
    box = m_Matrix.TransformRect(box);
    m_Left = box.left;
    m_Right = box.right;
    m_Bottom = box.bottom;
    m_Top = box.top;
}

// ---- Image ------------------------------------------------------------------------------------

CPDF_ImageObject::CPDF_ImageObject() = default;
CPDF_ImageObject::~CPDF_ImageObject() = default;

std::unique_ptr<CPDF_PageObject> CPDF_ImageObject::Clone() const {
    auto obj = std::make_unique<CPDF_ImageObject>();
    obj->CopyFrom(this);
    return obj;
}

void CPDF_ImageObject::CopyData(const CPDF_PageObject* other) {
    const auto* src = static_cast<const CPDF_ImageObject*>(other);
    m_Matrix = src->m_Matrix;
    m_pImage = src->m_pImage;
}

void CPDF_ImageObject::Transform(const CFX_Matrix& matrix) {
    m_Matrix.Concat(matrix);
    TransformClipPath(matrix);
    CalcBoundingBox();
}

// An image fills the unit square of its own space, so the matrix alone determines the bounds: 200
// 0 0 100 50 60 gives 50 to 250 across and 60 to 160 up.
void CPDF_ImageObject::CalcBoundingBox() {
    CFX_FloatRect box = m_Matrix.TransformRect(CFX_FloatRect(0, 0, 1, 1));
    m_Left = box.left;
    m_Right = box.right;
    m_Bottom = box.bottom;
    m_Top = box.top;
}

// ---- Shading ----------------------------------------------------------------------------------

CPDF_ShadingObject::CPDF_ShadingObject() = default;
CPDF_ShadingObject::~CPDF_ShadingObject() = default;

std::unique_ptr<CPDF_PageObject> CPDF_ShadingObject::Clone() const {
    auto obj = std::make_unique<CPDF_ShadingObject>();
    obj->CopyFrom(this);
    return obj;
}

void CPDF_ShadingObject::CopyData(const CPDF_PageObject* other) {
    const auto* src = static_cast<const CPDF_ShadingObject*>(other);
    m_pShading = src->m_pShading;
    m_Matrix = src->m_Matrix;
}

void CPDF_ShadingObject::Transform(const CFX_Matrix& matrix) {
    // The clip path must be transformed before the bounds are computed, because a shading takes
    // its bounds from it.
    TransformClipPath(matrix);
    m_Matrix.Concat(matrix);
    CalcBoundingBox();
}

// A shading has no outline of its own and paints whatever its clip lets through, so the clip box
// is the extent, narrowed by the shading's own box if it has one. That box is in shading space and
// goes through m_Matrix first. Without a clip path the previous bounds are kept.
void CPDF_ShadingObject::CalcBoundingBox() {
    if (m_ClipPath.IsNull())
        return;
    CFX_FloatRect box = m_ClipPath.GetClipBox();
    if (m_pShading && m_pShading->HasBBox()) {
        CFX_FloatRect bbox = m_Matrix.TransformRect(m_pShading->GetBBox());
        box.Intersect(bbox);
    }
    m_Left = box.left;
    m_Right = box.right;
    m_Bottom = box.bottom;
    m_Top = box.top;
}

// ---- Form -------------------------------------------------------------------------------------

CPDF_FormObject::CPDF_FormObject() = default;
CPDF_FormObject::~CPDF_FormObject() = default;

std::unique_ptr<CPDF_PageObject> CPDF_FormObject::Clone() const {
    auto obj = std::make_unique<CPDF_FormObject>();
    obj->CopyFrom(this);
    return obj;
}

void CPDF_FormObject::CopyData(const CPDF_PageObject* other) {
    const auto* src = static_cast<const CPDF_FormObject*>(other);
    m_pForm = src->m_pForm;
    m_FormMatrix = src->m_FormMatrix;
    m_bContentChanged = src->m_bContentChanged;
    m_DecorationKind = src->m_DecorationKind;
}

// Only the placement of the form changes; the objects inside it keep their coordinates and are not
// visited.
void CPDF_FormObject::Transform(const CFX_Matrix& matrix) {
    m_FormMatrix.Concat(matrix);
    TransformClipPath(matrix);
    CalcBoundingBox();
}

// The form reports the union of its objects' bounds in form space, which the form matrix then
// carries to the space of the holder. The result depends on what the form holds at that moment, so
// it has to be computed again after its objects change. With no form the bounds stay as they are.
void CPDF_FormObject::CalcBoundingBox() {
    if (!m_pForm)
        return;
    CFX_FloatRect box = m_pForm->CalcBoundingBox();
    box = m_FormMatrix.TransformRect(box);
    m_Left = box.left;
    m_Right = box.right;
    m_Bottom = box.bottom;
    m_Top = box.top;
}

// Follows PieceInfo, then ADBE_CompoundType, then its Private string. A missing step or a string
// other than the ones tested gives kNotDecoration, so ordinary forms need no special handling by
// the caller.
int CPDF_FormObject::DecorationKindOf(const CPDF_Dictionary* formDict) {
    if (!formDict)
        return kNotDecoration;
    const CPDF_Dictionary* piece = formDict->GetDictBy("PieceInfo");
    const CPDF_Dictionary* compound = piece ? piece->GetDictBy("ADBE_CompoundType") : nullptr;
    if (!compound)
        return kNotDecoration;
    CFX_ByteString kind = compound->GetStringBy("Private");
    if (kind == "Header")
        return kHeader;
    if (kind == "Watermark")
        return kWatermark;
    if (kind == "Background")
        return kBackground;
    if (kind == "HTML")
        return kHTML;
    if (kind == "BatesN")
        return kBatesN;
    return kNotDecoration;
}
