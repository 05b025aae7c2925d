// The graphic states page objects carry: clip path, colour state, general state (ExtGState),
// text state and content marks. Each is shared between objects until one of them writes to it
// (GetModify makes a private copy first).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"
#include "engine/core/fx_string.h"
#include "engine/page/cpdf_colorspace.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_FontWidths;
class CPDF_Font;
class CPDF_Object;
class CPDF_TextObject;

// Copy-on-write holder: null until New(), shared by copies, made private by GetModify().
template <class T>
class CFX_CountRef {
public:
    bool IsNull() const { return !m_p; }
    void SetNull() { m_p.reset(); }
    T* New() {
        m_p = std::make_shared<T>();
        return m_p.get();
    }
    const T* GetObject() const { return m_p.get(); }
    T* GetModify() {
        if (!m_p)
            return New();
        if (m_p.use_count() > 1)
            m_p = std::make_shared<T>(*m_p);
        return m_p.get();
    }
    const T* operator->() const { return m_p.get(); }
    bool operator==(const CFX_CountRef& o) const { return m_p == o.m_p; }
    bool operator!=(const CFX_CountRef& o) const { return m_p != o.m_p; }

protected:
    std::shared_ptr<T> m_p;
};

// ---- Graph state ------------------------------------------------------------------------------

class CPDF_GraphState : public CFX_CountRef<CFX_GraphStateData> {};

// ---- Colour state -----------------------------------------------------------------------------

struct CPDF_ColorStateData {
    CPDF_Color m_FillColor;
    CPDF_Color m_StrokeColor;
    // Device RGB of the colours (0x00RRGGBB), 0xFFFFFFFF when not convertible.
    uint32_t m_FillRGB = 0;
    uint32_t m_StrokeRGB = 0;
    // The rendering intent the RGB values were computed under.
    int m_RenderIntent = PDF_INTENT_RELATIVE_COLORIMETRIC;
    void SetDefault();
};

class CPDF_ColorState : public CFX_CountRef<CPDF_ColorStateData> {
public:
    CPDF_Color* GetFillColor() const { return m_p ? &m_p->m_FillColor : nullptr; }
    CPDF_Color* GetStrokeColor() const { return m_p ? &m_p->m_StrokeColor : nullptr; }
    uint32_t GetFillRGB() const { return m_p ? m_p->m_FillRGB : 0; }
    uint32_t GetStrokeRGB() const { return m_p ? m_p->m_StrokeRGB : 0; }
    void SetFillColor(std::shared_ptr<CPDF_ColorSpace> cs, const float* values, int n);
    void SetStrokeColor(std::shared_ptr<CPDF_ColorSpace> cs, const float* values, int n);
    void SetFillPattern(std::shared_ptr<CPDF_Pattern> pattern, const float* values, int n);
    void SetStrokePattern(std::shared_ptr<CPDF_Pattern> pattern, const float* values, int n);
    // Recomputes the cached RGB values after the colours changed in place.
    void UpdateRGB();
    // Computes the RGB values of this and later colours under the given rendering intent.
    void SetRenderIntent(int intent);
};

// ---- General state ----------------------------------------------------------------------------

constexpr int FXDIB_BLEND_NORMAL = 0;
constexpr int FXDIB_BLEND_MULTIPLY = 1;
constexpr int FXDIB_BLEND_SCREEN = 2;
constexpr int FXDIB_BLEND_OVERLAY = 3;
constexpr int FXDIB_BLEND_DARKEN = 4;
constexpr int FXDIB_BLEND_LIGHTEN = 5;
constexpr int FXDIB_BLEND_COLORDODGE = 6;
constexpr int FXDIB_BLEND_COLORBURN = 7;
constexpr int FXDIB_BLEND_HARDLIGHT = 8;
constexpr int FXDIB_BLEND_SOFTLIGHT = 9;
constexpr int FXDIB_BLEND_DIFFERENCE = 10;
constexpr int FXDIB_BLEND_EXCLUSION = 11;
constexpr int FXDIB_BLEND_NONSEPARABLE = 21;
constexpr int FXDIB_BLEND_HUE = 21;
constexpr int FXDIB_BLEND_SATURATION = 22;
constexpr int FXDIB_BLEND_COLOR = 23;
constexpr int FXDIB_BLEND_LUMINOSITY = 24;

// Blend-mode name to its code; unknown names give Normal.
int GetBlendTypeFromName(const CFX_ByteString& name);

struct CPDF_GeneralStateData {
    CFX_ByteString m_BlendMode = "Normal";
    int m_BlendType = FXDIB_BLEND_NORMAL;
    CPDF_Object* m_pSoftMask = nullptr;  // the /SMask dictionary, null for None
    CFX_Matrix m_SMaskMatrix;            // CTM at the time the soft mask was set
    float m_StrokeAlpha = 1;
    float m_FillAlpha = 1;
    CPDF_Object* m_pTR = nullptr;  // transfer function (object), null for Identity/absent
    int m_RenderIntent = 0;  // 0 RelativeColorimetric, 1 AbsoluteColorimetric, 2 Saturation, 3 Perceptual
    bool m_StrokeAdjust = false;
    bool m_AlphaSource = false;
    bool m_TextKnockout = true;
    bool m_StrokeOP = false;
    bool m_FillOP = false;
    int m_OPMode = 0;
    CPDF_Object* m_pBG = nullptr;
    CPDF_Object* m_pUCR = nullptr;
    CPDF_Object* m_pHT = nullptr;
    float m_Flatness = 1;
    float m_Smoothness = 0;
};

class CPDF_GeneralState : public CFX_CountRef<CPDF_GeneralStateData> {
public:
    void SetRenderIntent(const CFX_ByteString& name);
    int GetRenderIntent() const { return m_p ? m_p->m_RenderIntent : PDF_INTENT_RELATIVE_COLORIMETRIC; }
    float GetFillAlpha() const { return m_p ? m_p->m_FillAlpha : 1; }
    float GetStrokeAlpha() const { return m_p ? m_p->m_StrokeAlpha : 1; }
    int GetBlendType() const { return m_p ? m_p->m_BlendType : FXDIB_BLEND_NORMAL; }
};

// ---- Text state -------------------------------------------------------------------------------

struct CPDF_TextStateData {
    CPDF_Font* m_pFont = nullptr;
    CPDF_Document* m_pDocument = nullptr;
    // The font dictionary and resource name the text was set with (kept so that text can be
    // handled before, or without, a loaded font).
    CPDF_Dictionary* m_pFontDict = nullptr;
    CFX_ByteString m_FontName;
    std::shared_ptr<const CPDF_FontWidths> m_pWidths;
    float m_FontSize = 1;
    float m_CharSpace = 0;
    float m_WordSpace = 0;
    float m_Matrix[4] = {1, 0, 0, 1};  // text-to-user scale and skew (a b c d)
    int m_TextMode = 0;                // 0-7; 3 invisible, 4-7 add to the clip path
    float m_CTM[4] = {1, 0, 0, 1};
};

class CPDF_TextState : public CFX_CountRef<CPDF_TextStateData> {
public:
    CPDF_Font* GetFont() const { return m_p ? m_p->m_pFont : nullptr; }
    void SetFont(CPDF_Font* font);
    float GetFontSize() const { return m_p ? m_p->m_FontSize : 1; }
    float* GetMatrix() const { return m_p ? m_p->m_Matrix : nullptr; }
    float GetFontSizeV() const;
    float GetFontSizeH() const;
    float GetBaselineAngle() const;
    float GetShearAngle() const;
};

// ---- Content marks ----------------------------------------------------------------------------

class CPDF_ContentMarkItem {
public:
    enum ParamType { None, PropertiesDict, DirectDict };
    const CFX_ByteString& GetName() const { return m_MarkName; }
    void SetName(const CFX_ByteString& name) { m_MarkName = name; }
    ParamType GetParamType() const { return m_ParamType; }
    CPDF_Dictionary* GetParam() const;
    // A dictionary held by reference (a /Properties resource or an indirect object).
    void SetPropertiesDict(CPDF_Dictionary* dict, const CFX_ByteString& resourceName = CFX_ByteString());
    // An inline dictionary, owned (copied in).
    void SetDirectDict(std::unique_ptr<CPDF_Dictionary> dict);
    // Resource name of a PropertiesDict parameter ("" when given inline or by reference).
    const CFX_ByteString& GetPropertyName() const { return m_PropertyName; }

private:
    CFX_ByteString m_MarkName;
    ParamType m_ParamType = None;
    CPDF_Dictionary* m_pPropertiesDict = nullptr;
    std::shared_ptr<CPDF_Dictionary> m_pDirectDict;
    CFX_ByteString m_PropertyName;
};

struct CPDF_ContentMarkData {
    std::vector<CPDF_ContentMarkItem> m_Marks;
    int GetMCID() const;
};

class CPDF_ContentMark : public CFX_CountRef<CPDF_ContentMarkData> {
public:
    int CountItems() const { return m_p ? static_cast<int>(m_p->m_Marks.size()) : 0; }
    const CPDF_ContentMarkItem& GetItem(int i) const { return m_p->m_Marks[i]; }
    int GetMCID() const { return m_p ? m_p->GetMCID() : -1; }
    bool HasMark(const CFX_ByteString& name) const;
    bool LookupMark(const CFX_ByteString& name, CPDF_Dictionary*& dict) const;
    void AddMark(const CFX_ByteString& name, CPDF_Dictionary* dict, bool bDirect);
    void DeleteLastMark();
    // The first "OC" item's dictionary, or null.
    CPDF_Dictionary* FindOC() const;
    void RemoveAllOC();
    // Adds ("OC", dict) with the dictionary held by reference, not copied.
    void AddOC(CPDF_Dictionary* dict);
};

// ---- Clip path --------------------------------------------------------------------------------

struct CPDF_ClipPathData {
    std::vector<std::pair<CFX_PathData, int>> m_PathList;  // path in page space, fill type
    std::vector<std::shared_ptr<CPDF_TextObject>> m_TextList;
};

class CPDF_ClipPath : public CFX_CountRef<CPDF_ClipPathData> {
public:
    int GetPathCount() const { return m_p ? static_cast<int>(m_p->m_PathList.size()) : 0; }
    const CFX_PathData& GetPath(int i) const { return m_p->m_PathList[i].first; }
    int GetClipType(int i) const { return m_p->m_PathList[i].second; }
    int GetTextCount() const { return m_p ? static_cast<int>(m_p->m_TextList.size()) : 0; }
    CPDF_TextObject* GetText(int i) const { return m_p->m_TextList[i].get(); }
    // Adds a path; with autoMerge, a rectangle inside an existing rectangle clip replaces it
    // (and one containing it is dropped), so the list does not grow with nested rectangles.
    void AppendPath(const CFX_PathData& path, int fillType, bool autoMerge);
    void AppendTexts(std::vector<std::shared_ptr<CPDF_TextObject>> texts);
    void Transform(const CFX_Matrix& matrix);
    // Bounding box of the intersection of the paths (and texts).
    CFX_FloatRect GetClipBox() const;
};
