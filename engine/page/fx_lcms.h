// Little CMS, opened on the first ICC profile a document uses.
#pragma once

#include <lcms2.h>

#include "engine/core/fx_dynamiclibrary.h"

#define FX_LCMS_FUNCTIONS(X)                                                                                 \
    X(cmsOpenProfileFromMem) X(cmsCloseProfile) X(cmsGetColorSpace) X(cmsCreate_sRGBProfile) X(cmsCreateTransform) \
        X(cmsDoTransform) X(cmsDeleteTransform)

struct FX_LcmsApi {
    FX_LCMS_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
};

// Null when the library cannot be loaded: ICC spaces then use their alternate space.
const FX_LcmsApi* FX_Lcms();
