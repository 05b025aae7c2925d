// The editable text of a focused text field or editable combo box: text, caret, selection,
// undo and redo, MaxLen, multi-line text, comb cells and password substitutes, and the layout
// of its characters ("words") in the field's plate rectangle.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class IFX_Edit {
public:
    // Width of a character in thousandths of the font size.
    using WidthProvider = std::function<float(wchar_t)>;

    // One laid-out character.
    struct Word {
        int place = 0;        // index in the text
        wchar_t unicode = 0;  // the character (a line break is not a word)
        int fontIndex = 0;
        int line = 0;
        float x = 0;          // origin on the baseline, plate space
        float y = 0;
        float width = 0;
        float ascent = 0;     // line ascent and descent (y + ascent is the top)
        float descent = 0;
        float fontSize = 0;
    };

    IFX_Edit();

    // Set-up.
    void SetPlateRect(const CFX_FloatRect& rect) { m_Plate = rect; }
    const CFX_FloatRect& GetPlateRect() const { return m_Plate; }
    void SetMultiLine(bool on) { m_bMultiLine = on; }
    bool IsMultiLine() const { return m_bMultiLine; }
    // 0 means no limit.
    void SetLimitChar(int maxLen) { m_MaxLen = maxLen > 0 ? maxLen : 0; }
    int GetLimitChar() const { return m_MaxLen; }
    // Comb cells: the plate divided into MaxLen cells (needs a limit).
    void SetCharArray(bool comb) { m_bComb = comb; }
    bool HasCharArray() const { return m_bComb && m_MaxLen > 0; }
    // 0: the text itself is shown.
    void SetPasswordChar(wchar_t ch) { m_PasswordChar = ch; }
    wchar_t GetPasswordChar() const { return m_PasswordChar; }
    // 0 left, 1 centre, 2 right.
    void SetAlignment(int alignment) { m_Alignment = alignment; }
    // 0: auto size (fits the plate).
    void SetFontSize(float size) { m_FontSize = size; }
    float GetFontSize() const;
    void SetCharSpace(float space) { m_CharSpace = space; }
    float GetCharSpace() const { return m_CharSpace; }
    void SetHorzScale(int percent) { m_HorzScale = percent > 0 ? percent : 100; }
    int GetHorzScale() const { return m_HorzScale; }
    void SetWidthProvider(WidthProvider provider) { m_Width = std::move(provider); }

    // Text. SetText starts a new edit: the undo history is cleared, the caret goes to the end.
    void SetText(const CFX_WideString& text);
    const CFX_WideString& GetText() const { return m_Text; }
    int GetLength() const { return m_Text.GetLength(); }

    // Caret and selection (character indices; the selection is [start, end)).
    int GetCaret() const { return m_Caret; }
    void SetCaret(int place, bool extendSelection = false);
    void SetSel(int start, int end);
    void GetSel(int* start, int* end) const;
    bool IsSelected() const { return m_Anchor != m_Caret; }
    void SelectAll() { SetSel(0, GetLength()); }
    void ClearSel() { m_Anchor = m_Caret; }
    CFX_WideString GetSelText() const;

    // Keyboard movement; with extend the selection grows from its anchor.
    void MoveLeft(bool extend);
    void MoveRight(bool extend);
    void MoveHome(bool extend);
    void MoveEnd(bool extend);
    void MoveUp(bool extend);
    void MoveDown(bool extend);

    // The text that replacing [start, end) with `change` would really insert: line breaks
    // dropped in single-line edits, cut to what MaxLen leaves room for. *full is set when the
    // limit cut it.
    CFX_WideString FitChange(int start, int end, const CFX_WideString& change, bool* full = nullptr) const;
    // Replaces [start, end) with the text (fitted as above), records undo, puts the caret after
    // it. False when nothing changed.
    bool Replace(int start, int end, const CFX_WideString& change);
    bool InsertText(const CFX_WideString& text);
    bool Backspace();
    bool Delete();

    bool CanUndo() const { return m_UndoPos > 0; }
    bool CanRedo() const { return m_UndoPos < static_cast<int>(m_Undo.size()); }
    bool Undo();
    bool Redo();

    // Layout of every character; line breaks give no word.
    std::vector<Word> GetWords() const;
    // Caret rectangle in plate space (a zero-width line box).
    CFX_FloatRect GetCaretRect() const;
    // The text place nearest to a plate-space point.
    int SearchPlace(float x, float y) const;
    // The shown text (password substitutes in place of the characters).
    CFX_WideString GetDisplayText() const;

private:
    struct Step {
        int start;
        CFX_WideString removed;
        CFX_WideString inserted;
        int caretBefore, anchorBefore;
    };
    float CharWidth(wchar_t ch) const;
    float LineHeight() const;
    void Apply(int start, int removeCount, const CFX_WideString& insert);
    std::vector<std::vector<int>> BreakLines() const;

    CFX_FloatRect m_Plate;
    bool m_bMultiLine = false;
    bool m_bComb = false;
    int m_MaxLen = 0;
    wchar_t m_PasswordChar = 0;
    int m_Alignment = 0;
    float m_FontSize = 12;
    float m_CharSpace = 0;
    int m_HorzScale = 100;
    WidthProvider m_Width;

    CFX_WideString m_Text;
    int m_Caret = 0;
    int m_Anchor = 0;
    std::vector<Step> m_Undo;
    int m_UndoPos = 0;
};
