// Interactive editing of form fields: focus, typing into text fields and editable combo
// boxes, the drop-down list of combo boxes, list boxes, check boxes, radio groups, push
// buttons, file-select and signature fields, with the field scripts run at their moments.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"
#include "engine/forms/ifx_edit.h"

class CFX_RenderDevice;
class CPDF_Font;
class CPDF_FormField;
class CPDFSDK_Document;
class CPDFSDK_PageView;
class CPDFSDK_Widget;

class CFFL_FormFiller {
public:
    explicit CFFL_FormFiller(CPDFSDK_Document* doc);
    ~CFFL_FormFiller();
    CFFL_FormFiller(const CFFL_FormFiller&) = delete;
    CFFL_FormFiller& operator=(const CFFL_FormFiller&) = delete;

    // Focus: SetFocus runs the focus action and starts editing; KillFocus commits (false when
    // the commit was rejected: the focus stays).
    bool OnSetFocus(CPDFSDK_Widget* widget, int flags, const CFX_PointF* point = nullptr);
    bool OnKillFocus(CPDFSDK_Widget* widget, int flags);
    CPDFSDK_Widget* GetFocusWidget() const { return m_pFocus; }

    bool OnLButtonDown(CPDFSDK_Widget* widget, const CFX_PointF& point, int flags);
    bool OnLButtonUp(CPDFSDK_Widget* widget, const CFX_PointF& point, int flags);
    bool OnLButtonDblClk(CPDFSDK_Widget* widget, const CFX_PointF& point, int flags);
    bool OnMouseMove(CPDFSDK_Widget* widget, const CFX_PointF& point, int flags);
    void OnMouseEnter(CPDFSDK_Widget* widget, int flags);
    void OnMouseExit(CPDFSDK_Widget* widget, int flags);
    bool OnKeyDown(int keyCode, int flags);
    bool OnChar(int charCode, int flags);

    // The open drop-down list of the focused combo box (page space); empty when closed.
    CFX_FloatRect GetPopupRect() const;
    bool IsPopupOpen() const { return m_bPopupOpen; }
    bool PopupHitTest(const CFX_PointF& point) const;
    // Draws the focused field's edit state (selection) and the drop-down list.
    void Draw(CFX_RenderDevice* device, const CFX_Matrix& pageToDevice, CPDFSDK_Widget* widget);
    bool IsPressed(CPDFSDK_Widget* widget) const { return m_pPressed == widget; }

    // Focused-field text.
    bool SelectAllText();
    CFX_WideString GetSelectedText() const;
    void ReplaceSelection(const CFX_WideString& text);
    int GetEditState() const;
    IFX_Edit* GetEdit() const { return m_pEdit.get(); }

    // The widget is going away.
    void OnWidgetDeleted(CPDFSDK_Widget* widget);

private:
    bool IsTextEditing() const { return m_pEdit != nullptr; }
    void StartEdit(CPDFSDK_Widget* widget, const CFX_PointF* point);
    void EndEdit();
    void SetupEdit(CPDFSDK_Widget* widget);
    // Applies a keystroke replacing [start, end) with change, through the keystroke script.
    bool Keystroke(int start, int end, const CFX_WideString& change, bool keyDown);
    bool Commit(CPDFSDK_Widget* widget);
    void EditChanged();
    void ShowCaret(bool visible);
    void InvalidateWidget(CPDFSDK_Widget* widget);
    void InvalidatePopup();
    bool MoveFocus(bool backward);
    void ClickCheck(CPDFSDK_Widget* widget);
    void RunWidgetAction(CPDFSDK_Widget* widget, int trigger, int flags);
    void PickComboRow(int row);
    int ComboRowAt(const CFX_PointF& point) const;
    int ListRowAt(CPDFSDK_Widget* widget, const CFX_PointF& point) const;
    float RowHeight(CPDFSDK_Widget* widget) const;
    // The engine font of the field's /DA font, or null.
    CPDF_Font* EditFont(CPDFSDK_Widget* widget) const;
    CFX_Matrix EditToPage(CPDFSDK_Widget* widget) const;
    CFX_PointF PageToEdit(CPDFSDK_Widget* widget, const CFX_PointF& point) const;

    CPDFSDK_Document* m_pDoc;
    CPDFSDK_Widget* m_pFocus = nullptr;
    CPDFSDK_Widget* m_pPressed = nullptr;
    std::unique_ptr<IFX_Edit> m_pEdit;
    CFX_WideString m_OldValue;
    bool m_bDragging = false;
    bool m_bPopupOpen = false;
    int m_PopupHover = -1;
    int m_ListFocusRow = -1;
    int m_CaretTimer = 0;
    bool m_bCaretShown = false;
    wchar_t m_PendingHighSurrogate = 0;
    bool m_bCommitting = false;
    // The focused field shows its value for editing in place of its formatted text.
    bool m_bShowingValue = false;
};
