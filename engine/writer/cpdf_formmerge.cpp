/*
 * Rebuilds the field hierarchy above widgets that were copied with their pages, then joins the
 * result to the target's form. For each source widget FieldChain lists the ancestors, and the
 * merge walks that list upward, copying an ancestor at its first use and linking /Parent and /Kids
 * on the copies. The tops of these chains are collected, renamed where needed and added to
 * /Fields, after which the form-wide settings are merged. Everything hinges on the importer's map
 * from source to target numbers, so it must be the same importer that copied the pages.
 */
#include "engine/writer/cpdf_formmerge.h"

#include <algorithm>
#include <set>
#include <string>

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/writer/cpdf_objectimporter.h"

namespace {

// Field trees deeper than this are taken as damaged (a /Parent loop) and the widget is left alone.
constexpr int kMaxMergeFieldDepth = 64;
// Each of these kinds is a dictionary keyed by resource name, which lets MergeResources merge them
// name by name.
const char* const kResourceKinds[] = {"Font", "XObject", "ColorSpace", "Pattern", "Shading", "ExtGState"};

bool IsFieldNode(const CPDF_Dictionary* dict) {
    return dict && (dict->KeyExist("T") || dict->KeyExist("FT"));
}

// The source widget and its ancestors, the widget first; empty when the chain loops, runs too
// deep or passes through a direct object (which no kid can name as its parent).
std::vector<CPDF_Dictionary*> FieldChain(CPDF_Dictionary* widget) {
    std::vector<CPDF_Dictionary*> chain;
    std::set<FX_DWORD> seen;
    bool field = false;
    // A chain of 64 nodes is still accepted; a 65th gives an empty result. The chain also counts
    // only if some node in it has /T or /FT, so a widget that belongs to no field is ignored.
    for (CPDF_Dictionary* node = widget; node; node = node->GetDictBy("Parent")) {
        if (!node->GetObjNum() || !seen.insert(node->GetObjNum()).second ||
            static_cast<int>(chain.size()) >= kMaxMergeFieldDepth)
            return {};
        field = field || IsFieldNode(node);
        chain.push_back(node);
    }
    return field ? chain : std::vector<CPDF_Dictionary*>{};
}

// Finds the target's copy of a source object through the importer's map. Null when the object was
// not copied, when the map holds 0 (the import failed), or when the copy is not a dictionary.
CPDF_Dictionary* CopyOf(CPDF_Document* dest, const CPDF_ObjectImporter* importer, FX_DWORD srcNum) {
    const auto it = importer->GetMap().find(srcNum);
    if (it == importer->GetMap().end() || !it->second)
        return nullptr;
    CPDF_Object* copy = dest->GetIndirectObject(it->second);
    return copy ? copy->AsDictionary() : nullptr;
}

bool ListsReference(const CPDF_Array* array, FX_DWORD num) {
    for (int i = 0; i < array->GetCount(); ++i) {
        const CPDF_Object* entry = array->GetElement(i);
        if (entry && entry->IsReference() && entry->AsReference()->GetRefObjNum() == num)
            return true;
    }
    return false;
}

// The unnamed last parameter only carries a type: it lets Ensure pick the dictionary or the array
// lookup from its template argument.
CPDF_Dictionary* Found(CPDF_Dictionary* owner, const char* key, CPDF_Dictionary*) {
    return owner->GetDictBy(key);
}

CPDF_Array* Found(CPDF_Dictionary* owner, const char* key, CPDF_Array*) {
    return owner->GetArrayBy(key);
}

// The dictionary or array under the key, made (direct) when it is missing.
template <typename T>
T* Ensure(CPDF_Dictionary* owner, const char* key) {
    // A value that Found does not return as a T is replaced by the new, empty one. The raw pointer
    // stays usable because the owner takes over the same object.
    if (T* found = Found(owner, key, static_cast<T*>(nullptr)))
        return found;
    auto created = std::make_unique<T>();
    T* raw = created.get();
    owner->SetAt(key, std::move(created));
    return raw;
}

// Ends because the set is finite: with "Name" and "Name_2" taken, n = 2 is refused and "Name_3" is
// returned.
CFX_WideString UniqueName(const CFX_WideString& name, const std::set<CFX_WideString>& taken) {
    for (int n = 2;; ++n) {
        CFX_WideString candidate = name;
        candidate += L"_";
        candidate += CFX_WideString(std::to_wstring(n).c_str());
        if (!taken.count(candidate))
            return candidate;
    }
}

void MergeResources(CPDF_Document* dest, CPDF_Dictionary* destForm, const CPDF_Dictionary* srcForm,
                    CPDF_ObjectImporter* importer) {
    const CPDF_Dictionary* srcResources = srcForm->GetDictBy("DR");
    if (!srcResources)
        return;
    CPDF_Dictionary* destResources = Ensure<CPDF_Dictionary>(destForm, "DR");
    for (const char* kind : kResourceKinds) {
        const CPDF_Dictionary* srcKind = srcResources->GetDictBy(kind);
        if (!srcKind)
            continue;
        CPDF_Dictionary* destKind = Ensure<CPDF_Dictionary>(destResources, kind);
        // Where both forms use a name, the target's entry stays, so existing fields keep their
        // look.
        for (const auto& entry : *srcKind) {
            if (!entry.second || destKind->KeyExist(entry.first))
                continue;
            // A reference on its own is not renumbered by a direct copy: its target is imported.
            if (entry.second->IsReference()) {
                if (const FX_DWORD num = importer->ImportIndirectObject(entry.second->AsReference()->GetRefObjNum()))
                    destKind->SetAtReference(entry.first, dest, num);
            } else if (std::unique_ptr<CPDF_Object> copy = importer->ImportDirectObject(entry.second.get())) {
                destKind->SetAt(entry.first, std::move(copy));
            }
        }
    }
}

}  // namespace

int PDF_MergeImportedFields(CPDF_Document* dest, CPDF_Document* src, CPDF_ObjectImporter* importer,
                            const std::vector<std::pair<CPDF_Dictionary*, CPDF_Dictionary*>>& pages) {
    if (!dest || !src || !importer || !dest->GetRoot())
        return 0;
    // Source ancestors copied by this merge: their kids are exactly the ones linked below.
    std::set<FX_DWORD> built;
    // Kept beside the number set so that new fields enter /Fields in the order in which their
    // widgets are met.
    std::vector<CPDF_Dictionary*> roots;
    std::set<FX_DWORD> rootNums;
    for (const auto& pair : pages) {
        const CPDF_Array* annots = pair.first ? pair.first->GetArrayBy("Annots") : nullptr;
        if (!annots || !pair.second)
            continue;
        for (int i = 0; i < annots->GetCount(); ++i) {
            CPDF_Dictionary* widget = annots->GetDictAt(i);
            if (!widget || widget->GetStringBy("Subtype") != "Widget")
                continue;
            const std::vector<CPDF_Dictionary*> chain = FieldChain(widget);
            CPDF_Dictionary* child = chain.empty() ? nullptr : CopyOf(dest, importer, widget->GetObjNum());
            if (!child)
                continue;
            for (size_t level = 1; level < chain.size(); ++level) {
                CPDF_Dictionary* source = chain[level];
                // Say widgets A and B belong to field F under group G. A's walk copies F and G and
                // links all three; B's walk finds both copies in `built`, adds B to F's /Kids, and
                // finds F already listed under G. An ancestor that is in the map but not in
                // `built` was copied by other means, with /Kids not limited to these widgets, so
                // it is not reused.
                CPDF_Dictionary* parent = built.count(source->GetObjNum()) ? CopyOf(dest, importer, source->GetObjNum())
                                                                           : nullptr;
                if (!parent) {
                    // A copy of the field without its kids and its own parent, which are linked
                    // here as far as they came along; everything else it names is copied.
                    std::unique_ptr<CPDF_Dictionary> copy = source->CloneDictionary();
                    copy->RemoveAt("Kids");
                    copy->RemoveAt("Parent");
                    // Must run while the copy still holds source numbers. /Parent and /Kids are
                    // set only afterwards, because those name target objects and would be taken
                    // for source numbers here.
                    importer->UpdateReference(copy.get());
                    const FX_DWORD num = dest->AddIndirectObject(std::move(copy));
                    if (!num)
                        break;
                    // Lets the walks of sibling widgets find this copy, and the calculation order
                    // below translate entries that name this field.
                    importer->SetMapping(source->GetObjNum(), num);
                    built.insert(source->GetObjNum());
                    parent = dest->GetIndirectObject(num)->AsDictionary();
                }
                child->SetAtReference("Parent", dest, parent->GetObjNum());
                CPDF_Array* kids = Ensure<CPDF_Array>(parent, "Kids");
                if (!ListsReference(kids, child->GetObjNum()))
                    kids->AddReference(dest, child->GetObjNum());
                child = parent;
            }
            // A terminal field with its widget merged into it is its own top.
            if (child->GetObjNum() && rootNums.insert(child->GetObjNum()).second) {
                // The top of a chain hangs directly from /Fields, so it must not name a parent.
                child->RemoveAt("Parent");
                roots.push_back(child);
            }
        }
    }

    const CPDF_Dictionary* srcForm = src->GetRoot() ? src->GetRoot()->GetDictBy("AcroForm") : nullptr;
    // Leaves before the form is created, so pages without fields do not give the target an empty
    // /AcroForm.
    if (roots.empty())
        return 0;
    CPDF_Dictionary* catalog = dest->GetRoot();
    CPDF_Dictionary* destForm = catalog->GetDictBy("AcroForm");
    if (!destForm) {
        const FX_DWORD num = dest->AddIndirectObject(std::make_unique<CPDF_Dictionary>());
        catalog->SetAtReference("AcroForm", dest, num);
        destForm = dest->GetIndirectObject(num)->AsDictionary();
    }
    // True when pages are copied within one document: the resources and defaults are then already
    // in place, and merging them would be pointless.
    const bool sameForm = destForm == srcForm;
    CPDF_Array* fields = Ensure<CPDF_Array>(destForm, "Fields");
    std::set<CFX_WideString> names;
    for (int i = 0; i < fields->GetCount(); ++i) {
        if (const CPDF_Dictionary* field = fields->GetDictAt(i))
            names.insert(field->GetUnicodeTextBy("T"));
    }
    // Must be read before the loop below adds the copied fields, or the test for adopting the
    // source's defaults would never succeed.
    const bool destHadFields = fields->GetCount() > 0;
    for (CPDF_Dictionary* root : roots) {
        if (ListsReference(fields, root->GetObjNum()))
            continue;
        if (root->KeyExist("T")) {
            CFX_WideString name = root->GetUnicodeTextBy("T");
            // Each name used is added to the set, so two copied fields with equal names are also
            // told apart: the second becomes "NAME_2".
            if (names.count(name)) {
                name = UniqueName(name, names);
                root->SetAtString("T", name);
            }
            names.insert(name);
        }
        fields->AddReference(dest, root->GetObjNum());
    }
    if (!srcForm || sameForm)
        return static_cast<int>(roots.size());

    if (srcForm->GetBooleanBy("NeedAppearances"))
        destForm->SetAtBoolean("NeedAppearances", true);
    // The bits of both forms are combined: 1 in the target and 2 in the source give 3.
    if (const int sigFlags = srcForm->GetIntegerBy("SigFlags"))
        destForm->SetAtInteger("SigFlags", destForm->GetIntegerBy("SigFlags") | sigFlags);
    MergeResources(dest, destForm, srcForm, importer);
    // What the copied fields inherit from their own form's defaults they keep: the target's
    // defaults are taken when it had none, or written onto the copies where they differ.
    for (const char* key : {"DA", "Q"}) {
        const CPDF_Object* value = srcForm->GetElementValue(key);
        if (!value)
            continue;
        const CPDF_Object* current = destForm->GetElementValue(key);
        if (!current && !destHadFields) {
            destForm->SetAt(key, value->Clone());
            continue;
        }
        if (current && current->IsIdentical(value))
            continue;
        // Suppose the source has /Q 1 and the target has fields but no /Q. Setting it on the form
        // would shift the target's own fields, so each copied top-level field gets /Q 1 instead,
        // and its kids inherit it. A field with its own value keeps it.
        for (CPDF_Dictionary* root : roots) {
            if (!root->KeyExist(key))
                root->SetAt(key, value->Clone());
        }
    }
    if (const CPDF_Array* order = srcForm->GetArrayBy("CO")) {
        for (int i = 0; i < order->GetCount(); ++i) {
            const CPDF_Object* entry = order->GetElement(i);
            if (!entry || !entry->IsReference())
                continue;
            const auto it = importer->GetMap().find(entry->AsReference()->GetRefObjNum());
            if (it == importer->GetMap().end() || !it->second)
                continue;
            // Made only once there is an entry to add. With source order [5 6 7], where 5 became
            // 20, 7 became 21 and 6 was not copied, 20 and 21 are appended.
            CPDF_Array* destOrder = Ensure<CPDF_Array>(destForm, "CO");
            if (!ListsReference(destOrder, it->second))
                destOrder->AddReference(dest, it->second);
        }
    }
    return static_cast<int>(roots.size());
}
