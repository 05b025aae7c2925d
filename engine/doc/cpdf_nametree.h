// Name trees and number trees of a document: lookups and enumeration over any mix of /Names
// (/Nums) and /Kids nodes. Every walk is depth-bounded and visits each node once.
#pragma once

#include <utility>
#include <vector>

#include "engine/core/fx_string.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Object;

class CPDF_NameTree {
public:
    // The tree of /Names /<category> in the catalog ("Dests", "JavaScript", "EmbeddedFiles", …).
    CPDF_NameTree(CPDF_Document* doc, const CFX_ByteString& category);
    explicit CPDF_NameTree(CPDF_Dictionary* root) : m_pRoot(root) {}

    CPDF_Dictionary* GetRoot() const { return m_pRoot; }
    int GetCount() const;
    // Index of `name` in enumeration order, or -1.
    int GetIndex(const CFX_ByteString& name) const;
    // The value stored under `name` (resolved), or null.
    CPDF_Object* LookupValue(const CFX_ByteString& name) const;
    // The value at `index` in enumeration order, with its name.
    CPDF_Object* LookupValue(int index, CFX_ByteString* name) const;
    // Every (name, value) pair in enumeration order.
    std::vector<std::pair<CFX_ByteString, CPDF_Object*>> GetAll() const;

    // A named destination: the catalog's /Dests dictionary first, then the /Names /Dests tree.
    // The result is the destination array (a /D entry of a dictionary value is followed).
    static CPDF_Array* LookupNamedDest(CPDF_Document* doc, const CFX_ByteString& name);

    // Nodes deeper than this are ignored; trees from real files are a few levels deep.
    static constexpr int kMaxDepth = 64;

private:
    CPDF_Dictionary* m_pRoot = nullptr;
};

class CPDF_NumberTree {
public:
    explicit CPDF_NumberTree(CPDF_Dictionary* root) : m_pRoot(root) {}

    // The value stored under exactly `num`, or null.
    CPDF_Object* LookupValue(int num) const;
    // The entry with the greatest key not above `num` (page labels use this), or null.
    CPDF_Object* LookupValueAtOrBefore(int num, int* key) const;
    // Every (key, value) pair, sorted by key; later duplicates are dropped.
    std::vector<std::pair<int, CPDF_Object*>> GetAll() const;

private:
    CPDF_Dictionary* m_pRoot = nullptr;
};
