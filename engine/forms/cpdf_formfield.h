// One terminal field of an interactive form: its dictionary (with inherited attributes), its
// kind, value, options and selection, and the widget controls that show it.
#pragma once

#include <vector>

#include "engine/core/fx_string.h"
#include "engine/doc/cpdf_action.h"

class CPDF_Dictionary;
class CPDF_FormControl;
class CPDF_InterForm;
class CPDF_Object;

// Field flags (/Ff).
constexpr FX_DWORD FORMFLAG_READONLY = 1u << 0;
constexpr FX_DWORD FORMFLAG_REQUIRED = 1u << 1;
constexpr FX_DWORD FORMFLAG_NOEXPORT = 1u << 2;
constexpr FX_DWORD FORMTEXT_MULTILINE = 1u << 12;
constexpr FX_DWORD FORMTEXT_PASSWORD = 1u << 13;
constexpr FX_DWORD FORMTEXT_FILESELECT = 1u << 20;
constexpr FX_DWORD FORMTEXT_DONOTSPELLCHECK = 1u << 22;
constexpr FX_DWORD FORMTEXT_DONOTSCROLL = 1u << 23;
constexpr FX_DWORD FORMTEXT_COMB = 1u << 24;
constexpr FX_DWORD FORMTEXT_RICHTEXT = 1u << 25;
constexpr FX_DWORD FORMBUTTON_NOTOGGLETOOFF = 1u << 14;
constexpr FX_DWORD FORMBUTTON_RADIO = 1u << 15;
constexpr FX_DWORD FORMBUTTON_PUSHBUTTON = 1u << 16;
constexpr FX_DWORD FORMBUTTON_RADIOSINUNISON = 1u << 25;
constexpr FX_DWORD FORMCHOICE_COMBO = 1u << 17;
constexpr FX_DWORD FORMCHOICE_EDIT = 1u << 18;
constexpr FX_DWORD FORMCHOICE_SORT = 1u << 19;
constexpr FX_DWORD FORMCHOICE_MULTISELECT = 1u << 21;
constexpr FX_DWORD FORMCHOICE_COMMITONSELCHANGE = 1u << 26;

// Widget field type codes (GetFieldType).
constexpr int FIELDTYPE_UNKNOWN = 0;
constexpr int FIELDTYPE_PUSHBUTTON = 1;
constexpr int FIELDTYPE_CHECKBOX = 2;
constexpr int FIELDTYPE_RADIOBUTTON = 3;
constexpr int FIELDTYPE_COMBOBOX = 4;
constexpr int FIELDTYPE_LISTBOX = 5;
constexpr int FIELDTYPE_TEXTFIELD = 6;
constexpr int FIELDTYPE_SIGNATURE = 7;
constexpr int FIELDTYPE_BARCODE = 8;

// An inheritable field attribute: the dictionary's own entry, else its /Parent chain's
// (bounded, cycles end the walk). Null when absent. Resolved.
CPDF_Object* FPDF_GetFieldAttr(const CPDF_Dictionary* fieldDict, const char* key);

class CPDF_FormField {
public:
    // Field kind (GetType).
    enum Type {
        Unknown = 0,
        PushButton = 1,
        RadioButton = 2,
        CheckBox = 3,
        Text = 4,
        RichText = 5,
        File = 6,
        ListBox = 7,
        ComboBox = 8,
        Sign = 9,
    };

    CPDF_FormField(CPDF_InterForm* form, CPDF_Dictionary* fieldDict);
    ~CPDF_FormField();
    CPDF_FormField(const CPDF_FormField&) = delete;
    CPDF_FormField& operator=(const CPDF_FormField&) = delete;

    CPDF_InterForm* GetInterForm() const { return m_pForm; }
    CPDF_Dictionary* GetFieldDict() const { return m_pDict; }

    // Kind in our numbering (0–9, see Type); a text field with the read-only, multi-line and
    // do-not-spell-check flags counts as Text.
    Type GetType() const { return m_Type; }
    // Widget field type code (FIELDTYPE_*, 1–8).
    int GetFieldType() const;
    // /FT as inherited ("Tx", "Btn", "Ch", "Sig"); empty when none.
    CFX_ByteString GetTypeName() const;

    // Fully qualified name: the partial names /T of the ancestors joined by '.'.
    CFX_WideString GetFullName() const;
    CFX_WideString GetPartialName() const;
    // /TU and /TM.
    CFX_WideString GetAlternateName() const;
    void SetAlternateName(const CFX_WideString& name);
    CFX_WideString GetMappingName() const;

    FX_DWORD GetFieldFlags() const;
    void SetFieldFlags(FX_DWORD flags);
    bool IsReadOnly() const { return (GetFieldFlags() & FORMFLAG_READONLY) != 0; }
    bool IsRequired() const { return (GetFieldFlags() & FORMFLAG_REQUIRED) != 0; }
    bool IsNoExport() const { return (GetFieldFlags() & FORMFLAG_NOEXPORT) != 0; }

    // Additional actions /AA of the field: C (calculate), F (format), K (keystroke), V (validate).
    CPDF_AAction GetAdditionalAction() const;
    CPDF_Action GetAdditionalAction(CPDF_AAction::AActionType trigger) const;

    // Values. Text and choice fields: the text of /V (first entry of an array); buttons: the
    // on-state name of /V (or "Off"). Default value: /DV alike.
    CFX_WideString GetValue() const;
    CFX_WideString GetDefaultValue() const;
    // Text, combo and file fields: sets /V (and the selection of a combo box). Check boxes and
    // radios: checks the control whose export value matches ("Off" or empty clears). List
    // boxes: selects the option with that value. False when the field refuses the value
    // (unknown option, too long for MaxLen) or is not settable.
    bool SetValue(const CFX_WideString& value, bool notify = false);
    // Text and combo: /DV becomes the text (/I goes when the text is not an option). Check
    // boxes and radios: the control with that export value becomes the default (/DV = its on
    // state). List boxes: /DV = the option value.
    bool SetDefaultValue(const CFX_WideString& value);
    // Back to /DV (removing /V when there is none).
    bool ResetField(bool notify = false);
    // /MaxLen as inherited, or of the first widget; 0 when none or malformed.
    int GetMaxLen() const;

    // Options of choice fields: /Opt entries as [export display] pairs or plain strings.
    int CountOptions() const;
    CFX_WideString GetOptionLabel(int index) const;
    CFX_WideString GetOptionValue(int index) const;
    // Index of the option whose value (else label) equals the text; -1 when none.
    int FindOption(const CFX_WideString& value) const;
    int FindOptionValue(const CFX_WideString& value) const { return FindOption(value); }
    // Inserts before `index` (out of range: appends); returns the new index or -1.
    int InsertOption(const CFX_WideString& label, int index = -1, bool notify = false);
    bool DeleteOption(int index, bool notify = false);
    bool ClearOptions(bool notify = false);

    // Selection of choice fields (/I, else the options matching /V).
    int CountSelectedItems() const;
    int GetSelectedIndex(int index) const;
    bool ClearSelection(bool notify = false);
    bool IsItemSelected(int index) const;
    bool SetItemSelection(int index, bool selected, bool notify = false);
    bool IsItemDefaultSelected(int index) const;
    // First visible row of a list box (/TI).
    int GetTopVisibleIndex() const;

    // Controls (widgets), in the order of the field's /Kids.
    int CountControls() const { return static_cast<int>(m_Controls.size()); }
    CPDF_FormControl* GetControl(int index) const;
    int GetControlIndex(const CPDF_FormControl* control) const;
    // Check boxes and radios: turns one control on (others of a radio group off, unless they
    // share the export value and RadiosInUnison is set) or off.
    bool CheckControl(int controlIndex, bool checked, bool notify = false);
    // Default state of a check box or radio: index of the control whose on state equals /DV.
    int GetDefaultCheckedIndex() const;

    // Top-level form data for export: /DA, /Q of the field, inherited.
    CFX_ByteString GetDefaultStyle() const;  // /DS
    CFX_WideString GetRichTextString() const;  // /RV
    int GetFieldAlignment() const;  // /Q, -1 when not set anywhere up the tree

    // Called by the form when it registers the field's widgets.
    void AddControl(CPDF_FormControl* control);
    void RemoveControl(CPDF_FormControl* control);
    // Re-reads the kind after /FT or /Ff changed.
    void SyncFieldType();

private:
    void NotifyChanged(bool notify);

    CPDF_InterForm* m_pForm;
    CPDF_Dictionary* m_pDict;
    Type m_Type = Unknown;
    std::vector<CPDF_FormControl*> m_Controls;  // owned by the form
    // A password typed into a password field lives only here (never in /V).
    CFX_WideString m_PasswordValue;
    bool m_bHasPasswordValue = false;
};
