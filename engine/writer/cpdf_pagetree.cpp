/*
 * Edits a PDF page tree and keeps the document's page list in step with it. Insertion and removal
 * share one recursive walk that uses each node's /Count to pass over whole subtrees. Insert and
 * delete first secure an indirect /Pages root, then change the tree, and update the page list
 * last. When the root's /Count disagrees with the list or the walk fails, the tree is rebuilt as
 * one level from the list. A move is a delete followed by an insert. Insert, delete, move and
 * rebuild hold the document lock, and a move takes it again in its nested calls, so the lock has
 * to be re-entrant.
 */
#include "engine/writer/cpdf_pagetree.h"

#include <set>

#include "engine/core/fx_coordinates.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_indirect_object_holder.h"
#include "engine/parser/cpdf_object.h"

namespace {

// Bounds both the descent through /Kids and the climb through /Parent, so a malformed tree cannot
// exhaust the stack or loop for long.
constexpr int kMaxTreeDepth = 64;

// True for an interior node, not for a page. A /Type name decides; /Kids is consulted only when
// /Type is absent or not a name.
bool IsPageNode(const CPDF_Dictionary* dict) {
    const CPDF_Object* type = dict->GetElementValue("Type");
    if (type && type->IsName())
        return type->AsName()->GetName() == "Pages";
    return dict->KeyExist("Kids");
}

// The walk shared by insertion and removal. `index` counts down through the leaves.
bool Walk(CPDF_IndirectObjectHolder* holder,
          CPDF_Dictionary* node,
          int& index,
          CPDF_Dictionary* insert,
          std::set<const CPDF_Dictionary*>& visited,
          int depth) {
    // The root has depth 0, so nodes down to depth 64 are searched.
    if (depth > kMaxTreeDepth || !visited.insert(node).second)
        return false;
    CPDF_Array* kids = node->GetArrayBy("Kids");
    if (!kids)
        return false;
    const int delta = insert ? 1 : -1;
    for (int i = 0; i < kids->GetCount(); ++i) {
        CPDF_Dictionary* kid = kids->GetDictAt(i);
        // An entry that yields no dictionary uses up no page index.
        if (!kid)
            continue;
        if (!IsPageNode(kid)) {
            if (index == 0) {
                if (insert) {
                    kids->InsertAt(i, std::make_unique<CPDF_Reference>(holder, insert->GetObjNum()));
                    insert->SetAtReference("Parent", holder, node->GetObjNum());
                } else {
                    // Only the entry in /Kids goes; the page keeps its /Parent. A node emptied
                    // this way stays in the tree with /Count 0, and later walks pass over it.
                    kids->RemoveAt(i);
                }
                node->SetAtInteger("Count", std::max(0, node->GetIntegerBy("Count") + delta));
                return true;
            }
            --index;
            continue;
        }
        // A /Kids entry leading back to a node already entered is passed over without lowering the
        // index.
        if (visited.count(kid))
            continue;
        const int count = kid->GetIntegerBy("Count");
        // With two subtrees of /Count 2 and 3, index 3 passes the first (3 - 2 = 1) and enters the
        // second with 1. Inserting at index 2 also passes the first, so the page lands in the
        // second subtree, not at the end of the first.
        if (count > 0 && index < count) {
            if (!Walk(holder, kid, index, insert, visited, depth + 1))
                return false;
            // Counts are changed only while successful calls return, so a failed descent leaves
            // every /Count as it was.
            node->SetAtInteger("Count", std::max(0, node->GetIntegerBy("Count") + delta));
            return true;
        }
        index -= std::max(0, count);
    }
    // Appends when the index is used up exactly at the end of the kids: with three pages, index 3
    // has reached 0 here, while index 4 is still 1 and fails.
    if (insert && index == 0) {
        kids->Add(std::make_unique<CPDF_Reference>(holder, insert->GetObjNum()));
        insert->SetAtReference("Parent", holder, node->GetObjNum());
        node->SetAtInteger("Count", node->GetIntegerBy("Count") + 1);
        return true;
    }
    return false;
}

}  // namespace

void PDF_CopyInheritedAttributes(CPDF_Dictionary* pageDict) {
    if (!pageDict)
        return;
    std::set<const CPDF_Dictionary*> visited{pageDict};
    CPDF_Dictionary* node = pageDict->GetDictBy("Parent");
    int depth = 0;
    while (node && depth++ < kMaxTreeDepth && visited.insert(node).second) {
        for (const char* key : kInheritablePageKeys) {
            // The climb starts at the nearest ancestor, and a value copied from it blocks the same
            // key further up, so the closest definition wins.
            if (pageDict->KeyExist(key))
                continue;
            if (const CPDF_Object* value = node->GetElement(key))
                pageDict->SetAt(key, value->Clone());
        }
        node = node->GetDictBy("Parent");
    }
}

bool PDF_InsertPageInTree(CPDF_IndirectObjectHolder* holder,
                          CPDF_Dictionary* pagesRoot,
                          int index,
                          CPDF_Dictionary* pageDict) {
    // Both dictionaries need object numbers, because /Kids refers to the page and /Parent to its
    // node by number. Removal writes no references and does not ask for them.
    if (!holder || !pagesRoot || !pageDict || !pageDict->GetObjNum() || !pagesRoot->GetObjNum() || index < 0)
        return false;
    std::set<const CPDF_Dictionary*> visited;
    return Walk(holder, pagesRoot, index, pageDict, visited, 0);
}

bool PDF_RemovePageFromTree(CPDF_IndirectObjectHolder* holder, CPDF_Dictionary* pagesRoot, int index) {
    if (!holder || !pagesRoot || index < 0)
        return false;
    std::set<const CPDF_Dictionary*> visited;
    return Walk(holder, pagesRoot, index, nullptr, visited, 0);
}

void PDF_SetFlatPageTree(CPDF_IndirectObjectHolder* holder,
                         CPDF_Dictionary* root,
                         const std::vector<CPDF_Dictionary*>& pages) {
    // Inherited values are read from the old tree before any page is re-parented.
    for (CPDF_Dictionary* page : pages)
        PDF_CopyInheritedAttributes(page);
    auto kids = std::make_unique<CPDF_Array>();
    for (CPDF_Dictionary* page : pages) {
        // Null entries and direct dictionaries cannot be referenced from /Kids, so they are left
        // out, and /Count below is taken from the array, not from the input.
        if (!page || !page->GetObjNum())
            continue;
        page->RemoveAt("Parent");
        page->SetAtReference("Parent", holder, root->GetObjNum());
        kids->AddReference(holder, page->GetObjNum());
    }
    root->RemoveAt("Kids");
    root->RemoveAt("Count");
    root->RemoveAt("Parent");
    root->SetAtName("Type", "Pages");
    // Has to come before the array is moved into the root on the next line.
    root->SetAtInteger("Count", kids->GetCount());
    root->SetAt("Kids", std::move(kids));
}

namespace {

// The catalog's /Pages as an indirect dictionary: a direct one is moved into the object table,
// a missing one is created.
CPDF_Dictionary* EnsureIndirectPagesRoot(CPDF_Document* doc) {
    CPDF_Dictionary* catalog = doc->GetRoot();
    if (!catalog)
        return nullptr;
    CPDF_Object* value = catalog->GetElement("Pages");
    CPDF_Dictionary* root = catalog->GetDictBy("Pages");
    if (root && root->IsDictionary() && value && value->IsReference())
        return root;
    std::unique_ptr<CPDF_Dictionary> fresh;
    // A direct root is cloned with its entries, and the checks below fill in only what it lacks. A
    // newly created root gets /Count 0, so if the document already lists pages, the callers see a
    // mismatch and rebuild the tree.
    if (root && root->IsDictionary() && !root->GetObjNum())
        fresh = root->CloneDictionary();
    else
        fresh = std::make_unique<CPDF_Dictionary>();
    if (!fresh->KeyExist("Type"))
        fresh->SetAtName("Type", "Pages");
    if (!fresh->KeyExist("Kids"))
        fresh->SetAt("Kids", std::make_unique<CPDF_Array>());
    if (!fresh->KeyExist("Count"))
        fresh->SetAtInteger("Count", 0);
    FX_DWORD num = doc->AddIndirectObject(std::move(fresh));
    if (!num)
        return nullptr;
    catalog->SetAtReference("Pages", doc, num);
    return doc->GetIndirectObject(num)->AsDictionary();
}

std::vector<CPDF_Dictionary*> CurrentPages(CPDF_Document* doc) {
    std::vector<CPDF_Dictionary*> pages;
    pages.reserve(doc->GetPageCount());
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        // Null pages are skipped, so the result can be shorter than the page count.
        if (CPDF_Dictionary* page = doc->GetPage(i))
            pages.push_back(page);
    }
    return pages;
}

}  // namespace

CPDF_Dictionary* PDF_CreateNewPage(CPDF_Document* doc,
                                   int index,
                                   float width,
                                   float height,
                                   const CFX_FloatRect* cropBox) {
    if (!doc)
        return nullptr;
    auto page = std::make_unique<CPDF_Dictionary>();
    page->SetAtName("Type", "Page");
    CFX_FloatRect media(0, 0, width, height);
    page->SetAtRect("MediaBox", media);
    if (cropBox) {
        CFX_FloatRect crop = *cropBox;
        crop.Normalize();
        // A crop equal to the media box adds nothing: for a 612 by 792 page, a crop of 0, 0, 612,
        // 792 writes no /CropBox.
        if (crop.left != media.left || crop.bottom != media.bottom || crop.right != media.right ||
            crop.top != media.top)
            page->SetAtRect("CropBox", crop);
    }
    page->SetAtInteger("Rotate", 0);
    page->SetAt("Resources", std::make_unique<CPDF_Dictionary>());
    // The page must be in the object table before insertion, since PDF_InsertPage rejects a
    // dictionary without an object number. If the insertion fails, the object is deleted again.
    FX_DWORD num = doc->AddIndirectObject(std::move(page));
    if (!num)
        return nullptr;
    CPDF_Dictionary* dict = doc->GetIndirectObject(num)->AsDictionary();
    if (!PDF_InsertPage(doc, index, dict)) {
        doc->DeleteIndirectObject(num);
        return nullptr;
    }
    return dict;
}

bool PDF_InsertPage(CPDF_Document* doc, int index, CPDF_Dictionary* pageDict) {
    if (!doc || !pageDict || !pageDict->GetObjNum())
        return false;
    CFX_DocLock lock(doc);
    const int count = doc->GetPageCount();
    // For a document of 3 pages, -1 becomes 0 and 9 becomes 3, which appends.
    index = std::max(0, std::min(index, count));
    CPDF_Dictionary* root = EnsureIndirectPagesRoot(doc);
    if (!root)
        return false;
    // The tree walk trusts /Count; when the tree disagrees with the page list (a damaged file),
    // the tree is rebuilt flat from the list instead.
    if (root->GetIntegerBy("Count") != count || !PDF_InsertPageInTree(doc, root, index, pageDict)) {
        // The page list does not hold the new page yet, so it is added to this copy. The bound
        // keeps the iterator valid when null pages were skipped.
        std::vector<CPDF_Dictionary*> pages = CurrentPages(doc);
        pages.insert(pages.begin() + std::min<size_t>(index, pages.size()), pageDict);
        PDF_SetFlatPageTree(doc, root, pages);
    }
    doc->InsertPageToList(index, pageDict);
    return true;
}

bool PDF_DeletePage(CPDF_Document* doc, int index) {
    if (!doc)
        return false;
    CFX_DocLock lock(doc);
    const int count = doc->GetPageCount();
    // Unlike insertion, an index out of range is refused rather than clamped.
    if (index < 0 || index >= count)
        return false;
    CPDF_Dictionary* root = EnsureIndirectPagesRoot(doc);
    if (!root)
        return false;
    if (root->GetIntegerBy("Count") != count || !PDF_RemovePageFromTree(doc, root, index)) {
        std::vector<CPDF_Dictionary*> pages = CurrentPages(doc);
        if (static_cast<size_t>(index) < pages.size())
            pages.erase(pages.begin() + index);
        PDF_SetFlatPageTree(doc, root, pages);
    }
    doc->RemovePageFromList(index);
    return true;
}

// The dictionary must be the indirect one of the page at `from`: that index is deleted, and this
// dictionary is inserted. With pages A B C D, moving 0 to 2 gives B C A D, because `to` applies
// after the removal.
bool PDF_MovePage(CPDF_Document* doc, int from, int to, CPDF_Dictionary* pageDict) {
    if (!doc || !pageDict)
        return false;
    CFX_DocLock lock(doc);
    if (from < 0 || from >= doc->GetPageCount())
        return false;
    // Its new parent may not carry the same inherited values.
    PDF_CopyInheritedAttributes(pageDict);
    if (!PDF_DeletePage(doc, from))
        return false;
    return PDF_InsertPage(doc, to, pageDict);
}

bool CPDF_Document::MovePage(int from, int to, CPDF_Dictionary* pageDict) {
    return PDF_MovePage(this, from, to, pageDict);
}

void RebuildFlatPageTree(CPDF_Document* doc) {
    if (!doc)
        return;
    CFX_DocLock lock(doc);
    CPDF_Dictionary* root = EnsureIndirectPagesRoot(doc);
    if (!root)
        return;
    // The order comes from the document's page list, not from the old tree.
    PDF_SetFlatPageTree(doc, root, CurrentPages(doc));
}
