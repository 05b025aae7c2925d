/*
 * Interprets destination arrays: element 0 is the page, element 1 the mode name, and the
 * parameters follow. The constructor reduces the accepted forms of a destination to one borrowed
 * array, or to null if that fails. The getters read the array afresh on each call, using the
 * kModes table to interpret the mode.
 */
#include "engine/doc/cpdf_dest.h"

#include "engine/doc/cpdf_nametree.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {
struct ModeInfo {
    const char* name;
    int mode;
    int params;
    // Counted from the first parameter, not from the start of the array. FitR takes left, bottom,
    // right and top, so its top is 3; XYZ takes left, top and zoom, so its top is 1.
    int topParam;  // index of the "top" parameter, -1 when none
};
const ModeInfo kModes[] = {
    {"XYZ", CPDF_Dest::XYZ, 3, 1},     {"Fit", CPDF_Dest::Fit, 0, -1},     {"FitH", CPDF_Dest::FitH, 1, 0},
    {"FitV", CPDF_Dest::FitV, 1, -1},  {"FitR", CPDF_Dest::FitR, 4, 3},    {"FitB", CPDF_Dest::FitB, 0, -1},
    {"FitBH", CPDF_Dest::FitBH, 1, 0}, {"FitBV", CPDF_Dest::FitBV, 1, -1},
};

const ModeInfo* FindMode(const CFX_ByteString& name) {
    for (const ModeInfo& info : kModes) {
        if (name == info.name)
            return &info;
    }
    return nullptr;
}
}  // namespace

// References are resolved first, so the type tests see the real object. Any other kind of object
// leaves m_pArray null, and IsValid is then false.
CPDF_Dest::CPDF_Dest(CPDF_Document* doc, CPDF_Object* obj) {
    obj = obj ? obj->GetDirect() : nullptr;
    if (!obj)
        return;
    if (obj->IsArray())
        m_pArray = obj->AsArray();
    else if (obj->IsString() || obj->IsName())
        m_pArray = CPDF_NameTree::LookupNamedDest(doc, obj->GetString());
    else if (obj->IsDictionary())  // a named-destination value of the dictionary form
        m_pArray = obj->AsDictionary()->GetArrayBy("D");
}

int CPDF_Dest::GetPageIndex(CPDF_Document* doc) const {
    if (!m_pArray || m_pArray->GetCount() == 0)
        return -1;
    CPDF_Object* page = m_pArray->GetElementValue(0);
    if (!page)
        return -1;
    // A page number is zero-based and returned without comparing it to the page count: [3 /Fit]
    // gives 3 even in a shorter document. This path works without a document.
    if (page->IsNumber()) {
        int index = page->GetInteger();
        return index >= 0 ? index : -1;
    }
    if (!page->IsDictionary() || !doc)
        return -1;
    // An indirect page is looked up by its object number. A direct dictionary has number 0 and can
    // only be recognised by comparing pointers with each page in turn.
    if (page->GetObjNum() != 0)
        return doc->GetPageIndex(page->GetObjNum());
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        if (doc->GetPage(i) == page)
            return i;
    }
    return -1;
}

FX_DWORD CPDF_Dest::GetPageObjNum() const {
    if (!m_pArray || m_pArray->GetCount() == 0)
        return 0;
    CPDF_Object* page = m_pArray->GetElementValue(0);
    return page && page->IsDictionary() ? page->GetObjNum() : 0;
}

CFX_ByteString CPDF_Dest::GetModeName() const {
    if (!m_pArray || m_pArray->GetCount() < 2)
        return CFX_ByteString();
    CPDF_Object* mode = m_pArray->GetElementValue(1);
    return mode && mode->IsName() ? mode->GetString() : CFX_ByteString();
}

int CPDF_Dest::GetZoomMode() const {
    if (!m_pArray)
        return -1;
    // An array without a mode, such as one holding just the page, has an empty mode name and so
    // counts as Fit.
    const ModeInfo* info = FindMode(GetModeName());
    return info ? info->mode : Fit;
}

int CPDF_Dest::GetParamCount() const {
    const ModeInfo* info = FindMode(GetModeName());
    return info ? info->params : 0;
}

// For [page /XYZ 100 null 2], index 0 gives 100, index 1 gives -1 and index 2 gives 2. The -1 lets
// a caller tell an unset top from a real 0. Without an array the mode is unknown too, so the
// result is 0.
float CPDF_Dest::GetParam(int index) const {
    const ModeInfo* info = FindMode(GetModeName());
    bool isTop = info && info->topParam == index;
    if (!m_pArray || index < 0)
        return isTop ? -1.0f : 0.0f;
    // Skips the page and the mode name, which occupy elements 0 and 1.
    CPDF_Object* value = m_pArray->GetElementValue(index + 2);
    if (!value || !value->IsNumber())
        return isTop ? -1.0f : 0.0f;
    return value->GetNumber();
}
