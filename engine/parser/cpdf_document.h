// A PDF document: the indirect-object table over a parsed file (or a new, empty document),
// the catalog, the Info dictionary, the page list, the document lock and caller data.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/fx_privatedata.h"
#include "engine/parser/cfpdf_dochandle.h"
#include "engine/parser/cpdf_indirect_object_holder.h"
#include "engine/parser/cpdf_parser.h"

// Per-document data of higher engine areas (fonts and images, render caches, …). The document
// owns it and asks it to drop its caches.
class CPDF_DocumentData {
public:
    virtual ~CPDF_DocumentData() = default;
    virtual void ClearCache() {}
};

class CPDF_Document : public CFPDF_DocHandle, public CPDF_IndirectObjectHolder {
public:
    // Slots for CPDF_DocumentData.
    enum DataSlot { kPageData = 0, kRenderData = 1, kDocData = 2, kFormData = 3, kSlotCount = 8 };

    // A document over a parser; call LoadDoc() after a successful StartParse. Without a parser,
    // call CreateNewDoc().
    explicit CPDF_Document(std::unique_ptr<CPDF_Parser> parser = nullptr);
    ~CPDF_Document() override;

    CPDF_Document* GetPDFDocument() override { return this; }

    // Reads the catalog and the page list. False when there is no usable catalog.
    bool LoadDoc();
    // Makes a new empty document: catalog, empty page tree, and an Info dictionary with
    // /Creator "Pardeel" and /CreationDate (local time, no zone).
    void CreateNewDoc();

    CPDF_Parser* GetParser() const { return m_pParser.get(); }
    // The parser's trailer, or the document's own one for a new document.
    CPDF_Dictionary* GetTrailer() const;
    CPDF_Dictionary* GetRoot() const { return m_pRootDict; }
    FX_DWORD GetRootObjNum() const { return m_RootObjNum; }
    // The Info dictionary, or null.
    CPDF_Dictionary* GetInfo() const;
    // The Info dictionary; a new indirect one referenced from the trailer when missing.
    CPDF_Dictionary* GetOrCreateInfo();
    FX_DWORD GetInfoObjNum() const { return m_InfoObjNum; }
    CPDF_Array* GetIDArray() const;

    // Header version of the loaded file (0 for a new document).
    int GetFileVersion() const { return m_pParser ? m_pParser->GetFileVersion() : 0; }
    bool IsXRefRebuilt() const { return m_pParser && m_pParser->IsXRefRebuilt(); }
    // Permission bits /P of the loaded file; everything when not encrypted.
    uint32_t GetUserPermissions() const { return m_pParser ? m_pParser->GetPermissions() : 0xFFFFFFFF; }

    // Pages in page-tree order (loops and repeated nodes are skipped). Opening reads only the
    // tree's nodes: where a node's /Count equals its number of kids, the kids are taken as pages
    // without reading them, and a page dictionary is read when the page is first asked for. A
    // kid that then turns out not to be a page makes the whole tree be walked again.
    int GetPageCount() const { return static_cast<int>(m_Pages.size()); }
    // Whether the page list had to be mended while reading the tree (loops, repeated or missing
    // kids, wrong counts, pages found by scanning): the tree in the file is not the list. Reads
    // every page of a tree opened without them.
    bool IsPageTreeRepaired() const;
    CPDF_Dictionary* GetPage(int index) const;
    // Index of the page with that object number, or -1.
    int GetPageIndex(FX_DWORD objnum) const;
    // Re-reads the catalog and the page tree.
    void ReloadPages();
    // Page-list maintenance for page-tree edits (the tree itself is edited by the caller).
    void InsertPageToList(int index, CPDF_Dictionary* page);
    void RemovePageFromList(int index);
    // Moves the page at `from` to `to` (counted without the moved page) in the page tree and
    // the page list; `from` out of range changes nothing. Defined with the page-tree edits of
    // the writer (PDF_MovePage).
    bool MovePage(int from, int to, CPDF_Dictionary* pageDict);
    // A page attribute, inherited from the page-tree ancestors when the page lacks it
    // (Resources, MediaBox, CropBox, Rotate). Resolved; null when absent.
    static CPDF_Object* GetInheritedAttribute(const CPDF_Dictionary* page, const CFX_ByteString& key);

    // Recursive document lock: one thread at a time works on a document.
    void Lock() { m_Mutex.lock(); }
    void Unlock() { m_Mutex.unlock(); }
    std::recursive_mutex& GetMutex() { return m_Mutex; }

    // In-use (pasted-objects) flag: objects of this document live on in another one.
    void SetInUse(bool inUse = true) { m_bInUse = inUse; }
    bool IsInUse() const { return m_bInUse; }

    // Caller data.
    void SetPrivateData(void* key, void* data, PD_CALLBACK_FREEDATA freeFn) {
        m_PrivateData.SetPrivateData(key, data, freeFn);
    }
    void* GetPrivateData(void* key) const { return m_PrivateData.GetPrivateData(key); }
    bool RemovePrivateData(void* key) { return m_PrivateData.RemovePrivateData(key); }
    void ClearPrivateData() { m_PrivateData.ClearAll(); }

    // Data of higher areas; the document owns it.
    CPDF_DocumentData* GetDocumentData(DataSlot slot) const;
    void SetDocumentData(DataSlot slot, std::unique_ptr<CPDF_DocumentData> data);
    // Cache release: fonts, colour spaces, images, patterns (page data) and render caches.
    void ClearPageData();
    void ClearRenderData();
    void ReleaseRenderCachedObjects();

protected:
    std::unique_ptr<CPDF_Object> ParseIndirectObject(FX_DWORD objnum) override;
    int GetStoredGenNum(FX_DWORD objnum) const override;
    std::vector<FX_DWORD> GetStoredObjNums() const override;

private:
    void SetLastObjNumFromFile();
    // A page of the list: its dictionary once read, and the object number it is stored under.
    struct PageSlot {
        CPDF_Dictionary* dict;
        FX_DWORD objnum;
    };

    // Reads the page list; with `fromCounts`, from the tree's nodes alone where it can.
    void LoadPages(bool fromCounts = true);
    // Reads the page list from the tree's nodes alone; false when the tree does not allow it
    // (counts that disagree, kids that are not references, repeated kids).
    bool PlanPagesFromCounts(CPDF_Dictionary* node,
                             int depth,
                             std::unordered_set<FX_DWORD>& seen,
                             std::unordered_set<const CPDF_Dictionary*>& nodes);
    // Reads the whole tree, every page dictionary included, and keeps the result.
    void WalkWholeTree() const;
    void CollectPagesByScan();
    void WalkPageTree(CPDF_Dictionary* node,
                      int depth,
                      std::unordered_set<const CPDF_Dictionary*>& visited,
                      size_t maxPages);
    // Repairs of the tree made as it is read, so that every writer writes the pages the list
    // shows: a page dictionary written directly in /Kids becomes an object of its own, a page
    // listed again gets a copy of its own in that place (readers show it twice), and a catalog
    // whose /Pages is a page gets a tree node holding that page. Each returns the page now in
    // that place, or null when the repair could not be made.
    CPDF_Dictionary* AdoptDirectPage(CPDF_Array* kids, int index);
    CPDF_Dictionary* CopyRepeatedPage(CPDF_Array* kids, int index, const CPDF_Dictionary* page);
    CPDF_Dictionary* GiveCatalogPageNode(CPDF_Dictionary* page);

    std::unique_ptr<CPDF_Parser> m_pParser;
    std::unique_ptr<CPDF_Dictionary> m_pOwnTrailer;
    CPDF_Dictionary* m_pRootDict = nullptr;
    FX_DWORD m_RootObjNum = 0;
    FX_DWORD m_InfoObjNum = 0;
    mutable std::vector<PageSlot> m_Pages;
    mutable bool m_bPageTreeRepaired = false;
    // Some page dictionaries have not been read and the tree was not walked whole.
    mutable bool m_bPagesFromCounts = false;
    mutable std::unordered_map<FX_DWORD, int> m_PageIndex;
    mutable bool m_bPageIndexValid = false;
    std::recursive_mutex m_Mutex;
    bool m_bInUse = false;
    CFX_PrivateData m_PrivateData;
    std::unique_ptr<CPDF_DocumentData> m_Data[kSlotCount];
};

// Holds a document's lock for its lifetime.
class CFX_DocLock {
public:
    explicit CFX_DocLock(CPDF_Document* doc) : m_pDoc(doc) {
        if (m_pDoc)
            m_pDoc->Lock();
    }
    ~CFX_DocLock() {
        if (m_pDoc)
            m_pDoc->Unlock();
    }
    CFX_DocLock(const CFX_DocLock&) = delete;
    CFX_DocLock& operator=(const CFX_DocLock&) = delete;

private:
    CPDF_Document* m_pDoc;
};
