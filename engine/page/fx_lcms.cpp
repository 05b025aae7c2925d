/*
 * Binds the listed colour management functions from liblcms2.so.2 into one table.
 */
#include "engine/page/fx_lcms.h"

const FX_LcmsApi* FX_Lcms() {
    return FX_LibraryApiOnce<FX_LcmsApi>({"liblcms2.so.2"}, [](auto resolve, FX_LcmsApi* api) {
        return FX_LCMS_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
    });
}
