/*
 * Turns focus, mouse and key events on form widgets into text edits, selections and script
 * actions. One widget has the focus at a time; if it takes typed text, m_pEdit exists from
 * OnSetFocus until EndEdit, and a null m_pEdit tells the other handlers that no text is being
 * edited. Typed or pasted text goes through Keystroke, where a script may alter or refuse it, and
 * EditChanged then redraws the field while its value waits for Commit on loss of focus. Buttons,
 * lists and popup picks act on the field at once. Points arrive in page coordinates and PageToEdit
 * converts them for the edit.
 */
#include "engine/forms/cffl_formfiller.h"

#include "engine/forms/cfx_editdraw.h"

#include <algorithm>

#include "engine/api/fpdf_formfill.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/render/fx_renderdevice.h"

namespace {

// The caret changes state at each tick, so a full blink takes one second.
constexpr int kCaretBlinkMs = 500;
// Rows shown at once. In a longer list the visible part follows the hovered row.
constexpr int kMaxPopupRows = 10;
constexpr uint32_t kSelectionColour = 0xFF003371;

// Rich text and file-select fields are edited as plain text. Combo boxes are not counted, even
// editable ones, so callers test those separately.
bool IsTextKind(const CPDF_FormField* field) {
    auto type = field->GetType();
    return type == CPDF_FormField::Text || type == CPDF_FormField::RichText || type == CPDF_FormField::File;
}

bool IsEditableCombo(const CPDF_FormField* field) {
    return field->GetType() == CPDF_FormField::ComboBox && (field->GetFieldFlags() & FORMCHOICE_EDIT);
}

CPDF_FormField* FieldOf(CPDFSDK_Widget* widget) {
    return widget ? widget->GetFormField() : nullptr;
}

// PDF uses font size 0 for automatic sizing; rows in a list or popup need a real height, so 12
// stands in.
float FontSizeOf(CPDFSDK_Widget* widget) {
    float size = widget->GetFontSize();
    return size > 0 ? size : 12.0f;
}

}  // namespace

CFFL_FormFiller::CFFL_FormFiller(CPDFSDK_Document* doc) : m_pDoc(doc) {}

CFFL_FormFiller::~CFFL_FormFiller() {
    // The timer's callback captures this object and must not fire after it is gone.
    if (m_CaretTimer)
        m_pDoc->GetEnv()->KillTimer(m_CaretTimer);
}

// Drops the pointers to a widget about to vanish, without committing its text or running scripts.
// EndEdit comes before m_pFocus is cleared because hiding the caret still needs the widget's page
// view.
void CFFL_FormFiller::OnWidgetDeleted(CPDFSDK_Widget* widget) {
    if (m_pPressed == widget)
        m_pPressed = nullptr;
    if (m_pFocus == widget) {
        EndEdit();
        m_pFocus = nullptr;
        m_bPopupOpen = false;
    }
}

// Looks the widget's font name up among the form's fonts. Gives null when there is no field, no
// name or no such font.
CPDF_Font* CFFL_FormFiller::EditFont(CPDFSDK_Widget* widget) const {
    CPDF_FormField* field = widget ? widget->GetFormField() : nullptr;
    CFX_ByteString fontName = widget ? widget->GetFontName() : CFX_ByteString();
    if (!field || fontName.IsEmpty())
        return nullptr;
    CPDF_Dictionary* fontDict = field->GetInterForm()->GetFormFont(fontName);
    return fontDict ? CPDF_DocPageData::FromDocument(m_pDoc->GetPDFDocument())->LoadFont(fontDict) : nullptr;
}

CFX_Matrix CFFL_FormFiller::EditToPage(CPDFSDK_Widget* widget) const {
    // The appearance box is turned into the widget's rectangle as the appearance's matrix
    // turns it, then moved to where the rectangle lies on the page.
    CFX_Matrix boxToPage;
    CPDF_FormControl* control = widget->GetFormControl();
    if (!control)
        return boxToPage;
    CPDF_AppearanceGenerator::AppearanceBox(control, &boxToPage);
    const CFX_FloatRect rect = control->GetRect();
    // The shift must come after the box's own matrix, or a rotated box would have its offset
    // rotated too. With an identity box matrix and a rectangle whose lower left corner is (100,
    // 200), edit point (5, 5) lands at page point (105, 205).
    boxToPage.Concat(CFX_Matrix(1, 0, 0, 1, rect.left, rect.bottom));
    return boxToPage;
}

CFX_PointF CFFL_FormFiller::PageToEdit(CPDFSDK_Widget* widget, const CFX_PointF& point) const {
    CFX_Matrix m = EditToPage(widget).GetInverse();
    return m.Transform(point);
}

// Copies the field's geometry, flags and font widths into the new edit. StartEdit calls it before
// setting the text, so that the limits and layout are already in place.
void CFFL_FormFiller::SetupEdit(CPDFSDK_Widget* widget) {
    CPDF_FormControl* control = widget->GetFormControl();
    CPDF_FormField* field = widget->GetFormField();
    if (!control || !field)
        return;
    CFX_Matrix rectToBox;
    CFX_FloatRect box = CPDF_AppearanceGenerator::AppearanceBox(control, &rectToBox);
    float border = widget->GetBorderWidth();
    char style = widget->GetBorderStyle();
    // Bevelled and inset borders have a second band inside the first, so they take twice the
    // width.
    if (style == 'B' || style == 'I')
        border *= 2;
    CFX_FloatRect plate = box;
    // With a bevelled border of 1 the inset is 3 on each side: a box of 80 by 20 leaves 74 by 14.
    plate.Deflate(border + 1, border + 1);
    // Keeps text clear of the arrow button. In the 74 by 14 example the button takes min(37, 20) =
    // 20, leaving 54.
    if (field->GetType() == CPDF_FormField::ComboBox)
        plate.right -= std::min(plate.Width() / 2, box.Height());
    m_pEdit->SetPlateRect(plate);
    FX_DWORD flags = field->GetFieldFlags();
    m_pEdit->SetMultiLine(IsTextKind(field) && (flags & FORMTEXT_MULTILINE));
    m_pEdit->SetLimitChar(IsTextKind(field) ? field->GetMaxLen() : 0);
    // The comb flag is ignored together with multiline, password or file select, as PDF defines
    // it.
    m_pEdit->SetCharArray(IsTextKind(field) && (flags & FORMTEXT_COMB) &&
                          !(flags & (FORMTEXT_MULTILINE | FORMTEXT_PASSWORD | FORMTEXT_FILESELECT)));
    m_pEdit->SetPasswordChar((IsTextKind(field) && (flags & FORMTEXT_PASSWORD)) ? CPDF_AppearanceGenerator::kPasswordChar
                                                                               : 0);
    m_pEdit->SetAlignment(control->GetControlAlignment());
    m_pEdit->SetFontSize(widget->GetFontSize());
    // Character widths from the field's font.
    CPDF_Font* font = EditFont(widget);
    if (font) {
        // The edit keeps this function and with it the bare font pointer, so the font has to live
        // as long as the edit. Widths are in thousandths of the font size; a character with no
        // code or no width counts as 500, half the size.
        m_pEdit->SetWidthProvider([font](wchar_t ch) {
            uint32_t code = font->CharCodeFromUnicode(ch);
            float w = code == static_cast<uint32_t>(-1) ? 0 : font->GetCharWidthFloat(code);
            return w > 0 ? w : 500.0f;
        });
    }
}

// Expects m_pFocus to be set to this widget already, since EditChanged and ShowCaret both work on
// it. The point is null when focus did not come with a position, and the caret then stays where
// SetText left it.
void CFFL_FormFiller::StartEdit(CPDFSDK_Widget* widget, const CFX_PointF* point) {
    CPDF_FormField* field = widget->GetFormField();
    m_pEdit = std::make_unique<IFX_Edit>();
    SetupEdit(widget);
    CFX_WideString value = m_pDoc->GetInterForm()->GetFieldValue(field);
    // A combo box with a chosen option is edited by the label the user sees, which can differ from
    // the stored value.
    if (field->GetType() == CPDF_FormField::ComboBox && field->CountSelectedItems() > 0 &&
        field->GetSelectedIndex(0) >= 0)
        value = field->GetOptionLabel(field->GetSelectedIndex(0));
    // The baseline for the whole edit: Commit compares with it and Escape goes back to it.
    m_OldValue = value;
    m_pEdit->SetText(value);
    if (point) {
        CFX_PointF local = PageToEdit(widget, *point);
        m_pEdit->SetCaret(m_pEdit->SearchPlace(local.x, local.y));
    }
    // A formatted field is edited as its value ("61803", not "61.803,00"); leaving it shows the
    // formatted text again.
    bool formatted = false;
    const CFX_WideString shown = m_pDoc->GetInterForm()->OnFormat(field, 0, &formatted);
    // The appearance is redrawn only if formatting gives a different text. OnKillFocus uses the
    // flag to restore the formatted look.
    m_bShowingValue = formatted && shown != value;
    if (m_bShowingValue)
        EditChanged();
    CPDFDoc_Environment* env = m_pDoc->GetEnv();
    m_bCaretShown = true;
    // The callback captures this object, so EndEdit and the destructor both stop the timer.
    m_CaretTimer = env->SetTimer(kCaretBlinkMs, [this]() {
        m_bCaretShown = !m_bCaretShown;
        ShowCaret(m_bCaretShown);
    });
    ShowCaret(true);
}

// Closes the edit without saving; callers that want the text call Commit first. The caret is
// hidden while edit and focus still exist, because ShowCaret does nothing without them.
void CFFL_FormFiller::EndEdit() {
    if (m_CaretTimer) {
        m_pDoc->GetEnv()->KillTimer(m_CaretTimer);
        m_CaretTimer = 0;
    }
    if (m_pEdit && m_pFocus)
        ShowCaret(false);
    m_pEdit.reset();
    m_bDragging = false;
}

// The host draws the caret, so it gets the rectangle in page coordinates. This leaves
// m_bCaretShown alone, which belongs to the blink timer.
void CFFL_FormFiller::ShowCaret(bool visible) {
    if (!m_pEdit || !m_pFocus || !m_pFocus->GetPageView())
        return;
    CFX_FloatRect caret = m_pEdit->GetCaretRect();
    CFX_FloatRect page = EditToPage(m_pFocus).TransformRect(caret);
    m_pDoc->GetEnv()->FFI_DisplayCaret(m_pFocus->GetPageView()->GetPDFPage(), visible, page);
}

void CFFL_FormFiller::InvalidateWidget(CPDFSDK_Widget* widget) {
    if (widget && widget->GetPageView())
        widget->GetPageView()->UpdateRect(widget->GetRect());
}

// Works only while m_bPopupOpen is true, since the popup has no rectangle otherwise. Code that
// closes the list must call it before clearing the flag, and code that opens it after setting the
// flag.
void CFFL_FormFiller::InvalidatePopup() {
    if (m_pFocus && m_pFocus->GetPageView()) {
        CFX_FloatRect rect = GetPopupRect();
        if (!rect.IsEmpty())
            m_pFocus->GetPageView()->UpdateRect(rect);
    }
}

bool CFFL_FormFiller::OnSetFocus(CPDFSDK_Widget* widget, int flags, const CFX_PointF* point) {
    CPDF_FormField* field = FieldOf(widget);
    if (!field)
        return false;
    // Set before the script runs, so that a focus change made by the script can be noticed below.
    m_pFocus = widget;
    m_bPopupOpen = false;
    m_PopupHover = -1;
    FieldActionData data;
    data.bModifier = (flags & FWL_EVENTFLAG_ControlKey) != 0;
    data.bShift = (flags & FWL_EVENTFLAG_ShiftKey) != 0;
    data.sValue = m_pDoc->GetInterForm()->GetFieldValue(field);
    CPDF_FormControl* control = widget->GetFormControl();
    CPDF_AAction aa = control ? control->GetAdditionalAction() : CPDF_AAction();
    if (aa.ActionExist(CPDF_AAction::GetFocus))
        m_pDoc->GetEnv()->GetActionHandler()->DoAction_Field(aa.GetAction(CPDF_AAction::GetFocus),
                                                             CPDF_AAction::GetFocus, m_pDoc, field, data);
    // The script may have moved the focus or deleted the widget, in which case OnWidgetDeleted
    // cleared m_pFocus. Only the pointer is compared, so a deleted widget is not touched.
    if (m_pFocus != widget)
        return false;
    // A read-only text field still takes the focus, but gets no edit and therefore no caret.
    if (!widget->IsReadOnly() && (IsTextKind(field) || IsEditableCombo(field)))
        StartEdit(widget, point);
    // Arrow keys and Shift-clicks start from this row: the first selected one, or row 0.
    if (field->GetType() == CPDF_FormField::ListBox)
        m_ListFocusRow = field->CountSelectedItems() > 0 ? field->GetSelectedIndex(0) : 0;
    InvalidateWidget(widget);
    return true;
}

// False means the focus stays where it is, because the typed value was refused. The order is:
// close the popup, commit, end the edit, clear the focus, restore the look, run the script.
bool CFFL_FormFiller::OnKillFocus(CPDFSDK_Widget* widget, int flags) {
    if (widget != m_pFocus)
        return true;
    if (m_bPopupOpen) {
        InvalidatePopup();
        m_bPopupOpen = false;
    }
    // Taken before the commit so that the comparison below can tell whether the commit changed the
    // value.
    const CFX_WideString before = FieldOf(widget) ? m_pDoc->GetInterForm()->GetFieldValue(FieldOf(widget))
                                                   : CFX_WideString();
    if (IsTextEditing() && !Commit(widget))
        return false;
    // Must come before m_pFocus is cleared, or the caret would stay on screen.
    EndEdit();
    CPDF_FormField* field = FieldOf(widget);
    m_pFocus = nullptr;
    if (field && m_bShowingValue && m_pDoc->GetInterForm()->GetFieldValue(field) == before) {
        // Nothing new committed: the appearance that showed the value for editing goes back to
        // the formatted text.
        bool formatted = false;
        CFX_WideString text = m_pDoc->GetInterForm()->OnFormat(field, 0, &formatted);
        m_pDoc->GetInterForm()->ResetFieldAppearance(field, formatted ? &text : nullptr, false);
    }
    m_bShowingValue = false;
    // Runs last and with the focus already cleared, so the script sees the committed value.
    if (field) {
        FieldActionData data;
        data.bModifier = (flags & FWL_EVENTFLAG_ControlKey) != 0;
        data.bShift = (flags & FWL_EVENTFLAG_ShiftKey) != 0;
        data.sValue = m_pDoc->GetInterForm()->GetFieldValue(field);
        CPDF_FormControl* control = widget->GetFormControl();
        CPDF_AAction aa = control ? control->GetAdditionalAction() : CPDF_AAction();
        if (aa.ActionExist(CPDF_AAction::LoseFocus))
            m_pDoc->GetEnv()->GetActionHandler()->DoAction_Field(aa.GetAction(CPDF_AAction::LoseFocus),
                                                                 CPDF_AAction::LoseFocus, m_pDoc, field, data);
    }
    InvalidateWidget(widget);
    return true;
}

// Commit: keystroke-commit, validate, then the value is set (which runs calculation and
// format). False when a script rejected the value; the edit keeps it for correction.
bool CFFL_FormFiller::Commit(CPDFSDK_Widget* widget) {
    CPDF_FormField* field = FieldOf(widget);
    // The flag stops re-entry: a script run by the commit may move the focus, which leads back
    // here through OnKillFocus. Having nothing to commit counts as success, so the focus can
    // leave.
    if (!field || !m_pEdit || m_bCommitting)
        return true;
    CFX_WideString value = m_pEdit->GetText();
    CPDFSDK_InterForm* form = m_pDoc->GetInterForm();
    if (value == m_OldValue) {
        // Nothing typed: the appearance goes back to the formatted value.
        return true;
    }
    m_bCommitting = true;
    bool ok = form->CommitFieldValue(field, value);
    m_bCommitting = false;
    // After a refusal the old baseline stays, so Escape still returns to the last accepted value.
    if (ok)
        m_OldValue = value;
    return ok;
}

void CFFL_FormFiller::EditChanged() {
    if (!m_pFocus || !m_pEdit)
        return;
    // The field shows what is being typed; the value changes only on commit.
    CFX_WideString shown = m_pEdit->GetDisplayText();
    CPDF_FormControl* control = m_pFocus->GetFormControl();
    if (control)
        CPDF_AppearanceGenerator::Generate(control, &shown);
    // The page annotation may hold the appearance from before; without this the next paint could
    // show the old text.
    if (m_pFocus->GetPDFAnnot())
        m_pFocus->GetPDFAnnot()->ClearCachedAP();
    InvalidateWidget(m_pFocus);
    ShowCaret(true);
}

// The gate for typing, deleting and pasting. The change replaces the characters from start up to
// but not including end: Backspace with the caret at 3 arrives as 2 to 3 with empty text. False
// means the edit is unchanged.
bool CFFL_FormFiller::Keystroke(int start, int end, const CFX_WideString& change, bool keyDown) {
    CPDF_FormField* field = FieldOf(m_pFocus);
    if (!field || !m_pEdit)
        return false;
    bool full = false;
    // Cuts the new text down to what the field can still hold; full is passed on so that the
    // script can tell.
    CFX_WideString fitted = m_pEdit->FitChange(start, end, change, &full);
    // Nothing to insert and nothing to remove, so no script runs.
    if (fitted.IsEmpty() && start == end)
        return false;
    CPDF_FormControl* control = m_pFocus->GetFormControl();
    CPDF_Action action = field->GetAdditionalAction(CPDF_AAction::KeyStroke);
    (void)control;
    // With scripting off, the fitted text goes straight into the edit.
    if (action.IsValid() && m_pDoc->GetEnv()->IsJSInitiated() && m_pDoc->IsJavaScriptEnabled()) {
        FieldActionData data;
        data.sChange = fitted;
        data.sValue = m_pEdit->GetText();
        data.nSelStart = start;
        data.nSelEnd = end;
        data.bKeyDown = keyDown;
        data.bFieldFull = full;
        // Starts as true, so a script that does not object lets the change through.
        data.bRC = true;
        m_pDoc->GetEnv()->GetActionHandler()->DoAction_Field(action, CPDF_AAction::KeyStroke, m_pDoc, field, data);
        if (!data.bRC)
            return false;
        int len = m_pEdit->GetLength();
        // The script may have moved the selection, so it is forced back into the text: with length
        // 5, a returned -1 and 99 become 0 and 5. Using start as the lower bound for end keeps the
        // range from running backwards.
        start = std::clamp(data.nSelStart, 0, len);
        end = std::clamp(data.nSelEnd, start, len);
        // The script may also have rewritten the text, for example to capitals.
        fitted = data.sChange;
    }
    if (!m_pEdit->Replace(start, end, fitted))
        return false;
    EditChanged();
    return true;
}

bool CFFL_FormFiller::OnLButtonDown(CPDFSDK_Widget* widget, const CFX_PointF& point, int flags) {
    CPDF_FormField* field = FieldOf(widget);
    if (!field)
        return false;
    // Tested first because an open popup covers page area outside the widget. A hit is consumed
    // even when no row lies at the point.
    if (widget == m_pFocus && m_bPopupOpen && PopupHitTest(point)) {
        int row = ComboRowAt(point);
        if (row >= 0)
            PickComboRow(row);
        return true;
    }
    if (widget != m_pFocus) {
        // The focus was refused, for instance because the field being left rejected its value. The
        // click is used up without acting on this widget.
        if (!m_pDoc->SetFocusAnnot(widget, flags))
            return true;
        // The click also places the caret.
        if (m_pEdit) {
            CFX_PointF local = PageToEdit(widget, point);
            m_pEdit->SetCaret(m_pEdit->SearchPlace(local.x, local.y));
            ShowCaret(true);
        }
    } else if (m_pEdit) {
        CFX_PointF local = PageToEdit(widget, point);
        // With Shift the caret moves but the other end of the selection stays.
        m_pEdit->SetCaret(m_pEdit->SearchPlace(local.x, local.y), (flags & FWL_EVENTFLAG_ShiftKey) != 0);
        InvalidateWidget(widget);
        ShowCaret(true);
    }
    // Later mouse moves extend the selection only when there is text to select.
    m_bDragging = m_pEdit != nullptr;
    if (!widget->IsReadOnly()) {
        int type = field->GetFieldType();
        if (type == FIELDTYPE_PUSHBUTTON) {
            m_pPressed = widget;
            InvalidateWidget(widget);
        }
    }
    // Runs after the focus change, so the focus script comes before the button-down script.
    RunWidgetAction(widget, CPDF_AAction::ButtonDown, flags);
    return true;
}

bool CFFL_FormFiller::OnLButtonUp(CPDFSDK_Widget* widget, const CFX_PointF& point, int flags) {
    CPDF_FormField* field = FieldOf(widget);
    // Cleared before the field test, so releasing the button ends the drag in every case.
    m_bDragging = false;
    if (!field)
        return false;
    if (m_pPressed == widget) {
        m_pPressed = nullptr;
        InvalidateWidget(widget);
    }
    // Releasing outside the widget cancels the click: neither the change nor the button-up action
    // happens.
    const bool inside = widget->GetRect().Contains(point.x, point.y);
    if (!widget->IsReadOnly() && inside) {
        switch (field->GetFieldType()) {
            case FIELDTYPE_CHECKBOX:
            case FIELDTYPE_RADIOBUTTON: ClickCheck(widget); break;
            case FIELDTYPE_COMBOBOX: {
                // The press has normally given the box the focus already; if it was refused, the
                // list stays shut.
                if (widget == m_pFocus) {
                    // A click on the button part (or anywhere in a non-editable box) opens or
                    // closes the list.
                    CFX_PointF local = PageToEdit(widget, point);
                    CFX_Matrix m;
                    CFX_FloatRect box = CPDF_AppearanceGenerator::AppearanceBox(widget->GetFormControl(), &m);
                    // Same button width as in SetupEdit, but measured from the whole box: a box
                    // from 0 to 80 and 20 high has its button from x = 60 on.
                    bool onButton = local.x >= box.right - std::min(box.Width() / 2, box.Height());
                    if (!IsEditableCombo(field) || onButton) {
                        // Called on both sides of the toggle because it needs the open flag: the
                        // first call repaints a list being closed, the second one being opened.
                        InvalidatePopup();
                        m_bPopupOpen = !m_bPopupOpen;
                        // Starts on the current choice, or at -1 for no row.
                        m_PopupHover = field->CountSelectedItems() > 0 ? field->GetSelectedIndex(0) : -1;
                        InvalidatePopup();
                    }
                }
                break;
            }
            case FIELDTYPE_LISTBOX: {
                int row = ListRowAt(widget, point);
                if (row >= 0 && row < field->CountOptions()) {
                    const bool multi = (field->GetFieldFlags() & FORMCHOICE_MULTISELECT) != 0;
                    if (multi && (flags & FWL_EVENTFLAG_ControlKey)) {
                        field->SetItemSelection(row, !field->IsItemSelected(row), true);
                    } else if (multi && (flags & FWL_EVENTFLAG_ShiftKey) && m_ListFocusRow >= 0) {
                        field->ClearSelection(false);
                        for (int i = std::min(row, m_ListFocusRow); i <= std::max(row, m_ListFocusRow); ++i)
                            field->SetItemSelection(i, true, i == std::max(row, m_ListFocusRow));
                    } else if (!field->IsItemSelected(row) || field->CountSelectedItems() != 1) {
                        m_pDoc->GetInterForm()->PickOption(field, row);
                    }
                    m_ListFocusRow = row;
                }
                break;
            }
            default: break;
        }
    }
    // Follows the change above, so the action sees the new value.
    if (inside)
        RunWidgetAction(widget, CPDF_AAction::ButtonUp, flags);
    return true;
}

bool CFFL_FormFiller::OnLButtonDblClk(CPDFSDK_Widget* widget, const CFX_PointF& point, int flags) {
    // Without an edit on this widget there is no word to select, and the second press counts as an
    // ordinary one.
    if (widget != m_pFocus || !m_pEdit)
        return OnLButtonDown(widget, point, flags);
    // A word: the run of non-blank characters around the caret.
    const CFX_WideString& text = m_pEdit->GetText();
    int caret = m_pEdit->GetCaret();
    // In "red blue" with the caret at 5 the range grows to 4 and 8, which is "blue". Between two
    // blanks it stays empty.
    int start = caret, end = caret;
    while (start > 0 && text[start - 1] != L' ' && text[start - 1] != L'\n')
        --start;
    while (end < text.GetLength() && text[end] != L' ' && text[end] != L'\n')
        ++end;
    m_pEdit->SetSel(start, end);
    InvalidateWidget(widget);
    return true;
}

bool CFFL_FormFiller::OnMouseMove(CPDFSDK_Widget* widget, const CFX_PointF& point, int) {
    if (widget == m_pFocus && m_bPopupOpen && PopupHitTest(point)) {
        int row = ComboRowAt(point);
        // Repaints only when the pointer reaches another row, not on each small movement.
        if (row != m_PopupHover) {
            m_PopupHover = row;
            InvalidatePopup();
        }
        return true;
    }
    if (m_bDragging && widget == m_pFocus && m_pEdit) {
        CFX_PointF local = PageToEdit(widget, point);
        // The true flag keeps the point where the drag began and moves the other end.
        m_pEdit->SetCaret(m_pEdit->SearchPlace(local.x, local.y), true);
        InvalidateWidget(widget);
        ShowCaret(true);
    }
    return true;
}

void CFFL_FormFiller::OnMouseEnter(CPDFSDK_Widget* widget, int flags) {
    RunWidgetAction(widget, CPDF_AAction::CursorEnter, flags);
}

void CFFL_FormFiller::OnMouseExit(CPDFSDK_Widget* widget, int flags) {
    RunWidgetAction(widget, CPDF_AAction::CursorExit, flags);
}

// Runs the widget's additional action for the trigger, if it has one. Keyboard activation of a
// push button also comes through here as ButtonUp, which makes it run the same actions as a mouse
// release.
void CFFL_FormFiller::RunWidgetAction(CPDFSDK_Widget* widget, int trigger, int flags) {
    CPDF_FormControl* control = widget->GetFormControl();
    CPDF_FormField* field = FieldOf(widget);
    if (!control || !field)
        return;
    CPDFSDK_ActionHandler* handler = m_pDoc->GetEnv()->GetActionHandler();
    FieldActionData data;
    data.bModifier = (flags & FWL_EVENTFLAG_ControlKey) != 0;
    data.bShift = (flags & FWL_EVENTFLAG_ShiftKey) != 0;
    data.sValue = m_pDoc->GetInterForm()->GetFieldValue(field);
    CPDF_AAction aa = control->GetAdditionalAction();
    if (aa.ActionExist(trigger))
        handler->DoAction_Field(aa.GetAction(trigger), trigger, m_pDoc, field, data);
    // The widget's own action runs on release.
    if (trigger == CPDF_AAction::ButtonUp) {
        CPDF_Action action = control->GetAction();
        if (action.IsValid())
            handler->DoAction_Field(action, CPDF_AAction::ButtonUp, m_pDoc, field, data);
    }
}

void CFFL_FormFiller::ClickCheck(CPDFSDK_Widget* widget) {
    CPDF_FormField* field = FieldOf(widget);
    CPDF_FormControl* control = widget->GetFormControl();
    // A field can own several widgets; the index says which of them was clicked.
    int index = field->GetControlIndex(control);
    if (index < 0)
        return;
    const bool radio = field->GetFieldType() == FIELDTYPE_RADIOBUTTON;
    const bool on = control->IsChecked();
    if (on && radio && (field->GetFieldFlags() & FORMBUTTON_NOTOGGLETOOFF))
        return;  // a radio group keeps one on
    // Inverts the state. A radio button without the no-toggle flag can thus be switched off by a
    // second click.
    field->CheckControl(index, !on, true);
    InvalidateWidget(widget);
}

// At size 12 a row is 13.8 high. Hit testing, popup size and drawing share this value, so a click
// lands on the row that was painted.
float CFFL_FormFiller::RowHeight(CPDFSDK_Widget* widget) const {
    return FontSizeOf(widget) * 1.15f;
}

int CFFL_FormFiller::ListRowAt(CPDFSDK_Widget* widget, const CFX_PointF& point) const {
    CPDF_FormField* field = FieldOf(widget);
    CFX_Matrix m;
    CFX_FloatRect box = CPDF_AppearanceGenerator::AppearanceBox(widget->GetFormControl(), &m);
    CFX_PointF local = PageToEdit(widget, point);
    float border = widget->GetBorderWidth();
    // Y grows upwards, so rows are measured down from the inner top edge. With box top 100, border
    // 1 and y = 70 the distance is 29; at 13.8 per row that is row 2 below the first visible one.
    float fromTop = box.top - border - local.y;
    if (fromTop < 0)
        return -1;
    int row = field->GetTopVisibleIndex() + static_cast<int>(fromTop / RowHeight(widget));
    return row < field->CountOptions() ? row : -1;
}

// Returns an empty rectangle while the list is closed, which callers use as the sign that there is
// nothing to hit or repaint. The result is in page coordinates.
CFX_FloatRect CFFL_FormFiller::GetPopupRect() const {
    if (!m_bPopupOpen || !m_pFocus)
        return CFX_FloatRect();
    CPDF_FormField* field = FieldOf(m_pFocus);
    if (!field)
        return CFX_FloatRect();
    CFX_FloatRect rect = m_pFocus->GetRect();
    // An empty list still gets one blank row, so that opening it shows something.
    int rows = std::min(std::max(field->CountOptions(), 1), kMaxPopupRows);
    // The extra 2 leaves one unit for the frame at top and bottom: three rows at size 12 need 3 *
    // 13.8 + 2 = 43.4.
    float height = rows * RowHeight(m_pFocus) + 2;
    // Below the box, or above it when the page has no room below.
    CFX_FloatRect popup(rect.left, rect.bottom - height, rect.right, rect.bottom);
    CPDF_Page* page = m_pFocus->GetPageView() ? m_pFocus->GetPageView()->GetPDFPage() : nullptr;
    if (page && popup.bottom < page->GetPageBBox().bottom)
        popup = CFX_FloatRect(rect.left, rect.top, rect.right, rect.top + height);
    return popup;
}

bool CFFL_FormFiller::PopupHitTest(const CFX_PointF& point) const {
    CFX_FloatRect popup = GetPopupRect();
    return !popup.IsEmpty() && popup.Contains(point.x, point.y);
}

int CFFL_FormFiller::ComboRowAt(const CFX_PointF& point) const {
    CFX_FloatRect popup = GetPopupRect();
    if (popup.IsEmpty() || !popup.Contains(point.x, point.y))
        return -1;
    CPDF_FormField* field = FieldOf(m_pFocus);
    int first = 0;
    // The visible window ends at the hovered row: hovering row 12 shows rows 3 to 12. Draw
    // computes the same first row, and the two must agree or clicks would pick a different row
    // from the one shown.
    if (field->CountOptions() > kMaxPopupRows && m_PopupHover >= kMaxPopupRows)
        first = m_PopupHover - kMaxPopupRows + 1;
    int row = first + static_cast<int>((popup.top - 1 - point.y) / RowHeight(m_pFocus));
    return row >= 0 && row < field->CountOptions() ? row : -1;
}

void CFFL_FormFiller::PickComboRow(int row) {
    CPDF_FormField* field = FieldOf(m_pFocus);
    // Return with no hovered row passes -1, which changes nothing and leaves the list open.
    if (!field || row < 0 || row >= field->CountOptions())
        return;
    // Must precede the closing, because the popup's rectangle is gone afterwards.
    InvalidatePopup();
    m_bPopupOpen = false;
    // Picking can run scripts. If one of them moves the focus, Commit sees the flag and does not
    // write the old edit text over the choice.
    m_bCommitting = true;
    const bool picked = m_pDoc->GetInterForm()->PickOption(field, row);
    m_bCommitting = false;
    // A refused choice leaves the edit text as it was. The edit may also have gone if a script
    // took the focus away.
    if (picked && m_pEdit) {
        // The editable box shows the entry now chosen; leaving it commits nothing more.
        CFX_WideString chosen = m_pDoc->GetInterForm()->GetFieldValue(field);
        if (field->CountSelectedItems() > 0 && field->GetSelectedIndex(0) >= 0)
            chosen = field->GetOptionLabel(field->GetSelectedIndex(0));
        m_pEdit->SetText(chosen);
        m_OldValue = chosen;
        EditChanged();
    }
    // InvalidateWidget accepts null, which m_pFocus is when a script dropped the focus during the
    // pick.
    InvalidateWidget(m_pFocus);
}

// Moves within the current page and wraps around at its ends.
bool CFFL_FormFiller::MoveFocus(bool backward) {
    CPDFSDK_Widget* current = m_pFocus;
    if (!current || !current->GetPageView())
        return false;
    CPDFSDK_PageView* view = current->GetPageView();
    CPDF_InterForm* form = m_pDoc->GetInterForm()->GetInterForm();
    std::vector<CPDF_FormControl*> order = form->GetWidgetOrder(view->GetPDFPage()->GetPageDict());
    auto it = std::find(order.begin(), order.end(), current->GetFormControl());
    // With no other widget to go to, Tab just leaves the field, and the result is false if its
    // value is refused.
    if (it == order.end() || order.size() < 2)
        return m_pDoc->KillFocusAnnot(0);
    size_t index = static_cast<size_t>(it - order.begin());
    // Stops one short of the full circle, so the current widget is never tried again.
    for (size_t step = 1; step < order.size(); ++step) {
        // Adding the size before subtracting keeps the unsigned value from wrapping: with five
        // widgets, going back from index 0 gives (0 + 5 - 1) % 5 = 4.
        size_t next = backward ? (index + order.size() - step) % order.size() : (index + step) % order.size();
        CPDFSDK_Annot* annot = view->GetAnnotByDict(order[next]->GetWidget());
        // Widgets that are not on the view or are hidden are passed over, since focus on them
        // would be invisible.
        if (!annot || !annot->IsVisible() || (annot->GetFlags() & (ANNOTFLAG_HIDDEN | ANNOTFLAG_NOVIEW)))
            continue;
        return m_pDoc->SetFocusAnnot(annot, 0);
    }
    return false;
}

// Handlers are tried in a fixed order: Tab, the open popup, the text edit, then the kind of field.
// True means the key was used up.
bool CFFL_FormFiller::OnKeyDown(int keyCode, int flags) {
    if (!m_pFocus)
        return false;
    CPDF_FormField* field = FieldOf(m_pFocus);
    if (!field)
        return false;
    const bool shift = (flags & FWL_EVENTFLAG_ShiftKey) != 0;
    const bool ctrl = (flags & FWL_EVENTFLAG_ControlKey) != 0;
    // Handled before the edit, so a tab cannot be typed even into a multiline field.
    if (keyCode == FWL_VKEY_Tab)
        return MoveFocus(shift);
    if (m_bPopupOpen) {
        int count = field->CountOptions();
        switch (keyCode) {
            // Movement stops at the first and last row instead of wrapping. From no row (-1), Up
            // and Down both go to row 0.
            case FWL_VKEY_Up: m_PopupHover = std::max(0, m_PopupHover - 1); InvalidatePopup(); return true;
            case FWL_VKEY_Down: m_PopupHover = std::min(count - 1, m_PopupHover + 1); InvalidatePopup(); return true;
            case FWL_VKEY_Return: PickComboRow(m_PopupHover); return true;
            case FWL_VKEY_Escape: InvalidatePopup(); m_bPopupOpen = false; return true;
            // Other keys go on to the edit, so an editable combo box can be typed into while its
            // list is open.
            default: break;
        }
    }
    if (m_pEdit) {
        // Covers the keys that move the caret or open the list; they leave the text alone and
        // therefore need no keystroke script.
        bool moved = true;
        switch (keyCode) {
            case FWL_VKEY_Left: m_pEdit->MoveLeft(shift); break;
            case FWL_VKEY_Right: m_pEdit->MoveRight(shift); break;
            case FWL_VKEY_Home: m_pEdit->MoveHome(shift); break;
            case FWL_VKEY_End: m_pEdit->MoveEnd(shift); break;
            case FWL_VKEY_Up:
                // A combo box has one line, so Up and Down open its list instead of changing
                // lines.
                if (!m_pEdit->IsMultiLine() && field->GetType() == CPDF_FormField::ComboBox) {
                    m_bPopupOpen = true;
                    InvalidatePopup();
                    break;
                }
                m_pEdit->MoveUp(shift);
                break;
            case FWL_VKEY_Down:
                if (!m_pEdit->IsMultiLine() && field->GetType() == CPDF_FormField::ComboBox) {
                    m_bPopupOpen = true;
                    m_PopupHover = std::max(0, m_PopupHover);
                    InvalidatePopup();
                    break;
                }
                m_pEdit->MoveDown(shift);
                break;
            default: moved = false; break;
        }
        if (moved) {
            InvalidateWidget(m_pFocus);
            ShowCaret(true);
            return true;
        }
        int s, e;
        // Both ends are equal when nothing is selected.
        m_pEdit->GetSel(&s, &e);
        switch (keyCode) {
            case FWL_VKEY_Back:
            case FWL_VKEY_BackAlt:
                // Without a selection the range grows by the character before the caret. At the
                // start of the text it stays empty and Keystroke returns false.
                if (s == e && s > 0)
                    --s;
                return Keystroke(s, e, CFX_WideString(), true);
            case FWL_VKEY_Delete:
                // The mirror case: the character after the caret, if there is one.
                if (s == e && e < m_pEdit->GetLength())
                    ++e;
                return Keystroke(s, e, CFX_WideString(), true);
            case FWL_VKEY_Return:
                if (m_pEdit->IsMultiLine())
                    return Keystroke(s, e, CFX_WideString(L"\n"), true);
                // Leaving the field commits it. The key counts as used even if the value is
                // refused and the focus stays.
                return m_pDoc->KillFocusAnnot(flags) || true;
            case FWL_VKEY_Escape:
                // Back to the value from before the edit.
                m_pEdit->SetText(m_OldValue);
                EditChanged();
                return true;
            default: break;
        }
        if (ctrl) {
            switch (keyCode) {
                // Virtual key codes for letters are the capital letters, whatever the state of
                // Shift.
                case 'A': return SelectAllText();
                case 'Z':
                    if (m_pEdit->Undo())
                        EditChanged();
                    // Used up even with nothing left to undo, so the host does not act on the
                    // shortcut instead.
                    return true;
                case 'Y':
                    if (m_pEdit->Redo())
                        EditChanged();
                    return true;
                default: break;
            }
        }
        return false;
    }
    switch (field->GetFieldType()) {
        case FIELDTYPE_LISTBOX: {
            int count = field->CountOptions();
            if (count <= 0)
                return false;
            int row = m_ListFocusRow;
            if (keyCode == FWL_VKEY_Up)
                row = std::max(0, row - 1);
            else if (keyCode == FWL_VKEY_Down)
                row = std::min(count - 1, row + 1);
            else if (keyCode == FWL_VKEY_Home)
                row = 0;
            else if (keyCode == FWL_VKEY_End)
                row = count - 1;
            else
                return false;
            const bool multi = (field->GetFieldFlags() & FORMCHOICE_MULTISELECT) != 0;
            // In a read-only list the focus row still moves, but the selection does not.
            if (!m_pFocus->IsReadOnly()) {
                // Moving to a row picks it as a click does; with Shift in a multiple choice
                // list the row joins the selection.
                if (multi && shift)
                    field->SetItemSelection(row, true, true);
                else if (!field->IsItemSelected(row) || field->CountSelectedItems() != 1)
                    m_pDoc->GetInterForm()->PickOption(field, row);
            }
            m_ListFocusRow = row;
            InvalidateWidget(m_pFocus);
            return true;
        }
        // Reached by combo boxes without an edit, that is those that are not editable or are
        // read-only. A read-only one uses up the arrow keys but stays closed.
        case FIELDTYPE_COMBOBOX:
            if (keyCode == FWL_VKEY_Down || keyCode == FWL_VKEY_Up) {
                if (!m_pFocus->IsReadOnly()) {
                    m_bPopupOpen = true;
                    m_PopupHover = std::max(0, m_PopupHover);
                    InvalidatePopup();
                }
                return true;
            }
            return false;
        case FIELDTYPE_CHECKBOX:
        case FIELDTYPE_RADIOBUTTON:
            if (keyCode == FWL_VKEY_Space && !m_pFocus->IsReadOnly()) {
                ClickCheck(m_pFocus);
                return true;
            }
            return false;
        case FIELDTYPE_PUSHBUTTON:
            if ((keyCode == FWL_VKEY_Return || keyCode == FWL_VKEY_Space) && !m_pFocus->IsReadOnly()) {
                // The keyboard has no separate press and release here, so only the release actions
                // run.
                RunWidgetAction(m_pFocus, CPDF_AAction::ButtonUp, flags);
                return true;
            }
            return false;
        default: return false;
    }
}

// Takes characters, while OnKeyDown takes keys. Characters that come with Control or Alt are left
// to the host as shortcuts.
bool CFFL_FormFiller::OnChar(int charCode, int flags) {
    if (!m_pFocus || !m_pEdit)
        return false;
    if (flags & (FWL_EVENTFLAG_ControlKey | FWL_EVENTFLAG_AltKey))
        return false;
    // Some hosts send Backspace as a character; both routes end in the same deletion code.
    if (charCode == FWL_VKEY_Back || charCode == FWL_VKEY_BackAlt)
        return OnKeyDown(FWL_VKEY_Back, flags);
    // Control characters are not typed. A line break enters multiline text through the Return key
    // instead.
    if (charCode < 0x20 || charCode == 0x7F)
        return false;
    CFX_WideString change;
    // A character above U+FFFF arrives as two UTF-16 units. The first is stored and reported as
    // used; the edit changes when the second comes.
    if (charCode >= 0xD800 && charCode <= 0xDBFF) {
        m_PendingHighSurrogate = static_cast<wchar_t>(charCode);
        return true;
    }
    if (charCode >= 0xDC00 && charCode <= 0xDFFF) {
        if (!m_PendingHighSurrogate)
            return false;
        // Joins the pair into one character: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        change = CFX_WideString(static_cast<wchar_t>(0x10000 + ((m_PendingHighSurrogate - 0xD800) << 10) +
                                                     (charCode - 0xDC00)));
        m_PendingHighSurrogate = 0;
    } else {
        change = CFX_WideString(static_cast<wchar_t>(charCode));
    }
    int s, e;
    m_pEdit->GetSel(&s, &e);
    // The result is ignored on purpose: a character refused by the limit or a script is still used
    // up.
    Keystroke(s, e, change, true);
    return true;
}

bool CFFL_FormFiller::SelectAllText() {
    if (!m_pEdit)
        return false;
    m_pEdit->SelectAll();
    InvalidateWidget(m_pFocus);
    return true;
}

CFX_WideString CFFL_FormFiller::GetSelectedText() const {
    // A password's text is not given out, so copying from such a field yields nothing.
    if (!m_pEdit || m_pEdit->GetPasswordChar())
        return CFX_WideString();
    return m_pEdit->GetSelText();
}

// Goes through Keystroke, so inserted text meets the same length limit and script as typing. Empty
// text deletes the selection.
void CFFL_FormFiller::ReplaceSelection(const CFX_WideString& text) {
    if (!m_pEdit)
        return;
    int s, e;
    m_pEdit->GetSel(&s, &e);
    Keystroke(s, e, text, true);
}

int CFFL_FormFiller::GetEditState() const {
    if (!m_pEdit)
        return 0;
    int state = FPDF_EDITSTATE_EDITABLE;
    if (m_pEdit->GetLength() > 0)
        state |= FPDF_EDITSTATE_CANSELECTALL;
    // Matches GetSelectedText: a password selection yields no text, so copy and cut are not
    // offered for it.
    if (m_pEdit->IsSelected() && !m_pEdit->GetPasswordChar())
        state |= FPDF_EDITSTATE_CANCOPY | FPDF_EDITSTATE_CANCUT;
    return state;
}

// Adds the selection and the open popup for the focused widget. The field's ordinary look comes
// from its appearance, which EditChanged keeps up to date.
void CFFL_FormFiller::Draw(CFX_RenderDevice* device, const CFX_Matrix& pageToDevice, CPDFSDK_Widget* widget) {
    if (widget != m_pFocus)
        return;
    if (m_pEdit && m_pEdit->IsSelected()) {
        // The selected characters again, white on the selection colour, over the appearance
        // that shows the typed text.
        CFX_Matrix toDevice = EditToPage(widget);
        // Order matters: edit to page first, then page to device.
        toDevice.Concat(pageToDevice);
        int s, e;
        m_pEdit->GetSel(&s, &e);
        // The drawing range includes its last character while the selection's end does not: a
        // selection from 2 to 5 covers characters 2, 3 and 4.
        CFX_EditWordRange range{s, e - 1};
        CPDF_Font* font = EditFont(widget);
        DrawEdit(device, toDevice, *m_pEdit, 0xFF000000, 0, m_pEdit->GetPlateRect(), CFX_PointF(), &range, nullptr,
                 [font](int) { return font; });
    }
    if (m_bPopupOpen) {
        CPDF_FormField* field = FieldOf(widget);
        CFX_FloatRect popup = GetPopupRect();
        CFX_PathData back;
        back.AppendRect(popup.left, popup.bottom, popup.right, popup.top);
        CFX_GraphStateData stroke;
        device->DrawPath(&back, &pageToDevice, &stroke, 0xFFFFFFFF, 0xFF000000, 1);
        float row = RowHeight(widget);
        int count = field ? field->CountOptions() : 0;
        // The same first row as in ComboRowAt, so the painted rows match the clickable ones.
        int first = (count > kMaxPopupRows && m_PopupHover >= kMaxPopupRows) ? m_PopupHover - kMaxPopupRows + 1 : 0;
        CPDF_Font* font = EditFont(widget);
        const float fontSize = FontSizeOf(widget);
        device->SaveState();
        CFX_FloatRect inside(popup.left + 1, popup.bottom + 1, popup.right - 1, popup.top - 1);
        // Clips to the inside of the frame, so that a label wider than the box does not run over
        // its edge.
        device->SetClip_Rect(pageToDevice.TransformRect(inside).GetOutterRect());
        for (int i = first; i < count && i < first + kMaxPopupRows; ++i) {
            // The first row starts one unit below the top for the frame. With the top at 200 and
            // rows of 13.8, the second visible row starts at 185.2.
            float top = popup.top - 1 - (i - first) * row;
            const bool hovered = i == m_PopupHover;
            // Hover takes precedence over selection, so a row that is both gets the hover colour
            // and white text.
            if (hovered || field->IsItemSelected(i)) {
                CFX_PathData band;
                band.AppendRect(popup.left + 1, top - row, popup.right - 1, top);
                device->DrawPath(&band, &pageToDevice, nullptr, hovered ? kSelectionColour : 0xFFCCCCCC, 0, 1);
            }
            // The choice's label on its row, white on the hovered one; characters the field's
            // font has no code for are left out.
            std::vector<uint32_t> codes;
            CFX_WideString label = field->GetOptionLabel(i);
            for (int c = 0; c < label.GetLength(); ++c) {
                uint32_t code = EditWordCode(font, label[c], 0);
                if (code != static_cast<uint32_t>(-1))
                    codes.push_back(code);
            }
            if (!codes.empty()) {
                // Rows are 1.15 font sizes high: the baseline sits a quarter of the size above
                // the row's foot, the text two points in from the left edge.
                EditDrawTextString(device, popup.left + 2, top - row + fontSize * 0.25f, font, fontSize,
                                   pageToDevice, codes, hovered ? 0xFFFFFFFF : 0xFF000000, 0, 100);
            }
        }
        device->RestoreState(false);
    }
}
