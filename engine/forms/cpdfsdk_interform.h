// The form-fill layer's view of the interactive form: widgets of controls, appearance and
// redraw after changes, calculation and format scripts, reset, form data and submission,
// and the highlight colours.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/core/fx_string.h"
#include "engine/forms/cpdf_interform.h"

class CFDF_Document;
class CPDF_Action;
class CPDF_FormControl;
class CPDF_FormField;
class CPDFSDK_Document;
class CPDFSDK_Widget;

class CPDFSDK_InterForm : public IPDF_FormNotify {
public:
    explicit CPDFSDK_InterForm(CPDFSDK_Document* doc);
    ~CPDFSDK_InterForm() override;
    CPDFSDK_InterForm(const CPDFSDK_InterForm&) = delete;
    CPDFSDK_InterForm& operator=(const CPDFSDK_InterForm&) = delete;

    CPDF_InterForm* GetInterForm() const { return m_pInterForm.get(); }
    CPDFSDK_Document* GetDocument() const { return m_pDocument; }

    // The widget of a control on its page view (made when missing); null when not on a page.
    CPDFSDK_Widget* GetWidget(CPDF_FormControl* control);
    std::vector<CPDFSDK_Widget*> GetWidgets(CPDF_FormField* field);
    // Widgets are found by their annotation dictionaries, which stay when the field model is
    // read anew (its controls do not).
    void AddMap(CPDF_FormControl* control, CPDFSDK_Widget* widget);
    void RemoveMap(const CPDF_Dictionary* widgetDict, const CPDFSDK_Widget* widget);

    bool IsCalculateEnabled() const { return m_bCalculate; }
    void EnableCalculate(bool on) { m_bCalculate = on; }

    // After-change primitives.
    void ResetFieldAppearance(CPDF_FormField* field, const CFX_WideString* formatted, bool valueChanged);
    void UpdateField(CPDF_FormField* field);

    // Scripts of the form.
    void OnCalculate(CPDF_FormField* source = nullptr);
    // A recalculation runs; its number grows with every pass. While one pass runs no field is
    // added, removed or renamed, so what its scripts read of the form's names holds for the pass.
    bool IsCalculating() const { return m_bBusy; }
    unsigned CalculationPass() const { return m_nCalculationPass; }
    // Values committed between these two are not each followed by a recalculation: the end of
    // the outermost batch runs one pass, with the last changed field as its source. Each value's
    // own keystroke, validate and format scripts still run as it is committed.
    void BeginValueBatch();
    void EndValueBatch();
    CFX_WideString OnFormat(CPDF_FormField* field, int commitKey, bool* formatted);
    // Keystroke-commit and validate of a value about to be committed; false rejects it.
    bool OnKeyStrokeCommit(CPDF_FormField* field, const CFX_WideString& value);
    bool OnValidate(CPDF_FormField* field, CFX_WideString& value);
    // Sets a value as the end of a user's typing: keystroke-commit and validate scripts, then
    // the value (calculation and format follow). Password fields keep it out of the file.
    // False when a script or the field refused it.
    bool CommitFieldValue(CPDF_FormField* field, const CFX_WideString& value);
    // One keystroke of typing: *change replaces [*selStart, *selEnd) of value. The field's
    // keystroke script may rewrite the change and the selection; false when it refuses.
    bool OnKeyStroke(CPDF_FormField* field, const CFX_WideString& value, CFX_WideString* change,
                     const CFX_WideString& changeEx, int* selStart, int* selEnd);
    // Enters a value as a user would: the text of a text field (or a typed entry of an editable
    // combo box) typed into the emptied field character by character through its keystroke
    // script, an option of a choice field picked; then committed. False when refused.
    bool TypeFieldValue(CPDF_FormField* field, const CFX_WideString& typed);
    // Picks the option of a combo or list box as a click on it does: the keystroke script sees
    // the option's label as the change and its export value as changeEx, then the commit
    // keystroke and validate scripts run and the option becomes the selection.
    bool PickOption(CPDF_FormField* field, int index);

    // Actions of the form.
    bool DoAction_Hide(const CPDF_Action& action);
    bool DoAction_SubmitForm(const CPDF_Action& action);
    bool DoAction_ResetForm(const CPDF_Action& action);
    bool DoAction_ImportData(const CPDF_Action& action);
    bool SubmitFields(const CFX_WideString& destination, const std::vector<CPDF_FormField*>& fields, bool include,
                      int flags);
    // name=value&... of the fields of an FDF.
    static CFX_ByteString FDFToURLEncodedData(const CFDF_Document* fdf);
    std::unique_ptr<CFDF_Document> ExportFormToFDF(bool simpleFileSpec = false);
    bool ImportFormFromFDF(const CFDF_Document* fdf, bool notify = true);

    // Highlight of fields (widget field types 1-8; 0 = all), alpha, required colour.
    bool IsNeedHighlight(int fieldType) const;
    void SetHighlightColor(uint32_t colourBGR, int fieldType);
    uint32_t GetHighlightColor(int fieldType) const;  // 0x00BBGGRR
    void SetHighlightAlpha(uint8_t alpha) { m_HighlightAlpha = alpha; }
    uint8_t GetHighlightAlpha() const { return m_HighlightAlpha; }
    void SetRequiredHighlightColor(uint32_t colourBGR) { m_RequiredColor = colourBGR; m_bRequiredColor = true; }
    bool GetRequiredHighlightColor(uint32_t* colourBGR) const;
    void RemoveAllHighlight();

    // IPDF_FormNotify.
    bool BeforeValueChange(CPDF_FormField* field, const CFX_WideString& value) override;
    void AfterValueChange(CPDF_FormField* field) override;
    bool BeforeSelectionChange(CPDF_FormField* field, const CFX_WideString& value) override;
    void AfterSelectionChange(CPDF_FormField* field) override;
    void AfterCheckedStatusChange(CPDF_FormField* field) override;
    void AfterFormReset(CPDF_InterForm* form) override;
    void AfterFormImportData(CPDF_InterForm* form) override;

    // Values typed into password fields stay here, never in the file.
    void SetPasswordValue(CPDF_FormField* field, const CFX_WideString& value) { m_Passwords[field] = value; }
    bool GetPasswordValue(CPDF_FormField* field, CFX_WideString* value) const;
    // The value a submission or script sees: a password field's typed value, else /V.
    CFX_WideString GetFieldValue(CPDF_FormField* field) const;

private:
    CPDFSDK_Document* m_pDocument;
    std::unique_ptr<CPDF_InterForm> m_pInterForm;
    std::map<const CPDF_Dictionary*, CPDFSDK_Widget*> m_Map;
    std::map<CPDF_FormField*, CFX_WideString> m_Passwords;
    bool m_bCalculate = true;
    bool m_bBusy = false;
    unsigned m_nCalculationPass = 0;
    int m_nValueBatch = 0;
    bool m_bBatchCalculation = false;
    CPDF_FormField* m_pBatchSource = nullptr;
    bool m_bHighlight[9];
    uint32_t m_HighlightColor[9];
    uint8_t m_HighlightAlpha = 0;
    uint32_t m_RequiredColor = 0;
    bool m_bRequiredColor = false;
};
