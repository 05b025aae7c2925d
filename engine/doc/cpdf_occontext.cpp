/*
 * Decides whether optional content is shown, for a single group or for a membership that combines
 * several. CheckOCGVisible is the entry point: it takes m_Mutex, then asks IsGroupVisible directly
 * or goes through MembershipVisible, which may evaluate an expression first. A group's answer
 * comes from a state set by the caller, else the cached configuration result, else
 * ConfigVisibility. These helpers run with the mutex already held and must not lock it, since
 * std::mutex is not recursive. The last two functions attach a context to a document and fetch it
 * back.
 */
#include "engine/doc/cpdf_occontext.h"
#include <vector>

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {
// Matches by address, not by content; a null array contains nothing.
bool ArrayContains(const CPDF_Array* array, const CPDF_Dictionary* dict) {
    for (int i = 0; array && i < array->GetCount(); ++i) {
        if (array->GetDictAt(i) == dict)
            return true;
    }
    return false;
}

const char* UsageCategory(CPDF_OCContext::UsageType usage) {
    switch (usage) {
        case CPDF_OCContext::Print:
            return "Print";
        case CPDF_OCContext::Export:
            return "Export";
        case CPDF_OCContext::Design:
            return "Design";
        default:
            return "View";
    }
}
}  // namespace

CPDF_OCContext::CPDF_OCContext(CPDF_Document* doc, UsageType usage) : m_pDocument(doc), m_eUsageType(usage) {}

// Later steps override earlier ones: base state, ON list, OFF list, then automatic states. The
// result depends on the usage type but not on states set by the caller.
bool CPDF_OCContext::ConfigVisibility(const CPDF_Dictionary* group) const {
    CPDF_Dictionary* root = m_pDocument ? m_pDocument->GetRoot() : nullptr;
    CPDF_Dictionary* props = root ? root->GetDictBy("OCProperties") : nullptr;
    if (!props)
        return true;
    // A group the document does not list is not optional content of this document.
    CPDF_Array* groups = props->GetArrayBy("OCGs");
    if (!ArrayContains(groups, group))
        return true;
    CPDF_Dictionary* config = props->GetDictBy("D");
    if (!config)
        return true;
    // Only OFF starts the group as hidden; any other value starts it as visible.
    bool visible = config->GetStringBy("BaseState") != "OFF";
    if (ArrayContains(config->GetArrayBy("ON"), group))
        visible = true;
    // A group in both lists ends up hidden, because OFF is applied second.
    if (ArrayContains(config->GetArrayBy("OFF"), group))
        visible = false;

    // Automatic states (/AS) for this usage: the group's /Usage entry of each listed category.
    const char* usage = UsageCategory(m_eUsageType);
    CPDF_Array* autoStates = config->GetArrayBy("AS");
    for (int i = 0; autoStates && i < autoStates->GetCount(); ++i) {
        CPDF_Dictionary* entry = autoStates->GetDictAt(i);
        if (!entry || entry->GetStringBy("Event") != usage ||
            !ArrayContains(entry->GetArrayBy("OCGs"), group))
            continue;
        CPDF_Dictionary* groupUsage = group->GetDictBy("Usage");
        CPDF_Array* categories = entry->GetArrayBy("Category");
        for (int c = 0; groupUsage && categories && c < categories->GetCount(); ++c) {
            CFX_ByteString category = categories->GetStringAt(c);
            CPDF_Dictionary* usageDict = groupUsage->GetDictBy(category);
            if (!usageDict)
                continue;
            // The key is built from the category: for Print, PrintState is read from the Print
            // dictionary of the group's usage. Values other than ON and OFF change nothing, and
            // when several apply the last one wins.
            CFX_ByteString state = usageDict->GetStringBy(category + "State");
            if (state == "ON")
                visible = true;
            else if (state == "OFF")
                visible = false;
        }
    }
    return visible;
}

bool CPDF_OCContext::IsGroupVisible(const CPDF_Dictionary* group) const {
    // Caller-set states are checked first so that they beat the configuration, even a result
    // already cached.
    auto set = m_SetStates.find(group);
    if (set != m_SetStates.end())
        return set->second;
    auto cached = m_ConfigCache.find(group);
    if (cached != m_ConfigCache.end())
        return cached->second;
    bool visible = ConfigVisibility(group);
    m_ConfigCache[group] = visible;
    return visible;
}

// Null, empty and unrecognised expressions count as visible. Once *broken is set the return value
// means nothing and must be discarded, as MembershipVisible does.
bool CPDF_OCContext::EvaluateExpression(const CPDF_Object* expression,
                                        int depth,
                                        std::unordered_set<const CPDF_Object*>& active,
                                        bool* broken) const {
    expression = expression ? expression->GetDirect() : nullptr;
    if (!expression)
        return true;
    if (depth > kMaxExpressionDepth) {
        *broken = true;
        return true;
    }
    if (const CPDF_Dictionary* group = expression->AsDictionary())
        return IsGroupVisible(group);
    const CPDF_Array* array = expression->AsArray();
    if (!array || array->GetCount() == 0)
        return true;
    // The set holds only arrays on the current path, since each is erased on the way out: an array
    // used twice side by side is accepted, one inside itself is not. This early return must not
    // erase the entry, which belongs to the outer call.
    if (!active.insert(array).second) {
        *broken = true;
        return true;
    }
    CFX_ByteString op = array->GetStringAt(0);
    bool result;
    if (op == "Not") {
        // Operands after the first are ignored. A null operand evaluates to true, so its negation
        // is false.
        result = !EvaluateExpression(array->GetElementValue(1), depth + 1, active, broken);
    } else if (op == "And" || op == "Or") {
        bool isAnd = op == "And";
        result = isAnd;
        for (int i = 1; i < array->GetCount(); ++i) {
            // There is no early exit, so a broken operand is noticed even after the result is
            // settled. For Or over a hidden A and [Not B] with B hidden, result stays false after
            // A and becomes true after the second operand.
            bool operand = EvaluateExpression(array->GetElementValue(i), depth + 1, active, broken);
            if (isAnd && !operand)
                result = false;
            if (!isAnd && operand)
                result = true;
        }
    } else {
        result = true;
    }
    active.erase(array);
    return result;
}

bool CPDF_OCContext::MembershipVisible(const CPDF_Dictionary* ocmd) const {
    if (CPDF_Object* ve = ocmd->GetElementValue("VE")) {
        if (ve->IsArray()) {
            // An expression that contains itself or nests too deeply means nothing; the
            // membership then falls back to /OCGs and /P.
            std::unordered_set<const CPDF_Object*> active;
            bool broken = false;
            bool visible = EvaluateExpression(ve, 0, active, &broken);
            if (!broken)
                return visible;
        }
    }
    CPDF_Object* ocgs = ocmd->GetElementValue("OCGs");
    if (!ocgs)
        return true;
    std::vector<const CPDF_Dictionary*> groups;
    if (const CPDF_Dictionary* one = ocgs->AsDictionary()) {
        groups.push_back(one);
    } else if (const CPDF_Array* many = ocgs->AsArray()) {
        for (int i = 0; i < many->GetCount(); ++i) {
            // Entries that are not dictionaries are left out, so they do not weigh on AllOn or
            // AnyOff.
            if (const CPDF_Dictionary* group = many->GetDictAt(i))
                groups.push_back(group);
        }
    }
    if (groups.empty())
        return true;
    CFX_ByteString policy = ocmd->GetStringBy("P", "AnyOn");
    int on = 0;
    for (const CPDF_Dictionary* group : groups)
        on += IsGroupVisible(group) ? 1 : 0;
    int count = static_cast<int>(groups.size());
    // With three groups of which one is visible, on is 1 and count is 3: AllOn gives false, AnyOff
    // true and AllOff false. AnyOn and unknown policies reach the last return and give true.
    if (policy == "AllOn")
        return on == count;
    if (policy == "AnyOff")
        return on < count;
    if (policy == "AllOff")
        return on == 0;
    return on > 0;
}

bool CPDF_OCContext::CheckOCGVisible(const CPDF_Dictionary* ocDict) const {
    if (!ocDict)
        return true;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A dictionary of any type but OCMD is handled as a group.
    if (ocDict->GetStringBy("Type") == "OCMD")
        return MembershipVisible(ocDict);
    return IsGroupVisible(ocDict);
}

void CPDF_OCContext::SetOCGState(const CPDF_Dictionary* groupDict, bool visible) {
    if (!groupDict)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The configuration cache needs no update here, because set states are consulted before it.
    m_SetStates[groupDict] = visible;
}

// Reports only states set through SetOCGState. False means that none was set, not that the group
// is hidden, and *visible then stays unchanged.
bool CPDF_OCContext::GetOCGState(const CPDF_Dictionary* groupDict, bool* visible) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_SetStates.find(groupDict);
    if (it == m_SetStates.end())
        return false;
    if (visible)
        *visible = it->second;
    return true;
}

void CPDF_OCContext::ClearOCGStates() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_SetStates.clear();
    // Dropping the cache as well makes the next check read the document's configuration afresh.
    m_ConfigCache.clear();
}

std::map<const CPDF_Dictionary*, bool> CPDF_OCContext::GetStates() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The map is copied while the lock is held, so the caller can read its copy without locking.
    return m_SetStates;
}

namespace {
// Key of the shared context in the document's caller data.
const char kSharedOCContextKey = 0;
}  // namespace

void CPDF_SetSharedOCContext(CPDF_Document* doc, const CPDF_OCContext* context) {
    if (!doc)
        return;
    // Only the variable's address serves as the key; its value does not matter.
    void* key = const_cast<char*>(&kSharedOCContextKey);
    // The raw pointer is stored, so the context must stay alive until it is replaced or removed;
    // passing null removes it.
    if (context)
        doc->SetPrivateData(key, const_cast<CPDF_OCContext*>(context), nullptr);
    else
        doc->RemovePrivateData(key);
}

const CPDF_OCContext* CPDF_GetSharedOCContext(const CPDF_Document* doc) {
    return doc ? static_cast<const CPDF_OCContext*>(
                     doc->GetPrivateData(const_cast<char*>(&kSharedOCContextKey)))
               : nullptr;
}
