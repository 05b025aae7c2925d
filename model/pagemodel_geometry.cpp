// One page of the document model: its boxes, kept in the page dictionary and read as the engine
// reads them.
#include <cmath>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/pagemodel.h"

namespace {

// A box of four numbers, inherited where the page has none, normalised; false without one.
bool InheritedPageBox(CPDF_Dictionary* dict, const char* key, CFX_FloatRect* box) {
    CPDF_Object* object = dict ? CPDF_Document::GetInheritedAttribute(dict, key) : nullptr;
    const CPDF_Array* array = object ? object->AsArray() : nullptr;
    if (!array || array->GetCount() < 4)
        return false;
    *box = array->GetRect();
    box->Normalize();
    return true;
}

bool IsUsableBox(const CFX_FloatRect& box) {
    return std::isfinite(box.left) && std::isfinite(box.right) && std::isfinite(box.bottom) &&
           std::isfinite(box.top) && !box.IsEmpty();
}

}  // namespace

CFX_FloatRect PageModel::MediaBox() const {
    CFX_FloatRect media;
    if (!InheritedPageBox(dict_, "MediaBox", &media) || media.IsEmpty())
        media = CFX_FloatRect(0, 0, 612, 792);
    return media;
}

CFX_FloatRect PageModel::CropBox() const {
    const CFX_FloatRect media = MediaBox();
    CFX_FloatRect crop;
    if (!InheritedPageBox(dict_, "CropBox", &crop))
        return media;
    crop.Intersect(media);
    return crop.IsEmpty() ? media : crop;
}

bool PageModel::SetBoxes(const CFX_FloatRect& mediaBox, const CFX_FloatRect& cropBox) {
    CFX_FloatRect media = mediaBox, crop = cropBox;
    media.Normalize();
    crop.Normalize();
    if (!dict_ || !IsUsableBox(media) || !IsUsableBox(crop))
        return false;
    dict_->SetAtRect("MediaBox", media);
    dict_->SetAtRect("CropBox", crop);
    Note(BoxesChanged);
    return true;
}
