/*
 * Encrypts and decrypts whole 16-byte blocks with AES-CBC through an OpenSSL cipher context.
 * SetKey stores the key and creates the context, SetIV sets the chain value, and Encrypt and
 * Decrypt both go through Run, which sets up the cipher on first use or when the direction
 * changes. The object keeps its own copy of the last ciphertext block, from which a new setup
 * resumes the chain. SetKey has to come before SetIV because it clears the chain.
 */
#include "engine/crypto/cryptoaescontext.h"

#include "engine/crypto/fx_crypt.h"
#include "engine/crypto/fx_cryptmethods.h"
#include "engine/crypto/fx_openssl.h"

#include <cstring>

CryptoAesContext::CryptoAesContext() = default;

CryptoAesContext::~CryptoAesContext() {
    Release();
}

// Also the first step of SetKey, so a failed SetKey leaves no old key behind. Zeroing the length
// is what makes HasKey() false.
void CryptoAesContext::Release() {
    if (m_Context) {
        FX_OpenSsl()->EVP_CIPHER_CTX_free(m_Context);
        m_Context = nullptr;
    }
    CRYPT_Cleanse(m_Key, sizeof(m_Key));
    m_KeyLength = 0;
    m_Direction = -1;
}

bool CryptoAesContext::SetKey(int /*blockSize*/, const uint8_t* key, size_t keyLength) {
    Release();
    std::memset(m_Chain, 0, sizeof(m_Chain));
    if (!key)
        return false;
    const FX_OpenSslApi* ssl = FX_OpenSsl();
    m_Context = ssl ? ssl->EVP_CIPHER_CTX_new() : nullptr;
    if (!m_Context)
        return false;
    const size_t size = keyLength == 32 ? 32 : keyLength == 24 ? 24 : 16;
    // Release() has already zeroed m_Key, which supplies the padding: a 10-byte key is followed by
    // 6 zero bytes, and a 20-byte key is cut to 16.
    std::memcpy(m_Key, key, keyLength < size ? keyLength : size);
    m_KeyLength = size;
    return true;
}

void CryptoAesContext::SetIV(const uint8_t* iv) {
    if (iv)
        std::memcpy(m_Chain, iv, 16);
    else
        std::memset(m_Chain, 0, 16);
    // Forces the next Run to set up the cipher again; otherwise the context would carry on from
    // its old chain value.
    m_Direction = -1;
}

bool CryptoAesContext::Run(bool encrypt, uint8_t* out, const uint8_t* in, size_t length) {
    // For 40 bytes this is 32; the last 8 are copied but not ciphered.
    const size_t whole = length - length % 16;
    // Copying first lets the cipher work in place on out, and puts the input there even when the
    // call then fails for want of a key.
    if (out != in && length > 0)
        std::memmove(out, in, length);
    if (!HasKey() || !m_Context)
        return false;
    if (whole == 0)
        return true;

    const int direction = encrypt ? 1 : 0;
    if (m_Direction != direction) {
        const EVP_CIPHER* cipher = FX_FetchedAesCbc(m_KeyLength);
        if (FX_OpenSsl()->EVP_CipherInit_ex(m_Context, cipher, nullptr, m_Key, m_Chain, direction) != 1)
            return false;
        // With padding on, decryption would hold back the last block, and the check of the
        // produced size below would fail.
        FX_OpenSsl()->EVP_CIPHER_CTX_set_padding(m_Context, 0);
        m_Direction = direction;
    }

    // The chain value after this call is the last ciphertext block: an output block when
    // encrypting, an input block when decrypting (saved before an in-place decryption).
    uint8_t lastCipher[16];
    if (!encrypt)
        std::memcpy(lastCipher, out + whole - 16, 16);

    size_t done = 0;
    while (done < whole) {
        // EVP takes an int length. The limit of 2^30 is a multiple of 16, so each chunk ends on a
        // block boundary.
        const size_t chunk = whole - done > (1u << 30) ? (1u << 30) : whole - done;
        int produced = 0;
        if (FX_OpenSsl()->EVP_CipherUpdate(m_Context, out + done, &produced, out + done, static_cast<int>(chunk)) != 1 ||
            static_cast<size_t>(produced) != chunk) {
            // m_Chain still holds the value from before this call, so the next call sets the
            // cipher up again from there.
            m_Direction = -1;
            return false;
        }
        done += chunk;
    }
    std::memcpy(m_Chain, encrypt ? out + whole - 16 : lastCipher, 16);
    return true;
}

bool CryptoAesContext::Encrypt(uint8_t* out, const uint8_t* in, size_t length) {
    return Run(true, out, in, length);
}

bool CryptoAesContext::Decrypt(uint8_t* out, const uint8_t* in, size_t length) {
    return Run(false, out, in, length);
}

// The output has the length of the input, and no IV is stored in it: the caller keeps the IV for
// DecryptCBC.
std::string CryptoAesContext::EncryptCBC(const std::string& key, const uint8_t* iv, const std::string& data) {
    CryptoAesContext aes;
    aes.SetKey(16, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    aes.SetIV(iv);
    std::string out = data;
    if (!out.empty())
        aes.Encrypt(reinterpret_cast<uint8_t*>(&out[0]), reinterpret_cast<const uint8_t*>(data.data()),
                    data.size());
    return out;
}

std::string CryptoAesContext::DecryptCBC(const std::string& key, const uint8_t* iv, const std::string& data) {
    CryptoAesContext aes;
    aes.SetKey(16, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    aes.SetIV(iv);
    // A copy of the input provides the output buffer; empty data skips the cipher and comes back
    // empty.
    std::string out = data;
    if (!out.empty())
        aes.Decrypt(reinterpret_cast<uint8_t*>(&out[0]), reinterpret_cast<const uint8_t*>(data.data()),
                    data.size());
    return out;
}
