#include "engine/page/cpdf_colorspace.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/page/cpdf_function.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

constexpr int kMaxLoadDepth = 8;
constexpr size_t kMaxProfileBytes = size_t(16) << 20;

float Clamp01(float v) {
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}

// ---- Device spaces -------------------------------------------------------------------------

class DeviceGrayCS final : public CPDF_ColorSpace {
public:
    DeviceGrayCS() : CPDF_ColorSpace(PDFCS_DEVICEGRAY, 1) {}
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        r = g = b = Clamp01(v[0]);
        return true;
    }
    void TranslateImageLine(uint8_t* d, const uint8_t* s, int n) const override {
        for (int i = 0; i < n; ++i, d += 3)
            d[0] = d[1] = d[2] = s[i];
    }
};

class DeviceRGBCS final : public CPDF_ColorSpace {
public:
    DeviceRGBCS() : CPDF_ColorSpace(PDFCS_DEVICERGB, 3) {}
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        r = Clamp01(v[0]);
        g = Clamp01(v[1]);
        b = Clamp01(v[2]);
        return true;
    }
    void TranslateImageLine(uint8_t* d, const uint8_t* s, int n) const override {
        for (int i = 0; i < n; ++i, d += 3, s += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
};

class DeviceCMYKCS final : public CPDF_ColorSpace {
public:
    DeviceCMYKCS() : CPDF_ColorSpace(PDFCS_DEVICECMYK, 4) {}
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        FX_CMYKToRGB(Clamp01(v[0]), Clamp01(v[1]), Clamp01(v[2]), Clamp01(v[3]), r, g, b);
        return true;
    }
    void TranslateImageLine(uint8_t* d, const uint8_t* s, int n) const override {
        for (int i = 0; i < n; ++i, d += 3, s += 4) {
            int k = 255 - s[3];
            d[2] = static_cast<uint8_t>((255 - s[0]) * k / 255);
            d[1] = static_cast<uint8_t>((255 - s[1]) * k / 255);
            d[0] = static_cast<uint8_t>((255 - s[2]) * k / 255);
        }
    }
    void GetDefaultColor(float* values) const override {
        values[0] = values[1] = values[2] = 0;
        values[3] = 1;
    }
};

// ---- CIE-based spaces ----------------------------------------------------------------------

// XYZ (relative to the given white point) to sRGB, with a simple Bradford-free scaling to D65.
void XYZToSRGB(float X, float Y, float Z, const float* white, float& r, float& g, float& b) {
    // Scale to a D65 white so that the space's white maps to sRGB white.
    const float d65[3] = {0.9505f, 1.0f, 1.089f};
    if (white && white[0] > 0 && white[1] > 0 && white[2] > 0) {
        X *= d65[0] / white[0];
        Y *= d65[1] / white[1];
        Z *= d65[2] / white[2];
    }
    float lr = 3.2406f * X - 1.5372f * Y - 0.4986f * Z;
    float lg = -0.9689f * X + 1.8758f * Y + 0.0415f * Z;
    float lb = 0.0557f * X - 0.2040f * Y + 1.0570f * Z;
    auto gamma = [](float c) {
        c = Clamp01(c);
        return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    };
    r = gamma(lr);
    g = gamma(lg);
    b = gamma(lb);
}

void ReadWhitePoint(const CPDF_Dictionary* dict, float* white) {
    white[0] = 0.9505f;
    white[1] = 1;
    white[2] = 1.089f;
    const CPDF_Array* wp = dict ? dict->GetArrayBy("WhitePoint") : nullptr;
    if (wp && wp->GetCount() >= 3)
        for (int i = 0; i < 3; ++i)
            white[i] = wp->GetNumberAt(i);
}

class CalGrayCS final : public CPDF_ColorSpace {
public:
    CalGrayCS() : CPDF_ColorSpace(PDFCS_CALGRAY, 1) {}
    void LoadDict(const CPDF_Dictionary* dict) {
        ReadWhitePoint(dict, m_White);
        if (dict && dict->KeyExist("Gamma"))
            m_Gamma = dict->GetNumberBy("Gamma");
        if (!(m_Gamma > 0))
            m_Gamma = 1;
    }
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        // Shown as a grey of the same lightness; the white point only fixes the scale.
        float a = std::pow(Clamp01(v[0]), m_Gamma);
        float l = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
        r = g = b = Clamp01(l);
        return true;
    }

private:
    float m_White[3];
    float m_Gamma = 1;
};

class CalRGBCS final : public CPDF_ColorSpace {
public:
    CalRGBCS() : CPDF_ColorSpace(PDFCS_CALRGB, 3) {}
    void LoadDict(const CPDF_Dictionary* dict) {
        ReadWhitePoint(dict, m_White);
        const CPDF_Array* gamma = dict ? dict->GetArrayBy("Gamma") : nullptr;
        if (gamma && gamma->GetCount() >= 3)
            for (int i = 0; i < 3; ++i)
                m_Gamma[i] = gamma->GetNumberAt(i) > 0 ? gamma->GetNumberAt(i) : 1;
        const CPDF_Array* matrix = dict ? dict->GetArrayBy("Matrix") : nullptr;
        if (matrix && matrix->GetCount() >= 9) {
            m_bMatrix = true;
            for (int i = 0; i < 9; ++i)
                m_Matrix[i] = matrix->GetNumberAt(i);
        }
    }
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        float A = std::pow(Clamp01(v[0]), m_Gamma[0]);
        float B = std::pow(Clamp01(v[1]), m_Gamma[1]);
        float C = std::pow(Clamp01(v[2]), m_Gamma[2]);
        if (!m_bMatrix) {
            // No matrix: the components are taken as linear RGB.
            XYZToSRGB(0.4124f * A + 0.3576f * B + 0.1805f * C, 0.2126f * A + 0.7152f * B + 0.0722f * C,
                      0.0193f * A + 0.1192f * B + 0.9505f * C, nullptr, r, g, b);
            return true;
        }
        float X = m_Matrix[0] * A + m_Matrix[3] * B + m_Matrix[6] * C;
        float Y = m_Matrix[1] * A + m_Matrix[4] * B + m_Matrix[7] * C;
        float Z = m_Matrix[2] * A + m_Matrix[5] * B + m_Matrix[8] * C;
        XYZToSRGB(X, Y, Z, m_White, r, g, b);
        return true;
    }

private:
    float m_White[3];
    float m_Gamma[3] = {1, 1, 1};
    float m_Matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool m_bMatrix = false;
};

class LabCS final : public CPDF_ColorSpace {
public:
    LabCS() : CPDF_ColorSpace(PDFCS_LAB, 3) {}
    void LoadDict(const CPDF_Dictionary* dict) {
        ReadWhitePoint(dict, m_White);
        const CPDF_Array* range = dict ? dict->GetArrayBy("Range") : nullptr;
        if (range && range->GetCount() >= 4)
            for (int i = 0; i < 4; ++i)
                m_Range[i] = range->GetNumberAt(i);
    }
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        float L = std::min(std::max(v[0], 0.0f), 100.0f);
        float a = std::min(std::max(v[1], m_Range[0]), m_Range[1]);
        float bb = std::min(std::max(v[2], m_Range[2]), m_Range[3]);
        float M = (L + 16) / 116;
        float Lx = M + a / 500;
        float N = M - bb / 200;
        auto g_ = [](float x) { return x >= 6.0f / 29 ? x * x * x : 108.0f / 841 * (x - 4.0f / 29); };
        float X = m_White[0] * g_(Lx);
        float Y = m_White[1] * g_(M);
        float Z = m_White[2] * g_(N);
        XYZToSRGB(X, Y, Z, m_White, r, g, b);
        return true;
    }
    void GetDefaultValue(int i, float& value, float& min, float& max) const override {
        if (i == 0) {
            min = 0;
            max = 100;
        } else {
            min = m_Range[i == 1 ? 0 : 2];
            max = m_Range[i == 1 ? 1 : 3];
        }
        value = std::min(std::max(0.0f, min), max);
    }

private:
    float m_White[3];
    float m_Range[4] = {-100, 100, -100, 100};
};

}  // namespace

// ---- ICC profiles --------------------------------------------------------------------------

// A profile-to-sRGB transform, shared between every space that uses the same profile bytes.
// Transforms are made without lcms's one-pixel cache so that threads may share them.
class CPDF_IccTransform {
public:
    ~CPDF_IccTransform() {
        if (m_Transform)
            cmsDeleteTransform(m_Transform);
    }
    static std::shared_ptr<CPDF_IccTransform> Get(const std::vector<uint8_t>& profile, int components) {
        static std::mutex mutex;
        static std::unordered_map<std::string, std::weak_ptr<CPDF_IccTransform>> cache;
        std::string key(reinterpret_cast<const char*>(profile.data()), profile.size());
        key += char(components);
        std::lock_guard<std::mutex> lock(mutex);
        auto it = cache.find(key);
        if (it != cache.end())
            if (auto existing = it->second.lock())
                return existing;
        auto made = Make(profile, components);
        if (made)
            cache[key] = made;
        if (cache.size() > 256) {
            for (auto i = cache.begin(); i != cache.end();)
                i = i->second.expired() ? cache.erase(i) : std::next(i);
        }
        return made;
    }
    int Components() const { return m_nComponents; }
    void Transform(const uint8_t* src, uint8_t* rgb, int pixels) const {
        cmsDoTransform(m_Transform, src, rgb, pixels);
    }

private:
    static std::shared_ptr<CPDF_IccTransform> Make(const std::vector<uint8_t>& profile, int components) {
        cmsHPROFILE src = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
        if (!src)
            return nullptr;
        cmsColorSpaceSignature sig = cmsGetColorSpace(src);
        cmsUInt32Number format = 0;
        int n = 0;
        if (sig == cmsSigGrayData) {
            format = TYPE_GRAY_8;
            n = 1;
        } else if (sig == cmsSigRgbData) {
            format = TYPE_RGB_8;
            n = 3;
        } else if (sig == cmsSigCmykData) {
            format = TYPE_CMYK_8;
            n = 4;
        }
        if (!n || n != components) {
            cmsCloseProfile(src);
            return nullptr;
        }
        cmsHPROFILE dst = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t =
            cmsCreateTransform(src, format, dst, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        cmsCloseProfile(src);
        cmsCloseProfile(dst);
        if (!t)
            return nullptr;
        auto r = std::shared_ptr<CPDF_IccTransform>(new CPDF_IccTransform);
        r->m_Transform = t;
        r->m_nComponents = n;
        return r;
    }
    cmsHTRANSFORM m_Transform = nullptr;
    int m_nComponents = 0;
};

namespace {

class ICCBasedCS final : public CPDF_ColorSpace {
public:
    ICCBasedCS(int n,
               std::shared_ptr<CPDF_IccTransform> transform,
               std::shared_ptr<CPDF_ColorSpace> alternate)
        : CPDF_ColorSpace(PDFCS_ICCBASED, n),
          m_Transform(std::move(transform)),
          m_Alternate(std::move(alternate)) {}
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        if (m_Transform) {
            uint8_t src[4], rgb[3];
            for (int i = 0; i < m_nComponents; ++i)
                src[i] = static_cast<uint8_t>(std::lround(Clamp01(v[i]) * 255));
            m_Transform->Transform(src, rgb, 1);
            r = rgb[0] / 255.0f;
            g = rgb[1] / 255.0f;
            b = rgb[2] / 255.0f;
            return true;
        }
        if (m_Alternate)
            return m_Alternate->GetRGB(v, r, g, b);
        return false;
    }
    void TranslateImageLine(uint8_t* d, const uint8_t* s, int n) const override {
        if (!m_Transform) {
            if (m_Alternate)
                m_Alternate->TranslateImageLine(d, s, n);
            return;
        }
        std::vector<uint8_t> rgb(size_t(n) * 3);
        m_Transform->Transform(s, rgb.data(), n);
        for (int i = 0; i < n; ++i) {
            d[i * 3] = rgb[i * 3 + 2];
            d[i * 3 + 1] = rgb[i * 3 + 1];
            d[i * 3 + 2] = rgb[i * 3];
        }
    }
    void GetDefaultValue(int i, float& value, float& min, float& max) const override {
        if (m_Alternate && m_Alternate->GetFamily() == PDFCS_LAB) {
            m_Alternate->GetDefaultValue(i, value, min, max);
            return;
        }
        CPDF_ColorSpace::GetDefaultValue(i, value, min, max);
    }
    const CPDF_ColorSpace* GetBaseCS() const override { return m_Alternate.get(); }

private:
    std::shared_ptr<CPDF_IccTransform> m_Transform;
    std::shared_ptr<CPDF_ColorSpace> m_Alternate;
};

// ---- Special spaces ------------------------------------------------------------------------

class IndexedCS final : public CPDF_ColorSpace {
public:
    IndexedCS(std::shared_ptr<CPDF_ColorSpace> base, int hival, std::vector<uint8_t> table)
        : CPDF_ColorSpace(PDFCS_INDEXED, 1),
          m_Base(std::move(base)),
          m_HiVal(hival),
          m_Table(std::move(table)) {
        // Precompute the palette as RGB.
        int nb = m_Base->CountComponents();
        m_Rgb.resize(size_t(m_HiVal + 1) * 3);
        std::vector<float> comps(nb);
        for (int i = 0; i <= m_HiVal; ++i) {
            for (int c = 0; c < nb; ++c) {
                float value, min, max;
                m_Base->GetDefaultValue(c, value, min, max);
                comps[c] = min + (max - min) * m_Table[size_t(i) * nb + c] / 255.0f;
            }
            float r = 0, g = 0, b = 0;
            m_Base->GetRGB(comps.data(), r, g, b);
            m_Rgb[i * 3] = r;
            m_Rgb[i * 3 + 1] = g;
            m_Rgb[i * 3 + 2] = b;
        }
    }
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        int index = static_cast<int>(v[0]);
        if (!(v[0] >= 0))
            index = 0;
        index = std::min(index, m_HiVal);
        r = m_Rgb[index * 3];
        g = m_Rgb[index * 3 + 1];
        b = m_Rgb[index * 3 + 2];
        return true;
    }
    void TranslateImageLine(uint8_t* d, const uint8_t* s, int n) const override {
        for (int i = 0; i < n; ++i, d += 3) {
            int index = std::min<int>(s[i], m_HiVal);
            d[2] = static_cast<uint8_t>(std::lround(m_Rgb[index * 3] * 255));
            d[1] = static_cast<uint8_t>(std::lround(m_Rgb[index * 3 + 1] * 255));
            d[0] = static_cast<uint8_t>(std::lround(m_Rgb[index * 3 + 2] * 255));
        }
    }
    void GetDefaultValue(int, float& value, float& min, float& max) const override {
        value = 0;
        min = 0;
        max = float(m_HiVal);
    }
    const CPDF_ColorSpace* GetBaseCS() const override { return m_Base.get(); }
    int GetMaxIndex() const { return m_HiVal; }

private:
    std::shared_ptr<CPDF_ColorSpace> m_Base;
    int m_HiVal;
    std::vector<uint8_t> m_Table;
    std::vector<float> m_Rgb;
};

// Separation and DeviceN: colourants mapped through a tint transform into an alternate space.
class TintCS final : public CPDF_ColorSpace {
public:
    enum class Kind { Normal, All, None };
    TintCS(int family,
           int n,
           Kind kind,
           std::shared_ptr<CPDF_ColorSpace> alt,
           std::unique_ptr<CPDF_FunctionList> fn)
        : CPDF_ColorSpace(family, n), m_Kind(kind), m_Alt(std::move(alt)), m_Func(std::move(fn)) {}
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        if (m_Kind == Kind::All) {
            // All colourants: a tint of registration black.
            r = g = b = 1 - Clamp01(v[0]);
            return true;
        }
        if (m_Kind == Kind::None)
            return false;
        if (!m_Alt || !m_Func)
            return false;
        float out[kMaxComponents] = {0};
        int got = m_Func->Call(v, m_nComponents, out, kMaxComponents);
        if (got < m_Alt->CountComponents())
            return false;
        return m_Alt->GetRGB(out, r, g, b);
    }
    void GetDefaultColor(float* values) const override {
        for (int i = 0; i < m_nComponents; ++i)
            values[i] = 1;
    }
    const CPDF_ColorSpace* GetBaseCS() const override { return m_Alt.get(); }
    bool IsNone() const { return m_Kind == Kind::None; }

private:
    Kind m_Kind;
    std::shared_ptr<CPDF_ColorSpace> m_Alt;
    std::unique_ptr<CPDF_FunctionList> m_Func;
};

class PatternCS final : public CPDF_ColorSpace {
public:
    explicit PatternCS(std::shared_ptr<CPDF_ColorSpace> base)
        : CPDF_ColorSpace(PDFCS_PATTERN, base ? base->CountComponents() + 1 : 1), m_Base(std::move(base)) {}
    bool GetRGB(const float* v, float& r, float& g, float& b) const override {
        // Uncoloured patterns carry their colour in the base space.
        if (m_Base)
            return m_Base->GetRGB(v, r, g, b);
        r = g = b = 0;
        return false;
    }
    const CPDF_ColorSpace* GetBaseCS() const override { return m_Base.get(); }

private:
    std::shared_ptr<CPDF_ColorSpace> m_Base;
};

}  // namespace

// ---- CPDF_ColorSpace ------------------------------------------------------------------------

void FX_CMYKToRGB(float c, float m, float y, float k, float& r, float& g, float& b) {
    r = (1 - c) * (1 - k);
    g = (1 - m) * (1 - k);
    b = (1 - y) * (1 - k);
}

CFX_ByteString CPDF_ColorSpace::GetFamilyName() const {
    switch (m_Family) {
        case PDFCS_DEVICEGRAY:
            return "DeviceGray";
        case PDFCS_DEVICERGB:
            return "DeviceRGB";
        case PDFCS_DEVICECMYK:
            return "DeviceCMYK";
        case PDFCS_CALGRAY:
            return "CalGray";
        case PDFCS_CALRGB:
            return "CalRGB";
        case PDFCS_LAB:
            return "Lab";
        case PDFCS_ICCBASED:
            return "ICCBased";
        case PDFCS_SEPARATION:
            return "Separation";
        case PDFCS_DEVICEN:
            return "DeviceN";
        case PDFCS_INDEXED:
            return "Indexed";
        case PDFCS_PATTERN:
            return "Pattern";
        default:
            return "";
    }
}

void CPDF_ColorSpace::GetDefaultColor(float* values) const {
    for (int i = 0; i < m_nComponents; ++i) {
        float value, min, max;
        GetDefaultValue(i, value, min, max);
        values[i] = value;
    }
}

void CPDF_ColorSpace::GetDefaultValue(int, float& value, float& min, float& max) const {
    value = 0;
    min = 0;
    max = 1;
}

void CPDF_ColorSpace::TranslateImageLine(uint8_t* d, const uint8_t* s, int n) const {
    float comps[kMaxComponents];
    int nc = std::min(m_nComponents, kMaxComponents);
    std::vector<float> mins(nc), maxs(nc);
    for (int c = 0; c < nc; ++c) {
        float v;
        GetDefaultValue(c, v, mins[c], maxs[c]);
    }
    for (int i = 0; i < n; ++i, d += 3, s += m_nComponents) {
        for (int c = 0; c < nc; ++c)
            comps[c] = mins[c] + (maxs[c] - mins[c]) * s[c] / 255.0f;
        float r = 0, g = 0, b = 0;
        if (!GetRGB(comps, r, g, b))
            r = g = b = 0;
        d[2] = static_cast<uint8_t>(std::lround(Clamp01(r) * 255));
        d[1] = static_cast<uint8_t>(std::lround(Clamp01(g) * 255));
        d[0] = static_cast<uint8_t>(std::lround(Clamp01(b) * 255));
    }
}

std::shared_ptr<CPDF_ColorSpace> CPDF_ColorSpace::GetStockCS(int family) {
    static const std::shared_ptr<CPDF_ColorSpace> gray = std::make_shared<DeviceGrayCS>();
    static const std::shared_ptr<CPDF_ColorSpace> rgb = std::make_shared<DeviceRGBCS>();
    static const std::shared_ptr<CPDF_ColorSpace> cmyk = std::make_shared<DeviceCMYKCS>();
    static const std::shared_ptr<CPDF_ColorSpace> pattern = std::make_shared<PatternCS>(nullptr);
    switch (family) {
        case PDFCS_DEVICEGRAY:
            return gray;
        case PDFCS_DEVICERGB:
            return rgb;
        case PDFCS_DEVICECMYK:
            return cmyk;
        case PDFCS_PATTERN:
            return pattern;
        default:
            return nullptr;
    }
}

std::shared_ptr<CPDF_ColorSpace> CPDF_ColorSpace::ByName(const CFX_ByteString& name) {
    if (name == "DeviceGray" || name == "G" || name == "CalGray")
        return GetStockCS(PDFCS_DEVICEGRAY);
    if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB")
        return GetStockCS(PDFCS_DEVICERGB);
    if (name == "DeviceCMYK" || name == "CMYK")
        return GetStockCS(PDFCS_DEVICECMYK);
    if (name == "Pattern")
        return GetStockCS(PDFCS_PATTERN);
    return nullptr;
}

std::shared_ptr<CPDF_ColorSpace> CPDF_ColorSpace::Load(CPDF_Document* doc, const CPDF_Object* obj) {
    return Load(doc, obj, 0);
}

std::shared_ptr<CPDF_ColorSpace> CPDF_ColorSpace::Load(CPDF_Document* doc,
                                                       const CPDF_Object* obj,
                                                       int depth) {
    if (!obj || depth > kMaxLoadDepth)
        return nullptr;
    obj = obj->GetDirect();
    if (!obj)
        return nullptr;
    if (obj->IsName())
        return ByName(obj->GetString());
    if (obj->IsStream()) {
        return nullptr;
    }
    const CPDF_Array* array = obj->AsArray();
    if (!array || array->GetCount() == 0)
        return nullptr;
    CFX_ByteString family = array->GetStringAt(0);
    if (array->GetCount() == 1)
        return ByName(family);
    std::shared_ptr<CPDF_ColorSpace> result;
    if (family == "CalGray") {
        auto cs = std::make_shared<CalGrayCS>();
        cs->LoadDict(array->GetDictAt(1));
        result = cs;
    } else if (family == "CalRGB") {
        auto cs = std::make_shared<CalRGBCS>();
        cs->LoadDict(array->GetDictAt(1));
        result = cs;
    } else if (family == "Lab") {
        auto cs = std::make_shared<LabCS>();
        cs->LoadDict(array->GetDictAt(1));
        result = cs;
    } else if (family == "ICCBased") {
        const CPDF_Stream* stream = array->GetStreamAt(1);
        if (!stream)
            return nullptr;
        const CPDF_Dictionary* dict = stream->GetDict();
        int n = dict->GetIntegerBy("N");
        std::shared_ptr<CPDF_ColorSpace> alternate;
        if (const CPDF_Object* alt = dict->GetElementValue("Alternate")) {
            // An alternate that loops back to this stream is ignored.
            if (alt != obj && !(alt->IsArray() && alt->AsArray()->GetDirectObjectAt(1) == stream))
                alternate = Load(doc, alt, depth + 1);
        }
        CPDF_StreamAcc acc;
        acc.LoadAllData(stream, false, kMaxProfileBytes);
        std::shared_ptr<CPDF_IccTransform> transform;
        if (acc.GetSize() > 128) {
            int guess = n;
            if (guess != 1 && guess != 3 && guess != 4)
                guess = 0;
            for (int tryN : {guess, 1, 3, 4}) {
                if (tryN == 0)
                    continue;
                transform = CPDF_IccTransform::Get(acc.GetBytes(), tryN);
                if (transform) {
                    n = tryN;
                    break;
                }
            }
        }
        if (alternate && alternate->CountComponents() != n && transform == nullptr)
            n = alternate->CountComponents();
        if (!transform && !alternate) {
            // Bad profile and no alternate: the component count picks a device space.
            if (n == 1)
                alternate = GetStockCS(PDFCS_DEVICEGRAY);
            else if (n == 3)
                alternate = GetStockCS(PDFCS_DEVICERGB);
            else if (n == 4)
                alternate = GetStockCS(PDFCS_DEVICECMYK);
            else
                return nullptr;
        }
        if (n != 1 && n != 3 && n != 4)
            return nullptr;
        if (alternate && alternate->CountComponents() != n)
            alternate.reset();
        result = std::make_shared<ICCBasedCS>(n, transform, alternate);
    } else if (family == "Indexed" || family == "I") {
        auto base = Load(doc, array->GetElementValue(1), depth + 1);
        if (!base || base->GetFamily() == PDFCS_PATTERN || base->GetFamily() == PDFCS_INDEXED)
            return nullptr;
        int hival = array->GetIntegerAt(2);
        hival = std::min(std::max(hival, 0), 255);
        size_t need = size_t(hival + 1) * base->CountComponents();
        std::vector<uint8_t> table;
        const CPDF_Object* lookup = array->GetElementValue(3);
        if (lookup && lookup->IsString()) {
            CFX_ByteString s = lookup->GetString();
            table.assign(s.raw_str(), s.raw_str() + s.GetLength());
        } else if (lookup && lookup->IsStream()) {
            CPDF_StreamAcc acc;
            acc.LoadAllData(lookup->AsStream(), false, need + 16);
            table = acc.DetachData();
        }
        // A short table is padded with zeros.
        table.resize(need, 0);
        result = std::make_shared<IndexedCS>(base, hival, std::move(table));
    } else if (family == "Separation" || family == "DeviceN") {
        bool deviceN = family == "DeviceN";
        int n = 1;
        TintCS::Kind kind = TintCS::Kind::Normal;
        if (deviceN) {
            const CPDF_Array* names = array->GetArrayAt(1);
            if (!names || names->GetCount() == 0 || names->GetCount() > kMaxComponents)
                return nullptr;
            n = names->GetCount();
            bool allNone = true;
            for (int i = 0; i < n; ++i)
                allNone = allNone && names->GetStringAt(i) == "None";
            if (allNone)
                kind = TintCS::Kind::None;
        } else {
            CFX_ByteString name = array->GetStringAt(1);
            if (name == "All")
                kind = TintCS::Kind::All;
            else if (name == "None")
                kind = TintCS::Kind::None;
        }
        auto alt = Load(doc, array->GetElementValue(2), depth + 1);
        if (alt && alt->IsSpecialSpace())
            alt.reset();
        auto fn = std::make_unique<CPDF_FunctionList>();
        if (!fn->Load(array->GetElementValue(3)))
            fn.reset();
        if (kind == TintCS::Kind::Normal && (!alt || !fn))
            return nullptr;
        result =
            std::make_shared<TintCS>(deviceN ? PDFCS_DEVICEN : PDFCS_SEPARATION, n, kind, alt, std::move(fn));
    } else if (family == "Pattern") {
        auto base = Load(doc, array->GetElementValue(1), depth + 1);
        if (base && base->GetFamily() == PDFCS_PATTERN)
            base.reset();
        result = std::make_shared<PatternCS>(base);
    } else {
        return ByName(family);
    }
    if (result) {
        result->m_pArray = obj;
        result->m_pDocument = doc;
    }
    return result;
}

// ---- CPDF_Color ----------------------------------------------------------------------------

void CPDF_Color::SetColorSpace(std::shared_ptr<CPDF_ColorSpace> cs) {
    m_pCS = std::move(cs);
    m_pPattern.reset();
    m_Values.clear();
    if (!m_pCS)
        return;
    int n = std::min(m_pCS->CountComponents(), CPDF_ColorSpace::kMaxComponents);
    if (m_pCS->GetFamily() == PDFCS_PATTERN) {
        m_Values.assign(n > 1 ? n - 1 : 0, 0.0f);
        return;
    }
    m_Values.assign(n, 0.0f);
    m_pCS->GetDefaultColor(m_Values.data());
}

void CPDF_Color::SetValue(const float* values, int n) {
    if (!m_pCS || m_pCS->GetFamily() == PDFCS_PATTERN)
        return;
    int count = std::min<int>(n, static_cast<int>(m_Values.size()));
    for (int i = 0; i < count; ++i)
        m_Values[i] = values[i];
}

void CPDF_Color::SetValue(std::shared_ptr<CPDF_Pattern> pattern, const float* values, int n) {
    if (!m_pCS || m_pCS->GetFamily() != PDFCS_PATTERN)
        return;
    m_pPattern = std::move(pattern);
    int count = std::min<int>(n, static_cast<int>(m_Values.size()));
    for (int i = 0; i < count; ++i)
        m_Values[i] = values[i];
}

bool CPDF_Color::GetRGB(int& r, int& g, int& b) const {
    if (!m_pCS)
        return false;
    float fr = 0, fg = 0, fb = 0;
    if (m_pCS->GetFamily() == PDFCS_PATTERN) {
        const CPDF_ColorSpace* base = m_pCS->GetBaseCS();
        if (!base || m_Values.size() < size_t(base->CountComponents()))
            return false;
        if (!base->GetRGB(m_Values.data(), fr, fg, fb))
            return false;
    } else {
        if (m_Values.size() < size_t(m_pCS->CountComponents()))
            return false;
        if (!m_pCS->GetRGB(m_Values.data(), fr, fg, fb))
            return false;
    }
    r = static_cast<int>(std::lround(Clamp01(fr) * 255));
    g = static_cast<int>(std::lround(Clamp01(fg) * 255));
    b = static_cast<int>(std::lround(Clamp01(fb) * 255));
    return true;
}

bool Color2Argb(uint32_t& argb, const CPDF_Color& colour, int alphaFlag, void*) {
    int r = 0, g = 0, b = 0;
    bool ok = colour.GetRGB(r, g, b);
    int alpha = alphaFlag ? (alphaFlag & 0xFF) : 255;
    argb = FX_ArgbFromRGB(ok ? r : 0, ok ? g : 0, ok ? b : 0, alpha);
    return ok;
}
