/*
 * Reads and replaces the OpenAction entry of a document's catalog. One reader reduces the entry to
 * a destination, the other hands out the whole action dictionary. The writer stores a bare array,
 * so after it runs the first reader returns that array and the second returns null.
 */
#include "engine_ext/doc/openaction.h"
#include <memory>


#include "engine/doc/cpdf_dest.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

CPDF_Object* GetOpenAction(CPDF_Document* doc) {
    CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    if (!root)
        return nullptr;
    CPDF_Object* open = root->GetDirectObjectBy("OpenAction");
    if (!open)
        return nullptr;
    if (open->IsArray())
        return open;
    CPDF_Dictionary* action = open->AsDictionary();
    if (!action)
        return nullptr;
    const CFX_ByteString kind = action->GetNameBy("S");
    if (kind != "GoTo" && kind != "GoToR")
        return nullptr;
    CPDF_Object* dest = action->GetDirectObjectBy("D");
    if (!dest)
        return nullptr;
    if (dest->IsArray())
        return dest;
    // A named destination is looked up in this document, and the array found stands in for the
    // name.
    if (dest->IsName() || dest->IsString())
        return CPDF_Dest(doc, dest).GetArray();
    return nullptr;
}

CPDF_Dictionary* GetOpenActionDict(CPDF_Document* doc) {
    CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    if (!root)
        return nullptr;
    CPDF_Object* open = root->GetDirectObjectBy("OpenAction");
    return open && open->IsDictionary() ? open->AsDictionary() : nullptr;
}

bool WriteOpenDestination(CPDF_Document* doc, int pageIndex, int fitMode, int top, float zoom) {
    CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    // The destination points at the page by reference, so a page without an object number cannot
    // be a target.
    CPDF_Dictionary* page = root ? doc->GetPage(pageIndex) : nullptr;
    if (!page || !page->GetObjNum())
        return false;
    auto dest = std::make_unique<CPDF_Array>();
    dest->AddReference(doc, page->GetObjNum());
    switch (fitMode) {
    case 1:
        dest->AddName("Fit");
        break;
    case 2:
        dest->AddName("FitH");
        dest->AddInteger(top);
        break;
    case 3:
        dest->AddName("FitV");
        dest->AddInteger(0);
        break;
    case 6:
        dest->AddName("FitBH");
        dest->AddInteger(top);
        break;
    // Left is fixed at 0: top 700 and zoom 1.5 give [page /XYZ 0 700 1.5].
    default:
        dest->AddName("XYZ");
        dest->AddInteger(0);
        dest->AddInteger(top);
        dest->AddNumber(zoom);
        break;
    }
    root->SetAt("OpenAction", std::move(dest));
    return true;
}
