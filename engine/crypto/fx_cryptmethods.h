#ifndef ENGINE_CRYPTO_FX_CRYPTMETHODS_H_
#define ENGINE_CRYPTO_FX_CRYPTMETHODS_H_

#include "engine/crypto/fx_crypt.h"

#include <openssl/evp.h>

// Digest and cipher implementations fetched once per process. Handing the library's
// built-in EVP_md5()-style objects to the init calls makes every first use from a new
// thread fetch implicitly, and concurrent implicit fetches race inside the library's
// method cache (the losing copy leaks). One explicit fetch, made under a static
// initialiser, avoids that and saves the lookup on every context.
const EVP_MD* FX_FetchedDigest(FX_DigestKind kind);

// AES in CBC mode for a 16-, 24- or 32-byte key (any other length gets AES-128).
const EVP_CIPHER* FX_FetchedAesCbc(size_t keyLength);

#endif  // ENGINE_CRYPTO_FX_CRYPTMETHODS_H_
