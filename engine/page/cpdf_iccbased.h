// ICC-based colour spaces: profile-to-sRGB transforms, shared between every space that uses the
// same profile bytes, and the ICCBased space over them. Internal to the page area.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/page/cpdf_colorspace.h"

class CPDF_Array;

inline float Clamp01(float v) {
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}

// Rendering intents are 0-3; anything else is relative colorimetric.
constexpr int kIntentCount = 4;
inline int ValidIntent(int intent) {
    return intent >= 0 && intent < kIntentCount ? intent : PDF_INTENT_RELATIVE_COLORIMETRIC;
}

// The profile's data space as a component count (negative for Lab); 0 when unusable.
int CPDF_IccProfileSpace(const std::vector<uint8_t>& profile);
// True when the profile converts samples of that many components to sRGB.
bool CPDF_IccProfileConverts(const std::vector<uint8_t>& profile, int components);
// An ICCBased space; profile is null when unusable, and the alternate space then converts.
std::shared_ptr<CPDF_ColorSpace> CPDF_MakeICCBasedCS(int n,
                                                     std::shared_ptr<const std::vector<uint8_t>> profile,
                                                     bool lab,
                                                     const CPDF_Array* range,
                                                     std::shared_ptr<CPDF_ColorSpace> alternate);
