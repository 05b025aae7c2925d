/*
 * Looks up a field attribute on the field itself and then on its ancestors, so the nearest value
 * wins.
 */
#include "engine/forms/cpdf_formfield.h"

#include <unordered_set>

#include "engine/parser/cpdf_object.h"

namespace {
constexpr int kMaxParentDepth = 64;
}

CPDF_Object* FPDF_GetFieldAttr(const CPDF_Dictionary* fieldDict, const char* key) {
    std::unordered_set<const CPDF_Dictionary*> visited;
    const CPDF_Dictionary* dict = fieldDict;
    for (int depth = 0; dict && depth < kMaxParentDepth; ++depth) {
        // A Parent chain that loops back ends here with null; the depth limit bounds long chains.
        if (!visited.insert(dict).second)
            return nullptr;
        if (CPDF_Object* value = dict->GetElementValue(key))
            return value;
        dict = dict->GetDictBy("Parent");
    }
    return nullptr;
}
