/*
 * Holds the text of one edit with its caret, selection and undo history, and computes where each
 * character is drawn. Typing and deleting go through Replace, which fits the new text to the line
 * and length rules, records a step and then changes the text. Layout is not cached: GetWords
 * breaks the text into lines and positions them on each call, and the caret rectangle and point
 * search build on its result, so changed settings take effect at once. Line mode and length limit
 * should be set before SetText, because it applies them to the text only at that moment.
 */
#include "engine/forms/ifx_edit.h"

#include <algorithm>
#include <cmath>

namespace {

// Undo steps kept per edit.
constexpr size_t kMaxUndoSteps = 1000;
// Font size of an auto-sized edit (DA size 0) when nothing else decides it.
constexpr float kAutoSizeMax = 12.0f;
constexpr float kAutoSizeMin = 4.0f;
// Both are fractions of the font size, measured from the baseline. Ascent minus descent is exactly
// 1, which lets GetCaretRect centre an empty line by the font size alone.
constexpr float kAscent = 0.8f;
constexpr float kDescent = -0.2f;
constexpr float kLineSpacing = 1.15f;

bool IsLineBreak(wchar_t ch) {
    return ch == L'\n' || ch == L'\r';
}

}  // namespace

IFX_Edit::IFX_Edit() = default;

float IFX_Edit::GetFontSize() const {
    if (m_FontSize > 0)
        return m_FontSize;
    // Auto size: the largest size up to 12 whose line fits the plate height (one line) and
    // whose text fits the width.
    float height = m_Plate.Height();
    // With a plate 11.5 high the size starts at 10. If the character widths add up to 5000, the
    // text needs 50 units at that size; in a plate 40 wide the size drops to 40 * 1000 / 5000 = 8.
    float size = m_bMultiLine ? kAutoSizeMax : std::min(kAutoSizeMax, height / kLineSpacing);
    if (!m_bMultiLine && !m_bComb && size > 0) {
        float total = 0;
        for (int i = 0; i < m_Text.GetLength(); ++i)
            total += CharWidth(m_PasswordChar ? m_PasswordChar : m_Text[i]);
        float width = m_Plate.Width();
        if (total > 0 && total * size / 1000.0f > width)
            size = width * 1000.0f / total;
    }
    // The minimum wins over the fit, and it also keeps the size positive for an empty plate.
    return std::max(kAutoSizeMin, size);
}

// A missing provider or a width of zero or less falls back to half the font size, so every
// character advances the layout.
float IFX_Edit::CharWidth(wchar_t ch) const {
    float w = m_Width ? m_Width(ch) : 500.0f;
    return w > 0 ? w : 500.0f;
}

float IFX_Edit::LineHeight() const {
    return GetFontSize() * kLineSpacing;
}

void IFX_Edit::SetText(const CFX_WideString& text) {
    m_Text = text;
    if (!m_bMultiLine) {
        std::wstring& s = m_Text.str();
        s.erase(std::remove_if(s.begin(), s.end(), IsLineBreak), s.end());
    }
    if (m_MaxLen > 0 && m_Text.GetLength() > m_MaxLen)
        m_Text = m_Text.Left(m_MaxLen);
    m_Caret = m_Anchor = m_Text.GetLength();
    // Steps store positions in the old text, so applying them to the new one would edit the wrong
    // characters.
    m_Undo.clear();
    m_UndoPos = 0;
}

// Clamping here lets callers pass places just outside the text, as MoveLeft does with -1 at the
// start.
void IFX_Edit::SetCaret(int place, bool extendSelection) {
    m_Caret = std::clamp(place, 0, GetLength());
    if (!extendSelection)
        m_Anchor = m_Caret;
}

void IFX_Edit::SetSel(int start, int end) {
    int len = GetLength();
    if (start < 0 || end < 0) {
        // (-1, -1) or a negative end: select everything from start.
        start = start < 0 ? 0 : start;
        end = len;
    }
    // The anchor may lie after the caret when a selection is extended backwards; GetSel puts the
    // two in order for callers that need a range.
    m_Anchor = std::clamp(start, 0, len);
    m_Caret = std::clamp(end, 0, len);
}

void IFX_Edit::GetSel(int* start, int* end) const {
    *start = std::min(m_Anchor, m_Caret);
    *end = std::max(m_Anchor, m_Caret);
}

CFX_WideString IFX_Edit::GetSelText() const {
    int s, e;
    GetSel(&s, &e);
    return m_Text.Mid(s, e - s);
}

void IFX_Edit::MoveLeft(bool extend) {
    // Without extend, a selection collapses to its left edge instead of moving one character
    // further.
    if (IsSelected() && !extend) {
        int s, e;
        GetSel(&s, &e);
        SetCaret(s);
        return;
    }
    SetCaret(m_Caret - 1, extend);
}

void IFX_Edit::MoveRight(bool extend) {
    if (IsSelected() && !extend) {
        int s, e;
        GetSel(&s, &e);
        SetCaret(e);
        return;
    }
    SetCaret(m_Caret + 1, extend);
}

void IFX_Edit::MoveHome(bool extend) {
    int place = m_Caret;
    if (m_bMultiLine) {
        // Stops at line breaks in the text, not at wrapped lines, so in a wrapped paragraph this
        // goes to the paragraph's start.
        while (place > 0 && !IsLineBreak(m_Text[place - 1]))
            --place;
    } else {
        place = 0;
    }
    SetCaret(place, extend);
}

void IFX_Edit::MoveEnd(bool extend) {
    int place = m_Caret;
    if (m_bMultiLine) {
        while (place < GetLength() && !IsLineBreak(m_Text[place]))
            ++place;
    } else {
        place = GetLength();
    }
    SetCaret(place, extend);
}

void IFX_Edit::MoveUp(bool extend) {
    if (!m_bMultiLine) {
        MoveHome(extend);
        return;
    }
    CFX_FloatRect caret = GetCaretRect();
    // SearchPlace compares with the middle of each line. At size 10 and baseline 100 the target is
    // 98 + 11.5 + 0.1 = 109.6, which is nearer to the middle of the line above (114.5) than to
    // that of the current one (103).
    SetCaret(SearchPlace(caret.left, caret.bottom + LineHeight() + 0.1f), extend);
}

void IFX_Edit::MoveDown(bool extend) {
    if (!m_bMultiLine) {
        MoveEnd(extend);
        return;
    }
    CFX_FloatRect caret = GetCaretRect();
    SetCaret(SearchPlace(caret.left, caret.bottom - LineHeight() + 0.1f), extend);
}

CFX_WideString IFX_Edit::FitChange(int start, int end, const CFX_WideString& change, bool* full) const {
    if (full)
        *full = false;
    CFX_WideString fitted = change;
    if (!m_bMultiLine) {
        std::wstring& s = fitted.str();
        s.erase(std::remove_if(s.begin(), s.end(), IsLineBreak), s.end());
    } else {
        // "\r\n" and "\r" become one line break.
        fitted.Replace(L"\r\n", L"\n");
        fitted.Replace(L"\r", L"\n");
    }
    if (m_MaxLen > 0) {
        int len = GetLength();
        start = std::clamp(start, 0, len);
        end = std::clamp(end, start, len);
        // Room counts the characters that stay. With a limit of 5 and the text "abcd", replacing
        // [1, 3) keeps 2 characters, so "WXYZ" is cut to "WXY". Room can fall below zero when the
        // limit was lowered after the text was set.
        int room = m_MaxLen - (len - (end - start));
        if (room < 0)
            room = 0;
        if (fitted.GetLength() > room) {
            fitted = fitted.Left(room);
            if (full)
                *full = true;
        }
        // Reaching the limit exactly also counts as full, even when nothing was cut.
        if (full && len - (end - start) + fitted.GetLength() >= m_MaxLen)
            *full = true;
    }
    return fitted;
}

// Changes only the text and caret, without recording a step, so that Undo and Redo can use it too.
// The range must already lie inside the text.
void IFX_Edit::Apply(int start, int removeCount, const CFX_WideString& insert) {
    std::wstring& s = m_Text.str();
    s.replace(static_cast<size_t>(start), static_cast<size_t>(removeCount), insert.str());
    m_Caret = m_Anchor = start + insert.GetLength();
}

bool IFX_Edit::Replace(int start, int end, const CFX_WideString& change) {
    int len = GetLength();
    start = std::clamp(start, 0, len);
    end = std::clamp(end, 0, len);
    if (end < start)
        std::swap(start, end);
    CFX_WideString fitted = FitChange(start, end, change);
    // An empty change over a range is a deletion; at a bare caret there is nothing to do.
    if (start == end && fitted.IsEmpty())
        return false;
    Step step{start, m_Text.Mid(start, end - start), fitted, m_Caret, m_Anchor};
    // Replacing text with the same text moves the caret but adds no step, and any redo steps
    // survive.
    if (step.removed == step.inserted) {
        m_Caret = m_Anchor = start + fitted.GetLength();
        return false;
    }
    // A new edit after undoing drops the steps that could still be redone, since their positions
    // assume text that no longer exists.
    m_Undo.resize(static_cast<size_t>(m_UndoPos));
    m_Undo.push_back(step);
    // At the cap the oldest step is dropped, so the position is taken from the size afterwards.
    if (m_Undo.size() > kMaxUndoSteps)
        m_Undo.erase(m_Undo.begin());
    m_UndoPos = static_cast<int>(m_Undo.size());
    Apply(start, end - start, fitted);
    return true;
}

bool IFX_Edit::InsertText(const CFX_WideString& text) {
    int s, e;
    GetSel(&s, &e);
    return Replace(s, e, text);
}

bool IFX_Edit::Backspace() {
    int s, e;
    GetSel(&s, &e);
    if (s == e) {
        if (s == 0)
            return false;
        // With no selection the range grows one character to the left, and Replace then records it
        // like any other edit.
        s = s - 1;
    }
    return Replace(s, e, CFX_WideString());
}

bool IFX_Edit::Delete() {
    int s, e;
    GetSel(&s, &e);
    if (s == e) {
        if (e >= GetLength())
            return false;
        e = e + 1;
    }
    return Replace(s, e, CFX_WideString());
}

bool IFX_Edit::Undo() {
    if (!CanUndo())
        return false;
    const Step& step = m_Undo[static_cast<size_t>(--m_UndoPos)];
    // The inserted text is what now stands in the document, so its length is what gets removed. If
    // "b" in "abc" became "XY", undo replaces 2 characters at place 1 with "b". Caret and anchor
    // are restored afterwards because Apply collapses them.
    Apply(step.start, step.inserted.GetLength(), step.removed);
    m_Caret = step.caretBefore;
    m_Anchor = step.anchorBefore;
    return true;
}

bool IFX_Edit::Redo() {
    if (!CanRedo())
        return false;
    const Step& step = m_Undo[static_cast<size_t>(m_UndoPos++)];
    Apply(step.start, step.removed.GetLength(), step.inserted);
    return true;
}

CFX_WideString IFX_Edit::GetDisplayText() const {
    if (!m_PasswordChar)
        return m_Text;
    CFX_WideString shown;
    for (int i = 0; i < m_Text.GetLength(); ++i)
        shown += IsLineBreak(m_Text[i]) ? m_Text[i] : m_PasswordChar;
    return shown;
}

// Lines as lists of text places (line breaks belong to the line they end). Multi-line edits
// also wrap at blanks (or anywhere in a word longer than the line).
std::vector<std::vector<int>> IFX_Edit::BreakLines() const {
    // Starting with one line means that even empty text yields a line.
    std::vector<std::vector<int>> lines(1);
    const float size = GetFontSize();
    const float limit = m_Plate.Width();
    float x = 0;
    int lastBlank = -1;  // index in the current line after which it may break
    for (int i = 0; i < m_Text.GetLength(); ++i) {
        wchar_t ch = m_Text[i];
        if (IsLineBreak(ch)) {
            lines.back().push_back(i);
            lines.emplace_back();
            x = 0;
            lastBlank = -1;
            continue;
        }
        float w = CharWidth(m_PasswordChar ? m_PasswordChar : ch) * size / 1000.0f * m_HorzScale / 100.0f +
                  m_CharSpace;
        // The check for a non-empty line lets a character wider than the plate stand alone instead
        // of opening new lines without end.
        if (m_bMultiLine && limit > 0 && x + w > limit && !lines.back().empty()) {
            std::vector<int> carry;
            // The word after the last blank moves down whole, and the blank stays behind. With a
            // limit of 50 and characters 10 wide, "ab cdef" overflows at "e": the first line keeps
            // "ab " and "cd" is carried over, giving x = 20 before "e" is added. With no blank the
            // line breaks right before the current character.
            if (lastBlank >= 0 && lastBlank + 1 < static_cast<int>(lines.back().size())) {
                carry.assign(lines.back().begin() + lastBlank + 1, lines.back().end());
                lines.back().resize(static_cast<size_t>(lastBlank + 1));
            }
            lines.emplace_back(carry);
            x = 0;
            for (int p : carry)
                x += CharWidth(m_PasswordChar ? m_PasswordChar : m_Text[p]) * size / 1000.0f * m_HorzScale / 100.0f +
                     m_CharSpace;
            lastBlank = -1;
        }
        lines.back().push_back(i);
        if (ch == L' ')
            lastBlank = static_cast<int>(lines.back().size()) - 1;
        x += w;
    }
    return lines;
}

std::vector<IFX_Edit::Word> IFX_Edit::GetWords() const {
    std::vector<Word> words;
    const float size = GetFontSize();
    const float ascent = size * kAscent;
    const float descent = size * kDescent;
    const float lineHeight = LineHeight();
    auto lines = BreakLines();
    float top;
    if (m_bMultiLine) {
        // The baseline sits one ascent below the plate's top, so the first line's box touches that
        // edge.
        top = m_Plate.top - ascent;
    } else {
        // One line, centred vertically.
        top = m_Plate.bottom + (m_Plate.Height() - (ascent - descent)) / 2 - descent;
    }
    // In comb mode each character is centred in its own cell and alignment is ignored. A plate 100
    // wide with a limit of 5 has cells of 20, so a character 6 wide in the third cell starts at 40
    // + 7 = 47 from the left edge.
    const float cell = HasCharArray() ? m_Plate.Width() / m_MaxLen : 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        float y = top - lineHeight * static_cast<float>(li);
        std::vector<Word> line;
        float x = 0;
        int cellIndex = 0;
        for (int place : lines[li]) {
            wchar_t ch = m_Text[place];
            if (IsLineBreak(ch))
                continue;
            wchar_t shown = m_PasswordChar ? m_PasswordChar : ch;
            Word w;
            w.place = place;
            w.unicode = shown;
            w.line = static_cast<int>(li);
            w.width = CharWidth(shown) * size / 1000.0f * m_HorzScale / 100.0f;
            w.ascent = ascent;
            w.descent = descent;
            w.fontSize = size;
            w.y = y;
            if (cell > 0) {
                w.x = m_Plate.left + cell * static_cast<float>(cellIndex++) + (cell - w.width) / 2;
            } else {
                w.x = x;
                x += w.width + m_CharSpace;
            }
            line.push_back(w);
        }
        // Positions so far start at 0; the line's full width must be known before it can be
        // shifted to its alignment.
        if (cell <= 0) {
            float shift = m_Plate.left;
            if (m_Alignment == 1)
                shift += (m_Plate.Width() - x) / 2;
            else if (m_Alignment == 2)
                shift += m_Plate.Width() - x;
            for (Word& w : line)
                w.x += shift;
        }
        words.insert(words.end(), line.begin(), line.end());
    }
    return words;
}

CFX_FloatRect IFX_Edit::GetCaretRect() const {
    const float size = GetFontSize();
    auto words = GetWords();
    float x = m_Plate.left;
    float y;
    if (words.empty()) {
        if (m_Alignment == 1)
            x = m_Plate.left + m_Plate.Width() / 2;
        else if (m_Alignment == 2)
            x = m_Plate.right;
        // Gives the same baseline as GetWords, so the caret keeps its height when the first
        // character is typed. For a plate 20 high from 0 and size 10 it is 5 + 2 = 7.
        y = m_bMultiLine ? m_Plate.top - size * kAscent
                         : m_Plate.bottom + (m_Plate.Height() - size) / 2 - size * kDescent;
        // A caret after line breaks sits on the line the breaks lead to.
        if (m_bMultiLine) {
            int breaks = 0;
            for (int i = 0; i < m_Caret; ++i)
                breaks += IsLineBreak(m_Text[i]) ? 1 : 0;
            y -= LineHeight() * breaks;
        }
    } else {
        const Word* before = nullptr;
        const Word* after = nullptr;
        // Words come in text order, so this finds the last character before the caret and the
        // first one at or after it.
        for (const Word& w : words) {
            if (w.place < m_Caret)
                before = &w;
            else if (!after)
                after = &w;
        }
        bool breakBetween = before && m_Caret > 0 && IsLineBreak(m_Text[m_Caret - 1]);
        if (after && (!before || breakBetween || after->line != before->line)) {
            x = after->x;
            y = after->y;
            // Empty lines have no words to take a position from, so breaks are counted from the
            // last character. In "a\n\nb" with the caret at 2 there is one break after "a", which
            // puts the caret one line below it.
            if (breakBetween && before && after->place > m_Caret) {
                // Empty line(s) between.
                int lines = 0;
                for (int i = before->place; i < m_Caret; ++i)
                    lines += IsLineBreak(m_Text[i]) ? 1 : 0;
                y = before->y - LineHeight() * lines;
                x = m_Plate.left;
            }
        } else if (before) {
            x = before->x + before->width;
            y = before->y;
            // Reached when the text ends in line breaks: for "a\n" with the caret at 2 it stands
            // at the left edge, one line below "a".
            if (breakBetween) {
                int lines = 0;
                for (int i = before->place; i < m_Caret; ++i)
                    lines += IsLineBreak(m_Text[i]) ? 1 : 0;
                y = before->y - LineHeight() * lines;
                x = m_Plate.left;
            }
        } else {
            x = after->x;
            y = after->y;
        }
    }
    return CFX_FloatRect(x, y + size * kDescent, x, y + size * kAscent);
}

int IFX_Edit::SearchPlace(float x, float y) const {
    auto words = GetWords();
    if (words.empty())
        return 0;
    // The line nearest to y, then the nearest gap on it.
    int bestLine = words.front().line;
    float bestDist = 1e30f;
    for (const Word& w : words) {
        float mid = w.y + (w.ascent + w.descent) / 2;
        float d = std::fabs(mid - y);
        // The strict comparison keeps the earlier line when two are equally near.
        if (d < bestDist) {
            bestDist = d;
            bestLine = w.line;
        }
    }
    int place = -1;
    int lastOnLine = -1;
    for (const Word& w : words) {
        if (w.line != bestLine)
            continue;
        lastOnLine = w.place;
        // The middle of a character decides the side. For one 10 wide at x = 20, a point at 24
        // gives the place before it and one at 26 moves on to the next.
        if (place < 0 && x < w.x + w.width / 2)
            place = w.place;
    }
    // The point lies right of every character's middle on the line, so the place after the last
    // one is taken.
    if (place < 0)
        place = lastOnLine + 1;
    return std::clamp(place, 0, GetLength());
}
