/*
 * Implements the writing and the derived reads of the graphic states that page objects carry.
 * Setters go through GetModify, so a state shared with another object is copied before it changes,
 * while readers look at the shared data directly and fall back to a default when the holder is
 * null. Colour setters also refresh a cached RGB value, which has to follow every change of colour
 * or rendering intent. Mark and clip lists hold some dictionaries and text objects by pointer, so
 * copying a list does not copy what those pointers refer to.
 */
#include "engine/page/cpdf_graphicstates.h"

#include <algorithm>
#include <cmath>

#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_objects.h"

// ---- Colour state -----------------------------------------------------------------------------

void CPDF_ColorStateData::SetDefault() {
    m_FillColor.SetColorSpace(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY));
    m_StrokeColor.SetColorSpace(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY));
    // 0 is the cached form of black. The values are written directly, without ComputeRGB, and the
    // rendering intent is left as it was.
    m_FillRGB = 0;
    m_StrokeRGB = 0;
}

namespace {

// Gives the colour as 0x00RRGGBB, or 0xFFFFFFFF when GetRGB fails. The two cannot be confused
// because a converted colour has a zero top byte: white is 0x00FFFFFF.
uint32_t ComputeRGB(const CPDF_Color& colour, int intent) {
    if (colour.IsPattern() && colour.GetPattern()) {
        // Uncoloured tiling patterns carry a colour; other patterns have none of their own.
        int r, g, b;
        if (colour.GetRGB(r, g, b, intent))
            return FX_ArgbFromRGB(r, g, b, 0);
        return 0xFFFFFFFF;
    }
    int r, g, b;
    if (!colour.GetRGB(r, g, b, intent))
        return 0xFFFFFFFF;
    return FX_ArgbFromRGB(r, g, b, 0);
}

}  // namespace

// A null `cs` keeps the current colour space, with DeviceGray as the fallback if none was set, so
// a caller can change the components alone. Null `values` skips SetValue. The RGB cache is
// computed last because it depends on both the space and the values.
void CPDF_ColorState::SetFillColor(std::shared_ptr<CPDF_ColorSpace> cs, const float* values, int n) {
    CPDF_ColorStateData* d = GetModify();
    if (cs)
        d->m_FillColor.SetColorSpace(std::move(cs));
    else if (d->m_FillColor.IsNull())
        d->m_FillColor.SetColorSpace(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY));
    if (values)
        d->m_FillColor.SetValue(values, n);
    d->m_FillRGB = ComputeRGB(d->m_FillColor, d->m_RenderIntent);
}

void CPDF_ColorState::SetStrokeColor(std::shared_ptr<CPDF_ColorSpace> cs, const float* values, int n) {
    CPDF_ColorStateData* d = GetModify();
    if (cs)
        d->m_StrokeColor.SetColorSpace(std::move(cs));
    else if (d->m_StrokeColor.IsNull())
        d->m_StrokeColor.SetColorSpace(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY));
    if (values)
        d->m_StrokeColor.SetValue(values, n);
    d->m_StrokeRGB = ComputeRGB(d->m_StrokeColor, d->m_RenderIntent);
}

// Switches to the Pattern space only if the colour is not in it already, and does so before
// SetValue so that the pattern lands in a pattern colour. `values` are the components that go with
// an uncoloured tiling pattern.
void CPDF_ColorState::SetFillPattern(std::shared_ptr<CPDF_Pattern> pattern, const float* values, int n) {
    CPDF_ColorStateData* d = GetModify();
    if (!d->m_FillColor.IsPattern())
        d->m_FillColor.SetColorSpace(CPDF_ColorSpace::GetStockCS(PDFCS_PATTERN));
    d->m_FillColor.SetValue(std::move(pattern), values, n);
    d->m_FillRGB = ComputeRGB(d->m_FillColor, d->m_RenderIntent);
}

void CPDF_ColorState::SetStrokePattern(std::shared_ptr<CPDF_Pattern> pattern, const float* values, int n) {
    CPDF_ColorStateData* d = GetModify();
    if (!d->m_StrokeColor.IsPattern())
        d->m_StrokeColor.SetColorSpace(CPDF_ColorSpace::GetStockCS(PDFCS_PATTERN));
    d->m_StrokeColor.SetValue(std::move(pattern), values, n);
    d->m_StrokeRGB = ComputeRGB(d->m_StrokeColor, d->m_RenderIntent);
}

// A null state stays null here, since GetModify would otherwise create one just to cache defaults.
void CPDF_ColorState::UpdateRGB() {
    if (!m_p)
        return;
    CPDF_ColorStateData* d = GetModify();
    d->m_FillRGB = ComputeRGB(d->m_FillColor, d->m_RenderIntent);
    d->m_StrokeRGB = ComputeRGB(d->m_StrokeColor, d->m_RenderIntent);
}

void CPDF_ColorState::SetRenderIntent(int intent) {
    // Returning early for an unchanged intent avoids copying shared data and converting both
    // colours again.
    if (!m_p || m_p->m_RenderIntent == intent)
        return;
    // The intent must be stored first, because UpdateRGB reads it from the data. Its own GetModify
    // then finds the data already private and makes no second copy.
    GetModify()->m_RenderIntent = intent;
    UpdateRGB();
}

// ---- General state ----------------------------------------------------------------------------

int GetBlendTypeFromName(const CFX_ByteString& name) {
    static const struct {
        const char* name;
        int type;
    } kModes[] = {
        {"Normal", FXDIB_BLEND_NORMAL},         {"Compatible", FXDIB_BLEND_NORMAL},
        {"Multiply", FXDIB_BLEND_MULTIPLY},     {"Screen", FXDIB_BLEND_SCREEN},
        {"Overlay", FXDIB_BLEND_OVERLAY},       {"Darken", FXDIB_BLEND_DARKEN},
        {"Lighten", FXDIB_BLEND_LIGHTEN},       {"ColorDodge", FXDIB_BLEND_COLORDODGE},
        {"ColorBurn", FXDIB_BLEND_COLORBURN},   {"HardLight", FXDIB_BLEND_HARDLIGHT},
        {"SoftLight", FXDIB_BLEND_SOFTLIGHT},   {"Difference", FXDIB_BLEND_DIFFERENCE},
        {"Exclusion", FXDIB_BLEND_EXCLUSION},   {"Hue", FXDIB_BLEND_HUE},
        {"Saturation", FXDIB_BLEND_SATURATION}, {"Color", FXDIB_BLEND_COLOR},
        {"Luminosity", FXDIB_BLEND_LUMINOSITY},
    };
    for (const auto& m : kModes)
        if (name == m.name)
            return m.type;
    return FXDIB_BLEND_NORMAL;
}

void CPDF_GeneralState::SetRenderIntent(const CFX_ByteString& name) {
    GetModify()->m_RenderIntent = PDF_RenderIntentFromName(name);
}

// ---- Text state -------------------------------------------------------------------------------

void CPDF_TextState::SetFont(CPDF_Font* font) {
    GetModify()->m_pFont = font;
}

float CPDF_TextState::GetFontSizeV() const {
    if (!m_p)
        return 1;
    const float* m = m_p->m_Matrix;
    // The absolute value keeps the result positive for a negative font size: with the identity
    // matrix, size -12 gives 12.
    return std::fabs(std::sqrt(m[1] * m[1] + m[3] * m[3]) * m_p->m_FontSize);
}

float CPDF_TextState::GetFontSizeH() const {
    if (!m_p)
        return 1;
    const float* m = m_p->m_Matrix;
    return std::fabs(std::sqrt(m[0] * m[0] + m[2] * m[2]) * m_p->m_FontSize);
}

float CPDF_TextState::GetBaselineAngle() const {
    return m_p ? std::atan2(m_p->m_Matrix[2], m_p->m_Matrix[0]) : 0;
}

float CPDF_TextState::GetShearAngle() const {
    if (!m_p)
        return 0;
    const float* m = m_p->m_Matrix;
    return GetBaselineAngle() + std::atan2(m[1], m[3]);
}

// ---- Content marks ----------------------------------------------------------------------------

CPDF_Dictionary* CPDF_ContentMarkItem::GetParam() const {
    switch (m_ParamType) {
        case PropertiesDict:
            return m_pPropertiesDict;
        case DirectDict:
            return m_pDirectDict.get();
        default:
            return nullptr;
    }
}

// The dictionary is not owned, so it must outlive this item and its copies. The inline dictionary
// is released so that only the member chosen by m_ParamType is set.
void CPDF_ContentMarkItem::SetPropertiesDict(CPDF_Dictionary* dict, const CFX_ByteString& resourceName) {
    m_ParamType = PropertiesDict;
    m_pPropertiesDict = dict;
    m_pDirectDict.reset();
    m_PropertyName = resourceName;
}

void CPDF_ContentMarkItem::SetDirectDict(std::unique_ptr<CPDF_Dictionary> dict) {
    m_ParamType = DirectDict;
    // Copies of this item share the dictionary through the shared_ptr, even after GetModify has
    // copied the mark list, so a change made through GetParam shows in all of them.
    m_pDirectDict = std::move(dict);
    m_pPropertiesDict = nullptr;
    m_PropertyName.Empty();
}

// Searches from the oldest mark to the newest and returns the first numeric MCID. An MCID that is
// not a number is passed over, and -1 means none was found.
int CPDF_ContentMarkData::GetMCID() const {
    for (const auto& item : m_Marks) {
        CPDF_Dictionary* param = item.GetParam();
        if (param && param->KeyExist("MCID")) {
            CPDF_Object* mcid = param->GetElementValue("MCID");
            if (mcid && mcid->IsNumber())
                return mcid->GetInteger();
        }
    }
    return -1;
}

bool CPDF_ContentMark::HasMark(const CFX_ByteString& name) const {
    if (!m_p)
        return false;
    for (const auto& item : m_p->m_Marks)
        if (item.GetName() == name)
            return true;
    return false;
}

// True means the mark exists, not that it has a dictionary: a mark without a parameter gives true
// with `dict` null. With duplicate names the oldest one wins.
bool CPDF_ContentMark::LookupMark(const CFX_ByteString& name, CPDF_Dictionary*& dict) const {
    dict = nullptr;
    if (!m_p)
        return false;
    for (const auto& item : m_p->m_Marks) {
        if (item.GetName() == name) {
            dict = item.GetParam();
            return true;
        }
    }
    return false;
}

void CPDF_ContentMark::AddMark(const CFX_ByteString& name, CPDF_Dictionary* dict, bool bDirect) {
    CPDF_ContentMarkItem item;
    item.SetName(name);
    // With no dictionary the item keeps the parameter type None, and GetParam returns null for it.
    if (dict) {
        if (bDirect)
            item.SetDirectDict(dict->CloneDictionary());
        else
            item.SetPropertiesDict(dict);
    }
    GetModify()->m_Marks.push_back(std::move(item));
}

void CPDF_ContentMark::DeleteLastMark() {
    if (!m_p || m_p->m_Marks.empty())
        return;
    GetModify()->m_Marks.pop_back();
    // An emptied list goes back to a null holder. Holders compare by pointer, so this makes the
    // object equal to others that have no marks.
    if (m_p->m_Marks.empty())
        SetNull();
}

CPDF_Dictionary* CPDF_ContentMark::FindOC() const {
    CPDF_Dictionary* dict = nullptr;
    LookupMark("OC", dict);
    return dict;
}

void CPDF_ContentMark::RemoveAllOC() {
    // Checking first avoids a private copy of a shared list when there is nothing to remove.
    if (!HasMark("OC"))
        return;
    auto& marks = GetModify()->m_Marks;
    marks.erase(std::remove_if(marks.begin(), marks.end(),
                               [](const CPDF_ContentMarkItem& item) { return item.GetName() == "OC"; }),
                marks.end());
    // SetNull frees the list that `marks` refers to, so it has to be the last use.
    if (marks.empty())
        SetNull();
}

void CPDF_ContentMark::AddOC(CPDF_Dictionary* dict) {
    CPDF_ContentMarkItem item;
    item.SetName("OC");
    item.SetPropertiesDict(dict);
    GetModify()->m_Marks.push_back(std::move(item));
}

// ---- Clip path --------------------------------------------------------------------------------

void CPDF_ClipPath::AppendPath(const CFX_PathData& path, int fillType, bool autoMerge) {
    CPDF_ClipPathData* d = GetModify();
    CFX_FloatRect newRect;
    if (autoMerge && !d->m_PathList.empty() && path.IsRect(nullptr, &newRect)) {
        // The containment tests below need left <= right and bottom <= top, so both rectangles are
        // normalised first.
        newRect.Normalize();
        auto& last = d->m_PathList.back();
        CFX_FloatRect oldRect;
        if (last.first.IsRect(nullptr, &oldRect)) {
            oldRect.Normalize();
            if (newRect.left >= oldRect.left && newRect.right <= oldRect.right &&
                newRect.bottom >= oldRect.bottom && newRect.top <= oldRect.top) {
                last = std::make_pair(path, fillType);  // the inner rectangle is the whole clip
                return;
            }
            if (oldRect.left >= newRect.left && oldRect.right <= newRect.right &&
                oldRect.bottom >= newRect.bottom && oldRect.top <= newRect.top)
                return;  // the new rectangle clips nothing more
        }
    }
    d->m_PathList.emplace_back(path, fillType);
}

// The closing null is added even for an empty `texts`, and GetTextCount counts it, so code that
// walks the list must expect null entries.
void CPDF_ClipPath::AppendTexts(std::vector<std::shared_ptr<CPDF_TextObject>> texts) {
    CPDF_ClipPathData* d = GetModify();
    for (auto& t : texts)
        d->m_TextList.push_back(std::move(t));
    // A null entry ends a group of clip texts (one BT/ET block).
    d->m_TextList.push_back(nullptr);
}

void CPDF_ClipPath::Transform(const CFX_Matrix& matrix) {
    if (!m_p)
        return;
    CPDF_ClipPathData* d = GetModify();
    for (auto& p : d->m_PathList)
        p.first.Transform(&matrix);
    // GetModify copies the list but not the text objects, which other clip paths may still share.
    // Each is therefore cloned and the clone transformed; changing it in place would move the text
    // in those clips too. Null group ends keep their positions.
    for (auto& t : d->m_TextList) {
        if (!t)
            continue;
        auto copy = std::shared_ptr<CPDF_TextObject>(static_cast<CPDF_TextObject*>(t->Clone().release()));
        copy->Transform(matrix);
        t = copy;
    }
}

// Path boxes are intersected, text boxes are united, and the two results are then intersected.
// Paths of 0..100 and 50..150 leave 50..100, and texts spanning 60..200 narrow that to 60..100. A
// null state gives a default rectangle, as does a lone path without points, so the box alone does
// not tell "no clip" from an empty one.
CFX_FloatRect CPDF_ClipPath::GetClipBox() const {
    CFX_FloatRect box;
    bool started = false;
    if (!m_p)
        return box;
    for (const auto& p : m_p->m_PathList) {
        CFX_FloatRect r = p.first.GetBoundingBox();
        if (p.first.GetPointCount() == 0)
            r = CFX_FloatRect();
        // `started` marks the first path, whose box must be taken as it is: intersecting with the
        // default rectangle would lose it.
        if (!started) {
            box = r;
            started = true;
        } else {
            box.Intersect(r);
        }
    }
    CFX_FloatRect textBox;
    bool haveText = false;
    for (const auto& t : m_p->m_TextList) {
        if (!t)
            continue;
        CFX_FloatRect r = t->GetBBox();
        if (!haveText)
            textBox = r;
        else
            textBox.Union(r);
        haveText = true;
    }
    if (haveText) {
        if (!started)
            box = textBox;
        else
            box.Intersect(textBox);
    }
    return box;
}
