/*
 * Reads outline items and walks the outline tree. CPDF_Bookmark takes title, colour, style and
 * target from one borrowed dictionary, while CPDF_BookmarkTree follows /First and /Next from the
 * catalog's /Outlines. The two step methods stop only at an item that links to itself; GetAllItems
 * builds on them and adds the visited set and limits that make a full walk of a damaged outline
 * end.
 */
#include "engine/doc/cpdf_bookmark.h"

#include <unordered_set>

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

CFX_WideString CPDF_Bookmark::GetTitle() const {
    CPDF_Object* title = m_pDict ? m_pDict->GetElementValue("Title") : nullptr;
    if (!title || !title->IsString())
        return CFX_WideString();
    CFX_WideString text = title->GetUnicodeText();
    std::wstring& chars = text.str();
    // Replaces characters in place, so the length is unchanged: a tab (0x09) becomes one blank.
    for (wchar_t& ch : chars) {
        if (ch < 0x20 && ch != L'\n' && ch != L'\r')
            ch = L' ';
    }
    return text;
}

FX_DWORD CPDF_Bookmark::GetColorRef() const {
    CPDF_Array* color = m_pDict ? m_pDict->GetArrayBy("C") : nullptr;
    if (!color || color->GetCount() < 3)
        return 0;
    // Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The colour [1
    // 0.5 0] thus becomes 0x000080FF, with red in the low byte.
    auto channel = [&](int i) {
        float v = color->GetNumberAt(i);
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        return static_cast<FX_DWORD>(v * 255 + 0.5f);
    };
    return channel(0) | (channel(1) << 8) | (channel(2) << 16);
}

int CPDF_Bookmark::GetFontStyle() const {
    return m_pDict ? m_pDict->GetIntegerBy("F") : 0;
}

int CPDF_Bookmark::GetCount() const {
    return m_pDict ? m_pDict->GetIntegerBy("Count") : 0;
}

CPDF_Dest CPDF_Bookmark::GetDest(CPDF_Document* doc) const {
    return m_pDict ? CPDF_Dest(doc, m_pDict->GetElementValue("Dest")) : CPDF_Dest();
}

CPDF_Action CPDF_Bookmark::GetAction() const {
    return CPDF_Action(m_pDict ? m_pDict->GetDictBy("A") : nullptr);
}

int CPDF_Bookmark::GetTargetPageIndex(CPDF_Document* doc) const {
    CPDF_Dest dest = GetDest(doc);
    // A /Dest that resolves to an array settles the matter, even if its page cannot be found; the
    // action is then not tried. Only GoTo is accepted, as the other destination types lead into
    // other files.
    if (!dest.IsValid()) {
        CPDF_Action action = GetAction();
        if (action.GetType() != CPDF_Action::GoTo)
            return -1;
        dest = action.GetDest(doc);
    }
    return dest.GetPageIndex(doc);
}

CPDF_Bookmark CPDF_BookmarkTree::GetFirstChild(const CPDF_Bookmark& parent) const {
    CPDF_Dictionary* node = parent.GetDict();
    // An invalid handle restarts at the root, so a caller descending by hand must check an item
    // before asking for its children.
    if (!node) {
        CPDF_Dictionary* root = m_pDocument ? m_pDocument->GetRoot() : nullptr;
        node = root ? root->GetDictBy("Outlines") : nullptr;
    }
    CPDF_Dictionary* first = node ? node->GetDictBy("First") : nullptr;
    return CPDF_Bookmark(first != node ? first : nullptr);
}

CPDF_Bookmark CPDF_BookmarkTree::GetNextSibling(const CPDF_Bookmark& bookmark) const {
    CPDF_Dictionary* dict = bookmark.GetDict();
    CPDF_Dictionary* next = dict ? dict->GetDictBy("Next") : nullptr;
    return CPDF_Bookmark(next != dict ? next : nullptr);
}

std::vector<CPDF_BookmarkTree::Item> CPDF_BookmarkTree::GetAllItems() const {
    std::vector<Item> items;
    std::unordered_set<const CPDF_Dictionary*> visited;
    if (CPDF_Dictionary* root =
            m_pDocument && m_pDocument->GetRoot() ? m_pDocument->GetRoot()->GetDictBy("Outlines") : nullptr)
        visited.insert(root);
    // Explicit stack of sibling chains: each entry is the next item to visit at its depth.
    struct Pending {
        CPDF_Bookmark item;
        int depth;
    };
    std::vector<Pending> stack{{GetFirstChild(CPDF_Bookmark()), 0}};
    while (!stack.empty() && items.size() < kMaxItems) {
        // This reference is good only until the push_back below, which may reallocate the stack;
        // item and depth are therefore copied, and the sibling is stored before the push.
        Pending& top = stack.back();
        CPDF_Bookmark current = top.item;
        int depth = top.depth;
        // An item seen before ends its whole sibling chain, not just that one entry.
        if (!current.IsValid() || !visited.insert(current.GetDict()).second) {
            stack.pop_back();
            continue;
        }
        items.push_back({current, depth});
        // For A with child A1 and sibling B, the entry for A moves on to B and A1 is pushed above
        // it, giving A, A1, B.
        top.item = GetNextSibling(current);
        // Depths run from 0 to 255; children below that are left out, but siblings are still
        // followed.
        if (depth + 1 < kMaxDepth)
            stack.push_back({GetFirstChild(current), depth + 1});
    }
    return items;
}
