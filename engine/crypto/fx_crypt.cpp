/*
 * Provides RC4, message digests, random bytes and two memory helpers, with OpenSSL behind all but
 * RC4 and the helpers. The digest and AES methods are looked up once into a process-wide table,
 * which CFX_Digest and the AES code then read. A digest object runs from Reset through any number
 * of Updates to Finish; if its context can't be set up, it stays inert and Finish gives an empty
 * string. RC4 keeps its permutation and two indices between calls.
 */
#include "engine/crypto/fx_crypt.h"
#include "engine/crypto/fx_cryptmethods.h"
#include "engine/crypto/fx_openssl.h"

#include <algorithm>
#include <limits>

CFX_RC4::~CFX_RC4() {
    CRYPT_Cleanse(m_State, sizeof(m_State));
}

// Restarts the cipher: the state goes back to the identity permutation and both indices to 0
// before the key is mixed in.
void CFX_RC4::SetKey(const uint8_t* key, size_t keyLength) {
    for (int i = 0; i < 256; ++i)
        m_State[i] = static_cast<uint8_t>(i);
    m_I = 0;
    m_J = 0;
    keyLength = std::min<size_t>(keyLength, 256);
    // Also keeps the modulo below from dividing by zero; the state then stays the identity
    // permutation.
    if (!key || keyLength == 0)
        return;
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The sum wraps modulo 256. With the one-byte key 01, the first step gives j = 0 + 0 + 1
        // and swaps entries 0 and 1; the second gives j = 1 + 0 + 1 and swaps entries 1 and 2.
        j = static_cast<uint8_t>(j + m_State[i] + key[i % keyLength]);
        std::swap(m_State[i], m_State[j]);
    }
}

// Replaces the data with its XOR against the key stream, so the same operation encrypts and
// decrypts. The indices carry over, so data passed in several pieces gives the same result as in
// one call.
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

// The slots go by position: MD5, SHA1, SHA256, SHA384, SHA512, and AES with 128, 192 and 256 bits.
// Methods() and the two lookup functions must agree on this order.
struct FetchedMethods {
    const EVP_MD* digests[5] = {};
    const EVP_CIPHER* aesCbc[3] = {};
};

// A fetched method spares each later setup the implicit lookup that OpenSSL does for a built-in
// one. Where the fetch finds nothing, the built-in method serves instead.
const EVP_MD* FetchDigest(const FX_OpenSslApi* ssl, const char* name, const EVP_MD* builtIn) {
    EVP_MD* fetched = ssl->EVP_MD_fetch(nullptr, name, nullptr);
    return fetched ? fetched : builtIn;
}

const EVP_CIPHER* FetchCipher(const FX_OpenSslApi* ssl, const char* name, const EVP_CIPHER* builtIn) {
    EVP_CIPHER* fetched = ssl->EVP_CIPHER_fetch(nullptr, name, nullptr);
    return fetched ? fetched : builtIn;
}

// Kept for the life of the process (reachable from here, released with the library).
const FetchedMethods& Methods() {
    // The static initializer runs once, even when several threads arrive together. If OpenSSL is
    // absent on that first call, the entries stay null for the rest of the process.
    static const FetchedMethods* const methods = [] {
        auto* m = new FetchedMethods;
        const FX_OpenSslApi* ssl = FX_OpenSsl();
        if (!ssl)
            return m;
        m->digests[0] = FetchDigest(ssl, "MD5", ssl->EVP_md5());
        m->digests[1] = FetchDigest(ssl, "SHA1", ssl->EVP_sha1());
        m->digests[2] = FetchDigest(ssl, "SHA256", ssl->EVP_sha256());
        m->digests[3] = FetchDigest(ssl, "SHA384", ssl->EVP_sha384());
        m->digests[4] = FetchDigest(ssl, "SHA512", ssl->EVP_sha512());
        m->aesCbc[0] = FetchCipher(ssl, "AES-128-CBC", ssl->EVP_aes_128_cbc());
        m->aesCbc[1] = FetchCipher(ssl, "AES-192-CBC", ssl->EVP_aes_192_cbc());
        m->aesCbc[2] = FetchCipher(ssl, "AES-256-CBC", ssl->EVP_aes_256_cbc());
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
    // Uses the same choice as CryptoAesContext::SetKey: 32 and 24 select their own ciphers, and
    // other lengths AES-128.
    return keyLength == 32 ? m.aesCbc[2] : keyLength == 24 ? m.aesCbc[1] : m.aesCbc[0];
}

CFX_Digest::CFX_Digest(FX_DigestKind kind) : m_Kind(kind) {
    if (const FX_OpenSslApi* ssl = FX_OpenSsl())
        m_Context = ssl->EVP_MD_CTX_new();
    Reset();
}

CFX_Digest::~CFX_Digest() {
    if (m_Context)
        FX_OpenSsl()->EVP_MD_CTX_free(m_Context);
}

// Starts a new hash with the same kind. If that fails the context is freed and set to null, which
// turns later Update and Finish calls into no-ops.
void CFX_Digest::Reset() {
    if (m_Context && FX_OpenSsl()->EVP_DigestInit_ex(m_Context, FX_FetchedDigest(m_Kind), nullptr) != 1) {
        FX_OpenSsl()->EVP_MD_CTX_free(m_Context);
        m_Context = nullptr;
    }
}

void CFX_Digest::Update(const void* data, size_t length) {
    if (m_Context && length > 0)
        FX_OpenSsl()->EVP_DigestUpdate(m_Context, data, length);
}

// Ends the hash; Reset has to be called before the object takes new data. An empty result means
// failure, since even a hash of no data has the full digest length.
std::string CFX_Digest::Finish() {
    if (!m_Context)
        return std::string();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (FX_OpenSsl()->EVP_DigestFinal_ex(m_Context, out, &size) != 1)
        return std::string();
    return std::string(reinterpret_cast<const char*>(out), size);
}

// Gives the size in bytes without needing OpenSSL; a value outside the listed kinds gives 0.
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

// Without OpenSSL a request succeeds only for zero bytes. After a false result the buffer may be
// partly filled, so callers must check it before using the bytes.
bool CRYPT_RandomBytes(void* buffer, size_t length) {
    const FX_OpenSslApi* ssl = FX_OpenSsl();
    if (!ssl)
        return length == 0;
    auto* p = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        // RAND_bytes takes an int count, so 3000000000 bytes are drawn as 2147483647 and then
        // 852516353.
        const int chunk = static_cast<int>(std::min<size_t>(length, std::numeric_limits<int>::max()));
        if (ssl->RAND_bytes(p, chunk) != 1)
            return false;
        p += chunk;
        length -= static_cast<size_t>(chunk);
    }
    return true;
}

// An empty string signals failure when length is above 0, so no partly random text is returned.
std::string CRYPT_RandomString(size_t length) {
    std::string out(length, '\0');
    if (length > 0 && !CRYPT_RandomBytes(&out[0], length))
        return std::string();
    return out;
}

// Both buffers must hold length bytes, so callers compare the sizes beforehand; a length of 0
// counts as equal.
bool CRYPT_ConstantTimeEqual(const void* a, const void* b, size_t length) {
    // Every byte is compared whatever the earlier ones were: the time says nothing about where
    // two secrets differ.
    const auto* x = static_cast<const volatile uint8_t*>(a);
    const auto* y = static_cast<const volatile uint8_t*>(b);
    // Collects the differing bits of all positions: 0x41 against 0x43 leaves 0x02, which later
    // equal bytes can't clear.
    uint8_t difference = 0;
    for (size_t i = 0; i < length; ++i)
        difference |= uint8_t(x[i] ^ y[i]);
    return difference == 0;
}

void CRYPT_Cleanse(void* buffer, size_t length) {
    // Through a volatile pointer so the compiler cannot drop the writes to memory about to be freed.
    auto* p = static_cast<volatile uint8_t*>(buffer);
    // A null buffer is left alone, whatever the length.
    for (size_t i = 0; p && i < length; ++i)
        p[i] = 0;
}
