#include "engine/text/cpdf_textpage.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_fontwidths.h"
#include "engine/page/cpdf_graphicstates.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"

namespace {

constexpr int kMaxFormDepth = 32;
// Letters kept of one glyph's text.
constexpr size_t kMaxLetters = 8;

// CFX_Matrix::TransformPoint and TransformRect, to the same bits, inline: the text road maps
// each glyph's origin, end and box.
inline void MapPoint(const CFX_Matrix& m, float x, float y, float& outX, float& outY) {
    outX = m.a * x + m.c * y + m.e;
    outY = m.b * x + m.d * y + m.f;
}

inline CFX_FloatRect MapBox(const CFX_Matrix& m, const CFX_FloatRect& r) {
    const float xs[4] = {r.left, r.left, r.right, r.right};
    const float ys[4] = {r.top, r.bottom, r.top, r.bottom};
    float px[4], py[4];
    for (int i = 0; i < 4; ++i)
        MapPoint(m, xs[i], ys[i], px[i], py[i]);
    CFX_FloatRect out(r);
    out.right = out.left = px[0];
    out.top = out.bottom = py[0];
    for (int i = 1; i < 4; ++i) {
        out.right = std::max(out.right, px[i]);
        out.left = std::min(out.left, px[i]);
        out.top = std::max(out.top, py[i]);
        out.bottom = std::min(out.bottom, py[i]);
    }
    return out;
}

bool IsRightToLeft(wchar_t ch) {
    return (ch >= 0x0590 && ch <= 0x08FF) || (ch >= 0xFB1D && ch <= 0xFDFF) || (ch >= 0xFE70 && ch <= 0xFEFF);
}

bool IsWordLetterOrDigit(wchar_t ch) {
    return iswalnum(static_cast<wint_t>(ch)) ||
           (ch >= 0x00C0 && ch != 0x00D7 && ch != 0x00F7 && ch < 0x2000) || (ch >= 0x3040 && ch <= 0x9FFF) ||
           (ch >= 0xAC00 && ch <= 0xD7AF);
}

// Letters a single glyph may stand for (typographic ligatures).
const wchar_t* LigatureLetters(wchar_t ch) {
    switch (ch) {
        case 0xFB00:
            return L"ff";
        case 0xFB01:
            return L"fi";
        case 0xFB02:
            return L"fl";
        case 0xFB03:
            return L"ffi";
        case 0xFB04:
            return L"ffl";
        case 0xFB05:
        case 0xFB06:
            return L"st";
        default:
            return nullptr;
    }
}

// The combining mark of a spacing accent (the forms fonts draw on their own, to be placed over
// or under a letter), or 0.
wchar_t CombiningAccent(wchar_t ch) {
    switch (ch) {
        case 0x00B4:
            return 0x0301;
        case 0x02C6:
            return 0x0302;
        case 0x02DC:
            return 0x0303;
        case 0x00AF:
        case 0x02C9:
            return 0x0304;
        case 0x02D8:
            return 0x0306;
        case 0x02D9:
            return 0x0307;
        case 0x00A8:
            return 0x0308;
        case 0x02DA:
            return 0x030A;
        case 0x02DD:
            return 0x030B;
        case 0x02C7:
            return 0x030C;
        case 0x00B8:
            return 0x0327;
        case 0x02DB:
            return 0x0328;
        default:
            return 0;
    }
}

// How many times the usual em (1000 units of the font's widths) the em of a Type 3 font is.
// Its glyph space is its own: the font matrix may map the glyphs to any size, and only the
// glyphs' advances tell how large the text is drawn. The em is taken as the larger of the
// bounding box's height and twice the middle advance (Latin letters are about half an em wide);
// 1 while that stays within a factor of 4 of the usual em, so that ordinary fonts keep theirs.
float Type3EmScale(CPDF_Font* font) {
    if (!font || !font->IsType3Font())
        return 1;
    std::vector<float> widths;
    for (uint32_t code = 0; code < 256; ++code) {
        const float w = font->GetCharWidthFloat(code);
        if (w > 0)
            widths.push_back(w);
    }
    const FX_RECT box = font->GetFontBBox();
    float em = static_cast<float>(std::abs(box.top - box.bottom));
    if (!widths.empty()) {
        std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
        em = std::max(em, 2 * widths[widths.size() / 2]);
    }
    const float scale = em / 1000;
    return scale > 4 || (scale > 0 && scale < 0.25f) ? scale : 1;
}

bool SameLine(const CFX_FloatRect& a, const CFX_FloatRect& b) {
    float overlap = std::min(a.top, b.top) - std::max(a.bottom, b.bottom);
    float h = std::min(a.top - a.bottom, b.top - b.bottom);
    return h <= 0 ? std::fabs(a.bottom - b.bottom) < 1 : overlap > h * 0.5f;
}

// Whether the accent's middle lies over the letter (between its left and right edges).
bool IsOver(const CFX_FloatRect& accent, const CFX_FloatRect& letter) {
    const float middle = (accent.left + accent.right) / 2;
    return letter.right > letter.left && middle > letter.left && middle < letter.right;
}

}  // namespace

struct CPDF_TextPage::RawChar {
    PAGECHAR_INFO info;
    // Baseline direction (unit vector), advance end point, and the text-space font size on the page.
    float dirX, dirY, endX, endY, size;
    // Smallest gap that separates words, as a fraction of the font size.
    float wordGap;
    // The character spacing on the page: letter-spaced text keeps its words whole.
    float charSpace;
};

std::unique_ptr<IPDF_TextPage> IPDF_TextPage::CreateTextPage(CPDF_Page* page, int flags) {
    return std::make_unique<CPDF_TextPage>(page, flags);
}

CPDF_TextPage::CPDF_TextPage(CPDF_Page* page, int flags) : m_pPage(page), m_Flags(flags) {}
CPDF_TextPage::~CPDF_TextPage() = default;

bool CPDF_TextPage::ParseTextPage() {
    if (m_bParsed)
        return true;
    m_bParsed = true;
    if (!m_pPage)
        return false;
    if (m_pPage->CountObjects() == 0) {
        CPDF_ParseOptions options;
        options.m_bSeparateForm = false;
        m_pPage->ParseContent(&options);
    }
    std::vector<RawChar> raw;
    CollectObjects(m_pPage->GetPageObjectList(), CFX_Matrix(), 0, raw);
    for (const auto& [list, matrix] : m_Overlays) {
        std::vector<RawChar> more;
        CollectObjects(list, matrix, 1, more);
        if (more.empty() || raw.size() + more.size() > kMaxChars)
            continue;
        // An overlay whose text begins on the baseline of the page's text just after it (a
        // field's value after its label) goes on that line; any other follows the page.
        const RawChar& first = more.front();
        size_t at = raw.size();
        const bool across = std::fabs(first.dirY) < 0.01f && first.dirX > 0;
        for (size_t i = 0; across && i < raw.size(); ++i) {
            const RawChar& c = raw[i];
            const float size = std::max(c.size, first.size);
            const float gap = first.info.m_OriginX - c.endX;
            if (std::fabs(c.dirY) < 0.01f && c.dirX > 0 &&
                std::fabs(c.endY - first.info.m_OriginY) < 0.3f * size && gap > -0.2f * size &&
                gap < 1.8f * size && (at == raw.size() || c.endX > raw[at - 1].endX))
                at = i + 1;
        }
        raw.insert(raw.begin() + std::ptrdiff_t(at), more.begin(), more.end());
    }
    BuildText(raw);
    return true;
}

void CPDF_TextPage::AddOverlay(const CPDF_PageObjectList* list, const CFX_Matrix& matrix) {
    if (list && !m_bParsed)
        m_Overlays.emplace_back(list, matrix);
}

void CPDF_TextPage::CollectObjects(const CPDF_PageObjectList* list,
                                   const CFX_Matrix& matrix,
                                   int depth,
                                   std::vector<RawChar>& out) {
    if (!list || depth > kMaxFormDepth)
        return;
    // A marked-content span with /ActualText: the text of its glyphs is that text, which the
    // glyphs only draw (an emoji drawn as an image glyph, a word drawn in pieces).
    const CPDF_Dictionary* span = nullptr;
    size_t spanStart = 0;
    auto endSpan = [&]() {
        if (span)
            ReplaceWithActualText(out, spanStart, span->GetUnicodeTextBy("ActualText"));
        span = nullptr;
    };
    for (int i = 0; i < list->GetCount() && out.size() < kMaxChars; ++i) {
        CPDF_PageObject* obj = list->GetObjectAt(i);
        if (!obj)
            continue;
        const CPDF_Dictionary* actual = nullptr;
        for (int k = obj->m_ContentMark.CountItems() - 1; k >= 0 && !actual; --k) {
            const CPDF_Dictionary* param = obj->m_ContentMark.GetItem(k).GetParam();
            if (param && param->KeyExist("ActualText"))
                actual = param;
        }
        if (actual != span) {
            endSpan();
            span = actual;
            spanStart = out.size();
        }
        if (obj->GetType() == CPDF_PageObject::TEXT) {
            CollectText(static_cast<CPDF_TextObject*>(obj), matrix, out);
        } else if (obj->GetType() == CPDF_PageObject::FORM) {
            auto* form = static_cast<CPDF_FormObject*>(obj);
            if (!form->m_pForm)
                continue;
            CFX_Matrix inner = form->m_FormMatrix;
            inner.Concat(matrix);
            CollectObjects(form->m_pForm->GetPageObjectList(), inner, depth + 1, out);
        }
    }
    endSpan();
}

void CPDF_TextPage::ReplaceWithActualText(std::vector<RawChar>& out, size_t start, const CFX_WideString& text) {
    if (start >= out.size())
        return;
    const RawChar first = out[start];
    const RawChar last = out.back();
    CFX_FloatRect box = first.info.m_CharBox;
    for (size_t k = start + 1; k < out.size(); ++k)
        box.Union(out[k].info.m_CharBox);
    out.resize(start);
    std::wstring letters = text.str();
    letters.erase(std::remove(letters.begin(), letters.end(), L'\0'), letters.end());
    if (letters.size() > 256)
        letters.resize(256);
    const bool horizontal = std::fabs(first.dirY) < 0.01f;
    const float pieceW = letters.empty() ? 0 : (box.right - box.left) / letters.size();
    for (size_t k = 0; k < letters.size(); ++k) {
        // The letters are pieces of one glyph: they follow each other without word gaps, and
        // the text after them is measured from where the span's last glyph ended.
        RawChar rc = first;
        rc.info.m_Unicode = letters[k];
        rc.info.m_Flag = letters.size() > 1 ? FPDFTEXT_CHAR_PIECE : FPDFTEXT_CHAR_NORMAL;
        rc.info.m_CharBox = box;
        if (horizontal && letters.size() > 1) {
            rc.info.m_CharBox.left = box.left + pieceW * k;
            rc.info.m_CharBox.right = rc.info.m_CharBox.left + pieceW;
        }
        rc.endX = last.endX;
        rc.endY = last.endY;
        out.push_back(rc);
    }
}

void CPDF_TextPage::CollectText(CPDF_TextObject* text, const CFX_Matrix& matrix, std::vector<RawChar>& out) {
    const CPDF_TextStateData* ts = text->m_TextState.GetObject();
    if (!ts)
        return;
    CPDF_Font* font = ts->m_pFont;
    if (!font && ts->m_pFontDict && ts->m_pDocument)
        font = CPDF_DocPageData::FromDocument(ts->m_pDocument)->LoadFont(ts->m_pFontDict);
    float size = ts->m_FontSize;
    float ascent = 800, descent = -200;
    if (font && font->GetTypeAscent() > font->GetTypeDescent() && font->GetTypeAscent() > 0) {
        ascent = static_cast<float>(font->GetTypeAscent());
        descent = static_cast<float>(font->GetTypeDescent());
    } else if (ts->m_pWidths) {
        ascent = ts->m_pWidths->GetAscent();
        descent = ts->m_pWidths->GetDescent();
    }
    if (ascent - descent < 200) {
        ascent = 800;
        descent = -200;
    }
    const float emScale = Type3EmScale(font);
    if (emScale != 1) {
        ascent = 800 * emScale;
        descent = -200 * emScale;
    }
    CFX_Matrix tm = text->GetTextMatrix();
    tm.Concat(matrix);
    float unit = std::sqrt(tm.a * tm.a + tm.b * tm.b);
    float dirX = unit > 0 ? tm.a / unit : 1, dirY = unit > 0 ? tm.b / unit : 0;
    float pageSize = std::fabs(size) * emScale * std::sqrt(tm.c * tm.c + tm.d * tm.d);
    const bool vertical = font && font->IsVertWriting();
    // Words are apart where the gap is a good part of the font's own space; tight settings
    // (list numbers, punctuation) have gaps well below the usual 15% of the size.
    float spaceWidth = 250;
    if (font && !font->IsCIDFont() && font->GetCharWidthFloat(' ') > 0)
        spaceWidth = font->GetCharWidthFloat(' ');
    const float wordGap = std::min(0.15f, std::max(0.08f, 0.4f * spaceWidth / 1000));
    const float charSpace = std::max(0.0f, ts->m_CharSpace * unit);
    const std::vector<float>& vert = text->GetVertOffsets();
    for (int i = 0; i < text->CountItems() && out.size() < kMaxChars; ++i) {
        uint32_t code = text->GetItemCode(i);
        if (code == CPDF_TextObject::kKerningCode)
            continue;
        // The parser stores the first character of each code's text; the font gives all of it
        // (a ligature's letters, text of several characters). An edited object's stored
        // character wins when the font says otherwise.
        CFX_WideString fromFont;
        if (font)
            fromFont = font->UnicodeFromCharCode(code);
        const wchar_t* given = fromFont.c_str();
        size_t givenLength = fromFont.str().size();
        const uint32_t stored = text->GetCharUnicode(i);
        const wchar_t storedChar = static_cast<wchar_t>(stored);
        if (stored && (givenLength == 0 || static_cast<uint32_t>(given[0]) != stored)) {
            given = &storedChar;
            givenLength = 1;
        }
        // A map that gives U+0000 says the glyph has no text (and a NUL would end the text
        // for every reader of it); the glyph still takes its room. A map that gives only control
        // characters (a carriage return, say) gives nothing a reader can see or search for: the
        // code is taken as if the map had no value for it. At most kMaxLetters letters are kept.
        wchar_t kept[kMaxLetters];
        size_t keptLength = 0;
        bool hadNul = false, onlyControls = true;
        for (size_t k = 0; k < givenLength; ++k) {
            const wchar_t ch = given[k];
            if (ch == L'\0') {
                hadNul = true;
                continue;
            }
            if (keptLength < kMaxLetters)
                kept[keptLength] = ch;
            ++keptLength;
            onlyControls = onlyControls && (ch < 0x20 || ch == 0x7F);
        }
        const bool noText = hadNul && keptLength == 0;
        if (onlyControls)
            keptLength = 0;
        // A simple font without any Unicode for a code: printable ASCII codes stand for
        // themselves, which is right for most such fonts (Type3 fonts in particular).
        if (keptLength == 0 && !noText && (!font || !font->IsCIDFont()) && code > 0x20 && code < 0x7F) {
            kept[0] = static_cast<wchar_t>(code);
            keptLength = 1;
        }
        float x0 = i > 0 ? text->GetItemPos(i - 1) : 0;
        float y0 = i > 0 && i < static_cast<int>(vert.size()) ? vert[i] : 0;
        float w = text->GetCharWidth(code) * size / 1000;
        CFX_FloatRect box;
        float endX, endY;
        if (vertical) {
            box = CFX_FloatRect(x0 - size / 2, y0 - size, x0 + size / 2, y0);
            MapPoint(tm, x0, y0 - size, endX, endY);
        } else {
            box = CFX_FloatRect(std::min(x0, x0 + w), descent * size / 1000, std::max(x0, x0 + w),
                                ascent * size / 1000);
            box.bottom += y0;
            box.top += y0;
            MapPoint(tm, x0 + w, y0, endX, endY);
        }
        box = MapBox(tm, box);
        float ox, oy;
        MapPoint(tm, x0, y0, ox, oy);
        // A glyph without Unicode, or a space, that takes no room (a code the font draws as
        // nothing) adds nothing a reader sees, not even a break between the letters on either
        // side; word spacing that moves the next glyph on still makes its gap.
        if ((keptLength == 0 || (keptLength == 1 && kept[0] == L' ')) && !vertical &&
            std::fabs(w) < 1e-4f * std::max(std::fabs(size), 1.0f))
            continue;
        // Text without Unicode still takes space: it separates the words around it.
        if (keptLength == 0) {
            kept[0] = L' ';
            keptLength = 1;
        }
        const wchar_t* letters = kept;
        size_t lettersLength = std::min(keptLength, kMaxLetters);
        if (keptLength == 1 && LigatureLetters(kept[0])) {
            letters = LigatureLetters(kept[0]);
            lettersLength = std::min(std::wcslen(letters), kMaxLetters);
        }
        float pieceW = (box.right - box.left) / lettersLength;
        for (size_t k = 0; k < lettersLength; ++k) {
            RawChar rc;
            rc.info.m_Unicode = letters[k];
            rc.info.m_CharCode = code;
            rc.info.m_Flag = lettersLength > 1 ? FPDFTEXT_CHAR_PIECE : FPDFTEXT_CHAR_NORMAL;
            rc.info.m_FontSize = pageSize;
            rc.info.m_OriginX = ox;
            rc.info.m_OriginY = oy;
            rc.info.m_CharBox = box;
            if (lettersLength > 1 && !vertical && std::fabs(dirY) < 0.01f) {
                rc.info.m_CharBox.left = box.left + pieceW * k;
                rc.info.m_CharBox.right = rc.info.m_CharBox.left + pieceW;
            }
            rc.info.m_pTextObj = text;
            rc.dirX = vertical ? 0 : dirX;
            rc.dirY = vertical ? -1 : dirY;
            rc.endX = endX;
            rc.endY = endY;
            rc.size = pageSize > 0 ? pageSize : 1;
            rc.wordGap = wordGap;
            rc.charSpace = charSpace;
            out.push_back(rc);
        }
    }
}

void CPDF_TextPage::BuildText(std::vector<RawChar>& raw) {
    m_Chars.clear();
    m_Chars.reserve(raw.size() + raw.size() / 4);
    size_t lineStart = 0;
    const RawChar* prev = nullptr;
    auto generated = [&](wchar_t ch, const RawChar& at) {
        PAGECHAR_INFO info;
        info.m_Unicode = ch;
        info.m_Flag = FPDFTEXT_CHAR_GENERATED;
        info.m_FontSize = at.info.m_FontSize;
        info.m_OriginX = at.endX;
        info.m_OriginY = at.endY;
        info.m_CharBox = CFX_FloatRect(at.endX, at.endY, at.endX, at.endY);
        m_Chars.push_back(info);
    };
    for (const RawChar& rc : raw) {
        // Overprinted copies (fake bold, shadows) add nothing to the text.
        if (rc.info.m_Unicode != L' ' && rc.info.m_Flag != FPDFTEXT_CHAR_PIECE) {
            bool copy = false;
            float tolerance = rc.size * 0.1f;
            size_t lookBack = std::min<size_t>(m_Chars.size() - lineStart, 64);
            for (size_t k = m_Chars.size(); !copy && k > m_Chars.size() - lookBack; --k) {
                const PAGECHAR_INFO& c = m_Chars[k - 1];
                copy = c.m_Unicode == rc.info.m_Unicode && c.m_Flag != FPDFTEXT_CHAR_GENERATED &&
                       std::fabs(c.m_OriginX - rc.info.m_OriginX) < tolerance &&
                       std::fabs(c.m_OriginY - rc.info.m_OriginY) < tolerance;
            }
            if (copy)
                continue;
        }
        // A spacing accent drawn over a letter on a horizontal line (placed before the letter,
        // as typesetters often draw it, or after it) is that letter's combining mark, after it.
        if (prev && std::fabs(rc.dirY) < 0.01f && std::fabs(prev->dirY) < 0.01f && !m_Chars.empty() &&
            m_Chars.back().m_Flag != FPDFTEXT_CHAR_GENERATED && m_Chars.back().m_pTextObj) {
            PAGECHAR_INFO& last = m_Chars.back();
            const wchar_t before = last.m_Unicode == prev->info.m_Unicode ? CombiningAccent(last.m_Unicode) : 0;
            const wchar_t after = CombiningAccent(rc.info.m_Unicode);
            if (before && IsWordLetterOrDigit(rc.info.m_Unicode) && CombiningAccent(rc.info.m_Unicode) == 0 &&
                IsOver(last.m_CharBox, rc.info.m_CharBox)) {
                PAGECHAR_INFO mark = last;
                mark.m_Unicode = before;
                last = rc.info;
                m_Chars.push_back(mark);
                prev = &rc;
                continue;
            }
            if (after && IsWordLetterOrDigit(last.m_Unicode) && !CombiningAccent(last.m_Unicode) &&
                IsOver(rc.info.m_CharBox, last.m_CharBox)) {
                PAGECHAR_INFO mark = rc.info;
                mark.m_Unicode = after;
                m_Chars.push_back(mark);
                continue;
            }
        }
        // The later letters of one glyph follow it directly.
        bool samePiece =
            prev && rc.info.m_Flag == FPDFTEXT_CHAR_PIECE && prev->info.m_Flag == FPDFTEXT_CHAR_PIECE &&
            rc.info.m_OriginX == prev->info.m_OriginX && rc.info.m_OriginY == prev->info.m_OriginY &&
            rc.info.m_CharCode == prev->info.m_CharCode;
        if (prev && !samePiece) {
            // Offsets of this character from where the previous one ended, along and across its
            // baseline.
            float dx =
                (rc.info.m_OriginX - prev->endX) * prev->dirX + (rc.info.m_OriginY - prev->endY) * prev->dirY;
            float across = -(rc.info.m_OriginX - prev->info.m_OriginX) * prev->dirY +
                           (rc.info.m_OriginY - prev->info.m_OriginY) * prev->dirX;
            float size = std::max(prev->size, 0.01f);
            // How far this character starts after the previous one's start. A step back parts
            // words only when it goes back to where the previous glyph began or before it: a
            // glyph kerned into the room its font claims for the one before (widths larger
            // than the glyphs, pulled back by kerning) goes on with the word.
            const float advance = (rc.info.m_OriginX - prev->info.m_OriginX) * prev->dirX +
                                  (rc.info.m_OriginY - prev->info.m_OriginY) * prev->dirY;
            bool sameDirection =
                std::fabs(rc.dirX - prev->dirX) < 0.1f && std::fabs(rc.dirY - prev->dirY) < 0.1f;
            // A raised or lowered mark in a smaller size (a superscript) stays on the line of
            // the larger text next to it.
            const float lineSize = std::max(size, rc.size);
            bool newLine = !sameDirection || std::fabs(across) > lineSize * 0.5f || dx < -size * 3;
            if (newLine) {
                if (m_Chars.size() > lineStart && m_Chars.back().m_Unicode == L' ' &&
                    m_Chars.back().m_Flag == FPDFTEXT_CHAR_GENERATED)
                    m_Chars.pop_back();
                if (!m_Chars.empty() &&
                    (m_Chars.back().m_Unicode == L'-' || m_Chars.back().m_Unicode == 0xAD))
                    m_Chars.back().m_Flag = FPDFTEXT_CHAR_HYPHEN;
                ReorderRightToLeft(lineStart);
                generated(L'\n', *prev);
                lineStart = m_Chars.size();
            } else if ((dx > size * prev->wordGap + prev->charSpace || (dx < -size * 0.5f && advance < size * 0.1f)) &&
                       rc.info.m_Unicode != L' ' && prev->info.m_Unicode != L' ') {
                generated(L' ', *prev);
            } else if (rc.info.m_Unicode == L' ' && prev->info.m_Unicode == L' ' &&
                       std::fabs(rc.info.m_OriginX - prev->info.m_OriginX) < 0.01f &&
                       std::fabs(rc.info.m_OriginY - prev->info.m_OriginY) < 0.01f) {
                continue;
            }
        }
        m_Chars.push_back(rc.info);
        prev = &rc;
    }
    ReorderRightToLeft(lineStart);
}

void CPDF_TextPage::ReorderRightToLeft(size_t lineStart) {
    // Right-to-left scripts drawn left to right come out reversed in content order: put each
    // such run of the line (with the blanks between its words) into reading order.
    size_t n = m_Chars.size();
    size_t i = lineStart;
    while (i < n) {
        if (!IsRightToLeft(m_Chars[i].m_Unicode)) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        size_t lastRtl = i;
        while (j < n && (IsRightToLeft(m_Chars[j].m_Unicode) || m_Chars[j].m_Unicode == L' ' ||
                         (!IsWordLetterOrDigit(m_Chars[j].m_Unicode) && m_Chars[j].m_Unicode != L'\n'))) {
            if (IsRightToLeft(m_Chars[j].m_Unicode))
                lastRtl = j;
            ++j;
        }
        // Only a run laid out left to right on the page is in visual order.
        if (lastRtl > i && m_Chars[lastRtl].m_OriginX > m_Chars[i].m_OriginX)
            std::reverse(m_Chars.begin() + static_cast<long>(i),
                         m_Chars.begin() + static_cast<long>(lastRtl) + 1);
        i = lastRtl + 1;
    }
}

bool CPDF_TextPage::GetCharInfo(int index, PAGECHAR_INFO* info) const {
    if (index < 0 || index >= CountChars() || !info)
        return false;
    *info = m_Chars[index];
    return true;
}

int CPDF_TextPage::GetIndexAtPos(float x, float y, float xTolerance, float yTolerance) const {
    int best = -1;
    float bestDistance = 0;
    for (int i = 0; i < CountChars(); ++i) {
        const PAGECHAR_INFO& c = m_Chars[i];
        if (c.m_Flag == FPDFTEXT_CHAR_GENERATED)
            continue;
        const CFX_FloatRect& r = c.m_CharBox;
        if (r.Contains(x, y))
            return i;
        float dx = x < r.left ? r.left - x : x > r.right ? x - r.right : 0;
        float dy = y < r.bottom ? r.bottom - y : y > r.top ? y - r.top : 0;
        if (dx > xTolerance / 2 || dy > yTolerance / 2)
            continue;
        float distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int CPDF_TextPage::GetWordBreak(int index, int direction) const {
    if (index < 0 || index >= CountChars())
        return index;
    if (!IsWordLetterOrDigit(m_Chars[index].m_Unicode))
        return index;
    int step = direction < 0 ? -1 : 1;
    for (int i = index + step; i >= 0 && i < CountChars(); i += step) {
        if (!IsWordLetterOrDigit(m_Chars[i].m_Unicode))
            return i;
    }
    return step < 0 ? -1 : CountChars();
}

int CPDF_TextPage::GetLineBoundary(int index, int direction) const {
    int step = direction < 0 ? -1 : 1;
    for (int i = index + step; i >= 0 && i < CountChars(); i += step) {
        if (m_Chars[i].m_Unicode == L'\n')
            return i;
    }
    return step < 0 ? -1 : CountChars();
}

int CPDF_TextPage::GetDragEnd(int startIndex,
                              const CFX_PointF& startPoint,
                              const CFX_PointF& currentPoint,
                              float xTolerance,
                              float yTolerance) const {
    int hit = GetIndexAtPos(currentPoint.x, currentPoint.y, xTolerance, yTolerance);
    if (hit >= 0)
        return hit;
    if (startIndex < 0 || startIndex >= CountChars())
        return -1;
    // Page space has y upwards: "below the start" means a smaller y.
    bool forwards = currentPoint.y < startPoint.y;
    int last = -1;
    for (int i = startIndex; i >= 0 && i < CountChars(); i += forwards ? 1 : -1) {
        const CFX_FloatRect& r = m_Chars[i].m_CharBox;
        if (forwards ? r.top - yTolerance / 2 < currentPoint.y : r.bottom + yTolerance / 2 > currentPoint.y)
            break;
        last = i;
    }
    return last;
}

int CPDF_TextPage::GetContextStart(int index) const {
    if (index < 0 || index >= CountChars())
        return index;
    auto inWord = [](wchar_t ch) {
        return (ch >= 33 && ch <= 90) || (ch >= 97 && ch <= 122) || (ch >= 1040 && ch <= 1103);
    };
    if (!IsWordLetterOrDigit(m_Chars[index].m_Unicode))
        return index;
    int outside = 0;
    int i = index;
    while (i > 0) {
        if (!inWord(m_Chars[i - 1].m_Unicode) && ++outside == 2)
            break;
        --i;
    }
    return i;
}

std::vector<CFX_FloatRect> CPDF_TextPage::GetRectArray(int start, int count) const {
    std::vector<CFX_FloatRect> rects;
    if (start < 0)
        start = 0;
    int end = count < 0 ? CountChars() : std::min(CountChars(), start + count);
    const CPDF_TextObject* lastObj = nullptr;
    for (int i = start; i < end; ++i) {
        const PAGECHAR_INFO& c = m_Chars[i];
        if (c.m_Flag == FPDFTEXT_CHAR_GENERATED || c.m_CharBox.right <= c.m_CharBox.left)
            continue;
        if (!rects.empty() && (c.m_pTextObj == lastObj || SameLine(rects.back(), c.m_CharBox)) &&
            SameLine(rects.back(), c.m_CharBox)) {
            rects.back().Union(c.m_CharBox);
        } else {
            rects.push_back(c.m_CharBox);
        }
        lastObj = c.m_pTextObj;
    }
    return rects;
}

int CPDF_TextPage::CountRects(int start, int count) {
    m_SelRects = GetRectArray(start, count);
    return static_cast<int>(m_SelRects.size());
}

bool CPDF_TextPage::GetRect(int index, float* left, float* top, float* right, float* bottom) const {
    if (index < 0 || index >= static_cast<int>(m_SelRects.size()))
        return false;
    const CFX_FloatRect& r = m_SelRects[index];
    *left = r.left;
    *top = r.top;
    *right = r.right;
    *bottom = r.bottom;
    return true;
}

CFX_WideString CPDF_TextPage::GetPageText(int start, int count) const {
    if (start < 0)
        start = 0;
    int end = count < 0 ? CountChars() : std::min(CountChars(), start + count);
    std::wstring text;
    for (int i = start; i < end; ++i)
        text += m_Chars[i].m_Unicode;
    return CFX_WideString(text);
}

bool CPDF_TextPage::JoinsNextLine(int index) const {
    // A hyphen flagged at a line end, the line feed after it, and the first letter of the next
    // line. A soft hyphen is only ever shown where a word is broken; a hyphen-minus between a
    // letter and a lower-case letter is read as one too (a compound broken at its own hyphen
    // cannot be told apart).
    if (index < 1 || index + 2 >= CountChars() || m_Chars[index].m_Flag != FPDFTEXT_CHAR_HYPHEN ||
        m_Chars[index + 1].m_Unicode != L'\n' || m_Chars[index + 1].m_Flag != FPDFTEXT_CHAR_GENERATED)
        return false;
    const wint_t before = static_cast<wint_t>(m_Chars[index - 1].m_Unicode);
    const wint_t after = static_cast<wint_t>(m_Chars[index + 2].m_Unicode);
    if (m_Chars[index].m_Unicode == 0xAD)
        return iswalpha(before) && iswalpha(after);
    return iswalpha(before) && iswlower(after);
}

CFX_WideString CPDF_TextPage::GetReadingText() const {
    std::wstring text;
    const int n = CountChars();
    auto breaks = [this](int k) { return iswspace(static_cast<wint_t>(m_Chars[k].m_Unicode)) != 0; };
    for (int i = 0; i < n;) {
        if (!JoinsNextLine(i)) {
            text += m_Chars[i++].m_Unicode;
            continue;
        }
        // The word goes on after the line feed: take its rest (itself perhaps broken again),
        // then the line ends where the rest ended.
        int k = i + 2;
        while (k < n && !breaks(k)) {
            if (JoinsNextLine(k)) {
                k += 2;
                continue;
            }
            text += m_Chars[k++].m_Unicode;
        }
        if (k < n && m_Chars[k].m_Unicode != L'\n') {
            text += L'\n';
            ++k;
        }
        i = k;
    }
    return CFX_WideString(text);
}

CFX_WideString CPDF_TextPage::GetTextByRect(const CFX_FloatRect& rect) const {
    std::wstring text;
    for (const PAGECHAR_INFO& c : m_Chars) {
        float cx = (c.m_CharBox.left + c.m_CharBox.right) / 2,
              cy = (c.m_CharBox.bottom + c.m_CharBox.top) / 2;
        if (rect.Contains(cx, cy))
            text += c.m_Unicode;
    }
    return CFX_WideString(text);
}

std::vector<CFX_FloatRect> CPDF_TextPage::GetRectsArrayByRect(const CFX_FloatRect& rect) const {
    std::vector<CFX_FloatRect> rects;
    for (const PAGECHAR_INFO& c : m_Chars) {
        if (c.m_Flag == FPDFTEXT_CHAR_GENERATED)
            continue;
        float cx = (c.m_CharBox.left + c.m_CharBox.right) / 2,
              cy = (c.m_CharBox.bottom + c.m_CharBox.top) / 2;
        if (!rect.Contains(cx, cy))
            continue;
        if (!rects.empty() && SameLine(rects.back(), c.m_CharBox))
            rects.back().Union(c.m_CharBox);
        else
            rects.push_back(c.m_CharBox);
    }
    return rects;
}
