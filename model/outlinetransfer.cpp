/*
 * Finds which outline items of a source document lead to copied pages and rebuilds their jumps for
 * a target document. MarkPagesWithObjNum has to run before the pages are imported, and the marks
 * have to stay on the target's pages until the last TransferItem call, which finds a copy by its
 * mark. CollectItems and TransferItem share ItemPageIndex and the copied set, so both judge an
 * item the same way.
 */
#include "model/outlinetransfer.h"

#include <QSet>
#include <cmath>

#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_bookmark.h"
#include "engine/doc/cpdf_dest.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/pdfbookmark.h"

namespace {

const char kMark[] = "PageObjNum";

// The destination array of an outline item: its Dest, else the D of a GoTo or GoToR action.
CPDF_Array* ItemDestination(CPDF_Dictionary* item, CPDF_Document* doc) {
    // Dest takes precedence: when it is present the action is not looked at, even if Dest yields
    // no array.
    if (CPDF_Object* dest = item->GetElementValue("Dest"))
        return CPDF_Dest(doc, dest).GetArray();
    CPDF_Dictionary* action = item->GetDictBy("A");
    if (!action)
        return nullptr;
    const CFX_ByteString type = action->GetNameBy("S");
    if (type != "GoTo" && type != "GoToR")
        return nullptr;
    return CPDF_Dest(doc, action->GetElementValue("D")).GetArray();
}

// 0-based page index of an item's destination in the source; 0 without a usable destination,
// -1 for a page dictionary that is no page of the source.
int ItemPageIndex(CPDF_Dictionary* item, CPDF_Document* doc) {
    CPDF_Array* dest = ItemDestination(item, doc);
    CPDF_Object* first = dest && dest->GetCount() > 0 ? dest->GetElementValue(0) : nullptr;
    if (!first)
        return 0;
    // A numeric page is passed on without a range check; IsCopied later rejects an index that was
    // not copied.
    if (first->IsNumber())
        return static_cast<int>(first->GetNumber());
    if (first->IsDictionary())
        return first->GetObjNum() ? doc->GetPageIndex(first->GetObjNum()) : -1;
    return 0;
}

// Pre-order walk of an outline with a visited set: every item once, cycles end.
template <typename Visit>
void WalkOutline(CPDF_Document* doc, Visit visit) {
    CPDF_Dictionary* root = doc && doc->GetRoot() ? doc->GetRoot()->GetDictBy("Outlines") : nullptr;
    if (!root)
        return;
    QSet<const CPDF_Dictionary*> visited{root};
    QList<CPDF_Dictionary*> stack;
    if (CPDF_Dictionary* first = root->GetDictBy("First"))
        stack.append(first);
    while (!stack.isEmpty()) {
        CPDF_Dictionary* item = stack.takeLast();
        if (!item || visited.contains(item))
            continue;
        visited.insert(item);
        visit(item);
        // The stack is last in, first out, so Next is pushed before First to have children visited
        // ahead of siblings: A with child B and next C gives A, B, C.
        if (CPDF_Dictionary* next = item->GetDictBy("Next"))
            stack.append(next);
        if (CPDF_Dictionary* child = item->GetDictBy("First"))
            stack.append(child);
    }
}

}  // namespace

void RemovePageObjNumMarks(CPDF_Document* document) {
    if (!document)
        return;
    for (int i = 0; i < document->GetPageCount(); ++i)
        if (CPDF_Dictionary* page = document->GetPage(i))
            if (page->KeyExist(kMark))
                page->RemoveAt(kMark);
}

void MarkPagesWithObjNum(CPDF_Document* source, CPDF_Document* target) {
    // Old marks go first, because one left from an earlier transfer could equal an object number
    // of this source and match the wrong page. Clearing before marking also keeps the new marks if
    // both arguments are the same document.
    RemovePageObjNumMarks(target);
    if (!source)
        return;
    for (int i = 0; i < source->GetPageCount(); ++i)
        if (CPDF_Dictionary* page = source->GetPage(i))
            page->SetAtInteger(kMark, static_cast<int>(page->GetObjNum()));
}

// Stores 0-based indexes, since ItemPageIndex returns those: pages 3, 1, 3 give the order 2, 0 and
// the set {0, 2}.
OutlineTransfer::OutlineTransfer(const QList<int>& pages) {
    for (int page : pages) {
        if (!copied_.contains(page - 1)) {
            copied_.insert(page - 1);
            copiedOrder_.append(page - 1);
        }
    }
}

bool OutlineTransfer::CollectItems(OutlineTransfer* transfer, CPDF_Document* source) {
    bool any = false;
    WalkOutline(source, [&](CPDF_Dictionary* item) {
        if (transfer->IsCopied(ItemPageIndex(item, source)))
            any = true;
    });
    return any;
}

bool OutlineTransfer::TransferItem(CPDF_Dictionary* item, OutlineTransfer* transfer, PDFBookmark& record,
                                   CPDF_Document* source, bool& container, CPDF_Document* target) {
    container = false;
    if (!item || !transfer->IsCopied(ItemPageIndex(item, source)))
        return false;
    CPDF_Array* dest = ItemDestination(item, source);
    CPDF_Object* first = dest && dest->GetCount() > 0 ? dest->GetElementValue(0) : nullptr;
    // A page dictionary gives its object number directly; a page number or a missing destination
    // is resolved through the page index instead.
    FX_DWORD sourcePageObjNum = 0;
    if (first && first->IsDictionary())
        sourcePageObjNum = first->GetObjNum();
    else if (source->GetPage(ItemPageIndex(item, source)))
        sourcePageObjNum = source->GetPage(ItemPageIndex(item, source))->GetObjNum();
    CPDF_Dictionary* targetPage = nullptr;
    // The first match wins, so an entry for a page copied twice leads to the earlier copy.
    // Requiring the key keeps an unmarked page from matching object number 0.
    for (int i = 0; i < target->GetPageCount() && !targetPage; ++i) {
        CPDF_Dictionary* page = target->GetPage(i);
        if (page && page->KeyExist(kMark) && FX_DWORD(page->GetIntegerBy(kMark)) == sourcePageObjNum)
            targetPage = page;
    }
    CPDF_Bookmark bookmark(item);
    record.title = bookmark.GetTitle().ToQString();
    if (CPDF_Array* colour = item->GetArrayBy("C")) {
        // Components from 0 to 1 become 0 to 255 with rounding: 0.5 gives 127.5 and is stored as
        // 128.
        record.red = static_cast<int>(std::lround(colour->GetNumberAt(0) * 255));
        record.green = static_cast<int>(std::lround(colour->GetNumberAt(1) * 255));
        record.blue = static_cast<int>(std::lround(colour->GetNumberAt(2) * 255));
    }
    record.style = item->GetIntegerBy("F", 0);
    // WriteOutline links an action only for a number above 0, so -1 leaves the entry without one.
    record.actionObjNum = -1;
    if (targetPage) {
        auto action = std::make_unique<CPDF_Dictionary>();
        action->SetAtName("Type", "Action");
        action->SetAtName("S", "GoTo");
        auto array = std::make_unique<CPDF_Array>();
        array->AddReference(target, targetPage->GetObjNum());
        if (dest) {
            // Element 0 was the source page and is replaced by the reference above; the rest is
            // cloned, as the source keeps its own objects. [page XYZ 0 700 1] becomes [copy XYZ 0
            // 700 1].
            for (int i = 1; i < dest->GetCount(); ++i)
                if (CPDF_Object* value = dest->GetElementValue(i))
                    array->Add(value->Clone());
        } else {
            array->AddName("Fit");
        }
        action->SetAt("D", std::move(array));
        record.actionObjNum = static_cast<int>(target->AddIndirectObject(std::move(action)));
    }
    return true;
}
