// Helpers for the colour tests: ICC profiles made by Little CMS as the bytes a PDF embeds, and
// comparison of RGB values within a tolerance.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include <lcms2.h>

// Saves and closes the profile; empty when it cannot be saved.
inline std::string ProfileBytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    std::string bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, &bytes[0], &size);
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// A grey profile with a gamma curve and the given white (D50 when null).
inline std::string GrayProfile(double gamma, const cmsCIExyY* white = nullptr) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    std::string bytes = ProfileBytes(cmsCreateGrayProfile(white ? white : cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

// Whether each channel of two 0x..RRGGBB values differs by at most tolerance.
inline bool RgbNear(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}
