// Low-level cryptographic primitives used by the security handlers: RC4, message digests and
// random bytes. Digests and random bytes come from OpenSSL; RC4 is our own because OpenSSL 3
// keeps it only in its legacy provider. Byte strings are plain std::string buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// RC4 stream cipher. One object is one key stream: Process() continues where it stopped.
class CFX_RC4 {
public:
    CFX_RC4() = default;
    CFX_RC4(const uint8_t* key, size_t keyLength) { SetKey(key, keyLength); }
    ~CFX_RC4();

    // Keys longer than 256 bytes are cut to 256; an empty key gives the identity state.
    void SetKey(const uint8_t* key, size_t keyLength);
    // Encrypts or decrypts (the same operation) `length` bytes in place.
    void Process(uint8_t* data, size_t length);

    // One-shot helper: the key stream of `key` applied to `data`.
    static std::string Apply(const std::string& key, const std::string& data);

private:
    uint8_t m_State[256] = {};
    uint8_t m_I = 0;
    uint8_t m_J = 0;
};

// Hash algorithms offered through CFX_Digest.
enum class FX_DigestKind { MD5, SHA1, SHA256, SHA384, SHA512 };

// Incremental message digest over OpenSSL EVP. Update() after Finish() restarts nothing: call
// Reset() first.
class CFX_Digest {
public:
    explicit CFX_Digest(FX_DigestKind kind);
    ~CFX_Digest();
    CFX_Digest(const CFX_Digest&) = delete;
    CFX_Digest& operator=(const CFX_Digest&) = delete;

    bool IsValid() const { return m_Context != nullptr; }
    void Reset();
    void Update(const void* data, size_t length);
    void Update(const std::string& data) { Update(data.data(), data.size()); }
    // The digest of everything given since the last Reset(); empty on failure.
    std::string Finish();

    static size_t SizeOf(FX_DigestKind kind);
    static std::string Hash(FX_DigestKind kind, const void* data, size_t length);
    static std::string Hash(FX_DigestKind kind, const std::string& data) {
        return Hash(kind, data.data(), data.size());
    }

private:
    FX_DigestKind m_Kind;
    struct evp_md_ctx_st* m_Context = nullptr;
};

inline std::string CRYPT_MD5(const std::string& data) {
    return CFX_Digest::Hash(FX_DigestKind::MD5, data);
}
inline std::string CRYPT_SHA256(const std::string& data) {
    return CFX_Digest::Hash(FX_DigestKind::SHA256, data);
}

// Fills `buffer` with cryptographically strong random bytes; false when the generator fails
// (the buffer must then not be used).
bool CRYPT_RandomBytes(void* buffer, size_t length);
// `length` random bytes, or an empty string when the generator fails.
std::string CRYPT_RandomString(size_t length);

// Compares two byte buffers in time independent of where they differ.
bool CRYPT_ConstantTimeEqual(const void* a, const void* b, size_t length);

// Overwrites a buffer holding key material before it is released.
void CRYPT_Cleanse(void* buffer, size_t length);
inline void CRYPT_Cleanse(std::string& s) {
    if (!s.empty())
        CRYPT_Cleanse(&s[0], s.size());
}
