/*
 * Copies object trees from one table of indirect objects to another, and edits the places in a
 * document that refer to fields, widgets and embedded files. The importer gives nested
 * dictionaries and streams numbers of their own in the target and replaces references into other
 * tables by references to copies. A visited map from source table and number to target number
 * makes shared objects copy once and ends cycles. FDF export runs all its annotations through the
 * importer with one such map. The other functions work inside a single document, by object number
 * or parent link.
 */
#include "engine_ext/docutil/docutil.h"

#include "engine/forms/cfdf_document.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_null.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_string.h"
#include "engine/writer/cpdf_objectimporter.h"

namespace {

// Deeper trees than this are damaged or hostile; the walk stops there.
constexpr int kMaxTreeDepth = 256;

// The table owning an object: its own when indirect, else that of the nearest indirect container.
CPDF_IndirectObjectHolder* HolderOf(const CPDF_Object* obj) {
    // Climbs from the object through its containers. The guard bounds the climb if the container
    // chain is damaged.
    for (int guard = 0; obj && guard < kMaxTreeDepth; ++guard, obj = obj->GetContainer()) {
        if (obj->GetHolder())
            return obj->GetHolder();
    }
    return nullptr;
}

// A page leads on to much of its document, so the walk does not go into one.
bool IsSkippedType(const CPDF_Dictionary* dict) {
    const CFX_ByteString type = dict->GetNameBy("Type");
    return type == "Page" || type == "XRef";
}

// Rewrites a tree in place so that it belongs to the target table. Both walkers hand nested values
// to each other and raise the depth on the way, and Repoint brings in what lies behind references.
class TreeImporter {
public:
    TreeImporter(CPDF_IndirectObjectHolder* target, ImportVisitedMap& visited) : target_(target), visited_(visited) {}

    void WalkDict(CPDF_Dictionary* dict, int depth) {
        if (!dict || depth > kMaxTreeDepth || IsSkippedType(dict))
            return;
        // These keys lead up or sideways, out of the tree being copied, and following them would
        // pull in other parts of the source. They are lost from the dictionary, so a caller that
        // needs one has to save it first and write it back afterwards, as ExportAnnotsToFdf does
        // with Parent.
        for (const char* key : {"P", "Parent", "Prev", "Page", "Root"})
            dict->RemoveAt(key);
        for (const CFX_ByteString& key : dict->GetKeys()) {
            CPDF_Object* value = dict->GetElement(key);
            if (!value)
                continue;
            if (value->IsDictionary() || value->IsStream()) {
                // A dictionary or stream written in place moves to the target table, and a
                // reference takes its position: an AP dictionary added as object 12 becomes /AP 12
                // 0 R. The raw pointer is taken before the move because the walk still has to go
                // through the object in its new home.
                std::unique_ptr<CPDF_Object> taken = dict->TakeAt(key);
                CPDF_Object* raw = taken.get();
                const FX_DWORD num = target_->AddIndirectObject(std::move(taken));
                dict->SetAtReference(key, target_, num);
                WalkValue(raw, depth + 1);
            } else if (value->IsArray()) {
                WalkArray(value->AsArray(), depth + 1);
            } else if (value->IsReference() && key != "OC" && !Repoint(value->AsReference(), depth + 1)) {
                // The reference had no target. References under OC do not get here: they are
                // neither copied nor replaced.
                dict->SetAt(key, std::make_unique<CPDF_Null>());
            }
        }
    }

    void WalkArray(CPDF_Array* array, int depth) {
        if (!array || depth > kMaxTreeDepth)
            return;
        for (int i = 0; i < array->GetCount(); ++i) {
            CPDF_Object* value = array->GetElement(i);
            if (!value)
                continue;
            if (value->IsDictionary() || value->IsStream()) {
                std::unique_ptr<CPDF_Object> taken = array->TakeAt(i);
                CPDF_Object* raw = taken.get();
                const FX_DWORD num = target_->AddIndirectObject(std::move(taken));
                // The reference goes in at the index the value was taken from, so the order of the
                // array holds and the loop index stays right.
                array->InsertAt(i, std::make_unique<CPDF_Reference>(target_, num));
                WalkValue(raw, depth + 1);
            } else if (value->IsArray()) {
                WalkArray(value->AsArray(), depth + 1);
            } else if (value->IsReference() && !Repoint(value->AsReference(), depth + 1)) {
                array->SetAt(i, std::make_unique<CPDF_Null>());
            }
        }
    }

private:
    // Streams are walked through their dictionaries; a value that is neither an array nor has a
    // dictionary ends the branch.
    void WalkValue(CPDF_Object* obj, int depth) {
        if (obj->IsArray())
            WalkArray(obj->AsArray(), depth);
        else if (CPDF_Dictionary* dict = obj->GetDict())
            WalkDict(dict, depth);
    }

    // Copies the referenced object into the target once and points the reference at the copy;
    // false for a reference to nothing, which the caller replaces by null.
    bool Repoint(CPDF_Reference* ref, int depth) {
        CPDF_IndirectObjectHolder* source = ref->GetRefHolder();
        // A reference that already points into the target, or has no table, stays as it is and is
        // not followed.
        if (!source || source == target_)
            return true;
        // Object numbers are unique within one table only, so the key holds the table too. Object
        // 7 of one source and object 7 of another are different objects.
        const auto key = std::make_pair(static_cast<const CPDF_IndirectObjectHolder*>(source), ref->GetRefObjNum());
        auto found = visited_.find(key);
        if (found != visited_.end()) {
            ref->SetRef(target_, found->second);
            return true;
        }
        CPDF_Object* original = ref->GetTarget();
        if (!original)
            return false;
        std::unique_ptr<CPDF_Object> copy = original->Clone();
        CPDF_Object* raw = copy.get();
        const FX_DWORD num = target_->AddIndirectObject(std::move(copy));
        // The number is recorded before the copy is walked, which is what ends cycles. If source
        // object 7 becomes 20 and refers to 9, which refers back to 7, the second meeting with 7
        // finds 20 in the map and makes no new copy.
        visited_[key] = num;
        ref->SetRef(target_, num);
        WalkValue(raw, depth);
        return true;
    }

    CPDF_IndirectObjectHolder* target_;
    ImportVisitedMap& visited_;
};

// An inheritable field attribute: the widget's own, else the nearest ancestor's.
CPDF_Object* InheritedFieldValue(CPDF_Dictionary* field, const CFX_ByteString& key) {
    for (int guard = 0; field && guard < kMaxTreeDepth; ++guard, field = field->GetDictBy("Parent")) {
        if (CPDF_Object* value = field->GetElementValue(key))
            return value;
    }
    return nullptr;
}

}  // namespace

// Entries of the source overwrite those of the target with the same key; the target's other
// entries stay.
void ImportDictionaryEntries(const CPDF_Dictionary* source, CPDF_Dictionary* target, CPDF_Document* targetDocument) {
    if (!source || !target)
        return;
    for (const CFX_ByteString& key : source->GetKeys()) {
        if (CPDF_Object* value = source->GetElement(key))
            target->SetAt(key, value->Clone());
    }
    CPDF_IndirectObjectHolder* sourceHolder = HolderOf(source);
    // Within one document the cloned references are already right, and without a target document
    // or a known source table they cannot be renumbered.
    if (!targetDocument || !sourceHolder || sourceHolder == targetDocument)
        return;
    CPDF_ObjectNumberMap map;
    // Links from the source dictionary to itself should lead to the target and not to a second
    // copy: with source object 5 and target object 30, a reference to 5 becomes one to 30.
    if (source->GetObjNum() && target->GetObjNum())
        map[source->GetObjNum()] = target->GetObjNum();
    UpdateReference(target, targetDocument, sourceHolder, &map);
}

void ImportObjectTree(CPDF_Dictionary* dict, CPDF_IndirectObjectHolder* target, ImportVisitedMap& visited) {
    if (!dict || !target)
        return;
    TreeImporter(target, visited).WalkDict(dict, 0);
}

// Uses a new map for this call, so an object shared by two trees imported in separate calls is
// copied twice. Pass one map to both calls to share it.
void ImportObjectTree(CPDF_Dictionary* dict, CPDF_IndirectObjectHolder* target) {
    ImportVisitedMap visited;
    ImportObjectTree(dict, target, visited);
}

void ImportArrayTree(CPDF_Array* array, CPDF_IndirectObjectHolder* target, ImportVisitedMap& visited) {
    if (!array || !target)
        return;
    TreeImporter(target, visited).WalkArray(array, 0);
}

void ImportArrayTree(CPDF_Array* array, CPDF_IndirectObjectHolder* target) {
    ImportVisitedMap visited;
    ImportArrayTree(array, target, visited);
}

// Looks at the entries of the Fields array itself, not at the kids below them, and removes the
// first match. The number 0 is refused because entries written in place have it and would match.
bool RemoveAcroFormField(CPDF_Document* document, FX_DWORD objNum) {
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    CPDF_Dictionary* acroForm = root ? root->GetDictBy("AcroForm") : nullptr;
    CPDF_Array* fields = acroForm ? acroForm->GetArrayBy("Fields") : nullptr;
    if (!fields || objNum == 0)
        return false;
    for (int i = 0; i < fields->GetCount(); ++i) {
        CPDF_Object* entry = fields->GetElement(i);
        const CPDF_Reference* ref = entry ? entry->AsReference() : nullptr;
        const FX_DWORD num = ref ? ref->GetRefObjNum() : (entry ? entry->GetObjNum() : 0);
        if (num == objNum) {
            fields->RemoveAt(i);
            return true;
        }
    }
    return false;
}

// Copies what the widget gets from its ancestors into the widget, then cuts the link both ways.
// The Parent key has to go last, since the lookups climb through it.
void DetachWidgetFromParent(CPDF_Dictionary* widget) {
    if (!widget)
        return;
    CPDF_Dictionary* parent = widget->GetDictBy("Parent");
    if (!parent)
        return;
    if (CPDF_Object* ft = InheritedFieldValue(widget, "FT"))
        widget->SetAtName("FT", ft->GetString());
    for (const char* key : {"V", "DV"}) {
        CPDF_Object* value = InheritedFieldValue(widget, key);
        if (!value)
            continue;
        // Check boxes and radio buttons keep their state names; every other value is text.
        if (value->IsName())
            widget->SetAtName(key, value->GetString());
        else if (value->IsString())
            widget->SetAtString(key, value->GetUnicodeText());
        else
            widget->SetAt(key, value->Clone());
    }
    if (CPDF_Object* ff = InheritedFieldValue(widget, "Ff"))
        widget->SetAtInteger("Ff", ff->GetInteger());
    // MK and Opt come from the immediate parent, not from further up, and replace the widget's own
    // entries. CloneDirectObject gives the widget a value of its own instead of a reference.
    std::unique_ptr<CPDF_Object> mk;
    std::unique_ptr<CPDF_Object> opt;
    if (CPDF_Object* value = parent->GetElementValue("MK"))
        mk = value->CloneDirectObject();
    if (CPDF_Object* value = parent->GetElementValue("Opt"))
        opt = value->CloneDirectObject();
    if (CPDF_Array* kids = parent->GetArrayBy("Kids")) {
        const FX_DWORD own = widget->GetObjNum();
        for (int i = 0; i < kids->GetCount(); ++i) {
            CPDF_Dictionary* kid = kids->GetDictAt(i);
            // The number is compared only when it is not 0, as two different kids written in place
            // would both have 0.
            if (kid && (kid == widget || (own && kid->GetObjNum() == own))) {
                kids->RemoveAt(i);
                break;
            }
        }
    }
    if (mk)
        widget->SetAt("MK", std::move(mk));
    if (opt)
        widget->SetAt("Opt", std::move(opt));
    widget->RemoveAt("Parent");
}

// Takes over the annotations and moves them into a new FDF document. Null entries are skipped.
// Here an annotation's Parent holds its page index as a number, not a link to another dictionary.
bool ExportAnnotsToFdf(const QString& pdfPath, const QString& fdfPath,
                       std::vector<std::unique_ptr<CPDF_Dictionary>> annots) {
    if (fdfPath.isEmpty())
        return false;
    std::unique_ptr<CFDF_Document> fdf = CFDF_Document::CreateNewDoc();
    CPDF_Dictionary* fdfDict = fdf ? fdf->GetFDFDict() : nullptr;
    if (!fdfDict)
        return false;
    if (!pdfPath.isEmpty()) {
        auto spec = std::make_unique<CPDF_Dictionary>();
        spec->SetAtName("Type", "Filespec");
        spec->SetAtString("F", CFX_ByteString::FromQStringUTF8(pdfPath));
        spec->SetAtString("UF", CFX_WideString::FromQString(pdfPath));
        fdfDict->SetAt("F", std::move(spec));
    }
    auto list = std::make_unique<CPDF_Array>();
    // The array belongs to the FDF dictionary after the next step, so the raw pointer is kept for
    // adding to it.
    CPDF_Array* listRaw = list.get();
    fdfDict->SetAt("Annots", std::move(list));
    // One map serves all annotations, so an object that two of them use, such as a font, is
    // written once.
    ImportVisitedMap visited;
    for (std::unique_ptr<CPDF_Dictionary>& annot : annots) {
        if (!annot)
            continue;
        CPDF_Dictionary* raw = annot.get();
        // The page index is read now because the import removes Parent and Page. It is written
        // back afterwards under both keys, so Parent 3 comes out as Page 3 and Parent 3.
        const bool hasPage = raw->KeyExist("Parent");
        const int pageIndex = raw->GetIntegerBy("Parent");
        // Dropped before the import, which would otherwise copy the popup along with the
        // annotation.
        raw->RemoveAt("Popup");
        const FX_DWORD num = fdf->AddIndirectObject(std::move(annot));
        ImportObjectTree(raw, fdf.get(), visited);
        if (hasPage) {
            raw->SetAtInteger("Page", pageIndex);
            raw->SetAtInteger("Parent", pageIndex);
        }
        listRaw->AddReference(fdf.get(), num);
    }
    return fdf->WriteFile(CFX_WideString::FromQString(fdfPath));
}

// The rows are PDF matrices [a b c d e f] for 0, 90, 180 and 270 degrees counterclockwise. One
// turn maps (1, 0) to (0, 1). The offsets are 0, so the rotation is about the origin. Values
// outside 1 to 3 are not wrapped: both 4 and -1 give the identity.
std::unique_ptr<CPDF_Array> CreateRotationMatrixArray(int quarterTurns) {
    static const int kMatrices[4][6] = {
        {1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 0}, {-1, 0, 0, -1, 0, 0}, {0, -1, 1, 0, 0, 0}};
    const int* m = kMatrices[(quarterTurns >= 1 && quarterTurns <= 3) ? quarterTurns : 0];
    auto array = std::make_unique<CPDF_Array>();
    for (int i = 0; i < 6; ++i)
        array->AddInteger(m[i]);
    return array;
}

std::unordered_set<FX_DWORD> CollectReferencedObjNums(CPDF_Document* document) {
    std::unordered_set<FX_DWORD> seen;
    if (!document)
        return seen;
    // An explicit stack takes the place of recursion, so deeply nested objects cannot exhaust the
    // call stack.
    std::vector<const CPDF_Object*> stack;
    if (const CPDF_Dictionary* trailer = document->GetTrailer())
        stack.push_back(trailer);
    for (const CPDF_Object* start : {static_cast<const CPDF_Object*>(document->GetRoot()),
                                     static_cast<const CPDF_Object*>(document->GetInfo())}) {
        if (start) {
            // Marking the catalog and the information dictionary here keeps the trailer's
            // references to them from pushing them again.
            if (start->GetObjNum())
                seen.insert(start->GetObjNum());
            stack.push_back(start);
        }
    }
    while (!stack.empty()) {
        const CPDF_Object* obj = stack.back();
        stack.pop_back();
        if (const CPDF_Reference* ref = obj->AsReference()) {
            const FX_DWORD num = ref->GetRefObjNum();
            // A number is followed the first time it is met, which ends cycles. It goes into the
            // set before the object is looked up, so the result can hold numbers that have no
            // object.
            if (num == 0 || !seen.insert(num).second)
                continue;
            if (CPDF_Object* target = document->GetIndirectObject(num))
                stack.push_back(target);
        } else if (const CPDF_Array* array = obj->AsArray()) {
            for (int i = 0; i < array->GetCount(); ++i)
                if (const CPDF_Object* e = array->GetElement(i))
                    stack.push_back(e);
        } else if (const CPDF_Dictionary* dict = obj->GetDict()) {
            for (const CFX_ByteString& key : dict->GetKeys())
                if (const CPDF_Object* e = dict->GetElement(key))
                    stack.push_back(e);
        }
    }
    return seen;
}

namespace {

// Searches this node's names first and then its kids, and stops after the first removal. The depth
// limit ends the search in a tree that loops back on itself.
bool RemoveFromNameTree(CPDF_Dictionary* node, FX_DWORD objNum, int depth) {
    if (!node || depth > kMaxTreeDepth)
        return false;
    if (CPDF_Array* names = node->GetArrayBy("Names")) {
        // Names holds keys and values in turn, so the step is 2 and a last key without a value is
        // ignored. In [(a) 12 0 R (b) 15 0 R] the number 15 matches at i = 2, and removing two
        // elements leaves [(a) 12 0 R].
        for (int i = 0; i + 1 < names->GetCount(); i += 2) {
            CPDF_Object* value = names->GetElement(i + 1);
            bool match = value && value->IsReference() && value->AsReference()->GetRefObjNum() == objNum;
            // A file specification written in place is known by its embedded file stream.
            CPDF_Dictionary* spec = value && value->IsDictionary() ? value->AsDictionary() : nullptr;
            CPDF_Dictionary* files = spec ? spec->GetDictBy("EF") : nullptr;
            for (const char* key : {"F", "UF"}) {
                CPDF_Object* file = files ? files->GetElement(key) : nullptr;
                match = match || (file && file->IsReference() && file->AsReference()->GetRefObjNum() == objNum);
            }
            if (match) {
                names->RemoveAt(i, 2);
                return true;
            }
        }
    }
    if (CPDF_Array* kids = node->GetArrayBy("Kids")) {
        for (int i = 0; i < kids->GetCount(); ++i)
            if (RemoveFromNameTree(kids->GetDictAt(i), objNum, depth + 1))
                return true;
    }
    return false;
}

}  // namespace

// The number may be that of the file specification or, when the specification is written in place
// in the tree, that of its embedded file stream. Only the name tree entry is removed; the object
// itself is not deleted here.
bool RemoveEmbeddedFileByObjNum(CPDF_Document* document, FX_DWORD objNum) {
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    CPDF_Dictionary* names = root ? root->GetDictBy("Names") : nullptr;
    return objNum != 0 && names && RemoveFromNameTree(names->GetDictBy("EmbeddedFiles"), objNum, 0);
}
