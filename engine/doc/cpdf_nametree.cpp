/*
 * Walks name trees and number trees, coping with cycles and with nodes that carry both entries and
 * children. Walk is the common path for names: it hands entries to a visitor in tree order until
 * the visitor returns false, so counts, indices and GetAll agree with each other. Lookup by name
 * tries SearchByLimits first and falls back to Walk. Number trees are instead collected whole by
 * WalkNumbers and then sorted, and both number lookups scan that list.
 */
#include "engine/doc/cpdf_nametree.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {

// Entry count bound of one enumeration: keeps a hostile tree from taking unbounded memory.
constexpr size_t kMaxEntries = 4000000;

// Both limits are inclusive. With limits "b" and "f", "a" is excluded with *after false, "g" is
// excluded with *after true, and "f" is not excluded. Missing, short or non-string limits exclude
// nothing, and *after then keeps its old value.
bool NameBeforeLimits(const CPDF_Dictionary* node, const CFX_ByteString& name, bool* after) {
    // True when the node's /Limits exclude the name; *after tells on which side.
    const CPDF_Array* limits = node->GetArrayBy("Limits");
    if (!limits || limits->GetCount() < 2)
        return false;
    const CPDF_Object* lo = limits->GetElementValue(0);
    const CPDF_Object* hi = limits->GetElementValue(1);
    if (!lo || !hi || !lo->IsString() || !hi->IsString())
        return false;
    CFX_ByteString low = lo->GetString(), high = hi->GetString();
    if (name < low) {
        *after = false;
        return true;
    }
    if (high < name) {
        *after = true;
        return true;
    }
    return false;
}

// Walks the leaves in order; the visitor returns false to stop.
void WalkNames(CPDF_Dictionary* node,
               int depth,
               std::unordered_set<const CPDF_Dictionary*>& visited,
               const std::function<bool(const CFX_ByteString&, CPDF_Object*)>& visit,
               bool* stop,
               size_t* count) {
    // The visited set stops cycles, and it also means that a node shared by two parents yields its
    // entries once. The root has depth 0, so nodes at depth 64 are still read.
    if (!node || *stop || depth > CPDF_NameTree::kMaxDepth || !visited.insert(node).second)
        return;
    if (CPDF_Array* names = node->GetArrayBy("Names")) {
        // Entries are key and value pairs; a last key without a value is skipped, so [a 1 b]
        // yields only a.
        for (int i = 0; i + 1 < names->GetCount(); i += 2) {
            CPDF_Object* key = names->GetElementValue(i);
            if (!key || !(key->IsString() || key->IsName()))
                continue;
            // The count rises before the visitor runs, so an entry past the bound is not
            // delivered. Keys skipped above take no index. The value is passed on unchecked, so
            // visitors must cope with null.
            if (++*count > kMaxEntries || !visit(key->GetString(), names->GetElementValue(i + 1))) {
                *stop = true;
                return;
            }
        }
    }
    if (CPDF_Array* kids = node->GetArrayBy("Kids")) {
        for (int i = 0; i < kids->GetCount() && !*stop; ++i)
            WalkNames(kids->GetDictAt(i), depth + 1, visited, visit, stop, count);
    }
}

// Each walk starts with its own visited set and count, so one enumeration does not affect the
// next.
void Walk(CPDF_Dictionary* root, const std::function<bool(const CFX_ByteString&, CPDF_Object*)>& visit) {
    std::unordered_set<const CPDF_Dictionary*> visited;
    bool stop = false;
    size_t count = 0;
    WalkNames(root, 0, visited, visit, &stop, &count);
}

// Depth-first search that skips whole subtrees whose limits exclude the name. Null means nothing
// usable was found, which includes a matching key with a null value; LookupValue then does the
// full walk.
CPDF_Object* SearchByLimits(CPDF_Dictionary* node,
                            const CFX_ByteString& name,
                            int depth,
                            std::unordered_set<const CPDF_Dictionary*>& visited) {
    if (!node || depth > CPDF_NameTree::kMaxDepth || !visited.insert(node).second)
        return nullptr;
    bool after = false;
    // The root's own limits are not consulted; only nodes below it can be pruned.
    if (depth > 0 && NameBeforeLimits(node, name, &after))
        return nullptr;
    if (CPDF_Array* names = node->GetArrayBy("Names")) {
        for (int i = 0; i + 1 < names->GetCount(); i += 2) {
            CPDF_Object* key = names->GetElementValue(i);
            if (key && (key->IsString() || key->IsName()) && key->GetString() == name)
                return names->GetElementValue(i + 1);
        }
    }
    if (CPDF_Array* kids = node->GetArrayBy("Kids")) {
        for (int i = 0; i < kids->GetCount(); ++i) {
            if (CPDF_Object* found = SearchByLimits(kids->GetDictAt(i), name, depth + 1, visited))
                return found;
        }
    }
    return nullptr;
}

// Bounded by the size of the output list instead of a separate counter. Entries are appended in
// tree order, duplicates included; GetAll sorts and filters them afterwards.
void WalkNumbers(CPDF_Dictionary* node,
                 int depth,
                 std::unordered_set<const CPDF_Dictionary*>& visited,
                 std::vector<std::pair<int, CPDF_Object*>>& out) {
    if (!node || depth > CPDF_NameTree::kMaxDepth || !visited.insert(node).second || out.size() > kMaxEntries)
        return;
    if (CPDF_Array* nums = node->GetArrayBy("Nums")) {
        for (int i = 0; i + 1 < nums->GetCount() && out.size() <= kMaxEntries; i += 2) {
            CPDF_Object* key = nums->GetElementValue(i);
            if (key && key->IsNumber())
                out.emplace_back(key->GetInteger(), nums->GetElementValue(i + 1));
        }
    }
    if (CPDF_Array* kids = node->GetArrayBy("Kids")) {
        for (int i = 0; i < kids->GetCount(); ++i)
            WalkNumbers(kids->GetDictAt(i), depth + 1, visited, out);
    }
}

}  // namespace

// A missing step on the way down leaves m_pRoot null, which Walk treats as an empty tree.
CPDF_NameTree::CPDF_NameTree(CPDF_Document* doc, const CFX_ByteString& category) {
    CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    CPDF_Dictionary* names = root ? root->GetDictBy("Names") : nullptr;
    m_pRoot = names ? names->GetDictBy(category) : nullptr;
}

int CPDF_NameTree::GetCount() const {
    int count = 0;
    Walk(m_pRoot, [&](const CFX_ByteString&, CPDF_Object*) {
        ++count;
        return true;
    });
    return count;
}

// The visitor stops at the first match, so with repeated names the lowest index is returned.
int CPDF_NameTree::GetIndex(const CFX_ByteString& name) const {
    int index = 0, found = -1;
    Walk(m_pRoot, [&](const CFX_ByteString& key, CPDF_Object*) {
        if (key == name) {
            found = index;
            return false;
        }
        ++index;
        return true;
    });
    return found;
}

CPDF_Object* CPDF_NameTree::LookupValue(const CFX_ByteString& name) const {
    if (!m_pRoot)
        return nullptr;
    // Limits make the usual lookup cheap; trees with wrong Limits still find the name by a full walk.
    std::unordered_set<const CPDF_Dictionary*> visited;
    if (CPDF_Object* found = SearchByLimits(m_pRoot, name, 0, visited))
        return found;
    CPDF_Object* result = nullptr;
    Walk(m_pRoot, [&](const CFX_ByteString& key, CPDF_Object* value) {
        if (key == name) {
            result = value;
            return false;
        }
        return true;
    });
    return result;
}

CPDF_Object* CPDF_NameTree::LookupValue(int index, CFX_ByteString* name) const {
    if (index < 0)
        return nullptr;
    int i = 0;
    CPDF_Object* result = nullptr;
    Walk(m_pRoot, [&](const CFX_ByteString& key, CPDF_Object* value) {
        // The current position is compared before it advances, so index 2 matches the third entry.
        // With an index past the end, *name is left untouched.
        if (i++ == index) {
            if (name)
                *name = key;
            result = value;
            return false;
        }
        return true;
    });
    return result;
}

std::vector<std::pair<CFX_ByteString, CPDF_Object*>> CPDF_NameTree::GetAll() const {
    std::vector<std::pair<CFX_ByteString, CPDF_Object*>> all;
    Walk(m_pRoot, [&](const CFX_ByteString& key, CPDF_Object* value) {
        all.emplace_back(key, value);
        return true;
    });
    return all;
}

CPDF_Array* CPDF_NameTree::LookupNamedDest(CPDF_Document* doc, const CFX_ByteString& name) {
    if (!doc || !doc->GetRoot())
        return nullptr;
    CPDF_Object* value = nullptr;
    // An entry found here settles the lookup even if it is neither an array nor a dictionary,
    // which gives null; the tree is consulted only when there is no entry.
    if (CPDF_Dictionary* dests = doc->GetRoot()->GetDictBy("Dests"))
        value = dests->GetElementValue(name);
    if (!value)
        value = CPDF_NameTree(doc, "Dests").LookupValue(name);
    if (!value)
        return nullptr;
    if (CPDF_Array* array = value->AsArray())
        return array;
    if (CPDF_Dictionary* dict = value->AsDictionary())
        return dict->GetArrayBy("D");
    return nullptr;
}

// Each call rebuilds the sorted list, so a caller with many lookups does less work by calling
// GetAll once.
CPDF_Object* CPDF_NumberTree::LookupValue(int num) const {
    for (const auto& entry : GetAll()) {
        if (entry.first == num)
            return entry.second;
    }
    return nullptr;
}

CPDF_Object* CPDF_NumberTree::LookupValueAtOrBefore(int num, int* key) const {
    CPDF_Object* best = nullptr;
    for (const auto& entry : GetAll()) {
        // Relies on ascending keys. With keys 0, 4 and 9 and num 6, best moves from the entry at 0
        // to the one at 4, and the loop stops at 9. If num is below the first key, the result is
        // null and *key is unchanged.
        if (entry.first > num)
            break;
        best = entry.second;
        if (key)
            *key = entry.first;
    }
    return best;
}

std::vector<std::pair<int, CPDF_Object*>> CPDF_NumberTree::GetAll() const {
    std::vector<std::pair<int, CPDF_Object*>> out;
    std::unordered_set<const CPDF_Dictionary*> visited;
    WalkNumbers(m_pRoot, 0, visited, out);
    // std::unique removes only adjacent repeats and keeps the first of them, so sorting must come
    // before it and must be stable for the first entry in tree order to survive. Entries 3:a, 1:b,
    // 3:c become 1:b, 3:a, 3:c and end as 1:b, 3:a.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.erase(
        std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        out.end());
    return out;
}
