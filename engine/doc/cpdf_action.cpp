/*
 * Reads action dictionaries and trigger tables without changing them. GetType turns the /S name
 * into an enum value, and the getters for destinations, URIs, file paths and named actions rely on
 * it both to choose a key and to know that the dictionary is present. The /Next getters hand out
 * further handles, which GetActionChain flattens into one list. CPDF_AAction maps a trigger number
 * to its key and wraps the dictionary found there as an action. Handles only borrow their
 * dictionaries, whose owner must outlive them.
 */
#include "engine/doc/cpdf_action.h"

#include <unordered_set>

#include "engine/core/fx_textcodec.h"
#include "engine/doc/cpdf_filespec.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {
// Indexed by ActionType, so the order must match the enum: "URI" stands at index 6, the value of
// URI. The empty string fills the slot of Unknown.
const char* const kActionNames[] = {
    "",           "GoTo",        "GoToR",     "GoToE", "Launch",     "Thread",    "URI",
    "Sound",      "Movie",       "Hide",      "Named", "SubmitForm", "ResetForm", "ImportData",
    "JavaScript", "SetOCGState", "Rendition", "Trans", "GoTo3DView"};

// Indexed by AActionType, so both lists must change together. "C" occurs twice, at 11 for
// ClosePage and at 15 for Calculate; the key alone does not tell which trigger is meant.
const char* const kTriggerKeys[] = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI", "O",
                                    "C", "K", "F", "V", "C",  "WC", "WS", "DS", "WP", "DP"};

// "mailto:x" is accepted at the colon at index 6, "a/b:c" is rejected at the slash, and ":x" fails
// because nothing precedes the colon. Text without a colon, including empty text, has no scheme.
bool HasScheme(const CFX_ByteString& uri) {
    // RFC 3986 scheme: a letter, then letters, digits, '+', '-', '.', up to ':'.
    for (FX_STRSIZE i = 0; i < uri.GetLength(); ++i) {
        uint8_t c = uri[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ':')
            return i > 0;
        if (!(alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
            return false;
    }
    return false;
}
}  // namespace

CPDF_Action::ActionType CPDF_Action::GetType() const {
    if (!m_pDict)
        return Unknown;
    CFX_ByteString name = m_pDict->GetStringBy("S");
    // Starts at 1 because slot 0 is only a placeholder; a name that matches no entry ends as
    // Unknown.
    for (int i = 1; i < static_cast<int>(sizeof(kActionNames) / sizeof(kActionNames[0])); ++i) {
        if (name == kActionNames[i])
            return static_cast<ActionType>(i);
    }
    return Unknown;
}

CFX_ByteString CPDF_Action::GetTypeName() const {
    return m_pDict ? m_pDict->GetStringBy("S") : CFX_ByteString();
}

CPDF_Dest CPDF_Action::GetDest(CPDF_Document* doc) const {
    ActionType type = GetType();
    if (type != GoTo && type != GoToR && type != GoToE)
        return CPDF_Dest();
    // No null check is needed, since GetType gives one of these three types only when m_pDict is
    // set.
    return CPDF_Dest(doc, m_pDict->GetElementValue("D"));
}

// The base is joined by plain concatenation, without path resolution: "docs/" and "a.html" give
// "docs/a.html". With a null document the stored reference is returned as it is.
CFX_ByteString CPDF_Action::GetURI(CPDF_Document* doc) const {
    if (GetType() != URI)
        return CFX_ByteString();
    CFX_ByteString uri = m_pDict->GetStringBy("URI");
    CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    CPDF_Dictionary* uriDict = root ? root->GetDictBy("URI") : nullptr;
    // The base applies to relative references only; an absolute URI stays as it is.
    if (uriDict && !HasScheme(uri))
        uri = uriDict->GetStringBy("Base") + uri;
    return uri;
}

CFX_WideString CPDF_Action::GetFilePath() const {
    ActionType type = GetType();
    if (type != Launch && type != GoToR && type != GoToE && type != ImportData && type != SubmitForm)
        return CFX_WideString();
    // /F wins for each accepted type; the /Win dictionary is consulted only for a Launch action
    // that has no /F.
    if (CPDF_Object* file = m_pDict->GetElementValue("F"))
        return CPDF_FileSpec(file).GetFileName();
    if (type == Launch) {
        if (CPDF_Dictionary* win = m_pDict->GetDictBy("Win"))
            return PDF_DecodeText(win->GetStringBy("F"));
    }
    return CFX_WideString();
}

CFX_ByteString CPDF_Action::GetNamedAction() const {
    return GetType() == Named ? m_pDict->GetStringBy("N") : CFX_ByteString();
}

// The action type is not tested, so /JS is returned from whatever action carries it, not just from
// a JavaScript action.
CFX_WideString CPDF_Action::GetJavaScript() const {
    if (!m_pDict)
        return CFX_WideString();
    CPDF_Object* js = m_pDict->GetElementValue("JS");
    if (!js)
        return CFX_WideString();
    if (js->IsString())
        return js->GetUnicodeText();
    if (CPDF_Stream* stream = js->AsStream()) {
        CPDF_StreamAcc acc;
        if (!acc.LoadAllData(stream))
            return CFX_WideString();
        // Decoding has to happen inside this block, while acc, which supplies the data, still
        // exists.
        return PDF_DecodeText(acc.GetData(), acc.GetSize());
    }
    return CFX_WideString();
}

// The result tells whether the key exists, not what it holds. When it is false, *value is left
// untouched, so a caller can preset a default; a null pointer is accepted for a pure presence
// test.
bool CPDF_Action::GetNewWindow(bool* value) const {
    if (!m_pDict || !m_pDict->KeyExist("NewWindow"))
        return false;
    if (value)
        *value = m_pDict->GetBooleanBy("NewWindow");
    return true;
}

bool CPDF_Action::GetHideStatus() const {
    return m_pDict ? m_pDict->GetBooleanBy("H", true) : true;
}

// Hide keeps its targets under /T; any other type is looked up under /Fields. The returned
// pointers are borrowed from the dictionary, and an empty result covers both a missing entry and
// one with no usable items.
std::vector<CPDF_Object*> CPDF_Action::GetAllFields() const {
    std::vector<CPDF_Object*> fields;
    if (!m_pDict)
        return fields;
    CPDF_Object* value = m_pDict->GetElementValue(GetType() == Hide ? "T" : "Fields");
    if (!value)
        return fields;
    if (CPDF_Array* array = value->AsArray()) {
        for (int i = 0; i < array->GetCount(); ++i) {
            CPDF_Object* item = array->GetElementValue(i);
            // Entries of other kinds are dropped, so positions in the result may differ from those
            // in the array.
            if (item && (item->IsString() || item->IsDictionary()))
                fields.push_back(item);
        }
    } else if (value->IsString() || value->IsDictionary()) {
        fields.push_back(value);
    }
    return fields;
}

int CPDF_Action::GetFlags() const {
    return m_pDict ? m_pDict->GetIntegerBy("Flags") : 0;
}

// For an array this is the raw length, including elements that are not dictionaries. GetSubAction
// can therefore return an invalid action for an index below the count, and callers must check for
// it.
int CPDF_Action::GetSubActionsCount() const {
    CPDF_Object* next = m_pDict ? m_pDict->GetElementValue("Next") : nullptr;
    if (!next)
        return 0;
    if (next->IsDictionary())
        return 1;
    return next->IsArray() ? next->AsArray()->GetCount() : 0;
}

CPDF_Action CPDF_Action::GetSubAction(int index) const {
    CPDF_Object* next = m_pDict ? m_pDict->GetElementValue("Next") : nullptr;
    if (!next || index < 0)
        return CPDF_Action();
    if (CPDF_Dictionary* dict = next->AsDictionary())
        return index == 0 ? CPDF_Action(dict) : CPDF_Action();
    if (CPDF_Array* array = next->AsArray())
        return CPDF_Action(array->GetDictAt(index));
    return CPDF_Action();
}

// For A with /Next [B, C] and B with /Next D, the stack holds C below B after A, then D above C
// after B, which gives A, B, D, C.
std::vector<CPDF_Action> CPDF_Action::GetActionChain() const {
    std::vector<CPDF_Action> chain;
    if (!m_pDict)
        return chain;
    std::unordered_set<const CPDF_Dictionary*> visited;
    // Explicit stack, so a deep chain cannot exhaust the call stack.
    std::vector<CPDF_Action> stack{*this};
    while (!stack.empty() && chain.size() < kMaxChain) {
        CPDF_Action action = stack.back();
        stack.pop_back();
        // Invalid handles and dictionaries already collected are skipped here, at the pop, so the
        // push loop below needs no checks of its own.
        if (!action.m_pDict || !visited.insert(action.m_pDict).second)
            continue;
        chain.push_back(action);
        // Pushed last to first, so that the first sub-action is on top and runs next.
        for (int i = action.GetSubActionsCount() - 1; i >= 0; --i)
            stack.push_back(action.GetSubAction(i));
        // The length test in the loop condition covers only collected actions; this one limits the
        // pending ones and keeps what has been gathered so far.
        if (stack.size() > kMaxChain)
            break;
    }
    return chain;
}

// Returns null for a number outside the table, kTriggerCount included; ActionExist and GetAction
// both test for that before using the key.
const char* CPDF_AAction::GetTriggerKey(int trigger) {
    if (trigger < 0 || trigger >= kTriggerCount)
        return nullptr;
    return kTriggerKeys[trigger];
}

bool CPDF_AAction::ActionExist(int trigger) const {
    const char* key = GetTriggerKey(trigger);
    return m_pDict && key && m_pDict->GetDictBy(key) != nullptr;
}

// A trigger without a dictionary yields an invalid action, so callers can test IsValid instead of
// calling ActionExist first.
CPDF_Action CPDF_AAction::GetAction(int trigger) const {
    const char* key = GetTriggerKey(trigger);
    if (!m_pDict || !key)
        return CPDF_Action();
    return CPDF_Action(m_pDict->GetDictBy(key));
}

void CPDF_RegisterDocMetaTypes() {
    // The initialiser of a local static runs once, even with concurrent first calls, so this
    // function may be called repeatedly.
    static const bool registered = [] {
        qRegisterMetaType<CPDF_Action>("CPDF_Action");
        qRegisterMetaType<CPDF_Dest>("CPDF_Dest");
        return true;
    }();
    (void)registered;
}
