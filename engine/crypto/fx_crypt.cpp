#include "engine/crypto/fx_crypt.h"
#include "engine/crypto/fx_cryptmethods.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <limits>

CFX_RC4::~CFX_RC4() {
    CRYPT_Cleanse(m_State, sizeof(m_State));
}

void CFX_RC4::SetKey(const uint8_t* key, size_t keyLength) {
    for (int i = 0; i < 256; ++i)
        m_State[i] = static_cast<uint8_t>(i);
    m_I = 0;
    m_J = 0;
    keyLength = std::min<size_t>(keyLength, 256);
    if (!key || keyLength == 0)
        return;
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + m_State[i] + key[i % keyLength]);
        std::swap(m_State[i], m_State[j]);
    }
}

void CFX_RC4::Process(uint8_t* data, size_t length) {
    for (size_t n = 0; n < length; ++n) {
        m_I = static_cast<uint8_t>(m_I + 1);
        m_J = static_cast<uint8_t>(m_J + m_State[m_I]);
        std::swap(m_State[m_I], m_State[m_J]);
        data[n] ^= m_State[static_cast<uint8_t>(m_State[m_I] + m_State[m_J])];
    }
}

std::string CFX_RC4::Apply(const std::string& key, const std::string& data) {
    CFX_RC4 rc4(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    std::string out = data;
    if (!out.empty())
        rc4.Process(reinterpret_cast<uint8_t*>(&out[0]), out.size());
    return out;
}

namespace {

struct FetchedMethods {
    const EVP_MD* digests[5] = {};
    const EVP_CIPHER* aesCbc[3] = {};
};

const EVP_MD* FetchDigest(const char* name, const EVP_MD* builtIn) {
    EVP_MD* fetched = EVP_MD_fetch(nullptr, name, nullptr);
    return fetched ? fetched : builtIn;
}

const EVP_CIPHER* FetchCipher(const char* name, const EVP_CIPHER* builtIn) {
    EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, name, nullptr);
    return fetched ? fetched : builtIn;
}

// Kept for the life of the process (reachable from here, released with the library).
const FetchedMethods& Methods() {
    static const FetchedMethods* const methods = [] {
        auto* m = new FetchedMethods;
        m->digests[0] = FetchDigest("MD5", EVP_md5());
        m->digests[1] = FetchDigest("SHA1", EVP_sha1());
        m->digests[2] = FetchDigest("SHA256", EVP_sha256());
        m->digests[3] = FetchDigest("SHA384", EVP_sha384());
        m->digests[4] = FetchDigest("SHA512", EVP_sha512());
        m->aesCbc[0] = FetchCipher("AES-128-CBC", EVP_aes_128_cbc());
        m->aesCbc[1] = FetchCipher("AES-192-CBC", EVP_aes_192_cbc());
        m->aesCbc[2] = FetchCipher("AES-256-CBC", EVP_aes_256_cbc());
        return m;
    }();
    return *methods;
}

}  // namespace

const EVP_MD* FX_FetchedDigest(FX_DigestKind kind) {
    const FetchedMethods& m = Methods();
    switch (kind) {
        case FX_DigestKind::MD5:
            return m.digests[0];
        case FX_DigestKind::SHA1:
            return m.digests[1];
        case FX_DigestKind::SHA256:
            return m.digests[2];
        case FX_DigestKind::SHA384:
            return m.digests[3];
        case FX_DigestKind::SHA512:
            return m.digests[4];
    }
    return nullptr;
}

const EVP_CIPHER* FX_FetchedAesCbc(size_t keyLength) {
    const FetchedMethods& m = Methods();
    return keyLength == 32 ? m.aesCbc[2] : keyLength == 24 ? m.aesCbc[1] : m.aesCbc[0];
}

CFX_Digest::CFX_Digest(FX_DigestKind kind) : m_Kind(kind) {
    m_Context = EVP_MD_CTX_new();
    Reset();
}

CFX_Digest::~CFX_Digest() {
    EVP_MD_CTX_free(m_Context);
}

void CFX_Digest::Reset() {
    if (m_Context && EVP_DigestInit_ex(m_Context, FX_FetchedDigest(m_Kind), nullptr) != 1) {
        EVP_MD_CTX_free(m_Context);
        m_Context = nullptr;
    }
}

void CFX_Digest::Update(const void* data, size_t length) {
    if (m_Context && length > 0)
        EVP_DigestUpdate(m_Context, data, length);
}

std::string CFX_Digest::Finish() {
    if (!m_Context)
        return std::string();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_Context, out, &size) != 1)
        return std::string();
    return std::string(reinterpret_cast<const char*>(out), size);
}

size_t CFX_Digest::SizeOf(FX_DigestKind kind) {
    switch (kind) {
        case FX_DigestKind::MD5:
            return 16;
        case FX_DigestKind::SHA1:
            return 20;
        case FX_DigestKind::SHA256:
            return 32;
        case FX_DigestKind::SHA384:
            return 48;
        case FX_DigestKind::SHA512:
            return 64;
    }
    return 0;
}

std::string CFX_Digest::Hash(FX_DigestKind kind, const void* data, size_t length) {
    CFX_Digest digest(kind);
    digest.Update(data, length);
    return digest.Finish();
}

bool CRYPT_RandomBytes(void* buffer, size_t length) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const int chunk = static_cast<int>(std::min<size_t>(length, std::numeric_limits<int>::max()));
        if (RAND_bytes(p, chunk) != 1)
            return false;
        p += chunk;
        length -= static_cast<size_t>(chunk);
    }
    return true;
}

std::string CRYPT_RandomString(size_t length) {
    std::string out(length, '\0');
    if (length > 0 && !CRYPT_RandomBytes(&out[0], length))
        return std::string();
    return out;
}

bool CRYPT_ConstantTimeEqual(const void* a, const void* b, size_t length) {
    return CRYPTO_memcmp(a, b, length) == 0;
}

void CRYPT_Cleanse(void* buffer, size_t length) {
    if (buffer && length > 0)
        OPENSSL_cleanse(buffer, length);
}
