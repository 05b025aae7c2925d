#include "engine/page/fx_lcms.h"

const FX_LcmsApi* FX_Lcms() {
    static const FX_LcmsApi* const api = [] {
        static FX_LcmsApi table;
        const bool loaded = FX_LoadLibraryApi(&table, {"liblcms2.so.2"}, [](auto resolve, FX_LcmsApi* api) {
            return FX_LCMS_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
        });
        return loaded ? &table : nullptr;
    }();
    return api;
}
