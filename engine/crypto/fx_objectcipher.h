// Encryption of the strings and streams of one indirect object: the per-object key and the RC4
// and AES ciphers with the framing PDF uses (AES: a 16-byte IV before the data, padding whose
// bytes give the padding length, a whole block when nothing remains).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/crypto/cryptoaescontext.h"
#include "engine/crypto/fx_crypt.h"

// Cipher numbers as the security handlers report them.
enum class FX_CipherKind : int { None = 0, RC4 = 1, AES = 2 };

// Objects addressed with this number (or generation) use the file key directly.
constexpr uint32_t kFX_NoObjectNumber = 0xFFFFFFFF;

// The key for the data of object (objnum, gennum). RC4: MD5(key ‖ objnum (3 bytes LE) ‖ gennum
// (2 bytes LE)) cut to key length + 5 (at most 16). AES with a 16-byte or shorter key: the same
// with "sAlT" appended, 16 bytes. A 32-byte file key (AES-256) is used as it is.
std::string PDF_ObjectKey(FX_CipherKind cipher, const std::string& fileKey, uint32_t objnum, uint32_t gennum);

// Streaming en- or decryption of one object's data with a ready object key. Update() takes the
// data in pieces of any size; Finish() emits what is held back (AES padding). Decryption is
// tolerant: a bad or missing padding leaves the data unstripped, a trailing partial block is
// dropped, data shorter than an IV gives nothing.
class CFX_ObjectCipher {
public:
    CFX_ObjectCipher(FX_CipherKind cipher, const std::string& objectKey, bool encrypt);
    ~CFX_ObjectCipher();
    CFX_ObjectCipher(const CFX_ObjectCipher&) = delete;
    CFX_ObjectCipher& operator=(const CFX_ObjectCipher&) = delete;

    // Appends the output for `data` to `out`. False when the cipher failed (for encryption,
    // when no random IV could be made); the output must then not be used.
    bool Update(const uint8_t* data, size_t size, std::string* out);
    bool Finish(std::string* out);

    // Whole-buffer helpers.
    static bool Run(FX_CipherKind cipher,
                    const std::string& objectKey,
                    bool encrypt,
                    const std::string& in,
                    std::string* out);
    // Size of the encrypted form of `plainSize` bytes.
    static size_t EncryptedSize(FX_CipherKind cipher, size_t plainSize);

private:
    FX_CipherKind m_Cipher;
    bool m_Encrypt;
    bool m_Failed = false;
    bool m_Finished = false;
    CFX_RC4 m_RC4;
    std::unique_ptr<CryptoAesContext> m_Aes;
    bool m_IVPending = true;  // AES: IV not yet written (encrypt) or read (decrypt)
    uint8_t m_Block[16] = {};
    size_t m_BlockSize = 0;
    std::string m_Key;
};
