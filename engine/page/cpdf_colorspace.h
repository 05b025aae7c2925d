// Colour spaces and colours: the device spaces, the CIE-based spaces (CalGray, CalRGB, Lab and
// ICC profiles through Little CMS), Indexed, Separation, DeviceN and Pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/fx_string.h"

class CPDF_Array;
class CPDF_Document;
class CPDF_Function;
class CPDF_FunctionList;
class CPDF_Object;
class CPDF_Pattern;
class CPDF_Stream;
class CPDF_IccTransform;

constexpr int PDFCS_DEVICEGRAY = 1;
constexpr int PDFCS_DEVICERGB = 2;
constexpr int PDFCS_DEVICECMYK = 3;
constexpr int PDFCS_CALGRAY = 4;
constexpr int PDFCS_CALRGB = 5;
constexpr int PDFCS_LAB = 6;
constexpr int PDFCS_ICCBASED = 7;
constexpr int PDFCS_SEPARATION = 8;
constexpr int PDFCS_DEVICEN = 9;
constexpr int PDFCS_INDEXED = 10;
constexpr int PDFCS_PATTERN = 11;

// Rendering intents, numbered as the general state stores them. Relative colorimetric is the
// default for content that names none.
constexpr int PDF_INTENT_RELATIVE_COLORIMETRIC = 0;
constexpr int PDF_INTENT_ABSOLUTE_COLORIMETRIC = 1;
constexpr int PDF_INTENT_SATURATION = 2;
constexpr int PDF_INTENT_PERCEPTUAL = 3;
// The intent of a name ("Perceptual", …); unknown names give the default.
int PDF_RenderIntentFromName(const CFX_ByteString& name);

class CPDF_ColorSpace {
public:
    // Most colourants a DeviceN space may have.
    static constexpr int kMaxComponents = 32;

    virtual ~CPDF_ColorSpace() = default;

    // Shared stock spaces: PDFCS_DEVICEGRAY, PDFCS_DEVICERGB, PDFCS_DEVICECMYK, PDFCS_PATTERN.
    static std::shared_ptr<CPDF_ColorSpace> GetStockCS(int family);
    // A name or an array (resolved); null when unusable. Family names abbreviated in inline
    // images (G, RGB, CMYK, I) are accepted too.
    static std::shared_ptr<CPDF_ColorSpace> Load(CPDF_Document* doc, const CPDF_Object* obj);
    static std::shared_ptr<CPDF_ColorSpace> Load(CPDF_Document* doc, const CPDF_Object* obj, int depth);
    // The stock space of a family name ("DeviceRGB", "RGB", …), or null.
    static std::shared_ptr<CPDF_ColorSpace> ByName(const CFX_ByteString& name);

    int GetFamily() const { return m_Family; }
    int CountComponents() const { return m_nComponents; }
    const CPDF_Object* GetArray() const { return m_pArray; }
    // Family name as written in files ("DeviceRGB", "ICCBased", …).
    CFX_ByteString GetFamilyName() const;

    // Values in the space's own terms (Indexed: the index; Lab: L a b) to RGB in 0..1, under the
    // default rendering intent or the given one (it matters to ICC-based spaces only).
    // False when the colour cannot be converted (the caller paints black).
    bool GetRGB(const float* values, float& r, float& g, float& b) const {
        return ToRGB(values, r, g, b, PDF_INTENT_RELATIVE_COLORIMETRIC);
    }
    bool GetRGB(const float* values, float& r, float& g, float& b, int intent) const {
        return ToRGB(values, r, g, b, intent);
    }
    // The initial colour of the space (black for most, the maximum tint for Separation).
    virtual void GetDefaultColor(float* values) const;
    // Range of component i for image decoding defaults.
    virtual void GetDefaultValue(int i, float& value, float& min, float& max) const;
    // Converts one row of 8-bit samples (CountComponents per pixel, or 1 index for Indexed),
    // each 0..255 over the component's default range, into B, G, R triples.
    void TranslateImageLine(uint8_t* destBGR,
                            const uint8_t* src,
                            int pixels,
                            int intent = PDF_INTENT_RELATIVE_COLORIMETRIC) const {
        TranslateLine(destBGR, src, pixels, intent);
    }
    // The same for 16-bit samples (0..65535 over the default range). Spaces whose conversion
    // gains from the precision (ICC profiles, the CIE spaces) use it; the others reduce the
    // samples to 8 bits first.
    virtual void TranslateImageLine16(uint8_t* destBGR, const uint16_t* src, int pixels, int intent) const;

    // The Pattern space's underlying space (uncoloured patterns), Indexed's base.
    virtual const CPDF_ColorSpace* GetBaseCS() const { return nullptr; }
    // Adobe CMYK JPEGs are stored inverted; the image loader tells the space.
    bool IsSpecialSpace() const {
        return m_Family == PDFCS_PATTERN || m_Family == PDFCS_INDEXED || m_Family == PDFCS_SEPARATION ||
               m_Family == PDFCS_DEVICEN;
    }

protected:
    CPDF_ColorSpace(int family, int components) : m_Family(family), m_nComponents(components) {}
    virtual bool ToRGB(const float* values, float& r, float& g, float& b, int intent) const = 0;
    // The base implementation converts each pixel through ToRGB.
    virtual void TranslateLine(uint8_t* destBGR, const uint8_t* src, int pixels, int intent) const;
    // Converts 16-bit samples pixel by pixel through ToRGB, without reducing them first.
    void TranslateLine16ByPixel(uint8_t* destBGR, const uint16_t* src, int pixels, int intent) const;
    int m_Family;
    int m_nComponents;
    const CPDF_Object* m_pArray = nullptr;
    CPDF_Document* m_pDocument = nullptr;
    friend class CPDF_ColorSpaceLoader;
};

// Converts CMYK (0..1) to RGB: each of R, G, B is 1 - min(1, colourant + black).
void FX_CMYKToRGB(float c, float m, float y, float k, float& r, float& g, float& b);

class CPDF_Color {
public:
    CPDF_Color() = default;
    CPDF_Color(const CPDF_Color& other) = default;
    CPDF_Color& operator=(const CPDF_Color& other) = default;

    bool IsNull() const { return !m_pCS; }
    bool IsPattern() const { return m_pCS && m_pCS->GetFamily() == PDFCS_PATTERN; }
    void SetColorSpace(std::shared_ptr<CPDF_ColorSpace> cs);
    void SetValue(const float* values, int n);
    void SetValue(std::shared_ptr<CPDF_Pattern> pattern, const float* values, int n);
    const CPDF_ColorSpace* GetColorSpace() const { return m_pCS.get(); }
    std::shared_ptr<CPDF_ColorSpace> GetColorSpaceRef() const { return m_pCS; }
    const std::vector<float>& GetValues() const { return m_Values; }
    CPDF_Pattern* GetPattern() const { return m_pPattern.get(); }
    std::shared_ptr<CPDF_Pattern> GetPatternRef() const { return m_pPattern; }
    // RGB in 0..255 under the default or the given rendering intent; false when not convertible
    // (patterns, bad values).
    bool GetRGB(int& r, int& g, int& b) const { return GetRGB(r, g, b, PDF_INTENT_RELATIVE_COLORIMETRIC); }
    bool GetRGB(int& r, int& g, int& b, int intent) const;

private:
    std::shared_ptr<CPDF_ColorSpace> m_pCS;
    std::vector<float> m_Values;
    std::shared_ptr<CPDF_Pattern> m_pPattern;
};

// Device colour to 0xAARRGGBB. Bit 24 of alphaFlag marks a fill colour; its low byte is the
// alpha. The ICC transform argument is reserved (null: device colours). False when the colour
// cannot be converted; the caller then uses black.
bool Color2Argb(uint32_t& argb, const CPDF_Color& colour, int alphaFlag, void* iccTransform);
// 0x00RRGGBB from components in 0..255.
inline uint32_t FX_ArgbFromRGB(int r, int g, int b, int a = 255) {
    return (uint32_t(a & 0xFF) << 24) | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) |
           uint32_t(b & 0xFF);
}
