/*
 * Connects form fields with their widgets, scripts, submission and import. A committed value
 * passes the keystroke and validate scripts and is written to the field; the form's notification
 * then runs the calculations, formats the text, rebuilds the widgets and marks the document
 * changed. Calculated values are written with notification as well and follow the same path, while
 * a busy flag stops calculation from nesting. Typed passwords take a separate route: they stay in
 * a map here and are merged into the data on submission. Widgets are found by annotation
 * dictionary in a map that fills as page views load.
 */
#include "engine/forms/cpdfsdk_interform.h"

#include "engine/forms/cpdf_appearancegenerator.h"

#include <algorithm>
#include <optional>

#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/doc/cpdf_filespec.h"
#include "engine/forms/cfdf_document.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_storedpassword.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_string.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"

namespace {

// The kinds that hold free text. Besides calculation, this decides whether TypeFieldValue replays
// single characters and whether CommitFieldValue writes a value that has not changed.
bool IsCalculableKind(const CPDF_FormField* field) {
    auto type = field->GetType();
    return type == CPDF_FormField::Text || type == CPDF_FormField::RichText || type == CPDF_FormField::File ||
           type == CPDF_FormField::ComboBox;
}

bool IsPasswordField(const CPDF_FormField* field) {
    return field && field->GetType() == CPDF_FormField::Text && (field->GetFieldFlags() & FORMTEXT_PASSWORD);
}

// A missing action and an action of another type both give an empty text, which the callers take
// as nothing to run.
CFX_WideString ScriptOf(const CPDF_Action& action) {
    return action.IsValid() && action.GetType() == CPDF_Action::JavaScript ? action.GetJavaScript()
                                                                           : CFX_WideString();
}

// Sets /V of the FDF field with that full name (nested /Kids or dotted /T).
bool PatchFDFValue(CPDF_Array* fields, const CFX_WideString& prefix, const CFX_WideString& name,
                   const CFX_WideString& value, int depth) {
    // The depth limit ends the recursion on /Kids that lead back to themselves.
    if (!fields || depth > 32)
        return false;
    for (int i = 0; i < fields->GetCount(); ++i) {
        CPDF_Dictionary* entry = fields->GetDictAt(i);
        if (!entry)
            continue;
        // The full name joins the levels with dots: under the prefix "a" an entry with /T "b" is
        // "a.b". At the top level an entry whose /T is already "a.b" matches the same name.
        CFX_WideString full = entry->GetUnicodeTextBy("T");
        if (!prefix.IsEmpty())
            full = prefix + L"." + full;
        if (full == name) {
            entry->SetAtString("V", value);
            return true;
        }
        if (PatchFDFValue(entry->GetArrayBy("Kids"), full, name, value, depth + 1))
            return true;
    }
    return false;
}

// Sets the value of the named field in the FDF, adding an entry when the export left it out.
void PutFDFValue(CFDF_Document* fdf, const CFX_WideString& name, const CFX_WideString& value) {
    if (PatchFDFValue(fdf->GetFields(), CFX_WideString(), name, value, 0))
        return;
    CPDF_Dictionary* fdfDict = fdf->GetFDFDict();
    if (!fdfDict)
        return;
    if (!fdfDict->GetArrayBy("Fields"))
        fdfDict->SetAt("Fields", std::make_unique<CPDF_Array>());
    // The new entry stands at the top level under its full dotted name. PatchFDFValue recognises
    // that form, so a second call for the same field updates it and adds no duplicate.
    auto entry = std::make_unique<CPDF_Dictionary>();
    entry->SetAtString("T", name);
    entry->SetAtString("V", value);
    fdfDict->GetArrayBy("Fields")->Add(std::move(entry));
}

}  // namespace

CPDFSDK_InterForm::CPDFSDK_InterForm(CPDFSDK_Document* doc)
    : m_pDocument(doc), m_pInterForm(std::make_unique<CPDF_InterForm>(doc->GetPDFDocument())) {
    // From here on the engine form reports value, selection, check, reset and import events to the
    // Before and After methods below.
    m_pInterForm->SetFormNotify(this);
    // Nine slots: index 0 stands for all types in SetHighlightColor, 1 to 8 are the widget field
    // types.
    for (int i = 0; i < 9; ++i) {
        m_bHighlight[i] = false;
        m_HighlightColor[i] = 0xFFE4DD;  // light blue, 0x00BBGGRR
    }
}

CPDFSDK_InterForm::~CPDFSDK_InterForm() {
    // The engine form is a member and is destroyed after this body, so it must not call back into
    // this object any more.
    m_pInterForm->SetFormNotify(nullptr);
}

// Finds the widget of a control, loading its page view if necessary. The result is null for a
// control without a widget dictionary, for one that is on no page, and when loading the page
// registered no widget for it.
CPDFSDK_Widget* CPDFSDK_InterForm::GetWidget(CPDF_FormControl* control) {
    if (!control || !control->GetWidget())
        return nullptr;
    auto it = m_Map.find(control->GetWidget());
    if (it != m_Map.end())
        return it->second;
    int index = m_pInterForm->GetControlPageIndex(control);
    if (index < 0)
        return nullptr;
    // The view itself is not used: making it loads the page's annotations, which puts their
    // widgets into m_Map, and the second lookup then finds them.
    if (!m_pDocument->GetPageViewByIndex(index))
        return nullptr;
    it = m_Map.find(control->GetWidget());
    return it != m_Map.end() ? it->second : nullptr;
}

// The widgets come in the order of the field's controls, without those that have none. Since
// GetWidget may make page views, a call can load pages that were not in use before.
std::vector<CPDFSDK_Widget*> CPDFSDK_InterForm::GetWidgets(CPDF_FormField* field) {
    std::vector<CPDFSDK_Widget*> widgets;
    if (!field)
        return widgets;
    for (int i = 0; i < field->CountControls(); ++i) {
        if (CPDFSDK_Widget* widget = GetWidget(field->GetControl(i)))
            widgets.push_back(widget);
    }
    return widgets;
}

void CPDFSDK_InterForm::AddMap(CPDF_FormControl* control, CPDFSDK_Widget* widget) {
    if (control && control->GetWidget())
        m_Map[control->GetWidget()] = widget;
}

void CPDFSDK_InterForm::RemoveMap(const CPDF_Dictionary* widgetDict, const CPDFSDK_Widget* widget) {
    // A widget made again for the same dictionary keeps its entry.
    auto it = m_Map.find(widgetDict);
    if (it != m_Map.end() && it->second == widget)
        m_Map.erase(it);
}

void CPDFSDK_InterForm::ResetFieldAppearance(CPDF_FormField* field, const CFX_WideString* formatted,
                                             bool valueChanged) {
    for (CPDFSDK_Widget* widget : GetWidgets(field))
        widget->ResetAppearance(formatted, valueChanged);
}

void CPDFSDK_InterForm::UpdateField(CPDF_FormField* field) {
    for (CPDFSDK_Widget* widget : GetWidgets(field)) {
        if (CPDFSDK_PageView* view = widget->GetPageView())
            view->UpdateRect(widget->GetRect());
    }
}

// Batches nest. Until the outermost one ends, OnCalculate only notes that a calculation is due.
void CPDFSDK_InterForm::BeginValueBatch() {
    ++m_nValueBatch;
}

void CPDFSDK_InterForm::EndValueBatch() {
    // An end without a begin is ignored. With two begins, a change of field A, then of field B and
    // two ends, the second end runs a single calculation with B as its source.
    if (m_nValueBatch <= 0 || --m_nValueBatch > 0 || !m_bBatchCalculation)
        return;
    // The note is cleared before the calculation runs, so a batch opened during it starts without
    // a leftover request.
    m_bBatchCalculation = false;
    CPDF_FormField* source = m_pBatchSource;
    m_pBatchSource = nullptr;
    OnCalculate(source);
}

void CPDFSDK_InterForm::OnCalculate(CPDF_FormField* source) {
    // Later requests overwrite the source, so the last changed field is the one the scripts see.
    if (m_nValueBatch > 0) {
        m_bBatchCalculation = true;
        m_pBatchSource = source;
        return;
    }
    CPDFDoc_Environment* env = m_pDocument->GetEnv();
    // SetValue below notifies AfterValueChange, which calls this method again; m_bBusy makes that
    // inner call return. Each field is therefore calculated at most once for each entry in the
    // order: with the order A, B, the script of B sees the new A, but a change of B does not run A
    // again.
    if (!env->IsJSInitiated() || m_bBusy || !m_pDocument->IsJavaScriptEnabled())
        return;
    m_bBusy = true;
    // The pass is counted even when m_bCalculate is off and no calculation script runs.
    ++m_nCalculationPass;
    // The fields this pass changes get their appearances with the fonts loaded once.
    std::optional<CPDF_AppearanceFontScope> fonts;
    // A scope opened further up, for example by AfterValueChange, is used as it is; a new one is
    // opened only when none is current.
    if (!CPDF_AppearanceFontScope::Current())
        fonts.emplace();
    if (m_bCalculate) {
        IPDF_JSEngine* engine = env->GetJSEngine(m_pDocument);
        int count = m_pInterForm->CountFieldsInCalculationOrder();
        for (int i = 0; engine && i < count; ++i) {
            CPDF_FormField* field = m_pInterForm->GetFieldInCalculationOrder(i);
            if (!field || !IsCalculableKind(field))
                continue;
            CFX_WideString script = ScriptOf(field->GetAdditionalAction(CPDF_AAction::Calculate));
            if (script.IsEmpty())
                continue;
            // Kept for comparison: a result equal to the old value is neither validated nor
            // written, so it causes no redraw and no change mark.
            CFX_WideString old = field->GetValue();
            // The event gets value and rc before the script runs, and they are read after it, so
            // both must live across RunScript. A script that fails or sets rc to false leaves the
            // field as it was.
            CFX_WideString value = old;
            bool rc = true;
            engine->SetDocument(m_pDocument);
            engine->OnField_Calculate(source, field, value, rc);
            CFX_WideString info;
            bool ok = engine->RunScript(script, &info);
            CPDFSDK_ActionHandler::ConsoleStep(m_pDocument, ok, info);
            // A calculated value is validated as a typed one is; its format follows with the
            // change (a validate script may also show or hide the field).
            if (ok && rc && value != old && OnValidate(field, value))
                field->SetValue(value, true);
        }
    }
    m_bBusy = false;
}

// Gives the text to show for a field. With JavaScript switched off *formatted is left untouched,
// so callers set it to false beforehand.
CFX_WideString CPDFSDK_InterForm::OnFormat(CPDF_FormField* field, int commitKey, bool* formatted) {
    CFX_WideString text = GetFieldValue(field);
    // A combo box shows the label of its selected option, not the stored value: for the value "DE"
    // with the label "Germany" the format script starts from "Germany". Without a selection the
    // field value is used, as for typed text.
    if (field->GetType() == CPDF_FormField::ComboBox && field->CountSelectedItems() > 0) {
        int index = field->GetSelectedIndex(0);
        if (index >= 0)
            text = field->GetOptionLabel(index);
    }
    if (!m_pDocument->IsJavaScriptEnabled())
        return text;
    CPDFDoc_Environment* env = m_pDocument->GetEnv();
    if (!env->IsJSInitiated()) {
        *formatted = false;
        return text;
    }
    *formatted = false;
    CFX_WideString script = ScriptOf(field->GetAdditionalAction(CPDF_AAction::Format));
    IPDF_JSEngine* engine = script.IsEmpty() ? nullptr : env->GetJSEngine(m_pDocument);
    if (!engine)
        return text;
    // The script works on a copy, so a failed script still returns the unformatted text.
    CFX_WideString value = text;
    bool rc = true;
    engine->SetDocument(m_pDocument);
    engine->OnField_Format(commitKey, field, value, true, rc);
    CFX_WideString info;
    bool ok = engine->RunScript(script, &info);
    CPDFSDK_ActionHandler::ConsoleStep(m_pDocument, ok, info);
    if (ok) {
        *formatted = true;
        return value;
    }
    return text;
}

// Offers the whole value to the keystroke script as a final commit. The script can refuse it, but
// a value it changes here is not taken over; that is possible in OnValidate.
bool CPDFSDK_InterForm::OnKeyStrokeCommit(CPDF_FormField* field, const CFX_WideString& value) {
    CPDF_Action action = field->GetAdditionalAction(CPDF_AAction::KeyStroke);
    if (!action.IsValid() || !m_pDocument->GetEnv()->IsJSInitiated())
        return true;
    FieldActionData data;
    data.sValue = value;
    data.bWillCommit = true;
    data.bKeyDown = true;
    data.nSelStart = data.nSelEnd = 0;
    data.bRC = true;
    m_pDocument->GetEnv()->GetActionHandler()->DoAction_Field(action, CPDF_AAction::KeyStroke, m_pDocument, field,
                                                              data);
    return data.bRC;
}

bool CPDFSDK_InterForm::OnValidate(CPDF_FormField* field, CFX_WideString& value) {
    CPDF_Action action = field->GetAdditionalAction(CPDF_AAction::Validate);
    if (!action.IsValid() || !m_pDocument->GetEnv()->IsJSInitiated())
        return true;
    FieldActionData data;
    data.sValue = value;
    data.bKeyDown = true;
    data.bRC = true;
    m_pDocument->GetEnv()->GetActionHandler()->DoAction_Field(action, CPDF_AAction::Validate, m_pDocument, field,
                                                              data);
    // The script's replacement is taken over only when it accepts the value; after a refusal the
    // caller's value is unchanged.
    if (data.bRC)
        value = data.sValue;
    return data.bRC;
}

// Commits a finished value. The order matters: the keystroke script sees the value as typed, and
// the validate script may replace it, so the option lookups below work on the validated text.
// False means that the value was refused or could not be set.
bool CPDFSDK_InterForm::CommitFieldValue(CPDF_FormField* field, const CFX_WideString& typed) {
    CFX_WideString value = typed;
    if (!OnKeyStrokeCommit(field, value) || !OnValidate(field, value))
        return false;
    if (IsPasswordField(field)) {
        // The password is kept out of the field's value, so no notification follows from the
        // engine form. The lines below therefore do by hand what AfterValueChange does for other
        // fields, without the format step.
        SetPasswordValue(field, value);
        CPDF_RemoveStoredPassword(field->GetFieldDict());
        OnCalculate(field);
        ResetFieldAppearance(field, nullptr, true);
        UpdateField(field);
        m_pDocument->SetChangeMark();
        return true;
    }
    if (field->GetType() == CPDF_FormField::ComboBox) {
        // A text that names an option becomes a selection. The old selection is cleared without
        // notification, so calculation and redraw happen once, with the new selection in place.
        int index = field->FindOption(value);
        if (index >= 0) {
            field->ClearSelection(false);
            return field->SetItemSelection(index, true, true);
        }
        // Text outside the options is accepted in an editable combo box only, and is then written
        // as a plain value at the end.
        if (!(field->GetFieldFlags() & FORMCHOICE_EDIT))
            return false;
    }
    if (field->GetType() == CPDF_FormField::ListBox) {
        int index = field->FindOption(value);
        if (index < 0)
            return false;
        field->ClearSelection(false);
        return field->SetItemSelection(index, true, true);
    }
    // Text kinds are written again even when the value is the same, so that their calculation and
    // formatting run; the remaining kinds stop here.
    if (field->GetValue() == value && !IsCalculableKind(field))
        return true;
    return field->SetValue(value, true);
}

// Asks the keystroke script about one edit. The change and the selection go in and come back,
// possibly altered; after a refusal all three are as the caller passed them.
bool CPDFSDK_InterForm::OnKeyStroke(CPDF_FormField* field, const CFX_WideString& value, CFX_WideString* change,
                                    const CFX_WideString& changeEx, int* selStart, int* selEnd) {
    CPDF_Action action = field->GetAdditionalAction(CPDF_AAction::KeyStroke);
    if (!action.IsValid() || !m_pDocument->GetEnv()->IsJSInitiated() || !m_pDocument->IsJavaScriptEnabled())
        return true;
    FieldActionData data;
    data.sChange = *change;
    data.sChangeEx = changeEx;
    data.sValue = value;
    data.nSelStart = *selStart;
    data.nSelEnd = *selEnd;
    data.bKeyDown = true;
    data.bRC = true;
    m_pDocument->GetEnv()->GetActionHandler()->DoAction_Field(action, CPDF_AAction::KeyStroke, m_pDocument, field,
                                                              data);
    if (!data.bRC)
        return false;
    // The script's selection refers to the text before the change and is forced into it, with the
    // end not before the start. For a text of length 5, a returned start of 7 and end of 2 both
    // become 5, which appends the change.
    const int length = value.GetLength();
    *selStart = std::clamp(data.nSelStart, 0, length);
    *selEnd = std::clamp(data.nSelEnd, *selStart, length);
    *change = data.sChange;
    return true;
}

// Enters a value as a user would, so that the keystroke script sees each character before the
// commit.
bool CPDFSDK_InterForm::TypeFieldValue(CPDF_FormField* field, const CFX_WideString& typed) {
    const auto type = field->GetType();
    if (type == CPDF_FormField::ComboBox || type == CPDF_FormField::ListBox) {
        const int index = field->FindOption(typed);
        // A text that matches an option counts as one pick, not as a series of characters.
        if (index >= 0)
            return PickOption(field, index);
        // No characters are replayed here. CommitFieldValue looks for the option once more after
        // validation, as the validate script may have turned the text into a valid one.
        if (type == CPDF_FormField::ListBox || !(field->GetFieldFlags() & FORMCHOICE_EDIT))
            return CommitFieldValue(field, typed);
    } else if (!IsCalculableKind(field)) {
        return CommitFieldValue(field, typed);
    }
    // Typing starts from an empty text, not from the present value. For "12" the script first gets
    // the change "1" on "", then "2" on "1" with the caret at 1. One refused character gives up
    // the whole input and leaves the field's value alone.
    CFX_WideString text;
    for (int i = 0; i < typed.GetLength(); ++i) {
        CFX_WideString change(typed[i]);
        int start = text.GetLength(), end = start;
        if (!OnKeyStroke(field, text, &change, CFX_WideString(), &start, &end))
            return false;
        // Uses the change and selection as the script left them: if it turns "2" into "2." after
        // "1", the text becomes "12.".
        text = text.Left(start) + change + text.Mid(end);
    }
    return CommitFieldValue(field, text);
}

// Treats a pick as replacing the whole shown text by the option's label, with the option's value
// handed to the script beside it. The index must lie within the field's options.
bool CPDFSDK_InterForm::PickOption(CPDF_FormField* field, int index) {
    if (index < 0 || index >= field->CountOptions())
        return false;
    CFX_WideString value = GetFieldValue(field);
    if (field->GetType() == CPDF_FormField::ComboBox && field->CountSelectedItems() > 0 &&
        field->GetSelectedIndex(0) >= 0)
        value = field->GetOptionLabel(field->GetSelectedIndex(0));
    CFX_WideString change = field->GetOptionLabel(index);
    // The whole current text is selected. Picking "Blue" over "Red" gives start 0 and end 3, so
    // nothing of "Red" remains unless the script moves the selection.
    int start = 0, end = value.GetLength();
    if (!OnKeyStroke(field, value, &change, field->GetOptionValue(index), &start, &end))
        return false;
    // The script may have put another entry in place of the picked one.
    const CFX_WideString picked = value.Left(start) + change + value.Mid(end);
    return CommitFieldValue(field, picked);
}

bool CPDFSDK_InterForm::DoAction_Hide(const CPDF_Action& action) {
    std::vector<CPDF_FormField*> fields = m_pInterForm->GetFieldsByObjects(action.GetAllFields());
    const bool hide = action.GetHideStatus();
    bool changed = false;
    for (CPDF_FormField* field : fields) {
        for (CPDFSDK_Widget* widget : GetWidgets(field)) {
            int flags = widget->GetFlags();
            // Hiding sets Hidden and clears Invisible; showing clears Hidden, Invisible and
            // NoView. With the PDF flag values, a printable widget goes from 4 to 6 when hidden,
            // and one with 38 (NoView, Print, Hidden) returns to 4 when shown.
            int next = hide ? ((flags | ANNOTFLAG_HIDDEN) & ~ANNOTFLAG_INVISIBLE) : (flags & ~(ANNOTFLAG_HIDDEN | ANNOTFLAG_INVISIBLE | ANNOTFLAG_NOVIEW));
            // Widgets already in the wanted state are passed over, so an action without effect
            // neither repaints nor marks the document changed.
            if (next == flags)
                continue;
            widget->SetFlags(next);
            if (CPDFSDK_PageView* view = widget->GetPageView())
                view->UpdateRect(widget->GetRect());
            changed = true;
        }
    }
    if (changed)
        m_pDocument->SetChangeMark();
    return changed;
}

bool CPDFSDK_InterForm::DoAction_ResetForm(const CPDF_Action& action) {
    CPDF_Dictionary* dict = action.GetDict();
    if (!dict)
        return false;
    // With bit 1 set the list names the fields to leave alone, hence the inverted flag in the call
    // at the end.
    const bool exclude = (action.GetFlags() & 1) != 0;
    std::vector<CPDF_Object*> objects = action.GetAllFields();
    // Only an action without /Fields resets the whole form at once; an empty /Fields array goes on
    // as an empty list.
    if (objects.empty() && !dict->KeyExist("Fields"))
        return m_pInterForm->ResetForm(true);
    std::vector<CPDF_FormField*> fields = m_pInterForm->GetFieldsByObjects(objects);
    for (CPDF_FormField* field : fields)
        m_Passwords.erase(field);
    return m_pInterForm->ResetForm(fields, !exclude, true);
}

bool CPDFSDK_InterForm::DoAction_SubmitForm(const CPDF_Action& action) {
    CPDF_Dictionary* dict = action.GetDict();
    if (!dict)
        return false;
    CPDF_Object* target = dict->GetDirectObjectBy("F");
    if (!target)
        return false;
    CFX_WideString url = CPDF_FileSpec(target).GetFileName();
    if (url.IsEmpty())
        return false;
    int flags = action.GetFlags();
    // A web address (a URL file specification) receives the fields as URL-encoded pairs
    // unless the action asks for XFDF or the whole document.
    CPDF_Dictionary* spec = target->GetDict();
    // Find returning 0 means that the address begins with the scheme; one that merely contains it
    // further on does not count.
    const bool web = (spec && spec->GetStringBy("FS") == "URL") || url.Find(L"http://") == 0 ||
                     url.Find(L"https://") == 0;
    // Flags of 0 thus send URL-encoded pairs to a web address, while another destination gets
    // plain FDF.
    if (web && !(flags & (CPDF_Action::kSubmitXFDF | CPDF_Action::kSubmitPDF)))
        flags |= CPDF_Action::kSubmitHTML;
    std::vector<CPDF_Object*> objects = action.GetAllFields();
    std::vector<CPDF_FormField*> fields;
    bool include = true;
    if (!objects.empty()) {
        fields = m_pInterForm->GetFieldsByObjects(objects);
        include = (flags & CPDF_Action::kSubmitExclude) == 0;
    } else {
        // An empty list of exclusions leaves nothing out.
        include = false;  // every field
    }
    return SubmitFields(url, fields, include, flags);
}

bool CPDFSDK_InterForm::SubmitFields(const CFX_WideString& destination, const std::vector<CPDF_FormField*>& fields,
                                     bool include, int flags) {
    CPDFDoc_Environment* env = m_pDocument->GetEnv();
    // For a submission of every field the check gets a null list. If it reports a field, nothing
    // is exported or sent.
    if (m_pInterForm->CheckRequiredFields(fields.empty() && !include ? nullptr : &fields, include))
        return false;
    CFX_ByteString data;
    // The PDF flag comes before the other formats and sends the whole document, whatever fields
    // were chosen; below it XFDF comes before URL encoding, and FDF is the rest.
    if (flags & CPDF_Action::kSubmitPDF) {
        CFX_MemoryFileWrite out;
        CPDF_Creator creator(m_pDocument->GetPDFDocument());
        if (!creator.Create(&out, 0))
            return false;
        data = CFX_ByteString(out.TakeData());
    } else {
        std::unique_ptr<CFDF_Document> fdf =
            m_pInterForm->ExportToFDF(env->JsGetFilePath(), fields, include, false);
        if (!fdf)
            return false;
        // Typed passwords are submitted although the file never holds them.
        for (auto& entry : m_Passwords) {
            // A field is chosen when being in the list equals include. With include false, a
            // listed field gives true == false and is left out, an unlisted one gives false ==
            // false and is sent.
            bool chosen = fields.empty() ? true
                                         : (std::find(fields.begin(), fields.end(), entry.first) != fields.end()) ==
                                               include;
            if (chosen)
                PutFDFValue(fdf.get(), entry.first->GetFullName(), entry.second);
        }
        if (flags & CPDF_Action::kSubmitXFDF)
            data = FDF_ToXFDF(fdf.get());
        else if (flags & CPDF_Action::kSubmitHTML)
            data = FDF_ToURLEncodedData(fdf.get());
        else
            data = fdf->WriteBuf();
    }
    env->JsSubmitForm(data, destination);
    return true;
}

CFX_ByteString CPDFSDK_InterForm::FDFToURLEncodedData(const CFDF_Document* fdf) {
    return FDF_ToURLEncodedData(fdf);
}

bool CPDFSDK_InterForm::DoAction_ImportData(const CPDF_Action& action) {
    CPDF_Dictionary* dict = action.GetDict();
    CPDFDoc_Environment* env = m_pDocument->GetEnv();
    if (!dict || !dict->GetDirectObjectBy("F"))
        return false;
    CFX_WideString path = CPDF_FileSpec(dict->GetDirectObjectBy("F")).GetFileName();
    if (path.IsEmpty())
        return false;
    // A relative path is taken from the document's folder.
    if (path[0] != L'/') {
        CFX_WideString docPath = env->JsGetFilePath();
        // With the document at "/home/a/form.pdf", "data.fdf" becomes "/home/a/data.fdf". If the
        // document's path has no slash, the name stays as it is.
        int slash = docPath.ReverseFind(L'/');
        if (slash >= 0)
            path = docPath.Left(slash + 1) + path;
    }
    IPDF_JSPLATFORM* js = env->GetJSPlatform();
    // The import needs the user's consent, so it is refused when the host cannot show an alert or
    // is in safe mode.
    if (!js || !js->app_alert || env->JsIsSafeMode())
        return false;
    CFX_WideString question = CFX_WideString(L"The document wants to import form data from the file ") + path +
                              L". Import it?";
    // Any answer but 4 ends the import before the file is opened.
    if (env->JsAlert(question, L"Import Form Data", 2, 2) != 4)
        return false;
    std::unique_ptr<CFDF_Document> fdf = CFDF_Document::ParseFile(path);
    return fdf && ImportFormFromFDF(fdf.get(), true);
}

std::unique_ptr<CFDF_Document> CPDFSDK_InterForm::ExportFormToFDF(bool simpleFileSpec) {
    return m_pInterForm->ExportToFDF(m_pDocument->GetEnv()->JsGetFilePath(), simpleFileSpec);
}

bool CPDFSDK_InterForm::ImportFormFromFDF(const CFDF_Document* fdf, bool notify) {
    return m_pInterForm->ImportFromFDF(fdf, notify);
}

bool CPDFSDK_InterForm::IsNeedHighlight(int fieldType) const {
    if (fieldType < 0 || fieldType > 8)
        return false;
    return m_bHighlight[fieldType];
}

// Sets the colour and switches the highlight on. Type 0 covers all nine slots, and types outside 0
// to 8 are ignored.
void CPDFSDK_InterForm::SetHighlightColor(uint32_t colourBGR, int fieldType) {
    if (fieldType < 0 || fieldType > 8)
        return;
    // The slots here keep the blue-green-red order, while the engine form gets red first: 0xFFE4DD
    // becomes 0xDDE4FF.
    uint32_t rgb = ((colourBGR & 0xFF) << 16) | (colourBGR & 0xFF00) | ((colourBGR >> 16) & 0xFF);
    if (fieldType == 0) {
        for (int i = 0; i < 9; ++i) {
            m_HighlightColor[i] = colourBGR;
            m_bHighlight[i] = true;
        }
    } else {
        m_HighlightColor[fieldType] = colourBGR;
        m_bHighlight[fieldType] = true;
    }
    m_pInterForm->SetHighlightColor(rgb, fieldType);
}

uint32_t CPDFSDK_InterForm::GetHighlightColor(int fieldType) const {
    if (fieldType < 0 || fieldType > 8)
        return 0xFFFFFF;
    return m_HighlightColor[fieldType];
}

// *colourBGR is written only when a colour was set; the result tells which case it is.
bool CPDFSDK_InterForm::GetRequiredHighlightColor(uint32_t* colourBGR) const {
    if (m_bRequiredColor)
        *colourBGR = m_RequiredColor;
    return m_bRequiredColor;
}

// Only the switches go off. The colours stay and GetHighlightColor still returns them.
void CPDFSDK_InterForm::RemoveAllHighlight() {
    for (int i = 0; i < 9; ++i)
        m_bHighlight[i] = false;
    m_pInterForm->SetHighlight(0, false);
}

// No veto at this point: the keystroke and validate scripts have their say before SetValue is
// called.
bool CPDFSDK_InterForm::BeforeValueChange(CPDF_FormField*, const CFX_WideString&) {
    return true;
}

void CPDFSDK_InterForm::AfterValueChange(CPDF_FormField* field) {
    // The field's own appearance and those of the fields calculated from it share their fonts.
    std::optional<CPDF_AppearanceFontScope> fonts;
    if (!CPDF_AppearanceFontScope::Current())
        fonts.emplace();
    // Calculation comes first because it may change this field too, and the format step must read
    // the final value. During a running pass the call returns at once, and the rest still formats
    // and redraws the calculated field.
    OnCalculate(field);
    bool formatted = false;
    CFX_WideString text = OnFormat(field, 0, &formatted);
    // A null text makes the widgets show the field's own value.
    ResetFieldAppearance(field, formatted ? &text : nullptr, true);
    UpdateField(field);
    m_pDocument->SetChangeMark();
}

bool CPDFSDK_InterForm::BeforeSelectionChange(CPDF_FormField*, const CFX_WideString&) {
    return true;
}

void CPDFSDK_InterForm::AfterSelectionChange(CPDF_FormField* field) {
    AfterValueChange(field);
}

void CPDFSDK_InterForm::AfterCheckedStatusChange(CPDF_FormField* field) {
    OnCalculate(field);
    for (CPDFSDK_Widget* widget : GetWidgets(field)) {
        CPDF_Dictionary* dict = widget->GetAnnotDict();
        CPDF_Dictionary* ap = dict ? dict->GetDictBy("AP") : nullptr;
        // A widget that brings its own /AP /N keeps it: only the parsed copy is dropped, so that
        // the next drawing reads the current state. An appearance is generated just for widgets
        // without one.
        if (!ap || !ap->GetDictBy("N"))
            widget->ResetAppearance(nullptr, true);
        else if (widget->GetPDFAnnot())
            widget->GetPDFAnnot()->ClearCachedAP();
    }
    UpdateField(field);
    m_pDocument->SetChangeMark();
}

// Refreshes every field of the form, not just those that were reset, and may load page views to
// reach their widgets. No calculation is started here, and the document is marked once at the end.
void CPDFSDK_InterForm::AfterFormReset(CPDF_InterForm*) {
    for (int i = 0; i < m_pInterForm->CountFields(); ++i) {
        CPDF_FormField* field = m_pInterForm->GetField(i);
        if (!field)
            continue;
        // Must come before OnFormat, which would otherwise fetch the typed password again through
        // GetFieldValue.
        if (IsPasswordField(field))
            m_Passwords.erase(field);
        bool formatted = false;
        CFX_WideString text = OnFormat(field, 0, &formatted);
        ResetFieldAppearance(field, formatted ? &text : nullptr, true);
        UpdateField(field);
    }
    m_pDocument->SetChangeMark();
}

void CPDFSDK_InterForm::AfterFormImportData(CPDF_InterForm* form) {
    // Imported data needs the same refresh, which also forgets the typed passwords.
    AfterFormReset(form);
}

// When no password was typed, the result is false and *value stays untouched.
bool CPDFSDK_InterForm::GetPasswordValue(CPDF_FormField* field, CFX_WideString* value) const {
    auto it = m_Passwords.find(field);
    if (it == m_Passwords.end())
        return false;
    *value = it->second;
    return true;
}

// A typed password takes precedence over the stored value. Its presence in the map decides, so an
// empty typed password counts as well. The field must not be null.
CFX_WideString CPDFSDK_InterForm::GetFieldValue(CPDF_FormField* field) const {
    CFX_WideString typed;
    if (IsPasswordField(field) && GetPasswordValue(field, &typed))
        return typed;
    return field->GetValue();
}
