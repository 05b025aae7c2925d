/*
 * Removes widgets and the fields they leave empty from the arrays of a form, and can later swap
 * the contents of those arrays back and forth. RemoveWidgetsOf gathers the widgets, TakeOut climbs
 * from each through /Parent, and Remember takes a snapshot of an array just before its first
 * change. After the removals every recorded array gets a second snapshot, and Restore writes back
 * one or the other. Arrays are recorded by holder number and key, not by pointer, so ArrayOf looks
 * them up again each time.
 */
#include "engine/writer/cpdf_fieldtreeedit.h"

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {

// Together with the set of visited nodes this bounds the climb through /Parent: at most 32 nodes
// are handled for one widget.
constexpr int kMaxEditFieldDepth = 32;

bool Holds(const CPDF_Array* array, const CPDF_Dictionary* dict) {
    for (int i = array ? array->GetCount() - 1 : -1; i >= 0; --i)
        if (array->GetDictAt(i) == dict)
            return true;
    return false;
}

// Runs from the end because a removal moves the later entries down; going forward, the second of
// two adjacent duplicates would be skipped. The array must not be null, which callers ensure by
// asking Holds first.
void RemoveEvery(CPDF_Array* array, const CPDF_Dictionary* dict) {
    for (int i = array->GetCount() - 1; i >= 0; --i)
        if (array->GetDictAt(i) == dict)
            array->RemoveAt(i);
}

void WidgetsListedBy(const CPDF_Dictionary* page, std::vector<CPDF_Dictionary*>& widgets) {
    const CPDF_Array* annots = page ? page->GetArrayBy("Annots") : nullptr;
    for (int i = 0; annots && i < annots->GetCount(); ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        if (annot && annot->GetObjNum() && annot->GetNameBy("Subtype") == "Widget")
            widgets.push_back(annot);
    }
}

}  // namespace

bool PDF_IsFieldNode(const CPDF_Dictionary* dict) {
    if (!dict)
        return false;
    // Page tree nodes are ruled out first, since /Pages has /Kids too and would pass the last
    // test. /MediaBox and /Contents catch a page whose /Type is missing.
    const CFX_ByteString type = dict->GetNameBy("Type");
    if (type == "Page" || type == "Pages" || type == "Catalog" || dict->KeyExist("MediaBox") ||
        dict->KeyExist("Contents"))
        return false;
    return dict->KeyExist("Kids") || dict->KeyExist("FT") || dict->KeyExist("T");
}

CPDF_FieldTreeEdit::CPDF_FieldTreeEdit() = default;
CPDF_FieldTreeEdit::~CPDF_FieldTreeEdit() = default;

void CPDF_FieldTreeEdit::Remember(CPDF_Array* array, unsigned int holder, const CFX_ByteString& key) {
    // The first snapshot wins, so `before` keeps what the array held ahead of every removal made
    // by this edit, even over several calls.
    for (const Change& change : m_Changes)
        if (change.holder == holder && change.key == key)
            return;
    Change change;
    change.holder = holder;
    change.key = key;
    change.before = array->CloneArray();
    m_Changes.push_back(std::move(change));
}

CPDF_Array* CPDF_FieldTreeEdit::ArrayOf(CPDF_Document* doc, const Change& change) const {
    CPDF_Dictionary* dict = nullptr;
    // Zero can stand for the form dictionary because TakeOut passes over parents without an object
    // number.
    if (change.holder == 0) {
        dict = doc->GetRoot() ? doc->GetRoot()->GetDictBy("AcroForm") : nullptr;
    } else if (CPDF_Object* object = doc->GetIndirectObject(change.holder)) {
        dict = object->GetDict();
    }
    return dict ? dict->GetArrayBy(change.key) : nullptr;
}

bool CPDF_FieldTreeEdit::RemoveWidgetsOf(CPDF_Document* doc, const std::set<const CPDF_Dictionary*>& removed) {
    CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    CPDF_Dictionary* form = root ? root->GetDictBy("AcroForm") : nullptr;
    std::vector<CPDF_Dictionary*> leaving;
    for (const CPDF_Dictionary* page : form ? removed : std::set<const CPDF_Dictionary*>())
        WidgetsListedBy(page, leaving);
    const size_t changesBefore = m_Changes.size();
    if (!leaving.empty())
        TakeOut(doc, form, removed, leaving);
    // What the arrays hold now is what a redo gives them, also where the form changed by other
    // roads since an earlier call (fields of pages brought in).
    for (Change& change : m_Changes)
        if (CPDF_Array* array = doc ? ArrayOf(doc, change) : nullptr)
            change.after = array->CloneArray();
    return m_Changes.size() > changesBefore;
}

void CPDF_FieldTreeEdit::TakeOut(CPDF_Document* doc, CPDF_Dictionary* form,
                                 const std::set<const CPDF_Dictionary*>& removed,
                                 const std::vector<CPDF_Dictionary*>& leaving) {
    // A widget that another page lists too stays in the form.
    std::vector<CPDF_Dictionary*> listed;
    // The removed pages are skipped here, so the result is the same whether or not they are still
    // in the document.
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        const CPDF_Dictionary* page = doc->GetPage(i);
        if (!removed.count(page))
            WidgetsListedBy(page, listed);
    }
    const std::set<const CPDF_Dictionary*> staying(listed.begin(), listed.end());
    for (CPDF_Dictionary* widget : leaving) {
        if (staying.count(widget))
            continue;
        // Up from the widget: each node leaves its parent's /Kids (or /Fields) and the calculation
        // order, and its parent follows when it is left without kids.
        CPDF_Dictionary* node = widget;
        std::set<const CPDF_Dictionary*> visited;
        for (int depth = 0; node && depth < kMaxEditFieldDepth && visited.insert(node).second; ++depth) {
            // The widget itself always goes; an ancestor goes only once its /Kids is empty. With
            // /Kids [A B] and both leaving, A's climb leaves [B] and stops at the field; B's climb
            // leaves [] and goes on to take the field out of /Fields. This relies on the removal
            // below happening before the step up to the parent.
            if (node != widget) {
                const CPDF_Array* kids = node->GetArrayBy("Kids");
                if (kids && kids->GetCount() > 0)
                    break;
            }
            CPDF_Dictionary* parent = node->GetDictBy("Parent");
            if (parent && !PDF_IsFieldNode(parent))
                parent = nullptr;
            // Only indirect nodes are put back on undo; a direct one stays where it is.
            if (parent && !parent->GetObjNum())
                break;
            CPDF_Array* from = parent ? parent->GetArrayBy("Kids") : form->GetArrayBy("Fields");
            if (Holds(from, node)) {
                Remember(from, parent ? parent->GetObjNum() : 0, parent ? "Kids" : "Fields");
                RemoveEvery(from, node);
            }
            CPDF_Array* order = form->GetArrayBy("CO");
            if (Holds(order, node)) {
                Remember(order, 0, "CO");
                RemoveEvery(order, node);
            }
            node = parent;
        }
    }
}

void CPDF_FieldTreeEdit::Restore(CPDF_Document* doc, bool after) const {
    if (!doc)
        return;
    for (const Change& change : m_Changes) {
        const CPDF_Array* contents = after ? change.after.get() : change.before.get();
        CPDF_Array* array = ArrayOf(doc, change);
        if (!array || !contents)
            continue;
        // The array object stays in place and only its entries are replaced. They are cloned so
        // that the snapshot survives and undo and redo can be repeated.
        array->Clear();
        for (int i = 0; i < contents->GetCount(); ++i)
            array->Add(contents->GetElement(i)->Clone());
    }
}
