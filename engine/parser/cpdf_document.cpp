/*
 * Turns a parsed file, or nothing at all, into a document with a catalog, an Info dictionary and a
 * flat list of page slots. Loading goes from the trailer to the catalog to the page tree. The tree
 * is first read from its /Count values, then walked in full when these do not hold, and replaced
 * by a scan of the objects when a rebuilt table still leads to no page. A slot may stay without
 * its dictionary until GetPage reads it, and that call can rebuild the whole list. The list, its
 * flags and the number-to-index map are mutable, so const methods change them too.
 */
#include "engine/parser/cpdf_document.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/fx_date.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_reference.h"

namespace {
// The root node is at depth 0 and the test is "greater than", so a node at depth 256 is still read
// and one at 257 is refused.
constexpr int kMaxPageTreeDepth = 256;
constexpr int kMaxInheritDepth = 256;
// Kids of smaller nodes are read at once: it costs little and finds a lying count before
// anyone has seen it.
constexpr size_t kMinKidsReadOnDemand = 64;
}  // namespace

CPDF_Document::CPDF_Document(std::unique_ptr<CPDF_Parser> parser)
    : CFPDF_DocHandle(kPDFDocument), m_pParser(std::move(parser)) {
    if (m_pParser)
        m_pParser->SetHolder(this);
}

CPDF_Document::~CPDF_Document() {
    // Runs before the base classes and members are destroyed, so the slot data goes away while the
    // object table and the parser still exist.
    for (auto& data : m_Data)
        data.reset();
    m_PrivateData.ClearAll();
}

std::unique_ptr<CPDF_Object> CPDF_Document::ParseIndirectObject(FX_DWORD objnum) {
    return m_pParser ? m_pParser->ParseIndirectObject(objnum) : nullptr;
}

int CPDF_Document::GetStoredGenNum(FX_DWORD objnum) const {
    // -1 stands for "not in the file", which is the answer for each number of a document without a
    // parser.
    if (!m_pParser || m_pParser->IsObjectFree(objnum))
        return -1;
    return static_cast<int>(m_pParser->GetObjectGenNum(objnum));
}

std::vector<FX_DWORD> CPDF_Document::GetStoredObjNums() const {
    return m_pParser ? m_pParser->GetStoredObjNums() : std::vector<FX_DWORD>();
}

CPDF_Dictionary* CPDF_Document::GetTrailer() const {
    // The document's own trailer counts only while the parser has none. The result is null when
    // neither exists.
    if (m_pParser && m_pParser->GetTrailer())
        return m_pParser->GetTrailer();
    return m_pOwnTrailer.get();
}

bool CPDF_Document::LoadDoc() {
    if (!m_pParser)
        return false;
    CPDF_Dictionary* trailer = GetTrailer();
    if (!trailer)
        return false;
    // Has to come before LoadPages, because repairs of the tree add objects there and need numbers
    // the file does not use.
    SetLastObjNumFromFile();
    m_RootObjNum = m_pParser->GetRootObjNum();
    CPDF_Object* root = m_RootObjNum ? GetIndirectObject(m_RootObjNum) : nullptr;
    m_pRootDict = root ? root->AsDictionary() : nullptr;
    if (!m_pRootDict)
        return false;
    m_InfoObjNum = m_pParser->GetInfoObjNum();
    LoadPages();
    // A table that was already rebuilt gets no second try here; LoadPages has then scanned the
    // objects itself.
    if (m_Pages.empty() && !m_pParser->IsXRefRebuilt()) {
        // Tables that lead to no page at all are often wrong: scan the file and try again.
        ClearObjects();
        // The catalog belonged to the objects just cleared, so a failed return below must not
        // leave the old pointer behind.
        m_pRootDict = nullptr;
        m_pParser->RebuildCrossRefOnDemand();
        // Decryption is set up again after the rebuild and before the catalog is read from the new
        // table.
        if (m_pParser->SetEncryptHandler() != CPDF_Parser::SUCCESS)
            return false;
        m_RootObjNum = m_pParser->GetRootObjNum();
        root = m_RootObjNum ? GetIndirectObject(m_RootObjNum) : nullptr;
        m_pRootDict = root ? root->AsDictionary() : nullptr;
        if (!m_pRootDict)
            return false;
        m_InfoObjNum = m_pParser->GetInfoObjNum();
        SetLastObjNumFromFile();
        LoadPages();
    }
    // A document with a catalog but no pages still counts as loaded.
    return true;
}

void CPDF_Document::SetLastObjNumFromFile() {
    // Objects added later must not take the number of an object the file refers to but lacks,
    // nor one below its declared /Size.
    FX_DWORD last = m_pParser->GetLastObjNum();
    const CPDF_Dictionary* trailer = GetTrailer();
    const int declared = trailer ? trailer->GetIntegerBy("Size") : 0;
    // /Size is one more than the highest number. With a last object of 15 and /Size 20 the result
    // is 19, so 16 to 19 stay unused. A /Size that is missing, zero, negative or beyond the number
    // limit is ignored.
    if (declared > 0 && static_cast<FX_DWORD>(declared) <= kPDF_MaxObjNum + 1)
        last = std::max(last, static_cast<FX_DWORD>(declared) - 1);
    SetLastObjNum(last);
}

void CPDF_Document::CreateNewDoc() {
    m_pOwnTrailer = std::make_unique<CPDF_Dictionary>();
    auto root = std::make_unique<CPDF_Dictionary>();
    root->SetAtName("Type", "Catalog");
    // The object table takes ownership in the next step, so the raw pointer is kept first;
    // m_pRootDict does not own the catalog.
    CPDF_Dictionary* rootRaw = root.get();
    m_RootObjNum = AddIndirectObject(std::move(root));
    m_pRootDict = rootRaw;
    auto pages = std::make_unique<CPDF_Dictionary>();
    pages->SetAtName("Type", "Pages");
    pages->SetAt("Kids", std::make_unique<CPDF_Array>());
    pages->SetAtInteger("Count", 0);
    FX_DWORD pagesNum = AddIndirectObject(std::move(pages));
    m_pRootDict->SetAtReference("Pages", this, pagesNum);
    m_pOwnTrailer->SetAtReference("Root", this, m_RootObjNum);
    CPDF_Dictionary* info = GetOrCreateInfo();
    info->SetAtString("Creator", CFX_WideString(L"Pardeel"));
    info->SetAtString("CreationDate", FX_CurrentPDFDateNoZone());
    m_Pages.clear();
    m_bPageIndexValid = false;
}

CPDF_Dictionary* CPDF_Document::GetInfo() const {
    // Number 0 covers an Info dictionary written directly in the trailer, which has no number of
    // its own.
    if (!m_InfoObjNum) {
        CPDF_Dictionary* trailer = GetTrailer();
        return trailer ? trailer->GetDictBy("Info") : nullptr;
    }
    // The cast is needed because fetching an object may parse it and add it to the table.
    CPDF_Object* obj = const_cast<CPDF_Document*>(this)->GetIndirectObject(m_InfoObjNum);
    return obj ? obj->AsDictionary() : nullptr;
}

CPDF_Dictionary* CPDF_Document::GetOrCreateInfo() {
    if (CPDF_Dictionary* info = GetInfo())
        return info;
    CPDF_Dictionary* trailer = GetTrailer();
    // With neither a parsed trailer nor an own one, a trailer is made here so that the new Info
    // has something to be referenced from.
    if (!trailer) {
        m_pOwnTrailer = std::make_unique<CPDF_Dictionary>();
        trailer = m_pOwnTrailer.get();
    }
    auto info = std::make_unique<CPDF_Dictionary>();
    CPDF_Dictionary* raw = info.get();
    // Also replaces a number that led to no dictionary. The trailer is changed only after the
    // object was added, so a failure leaves it as it was.
    m_InfoObjNum = AddIndirectObject(std::move(info));
    if (!m_InfoObjNum)
        return nullptr;
    trailer->SetAtReference("Info", this, m_InfoObjNum);
    return raw;
}

CPDF_Array* CPDF_Document::GetIDArray() const {
    CPDF_Dictionary* trailer = GetTrailer();
    return trailer ? trailer->GetArrayBy("ID") : nullptr;
}

// ---- Pages -------------------------------------------------------------------------------------

void CPDF_Document::LoadPages(bool fromCounts) {
    // Everything derived from the old list is reset together: the slots hold raw pointers and the
    // index map holds positions in that list.
    m_Pages.clear();
    m_bPageIndexValid = false;
    m_bPageTreeRepaired = false;
    m_bPagesFromCounts = false;
    if (!m_pRootDict)
        return;
    CPDF_Dictionary* pages = m_pRootDict->GetDictBy("Pages");
    if (pages && !pages->KeyExist("Kids") && pages->GetStringBy("Type") == "Page") {
        // A catalog pointing straight at a page: the page gets a tree node of its own.
        CPDF_Dictionary* page = GiveCatalogPageNode(pages);
        // If the node could not be made, the page is listed as it stands, and its number may then
        // be 0.
        m_Pages.push_back({page ? page : pages, page ? page->GetObjNum() : pages->GetObjNum()});
        m_bPageTreeRepaired = true;
        return;
    }
    if (pages && fromCounts) {
        std::unordered_set<FX_DWORD> seen;
        std::unordered_set<const CPDF_Dictionary*> nodes;
        if (PlanPagesFromCounts(pages, 0, seen, nodes) && !m_Pages.empty()) {
            // When each slot already has its dictionary, the plan has checked all the pages and no
            // later walk is needed.
            m_bPagesFromCounts = std::any_of(m_Pages.begin(), m_Pages.end(),
                                             [](const PageSlot& slot) { return !slot.dict; });
            return;
        }
        // A plan that gave up may have pushed some slots already, and the walk must start from an
        // empty list.
        m_Pages.clear();
    }
    if (pages) {
        std::unordered_set<const CPDF_Dictionary*> visited;
        // Every page is an object of its own: no more pages than objects.
        size_t maxPages = (m_pParser ? m_pParser->GetStoredObjNums().size() : 0) + GetLoadedObjects().size() + 16;
        // With 100 stored objects and 3 loaded ones the cap is 100 + 3 + 16 = 119. It is computed
        // before the walk, so copies made for repeated pages do not raise it.
        WalkPageTree(pages, 0, visited, maxPages);
    }
    // Without a rebuilt table the list stays empty here, which is what makes LoadDoc rebuild the
    // table and call this again.
    if (m_Pages.empty() && m_pParser && m_pParser->IsXRefRebuilt()) {
        CollectPagesByScan();
        if (!m_Pages.empty())
            m_bPageTreeRepaired = true;
    }
}

namespace {
// A node of the page tree rather than a page (a damaged page may carry /Kids but keeps /Type).
bool IsPageTreeNode(const CPDF_Dictionary* dict) {
    return dict->KeyExist("Kids") && dict->GetStringBy("Type") != "Page";
}
}  // namespace

bool CPDF_Document::PlanPagesFromCounts(CPDF_Dictionary* node,
                                        int depth,
                                        std::unordered_set<FX_DWORD>& seen,
                                        std::unordered_set<const CPDF_Dictionary*>& nodes) {
    // Anything the full walk would have to mend makes this give up, so a list read from the
    // counts is always the one the full walk finds, as long as the unread kids are pages.
    if (depth > kMaxPageTreeDepth || !nodes.insert(node).second)
        return false;
    // Nodes and pages share this set of numbers, so an object listed twice anywhere in the tree
    // ends the plan. Nodes without a number are caught by pointer in the set above.
    if (node->GetObjNum() && !seen.insert(node->GetObjNum()).second)
        return false;
    CPDF_Array* kids = node->GetArrayBy("Kids");
    const CPDF_Object* declared = node->GetElementValue("Count");
    const CPDF_Number* number = declared ? declared->AsNumber() : nullptr;
    if (!kids || !number || !number->IsInteger() || number->GetInteger() < 0)
        return false;
    const size_t count = static_cast<size_t>(number->GetInteger());
    const size_t kidCount = static_cast<size_t>(kids->GetCount());
    const size_t before = m_Pages.size();
    // /Count 100 with 100 kids takes this branch; /Count 100 with 10 kids goes to the loop below,
    // which reads them. Equal numbers are no proof, since an empty node beside a node of two pages
    // also adds up, so GetPage checks each kid again when it reads it.
    if (count == kidCount && kidCount >= kMinKidsReadOnDemand) {
        // As many pages as kids: every kid is a page, read when it is asked for.
        for (size_t i = 0; i < kidCount; ++i) {
            CPDF_Object* element = kids->GetElement(static_cast<int>(i));
            const CPDF_Reference* ref = element ? element->AsReference() : nullptr;
            if (!ref)
                return false;  // a page written in place: the walk makes it an object
            const FX_DWORD num = ref->GetRefObjNum();
            if (!num || !seen.insert(num).second)
                return false;
            // An object already in memory costs nothing to check, so a wrong kid is found now and
            // not at the first GetPage.
            if (CPDF_Object* loaded = GetLoadedObject(num)) {
                CPDF_Dictionary* dict = loaded->AsDictionary();
                if (!dict || IsPageTreeNode(dict))
                    return false;
                m_Pages.push_back({dict, num});
            } else {
                if (!IsRegistered(num))
                    return false;
                // The null dictionary marks a page not yet read; GetPage fills it in from the
                // number.
                m_Pages.push_back({nullptr, num});
            }
        }
        return true;
    }
    for (size_t i = 0; i < kidCount; ++i) {
        CPDF_Dictionary* kid = kids->GetDictAt(static_cast<int>(i));
        if (!kid || kid == node)
            return false;
        if (IsPageTreeNode(kid)) {
            if (!PlanPagesFromCounts(kid, depth + 1, seen, nodes))
                return false;
        } else {
            // A page without a number is written inside /Kids, and only the full walk can make it
            // an object.
            if (!kid->GetObjNum() || !seen.insert(kid->GetObjNum()).second)
                return false;
            m_Pages.push_back({kid, kid->GetObjNum()});
        }
        // Stops as soon as the list outruns the count: with /Count 5 and a long row of single
        // pages, the sixth ends the plan.
        if (m_Pages.size() - before > count)
            return false;
    }
    return m_Pages.size() - before == count;
}

void CPDF_Document::WalkWholeTree() const {
    // Refills the list from the tree as it stands, so changes made through InsertPageToList or
    // RemovePageFromList last only if the tree has them too.
    auto* self = const_cast<CPDF_Document*>(this);
    self->LoadPages(false);
}

bool CPDF_Document::IsPageTreeRepaired() const {
    // While pages are unread, the flag only says that the counts agreed. The walk settles it and
    // clears m_bPagesFromCounts, so the next call answers at once.
    if (m_bPagesFromCounts)
        WalkWholeTree();
    return m_bPageTreeRepaired;
}

void CPDF_Document::CollectPagesByScan() {
    // A damaged file whose page tree is lost: its pages are still the objects typed /Page,
    // taken in object-number order.
    std::vector<FX_DWORD> nums = m_pParser->GetStoredObjNums();
    std::sort(nums.begin(), nums.end());
    for (FX_DWORD num : nums) {
        CPDF_Object* obj = GetIndirectObject(num);
        CPDF_Dictionary* dict = obj ? obj->AsDictionary() : nullptr;
        if (dict && dict->GetStringBy("Type") == "Page" && !dict->KeyExist("Kids"))
            m_Pages.push_back({dict, num});
    }
}

void CPDF_Document::WalkPageTree(CPDF_Dictionary* node,
                                 int depth,
                                 std::unordered_set<const CPDF_Dictionary*>& visited,
                                 size_t maxPages) {
    // Every node and page is taken once, so loops and shared subtrees end. Whatever had to be
    // skipped or guessed marks the tree as repaired: the page list then differs from what the
    // tree says, and a full save writes the list.
    if (depth > kMaxPageTreeDepth || visited.count(node)) {
        m_bPageTreeRepaired = true;
        return;
    }
    // Marked before its kids are read, so a descendant that leads back to this node is stopped by
    // the test above.
    visited.insert(node);
    const size_t pagesBefore = m_Pages.size();
    CPDF_Array* kids = node->GetArrayBy("Kids");
    // A damaged /Kids that names one kid without the array brackets still leads to it.
    CPDF_Dictionary* onlyKid = kids ? nullptr : node->GetDictBy("Kids");
    if (onlyKid)
        m_bPageTreeRepaired = true;
    const int count = kids ? kids->GetCount() : (onlyKid ? 1 : 0);
    for (int i = 0; i < count && m_Pages.size() < maxPages; ++i) {
        CPDF_Dictionary* kid = kids ? kids->GetDictAt(i) : onlyKid;
        if (!kid || kid == node) {
            m_bPageTreeRepaired = true;
            continue;
        }
        CFX_ByteString type = kid->GetStringBy("Type");
        if (kid->KeyExist("Kids") && type != "Page") {
            WalkPageTree(kid, depth + 1, visited, maxPages);
            continue;
        }
        // Number 0 means the page is written inside the array. It is made an object before it is
        // listed, so that the slot gets a number to be found by.
        if (kids && !kid->GetObjNum()) {
            if (CPDF_Dictionary* adopted = AdoptDirectPage(kids, i))
                kid = adopted;
            m_bPageTreeRepaired = true;
        }
        // For a /Kids that names object 5 twice, the first entry lists page 5 and the second lists
        // a copy under a new number, so GetPageIndex can tell the two apart. A repeat that cannot
        // be copied is left out.
        if (!visited.count(kid)) {
            visited.insert(kid);
            m_Pages.push_back({kid, kid->GetObjNum()});
        } else if (CPDF_Dictionary* copy = kids ? CopyRepeatedPage(kids, i, kid) : nullptr) {
            visited.insert(copy);
            m_Pages.push_back({copy, copy->GetObjNum()});
            m_bPageTreeRepaired = true;
        } else {
            m_bPageTreeRepaired = true;
        }
    }
    // /Count is compared with the pages added below this node, nested nodes included. With /Count
    // 3 and one of three kids skipped, only 2 were added and the tree is marked.
    const CPDF_Object* declared = node->GetElementValue("Count");
    const CPDF_Number* number = declared ? declared->AsNumber() : nullptr;
    // A /Count of -1 on an empty node would become 0 and match, hence the separate test for
    // negative values.
    if (!number || !number->IsInteger() ||
        static_cast<size_t>(std::max(0, number->GetInteger())) != m_Pages.size() - pagesBefore ||
        number->GetInteger() < 0)
        m_bPageTreeRepaired = true;
}

CPDF_Dictionary* CPDF_Document::AdoptDirectPage(CPDF_Array* kids, int index) {
    // The element is taken out and a reference goes in at the same index, so the order of the kids
    // and the caller's loop stay right. The page pointer stays good because only ownership moves.
    std::unique_ptr<CPDF_Object> taken = kids->TakeAt(index);
    CPDF_Dictionary* page = taken ? taken->AsDictionary() : nullptr;
    if (!page) {
        kids->InsertAt(index, std::move(taken));
        return nullptr;
    }
    const FX_DWORD num = AddIndirectObject(std::move(taken));
    if (!num)
        return nullptr;
    kids->InsertAt(index, std::make_unique<CPDF_Reference>(this, num));
    return page;
}

CPDF_Dictionary* CPDF_Document::CopyRepeatedPage(CPDF_Array* kids, int index, const CPDF_Dictionary* page) {
    // The copy shares the page's content, resources and annotations (references stay references).
    std::unique_ptr<CPDF_Dictionary> copy = page->CloneDictionary();
    CPDF_Dictionary* raw = copy.get();
    // A failed clone gives number 0 and so shares the return below, with /Kids still unchanged.
    const FX_DWORD num = copy ? AddIndirectObject(std::move(copy)) : 0;
    if (!num)
        return nullptr;
    // Only this entry is pointed at the copy; the earlier one keeps the original page.
    kids->SetAt(index, std::make_unique<CPDF_Reference>(this, num));
    return raw;
}

CPDF_Dictionary* CPDF_Document::GiveCatalogPageNode(CPDF_Dictionary* page) {
    FX_DWORD pageNum = page->GetObjNum();
    if (!pageNum) {
        // Cloned and not taken out, so the catalog keeps its /Pages entry if a later step fails.
        // From here on `page` has to mean the stored clone.
        std::unique_ptr<CPDF_Object> taken = m_pRootDict->GetElement("Pages")->Clone();
        pageNum = AddIndirectObject(std::move(taken));
        CPDF_Object* stored = pageNum ? GetIndirectObject(pageNum) : nullptr;
        page = stored ? stored->AsDictionary() : nullptr;
        if (!page)
            return nullptr;
    }
    auto node = std::make_unique<CPDF_Dictionary>();
    node->SetAtName("Type", "Pages");
    auto kids = std::make_unique<CPDF_Array>();
    kids->AddReference(this, pageNum);
    node->SetAt("Kids", std::move(kids));
    node->SetAtInteger("Count", 1);
    const FX_DWORD nodeNum = AddIndirectObject(std::move(node));
    if (!nodeNum)
        return nullptr;
    // What the page inherited from its old parent stays with it.
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
        // The page's own value wins. An inherited one is cloned because the ancestor goes on
        // owning its value.
        if (!page->KeyExist(key))
            if (CPDF_Object* inherited = GetInheritedAttribute(page, key))
                page->SetAt(key, inherited->Clone());
    }
    // Has to follow the loop above, since GetInheritedAttribute climbs through the old /Parent.
    page->SetAtReference("Parent", this, nodeNum);
    // Done last: if the page was written inside the catalog, this replaces the original
    // dictionary.
    m_pRootDict->SetAtReference("Pages", this, nodeNum);
    return page;
}

CPDF_Dictionary* CPDF_Document::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    // This reference must not be used after WalkWholeTree, which clears the list it points into.
    PageSlot& slot = m_Pages[index];
    if (slot.dict)
        return slot.dict;
    CPDF_Object* obj = const_cast<CPDF_Document*>(this)->GetIndirectObject(slot.objnum);
    CPDF_Dictionary* dict = obj ? obj->AsDictionary() : nullptr;
    if (dict && !IsPageTreeNode(dict)) {
        slot.dict = dict;
        return dict;
    }
    // The counts promised a page here and the file holds something else: the tree lied, and
    // only the full walk gives the true list.
    WalkWholeTree();
    // The new list may be shorter, so the index is checked again, and the same index may now mean
    // another page.
    return index < GetPageCount() ? m_Pages[index].dict : nullptr;
}

int CPDF_Document::GetPageIndex(FX_DWORD objnum) const {
    if (!objnum)
        return -1;
    // Built on first use and again after each load, insertion or removal, which shift positions
    // and clear the flag.
    if (!m_bPageIndexValid) {
        m_PageIndex.clear();
        for (size_t i = 0; i < m_Pages.size(); ++i) {
            // An unread page is entered under its slot's number, so building the map reads no
            // page.
            const FX_DWORD num = m_Pages[i].dict ? m_Pages[i].dict->GetObjNum() : m_Pages[i].objnum;
            // emplace keeps the first entry, so a number that occurs twice answers with its lowest
            // index.
            if (num)
                m_PageIndex.emplace(num, static_cast<int>(i));
        }
        m_bPageIndexValid = true;
    }
    auto it = m_PageIndex.find(objnum);
    return it == m_PageIndex.end() ? -1 : it->second;
}

void CPDF_Document::ReloadPages() {
    if (m_RootObjNum) {
        // Fetched again by number, because the object under it may have been replaced since the
        // last load.
        CPDF_Object* root = GetIndirectObject(m_RootObjNum);
        m_pRootDict = root ? root->AsDictionary() : nullptr;
    }
    LoadPages();
}

void CPDF_Document::InsertPageToList(int index, CPDF_Dictionary* page) {
    if (!page)
        return;
    // With 5 pages, an index of -1 becomes 0 and 9 becomes 5, which appends.
    index = std::max(0, std::min(index, GetPageCount()));
    m_Pages.insert(m_Pages.begin() + index, PageSlot{page, page->GetObjNum()});
    m_bPageIndexValid = false;
}

void CPDF_Document::RemovePageFromList(int index) {
    if (index < 0 || index >= GetPageCount())
        return;
    m_Pages.erase(m_Pages.begin() + index);
    m_bPageIndexValid = false;
}

CPDF_Object* CPDF_Document::GetInheritedAttribute(const CPDF_Dictionary* page, const CFX_ByteString& key) {
    const CPDF_Dictionary* node = page;
    std::vector<const CPDF_Dictionary*> seen;
    for (int depth = 0; node && depth < kMaxInheritDepth; ++depth) {
        // A /Parent chain that loops back ends here with the values seen so far, and the depth
        // limit bounds long chains.
        if (std::find(seen.begin(), seen.end(), node) != seen.end())
            break;
        seen.push_back(node);
        // The search starts at the page and climbs, so the nearest value wins. The caller does not
        // own the result.
        if (CPDF_Object* value = node->GetElementValue(key))
            return value;
        node = node->GetDictBy("Parent");
    }
    return nullptr;
}

// ---- Caches ------------------------------------------------------------------------------------

CPDF_DocumentData* CPDF_Document::GetDocumentData(DataSlot slot) const {
    return slot >= 0 && slot < kSlotCount ? m_Data[slot].get() : nullptr;
}

void CPDF_Document::SetDocumentData(DataSlot slot, std::unique_ptr<CPDF_DocumentData> data) {
    // The old data of the slot is destroyed, and null empties it. With a slot out of range the
    // passed data is destroyed on return.
    if (slot >= 0 && slot < kSlotCount)
        m_Data[slot] = std::move(data);
}

void CPDF_Document::ClearPageData() {
    // The data object stays in its slot and is only asked to drop its cache, so pointers to it
    // remain valid.
    if (m_Data[kPageData])
        m_Data[kPageData]->ClearCache();
}

void CPDF_Document::ClearRenderData() {
    if (m_Data[kRenderData])
        m_Data[kRenderData]->ClearCache();
}

void CPDF_Document::ReleaseRenderCachedObjects() {
    // Page data is left alone; it has its own call, ClearPageData.
    ClearRenderData();
}
