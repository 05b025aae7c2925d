// The crypto library, opened the first time a document is decrypted, encrypted or hashed.
#pragma once

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "engine/core/fx_dynamiclibrary.h"

#define FX_OPENSSL_FUNCTIONS(X)                                                                             \
    X(RAND_bytes) X(EVP_MD_fetch) X(EVP_CIPHER_fetch) X(EVP_md5)         \
        X(EVP_sha1) X(EVP_sha256) X(EVP_sha384) X(EVP_sha512) X(EVP_aes_128_cbc) X(EVP_aes_192_cbc)          \
            X(EVP_aes_256_cbc) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) \
                X(EVP_DigestFinal_ex) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free) X(EVP_CipherInit_ex)      \
                    X(EVP_CIPHER_CTX_set_padding) X(EVP_CipherUpdate)

struct FX_OpenSslApi {
    FX_OPENSSL_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
};

// Null when the library cannot be loaded: digests come out empty, ciphers and random bytes fail.
const FX_OpenSslApi* FX_OpenSsl();
