/*
 * Builds the appearance streams of form widgets as PDF operators. Generate picks a method by field
 * type; each one takes a Layout from the widget's rectangle and border, most add a TextStyle from
 * its default appearance, and the content goes into a byte buffer that becomes a form XObject
 * referenced from the widget's /AP. Text is painted as filled glyph outlines, while a
 * CPDF_TextLayer collects the same characters and puts its font into the stream's resources. The
 * style must be read before /AP is changed, because the font may be defined in the old appearance.
 * A thread-local font scope lets several widgets share their fonts.
 */
#include "engine/forms/cpdf_appearancegenerator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/fx_textbuf.h"
#include "engine/forms/cpdf_appearancefont.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdf_textlayer.h"
#include "engine/page/cpdf_formxobject.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {

// Used when the /DA size is 0: as the fixed size of list boxes and button captions, and as the
// starting size of multi-line text. Single-line and comb text derive their size from the box
// instead.
constexpr float kDefaultAutoSize = 12.0f;
constexpr float kMinAutoSize = 4.0f;
constexpr int kMaxShownChars = 10000;
// Bounds the wrapping loop. The line in progress is still added after the loop stops, so a result
// can hold 1001 lines.
constexpr int kMaxLines = 1000;
// The Bézier constant of a quarter circle.
constexpr float kArc = 0.5523f;

// Null when the control belongs to no form; the generators then return false before touching the
// widget.
CPDF_Document* DocumentOf(const CPDF_FormControl* control) {
    CPDF_InterForm* form = control->GetInterForm();
    return form ? form->GetDocument() : nullptr;
}

// Everything the kinds share: box, border, colours, font.
struct Layout {
    CFX_FloatRect box;  // appearance box (0 0 w h)
    CFX_Matrix matrix;
    float width = 0, height = 0;
    float borderWidth = 0;
    // The drawing code tells four letters apart: 'B' and 'I' add a bevel, 'D' dashes the border
    // and 'U' draws only a line at the bottom. Other letters give a plain solid border.
    char borderStyle = 'S';
    CPDF_FormColor border, background;
    float padding = 0;  // border plus the bevel
};

Layout MakeLayout(const CPDF_FormControl* control) {
    Layout l;
    l.box = CPDF_AppearanceGenerator::AppearanceBox(control, &l.matrix);
    l.width = l.box.Width();
    l.height = l.box.Height();
    l.border = control->GetBorderColor();
    l.background = control->GetBackgroundColor();
    l.borderStyle = control->GetBorderStyle();
    l.borderWidth = control->GetBorderWidth();
    bool hasBorder = l.border.type != CPDF_FormColor::Transparent;
    // Without a border colour the width is dropped, which gives its room to the content. The bevel
    // styles keep it because the bevel's thickness comes from it.
    if (!hasBorder && l.borderStyle != 'B' && l.borderStyle != 'I')
        l.borderWidth = 0;
    // Two facing borders may at most meet in the middle: a width of 8 in a 100 by 10 box becomes
    // 5.
    l.borderWidth = std::min(l.borderWidth, std::min(l.width, l.height) / 2);
    // A bevel is as thick as the border and lies inside it, so a bevelled border of width 2 pads
    // the content by 4.
    l.padding = l.borderWidth * ((l.borderStyle == 'B' || l.borderStyle == 'I') ? 2 : 1);
    return l;
}

void Rect(CFX_ByteTextBuf& buf, float x, float y, float w, float h) {
    buf << x << " " << y << " " << w << " " << h << " re\n";
}

// Adds four Bézier quarter arcs, counterclockwise from the rightmost point, and leaves painting to
// the caller. The control points lie kArc of a radius from each arc's ends, 5.523 units for a
// radius of 10.
void Ellipse(CFX_ByteTextBuf& buf, float cx, float cy, float rx, float ry) {
    float kx = rx * kArc, ky = ry * kArc;
    buf << cx + rx << " " << cy << " m\n";
    buf << cx + rx << " " << cy + ky << " " << cx + kx << " " << cy + ry << " " << cx << " " << cy + ry << " c\n";
    buf << cx - kx << " " << cy + ry << " " << cx - rx << " " << cy + ky << " " << cx - rx << " " << cy << " c\n";
    buf << cx - rx << " " << cy - ky << " " << cx - kx << " " << cy - ry << " " << cx << " " << cy - ry << " c\n";
    buf << cx + kx << " " << cy - ry << " " << cx + rx << " " << cy - ky << " " << cx + rx << " " << cy << " c\n";
}

CPDF_FormColor Gray(float level) {
    CPDF_FormColor c;
    c.type = CPDF_FormColor::Gray;
    c.c[0] = level;
    return c;
}

// A colour scaled towards black (the pressed look of buttons).
CPDF_FormColor Darker(const CPDF_FormColor& color) {
    // Without a background there is no colour to scale, so a fixed light grey stands in.
    if (color.type == CPDF_FormColor::Transparent)
        return Gray(0.75f);
    CPDF_FormColor d = color;
    // More ink is darker in CMYK, so scaling down would lighten the colour. Black is raised
    // instead and capped: 0.9 becomes 1.0, not 1.15.
    if (d.type == CPDF_FormColor::CMYK) {
        d.c[3] = std::min(1.0f, d.c[3] + 0.25f);
    } else {
        for (float& v : d.c)
            v *= 0.75f;
    }
    return d;
}

// Background and border of the box; `pressed` swaps the bevel's light and dark sides.
void DrawBackgroundAndBorder(CFX_ByteTextBuf& buf, const Layout& l, bool round, bool pressed,
                             const CPDF_FormColor* backgroundOverride = nullptr) {
    // The override changes only the fill; the dark side of the bevel is still computed from the
    // layout's own background.
    const CPDF_FormColor& bg = backgroundOverride ? *backgroundOverride : l.background;
    float w = l.width, h = l.height, bw = l.borderWidth;
    if (bg.type != CPDF_FormColor::Transparent) {
        buf << bg.FillOperator();
        // The radii are cut by half the border width, so the fill ends on the centre line of the
        // border stroke and does not show outside it.
        if (round)
            Ellipse(buf, w / 2, h / 2, w / 2 - bw / 2, h / 2 - bw / 2);
        else
            Rect(buf, 0, 0, w, h);
        buf << "f\n";
    }
    if (bw <= 0)
        return;
    if (l.borderStyle == 'B' || l.borderStyle == 'I') {
        // Two-tone bevel inside the border: light top-left, dark bottom-right.
        CPDF_FormColor light = l.borderStyle == 'B' ? Gray(1) : Gray(0.5f);
        // For 'B' white lies over a darkened background, which looks raised. For 'I' the top-left
        // tone is 0.5 and the bottom-right 0.75, which looks sunken.
        CPDF_FormColor dark = l.borderStyle == 'B' ? Darker(l.background) : Gray(0.75f);
        if (pressed)
            std::swap(light, dark);
        if (!round) {
            buf << light.FillOperator();
            // An L-shaped strip along the left and top, one border width thick. For w 100, h 20
            // and bw 1 its corners are (1,1), (1,19), (99,19), (98,18), (2,18) and (2,2). The
            // second strip mirrors it along the right and bottom, and the two meet on the
            // diagonals.
            buf << bw << " " << bw << " m " << bw << " " << h - bw << " l " << w - bw << " " << h - bw << " l "
                << w - 2 * bw << " " << h - 2 * bw << " l " << 2 * bw << " " << h - 2 * bw << " l " << 2 * bw << " "
                << 2 * bw << " l f\n";
            buf << dark.FillOperator();
            buf << w - bw << " " << h - bw << " m " << w - bw << " " << bw << " l " << bw << " " << bw << " l "
                << 2 * bw << " " << 2 * bw << " l " << w - 2 * bw << " " << 2 * bw << " l " << w - 2 * bw << " "
                << h - 2 * bw << " l f\n";
        } else {
            // The round form is one stroked ring. Centred 1.5 widths inside the box, it covers the
            // band from bw to 2 * bw, just inside the border.
            buf << bw << " w\n" << light.StrokeOperator();
            Ellipse(buf, w / 2, h / 2, w / 2 - 1.5f * bw, h / 2 - 1.5f * bw);
            buf << "S\n";
        }
    }
    if (l.border.type == CPDF_FormColor::Transparent)
        return;
    // The border comes after the background and the bevel, so it is painted on top of them.
    buf << l.border.StrokeOperator() << bw << " w\n";
    if (l.borderStyle == 'D') {
        buf << "[";
        // A PDF dash array with one number uses it for dashes and gaps alike: 3 units on, 3 off.
        std::vector<float> dash = {3};
        for (size_t i = 0; i < dash.size(); ++i)
            buf << (i ? " " : "") << dash[i];
        buf << "] 0 d\n";
    }
    if (l.borderStyle == 'U') {
        // A stroke spreads to both sides of its path, so the line runs half a width up: a width of
        // 2 at y = 1 covers 0 to 2. The rectangle and ellipse below are inset for the same reason.
        buf << 0 << " " << bw / 2 << " m " << w << " " << bw / 2 << " l S\n";
    } else if (round) {
        Ellipse(buf, w / 2, h / 2, w / 2 - bw / 2, h / 2 - bw / 2);
        buf << "S\n";
    } else {
        Rect(buf, bw / 2, bw / 2, w - bw, h - bw);
        buf << "S\n";
    }
    // Back to solid lines, so the dash does not carry over into strokes added to the same stream
    // later.
    if (l.borderStyle == 'D')
        buf << "[] 0 d\n";
}

// Writes a form XObject for the widget's appearance and returns it (the document owns it).
CPDF_Stream* NewAppearanceStream(CPDF_Document* doc, const Layout& l, const CFX_ByteString& content,
                                 std::unique_ptr<CPDF_Dictionary> resources = nullptr) {
    // Takes ownership of the resources. The matrix is passed only for a rotated widget.
    return CPDF_AddFormXObject(doc, l.box, content, std::move(resources), l.matrix.IsIdentity() ? nullptr : &l.matrix);
}

CPDF_Dictionary* AppearanceDict(CPDF_Dictionary* widget) {
    CPDF_Dictionary* ap = widget->GetDictBy("AP");
    // Created on demand. SetAt takes the new dictionary over, so the pointer to use is fetched
    // back from the widget.
    if (!ap) {
        widget->SetAt("AP", std::make_unique<CPDF_Dictionary>());
        ap = widget->GetDictBy("AP");
    }
    return ap;
}

void SetAppearance(CPDF_Document* doc, CPDF_Dictionary* widget, const char* mode, CPDF_Stream* stream) {
    // A null stream leaves the entry of that mode as it was.
    if (stream)
        AppearanceDict(widget)->SetAtReference(mode, doc, stream->GetObjNum());
}

// The /DA font and size of a control, with the font of the form's /DR.
struct TextStyle {
    std::unique_ptr<CPDF_AppearanceFont> ownFont;
    // Borrowed in both cases: a style whose font came from a scope must not be used after that
    // scope ends.
    CPDF_AppearanceFont* font = nullptr;  // ownFont, or one of the current font scope
    float size = 0;  // 0: automatic
    CPDF_FormColor color;
};

// The innermost live scope of this thread. Being thread_local, scopes on different threads never
// see each other's fonts and need no lock.
thread_local CPDF_AppearanceFontScope* g_pFontScope = nullptr;

TextStyle MakeTextStyle(const CPDF_FormControl* control) {
    TextStyle style;
    CPDF_DefaultAppearance da = control->GetDefaultAppearance();
    CFX_ByteString fontName;
    float size = 0;
    // No font in /DA means automatic size, and the font name is then whatever GetFont left in it,
    // empty at the start.
    if (!da.GetFont(&fontName, &size))
        size = 0;
    style.size = size;
    style.color = da.GetColor();
    CPDF_InterForm* form = control->GetInterForm();
    const CPDF_Dictionary* resources = form ? form->GetDefaultResources() : nullptr;
    bool shared = true;
    // A widget whose appearance carries its own resources may define the font there. Those
    // resources go with the appearance that is being replaced, so their font is never shared.
    if (CPDF_Dictionary* ap = control->GetWidget()->GetDictBy("AP")) {
        CPDF_Stream* n = ap->GetStreamBy("N");
        CPDF_Dictionary* own = n ? n->GetDict()->GetDictBy("Resources") : nullptr;
        CPDF_Dictionary* fonts = own ? own->GetDictBy("Font") : nullptr;
        // The form's /DR wins when both define the name; the widget's own resources are used only
        // for a name that /DR lacks.
        if (fonts && fonts->GetDictBy(fontName) && !(resources && resources->GetDictBy("Font") &&
                                                     resources->GetDictBy("Font")->GetDictBy(fontName))) {
            resources = own;
            shared = false;
        }
    }
    // With no scope open, or with a font from the widget's own resources, the style owns a font of
    // its own that lives as long as the style.
    CPDF_AppearanceFontScope* scope = shared ? CPDF_AppearanceFontScope::Current() : nullptr;
    if (scope) {
        style.font = scope->Font(DocumentOf(control), resources, fontName);
    } else {
        style.ownFont = std::make_unique<CPDF_AppearanceFont>(DocumentOf(control), resources, fontName);
        style.font = style.ownFont.get();
    }
    return style;
}

// Glyph outline of one character with its origin at (x, y), and the character in the text layer
// where it draws something (and blanks, which readers need to tell the words apart).
void DrawChar(CFX_ByteTextBuf& buf, CPDF_TextLayer& layer, CPDF_AppearanceFont* font, wchar_t ch, float size,
              float x, float y) {
    // A character without a glyph gives an empty outline and stays out of the text layer, but
    // callers still step past its width.
    const CFX_ByteString outline = font->CharOutline(ch, size, x, y);
    buf << outline;
    if (!outline.IsEmpty() || ch == L' ')
        layer.Add(ch, x, y, size);
}

// Glyph outlines of a string with its first character's origin at (x, y). Each character's
// outline is placed at the running pen position.
void DrawString(CFX_ByteTextBuf& buf, CPDF_TextLayer& layer, CPDF_AppearanceFont* font, const CFX_WideString& text,
                float size, float x, float y) {
    float pen = x;
    for (int i = 0; i < text.GetLength(); ++i) {
        DrawChar(buf, layer, font, text[i], size, pen, y);
        // The same width that TextWidth sums up, so the drawn string fills exactly the extent used
        // to align it. A width of 500 at size 12 moves the pen by 6.
        pen += font->CharWidth(text[i]) * size / 1000.0f;
    }
}

// The resources of an appearance: null when they name nothing.
std::unique_ptr<CPDF_Dictionary> UsedResources(std::unique_ptr<CPDF_Dictionary> resources) {
    return resources && resources->GetCount() ? std::move(resources) : nullptr;
}

// Breaks text into lines that fit the width (at spaces where possible; hard breaks kept).
std::vector<CFX_WideString> WrapLines(CPDF_AppearanceFont* font, const CFX_WideString& text, float size,
                                      float width) {
    // Greedy wrapping: characters are added until the next one would pass the width, then the line
    // is cut at its last space, or right there if it has none. Lines are returned without their
    // break characters.
    std::vector<CFX_WideString> lines;
    CFX_WideString line;
    float lineWidth = 0;
    int lastSpace = -1;
    for (int i = 0; i < text.GetLength() && static_cast<int>(lines.size()) < kMaxLines; ++i) {
        wchar_t ch = text[i];
        if (ch == L'\r' || ch == L'\n') {
            // A carriage return followed by a line feed counts as one break.
            if (ch == L'\r' && text[i + 1] == L'\n')
                ++i;
            lines.push_back(line);
            line.Empty();
            lineWidth = 0;
            lastSpace = -1;
            continue;
        }
        float cw = font->CharWidth(ch) * size / 1000.0f;
        // A space never starts a new line, even past the edge, so wrapped lines do not begin with
        // the space that ended the word. The test for an empty line gives a character wider than
        // the box a line of its own instead of looping on empty ones.
        if (lineWidth + cw > width && !line.IsEmpty() && ch != L' ') {
            if (lastSpace >= 0) {
                // With "ab cd" and lastSpace 2, "ab" is finished, "cd" starts the next line and
                // the space between them is dropped.
                CFX_WideString rest = line.Mid(lastSpace + 1);
                lines.push_back(line.Left(lastSpace));
                line = rest;
            } else {
                lines.push_back(line);
                line.Empty();
            }
            // The width must be measured again for the part carried over. That part holds no
            // space, as the cut was at the last one, so lastSpace is reset too.
            lineWidth = font->TextWidth(line, size);
            lastSpace = -1;
        }
        if (ch == L' ')
            lastSpace = line.GetLength();
        line += ch;
        lineWidth += cw;
    }
    // Added even when empty: empty text gives one line, and text ending in a break gives an empty
    // last line.
    lines.push_back(line);
    return lines;
}

// Alignment 1 centres, 2 sets right, other values set left. Between 4 and 104 a text 40 wide
// starts at 34 or 64. Text wider than the space starts left of it, at -6 when centred and 120
// wide, and relies on the caller's clip.
float AlignedX(int alignment, float left, float right, float textWidth) {
    if (alignment == 1)
        return left + (right - left - textWidth) / 2;
    if (alignment == 2)
        return right - textWidth;
    return left;
}

// Text content of text fields and combo boxes: clipped to the inner box, glyph outlines with the
// text layer over them, whose font goes into `resources`.
CFX_ByteString TextContent(const CPDF_FormControl* control, const Layout& l, TextStyle& style,
                           const CFX_WideString& text, bool multiLine, bool comb, int maxLen,
                           CPDF_Dictionary* resources) {
    CFX_ByteTextBuf buf;
    float inset = l.padding + 2;
    float innerW = l.width - 2 * inset, innerH = l.height - 2 * l.padding;
    if (innerW <= 0 || innerH <= 0 || text.IsEmpty())
        return CFX_ByteString();
    CPDF_AppearanceFont* font = style.font;
    // Line height per unit of size: the default metrics 800 and -200 give 1.0, so a line at size
    // 12 is 12 high. It is above zero because ReadMetrics keeps the signs of both metrics, so the
    // divisions below hold.
    float lineUnits = (font->Ascent() - font->Descent()) / 1000.0f;
    int alignment = control->GetControlAlignment();
    float size = style.size;
    CPDF_TextLayer layer;
    buf << "q\n";
    // The clip reaches 2 units further left and right than the text area, which leaves room for
    // glyphs that overhang their advance.
    Rect(buf, l.padding, l.padding, l.width - 2 * l.padding, innerH);
    buf << "W n\n" << style.color.FillOperator();
    if (comb && maxLen > 0) {
        // Comb fields split the width into maxLen equal cells: 98 units and a maxLen of 7 give
        // cells of 14. The automatic size is then limited to 14 * 1.4 = 19.6 as well as to the box
        // height.
        float cell = (l.width - 2 * l.padding) / maxLen;
        if (size <= 0)
            size = std::max(kMinAutoSize, std::min(innerH / lineUnits, cell * 1.4f));
        // Centres the line's height in the box, then goes up by the descent to reach the baseline.
        // With padding 1, innerH 18, size 12 and default metrics: 1 + 3 + 2.4 = 6.4.
        float baseline = l.padding + (innerH - lineUnits * size) / 2 - font->Descent() * size / 1000.0f;
        for (int i = 0; i < text.GetLength() && i < maxLen; ++i) {
            float cw = font->CharWidth(text[i]) * size / 1000.0f;
            // Each character is centred in its cell by its own width, so the field's alignment
            // plays no part here.
            float x = l.padding + cell * i + (cell - cw) / 2;
            DrawChar(buf, layer, font, text[i], size, x, baseline);
        }
    } else if (multiLine) {
        if (size <= 0) {
            // Largest size up to the default at which the text fits the box.
            size = kDefaultAutoSize;
            // Steps down by half a unit and wraps again each time, because the breaks depend on
            // the size. Three lines at 12 need 36 units with default metrics; in a height of 30
            // they fit at 10. At the minimum the loop ends whether the text fits or not, and the
            // clip cuts the rest.
            while (size > kMinAutoSize) {
                size_t lines = WrapLines(font, text, size, innerW).size();
                if (lines * lineUnits * size <= innerH)
                    break;
                size -= 0.5f;
            }
        }
        std::vector<CFX_WideString> lines = WrapLines(font, text, size, innerW);
        // The first baseline lies one ascent below the inner top, with a gap of 2.
        float y = l.height - l.padding - 2 - font->Ascent() * size / 1000.0f;
        for (const CFX_WideString& line : lines) {
            // Stops at the first line whose top is below the inner box; a line that is partly
            // visible is still drawn and clipped.
            if (y + font->Ascent() * size / 1000.0f < l.padding)
                break;
            float x = AlignedX(alignment, inset, l.width - inset, font->TextWidth(line, size));
            DrawString(buf, layer, font, line, size, x, y);
            y -= lineUnits * size;
        }
    } else {
        if (size <= 0) {
            size = innerH / lineUnits;
            // Width grows in step with size, so the width at size 1 gives the largest size that
            // fits: text 5 wide at size 1 in a space of 40 fits at 8.
            float width = font->TextWidth(text, 1.0f);
            if (width > 0)
                size = std::min(size, innerW / width);
            // The minimum wins over the fit, so very long text keeps size 4 and is clipped.
            size = std::max(kMinAutoSize, std::min(size, innerH / lineUnits));
        }
        float baseline = l.padding + (innerH - lineUnits * size) / 2 - font->Descent() * size / 1000.0f;
        float x = AlignedX(alignment, inset, l.width - inset, font->TextWidth(text, size));
        DrawString(buf, layer, font, text, size, x, baseline);
    }
    // Written after the characters have been added, and before Q so that the same clip applies.
    // This call also fills resources, so the caller may attach them only afterwards.
    buf << layer.Write(DocumentOf(control), *font, resources) << "Q\n";
    return buf.GetByteString();
}

CFX_WideString ShownText(const CPDF_FormField* field, const CFX_WideString* shown) {
    // The caller's text, if given, takes the place of the field's value for this drawing; the
    // field itself is not changed.
    CFX_WideString text = shown ? *shown : field->GetValue();
    if (text.GetLength() > kMaxShownChars)
        text = text.Left(kMaxShownChars);
    return text;
}

bool GenerateTextLike(CPDF_FormControl* control, const CFX_WideString& text, bool multiLine, bool comb,
                      int maxLen) {
    CPDF_Document* doc = DocumentOf(control);
    if (!doc)
        return false;
    Layout l = MakeLayout(control);
    if (l.width <= 0 || l.height <= 0)
        return false;
    TextStyle style = MakeTextStyle(control);
    CFX_ByteTextBuf buf;
    DrawBackgroundAndBorder(buf, l, false, false);
    auto resources = std::make_unique<CPDF_Dictionary>();
    // PDF marks the variable text of a field with /Tx BMC and EMC. Background and border stay
    // outside the marks.
    buf << "/Tx BMC\n" << TextContent(control, l, style, text, multiLine, comb, maxLen, resources.get()) << "EMC\n";
    CPDF_Stream* stream = NewAppearanceStream(doc, l, buf.GetByteString(), UsedResources(std::move(resources)));
    if (!stream)
        return false;
    CPDF_Dictionary* ap = AppearanceDict(control->GetWidget());
    // Down and rollover appearances would still show the old text. They are removed only once the
    // new stream exists, so a failure leaves the widget as it was.
    ap->RemoveAt("D");
    ap->RemoveAt("R");
    SetAppearance(doc, control->GetWidget(), "N", stream);
    return true;
}

// Check box symbols: the ZapfDingbats character of /MK /CA as Unicode.
wchar_t SymbolChar(wchar_t ca, bool radio) {
    switch (ca) {
        case L'4':
            return 0x2714;  // check
        case L'l':
            return 0x25CF;  // circle
        case L'8':
            return 0x2718;  // cross
        case L'u':
            return 0x25C6;  // diamond
        case L'n':
            return 0x25A0;  // square
        case L'H':
            return 0x2605;  // star
        // Zero stands for an empty caption: a bullet for radio buttons, a check mark for check
        // boxes.
        case 0:
            return radio ? 0x25CF : 0x2714;
        default:
            return ca;
    }
}

// The symbol's outline, with its ZapfDingbats code in the text layer (its font into `resources`).
CFX_ByteString SymbolContent(CPDF_Document* doc, const Layout& l, const TextStyle& style, wchar_t symbol, char code,
                             float daSize, CPDF_Dictionary* resources) {
    std::unique_ptr<CPDF_AppearanceFont> symbols = CPDF_AppearanceFont::ForSymbols(doc);
    float box[4];
    // A symbol without a visible glyph gives an empty mark, so the on state looks like the off
    // state.
    if (!symbols->CharBox(symbol, box))
        return CFX_ByteString();
    float gw = (box[2] - box[0]) / 1000.0f, gh = (box[3] - box[1]) / 1000.0f;
    float innerW = l.width - 2 * l.padding, innerH = l.height - 2 * l.padding;
    if (gw <= 0 || gh <= 0 || innerW <= 0 || innerH <= 0)
        return CFX_ByteString();
    // The automatic size fits the glyph's box into the inner box and takes 80 percent of that: a
    // glyph of 0.7 em in a 14 by 14 space gives 20 * 0.8 = 16.
    float size = daSize > 0 ? daSize : std::min(innerW / gw, innerH / gh) * 0.8f;
    // Centres the glyph's box, not its advance, so uneven side bearings do not shift the mark. A
    // box from 50 to 750 has its middle at 0.4 em, so at size 16 the origin lies 6.4 left of the
    // centre.
    float x = l.width / 2 - (box[0] / 1000.0f + gw / 2) * size;
    float y = l.height / 2 - (box[1] / 1000.0f + gh / 2) * size;
    CFX_ByteTextBuf buf;
    buf << "q\n" << style.color.FillOperator() << symbols->CharOutline(symbol, size, x, y)
        << CPDF_TextLayer::WriteSymbol(doc, code, size, x, y, resources) << "Q\n";
    return buf.GetByteString();
}

bool GenerateToggle(CPDF_FormControl* control, bool radio) {
    CPDF_Document* doc = DocumentOf(control);
    if (!doc)
        return false;
    Layout l = MakeLayout(control);
    if (l.width <= 0 || l.height <= 0)
        return false;
    TextStyle style = MakeTextStyle(control);
    CFX_WideString ca = control->GetNormalCaption();
    wchar_t symbol = SymbolChar(ca.IsEmpty() ? 0 : ca[0], radio);
    // Only a radio button with the bullet, given or by default, gets a round border; with another
    // symbol it is drawn as a rectangle like a check box.
    bool round = radio && (ca.IsEmpty() || ca[0] == L'l');
    // The caption is a ZapfDingbats code: check mark and bullet by default.
    const char code = ca.IsEmpty() || ca[0] > 0xFF ? (radio ? 'l' : '4') : static_cast<char>(ca[0]);
    // The on states share the mark and its font.
    auto markResources = std::make_unique<CPDF_Dictionary>();
    CFX_ByteString mark = SymbolContent(doc, l, style, symbol, code, style.size, markResources.get());
    CFX_ByteString onState = control->GetOnStateName();
    CPDF_FormColor down = Darker(l.background);

    // Builds one state dictionary, with "Off" first and then the on state. It is called once for
    // the normal and once for the pressed look.
    auto states = [&](bool pressed) {
        auto dict = std::make_unique<CPDF_Dictionary>();
        for (int on = 0; on < 2; ++on) {
            CFX_ByteTextBuf buf;
            DrawBackgroundAndBorder(buf, l, round, pressed, pressed ? &down : nullptr);
            if (on)
                buf << mark;
            // Each on stream takes ownership of its resources, so it gets a clone, and
            // markResources stays available for the next call.
            CPDF_Stream* stream = NewAppearanceStream(
                doc, l, buf.GetByteString(),
                on && markResources->GetCount() ? markResources->CloneDictionary() : nullptr);
            if (stream)
                dict->SetAtReference(on ? onState : CFX_ByteString("Off"), doc, stream->GetObjNum());
        }
        return dict;
    };
    CPDF_Dictionary* ap = AppearanceDict(control->GetWidget());
    ap->SetAt("N", states(false));
    ap->SetAt("D", states(true));
    ap->RemoveAt("R");
    // Sets the control to the state it already has, after both state dictionaries have been
    // replaced.
    control->CheckControl(control->IsChecked());
    return true;
}

// Push buttons: caption and icon laid out by /TP inside the box.
CFX_ByteString ButtonFace(CPDF_FormControl* control, const Layout& l, TextStyle& style, const CFX_WideString& caption,
                          CPDF_Stream* icon, bool pressed, CPDF_Dictionary* xobjects, CPDF_Dictionary* resources) {
    CFX_ByteTextBuf buf;
    CPDF_FormColor down = Darker(l.background);
    DrawBackgroundAndBorder(buf, l, false, pressed, pressed ? &down : nullptr);
    CPDF_FormControl::TextPosition tp = control->GetTextPosition();
    // The position is reduced to what exists: without an icon the caption gets the whole inner
    // box, and without a caption the icon does.
    if (!icon)
        tp = CPDF_FormControl::TextOnly;
    if (caption.IsEmpty() && tp != CPDF_FormControl::TextOnly)
        tp = CPDF_FormControl::IconOnly;
    float inset = l.padding + 1;
    CFX_FloatRect inner(inset, inset, l.width - inset, l.height - inset);
    if (inner.Width() <= 0 || inner.Height() <= 0)
        return buf.GetByteString();
    CPDF_AppearanceFont* font = style.font;
    float lineUnits = (font->Ascent() - font->Descent()) / 1000.0f;
    float size = style.size > 0 ? style.size : kDefaultAutoSize;
    float textH = caption.IsEmpty() ? 0 : lineUnits * size;
    float textW = font->TextWidth(caption, size);
    CFX_FloatRect iconRect = inner, textRect = inner;
    switch (tp) {
        case CPDF_FormControl::IconBelowText:  // caption below the icon
            // The caption takes its height from the bottom and the icon the rest: with an inner
            // box from 2 to 28 and a text height of 12, the caption spans 2 to 14 and the icon 14
            // to 28. The other cases split the box the same way along their own side.
            textRect.top = inner.bottom + textH;
            iconRect.bottom = textRect.top;
            break;
        case CPDF_FormControl::IconAboveText:  // caption above the icon
            textRect.bottom = inner.top - textH;
            iconRect.top = textRect.bottom;
            break;
        case CPDF_FormControl::TextRightOfIcon:
            textRect.left = inner.right - textW;
            iconRect.right = textRect.left;
            break;
        case CPDF_FormControl::TextLeftOfIcon:
            textRect.right = inner.left + textW;
            iconRect.left = textRect.right;
            break;
        // Text only, icon only and overlaid positions use the whole inner box for both rectangles.
        default:
            break;
    }
    // A caption larger than the inner box leaves the icon a rectangle of negative size, and the
    // icon is then skipped.
    if (icon && tp != CPDF_FormControl::TextOnly && iconRect.Width() > 0 && iconRect.Height() > 0) {
        CFX_FloatRect iconBox = icon->GetDict()->GetRectBy("BBox");
        iconBox.Normalize();
        CFX_Matrix iconMatrix = icon->GetDict()->GetMatrixBy("Matrix");
        // The Do operator applies the icon's own Matrix before the cm written here. The fit must
        // therefore start from the box as that matrix places it, not from the raw BBox.
        CFX_FloatRect placed = iconMatrix.TransformRect(iconBox);
        CFX_Matrix fit = control->GetIconFit().IconMatrix(placed, iconRect);
        // The count is read before the entry is added, so the first name in an empty dictionary is
        // Icon0.
        CFX_ByteString name = CFX_ByteString::Format("Icon%d", xobjects->GetCount());
        if (icon->GetObjNum())
            xobjects->SetAtReference(name, DocumentOf(control), icon->GetObjNum());
        buf << "q\n";
        Rect(buf, iconRect.left, iconRect.bottom, iconRect.Width(), iconRect.Height());
        buf << "W n\n" << fit.a << " " << fit.b << " " << fit.c << " " << fit.d << " " << fit.e << " " << fit.f
            << " cm\n/" << name << " Do\nQ\n";
    }
    if (!caption.IsEmpty() && tp != CPDF_FormControl::IconOnly) {
        float x = textRect.left + (textRect.Width() - textW) / 2;
        float y = textRect.bottom + (textRect.Height() - textH) / 2 - font->Descent() * size / 1000.0f;
        buf << "q\n";
        // Clips to the whole inner box rather than to textRect, so a caption larger than its share
        // runs into the icon's area instead of being cut there.
        Rect(buf, inner.left, inner.bottom, inner.Width(), inner.Height());
        buf << "W n\n" << style.color.FillOperator();
        // The caption moves one unit right and down while pressed, along with the swapped bevel.
        if (pressed)
            x += 1, y -= 1;
        CPDF_TextLayer layer;
        DrawString(buf, layer, font, caption, size, x, y);
        buf << layer.Write(DocumentOf(control), *font, resources) << "Q\n";
    }
    return buf.GetByteString();
}

}  // namespace

// Scopes form a stack through m_pOuter. They must end in reverse order and on the thread that
// opened them, because the destructor simply puts the outer one back.
CPDF_AppearanceFontScope::CPDF_AppearanceFontScope() : m_pOuter(g_pFontScope) {
    g_pFontScope = this;
}

CPDF_AppearanceFontScope::~CPDF_AppearanceFontScope() {
    g_pFontScope = m_pOuter;
}

CPDF_AppearanceFontScope* CPDF_AppearanceFontScope::Current() {
    return g_pFontScope;
}

CPDF_AppearanceFont* CPDF_AppearanceFontScope::Font(CPDF_Document* doc, const CPDF_Dictionary* resources,
                                                    const CFX_ByteString& name) {
    // The key holds the dictionary's address, not its contents, so the resources must stay in
    // place and unchanged while the scope lives. A nested scope does not look into the outer one.
    std::unique_ptr<CPDF_AppearanceFont>& font = m_Fonts[std::make_pair(resources, name)];
    if (!font)
        font = std::make_unique<CPDF_AppearanceFont>(doc, resources, name);
    // The scope keeps ownership; the pointer is valid until the scope is destroyed.
    return font.get();
}

CFX_FloatRect CPDF_AppearanceGenerator::AppearanceBox(const CPDF_FormControl* control, CFX_Matrix* matrix) {
    CFX_FloatRect rect = control->GetRect();
    float w = rect.Width(), h = rect.Height();
    int rotation = control->GetRotation();
    CFX_Matrix m;
    switch (rotation) {
        case 90:
            // Turns the upright box onto the widget's rectangle. For a 100 by 20 widget the box
            // becomes 20 by 100, and (x, y) goes to (100 - y, x), which covers 100 by 20 again.
            // The shift uses the width from before the swap, so the order of the two statements
            // matters.
            m.Set(0, 1, -1, 0, w, 0);
            std::swap(w, h);
            break;
        case 180:
            m.Set(-1, 0, 0, -1, w, h);
            break;
        case 270:
            m.Set(0, -1, 1, 0, 0, h);
            std::swap(w, h);
            break;
        // Rotations other than these three are drawn upright with the identity matrix.
        default:
            break;
    }
    if (matrix)
        *matrix = m;
    return CFX_FloatRect(0, 0, std::max(0.0f, w), std::max(0.0f, h));
}

bool CPDF_AppearanceGenerator::GenerateTextField(CPDF_FormControl* control, const CFX_WideString* shown) {
    CPDF_FormField* field = control->GetField();
    if (!field)
        return false;
    FX_DWORD flags = field->GetFieldFlags();
    CFX_WideString text = ShownText(field, shown);
    int maxLen = field->GetMaxLen();
    // Cut before the password step, so the number of substitutes also keeps to the limit.
    if (maxLen > 0 && text.GetLength() > maxLen)
        text = text.Left(maxLen);
    if (flags & FORMTEXT_PASSWORD) {
        // Never the value itself: one substitute per character.
        text = CFX_WideString(std::wstring(text.GetLength(), kPasswordChar));
    }
    // A password is drawn on one line even if the multi-line flag is set.
    bool multiLine = (flags & FORMTEXT_MULTILINE) != 0 && !(flags & FORMTEXT_PASSWORD);
    // Comb needs a maximum length, as that sets the number of cells, and gives way to the three
    // flags below.
    bool comb = (flags & FORMTEXT_COMB) && maxLen > 0 &&
                !(flags & (FORMTEXT_MULTILINE | FORMTEXT_PASSWORD | FORMTEXT_FILESELECT));
    if (!multiLine) {
        // A single line shows no line breaks.
        for (int i = 0; i < text.GetLength(); ++i) {
            // Replaced one for one, so the length stays the same and a CR LF pair becomes two
            // spaces.
            if (text[i] == L'\r' || text[i] == L'\n')
                text.SetAt(i, L' ');
        }
    }
    return GenerateTextLike(control, text, multiLine, comb, maxLen);
}

bool CPDF_AppearanceGenerator::GenerateComboBox(CPDF_FormControl* control, const CFX_WideString* shown) {
    CPDF_FormField* field = control->GetField();
    if (!field)
        return false;
    CFX_WideString text;
    if (shown) {
        text = *shown;
    } else {
        int selected = field->GetSelectedIndex(0);
        // Shows the label of the selected option; with nothing selected, for instance after free
        // typing, the field's value is shown.
        text = selected >= 0 ? field->GetOptionLabel(selected) : field->GetValue();
    }
    if (text.GetLength() > kMaxShownChars)
        text = text.Left(kMaxShownChars);
    return GenerateTextLike(control, text, false, false, 0);
}

bool CPDF_AppearanceGenerator::GenerateListBox(CPDF_FormControl* control) {
    CPDF_FormField* field = control->GetField();
    CPDF_Document* doc = DocumentOf(control);
    if (!field || !doc)
        return false;
    Layout l = MakeLayout(control);
    if (l.width <= 0 || l.height <= 0)
        return false;
    TextStyle style = MakeTextStyle(control);
    CPDF_AppearanceFont* font = style.font;
    // Automatic size is the fixed default here; rows are not shrunk to fit, and what does not fit
    // is clipped.
    float size = style.size > 0 ? style.size : kDefaultAutoSize;
    float lineUnits = (font->Ascent() - font->Descent()) / 1000.0f;
    float rowH = lineUnits * size;
    float inset = l.padding + 2;
    CFX_ByteTextBuf buf;
    DrawBackgroundAndBorder(buf, l, false, false);
    buf << "/Tx BMC\nq\n";
    Rect(buf, l.padding, l.padding, l.width - 2 * l.padding, l.height - 2 * l.padding);
    buf << "W n\n";
    int alignment = control->GetControlAlignment();
    float y = l.height - l.padding;
    CPDF_TextLayer layer;
    // y is the top of the current row. With height 50, padding 1 and rows of 12 the tops are 49,
    // 37, 25 and 13, and the loop ends at 1. A last row that fits only in part is drawn and
    // clipped.
    for (int row = field->GetTopVisibleIndex(); row < field->CountOptions() && y > l.padding; ++row) {
        CFX_WideString label = field->GetOptionLabel(row);
        if (field->IsItemSelected(row)) {
            // The highlight must come before the label, or it would cover it.
            buf << "0.6 0.75 0.85 rg\n";
            Rect(buf, l.padding, y - rowH, l.width - 2 * l.padding, rowH);
            buf << "f\n";
        }
        // Set again for each row, because the highlight changes the fill colour.
        buf << style.color.FillOperator();
        float x = AlignedX(alignment, inset, l.width - inset, font->TextWidth(label, size));
        // The baseline lies one ascent below the top of the row.
        DrawString(buf, layer, font, label, size, x, y - font->Ascent() * size / 1000.0f);
        y -= rowH;
    }
    auto resources = std::make_unique<CPDF_Dictionary>();
    // One layer holds the characters of the drawn rows and is written once, after the loop and
    // before the resources are handed over.
    buf << layer.Write(doc, *font, resources.get()) << "Q\nEMC\n";
    CPDF_Stream* stream = NewAppearanceStream(doc, l, buf.GetByteString(), UsedResources(std::move(resources)));
    if (!stream)
        return false;
    CPDF_Dictionary* ap = AppearanceDict(control->GetWidget());
    ap->RemoveAt("D");
    ap->RemoveAt("R");
    SetAppearance(doc, control->GetWidget(), "N", stream);
    return true;
}

bool CPDF_AppearanceGenerator::GenerateCheckBox(CPDF_FormControl* control) {
    return GenerateToggle(control, false);
}

bool CPDF_AppearanceGenerator::GenerateRadioButton(CPDF_FormControl* control) {
    return GenerateToggle(control, true);
}

bool CPDF_AppearanceGenerator::GeneratePushButton(CPDF_FormControl* control) {
    CPDF_Document* doc = DocumentOf(control);
    if (!doc)
        return false;
    Layout l = MakeLayout(control);
    if (l.width <= 0 || l.height <= 0)
        return false;
    TextStyle style = MakeTextStyle(control);
    CFX_WideString normal = control->GetNormalCaption();
    CFX_WideString rollover = control->GetRolloverCaption();
    CFX_WideString down = control->GetDownCaption();
    CPDF_Stream* normalIcon = control->GetNormalIcon();
    CPDF_Stream* rolloverIcon = control->GetRolloverIcon();
    CPDF_Stream* downIcon = control->GetDownIcon();
    // Draws one face as its own stream. The XObject dictionary is attached only when an icon was
    // added, so a button with neither icon nor text layer font gets no resources.
    auto face = [&](const CFX_WideString& caption, CPDF_Stream* icon, bool pressed) -> CPDF_Stream* {
        auto resources = std::make_unique<CPDF_Dictionary>();
        auto xobjects = std::make_unique<CPDF_Dictionary>();
        CFX_ByteString content = ButtonFace(control, l, style, caption, icon, pressed, xobjects.get(), resources.get());
        if (xobjects->GetCount() > 0)
            resources->SetAt("XObject", std::move(xobjects));
        return NewAppearanceStream(doc, l, content, UsedResources(std::move(resources)));
    };
    CPDF_Dictionary* widget = control->GetWidget();
    SetAppearance(doc, widget, "N", face(normal, normalIcon, false));
    // A rollover face is made only if the control defines something for it, and its missing half
    // comes from the normal face: a rollover icon alone keeps the normal caption. Otherwise an old
    // one is removed.
    if (!rollover.IsEmpty() || rolloverIcon)
        SetAppearance(doc, widget, "R", face(rollover.IsEmpty() ? normal : rollover,
                                             rolloverIcon ? rolloverIcon : normalIcon, false));
    else
        AppearanceDict(widget)->RemoveAt("R");
    // The down face is always made, even without its own caption or icon, because the pressed
    // bevel and the darker background set it apart.
    SetAppearance(doc, widget, "D", face(down.IsEmpty() ? normal : down, downIcon ? downIcon : normalIcon, true));
    return true;
}

bool CPDF_AppearanceGenerator::GenerateSignature(CPDF_FormControl* control) {
    CPDF_FormField* field = control->GetField();
    CPDF_Document* doc = DocumentOf(control);
    if (!field || !doc)
        return false;
    // A signed field keeps the appearance its signer made.
    CPDF_Object* v = FPDF_GetFieldAttr(field->GetFieldDict(), "V");
    // Only a dictionary counts as a signature value. False here means that nothing was generated
    // and the widget is unchanged.
    if (v && v->IsDictionary())
        return false;
    Layout l = MakeLayout(control);
    if (l.width <= 0 || l.height <= 0)
        return false;
    CFX_ByteTextBuf buf;
    DrawBackgroundAndBorder(buf, l, false, false);
    CPDF_Stream* stream = NewAppearanceStream(doc, l, buf.GetByteString());
    if (!stream)
        return false;
    SetAppearance(doc, control->GetWidget(), "N", stream);
    return true;
}

// The shown text reaches only text-like fields and combo boxes; the other kinds draw from the
// field's and the control's own state.
bool CPDF_AppearanceGenerator::Generate(CPDF_FormControl* control, const CFX_WideString* shown) {
    if (!control || !control->GetField())
        return false;
    switch (control->GetField()->GetType()) {
        case CPDF_FormField::Text:
        case CPDF_FormField::RichText:
        case CPDF_FormField::File:
            return GenerateTextField(control, shown);
        case CPDF_FormField::ComboBox:
            return GenerateComboBox(control, shown);
        case CPDF_FormField::ListBox:
            return GenerateListBox(control);
        case CPDF_FormField::CheckBox:
            return GenerateCheckBox(control);
        case CPDF_FormField::RadioButton:
            return GenerateRadioButton(control);
        case CPDF_FormField::PushButton:
            return GeneratePushButton(control);
        case CPDF_FormField::Sign:
            return GenerateSignature(control);
        default:
            return false;
    }
}

bool CPDF_AppearanceGenerator::GenerateField(CPDF_FormField* field, const CFX_WideString* shown) {
    if (!field)
        return false;
    // A field without controls reports failure, since nothing was drawn.
    bool ok = field->CountControls() > 0;
    for (int i = 0; i < field->CountControls(); ++i)
        ok = Generate(field->GetControl(i), shown) && ok;
    return ok;
}
