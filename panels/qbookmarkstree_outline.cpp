// Reading a document's outline into the tree, writing the tree back as the outline, and copying
// outline entries of another document along with copied pages. Walks are iterative and keep a
// visited set, so no outline (cyclic, very long or very deep) can hang or overflow the stack.
#include <QFileInfo>
#include <QSet>
#include <QTreeWidgetItemIterator>
#include <cmath>
#include <memory>

#include "app/util/pagerange.h"
#include "engine/api/fpdf_save.h"
#include "engine/core/fx_textcodec.h"
#include "engine/doc/cpdf_bookmark.h"
#include "engine/doc/cpdf_dest.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "engine_ext/security/pdffilewriter.h"
#include "panels/outlinetransfer.h"
#include "panels/qbookmarkstree.h"
#include "engine/writer/cpdf_outputcheck.h"

namespace {

// Walk calls beyond this read no further children.
constexpr int kWalkLimit = 10000;

CPDF_Dictionary* OutlineRoot(CPDF_Document* doc) {
    return doc && doc->GetRoot() ? doc->GetRoot()->GetDictBy("Outlines") : nullptr;
}

// One open list of the walk: the next child to visit, the reference item and whether the next
// placed item is the first of its list.
struct WalkFrame {
    CPDF_Dictionary* child;
    QTreeWidgetItem* ref;
    bool first;
};

// Visits outline items in pre-order below parentDict (null: the root). `place` makes the item
// for a child (or returns null) and gets the frame's reference and first flag.
template <typename Place>
void WalkChildren(CPDF_Document* doc, CPDF_Dictionary* parentDict, QTreeWidgetItem* parentItem, int& counter,
                  Place place) {
    CPDF_Dictionary* parent = parentDict ? parentDict : OutlineRoot(doc);
    if (!parent)
        return;
    QSet<const CPDF_Dictionary*> visited{parent};
    auto firstChild = [&visited](CPDF_Dictionary* dict) -> CPDF_Dictionary* {
        CPDF_Dictionary* child = dict->GetDictBy("First");
        return child && !visited.contains(child) ? child : nullptr;
    };
    std::vector<WalkFrame> stack;
    if (++counter > kWalkLimit)
        return;
    stack.push_back({firstChild(parent), parentItem, true});
    while (!stack.empty()) {
        WalkFrame& frame = stack.back();
        CPDF_Dictionary* child = frame.child;
        if (!child) {
            stack.pop_back();
            continue;
        }
        visited.insert(child);
        CPDF_Dictionary* next = child->GetDictBy("Next");
        frame.child = next && !visited.contains(next) ? next : nullptr;
        if (QTreeWidgetItem* made = place(child, frame.ref, frame.first)) {
            frame.ref = made;
            frame.first = false;
        }
        QTreeWidgetItem* ref = frame.ref;  // the frame may move when the stack grows
        if (++counter <= kWalkLimit)
            stack.push_back({firstChild(child), ref, true});
    }
}

}  // namespace

void QBookmarksTree::ReadDestination(CPDF_Document* doc, CPDF_Array* array, PDFBookmark& record) {
    CPDF_Object* page = array && array->GetCount() > 0 ? array->GetElementValue(0) : nullptr;
    record.page = 0;
    if (page && page->IsNumber()) {
        const int n = static_cast<int>(page->GetNumber());
        CPDF_Dictionary* dict = n >= 0 && n < doc->GetPageCount() ? doc->GetPage(n) : nullptr;
        record.page = dict ? static_cast<int>(dict->GetObjNum()) : 0;
    } else if (page && page->IsDictionary()) {
        record.page = static_cast<int>(page->GetObjNum());
    }
    static const char* const kModes[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
    CPDF_Object* modeObject = array && array->GetCount() > 1 ? array->GetElementValue(1) : nullptr;
    const CFX_ByteString mode = modeObject ? modeObject->GetString() : CFX_ByteString();
    record.fitMode = 0;
    for (int i = 0; i < 8; ++i)
        if (mode == kModes[i])
            record.fitMode = i;
    auto number = [array](int index) -> double {
        CPDF_Object* value = array->GetCount() > index ? array->GetElementValue(index) : nullptr;
        return value && value->IsNumber() ? value->GetNumber() : 0.0;
    };
    auto top = [array](int index) -> double {
        CPDF_Object* value = array->GetCount() > index ? array->GetElementValue(index) : nullptr;
        if (!value || value->GetType() == CPDF_Object::NULLOBJ || value->IsString())
            return -1.0;
        return value->IsNumber() ? value->GetNumber() : 0.0;
    };
    const int m = record.fitMode;
    record.left = array && (m == 0 || m == 3 || m == 4 || m == 7) ? number(2) : 0.0;
    record.top = !array ? -1.0 : (m == 0 || m == 4) ? top(3) : (m == 2 || m == 6) ? top(2) : -1.0;
    record.zoom = array && m == 0 ? number(4) : 1.0;
}

void QBookmarksTree::LoadFromDocument(CPDF_Document* doc) {
    document = doc;
    itemCounter = 0;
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
                         record.red = static_cast<int>(std::lround(colour->GetNumberAt(0) * 255));
                         record.green = static_cast<int>(std::lround(colour->GetNumberAt(1) * 255));
                         record.blue = static_cast<int>(std::lround(colour->GetNumberAt(2) * 255));
                     }
                     // The destination of a local go-to. A remote one (GoToR) names a page of
                     // another file and an unresolved name names none: both keep their entries
                     // and go through their action, if any. Reading never changes the document.
                     CPDF_Array* dest = nullptr;
                     if (CPDF_Object* own = child->GetElementValue("Dest")) {
                         dest = CPDF_Dest(doc, own).GetArray();
                     } else if (CPDF_Dictionary* action = child->GetDictBy("A")) {
                         if (action->GetNameBy("S") == "GoTo")
                             dest = CPDF_Dest(doc, action->GetElementValue("D")).GetArray();
                     }
                     if (dest) {
                         ReadDestination(doc, dest, record);
                         if (record.page <= 0 || doc->GetPageIndex(FX_DWORD(record.page)) < 0)
                             record.page = -1;
                     }
                     CPDF_Dictionary* action = child->GetDictBy("A");
                     record.actionObjNum = action ? static_cast<int>(action->GetObjNum()) : 0;
                     return AddItem(first, record, ref, nullptr);
                 });
}

QTreeWidgetItem* QBookmarksTree::AddItem(bool firstInList, const PDFBookmark& record, QTreeWidgetItem* ref,
                                         QTreeWidgetItem* anchor) {
    if (!lastItem) {
        QTreeWidgetItem* item = AddNewBookmark(record);
        // The first item also anchors the top-level items that follow it, so they keep their
        // order behind it.
        if (!item->parent())
            lastTopLevelItem = item;
        return item;
    }
    QTreeWidgetItem* item = MakeItem(record);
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
    BuildFlatList();
    const int n = flatItems.size();
    for (int i = 0; i < n; ++i) {
        bookmark_node_t& node = flatItems[i];
        const int level = node.bookmark.level;
        node.parent = node.bookmark.parentIndex;
        for (int j = i + 1; j < n && flatItems[j].bookmark.level >= level; ++j)
            if (flatItems[j].bookmark.level == level) {
                node.next = j;
                break;
            }
        for (int j = i - 1; j >= 0 && flatItems[j].bookmark.level >= level; --j)
            if (flatItems[j].bookmark.level == level) {
                node.prev = j;
                break;
            }
        int count = 0;
        for (int j = i + 1; j < n && flatItems[j].bookmark.level > level; ++j)
            ++count;
        node.count = count;
    }
    return flatItems;
}

void QBookmarksTree::BuildFlatList() {
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem* item = *it;
        bookmark_node_t node;
        node.title = item->text(0);
        node.bookmark = Record(item);
        if (item->childCount() > 0) {
            node.first = node.bookmark.index + 1;
            node.last = Record(item->child(item->childCount() - 1)).index;
        }
        flatItems.append(node);
    }
}

void QBookmarksTree::SaveToDocument(CPDF_Document* doc) {
    CPDF_Dictionary* catalog = doc ? doc->GetRoot() : nullptr;
    if (!catalog)
        return;
    // The outline dictionary is rewritten in place; nothing is released, since objects of the
    // old outline may be referenced from elsewhere.
    CPDF_Dictionary* outline = catalog->GetDictBy("Outlines");
    if (outline && outline->GetObjNum() == 0)
        outline = nullptr;
    catalog->RemoveAt("Outlines");
    CollectItems();
    if (flatItems.isEmpty())
        return;
    if (outline) {
        for (const char* key : {"First", "Last", "Count"})
            outline->RemoveAt(key);
    } else {
        auto outlineOwner = std::make_unique<CPDF_Dictionary>();
        outline = outlineOwner.get();
        doc->AddIndirectObject(std::move(outlineOwner));
    }
    for (bookmark_node_t& node : flatItems) {
        const PDFBookmark& record = node.bookmark;
        CPDF_Dictionary* dict = nullptr;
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
        colour->AddNumber(record.red / 255.0f);
        colour->AddNumber(record.green / 255.0f);
        colour->AddNumber(record.blue / 255.0f);
        dict->SetAt("C", std::move(colour));
        if (record.actionObjNum > 0) {
            dict->SetAtReference("A", doc, FX_DWORD(record.actionObjNum));
            dict->RemoveAt("Dest");
        }
        dict->RemoveAt("Count");
        if (node.count > 0)
            dict->SetAtInteger("Count", node.count);
        if (made)
            doc->AddIndirectObject(std::move(made));
        node.objNum = static_cast<int>(dict->GetObjNum());
        node.dict = dict;
    }
    const int n = flatItems.size();
    auto valid = [n](int index) { return index >= 0 && index < n; };
    int lastTopLevel = -1;
    for (const bookmark_node_t& node : flatItems) {
        CPDF_Dictionary* dict = node.dict;
        for (const char* key : {"Parent", "Prev", "First", "Last", "Next"})
            dict->RemoveAt(key);
        dict->SetAtReference("Parent", doc, valid(node.parent) ? flatItems[node.parent].dict : outline);
        if (valid(node.prev))
            dict->SetAtReference("Prev", doc, flatItems[node.prev].dict);
        if (valid(node.first))
            dict->SetAtReference("First", doc, flatItems[node.first].dict);
        if (valid(node.last))
            dict->SetAtReference("Last", doc, flatItems[node.last].dict);
        if (valid(node.next))
            dict->SetAtReference("Next", doc, flatItems[node.next].dict);
    }
    for (int i = 0; i < n; ++i)
        if (flatItems[i].parent < 0)
            lastTopLevel = i;
    outline->SetAtName("Type", "Outlines");
    outline->SetAtReference("First", doc, flatItems[0].dict);
    outline->SetAtReference("Last", doc, flatItems[lastTopLevel].dict);
    outline->SetAtInteger("Count", n);
    catalog->SetAtReference("Outlines", doc, outline);
    // The items remember their dictionaries, so the next write reuses them.
    int index = 0;
    for (QTreeWidgetItemIterator it(this); *it && index < n; ++it, ++index) {
        PDFBookmark record = Record(*it);
        record.outlineObjNum = flatItems[index].objNum;
        (*it)->setData(0, Qt::UserRole, QVariant::fromValue(record));
    }
}

void QBookmarksTree::AppendOutline(CPDF_Document* source, OutlineTransfer* transfer, QTreeWidgetItem* anchor) {
    lastTopLevelItem = nullptr;
    if (!OutlineTransfer::CollectItems(transfer, source))
        return;
    lastCopiedTopLevelItem = nullptr;
    itemCounter = 0;
    CopyOutlineItems(source, nullptr, nullptr, transfer, anchor);
    emit ItemChanged();
}

void QBookmarksTree::CopyOutlineItems(CPDF_Document* source, CPDF_Dictionary* parentDict, QTreeWidgetItem* ref,
                                      OutlineTransfer* transfer, QTreeWidgetItem* anchor) {
    WalkChildren(source, parentDict, ref, itemCounter,
                 [&](CPDF_Dictionary* child, QTreeWidgetItem* frameRef, bool first) -> QTreeWidgetItem* {
                     PDFBookmark record;
                     bool container = false;
                     if (!OutlineTransfer::TransferItem(child, transfer, record, source, container, document))
                         return nullptr;
                     QTreeWidgetItem* item = AddItem(first, record, frameRef, anchor);
                     if (!item->parent())
                         lastCopiedTopLevelItem = item;
                     return item;
                 });
}

QTreeWidgetItem* QBookmarksTree::AddPageBookmark(int pageIndex, const QString& title, QTreeWidgetItem* anchor,
                                                 CPDF_Document* doc) {
    PDFBookmark record;
    record.title = title;
    CPDF_Dictionary* page = pageIndex >= 0 && pageIndex < doc->GetPageCount() ? doc->GetPage(pageIndex) : nullptr;
    record.page = page ? static_cast<int>(page->GetObjNum()) : 0;
    PDFActionList actions(0, nullptr, nullptr, doc);
    actions.SetGoToDestination(Destination(record), true);
    actions.Save();
    CPDF_Dictionary* first = actions.GetAction(0);
    record.actionObjNum = first ? static_cast<int>(first->GetObjNum()) : 0;
    QTreeWidgetItem* item = InsertItemAfter(record, anchor);
    emit itemsChanged();
    return item;
}

bool QBookmarksTree::CopyOutlineToExtractedFile(CPDF_Document* target, CPDF_Document* source, const QString& path,
                                                const QString& rangeText, bool addFileBookmark, bool copyBookmarks) {
    if (!addFileBookmark && !copyBookmarks)
        return true;
    PDFFileWriter writer;
    if (!writer.Open(path))
        return false;
    QBookmarksTree hidden(nullptr);
    hidden.document = target;
    if (addFileBookmark)
        hidden.AddPageBookmark(0, QFileInfo(path).baseName(), nullptr, target);
    if (copyBookmarks) {
        OutlineTransfer transfer(ParsePageRange(rangeText));
        hidden.AppendOutline(source, &transfer, nullptr);
    }
    RemovePageObjNumMarks(target);
    hidden.SaveToDocument(target);
    writer.SetGuard(std::make_shared<CPDF_OutputCheck>(target, CPDF_OutputCheck::kSameContent), CFX_ByteString());
    const bool ok = SaveDocumentCopy(target, &writer, 0, 0, false);
    return writer.Finish(ok) && ok;
}
