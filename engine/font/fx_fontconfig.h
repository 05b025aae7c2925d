// The system font configuration library, opened the first time a font must be looked up among
// the installed ones (the standard fonts are found without it).
#pragma once

#include <fontconfig/fontconfig.h>

#include "engine/core/fx_dynamiclibrary.h"

#define FX_FONTCONFIG_FUNCTIONS(X)                                                                          \
    X(FcCharSetAddChar) X(FcCharSetCreate) X(FcCharSetDestroy) X(FcCharSetHasChar) X(FcConfigDestroy)         \
        X(FcConfigGetConfigFiles) X(FcConfigGetFontDirs) X(FcConfigSubstitute) X(FcDefaultSubstitute)        \
            X(FcFontMatch) X(FcFontSetDestroy) X(FcFontSort) X(FcInitLoadConfigAndFonts) X(FcPatternAddBool) \
                X(FcPatternAddCharSet) X(FcPatternAddInteger) X(FcPatternAddString) X(FcPatternCreate)       \
                    X(FcPatternDestroy) X(FcPatternGetCharSet) X(FcPatternGetInteger) X(FcPatternGetString)  \
                        X(FcStrListDone) X(FcStrListNext)

struct FX_FontconfigApi {
    FX_FONTCONFIG_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
};

// Null when the library cannot be loaded; FX_SharedFontConfig() is then null too, and only the
// standard fonts are substituted.
const FX_FontconfigApi* FX_Fontconfig();
