// A page's media box, its crop box (limited to the media box) and its rotation in quarter
// turns, read from the page dictionary with inheritance.
#pragma once

#include <algorithm>

#include "engine/core/fx_coordinates.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

struct PageBoxes {
    // The defaults, 612 by 792 points (US Letter), stand when there is no page or no usable media
    // box.
    CFX_FloatRect media{0, 0, 612, 792};
    CFX_FloatRect crop{0, 0, 612, 792};
    int quarter = 0;
};

inline PageBoxes PageBoxesOf(const CPDF_Dictionary* page) {
    PageBoxes boxes;
    if (!page)
        return boxes;
    // Looks the key up with inheritance and follows a reference. With no array, or fewer than four
    // entries, it returns false and leaves *out untouched, which keeps the default or the media
    // box in place.
    auto rectOf = [page](const char* key, CFX_FloatRect* out) {
        CPDF_Object* value = CPDF_Document::GetInheritedAttribute(page, key);
        CPDF_Array* array = value && value->GetDirect() ? value->GetDirect()->AsArray() : nullptr;
        if (!array || array->GetCount() < 4)
            return false;
        *out = array->GetRect();
        out->Normalize();
        return true;
    };
    rectOf("MediaBox", &boxes.media);
    // Must come before the crop box is read, so that a page without one is cropped to its media
    // box.
    boxes.crop = boxes.media;
    if (rectOf("CropBox", &boxes.crop)) {
        boxes.crop.left = std::max(boxes.crop.left, boxes.media.left);
        boxes.crop.bottom = std::max(boxes.crop.bottom, boxes.media.bottom);
        boxes.crop.right = std::min(boxes.crop.right, boxes.media.right);
        boxes.crop.top = std::min(boxes.crop.top, boxes.media.top);
    }
    CPDF_Object* rotate = CPDF_Document::GetInheritedAttribute(page, "Rotate");
    const int degrees = rotate && rotate->GetDirect() ? rotate->GetDirect()->GetInteger() : 0;
    // The second modulo brings negative turns into 0 to 3: -90 gives -1, then 3, and 450 gives 5,
    // then 1. Degrees between quarter turns are cut towards zero.
    boxes.quarter = ((degrees / 90) % 4 + 4) % 4;
    return boxes;
}
