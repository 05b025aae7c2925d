/*
 * Keeps bookmarks as a tree of owned items and converts it to and from the linked dictionaries of
 * a PDF outline. Saving runs in a fixed order: Flatten lists the items in pre-order with first and
 * last child, LinkOutlineNodes adds parent, siblings and counts, and WriteOutline turns the
 * indexes into references. The object numbers then go back into the items for reuse by the next
 * save. Entries from another document arrive through AppendOutline, which has OutlineTransfer
 * build each record and AddItem choose its place.
 */
#include "model/outlinetree.h"

#include <algorithm>
#include <functional>

#include "engine/core/fx_textcodec.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "model/outlinetransfer.h"
#include "model/outlinewalk.h"

// Expects pre-order nodes with level and parentIndex set. First and last are not touched here;
// Flatten supplies them. For levels 0, 1, 1, 0 node 0 gets next 3 and count 2, while nodes 1 and 2
// become each other's next and prev.
void LinkOutlineNodes(QVector<bookmark_node_t>& nodes) {
    const int n = nodes.size();
    for (int i = 0; i < n; ++i) {
        bookmark_node_t& node = nodes[i];
        const int level = node.bookmark.level;
        node.parent = node.bookmark.parentIndex;
        // A shallower level ends the scan, so a node is not linked to one under a different
        // parent; deeper nodes are skipped as descendants of a sibling or of the node itself.
        for (int j = i + 1; j < n && nodes[j].bookmark.level >= level; ++j)
            if (nodes[j].bookmark.level == level) {
                node.next = j;
                break;
            }
        for (int j = i - 1; j >= 0 && nodes[j].bookmark.level >= level; --j)
            if (nodes[j].bookmark.level == level) {
                node.prev = j;
                break;
            }
        int count = 0;
        // Counts descendants at every depth, not just direct children.
        for (int j = i + 1; j < n && nodes[j].bookmark.level > level; ++j)
            ++count;
        node.count = count;
    }
}

void WriteOutline(CPDF_Document* doc, QVector<bookmark_node_t>& nodes) {
    CPDF_Dictionary* catalog = doc ? doc->GetRoot() : nullptr;
    if (!catalog)
        return;
    // The outline dictionary is rewritten in place; nothing is released, since objects of the
    // old outline may be referenced from elsewhere.
    CPDF_Dictionary* outline = catalog->GetDictBy("Outlines");
    // A direct dictionary has no object number and so cannot be referenced from the items' Parent
    // or from the catalog; a new one is made instead.
    if (outline && outline->GetObjNum() == 0)
        outline = nullptr;
    // Done before the empty check, so saving an empty tree leaves the document without an outline.
    // Otherwise the entry is set again as the last step.
    catalog->RemoveAt("Outlines");
    if (nodes.isEmpty())
        return;
    if (outline) {
        for (const char* key : {"First", "Last", "Count"})
            outline->RemoveAt(key);
    } else {
        auto outlineOwner = std::make_unique<CPDF_Dictionary>();
        outline = outlineOwner.get();
        doc->AddIndirectObject(std::move(outlineOwner));
    }
    for (bookmark_node_t& node : nodes) {
        const PDFBookmark& record = node.bookmark;
        CPDF_Dictionary* dict = nullptr;
        // Reusing the dictionary keeps its object number and the keys not rewritten below. Two
        // nodes must not carry the same number, or they would write over one shared dictionary.
        if (record.outlineObjNum > 0) {
            CPDF_Object* existing = doc->GetIndirectObject(FX_DWORD(record.outlineObjNum));
            if (existing && existing->IsDictionary())
                dict = existing->AsDictionary();
        }
        std::unique_ptr<CPDF_Dictionary> made;
        if (!dict) {
            made = std::make_unique<CPDF_Dictionary>();
            dict = made.get();
        }
        dict->SetAt("Title", std::make_unique<CPDF_String>(PDF_EncodeText(CFX_WideString::FromQString(node.title))));
        dict->SetAtInteger("F", record.style);
        auto colour = std::make_unique<CPDF_Array>();
        // Reverses the scaling of TransferItem: 255 becomes 1.0 and 128 about 0.502.
        colour->AddNumber(record.red / 255.0f);
        colour->AddNumber(record.green / 255.0f);
        colour->AddNumber(record.blue / 255.0f);
        dict->SetAt("C", std::move(colour));
        // An item may not have both A and Dest, and ItemDestination would prefer the old Dest.
        // Without a new action both keys stay as they were.
        if (record.actionObjNum > 0) {
            dict->SetAtReference("A", doc, FX_DWORD(record.actionObjNum));
            dict->RemoveAt("Dest");
        }
        // Removed first so that a reused item that has lost its children keeps no old count. A
        // positive count marks the item as open in PDF.
        dict->RemoveAt("Count");
        if (node.count > 0)
            dict->SetAtInteger("Count", node.count);
        // The document takes ownership here while dict still points to the object. The object
        // number is read only afterwards, because a new dictionary has none before this.
        if (made)
            doc->AddIndirectObject(std::move(made));
        node.objNum = static_cast<int>(dict->GetObjNum());
        node.dict = dict;
    }
    const int n = nodes.size();
    auto valid = [n](int index) { return index >= 0 && index < n; };
    int lastTopLevel = -1;
    // Links need a second pass, since a node may refer to a later one whose dictionary had no
    // object number during the first pass. Clearing the five keys drops links of the previous
    // outline from reused items.
    for (const bookmark_node_t& node : nodes) {
        CPDF_Dictionary* dict = node.dict;
        for (const char* key : {"Parent", "Prev", "First", "Last", "Next"})
            dict->RemoveAt(key);
        dict->SetAtReference("Parent", doc, valid(node.parent) ? nodes[node.parent].dict : outline);
        if (valid(node.prev))
            dict->SetAtReference("Prev", doc, nodes[node.prev].dict);
        if (valid(node.first))
            dict->SetAtReference("First", doc, nodes[node.first].dict);
        if (valid(node.last))
            dict->SetAtReference("Last", doc, nodes[node.last].dict);
        if (valid(node.next))
            dict->SetAtReference("Next", doc, nodes[node.next].dict);
    }
    // Top-level nodes have parent -1, and the last one in pre-order ends the top level. At least
    // one must exist; Flatten ensures that by starting with a top-level item, which is also why
    // node 0 serves as First.
    for (int i = 0; i < n; ++i)
        if (nodes[i].parent < 0)
            lastTopLevel = i;
    outline->SetAtName("Type", "Outlines");
    outline->SetAtReference("First", doc, nodes[0].dict);
    outline->SetAtReference("Last", doc, nodes[lastTopLevel].dict);
    // The total of all nodes fits the positive counts above: with every item open, all n are
    // showing.
    outline->SetAtInteger("Count", n);
    catalog->SetAtReference("Outlines", doc, outline);
}

// The page passed on is a page object number, as PageBookmarkRecord stores it, not an index.
dest_t OutlineDestination(const PDFBookmark& record) {
    dest_t dest;
    dest.pageId = record.page;
    dest.top = record.top;
    dest.left = record.left;
    dest.zoom = record.zoom;
    dest.fitMode = record.fitMode;
    return dest;
}

// An index out of range gives page 0 rather than a failure. The page must be set before the
// destination is built from the record, and the action is saved into the document before its
// object number is read. The document must not be null.
PDFBookmark PageBookmarkRecord(CPDF_Document* doc, int pageIndex, const QString& title) {
    PDFBookmark record;
    record.title = title;
    CPDF_Dictionary* page = pageIndex >= 0 && pageIndex < doc->GetPageCount() ? doc->GetPage(pageIndex) : nullptr;
    record.page = page ? static_cast<int>(page->GetObjNum()) : 0;
    PDFActionList actions(0, nullptr, nullptr, doc);
    actions.SetGoToDestination(OutlineDestination(record), true);
    actions.Save();
    CPDF_Dictionary* first = actions.GetAction(0);
    record.actionObjNum = first ? static_cast<int>(first->GetObjNum()) : 0;
    return record;
}

OutlineTree::OutlineTree() = default;
OutlineTree::~OutlineTree() = default;

OutlineTree::Item* OutlineTree::TopLevel(int index) const {
    return index >= 0 && index < TopLevelCount() ? topLevel_[size_t(index)].get() : nullptr;
}

// Gives -1 for a child item or an unknown one; callers that add 1 then insert at the front.
int OutlineTree::IndexOfTopLevel(const Item* item) const {
    for (size_t i = 0; i < topLevel_.size(); ++i)
        if (topLevel_[i].get() == item)
            return int(i);
    return -1;
}

// Out-of-range positions are clamped to the ends. The returned pointer stays valid when the list
// grows, because the list holds owning pointers and the item itself does not move.
OutlineTree::Item* OutlineTree::InsertTopLevel(int index, std::unique_ptr<Item> item) {
    Item* placed = item.get();
    topLevel_.insert(topLevel_.begin() + std::clamp(index, 0, TopLevelCount()), std::move(item));
    return placed;
}

QVector<bookmark_node_t> OutlineTree::Flatten() const {
    QVector<bookmark_node_t> nodes;
    // Pre-order: each item is followed by its children.
    std::function<void(const Item*, int, int)> visit = [&](const Item* item, int level, int parentIndex) {
        // Nodes are reached by index, not by a kept reference, since appending during the
        // recursion may move the storage.
        const int index = nodes.size();
        bookmark_node_t node;
        node.title = item->record.title;
        node.bookmark = item->record;
        node.bookmark.index = index;
        node.bookmark.level = level;
        node.bookmark.parentIndex = parentIndex;
        nodes.append(node);
        if (!item->children.empty())
            nodes[index].first = index + 1;
        for (const auto& child : item->children) {
            // Overwritten for each child, so the final value is the last one. For A with children
            // B and D, and C under B, the order is A, B, C, D: A gets first 1 and last 3, B gets 2
            // for both.
            nodes[index].last = nodes.size();
            visit(child.get(), level + 1, index);
        }
    };
    for (const auto& item : topLevel_)
        visit(item.get(), 0, -1);
    return nodes;
}

// Goes right behind a top-level anchor; without an anchor, or with one that is a child item, it
// goes to the front.
OutlineTree::Item* OutlineTree::AddPageBookmark(int pageIndex, const QString& title, Item* anchor, CPDF_Document* doc) {
    auto item = std::make_unique<Item>();
    item->record = PageBookmarkRecord(doc, pageIndex, title);
    return InsertTopLevel(anchor ? IndexOfTopLevel(anchor) + 1 : 0, std::move(item));
}

// Placed as the Bookmarks panel places an entry read or copied from an outline.
OutlineTree::Item* OutlineTree::AddItem(bool firstInList, const PDFBookmark& record, Item* ref, Item* anchor) {
    auto made = std::make_unique<Item>();
    made->record = record;
    Item* item = made.get();
    // Holds for the first item added; ref, anchor and firstInList play no part in its placement.
    if (!lastItem_) {
        // The first item also anchors the top-level items that follow it, so they keep their
        // order behind it.
        InsertTopLevel(TopLevelCount(), std::move(made));
        lastItem_ = lastTopLevelItem_ = item;
        return item;
    }
    // Both helpers move the item out of made, so only one of them may run per call; item keeps the
    // raw pointer for the bookkeeping.
    auto afterTopLevel = [this, &made, item](Item* after) {
        InsertTopLevel(after ? IndexOfTopLevel(after) + 1 : 0, std::move(made));
        lastTopLevelItem_ = item;
    };
    auto addChild = [&made, item](Item* parent, bool atFront) {
        item->parent = parent;
        parent->children.insert(atFront ? parent->children.begin() : parent->children.end(), std::move(made));
    };
    if (!firstInList) {
        // A later sibling goes to the end of the shared parent's children. At the top level it
        // follows the item placed last, which keeps the source order.
        if (ref && ref->parent)
            addChild(ref->parent, false);
        else if (lastTopLevelItem_)
            afterTopLevel(lastTopLevelItem_);
        else if (anchor)
            afterTopLevel(anchor);
        else
            InsertTopLevel(TopLevelCount(), std::move(made));
    } else if (ref) {
        addChild(ref, true);
    } else {
        afterTopLevel(anchor);
    }
    lastItem_ = item;
    return item;
}

void OutlineTree::AppendOutline(CPDF_Document* source, OutlineTransfer* transfer, Item* anchor) {
    // Forgets the position of an earlier append, so that its last item does not attract the
    // entries of this source.
    lastTopLevelItem_ = nullptr;
    // Stops before any action is written to the target when no item leads to a copied page.
    if (!OutlineTransfer::CollectItems(transfer, source))
        return;
    itemCounter_ = 0;
    outline_walk::WalkChildren<Item>(source, nullptr, nullptr, itemCounter_,
                                     [&](CPDF_Dictionary* child, Item* frameRef, bool first) -> Item* {
                                         PDFBookmark record;
                                         bool container = false;
                                         // Null tells the walk that no item was made for this
                                         // entry. On success the new action already belongs to the
                                         // target document.
                                         if (!OutlineTransfer::TransferItem(child, transfer, record, source,
                                                                            container, document))
                                             return nullptr;
                                         return AddItem(first, record, frameRef, anchor);
                                     });
}

// An empty tree is saved too, and removes the outline from the catalog.
void OutlineTree::SaveToDocument(CPDF_Document* doc) {
    if (!doc || !doc->GetRoot())
        return;
    QVector<bookmark_node_t> nodes = Flatten();
    LinkOutlineNodes(nodes);
    WriteOutline(doc, nodes);
    // The items remember their dictionaries, so the next write reuses them.
    int index = 0;
    // Visits items in the same pre-order as Flatten, so the running index pairs each item with its
    // own node; a change to one order must be made in both.
    std::function<void(Item*)> remember = [&](Item* item) {
        if (index < nodes.size())
            item->record.outlineObjNum = nodes[index].objNum;
        ++index;
        for (auto& child : item->children)
            remember(child.get());
    };
    for (auto& item : topLevel_)
        remember(item.get());
}
