/*
 * Deletes replaced images and their masks, judging each by one set of references gathered before
 * the first deletion.
 */
#include "model/replacedimages.h"

#include <set>
#include <unordered_set>

#include "engine/parser/cpdf_document.h"
#include "engine_ext/docutil/docutil.h"

void DeleteReplacedImages(CPDF_Document* document, const QList<QPair<int, int>>& replaced,
                          const std::function<bool(int objNum)>& heldElsewhere) {
    if (replaced.isEmpty() || !document)
        return;
    const std::unordered_set<FX_DWORD> referenced = CollectReferencedObjNums(document);
    std::set<int> gone;
    for (const QPair<int, int>& pair : replaced) {
        bool used = referenced.count(FX_DWORD(pair.first)) != 0;
        if (!used && pair.first > 0 && heldElsewhere)
            used = heldElsewhere(pair.first);
        // An image still in use keeps its mask too, so the whole pair is skipped.
        if (used)
            continue;
        for (int num : {pair.first, pair.second}) {
            // Pairs may share a mask; the insert into gone lets each number be deleted only once.
            if (num > 0 && !referenced.count(FX_DWORD(num)) && gone.insert(num).second)
                document->DeleteIndirectObject(FX_DWORD(num));
        }
    }
}
