// A walk over the outline items below a dictionary, shared by the outline trees that read an
// outline. It is iterative and keeps a visited set, so no outline (cyclic, very long or very
// deep) can hang it or overflow the stack.
#pragma once

#include <QSet>

#include <vector>

#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

namespace outline_walk {

// Walk calls beyond this read no further children.
constexpr int kWalkLimit = 10000;

inline CPDF_Dictionary* OutlineRoot(CPDF_Document* doc) {
    return doc && doc->GetRoot() ? doc->GetRoot()->GetDictBy("Outlines") : nullptr;
}

// Visits outline items in pre-order below parentDict (null: the root). `place` makes the item
// for a child (or returns null) from the child, its list's reference item and whether the
// next placed item is the first of its list; what it makes becomes the reference.
template <typename Item, typename Place>
void WalkChildren(CPDF_Document* doc, CPDF_Dictionary* parentDict, Item* parentItem, int& counter, Place place) {
    struct Frame {
        CPDF_Dictionary* child;
        Item* ref;
        bool first;
    };
    CPDF_Dictionary* parent = parentDict ? parentDict : OutlineRoot(doc);
    if (!parent)
        return;
    QSet<const CPDF_Dictionary*> visited{parent};
    auto firstChild = [&visited](CPDF_Dictionary* dict) -> CPDF_Dictionary* {
        CPDF_Dictionary* child = dict->GetDictBy("First");
        return child && !visited.contains(child) ? child : nullptr;
    };
    std::vector<Frame> stack;
    if (++counter > kWalkLimit)
        return;
    stack.push_back({firstChild(parent), parentItem, true});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        CPDF_Dictionary* child = frame.child;
        if (!child) {
            stack.pop_back();
            continue;
        }
        visited.insert(child);
        CPDF_Dictionary* next = child->GetDictBy("Next");
        frame.child = next && !visited.contains(next) ? next : nullptr;
        if (Item* made = place(child, frame.ref, frame.first)) {
            frame.ref = made;
            frame.first = false;
        }
        Item* ref = frame.ref;  // the frame may move when the stack grows
        if (++counter <= kWalkLimit)
            stack.push_back({firstChild(child), ref, true});
    }
}

}  // namespace outline_walk
