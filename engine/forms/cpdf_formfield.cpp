/*
 * Implements a form field on top of its PDF dictionary. Values, defaults, options and selection
 * are read from the dictionary on demand, while the object itself holds a cached type, the list of
 * its widgets and a typed password. Lookups through FPDF_GetFieldAttr can yield an entry held by
 * an ancestor, whereas setters write to the field's own dictionary. With notify set, text and
 * choice changes first ask the form, which can refuse, then write, then report back. Button values
 * reach the widgets through CheckControl; choice values go through SelectedRows and
 * SetItemSelection, which keep /V and /I in step.
 */
#include "engine/forms/cpdf_formfield.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "engine/core/fx_textcodec.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdf_storedpassword.h"
#include "engine/parser/cpdf_object.h"

namespace {

constexpr int kMaxNameDepth = 64;
// Options and selections read from a file are bounded.
constexpr int kMaxOptions = 100000;

// Text of a value entry of whatever kind. An array gives the text of its first element, so a
// multiple selection [(a) (b)] reads as "a". Null is accepted because callers pass lookup results
// straight in.
CFX_WideString ObjectText(const CPDF_Object* obj) {
    if (!obj)
        return CFX_WideString();
    if (const CPDF_Array* array = obj->AsArray())
        return array->GetCount() > 0 ? ObjectText(array->GetElementValue(0)) : CFX_WideString();
    if (obj->IsString() || obj->IsName())
        return obj->GetUnicodeText();
    // A number written where text is expected still yields its digits instead of being dropped.
    if (obj->IsNumber())
        return CFX_WideString::FromLatin1(obj->GetString());
    // Other kinds of object carry no text and count as empty.
    return CFX_WideString();
}

bool IsButton(CPDF_FormField::Type type) {
    return type == CPDF_FormField::CheckBox || type == CPDF_FormField::RadioButton;
}

}  // namespace

// Neither pointer is released here. The dictionary is read at once through SyncFieldType, so it
// has to be valid at construction; the form may be null, and code that uses it tests for that.
CPDF_FormField::CPDF_FormField(CPDF_InterForm* form, CPDF_Dictionary* fieldDict) : m_pForm(form), m_pDict(fieldDict) {
    SyncFieldType();
}

CPDF_FormField::~CPDF_FormField() = default;

// Derives m_Type from /FT and the flag bits. The result is cached and most methods branch on it,
// so this has to run again whenever the flags change, as SetFieldFlags does.
void CPDF_FormField::SyncFieldType() {
    CFX_ByteString ft = GetTypeName();
    FX_DWORD flags = GetFieldFlags();
    if (ft == "Btn") {
        // The order of the tests decides when several bits are set: a button with both the push
        // button and radio bits becomes a PushButton.
        if (flags & FORMBUTTON_PUSHBUTTON)
            m_Type = PushButton;
        else if (flags & FORMBUTTON_RADIO)
            m_Type = RadioButton;
        else
            m_Type = CheckBox;
    } else if (ft == "Tx") {
        // File select wins over rich text when both bits are present.
        if (flags & FORMTEXT_FILESELECT)
            m_Type = File;
        else if (flags & FORMTEXT_RICHTEXT)
            m_Type = RichText;
        else
            m_Type = Text;
    } else if (ft == "Ch") {
        m_Type = (flags & FORMCHOICE_COMBO) ? ComboBox : ListBox;
    } else if (ft == "Sig") {
        m_Type = Sign;
    } else {
        // A missing or unrecognised /FT ends here. SetValue, SetDefaultValue and ResetField then
        // return false without touching the dictionary.
        m_Type = Unknown;
    }
}

CFX_ByteString CPDF_FormField::GetTypeName() const {
    CPDF_Object* ft = FPDF_GetFieldAttr(m_pDict, "FT");
    return ft && ft->IsName() ? ft->GetString() : CFX_ByteString();
}

// Folds the internal type into the public constants. Text, RichText and File share one constant,
// so a caller that must tell them apart needs the internal type or the flags.
int CPDF_FormField::GetFieldType() const {
    switch (m_Type) {
        case PushButton:
            return FIELDTYPE_PUSHBUTTON;
        case CheckBox:
            return FIELDTYPE_CHECKBOX;
        case RadioButton:
            return FIELDTYPE_RADIOBUTTON;
        case ComboBox:
            return FIELDTYPE_COMBOBOX;
        case ListBox:
            return FIELDTYPE_LISTBOX;
        case Text:
        case RichText:
        case File:
            // A text field carrying barcode parameters is a barcode field.
            return FPDF_GetFieldAttr(m_pDict, "PMD") ? FIELDTYPE_BARCODE : FIELDTYPE_TEXTFIELD;
        case Sign:
            return FIELDTYPE_SIGNATURE;
        default:
            return FIELDTYPE_UNKNOWN;
    }
}

CFX_WideString CPDF_FormField::GetFullName() const {
    return CPDF_InterForm::GetFullName(m_pDict);
}

// Reads /T from the field's own dictionary only, because a partial name belongs to one level of
// the hierarchy; the full name is built by CPDF_InterForm.
CFX_WideString CPDF_FormField::GetPartialName() const {
    return m_pDict->GetUnicodeTextBy("T");
}

CFX_WideString CPDF_FormField::GetAlternateName() const {
    CPDF_Object* tu = FPDF_GetFieldAttr(m_pDict, "TU");
    return tu ? tu->GetUnicodeText() : CFX_WideString();
}

void CPDF_FormField::SetAlternateName(const CFX_WideString& name) {
    // An empty name removes the field's own entry instead of storing an empty string, so a later
    // lookup can again find one on an ancestor.
    if (name.IsEmpty())
        m_pDict->RemoveAt("TU");
    else
        m_pDict->SetAtString("TU", name);
}

CFX_WideString CPDF_FormField::GetMappingName() const {
    CPDF_Object* tm = FPDF_GetFieldAttr(m_pDict, "TM");
    return tm ? tm->GetUnicodeText() : CFX_WideString();
}

FX_DWORD CPDF_FormField::GetFieldFlags() const {
    CPDF_Object* ff = FPDF_GetFieldAttr(m_pDict, "Ff");
    // The integer is reinterpreted as unsigned so that the bit tests work even when the file
    // stores a negative number. A missing or non-numeric entry means no flags.
    return ff && ff->IsNumber() ? static_cast<FX_DWORD>(ff->GetInteger()) : 0;
}

void CPDF_FormField::SetFieldFlags(FX_DWORD flags) {
    m_pDict->SetAtInteger("Ff", static_cast<int>(flags));
    // The cached type depends on these bits: setting FORMCHOICE_COMBO on a "Ch" field turns it
    // from ListBox into ComboBox, and without this call the setters would keep following the old
    // branch.
    SyncFieldType();
}

CPDF_AAction CPDF_FormField::GetAdditionalAction() const {
    CPDF_Object* aa = FPDF_GetFieldAttr(m_pDict, "AA");
    return CPDF_AAction(aa ? aa->GetDict() : nullptr);
}

CPDF_Action CPDF_FormField::GetAdditionalAction(CPDF_AAction::AActionType trigger) const {
    return GetAdditionalAction().GetAction(trigger);
}

CFX_WideString CPDF_FormField::GetValue() const {
    // A password typed in this session exists only in memory, so it has to be looked for before
    // /V. Until one is set, or after ResetField, the dictionary answers.
    if (m_Type == Text && (GetFieldFlags() & FORMTEXT_PASSWORD) && m_bHasPasswordValue)
        return m_PasswordValue;
    return ObjectText(FPDF_GetFieldAttr(m_pDict, "V"));
}

void CPDF_RemoveStoredPassword(CPDF_Dictionary* fieldDict) {
    CPDF_Dictionary* dict = fieldDict;
    std::unordered_set<const CPDF_Dictionary*> visited;
    // The depth limit and the visited set both end the walk, so a /Parent chain that loops back on
    // itself cannot keep it running.
    for (int depth = 0; dict && depth < CPDF_InterForm::kMaxFieldDepth && visited.insert(dict).second;
         ++depth) {
        const bool held = dict->KeyExist("V") || dict->KeyExist("RV");
        dict->RemoveAt("V");
        dict->RemoveAt("RV");
        if (held)
            break;
        dict = dict->GetDictBy("Parent");
    }
}

CFX_WideString CPDF_FormField::GetDefaultValue() const {
    return ObjectText(FPDF_GetFieldAttr(m_pDict, "DV"));
}

// The limit on text length, where 0 means no limit. If the field lookup finds nothing, the first
// widget's dictionary is tried; non-numeric and negative entries count as 0.
int CPDF_FormField::GetMaxLen() const {
    CPDF_Object* maxLen = FPDF_GetFieldAttr(m_pDict, "MaxLen");
    if (!maxLen && !m_Controls.empty())
        maxLen = m_Controls.front()->GetWidget()->GetElementValue("MaxLen");
    if (!maxLen || !maxLen->IsNumber())
        return 0;
    int value = maxLen->GetInteger();
    return value > 0 ? value : 0;
}

// Marks the form as modified in either case; notify decides only whether the value hook runs.
// Selection code passes false because it calls its own selection hook and would otherwise report
// one change twice.
void CPDF_FormField::NotifyChanged(bool notify) {
    if (m_pForm) {
        m_pForm->SetModified();
        if (notify)
            m_pForm->OnAfterValueChange(this);
    }
}

bool CPDF_FormField::SetValue(const CFX_WideString& value, bool notify) {
    switch (m_Type) {
        case Text:
        case RichText:
        case File:
        case ComboBox: {
            int maxLen = GetMaxLen();
            // The length is checked before the hook runs, so the form is never asked about text
            // that would be refused anyway. Combo boxes are exempt.
            if (maxLen > 0 && m_Type != ComboBox && value.GetLength() > maxLen)
                return false;
            // The form may veto the change. Asking before any write means a refusal leaves the
            // dictionary and the stored password as they were.
            if (notify && m_pForm && !m_pForm->OnBeforeValueChange(this, value))
                return false;
            if (m_Type == Text && (GetFieldFlags() & FORMTEXT_PASSWORD)) {
                // A typed password stays in memory: it is never stored in the file, and the
                // one the file held goes.
                m_PasswordValue = value;
                // A separate flag is needed because an empty password is a valid entry: GetValue
                // must return it as typed and not fall back to /V.
                m_bHasPasswordValue = true;
                CPDF_RemoveStoredPassword(m_pDict);
                NotifyChanged(notify);
                return true;
            }
            m_pDict->SetAtString("V", value);
            // /I has to follow the new text. A match stores its row, while free text that names no
            // option drops /I, since an old index would point at a different option than /V.
            if (m_Type == ComboBox) {
                int index = FindOption(value);
                if (index >= 0) {
                    auto selection = std::make_unique<CPDF_Array>();
                    selection->AddInteger(index);
                    m_pDict->SetAt("I", std::move(selection));
                } else {
                    m_pDict->RemoveAt("I");
                }
            }
            NotifyChanged(notify);
            return true;
        }
        case ListBox: {
            int index = FindOption(value);
            // A list box accepts only existing options. Empty text is the exception: unless an
            // option matches it, it clears the selection.
            if (index < 0 && !value.IsEmpty())
                return false;
            if (notify && m_pForm && !m_pForm->OnBeforeSelectionChange(this, value))
                return false;
            // Clearing first makes the value replace a multiple selection instead of adding to it.
            // Both calls pass false so that the hooks around them fire once for the whole change.
            ClearSelection(false);
            if (index >= 0)
                SetItemSelection(index, true, false);
            if (notify && m_pForm)
                m_pForm->OnAfterSelectionChange(this);
            NotifyChanged(false);
            return true;
        }
        case CheckBox:
        case RadioButton: {
            // Empty text and "Off" both mean unchecked. The widgets are switched silently and the
            // form is told once at the end.
            if (value.IsEmpty() || value == L"Off") {
                for (int i = 0; i < CountControls(); ++i)
                    CheckControl(i, false, false);
                if (notify && m_pForm)
                    m_pForm->OnAfterCheckedStatusChange(this);
                return true;
            }
            for (int i = 0; i < CountControls(); ++i) {
                CPDF_FormControl* control = m_Controls[i];
                // The value may be given as an export value or as an on-state name. The first
                // matching widget is taken, and CheckControl then decides which others go on with
                // it.
                if (control->GetExportValue() == value ||
                    control->GetOnStateName() == CFX_ByteString::FromUnicode(value)) {
                    bool ok = CheckControl(i, true, false);
                    if (ok && notify && m_pForm)
                        m_pForm->OnAfterCheckedStatusChange(this);
                    return ok;
                }
            }
            return false;
        }
        default:
            return false;
    }
}

// Sets /DV without asking or notifying hooks, since the current value does not change; the form is
// only marked as modified. A value that matches no option of a list box or no widget of a button
// returns false and leaves /DV alone.
bool CPDF_FormField::SetDefaultValue(const CFX_WideString& value) {
    switch (m_Type) {
        case Text:
        case RichText:
        case File:
        case ComboBox:
            m_pDict->SetAtString("DV", value);
            if (m_Type == ComboBox && FindOption(value) < 0)
                m_pDict->RemoveAt("I");
            break;
        case ListBox: {
            int index = FindOption(value);
            if (index < 0 && !value.IsEmpty())
                return false;
            if (index < 0)
                m_pDict->RemoveAt("DV");
            else
                m_pDict->SetAtString("DV", GetOptionValue(index));
            break;
        }
        case CheckBox:
        case RadioButton: {
            if (value.IsEmpty() || value == L"Off") {
                m_pDict->SetAtName("DV", "Off");
                break;
            }
            bool found = false;
            for (CPDF_FormControl* control : m_Controls) {
                if (control->GetExportValue() == value ||
                    control->GetOnStateName() == CFX_ByteString::FromUnicode(value)) {
                    // Buttons store the on-state name and not the export value, because ResetField
                    // compares /DV with the widgets' on states.
                    m_pDict->SetAtName("DV", control->GetOnStateName());
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
            break;
        }
        default:
            return false;
    }
    if (m_pForm)
        m_pForm->SetModified();
    return true;
}

bool CPDF_FormField::ResetField(bool notify) {
    switch (m_Type) {
        case CheckBox:
        case RadioButton: {
            CPDF_Object* dv = FPDF_GetFieldAttr(m_pDict, "DV");
            // Only a name can identify a state, so a missing /DV or one of another kind resets the
            // button to "Off".
            CFX_ByteString state = dv && dv->IsName() ? dv->GetString() : CFX_ByteString("Off");
            for (CPDF_FormControl* control : m_Controls)
                control->CheckControl(control->GetOnStateName() == state && state != "Off");
            m_pDict->SetAtName("V", state.IsEmpty() ? CFX_ByteString("Off") : state);
            if (m_pForm) {
                m_pForm->SetModified();
                if (notify)
                    m_pForm->OnAfterCheckedStatusChange(this);
            }
            return true;
        }
        case Text:
        case RichText:
        case File:
        case ComboBox:
        case ListBox: {
            CFX_WideString defaultValue = GetDefaultValue();
            // The hook receives the default as the proposed value and can refuse before anything
            // is cleared.
            if (notify && m_pForm && !m_pForm->OnBeforeValueChange(this, defaultValue))
                return false;
            // The typed password has to go as well, otherwise GetValue would keep returning it in
            // place of the restored default.
            m_bHasPasswordValue = false;
            m_PasswordValue.Empty();
            CPDF_Object* dv = FPDF_GetFieldAttr(m_pDict, "DV");
            // /V needs an object of its own, as the default stays in its dictionary. Cloning also
            // keeps an array default whole, where GetDefaultValue gives only its first element.
            if (dv)
                m_pDict->SetAt("V", dv->Clone());
            else
                m_pDict->RemoveAt("V");
            // Rich text describes the value being replaced and would no longer match the new /V.
            m_pDict->RemoveAt("RV");
            if (m_Type == ComboBox || m_Type == ListBox) {
                m_pDict->RemoveAt("I");
                // Keep /I in step with the default when the default is an option.
                std::vector<int> rows;
                for (int i = 0; i < CountOptions() && dv; ++i) {
                    if (IsItemDefaultSelected(i))
                        rows.push_back(i);
                }
                if (!rows.empty()) {
                    auto selection = std::make_unique<CPDF_Array>();
                    for (int row : rows)
                        selection->AddInteger(row);
                    m_pDict->SetAt("I", std::move(selection));
                }
            }
            NotifyChanged(notify);
            return true;
        }
        default:
            return false;
    }
}

// Options.

int CPDF_FormField::CountOptions() const {
    CPDF_Object* opt = FPDF_GetFieldAttr(m_pDict, "Opt");
    CPDF_Array* array = opt ? opt->AsArray() : nullptr;
    // The cap bounds the loops over options in files with huge lists; a missing or non-array /Opt
    // gives 0.
    return array ? std::min(array->GetCount(), kMaxOptions) : 0;
}

// An entry is either plain text, serving as both value and label, or a pair with the export value
// at 0 and the label at 1. For [(r) (Red)], part 0 gives "r" and part 1 "Red"; a one-element array
// uses element 0 for both.
static CFX_WideString OptionPart(const CPDF_Dictionary* dict, int index, int part) {
    CPDF_Object* opt = FPDF_GetFieldAttr(dict, "Opt");
    CPDF_Array* array = opt ? opt->AsArray() : nullptr;
    if (!array || index < 0 || index >= array->GetCount())
        return CFX_WideString();
    CPDF_Object* entry = array->GetElementValue(index);
    if (!entry)
        return CFX_WideString();
    if (CPDF_Array* pair = entry->AsArray()) {
        CPDF_Object* item = pair->GetElementValue(pair->GetCount() > 1 ? part : 0);
        return item ? item->GetUnicodeText() : CFX_WideString();
    }
    return entry->GetUnicodeText();
}

CFX_WideString CPDF_FormField::GetOptionLabel(int index) const {
    return OptionPart(m_pDict, index, 1);
}

CFX_WideString CPDF_FormField::GetOptionValue(int index) const {
    return OptionPart(m_pDict, index, 0);
}

// Export values are searched in full before labels, so a value match beats an earlier label match.
// With options [(x) (a)] and [(a) (b)], looking for "a" returns 1, not 0. Returns -1 when neither
// pass matches.
int CPDF_FormField::FindOption(const CFX_WideString& value) const {
    int count = CountOptions();
    for (int i = 0; i < count; ++i) {
        if (GetOptionValue(i) == value)
            return i;
    }
    for (int i = 0; i < count; ++i) {
        if (GetOptionLabel(i) == value)
            return i;
    }
    return -1;
}

int CPDF_FormField::InsertOption(const CFX_WideString& label, int index, bool notify) {
    if (m_Type != ComboBox && m_Type != ListBox)
        return -1;
    CPDF_Object* opt = FPDF_GetFieldAttr(m_pDict, "Opt");
    CPDF_Array* array = opt ? opt->AsArray() : nullptr;
    // Comparing pointers tells whether the list found is the field's own. Editing an inherited
    // array in place would change the options of other fields below the same parent.
    if (!array || m_pDict->GetArrayBy("Opt") != array) {
        // Options inherited from a parent, or none: the field gets its own list.
        auto own = array ? array->CloneArray() : std::make_unique<CPDF_Array>();
        array = own.get();
        m_pDict->SetAt("Opt", std::move(own));
    }
    int count = array->GetCount();
    // An index outside the list appends, and the position actually used is returned.
    if (index < 0 || index > count)
        index = count;
    // The new entry is plain text, so its label is also its export value.
    array->InsertAt(index, std::make_unique<CPDF_String>(label));
    // Selected rows after the insertion point move down.
    if (CPDF_Array* selection = m_pDict->GetArrayBy("I")) {
        // Indices at or after the new row shift by one: inserting at 2 turns [1 3] into [1 4]. /V
        // holds texts and needs no change.
        for (int i = 0; i < selection->GetCount(); ++i) {
            int row = selection->GetIntegerAt(i);
            if (row >= index)
                selection->SetAt(i, std::make_unique<CPDF_Number>(row + 1));
        }
    }
    NotifyChanged(notify);
    return index;
}

// Works only on a list held by the field itself; with inherited options it returns false and does
// not copy them as InsertOption does.
bool CPDF_FormField::DeleteOption(int index, bool notify) {
    CPDF_Array* array = m_pDict->GetArrayBy("Opt");
    if (!array || index < 0 || index >= array->GetCount())
        return false;
    // Deselecting has to come before the removal, because SetItemSelection finds the row and its
    // export value through the option that is about to disappear.
    if (IsItemSelected(index))
        SetItemSelection(index, false, false);
    array->RemoveAt(index);
    if (CPDF_Array* selection = m_pDict->GetArrayBy("I")) {
        // Later rows move up by one: deleting row 2 turns [1 3] into [1 2].
        for (int i = 0; i < selection->GetCount(); ++i) {
            int row = selection->GetIntegerAt(i);
            if (row > index)
                selection->SetAt(i, std::make_unique<CPDF_Number>(row - 1));
        }
    }
    NotifyChanged(notify);
    return true;
}

bool CPDF_FormField::ClearOptions(bool notify) {
    if (m_Type != ComboBox && m_Type != ListBox)
        return false;
    m_pDict->RemoveAt("Opt");
    // Without options the old indices and value refer to nothing, so the selection goes with the
    // list.
    m_pDict->RemoveAt("I");
    m_pDict->RemoveAt("V");
    NotifyChanged(notify);
    return true;
}

// Selection: /I when it agrees with /V, otherwise the options whose value /V names.

static std::vector<int> SelectedRows(const CPDF_FormField* field, const CPDF_Dictionary* dict, const char* valueKey,
                                     bool useIndices) {
    // Shared by the current selection (/V with /I) and the default one (/DV alone, since /I
    // describes only the current selection). /V may be a single value or an array, and both are
    // gathered into one list of texts.
    std::vector<int> rows;
    CPDF_Object* v = FPDF_GetFieldAttr(dict, valueKey);
    int count = field->CountOptions();
    std::vector<CFX_WideString> values;
    if (v) {
        if (CPDF_Array* array = v->AsArray()) {
            for (int i = 0; i < array->GetCount() && i < count; ++i)
                values.push_back(ObjectText(array->GetElementValue(i)));
        } else {
            values.push_back(ObjectText(v));
        }
    }
    CPDF_Object* iObj = useIndices ? FPDF_GetFieldAttr(dict, "I") : nullptr;
    CPDF_Array* indices = iObj ? iObj->AsArray() : nullptr;
    if (indices && !values.empty()) {
        std::set<int> seen;
        bool agrees = true;
        for (int i = 0; i < indices->GetCount() && i < count; ++i) {
            CPDF_Object* item = indices->GetElementValue(i);
            int row = item && item->IsNumber() ? item->GetInteger() : -1;
            // Each index must be a valid row whose export value occurs in /V. Indices matter when
            // export values repeat: with values a, b, a, /V "a" and /I [2], row 2 is selected,
            // while a search by value alone would find row 0.
            if (row < 0 || row >= count ||
                std::find(values.begin(), values.end(), field->GetOptionValue(row)) == values.end()) {
                agrees = false;
                break;
            }
            // A repeated index is counted once, so the number of selected items is not inflated.
            if (seen.insert(row).second)
                rows.push_back(row);
        }
        if (agrees && !rows.empty())
            return rows;
        // One bad index discredits the whole array, so rows collected before it are dropped as
        // well.
        rows.clear();
    }
    for (const CFX_WideString& value : values) {
        int row = field->FindOption(value);
        // Values that match no option, such as free text in a combo box, add no row; two values
        // leading to the same option add one.
        if (row >= 0 && std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CPDF_FormField::CountSelectedItems() const {
    if (m_Type != ComboBox && m_Type != ListBox)
        return 0;
    return static_cast<int>(SelectedRows(this, m_pDict, "V", true).size());
}

// The argument is a position within the selection and the result an option row: with rows 1 and 4
// selected, 1 returns 4. Out of range gives -1.
int CPDF_FormField::GetSelectedIndex(int index) const {
    if (m_Type != ComboBox && m_Type != ListBox)
        return -1;
    std::vector<int> rows = SelectedRows(this, m_pDict, "V", true);
    return index >= 0 && index < static_cast<int>(rows.size()) ? rows[index] : -1;
}

bool CPDF_FormField::IsItemSelected(int index) const {
    if (m_Type != ComboBox && m_Type != ListBox)
        return false;
    std::vector<int> rows = SelectedRows(this, m_pDict, "V", true);
    return std::find(rows.begin(), rows.end(), index) != rows.end();
}

bool CPDF_FormField::IsItemDefaultSelected(int index) const {
    std::vector<int> rows = SelectedRows(this, m_pDict, "DV", false);
    return std::find(rows.begin(), rows.end(), index) != rows.end();
}

int CPDF_FormField::GetTopVisibleIndex() const {
    CPDF_Object* ti = FPDF_GetFieldAttr(m_pDict, "TI");
    int top = ti && ti->IsNumber() ? ti->GetInteger() : 0;
    // An entry outside the option list falls back to the first row, which is also the answer for
    // an empty list.
    return top >= 0 && top < CountOptions() ? top : 0;
}

bool CPDF_FormField::ClearSelection(bool notify) {
    if (m_Type != ComboBox && m_Type != ListBox)
        return false;
    if (notify && m_pForm && !m_pForm->OnBeforeSelectionChange(this, CFX_WideString()))
        return false;
    m_pDict->RemoveAt("V");
    m_pDict->RemoveAt("I");
    if (notify && m_pForm)
        m_pForm->OnAfterSelectionChange(this);
    NotifyChanged(false);
    return true;
}

bool CPDF_FormField::SetItemSelection(int index, bool selected, bool notify) {
    if ((m_Type != ComboBox && m_Type != ListBox) || index < 0 || index >= CountOptions())
        return false;
    std::vector<int> rows = SelectedRows(this, m_pDict, "V", true);
    auto it = std::find(rows.begin(), rows.end(), index);
    // When the row is already in the wanted state this succeeds without calling hooks or marking
    // the form as modified.
    if (selected == (it != rows.end()))
        return true;
    CFX_WideString optionValue = GetOptionValue(index);
    if (notify && m_pForm && !m_pForm->OnBeforeSelectionChange(this, optionValue))
        return false;
    bool multiple = m_Type == ListBox && (GetFieldFlags() & FORMCHOICE_MULTISELECT);
    if (selected) {
        // Only a list box with the multi-select flag can hold several rows; otherwise the new row
        // replaces the old one.
        if (!multiple)
            rows.clear();
        rows.push_back(index);
        std::sort(rows.begin(), rows.end());
    } else {
        // The iterator found above is still valid, because the local vector has not changed since
        // the search.
        rows.erase(it);
    }
    if (rows.empty()) {
        m_pDict->RemoveAt("V");
        m_pDict->RemoveAt("I");
    } else {
        auto selection = std::make_unique<CPDF_Array>();
        for (int row : rows)
            selection->AddInteger(row);
        m_pDict->SetAt("I", std::move(selection));
        // One row is stored as a plain string and several as an array of export values. Both keys
        // are rewritten from the same rows, so the next SelectedRows call finds them in agreement.
        if (rows.size() == 1) {
            m_pDict->SetAtString("V", GetOptionValue(rows.front()));
        } else {
            auto values = std::make_unique<CPDF_Array>();
            for (int row : rows)
                values->Add(std::make_unique<CPDF_String>(GetOptionValue(row)));
            m_pDict->SetAt("V", std::move(values));
        }
    }
    if (notify && m_pForm)
        m_pForm->OnAfterSelectionChange(this);
    NotifyChanged(false);
    return true;
}

// Controls.

CPDF_FormControl* CPDF_FormField::GetControl(int index) const {
    return index >= 0 && index < CountControls() ? m_Controls[index] : nullptr;
}

int CPDF_FormField::GetControlIndex(const CPDF_FormControl* control) const {
    auto it = std::find(m_Controls.begin(), m_Controls.end(), control);
    return it == m_Controls.end() ? -1 : static_cast<int>(it - m_Controls.begin());
}

// The field keeps plain pointers and does not delete them, so a control has to be removed here
// before it is destroyed. Adding the same control twice has no effect.
void CPDF_FormField::AddControl(CPDF_FormControl* control) {
    if (std::find(m_Controls.begin(), m_Controls.end(), control) == m_Controls.end())
        m_Controls.push_back(control);
}

void CPDF_FormField::RemoveControl(CPDF_FormControl* control) {
    m_Controls.erase(std::remove(m_Controls.begin(), m_Controls.end(), control), m_Controls.end());
}

// Sets every widget of the field in one pass, so checking one clears the others. With checked
// false all of them go off, whichever index was given.
bool CPDF_FormField::CheckControl(int controlIndex, bool checked, bool notify) {
    if (!IsButton(m_Type))
        return false;
    CPDF_FormControl* target = GetControl(controlIndex);
    if (!target)
        return false;
    CFX_ByteString onState = target->GetOnStateName();
    CFX_WideString exportValue = target->GetExportValue();
    // Widgets that share both on state and export value switch together in check boxes, and in
    // radios only with the unison flag. For on states A, A, B with equal export values within A,
    // checking the first also turns on the second; without the flag only the first goes on.
    bool unison = (GetFieldFlags() & FORMBUTTON_RADIOSINUNISON) != 0 || m_Type == CheckBox;
    for (CPDF_FormControl* control : m_Controls) {
        bool on = false;
        if (checked) {
            on = control == target ||
                 (unison && control->GetOnStateName() == onState && control->GetExportValue() == exportValue);
        }
        control->CheckControl(on);
    }
    // /V takes the on-state name, not the export value, to match the state names the widgets use.
    m_pDict->SetAtName("V", checked ? onState : CFX_ByteString("Off"));
    if (m_pForm) {
        m_pForm->SetModified();
        if (notify)
            m_pForm->OnAfterCheckedStatusChange(this);
    }
    return true;
}

int CPDF_FormField::GetDefaultCheckedIndex() const {
    for (int i = 0; i < CountControls(); ++i) {
        if (m_Controls[i]->IsDefaultChecked())
            return i;
    }
    return -1;
}

CFX_ByteString CPDF_FormField::GetDefaultStyle() const {
    CPDF_Object* ds = FPDF_GetFieldAttr(m_pDict, "DS");
    return ds ? ds->GetString() : CFX_ByteString();
}

CFX_WideString CPDF_FormField::GetRichTextString() const {
    CPDF_Object* rv = FPDF_GetFieldAttr(m_pDict, "RV");
    if (!rv)
        return CFX_WideString();
    if (CPDF_Stream* stream = rv->AsStream()) {
        (void)stream;
        return CFX_WideString();
    }
    return rv->GetUnicodeText();
}

// -1 means no alignment is given, which a caller can tell apart from an explicit 0 for left. A
// number outside 0 to 2 is treated as left.
int CPDF_FormField::GetFieldAlignment() const {
    CPDF_Object* q = FPDF_GetFieldAttr(m_pDict, "Q");
    if (!q || !q->IsNumber())
        return -1;
    int value = q->GetInteger();
    return value >= 0 && value <= 2 ? value : 0;
}
