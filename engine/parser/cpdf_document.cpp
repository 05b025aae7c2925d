#include "engine/parser/cpdf_document.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/fx_date.h"
#include "engine/parser/cpdf_number.h"

namespace {
constexpr int kMaxPageTreeDepth = 256;
constexpr int kMaxInheritDepth = 256;
}  // namespace

CPDF_Document::CPDF_Document(std::unique_ptr<CPDF_Parser> parser)
    : CFPDF_DocHandle(kPDFDocument), m_pParser(std::move(parser)) {
    if (m_pParser)
        m_pParser->SetHolder(this);
}

CPDF_Document::~CPDF_Document() {
    for (auto& data : m_Data)
        data.reset();
    m_PrivateData.ClearAll();
}

std::unique_ptr<CPDF_Object> CPDF_Document::ParseIndirectObject(FX_DWORD objnum) {
    return m_pParser ? m_pParser->ParseIndirectObject(objnum) : nullptr;
}

int CPDF_Document::GetStoredGenNum(FX_DWORD objnum) const {
    if (!m_pParser || m_pParser->IsObjectFree(objnum))
        return -1;
    return static_cast<int>(m_pParser->GetObjectGenNum(objnum));
}

std::vector<FX_DWORD> CPDF_Document::GetStoredObjNums() const {
    return m_pParser ? m_pParser->GetStoredObjNums() : std::vector<FX_DWORD>();
}

CPDF_Dictionary* CPDF_Document::GetTrailer() const {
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
    SetLastObjNumFromFile();
    m_RootObjNum = m_pParser->GetRootObjNum();
    CPDF_Object* root = m_RootObjNum ? GetIndirectObject(m_RootObjNum) : nullptr;
    m_pRootDict = root ? root->AsDictionary() : nullptr;
    if (!m_pRootDict)
        return false;
    m_InfoObjNum = m_pParser->GetInfoObjNum();
    LoadPages();
    if (m_Pages.empty() && !m_pParser->IsXRefRebuilt()) {
        // Tables that lead to no page at all are often wrong: scan the file and try again.
        ClearObjects();
        m_pRootDict = nullptr;
        m_pParser->RebuildCrossRefOnDemand();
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
    return true;
}

void CPDF_Document::SetLastObjNumFromFile() {
    // Objects added later must not take the number of an object the file refers to but lacks,
    // nor one below its declared /Size.
    FX_DWORD last = m_pParser->GetLastObjNum();
    const CPDF_Dictionary* trailer = GetTrailer();
    const int declared = trailer ? trailer->GetIntegerBy("Size") : 0;
    if (declared > 0 && static_cast<FX_DWORD>(declared) <= kPDF_MaxObjNum + 1)
        last = std::max(last, static_cast<FX_DWORD>(declared) - 1);
    SetLastObjNum(last);
}

void CPDF_Document::CreateNewDoc() {
    m_pOwnTrailer = std::make_unique<CPDF_Dictionary>();
    auto root = std::make_unique<CPDF_Dictionary>();
    root->SetAtName("Type", "Catalog");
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
    if (!m_InfoObjNum) {
        CPDF_Dictionary* trailer = GetTrailer();
        return trailer ? trailer->GetDictBy("Info") : nullptr;
    }
    CPDF_Object* obj = const_cast<CPDF_Document*>(this)->GetIndirectObject(m_InfoObjNum);
    return obj ? obj->AsDictionary() : nullptr;
}

CPDF_Dictionary* CPDF_Document::GetOrCreateInfo() {
    if (CPDF_Dictionary* info = GetInfo())
        return info;
    CPDF_Dictionary* trailer = GetTrailer();
    if (!trailer) {
        m_pOwnTrailer = std::make_unique<CPDF_Dictionary>();
        trailer = m_pOwnTrailer.get();
    }
    auto info = std::make_unique<CPDF_Dictionary>();
    CPDF_Dictionary* raw = info.get();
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

void CPDF_Document::LoadPages() {
    m_Pages.clear();
    m_bPageIndexValid = false;
    m_bPageTreeRepaired = false;
    if (!m_pRootDict)
        return;
    CPDF_Dictionary* pages = m_pRootDict->GetDictBy("Pages");
    if (pages && !pages->KeyExist("Kids") && pages->GetStringBy("Type") == "Page") {
        m_Pages.push_back(pages);  // a catalog pointing straight at a page
        m_bPageTreeRepaired = true;
        return;
    }
    if (pages) {
        std::unordered_set<const CPDF_Dictionary*> visited;
        // Every page is an object of its own: no more pages than objects.
        size_t maxPages = (m_pParser ? m_pParser->GetStoredObjNums().size() : 0) + GetLoadedObjects().size() + 16;
        WalkPageTree(pages, 0, visited, maxPages);
    }
    if (m_Pages.empty() && m_pParser && m_pParser->IsXRefRebuilt()) {
        CollectPagesByScan();
        if (!m_Pages.empty())
            m_bPageTreeRepaired = true;
    }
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
            m_Pages.push_back(dict);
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
        } else if (!visited.count(kid)) {
            visited.insert(kid);
            m_Pages.push_back(kid);
        } else {
            m_bPageTreeRepaired = true;
        }
    }
    const CPDF_Object* declared = node->GetElementValue("Count");
    const CPDF_Number* number = declared ? declared->AsNumber() : nullptr;
    if (!number || !number->IsInteger() ||
        static_cast<size_t>(std::max(0, number->GetInteger())) != m_Pages.size() - pagesBefore ||
        number->GetInteger() < 0)
        m_bPageTreeRepaired = true;
}

CPDF_Dictionary* CPDF_Document::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_Pages[index] : nullptr;
}

int CPDF_Document::GetPageIndex(FX_DWORD objnum) const {
    if (!objnum)
        return -1;
    if (!m_bPageIndexValid) {
        m_PageIndex.clear();
        for (size_t i = 0; i < m_Pages.size(); ++i)
            if (m_Pages[i]->GetObjNum())
                m_PageIndex.emplace(m_Pages[i]->GetObjNum(), static_cast<int>(i));
        m_bPageIndexValid = true;
    }
    auto it = m_PageIndex.find(objnum);
    return it == m_PageIndex.end() ? -1 : it->second;
}

void CPDF_Document::ReloadPages() {
    if (m_RootObjNum) {
        CPDF_Object* root = GetIndirectObject(m_RootObjNum);
        m_pRootDict = root ? root->AsDictionary() : nullptr;
    }
    LoadPages();
}

void CPDF_Document::InsertPageToList(int index, CPDF_Dictionary* page) {
    if (!page)
        return;
    index = std::max(0, std::min(index, GetPageCount()));
    m_Pages.insert(m_Pages.begin() + index, page);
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
        if (std::find(seen.begin(), seen.end(), node) != seen.end())
            break;
        seen.push_back(node);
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
    if (slot >= 0 && slot < kSlotCount)
        m_Data[slot] = std::move(data);
}

void CPDF_Document::ClearPageData() {
    if (m_Data[kPageData])
        m_Data[kPageData]->ClearCache();
}

void CPDF_Document::ClearRenderData() {
    if (m_Data[kRenderData])
        m_Data[kRenderData]->ClearCache();
}

void CPDF_Document::ReleaseRenderCachedObjects() {
    ClearRenderData();
}
