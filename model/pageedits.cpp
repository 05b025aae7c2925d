/*
 * Edits a page through its dictionary: annotations are added to or removed from its Annots array
 * together with their objects in the document, and the Rotate entry is rewritten. Each edit that
 * succeeds ends by clearing the page's render cache, so that the change shows.
 */
#include "model/pageedits.h"

#include <QList>

#include <memory>

#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/docutil/docutil.h"

CPDF_Array* ArrayOrNew(CPDF_Dictionary* dict, const CFX_ByteString& key) {
    if (CPDF_Array* found = dict->GetArrayBy(key))
        return found;
    auto created = std::make_unique<CPDF_Array>();
    CPDF_Array* raw = created.get();
    // Ownership passes to the dictionary, so the pointer was taken beforehand.
    dict->SetAt(key, std::move(created));
    return raw;
}

bool ImportAnnotationToPage(CPDF_Page* page, CPDF_Document* document, CPDF_Dictionary* annot) {
    CPDF_Dictionary* pageDict = page ? page->GetFormDict() : nullptr;
    if (!annot || !document || !pageDict)
        return false;
    std::unique_ptr<CPDF_Dictionary> copy = annot->CloneDictionary();
    // Dropped before the import below, so that the popup is not brought along through this
    // reference.
    copy->RemoveAt("Popup");
    CPDF_Dictionary* raw = copy.get();
    const FX_DWORD num = document->AddIndirectObject(std::move(copy));
    // Everything the comment refers to comes along into this document.
    ImportObjectTree(raw, document);
    // Ties the copy to its new page, replacing the page entry cloned from the source.
    raw->SetAtReference("P", document, pageDict->GetObjNum());
    ArrayOrNew(pageDict, "Annots")->AddReference(document, num);
    page->ClearRenderCache();
    return true;
}

bool RemoveAnnotationFromPage(CPDF_Page* page, CPDF_Document* document, int objNum) {
    CPDF_Dictionary* pageDict = page ? page->GetFormDict() : nullptr;
    CPDF_Array* annots = pageDict ? pageDict->GetArrayBy("Annots") : nullptr;
    // Numbers of zero or less are refused, since an object without a number reports 0 and would
    // otherwise match.
    if (!annots || !document || objNum <= 0)
        return false;
    QList<FX_DWORD> gone;
    for (int i = annots->GetCount() - 1; i >= 0; --i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        if (!annot)
            continue;
        CPDF_Dictionary* parent = annot->GetDictBy("Parent");
        const bool match = int(annot->GetObjNum()) == objNum ||
                           (annot->GetNameBy("Subtype") == "Popup" && parent && int(parent->GetObjNum()) == objNum);
        if (!match)
            continue;
        if (annot->GetObjNum())
            gone.append(annot->GetObjNum());
        annots->RemoveAt(i);
    }
    if (gone.isEmpty())
        return false;
    // Deletion waits until the loop is done, because a popup is recognised through its Parent,
    // which must still resolve while the array is searched.
    for (FX_DWORD num : gone)
        document->DeleteIndirectObject(num);
    page->ClearRenderCache();
    return true;
}

bool RotateEnginePage(CPDF_Page* page, int value, bool relative) {
    if (!page || !page->GetPageDict())
        return false;
    int quarter = relative ? page->GetPageRotation() + value : value;
    // The remainder keeps its sign in C++, hence the added 4: a turn of -1 from 0 gives -1, then
    // 3, written as 270.
    quarter = ((quarter % 4) + 4) % 4;
    page->GetPageDict()->SetAtInteger("Rotate", quarter * 90);
    page->RecalcGeometry();
    page->ClearRenderCache();
    return true;
}
