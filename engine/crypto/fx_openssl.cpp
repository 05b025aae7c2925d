#include "engine/crypto/fx_openssl.h"

const FX_OpenSslApi* FX_OpenSsl() {
    static const FX_OpenSslApi* const api = [] {
        static FX_OpenSslApi table;
        const bool loaded = FX_LoadLibraryApi(&table, {"libcrypto.so.3"}, [](auto resolve, FX_OpenSslApi* api) {
            return FX_OPENSSL_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
        });
        return loaded ? &table : nullptr;
    }();
    return api;
}
