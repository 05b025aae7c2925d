// The document outline: items (a handle over an outline dictionary) and the tree that walks them.
#pragma once

#include <vector>

#include "engine/core/fx_string.h"
#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_dest.h"

class CPDF_Dictionary;
class CPDF_Document;

class CPDF_Bookmark {
public:
    enum FontStyle { kItalic = 1, kBold = 2 };

    CPDF_Bookmark() = default;
    explicit CPDF_Bookmark(CPDF_Dictionary* dict) : m_pDict(dict) {}

    CPDF_Dictionary* GetDict() const { return m_pDict; }
    bool IsValid() const { return m_pDict != nullptr; }
    bool operator==(const CPDF_Bookmark& other) const { return m_pDict == other.m_pDict; }

    // Title as text; control characters other than LF and CR become blanks; empty when Title is
    // not a string.
    CFX_WideString GetTitle() const;
    // /C as 0x00BBGGRR, black when absent or malformed.
    FX_DWORD GetColorRef() const;
    int GetFontStyle() const;
    // /Count: positive when the item opens expanded.
    int GetCount() const;
    CPDF_Dest GetDest(CPDF_Document* doc) const;
    CPDF_Action GetAction() const;
    // The page the item leads to: /Dest, else a GoTo action's destination; -1 when none.
    int GetTargetPageIndex(CPDF_Document* doc) const;

private:
    CPDF_Dictionary* m_pDict = nullptr;
};

class CPDF_BookmarkTree {
public:
    explicit CPDF_BookmarkTree(CPDF_Document* doc) : m_pDocument(doc) {}

    CPDF_Document* GetDocument() const { return m_pDocument; }
    // First child of `parent`; an invalid parent means the outline root (/Outlines).
    CPDF_Bookmark GetFirstChild(const CPDF_Bookmark& parent) const;
    // /Next; an item that names itself as its next sibling ends the chain.
    CPDF_Bookmark GetNextSibling(const CPDF_Bookmark& bookmark) const;

    struct Item {
        CPDF_Bookmark bookmark;
        int depth;
    };
    // The whole outline in display order (pre-order). Every item is visited once, so cycles in
    // /First or /Next end the walk; depth and item count are bounded.
    std::vector<Item> GetAllItems() const;
    static constexpr int kMaxDepth = 256;
    static constexpr size_t kMaxItems = 1000000;

private:
    CPDF_Document* m_pDocument;
};
