/*
 * Binds the OpenSSL functions listed in the header to libcrypto.so.3 at run time.
 */
#include "engine/crypto/fx_openssl.h"

const FX_OpenSslApi* FX_OpenSsl() {
    return FX_LibraryApiOnce<FX_OpenSslApi>({"libcrypto.so.3"}, [](auto resolve, FX_OpenSslApi* api) {
        return FX_OPENSSL_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
    });
}
