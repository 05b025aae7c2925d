// Reading a document's outline into the tree, writing the tree back as the outline, and copying
// outline entries of another document along with copied pages. Walks are iterative and keep a
// visited set, so no outline (cyclic, very long or very deep) can hang or overflow the stack.
#include <QSet>
#include <QTreeWidgetItemIterator>
#include <cmath>
#include <memory>

#include "engine/core/fx_textcodec.h"
#include "engine/doc/cpdf_bookmark.h"
#include "engine/doc/cpdf_dest.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "model/outlinetransfer.h"
#include "model/outlinewalk.h"
#include "panels/qbookmarkstree.h"

using outline_walk::WalkChildren;

// For example, [page /XYZ 72 700 0] gives mode 0, left 72, top 700 and zoom 0, while [page /FitH
// 500] gives mode 2, left 0, top 500 and zoom 1. A null array gives page 0, mode 0, left 0, top -1
// and zoom 1.
void QBookmarksTree::ReadDestination(CPDF_Document* doc, CPDF_Array* array, PDFBookmark& record) {
    CPDF_Object* page = array && array->GetCount() > 0 ? array->GetElementValue(0) : nullptr;
    record.page = 0;
    // A number is a page index counted from 0 and is turned into that page's object number; one
    // out of range leaves 0.
    if (page && page->IsNumber()) {
        const int n = static_cast<int>(page->GetNumber());
        CPDF_Dictionary* dict = n >= 0 && n < doc->GetPageCount() ? doc->GetPage(n) : nullptr;
        record.page = dict ? static_cast<int>(dict->GetObjNum()) : 0;
    } else if (page && page->IsDictionary()) {
        // Not checked to be a page of this document; BuildFromOutline does that with GetPageIndex.
        record.page = static_cast<int>(page->GetObjNum());
    }
    // The position in this table is the fitMode value, and the tests on m below depend on it, so
    // the order must stay. A missing or unknown mode stays 0, the same as XYZ.
    static const char* const kModes[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
    CPDF_Object* modeObject = array && array->GetCount() > 1 ? array->GetElementValue(1) : nullptr;
    const CFX_ByteString mode = modeObject ? modeObject->GetString() : CFX_ByteString();
    record.fitMode = 0;
    for (int i = 0; i < 8; ++i)
        if (mode == kModes[i])
            record.fitMode = i;
    // Both lambdas dereference the array, so they may be called only after it has been tested for
    // null.
    auto number = [array](int index) -> double {
        CPDF_Object* value = array->GetCount() > index ? array->GetElementValue(index) : nullptr;
        return value && value->IsNumber() ? value->GetNumber() : 0.0;
    };
    auto top = [array](int index) -> double {
        CPDF_Object* value = array->GetCount() > index ? array->GetElementValue(index) : nullptr;
        // A missing or null top becomes -1, which keeps it apart from a real 0.
        if (!value || value->GetType() == CPDF_Object::NULLOBJ || value->IsString())
            return -1.0;
        return value->IsNumber() ? value->GetNumber() : 0.0;
    };
    const int m = record.fitMode;
    // Operands start at element 2: XYZ has left, top and zoom in 2, 3 and 4, FitH and FitBH have a
    // top in 2, FitV and FitBV a left in 2.
    record.left = array && (m == 0 || m == 3 || m == 4 || m == 7) ? number(2) : 0.0;
    record.top = !array ? -1.0 : (m == 0 || m == 4) ? top(3) : (m == 2 || m == 6) ? top(2) : -1.0;
    record.zoom = array && m == 0 ? number(4) : 1.0;
}

// Adds to what the tree already holds, so SetDocument clears it first. The document pointer is
// kept: clicks look up actions through it and copied bookmarks are transferred into it, so it has
// to stay valid that long.
void QBookmarksTree::LoadFromDocument(CPDF_Document* doc) {
    document = doc;
    itemCounter = 0;
    // A null lastItem sends the first entry down AddItem's opening branch.
    if (topLevelItemCount() == 0)
        lastItem = lastTopLevelItem = lastCopiedTopLevelItem = nullptr;
    BuildFromOutline(doc, nullptr, nullptr);
    emit itemsChanged();
}

void QBookmarksTree::BuildFromOutline(CPDF_Document* doc, CPDF_Dictionary* parentDict, QTreeWidgetItem* parentItem) {
    WalkChildren(doc, parentDict, parentItem, itemCounter,
                 [this, doc](CPDF_Dictionary* child, QTreeWidgetItem* ref, bool first) {
                     PDFBookmark record;
                     record.title = CPDF_Bookmark(child).GetTitle().ToQString();
                     record.outlineObjNum = static_cast<int>(child->GetObjNum());
                     record.style = child->GetIntegerBy("F", 0);
                     if (CPDF_Array* colour = child->GetArrayBy("C")) {
                         // Components from 0 to 1 become 0 to 255, rounded: 0.5 gives 127.5 and so
                         // 128. Without a C array the record keeps its default colour.
                         record.red = static_cast<int>(std::lround(colour->GetNumberAt(0) * 255));
                         record.green = static_cast<int>(std::lround(colour->GetNumberAt(1) * 255));
                         record.blue = static_cast<int>(std::lround(colour->GetNumberAt(2) * 255));
                     }
                     // The destination of a local go-to. A remote one (GoToR) names a page of
                     // another file and an unresolved name names none: both keep their entries
                     // and go through their action, if any. Reading never changes the document.
                     CPDF_Array* dest = nullptr;
                     // An entry's own Dest wins; the action's D is read only when there is no Dest
                     // and the action is a GoTo.
                     if (CPDF_Object* own = child->GetElementValue("Dest")) {
                         dest = CPDF_Dest(doc, own).GetArray();
                     } else if (CPDF_Dictionary* action = child->GetDictBy("A")) {
                         if (action->GetNameBy("S") == "GoTo")
                             dest = CPDF_Dest(doc, action->GetElementValue("D")).GetArray();
                     }
                     if (dest) {
                         ReadDestination(doc, dest, record);
                         // Page 0, left by ReadDestination when it found no page, ends as -1 too,
                         // and itemClicked then does not navigate.
                         if (record.page <= 0 || doc->GetPageIndex(FX_DWORD(record.page)) < 0)
                             record.page = -1;
                     }
                     CPDF_Dictionary* action = child->GetDictBy("A");
                     // An action written inline has object number 0, so a click cannot run it by
                     // number; the destination read above still serves such a go-to.
                     record.actionObjNum = action ? static_cast<int>(action->GetObjNum()) : 0;
                     return AddItem(first, record, ref, nullptr);
                 });
}

// For the first entry of a list ref is the parent, for later ones the previous sibling. With A
// holding B and C, followed by D: B is inserted as A's child 0, C is appended to B's parent, and
// D, whose ref A has no parent, goes after lastTopLevelItem, which is A.
QTreeWidgetItem* QBookmarksTree::AddItem(bool firstInList, const PDFBookmark& record, QTreeWidgetItem* ref,
                                         QTreeWidgetItem* anchor) {
    // AddNewBookmark sets lastItem, so this branch is not taken again until the anchor is cleared.
    if (!lastItem) {
        QTreeWidgetItem* item = AddNewBookmark(record);
        // The first item also anchors the top-level items that follow it, so they keep their
        // order behind it.
        if (!item->parent())
            lastTopLevelItem = item;
        return item;
    }
    QTreeWidgetItem* item = MakeItem(record);
    // Moves lastTopLevelItem along, so a run of items keeps its order: with the anchor at index 2,
    // the first lands at 3 and the next at 4. A null anchor starts the run at the top.
    auto afterTopLevel = [this, item](QTreeWidgetItem* after) {
        const int index = after ? indexOfTopLevelItem(after) + 1 : 0;
        insertTopLevelItem(std::max(0, index), item);
        lastTopLevelItem = item;
    };
    if (!firstInList) {
        if (ref && ref->parent())
            ref->parent()->addChild(item);
        else if (lastTopLevelItem)
            afterTopLevel(lastTopLevelItem);
        else if (anchor)
            afterTopLevel(anchor);
        else
            addTopLevelItem(item);
    } else if (ref) {
        ref->insertChild(0, item);
    } else {
        afterTopLevel(anchor);
    }
    lastItem = item;
    return item;
}

QVector<bookmark_node_t> QBookmarksTree::CollectItems() {
    flatItems.clear();
    int index = 0;
    // The iterator visits a parent before its children, so the parent's index and level are
    // already fresh when a child reads them. A holding B and C, followed by D, gives indexes 0 to
    // 3; B and C get level 1 and parentIndex 0, D level 0 and parentIndex -1.
    for (QTreeWidgetItemIterator it(this); *it; ++it, ++index) {
        PDFBookmark record = Record(*it);
        record.index = index;
        if (QTreeWidgetItem* parent = (*it)->parent()) {
            const PDFBookmark parentRecord = Record(parent);
            record.level = parentRecord.level + 1;
            record.parentIndex = parentRecord.index;
        } else {
            record.level = 0;
            record.parentIndex = -1;
        }
        (*it)->setData(0, Qt::UserRole, QVariant::fromValue(record));
    }
    // Has to follow the numbering loop, since it reads the indexes stored there; it only appends,
    // so the list was cleared above.
    BuildFlatList();
    LinkOutlineNodes(flatItems);
    return flatItems;
}

void QBookmarksTree::BuildFlatList() {
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem* item = *it;
        bookmark_node_t node;
        node.title = item->text(0);
        node.bookmark = Record(item);
        if (item->childCount() > 0) {
            // In this order the first child directly follows its parent. `last` is the last direct
            // child, not the last descendant: with A0, B1, C2 and E3 under C, A gets first 1 and
            // last 2.
            node.first = node.bookmark.index + 1;
            node.last = Record(item->child(item->childCount() - 1)).index;
        }
        flatItems.append(node);
    }
}

void QBookmarksTree::SaveToDocument(CPDF_Document* doc) {
    if (!doc || !doc->GetRoot())
        return;
    CollectItems();
    WriteOutline(doc, flatItems);
    const int n = flatItems.size();
    // The items remember their dictionaries, so the next write reuses them.
    int index = 0;
    // The same walk as in CollectItems, so position and index match as long as no item is added or
    // removed in between.
    for (QTreeWidgetItemIterator it(this); *it && index < n; ++it, ++index) {
        PDFBookmark record = Record(*it);
        record.outlineObjNum = flatItems[index].objNum;
        (*it)->setData(0, Qt::UserRole, QVariant::fromValue(record));
    }
}

void QBookmarksTree::AppendOutline(CPDF_Document* source, OutlineTransfer* transfer, QTreeWidgetItem* anchor) {
    // Forgets where the last load ended, so the first copied top-level entry is placed by the
    // anchor and the rest line up behind it.
    lastTopLevelItem = nullptr;
    if (!OutlineTransfer::CollectItems(transfer, source))
        return;
    lastCopiedTopLevelItem = nullptr;
    itemCounter = 0;
    CopyOutlineItems(source, nullptr, nullptr, transfer, anchor);
    // Leads to WriteToDocument, so the copied entries are saved in one write after the whole walk.
    emit ItemChanged();
}

void QBookmarksTree::CopyOutlineItems(CPDF_Document* source, CPDF_Dictionary* parentDict, QTreeWidgetItem* ref,
                                      OutlineTransfer* transfer, QTreeWidgetItem* anchor) {
    WalkChildren(source, parentDict, ref, itemCounter,
                 [&](CPDF_Dictionary* child, QTreeWidgetItem* frameRef, bool first) -> QTreeWidgetItem* {
                     PDFBookmark record;
                     bool container = false;
                     // The entries come from `source`, while the member `document` is the one they
                     // are copied into. An entry that is not transferred gets no item.
                     if (!OutlineTransfer::TransferItem(child, transfer, record, source, container, document))
                         return nullptr;
                     QTreeWidgetItem* item = AddItem(first, record, frameRef, anchor);
                     // Ends on the last top-level item copied, which CurrentItem() hands out.
                     if (!item->parent())
                         lastCopiedTopLevelItem = item;
                     return item;
                 });
}

QTreeWidgetItem* QBookmarksTree::AddPageBookmark(int pageIndex, const QString& title, QTreeWidgetItem* anchor,
                                                 CPDF_Document* doc) {
    const PDFBookmark record = PageBookmarkRecord(doc, pageIndex, title);
    // Goes round AddItem, so the placement anchors stay as they were. Attach connects no write to
    // itemsChanged, so the caller has to see to saving.
    QTreeWidgetItem* item = InsertItemAfter(record, anchor);
    emit itemsChanged();
    return item;
}
