#include "engine/page/cpdf_iccbased.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/page/fx_lcms.h"
#include "engine/parser/cpdf_objects.h"

// ---- ICC profiles --------------------------------------------------------------------------

// How many of the last transforms made are kept alive while unused.
constexpr size_t kKeptTransforms = 16;

// A profile-to-sRGB transform for one rendering intent and one sample depth (8 or 16 bits),
// shared between every space that uses the same profile bytes. Transforms are made without
// lcms's one-pixel cache so that threads may share them.
class CPDF_IccTransform {
public:
    ~CPDF_IccTransform() {
        if (m_Transform)
            FX_Lcms()->cmsDeleteTransform(m_Transform);
    }
    static std::shared_ptr<CPDF_IccTransform> Get(const std::vector<uint8_t>& profile,
                                                  int components,
                                                  int intent,
                                                  bool sixteenBit) {
        static std::mutex mutex;
        static std::unordered_map<std::string, std::weak_ptr<CPDF_IccTransform>> cache;
        std::string key(reinterpret_cast<const char*>(profile.data()), profile.size());
        key += char(components);
        key += char(intent);
        key += char(sixteenBit ? 16 : 8);
        std::lock_guard<std::mutex> lock(mutex);
        auto it = cache.find(key);
        if (it != cache.end())
            if (auto existing = it->second.lock())
                return existing;
        auto made = Make(profile, components, intent, sixteenBit);
        if (made) {
            cache[key] = made;
            // The last transforms made stay alive though no colour space holds them yet: loading
            // a colour space checks its profile by making a transform, and pages that load the
            // same profile again would otherwise make it anew each time.
            static std::deque<std::shared_ptr<CPDF_IccTransform>> recent;
            recent.push_back(made);
            if (recent.size() > kKeptTransforms)
                recent.pop_front();
        }
        if (cache.size() > 256) {
            for (auto i = cache.begin(); i != cache.end();)
                i = i->second.expired() ? cache.erase(i) : std::next(i);
        }
        return made;
    }
    // The data space of a profile: 1 grey, 3 RGB, 4 CMYK, -3 Lab, 0 unusable.
    static int ProfileSpace(const std::vector<uint8_t>& profile) {
        const FX_LcmsApi* lcms = FX_Lcms();
        if (!lcms)
            return 0;
        cmsHPROFILE src = lcms->cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
        if (!src)
            return 0;
        int space = SpaceOf(lcms->cmsGetColorSpace(src));
        lcms->cmsCloseProfile(src);
        return space;
    }
    int Components() const { return m_nComponents; }
    bool IsLab() const { return m_bLab; }
    // src holds 8-bit or 16-bit samples as the transform was made for; out is R, G, B bytes
    // from a 16-bit transform and B, G, R bytes (the order of image lines) from an 8-bit one.
    void Transform(const void* src, uint8_t* rgb, int pixels) const {
        FX_Lcms()->cmsDoTransform(m_Transform, src, rgb, pixels);
    }

private:
    static int SpaceOf(cmsColorSpaceSignature sig) {
        switch (sig) {
            case cmsSigGrayData:
                return 1;
            case cmsSigRgbData:
                return 3;
            case cmsSigCmykData:
                return 4;
            case cmsSigLabData:
                return -3;
            default:
                return 0;
        }
    }
    static cmsUInt32Number LcmsIntent(int intent) {
        switch (intent) {
            case PDF_INTENT_ABSOLUTE_COLORIMETRIC:
                return INTENT_ABSOLUTE_COLORIMETRIC;
            case PDF_INTENT_SATURATION:
                return INTENT_SATURATION;
            case PDF_INTENT_PERCEPTUAL:
                return INTENT_PERCEPTUAL;
            default:
                return INTENT_RELATIVE_COLORIMETRIC;
        }
    }
    static std::shared_ptr<CPDF_IccTransform> Make(const std::vector<uint8_t>& profile,
                                                   int components,
                                                   int intent,
                                                   bool sixteenBit) {
        const FX_LcmsApi* lcms = FX_Lcms();
        if (!lcms)
            return nullptr;
        cmsHPROFILE src = OpenedProfile(profile);
        if (!src)
            return nullptr;
        int space = SpaceOf(lcms->cmsGetColorSpace(src));
        int n = space < 0 ? -space : space;
        if (!n || n != components)
            return nullptr;
        cmsUInt32Number format = 0;
        switch (space) {
            case 1:
                format = sixteenBit ? TYPE_GRAY_16 : TYPE_GRAY_8;
                break;
            case 3:
                format = sixteenBit ? TYPE_RGB_16 : TYPE_RGB_8;
                break;
            case 4:
                format = sixteenBit ? TYPE_CMYK_16 : TYPE_CMYK_8;
                break;
            default:
                format = sixteenBit ? TYPE_Lab_16 : TYPE_Lab_8;
                break;
        }
        KeptProfiles& kept = Kept();
        if (!kept.srgb)
            kept.srgb = lcms->cmsCreate_sRGBProfile();
        const cmsHPROFILE dst = kept.srgb;
        if (!dst)
            return nullptr;
        // lcms's optimised pipelines resample steep curves coarsely near black; 16-bit input is
        // there for precision, so it goes through the exact pipeline.
        cmsUInt32Number flags = cmsFLAGS_NOCACHE | (sixteenBit ? cmsFLAGS_NOOPTIMIZE : 0);
        // 8-bit transforms convert image lines only: they write the lines' order directly.
        const cmsUInt32Number out = sixteenBit ? TYPE_RGB_8 : TYPE_BGR_8;
        cmsHTRANSFORM t = lcms->cmsCreateTransform(src, format, dst, out, LcmsIntent(intent), flags);
        if (!t)
            return nullptr;
        auto r = std::shared_ptr<CPDF_IccTransform>(new CPDF_IccTransform);
        r->m_Transform = t;
        r->m_nComponents = n;
        r->m_bLab = space < 0;
        return r;
    }
    // The profiles kept open, closed when the process ends. Made only once lcms has loaded, whose
    // function table outlives them.
    struct KeptProfiles {
        cmsHPROFILE srgb = nullptr;
        std::deque<std::pair<std::vector<uint8_t>, cmsHPROFILE>> opened;
        ~KeptProfiles() {
            const FX_LcmsApi* lcms = FX_Lcms();
            for (const auto& entry : opened)
                lcms->cmsCloseProfile(entry.second);
            if (srgb)
                lcms->cmsCloseProfile(srgb);
        }
    };
    static KeptProfiles& Kept() {
        static KeptProfiles kept;
        return kept;
    }
    // The profile opened from `bytes`. It stays open, with the one opened before it and the sRGB
    // profile: a transform copies what it needs from its profiles, and the next transform of the
    // same profile (another intent or depth) then reads the profile's curves once instead of
    // again. Only called under Get's lock.
    static cmsHPROFILE OpenedProfile(const std::vector<uint8_t>& bytes) {
        constexpr size_t kKeptProfiles = 2;
        const FX_LcmsApi* lcms = FX_Lcms();
        auto& opened = Kept().opened;
        for (const auto& entry : opened) {
            if (entry.first == bytes)
                return entry.second;
        }
        cmsHPROFILE profile =
            lcms->cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        if (!profile)
            return nullptr;
        opened.emplace_back(bytes, profile);
        if (opened.size() > kKeptProfiles) {
            lcms->cmsCloseProfile(opened.front().second);
            opened.pop_front();
        }
        return profile;
    }

    cmsHTRANSFORM m_Transform = nullptr;
    int m_nComponents = 0;
    bool m_bLab = false;
};

namespace {

class ICCBasedCS final : public CPDF_ColorSpace {
public:
    // profile is null when the profile is unusable; the alternate space then converts.
    ICCBasedCS(int n,
               std::shared_ptr<const std::vector<uint8_t>> profile,
               bool lab,
               const CPDF_Array* range,
               std::shared_ptr<CPDF_ColorSpace> alternate)
        : CPDF_ColorSpace(PDFCS_ICCBASED, n),
          m_Profile(std::move(profile)),
          m_bLab(lab),
          m_Alternate(std::move(alternate)) {
        for (int i = 0; i < n; ++i) {
            m_Min[i] = 0;
            m_Max[i] = 1;
            if (lab) {
                m_Min[i] = i == 0 ? 0 : -128;
                m_Max[i] = i == 0 ? 100 : 127;
            } else if (!m_Profile && m_Alternate && m_Alternate->GetFamily() == PDFCS_LAB) {
                float value;
                m_Alternate->GetDefaultValue(i, value, m_Min[i], m_Max[i]);
            }
        }
        m_DefaultRange = true;
        if (range && range->GetCount() >= 2 * n) {
            for (int i = 0; i < n; ++i) {
                float lo = range->GetNumberAt(2 * i), hi = range->GetNumberAt(2 * i + 1);
                if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi))
                    continue;
                if (lo != m_Min[i] || hi != m_Max[i])
                    m_DefaultRange = false;
                m_Min[i] = lo;
                m_Max[i] = hi;
            }
        }
    }
    bool ToRGB(const float* v, float& r, float& g, float& b, int intent) const override {
        if (const CPDF_IccTransform* t = Transform(intent, true)) {
            uint16_t src[4];
            uint8_t rgb[3];
            for (int i = 0; i < m_nComponents; ++i)
                src[i] = Encode16(i, v[i]);
            t->Transform(src, rgb, 1);
            r = rgb[0] / 255.0f;
            g = rgb[1] / 255.0f;
            b = rgb[2] / 255.0f;
            return true;
        }
        if (m_Alternate)
            return m_Alternate->GetRGB(v, r, g, b, intent);
        return false;
    }
    void TranslateLine(uint8_t* d, const uint8_t* s, int n, int intent) const override {
        const CPDF_IccTransform* t = m_DefaultRange ? Transform(intent, false) : nullptr;
        if (!t) {
            if (m_Profile)
                CPDF_ColorSpace::TranslateLine(d, s, n, intent);
            else if (m_Alternate)
                m_Alternate->TranslateImageLine(d, s, n, intent);
            return;
        }
        TransformRuns(*t, d, s, n);
    }
    void TranslateImageLine16(uint8_t* d, const uint16_t* s, int n, int intent) const override {
        const CPDF_IccTransform* t = m_DefaultRange ? Transform(intent, true) : nullptr;
        if (!t) {
            if (m_Profile)
                TranslateLine16ByPixel(d, s, n, intent);
            else if (m_Alternate)
                m_Alternate->TranslateImageLine16(d, s, n, intent);
            return;
        }
        std::vector<uint8_t> rgb(size_t(n) * 3);
        t->Transform(s, rgb.data(), n);
        SwapToBGR(d, rgb.data(), n);
    }
    void GetDefaultValue(int i, float& value, float& min, float& max) const override {
        min = m_Min[i];
        max = m_Max[i];
        value = std::min(std::max(0.0f, min), max);
    }
    const CPDF_ColorSpace* GetBaseCS() const override { return m_Alternate.get(); }

private:
    // Flat areas repeat one sample along a line: each run of equal pixels goes through the
    // transform once (it maps every pixel by itself, so the output is the same).
    static void TransformRuns(const CPDF_IccTransform& t, uint8_t* d, const uint8_t* s, int n) {
        switch (t.Components()) {
            case 1:
                return TransformRunsOf<1>(t, d, s, n);
            case 3:
                return TransformRunsOf<3>(t, d, s, n);
            case 4:
                return TransformRunsOf<4>(t, d, s, n);
            default:
                t.Transform(s, d, n);
        }
    }
    template <int NC>
    static void TransformRunsOf(const CPDF_IccTransform& t, uint8_t* d, const uint8_t* s, int n) {
        if (n <= 0)
            return;
        // Built from the bytes themselves: copying three bytes into a word and reading it back
        // stalls on every pixel.
        auto key = [](const uint8_t* p) {
            uint32_t k = 0;
            for (int c = 0; c < NC; ++c)
                k |= uint32_t(p[c]) << (8 * c);
            return k;
        };
        std::vector<uint8_t> firsts(size_t(n) * NC);
        std::vector<int> lengths(static_cast<size_t>(n));
        int runs = 0;
        uint32_t last = key(s);
        std::memcpy(firsts.data(), s, NC);
        lengths[0] = 1;
        for (int i = 1; i < n; ++i) {
            const uint32_t k = key(s + size_t(i) * NC);
            if (k == last) {
                ++lengths[runs];
                continue;
            }
            last = k;
            ++runs;
            std::memcpy(firsts.data() + size_t(runs) * NC, s + size_t(i) * NC, NC);
            lengths[runs] = 1;
        }
        ++runs;
        if (runs == n) {
            t.Transform(s, d, n);
            return;
        }
        std::vector<uint8_t> out(size_t(runs) * 3);
        t.Transform(firsts.data(), out.data(), runs);
        for (int r = 0; r < runs; ++r) {
            const uint8_t b = out[size_t(r) * 3], g = out[size_t(r) * 3 + 1], rd = out[size_t(r) * 3 + 2];
            for (int j = lengths[r]; j > 0; --j) {
                d[0] = b;
                d[1] = g;
                d[2] = rd;
                d += 3;
            }
        }
    }
    static void SwapToBGR(uint8_t* d, const uint8_t* rgb, int n) {
        for (int i = 0; i < n; ++i) {
            d[i * 3] = rgb[i * 3 + 2];
            d[i * 3 + 1] = rgb[i * 3 + 1];
            d[i * 3 + 2] = rgb[i * 3];
        }
    }
    // A component value in lcms's 16-bit encoding of the profile's data space: 0..1 for grey,
    // RGB and CMYK; L 0..100 and a, b -128..127 for Lab.
    uint16_t Encode16(int i, float v) const {
        float lo = 0, hi = 1;
        if (m_bLab) {
            lo = i == 0 ? 0 : -128;
            hi = i == 0 ? 100 : 127;
        }
        if (!(v > lo))
            return 0;
        if (v >= hi)
            return 65535;
        return static_cast<uint16_t>(std::lround((v - lo) / (hi - lo) * 65535));
    }
    // The transform for an intent and depth, made on first use; a profile that cannot serve the
    // intent falls back to the default one.
    const CPDF_IccTransform* Transform(int intent, bool sixteenBit) const {
        if (!m_Profile)
            return nullptr;
        intent = ValidIntent(intent);
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto& slot = m_Transforms[intent][sixteenBit ? 1 : 0];
        if (!slot.tried) {
            slot.tried = true;
            slot.transform = CPDF_IccTransform::Get(*m_Profile, m_nComponents, intent, sixteenBit);
            if (!slot.transform && intent != PDF_INTENT_RELATIVE_COLORIMETRIC)
                slot.transform = CPDF_IccTransform::Get(*m_Profile, m_nComponents,
                                                        PDF_INTENT_RELATIVE_COLORIMETRIC, sixteenBit);
        }
        return slot.transform.get();
    }

    struct Slot {
        bool tried = false;
        std::shared_ptr<CPDF_IccTransform> transform;
    };
    std::shared_ptr<const std::vector<uint8_t>> m_Profile;
    bool m_bLab;
    bool m_DefaultRange = true;
    float m_Min[4] = {0, 0, 0, 0};
    float m_Max[4] = {1, 1, 1, 1};
    std::shared_ptr<CPDF_ColorSpace> m_Alternate;
    mutable std::mutex m_Mutex;
    mutable Slot m_Transforms[kIntentCount][2];
};

}  // namespace

int CPDF_IccProfileSpace(const std::vector<uint8_t>& profile) {
    return CPDF_IccTransform::ProfileSpace(profile);
}

bool CPDF_IccProfileConverts(const std::vector<uint8_t>& profile, int components) {
    // The check makes the 16-bit transform, the one single colours (fills, strokes, shadings)
    // convert through: lcms makes it without optimising, so it costs a fraction of the 8-bit
    // one's table building, and the space keeps it for its first colour. Images make the 8-bit
    // transform when they first need it.
    return CPDF_IccTransform::Get(profile, components, PDF_INTENT_RELATIVE_COLORIMETRIC, true) != nullptr;
}

std::shared_ptr<CPDF_ColorSpace> CPDF_MakeICCBasedCS(int n,
                                                     std::shared_ptr<const std::vector<uint8_t>> profile,
                                                     bool lab,
                                                     const CPDF_Array* range,
                                                     std::shared_ptr<CPDF_ColorSpace> alternate) {
    return std::make_shared<ICCBasedCS>(n, std::move(profile), lab, range, std::move(alternate));
}
