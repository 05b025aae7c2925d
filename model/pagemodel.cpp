// One page of the document model: its rotation and boxes, kept in the page dictionary.
#include "model/pagemodel.h"

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"

namespace {

// A box of the page as the engine reads it: four numbers, normalized; empty otherwise.
CFX_FloatRect InheritedBox(CPDF_Dictionary* dict, const char* key) {
    CPDF_Object* box = dict ? CPDF_Document::GetInheritedAttribute(dict, key) : nullptr;
    const CPDF_Array* array = box ? box->AsArray() : nullptr;
    if (!array || array->GetCount() < 4)
        return CFX_FloatRect();
    CFX_FloatRect rect = array->GetRect();
    rect.Normalize();
    return rect;
}

}  // namespace

PageModel::PageModel(DocumentModel& document, CPDF_Dictionary* dict) : document_(document), dict_(dict) {}

int PageModel::Index() const {
    CPDF_Document* document = document_.Document();
    for (int i = 0, n = document ? document->GetPageCount() : 0; i < n; ++i)
        if (document->GetPage(i) == dict_)
            return i;
    return -1;
}

int PageModel::Rotation() const {
    CPDF_Object* rotate = dict_ ? CPDF_Document::GetInheritedAttribute(dict_, "Rotate") : nullptr;
    const int quarter = rotate ? rotate->GetInteger() / 90 % 4 : 0;
    return quarter < 0 ? quarter + 4 : quarter;
}

bool PageModel::Rotate(int value, bool relative) {
    if (!dict_)
        return false;
    int quarter = relative ? Rotation() + value : value;
    quarter = ((quarter % 4) + 4) % 4;
    dict_->SetAtInteger("Rotate", quarter * 90);
    Note(RotationChanged);
    return true;
}

CFX_FloatRect PageModel::MediaBox() const {
    CFX_FloatRect media = InheritedBox(dict_, "MediaBox");
    return media.IsEmpty() ? CFX_FloatRect(0, 0, 612, 792) : media;
}

CFX_FloatRect PageModel::CropBox() const {
    const CFX_FloatRect media = MediaBox();
    CFX_FloatRect crop = InheritedBox(dict_, "CropBox");
    crop.Intersect(media);
    return crop.IsEmpty() ? media : crop;
}

bool PageModel::SetBoxes(const CFX_FloatRect& mediaBox, const CFX_FloatRect& cropBox) {
    if (!dict_)
        return false;
    dict_->SetAtRect("MediaBox", mediaBox);
    dict_->SetAtRect("CropBox", cropBox);
    Note(BoxesChanged);
    return true;
}

void PageModel::Note(Changes what) {
    changes_ |= what;
    // The model's own engine pages measure the page again (those not loaded read it when they load).
    if (EnginePageSet* pages = document_.MadeEnginePages())
        pages->PageGeometryChanged(dict_);
    emit changed(what);
}
