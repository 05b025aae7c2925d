/*
 * Builds colour spaces from PDF objects and converts single colours and image rows to RGB with
 * them. Load takes a name or an array, creates the matching class and calls itself for base,
 * alternate and colourant spaces. ToRGB converts one colour; TranslateLine converts a row to bytes
 * in B, G, R order, pixel by pixel unless a class has a shorter way. CPDF_Color joins a space with
 * component values or a pattern, and Color2Argb packs its result into a pixel value. The device
 * spaces and the plain pattern space are single shared objects.
 */
#include "engine/page/cpdf_colorspace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/page/cpdf_function.h"
#include "engine/page/cpdf_iccbased.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

// Ends the recursion of Load for spaces that contain one another: depths 0 to 8 are read, anything
// deeper gives null.
constexpr int kMaxLoadDepth = 8;
// 16 MiB, handed over as the limit when the stream of an ICC profile is loaded.
constexpr size_t kMaxProfileBytes = size_t(16) << 20;

// ---- Device spaces -------------------------------------------------------------------------

class DeviceGrayCS final : public CPDF_ColorSpace {
public:
    DeviceGrayCS() : CPDF_ColorSpace(PDFCS_DEVICEGRAY, 1) {}
    bool ToRGB(const float* v, float& r, float& g, float& b, int) const override {
        r = g = b = Clamp01(v[0]);
        return true;
    }
    // All three output bytes are equal, so the row needs neither float arithmetic nor a channel
    // order.
    void TranslateLine(uint8_t* d, const uint8_t* s, int n, int) const override {
        for (int i = 0; i < n; ++i, d += 3)
            d[0] = d[1] = d[2] = s[i];
    }
};

// Samples arrive as R, G, B and rows leave as B, G, R, hence the crossed indices in TranslateLine.
class DeviceRGBCS final : public CPDF_ColorSpace {
public:
    DeviceRGBCS() : CPDF_ColorSpace(PDFCS_DEVICERGB, 3) {}
    bool ToRGB(const float* v, float& r, float& g, float& b, int) const override {
        r = Clamp01(v[0]);
        g = Clamp01(v[1]);
        b = Clamp01(v[2]);
        return true;
    }
    void TranslateLine(uint8_t* d, const uint8_t* s, int n, int) const override {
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
    bool ToRGB(const float* v, float& r, float& g, float& b, int) const override {
        FX_CMYKToRGB(Clamp01(v[0]), Clamp01(v[1]), Clamp01(v[2]), Clamp01(v[3]), r, g, b);
        return true;
    }
    // Integer form of FX_CMYKToRGB. Cyan 50 with black 100 leaves red 105; cyan 100 with black 200
    // sums to 300, is capped at 255 and leaves red 0. Without the cap the byte would wrap around
    // to a bright value.
    void TranslateLine(uint8_t* d, const uint8_t* s, int n, int) const override {
        for (int i = 0; i < n; ++i, d += 3, s += 4) {
            int k = s[3];
            d[2] = static_cast<uint8_t>(255 - std::min(255, s[0] + k));
            d[1] = static_cast<uint8_t>(255 - std::min(255, s[1] + k));
            d[0] = static_cast<uint8_t>(255 - std::min(255, s[2] + k));
        }
    }
    // The initial colour is black, which takes full K here; all zeros would be white.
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
    // A null white point, or one with a zero or negative part, skips the scaling and so avoids the
    // division; the values then count as relative to D65 already.
    if (white && white[0] > 0 && white[1] > 0 && white[2] > 0) {
        X *= d65[0] / white[0];
        Y *= d65[1] / white[1];
        Z *= d65[2] / white[2];
    }
    // Yields linear RGB, which can fall outside 0..1 for colours that sRGB cannot show.
    float lr = 3.2406f * X - 1.5372f * Y - 0.4986f * Z;
    float lg = -0.9689f * X + 1.8758f * Y + 0.0415f * Z;
    float lb = 0.0557f * X - 0.2040f * Y + 1.0570f * Z;
    // Clamping comes before the power, since a negative base with a fractional exponent gives NaN.
    // A linear 0.5 becomes about 0.735.
    auto gamma = [](float c) {
        c = Clamp01(c);
        return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    };
    r = gamma(lr);
    g = gamma(lg);
    b = gamma(lb);
}

// The D65 values are written first and stay when the dictionary is null or its array has fewer
// than three numbers, so white is filled in either case.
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
    // The base class would cut the samples to 8 bits before converting. Going pixel by pixel keeps
    // the fine steps that the gamma curve may spread apart; CalRGB and Lab do the same.
    void TranslateImageLine16(uint8_t* d, const uint16_t* s, int n, int intent) const override {
        TranslateLine16ByPixel(d, s, n, intent);
    }
    void LoadDict(const CPDF_Dictionary* dict) {
        ReadWhitePoint(dict, m_White);
        if (dict && dict->KeyExist("Gamma"))
            m_Gamma = dict->GetNumberBy("Gamma");
        // Written as a negation so that NaN is caught as well as zero and negative values.
        if (!(m_Gamma > 0))
            m_Gamma = 1;
    }
    bool ToRGB(const float* v, float& r, float& g, float& b, int) const override {
        // Shown as a grey of the same lightness; the white point only fixes the scale.
        float a = std::pow(Clamp01(v[0]), m_Gamma);
        // The sRGB curve is applied to the linear value: 0.5 with a gamma of 2.2 gives about 0.218
        // linear and ends near 0.504.
        float l = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
        r = g = b = Clamp01(l);
        return true;
    }

private:
    float m_White[3];
    float m_Gamma = 1;
};

// Each component is raised to its own gamma, the matrix turns the three into XYZ, and XYZToSRGB
// scales from the white point of the space.
class CalRGBCS final : public CPDF_ColorSpace {
public:
    CalRGBCS() : CPDF_ColorSpace(PDFCS_CALRGB, 3) {}
    void TranslateImageLine16(uint8_t* d, const uint16_t* s, int n, int intent) const override {
        TranslateLine16ByPixel(d, s, n, intent);
    }
    void LoadDict(const CPDF_Dictionary* dict) {
        ReadWhitePoint(dict, m_White);
        const CPDF_Array* gamma = dict ? dict->GetArrayBy("Gamma") : nullptr;
        // An array of fewer than three numbers leaves all gammas at 1, and an entry that is not
        // positive becomes 1 by itself.
        if (gamma && gamma->GetCount() >= 3)
            for (int i = 0; i < 3; ++i)
                m_Gamma[i] = gamma->GetNumberAt(i) > 0 ? gamma->GetNumberAt(i) : 1;
        const CPDF_Array* matrix = dict ? dict->GetArrayBy("Matrix") : nullptr;
        // The matrix counts only when all nine numbers are there; otherwise m_bMatrix stays false
        // and ToRGB takes its other branch.
        if (matrix && matrix->GetCount() >= 9) {
            m_bMatrix = true;
            for (int i = 0; i < 9; ++i)
                m_Matrix[i] = matrix->GetNumberAt(i);
        }
    }
    bool ToRGB(const float* v, float& r, float& g, float& b, int) const override {
        float A = std::pow(Clamp01(v[0]), m_Gamma[0]);
        float B = std::pow(Clamp01(v[1]), m_Gamma[1]);
        float C = std::pow(Clamp01(v[2]), m_Gamma[2]);
        // The constants of this branch are those of the sRGB primaries under D65, so null is
        // passed as the white point and no further scaling happens.
        if (!m_bMatrix) {
            // No matrix: the components are taken as linear RGB.
            XYZToSRGB(0.4124f * A + 0.3576f * B + 0.1805f * C, 0.2126f * A + 0.7152f * B + 0.0722f * C,
                      0.0193f * A + 0.1192f * B + 0.9505f * C, nullptr, r, g, b);
            return true;
        }
        // The matrix is stored by component, three numbers each: A = 1 with B = C = 0 gives X, Y,
        // Z as entries 0, 1 and 2.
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
    void TranslateImageLine16(uint8_t* d, const uint16_t* s, int n, int intent) const override {
        TranslateLine16ByPixel(d, s, n, intent);
    }
    void LoadDict(const CPDF_Dictionary* dict) {
        ReadWhitePoint(dict, m_White);
        const CPDF_Array* range = dict ? dict->GetArrayBy("Range") : nullptr;
        if (range && range->GetCount() >= 4)
            for (int i = 0; i < 4; ++i)
                m_Range[i] = range->GetNumberAt(i);
    }
    // Components are first limited to their ranges, then lightness gives the middle term that a
    // and b shift. L = 100 with a = b = 0 makes all three terms 1, so XYZ equals the white point
    // and the result is white up to rounding.
    bool ToRGB(const float* v, float& r, float& g, float& b, int) const override {
        float L = std::min(std::max(v[0], 0.0f), 100.0f);
        float a = std::min(std::max(v[1], m_Range[0]), m_Range[1]);
        float bb = std::min(std::max(v[2], m_Range[2]), m_Range[3]);
        float M = (L + 16) / 116;
        float Lx = M + a / 500;
        float N = M - bb / 200;
        // Inverse of the Lab curve: a cube above 6/29 and a straight line below it. The two pieces
        // meet at 6/29, so dark colours show no jump.
        auto g_ = [](float x) { return x >= 6.0f / 29 ? x * x * x : 108.0f / 841 * (x - 4.0f / 29); };
        float X = m_White[0] * g_(Lx);
        float Y = m_White[1] * g_(M);
        float Z = m_White[2] * g_(N);
        XYZToSRGB(X, Y, Z, m_White, r, g, b);
        return true;
    }
    // Row conversion spreads samples over these limits, so they must match what ToRGB expects:
    // 0..100 for L, the Range pairs for a and b. The initial value is the point of the range
    // nearest zero; a range of 10..50 gives 10.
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

namespace {

// ---- Special spaces ------------------------------------------------------------------------

class IndexedCS final : public CPDF_ColorSpace {
public:
    // The table must hold (hival + 1) entries of the base's component count, which Load ensures.
    // The relative colorimetric palette is made here, before the object is shared, so that reading
    // it later needs no lock.
    IndexedCS(std::shared_ptr<CPDF_ColorSpace> base, int hival, std::vector<uint8_t> table)
        : CPDF_ColorSpace(PDFCS_INDEXED, 1),
          m_Base(std::move(base)),
          m_HiVal(hival),
          m_Table(std::move(table)) {
        m_Palettes[PDF_INTENT_RELATIVE_COLORIMETRIC] = MakePalette(PDF_INTENT_RELATIVE_COLORIMETRIC);
        // Only a profile-based base space converts differently under another intent.
        const CPDF_ColorSpace* cs = m_Base.get();
        // The second test looks one level down, for instance at a Separation base whose alternate
        // is built on a profile.
        m_bIntentMatters = cs->GetFamily() == PDFCS_ICCBASED ||
                           (cs->GetBaseCS() && cs->GetBaseCS()->GetFamily() == PDFCS_ICCBASED);
    }
    // The component is an index, not an intensity: fractions are cut off, so 2.9 picks entry 2,
    // and values past the end pick the last entry.
    bool ToRGB(const float* v, float& r, float& g, float& b, int intent) const override {
        int index = static_cast<int>(v[0]);
        if (!(v[0] >= 0))
            index = 0;
        index = std::min(index, m_HiVal);
        const std::vector<float>& rgb = Palette(intent);
        r = rgb[index * 3];
        g = rgb[index * 3 + 1];
        b = rgb[index * 3 + 2];
        return true;
    }
    void TranslateLine(uint8_t* d, const uint8_t* s, int n, int intent) const override {
        // Fetched once for the row, so a lock taken in Palette is not repeated for each pixel.
        const std::vector<float>& rgb = Palette(intent);
        for (int i = 0; i < n; ++i, d += 3) {
            // A byte can exceed the highest index and would read past the palette without this
            // limit.
            int index = std::min<int>(s[i], m_HiVal);
            d[2] = static_cast<uint8_t>(std::lround(rgb[index * 3] * 255));
            d[1] = static_cast<uint8_t>(std::lround(rgb[index * 3 + 1] * 255));
            d[0] = static_cast<uint8_t>(std::lround(rgb[index * 3 + 2] * 255));
        }
    }
    // The upper limit is the highest index instead of 1, in keeping with ToRGB.
    void GetDefaultValue(int, float& value, float& min, float& max) const override {
        value = 0;
        min = 0;
        max = float(m_HiVal);
    }
    const CPDF_ColorSpace* GetBaseCS() const override { return m_Base.get(); }
    int GetMaxIndex() const { return m_HiVal; }

private:
    // The palette as RGB (0..1) under an intent.
    std::vector<float> MakePalette(int intent) const {
        int nb = m_Base->CountComponents();
        std::vector<float> rgb(size_t(m_HiVal + 1) * 3);
        std::vector<float> comps(nb);
        for (int i = 0; i <= m_HiVal; ++i) {
            for (int c = 0; c < nb; ++c) {
                float value, min, max;
                m_Base->GetDefaultValue(c, value, min, max);
                // Table bytes are spread over the range of the base component. For a Lab base with
                // the default range, byte 0 of the a component means -100 and byte 255 means 100.
                comps[c] = min + (max - min) * m_Table[size_t(i) * nb + c] / 255.0f;
            }
            // Starts from black, which stays for an entry whose conversion sets nothing.
            float r = 0, g = 0, b = 0;
            m_Base->GetRGB(comps.data(), r, g, b, intent);
            rgb[i * 3] = r;
            rgb[i * 3 + 1] = g;
            rgb[i * 3 + 2] = b;
        }
        return rgb;
    }
    const std::vector<float>& Palette(int intent) const {
        // Brought into the valid range first because the intent serves as an index into
        // m_Palettes.
        intent = ValidIntent(intent);
        if (!m_bIntentMatters || intent == PDF_INTENT_RELATIVE_COLORIMETRIC)
            return m_Palettes[PDF_INTENT_RELATIVE_COLORIMETRIC];
        // Palettes for other intents are built on first use, possibly from several threads. Once
        // filled, a palette is not changed again, so the reference returned remains good after the
        // lock is released.
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Palettes[intent].empty())
            m_Palettes[intent] = MakePalette(intent);
        return m_Palettes[intent];
    }

    std::shared_ptr<CPDF_ColorSpace> m_Base;
    int m_HiVal;
    std::vector<uint8_t> m_Table;
    bool m_bIntentMatters = false;
    // Mutable because conversion is const and yet fills m_Palettes on demand.
    mutable std::mutex m_Mutex;
    mutable std::vector<float> m_Palettes[kIntentCount];
};

// Separation and DeviceN: colourants mapped through a tint transform into an alternate space.
class TintCS final : public CPDF_ColorSpace {
public:
    // Normal converts through the alternate space or the NChannel map, All shows a grey of 1 minus
    // the tint, and None paints nothing, which ToRGB reports as false.
    enum class Kind { Normal, All, None };
    TintCS(int family,
           int n,
           Kind kind,
           std::shared_ptr<CPDF_ColorSpace> alt,
           std::unique_ptr<CPDF_FunctionList> fn)
        : CPDF_ColorSpace(family, n), m_Kind(kind), m_Alt(std::move(alt)), m_Func(std::move(fn)) {}
    bool ToRGB(const float* v, float& r, float& g, float& b, int intent) const override {
        if (m_Kind == Kind::All) {
            // All colourants: a tint of registration black.
            r = g = b = 1 - Clamp01(v[0]);
            return true;
        }
        if (m_Kind == Kind::None)
            return false;
        if (m_NChannel)
            return NChannelToRGB(v, r, g, b, intent);
        return TintToRGB(v, r, g, b, intent);
    }
    // Tints start at full ink, unlike the zero that the base class would give.
    void GetDefaultColor(float* values) const override {
        for (int i = 0; i < m_nComponents; ++i)
            values[i] = 1;
    }
    const CPDF_ColorSpace* GetBaseCS() const override { return m_Alt.get(); }
    bool IsNone() const { return m_Kind == Kind::None; }

    // How the colourants of an NChannel space are shown without the tint transform: for each
    // colourant the process component it sets (or -1), or its own Separation space (or null).
    struct NChannelMap {
        std::shared_ptr<CPDF_ColorSpace> process;
        // Like spots and ignored, this has one entry for each colourant in the order of the names
        // array, so one index serves all three. A colourant with -1 here, no spot space and no
        // ignored mark is left to the tint transform.
        std::vector<int> processIndex;
        std::vector<std::shared_ptr<CPDF_ColorSpace>> spots;
        std::vector<bool> ignored;  // "None" colourants
    };
    // Once a map is set, ToRGB uses it in place of the plain tint transform; null keeps the plain
    // way.
    void SetNChannel(std::unique_ptr<NChannelMap> map) { m_NChannel = std::move(map); }

private:
    bool TintToRGB(const float* v, float& r, float& g, float& b, int intent) const {
        if (!m_Alt || !m_Func)
            return false;
        float out[kMaxComponents] = {0};
        int got = m_Func->Call(v, m_nComponents, out, kMaxComponents);
        // A function list that yields fewer values than the alternate space needs counts as a
        // failure, so the colour is not made up from the zeros that out starts with.
        if (got < m_Alt->CountComponents())
            return false;
        return m_Alt->GetRGB(out, r, g, b, intent);
    }
    // Process colourants go into the process space, spot colourants through their Separation
    // spaces, and whatever is left through the tint transform with the others at zero; the
    // parts are combined as inks printed over each other (their RGB values multiply).
    bool NChannelToRGB(const float* v, float& r, float& g, float& b, int intent) const {
        const NChannelMap& map = *m_NChannel;
        r = g = b = 1;
        if (map.process) {
            // LoadNChannel accepts process spaces of at most four components, and the array comps
            // below relies on that.
            const int np = map.process->CountComponents();
            // Components no colourant sets show no colour: no ink in CMYK, full value in the
            // additive spaces.
            float comps[4];
            const float blank = np == 4 ? 0.0f : 1.0f;
            for (int i = 0; i < np; ++i)
                comps[i] = blank;
            bool any = false;
            for (int i = 0; i < m_nComponents; ++i) {
                if (map.processIndex[i] >= 0) {
                    comps[map.processIndex[i]] = v[i];
                    any = true;
                }
            }
            // When no colourant feeds the process space, its conversion is left out and r, g, b
            // keep the 1 they started with, the value of bare paper.
            if (any) {
                float pr, pg, pb;
                if (!map.process->GetRGB(comps, pr, pg, pb, intent))
                    return false;
                // Multiplying darkens as overprinted inks do: a process red of 0.8 and a spot red
                // of 0.5 give 0.4.
                r *= Clamp01(pr);
                g *= Clamp01(pg);
                b *= Clamp01(pb);
            }
        }
        // Colourants already shown by the process or spot spaces stay at zero here, so the
        // transform does not paint them a second time.
        float rest[kMaxComponents] = {0};
        bool restNeeded = false;
        for (int i = 0; i < m_nComponents; ++i) {
            if (map.processIndex[i] >= 0 || map.ignored[i])
                continue;
            if (map.spots[i]) {
                float sr, sg, sb;
                if (!map.spots[i]->GetRGB(&v[i], sr, sg, sb, intent))
                    return false;
                r *= Clamp01(sr);
                g *= Clamp01(sg);
                b *= Clamp01(sb);
            } else {
                rest[i] = v[i];
                // Leftover colourants with zero tint add no ink, so they alone do not call for the
                // transform.
                restNeeded = restNeeded || v[i] != 0;
            }
        }
        if (restNeeded) {
            float tr, tg, tb;
            if (!TintToRGB(rest, tr, tg, tb, intent))
                return false;
            r *= Clamp01(tr);
            g *= Clamp01(tg);
            b *= Clamp01(tb);
        }
        return true;
    }

    Kind m_Kind;
    std::shared_ptr<CPDF_ColorSpace> m_Alt;
    std::unique_ptr<CPDF_FunctionList> m_Func;
    std::unique_ptr<NChannelMap> m_NChannel;
};

// Reads the attributes of an NChannel DeviceN space; null when they cover no colourant.
std::unique_ptr<TintCS::NChannelMap> LoadNChannel(CPDF_Document* doc,
                                                  const CPDF_Array* names,
                                                  const CPDF_Dictionary* attributes,
                                                  int depth) {
    // Other subtypes give null, and the space then converts through its tint transform alone.
    if (!names || !attributes || attributes->GetStringBy("Subtype") != "NChannel")
        return nullptr;
    const int n = names->GetCount();
    auto map = std::make_unique<TintCS::NChannelMap>();
    map->processIndex.assign(n, -1);
    map->spots.resize(n);
    map->ignored.assign(n, false);
    bool covered = false;
    if (const CPDF_Dictionary* process = attributes->GetDictBy("Process")) {
        auto cs = CPDF_ColorSpace::Load(doc, process->GetElementValue("ColorSpace"), depth + 1);
        const CPDF_Array* components = process->GetArrayBy("Components");
        // The limit of four fits the array in NChannelToRGB. Equal counts make each position in
        // Components a valid component number, and special spaces are refused as process space.
        if (cs && !cs->IsSpecialSpace() && cs->CountComponents() <= 4 && components &&
            components->GetCount() == cs->CountComponents()) {
            // Matched by name, the first match winning. Names [Cyan Gold] with Components [Cyan
            // Magenta Yellow Black] give process indices 0 and -1.
            for (int i = 0; i < n; ++i) {
                CFX_ByteString name = names->GetStringAt(i);
                for (int c = 0; c < components->GetCount(); ++c) {
                    if (components->GetStringAt(c) == name) {
                        map->processIndex[i] = c;
                        covered = true;
                        break;
                    }
                }
            }
            map->process = std::move(cs);
        }
    }
    const CPDF_Dictionary* colorants = attributes->GetDictBy("Colorants");
    // The order decides how a colourant is shown: "None" is ignored, one with a process component
    // keeps it, and only the rest are looked up among the Colorants.
    for (int i = 0; i < n; ++i) {
        CFX_ByteString name = names->GetStringAt(i);
        if (name == "None") {
            map->ignored[i] = true;
            continue;
        }
        if (map->processIndex[i] >= 0 || !colorants)
            continue;
        auto spot = CPDF_ColorSpace::Load(doc, colorants->GetElementValue(name), depth + 1);
        // Only Separation spaces qualify, because NChannelToRGB hands over a pointer to a single
        // tint.
        if (spot && spot->GetFamily() == PDFCS_SEPARATION) {
            map->spots[i] = std::move(spot);
            covered = true;
        }
    }
    // A map without any process or spot entry would send everything to the tint transform anyway,
    // so null is returned.
    if (!covered)
        return nullptr;
    return map;
}

// With a base space the component count is one more than the base's, the extra one standing for
// the pattern itself. CPDF_Color stores only the base's values. Without a base there is no colour
// to give and ToRGB returns false.
class PatternCS final : public CPDF_ColorSpace {
public:
    explicit PatternCS(std::shared_ptr<CPDF_ColorSpace> base)
        : CPDF_ColorSpace(PDFCS_PATTERN, base ? base->CountComponents() + 1 : 1), m_Base(std::move(base)) {}
    bool ToRGB(const float* v, float& r, float& g, float& b, int intent) const override {
        // Uncoloured patterns carry their colour in the base space.
        if (m_Base)
            return m_Base->GetRGB(v, r, g, b, intent);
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
    // Black is added to each colourant (undercolour removal of zero, full black generation).
    r = 1 - std::min(1.0f, c + k);
    // Magenta 0.3 with black 0.5 leaves green 0.2. The cap on the sum keeps heavy ink at 0 instead
    // of below it.
    g = 1 - std::min(1.0f, m + k);
    b = 1 - std::min(1.0f, y + k);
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

// The array must have room for m_nComponents floats. Spaces whose initial colour is not the
// default of each component, such as CMYK and the tint spaces, override this.
void CPDF_ColorSpace::GetDefaultColor(float* values) const {
    for (int i = 0; i < m_nComponents; ++i) {
        float value, min, max;
        GetDefaultValue(i, value, min, max);
        values[i] = value;
    }
}

// Fits spaces whose components run from 0 to 1; Lab and Indexed override it with their own limits.
void CPDF_ColorSpace::GetDefaultValue(int, float& value, float& min, float& max) const {
    value = 0;
    min = 0;
    max = 1;
}

namespace {

// Converts samples (0..sampleMax over each component's default range) pixel by pixel; toRGB is
// the space's conversion of one colour.
template <class Sample, class ToRGBFn>
void TranslateByPixel(const CPDF_ColorSpace& cs,
                      uint8_t* d,
                      const Sample* s,
                      int n,
                      float sampleMax,
                      ToRGBFn toRGB) {
    // The source moves on by the full component count even when only the first kMaxComponents are
    // converted, so that the pixels stay aligned.
    const int stride = cs.CountComponents();
    const int nc = std::min(stride, CPDF_ColorSpace::kMaxComponents);
    float comps[CPDF_ColorSpace::kMaxComponents];
    float mins[CPDF_ColorSpace::kMaxComponents], maxs[CPDF_ColorSpace::kMaxComponents];
    // The ranges do not change within a row, so they are fetched once, ahead of the pixel loop.
    for (int c = 0; c < nc; ++c) {
        float v;
        cs.GetDefaultValue(c, v, mins[c], maxs[c]);
    }
    for (int i = 0; i < n; ++i, d += 3, s += stride) {
        for (int c = 0; c < nc; ++c)
            comps[c] = mins[c] + (maxs[c] - mins[c]) * s[c] / sampleMax;
        float r = 0, g = 0, b = 0;
        // A pixel the space cannot convert turns black and the row goes on, so each of the n
        // pixels is written.
        if (!toRGB(comps, r, g, b))
            r = g = b = 0;
        // Red goes to the third byte, since rows are in B, G, R order. Rounding maps 0.5 to 128.
        d[2] = static_cast<uint8_t>(std::lround(Clamp01(r) * 255));
        d[1] = static_cast<uint8_t>(std::lround(Clamp01(g) * 255));
        d[0] = static_cast<uint8_t>(std::lround(Clamp01(b) * 255));
    }
}

}  // namespace

// Used by the classes without a row conversion of their own. Samples are spread over each
// component's default range, with 255 as the upper end.
void CPDF_ColorSpace::TranslateLine(uint8_t* d, const uint8_t* s, int n, int intent) const {
    TranslateByPixel(*this, d, s, n, 255.0f,
                     [&](const float* v, float& r, float& g, float& b) { return ToRGB(v, r, g, b, intent); });
}

// Same path for 16-bit samples, where 65535 is the upper end. Spaces choose it by overriding
// TranslateImageLine16.
void CPDF_ColorSpace::TranslateLine16ByPixel(uint8_t* d, const uint16_t* s, int n, int intent) const {
    TranslateByPixel(*this, d, s, n, 65535.0f,
                     [&](const float* v, float& r, float& g, float& b) { return ToRGB(v, r, g, b, intent); });
}

// Reduces the row to 8 bits and passes it to TranslateLine, so a faster override there serves
// 16-bit images too. Adding 32767 rounds to the nearest step: sample 128 becomes 0, 129 becomes 1
// and 65535 becomes 255.
void CPDF_ColorSpace::TranslateImageLine16(uint8_t* d, const uint16_t* s, int n, int intent) const {
    std::vector<uint8_t> row(size_t(n) * m_nComponents);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>((uint32_t(s[i]) * 255 + 32767) / 65535);
    TranslateLine(d, row.data(), n, intent);
}

// An unknown or empty name counts as relative colorimetric.
int PDF_RenderIntentFromName(const CFX_ByteString& name) {
    if (name == "AbsoluteColorimetric")
        return PDF_INTENT_ABSOLUTE_COLORIMETRIC;
    if (name == "Saturation")
        return PDF_INTENT_SATURATION;
    if (name == "Perceptual")
        return PDF_INTENT_PERCEPTUAL;
    return PDF_INTENT_RELATIVE_COLORIMETRIC;
}

// Function-local statics are initialised once even with several threads, and callers share the
// objects. Families that need parameters have no stock space and give null.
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

// Accepts the short names of inline images as well. CalGray and CalRGB arriving without a
// dictionary have no calibration data, so the device spaces stand in for them.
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
    // From here on obj is the resolved object, which is also what the new space records at the
    // end.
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
    // An array such as [/DeviceRGB] means the same as the bare name.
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
        std::shared_ptr<const std::vector<uint8_t>> profile;
        bool lab = false;
        // An ICC profile begins with a header of 128 bytes, so shorter data cannot hold one.
        if (acc.GetSize() > 128) {
            // The profile's own data space decides the component count; /N only has to agree
            // with the alternate.
            int space = CPDF_IccProfileSpace(acc.GetBytes());
            // The sign carries the Lab flag and the magnitude is the component count: -3 stands
            // for three Lab components. Zero means that the profile is not used.
            int tryN = space < 0 ? -space : space;
            if (tryN &&
                CPDF_IccProfileConverts(acc.GetBytes(), tryN)) {
                n = tryN;
                lab = space < 0;
                profile = std::make_shared<const std::vector<uint8_t>>(acc.GetBytes());
            }
        }
        // Without a usable profile the alternate does the converting, so its component count
        // replaces N.
        if (alternate && alternate->CountComponents() != n && !profile)
            n = alternate->CountComponents();
        if (!profile && !alternate) {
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
        // Checked after all sources of the count have had their say; only one, three or four
        // components are supported.
        if (n != 1 && n != 3 && n != 4)
            return nullptr;
        // A profile takes precedence, so an alternate with a different component count is dropped
        // instead of being given colours of the wrong size.
        if (alternate && alternate->CountComponents() != n)
            alternate.reset();
        result =
            CPDF_MakeICCBasedCS(n, std::move(profile), lab, dict->GetArrayBy("Range"), alternate);
    } else if (family == "Indexed" || family == "I") {
        auto base = Load(doc, array->GetElementValue(1), depth + 1);
        // MakePalette needs a base that turns plain component values into a colour, which rules
        // out patterns and nested indexed spaces.
        if (!base || base->GetFamily() == PDFCS_PATTERN || base->GetFamily() == PDFCS_INDEXED)
            return nullptr;
        int hival = array->GetIntegerAt(2);
        // Samples are at most 8 bits, so 255 is the highest useful index; 300 becomes 255 and a
        // negative number 0.
        hival = std::min(std::max(hival, 0), 255);
        // A highest index of 15 over a CMYK base needs 16 * 4 = 64 bytes.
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
        // The resize has also cut a table that was too long, so the constructor receives exactly
        // the size it reads.
        result = std::make_shared<IndexedCS>(base, hival, std::move(table));
    } else if (family == "Separation" || family == "DeviceN") {
        bool deviceN = family == "DeviceN";
        int n = 1;
        TintCS::Kind kind = TintCS::Kind::Normal;
        if (deviceN) {
            const CPDF_Array* names = array->GetArrayAt(1);
            // Tints pass through arrays of kMaxComponents floats, so spaces with more colourants
            // are refused.
            if (!names || names->GetCount() == 0 || names->GetCount() > kMaxComponents)
                return nullptr;
            n = names->GetCount();
            // One real colourant is enough to make the space paint; only a list made up entirely
            // of "None" gives Kind::None.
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
        // An alternate must convert by itself, so a special space is discarded and the check below
        // treats it as missing.
        if (alt && alt->IsSpecialSpace())
            alt.reset();
        auto fn = std::make_unique<CPDF_FunctionList>();
        if (!fn->Load(array->GetElementValue(3)))
            fn.reset();
        std::unique_ptr<TintCS::NChannelMap> nchannel;
        // The attributes are the optional fifth array element; only DeviceN spaces with at least
        // one real colourant look for them.
        if (deviceN && kind == TintCS::Kind::Normal)
            nchannel = LoadNChannel(doc, array->GetArrayAt(1), array->GetDictAt(4), depth);
        if (kind == TintCS::Kind::Normal && (!alt || !fn)) {
            // Without a usable tint transform only colourants the attributes fully describe show.
            bool complete = nchannel != nullptr;
            // Each colourant must be process, spot or ignored. Then NChannelToRGB has nothing left
            // over and does not reach the missing transform.
            for (int i = 0; complete && i < n; ++i)
                complete = nchannel->processIndex[i] >= 0 || nchannel->spots[i] || nchannel->ignored[i];
            if (!complete)
                return nullptr;
        }
        auto tint =
            std::make_shared<TintCS>(deviceN ? PDFCS_DEVICEN : PDFCS_SEPARATION, n, kind, alt, std::move(fn));
        if (nchannel)
            tint->SetNChannel(std::move(nchannel));
        result = tint;
    } else if (family == "Pattern") {
        auto base = Load(doc, array->GetElementValue(1), depth + 1);
        // A pattern space cannot colour another pattern, so such a base is dropped and the space
        // remains usable for patterns that bring their own colours.
        if (base && base->GetFamily() == PDFCS_PATTERN)
            base.reset();
        result = std::make_shared<PatternCS>(base);
    } else {
        // Families without parameters may still come with extra elements, so the name alone
        // decides; an unknown one gives null.
        return ByName(family);
    }
    if (result) {
        // Spaces found by name have returned earlier, so this does not write one document's data
        // into the shared stock objects.
        result->m_pArray = obj;
        result->m_pDocument = doc;
    }
    return result;
}

// ---- CPDF_Color ----------------------------------------------------------------------------

void CPDF_Color::SetColorSpace(std::shared_ptr<CPDF_ColorSpace> cs) {
    // Values and pattern belong to the old space, so they go with it. A null space leaves the
    // colour empty, and GetRGB then returns false.
    m_pCS = std::move(cs);
    m_pPattern.reset();
    m_Values.clear();
    if (!m_pCS)
        return;
    int n = std::min(m_pCS->CountComponents(), CPDF_ColorSpace::kMaxComponents);
    if (m_pCS->GetFamily() == PDFCS_PATTERN) {
        // Drops the extra component that PatternCS counts for the pattern: over DeviceRGB it
        // reports four, and three values are stored.
        m_Values.assign(n > 1 ? n - 1 : 0, 0.0f);
        return;
    }
    m_Values.assign(n, 0.0f);
    m_pCS->GetDefaultColor(m_Values.data());
}

// Surplus values are ignored, and with too few the remaining components keep what they had.
// Pattern spaces are left to the other overload.
void CPDF_Color::SetValue(const float* values, int n) {
    if (!m_pCS || m_pCS->GetFamily() == PDFCS_PATTERN)
        return;
    int count = std::min<int>(n, static_cast<int>(m_Values.size()));
    for (int i = 0; i < count; ++i)
        m_Values[i] = values[i];
}

// Does nothing unless a pattern space is set, so SetColorSpace must come first. The values colour
// an uncoloured pattern through the base space.
void CPDF_Color::SetValue(std::shared_ptr<CPDF_Pattern> pattern, const float* values, int n) {
    if (!m_pCS || m_pCS->GetFamily() != PDFCS_PATTERN)
        return;
    m_pPattern = std::move(pattern);
    int count = std::min<int>(n, static_cast<int>(m_Values.size()));
    for (int i = 0; i < count; ++i)
        m_Values[i] = values[i];
}

// The results are written only on success; on false the caller's r, g and b are as before. For a
// pattern space the base converts the values, so a pattern without a base has no single colour and
// gives false.
bool CPDF_Color::GetRGB(int& r, int& g, int& b, int intent) const {
    if (!m_pCS)
        return false;
    float fr = 0, fg = 0, fb = 0;
    if (m_pCS->GetFamily() == PDFCS_PATTERN) {
        const CPDF_ColorSpace* base = m_pCS->GetBaseCS();
        if (!base || m_Values.size() < size_t(base->CountComponents()))
            return false;
        if (!base->GetRGB(m_Values.data(), fr, fg, fb, intent))
            return false;
    } else {
        if (m_Values.size() < size_t(m_pCS->CountComponents()))
            return false;
        if (!m_pCS->GetRGB(m_Values.data(), fr, fg, fb, intent))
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
    // Zero means opaque, otherwise the low byte is the alpha: 0x80 gives 128, and full
    // transparency takes a value such as 0x100.
    int alpha = alphaFlag ? (alphaFlag & 0xFF) : 255;
    // A colour that cannot be converted still yields a usable black with the requested alpha; the
    // return value tells the two cases apart.
    argb = FX_ArgbFromRGB(ok ? r : 0, ok ? g : 0, ok ? b : 0, alpha);
    return ok;
}
