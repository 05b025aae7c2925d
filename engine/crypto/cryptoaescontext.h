// AES in CBC mode without padding, over OpenSSL EVP. One key serves both directions; the CBC
// chain continues across calls (and across a switch between encrypting and decrypting) until
// SetIV() restarts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CryptoAesContext {
public:
    CryptoAesContext();
    ~CryptoAesContext();
    CryptoAesContext(const CryptoAesContext&) = delete;
    CryptoAesContext& operator=(const CryptoAesContext&) = delete;

    // `blockSize` is always 16 for AES and is not consulted. A 32-byte key selects AES-256,
    // a 24-byte key AES-192, anything else AES-128 (shorter keys are zero-extended, longer ones cut).
    // The IV is reset to zero. Returns false when the cipher could not be set up; the context
    // then has no key.
    bool SetKey(int blockSize, const uint8_t* key, size_t keyLength);
    // Sets the 16-byte IV and restarts the CBC chain.
    void SetIV(const uint8_t* iv);

    // `length` must be a multiple of 16; a trailing partial block is copied unchanged.
    // Without a key the output is a copy of the input. `out` may equal `in`.
    // Return false when no key is set or the cipher failed.
    bool Encrypt(uint8_t* out, const uint8_t* in, size_t length);
    bool Decrypt(uint8_t* out, const uint8_t* in, size_t length);

    bool HasKey() const { return m_KeyLength != 0; }

    // One-shot helpers over whole blocks (input a multiple of 16 bytes).
    static std::string EncryptCBC(const std::string& key, const uint8_t* iv, const std::string& data);
    static std::string DecryptCBC(const std::string& key, const uint8_t* iv, const std::string& data);

private:
    bool Run(bool encrypt, uint8_t* out, const uint8_t* in, size_t length);
    void Release();

    struct evp_cipher_ctx_st* m_Context = nullptr;
    int m_Direction = -1;  // 1 encrypting, 0 decrypting, -1 not yet set up for the chain
    uint8_t m_Key[32] = {};
    size_t m_KeyLength = 0;
    uint8_t m_Chain[16] = {};  // IV for the next block: the last ciphertext block
};
