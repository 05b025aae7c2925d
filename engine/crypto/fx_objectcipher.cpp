/*
 * Derives the key of one object from the file key, then runs that object's data through RC4, AES
 * in CBC mode or a plain copy. Data passes through Update(), in as many pieces as the caller
 * likes, and then one Finish(); Run() does both for a whole buffer. For AES, m_Block carries bytes
 * over from one call to the next, and m_IVPending tells whether the IV has gone by yet. Failing
 * and finishing are both final, so each object serves one message in one direction.
 */
#include "engine/crypto/fx_objectcipher.h"

#include <algorithm>
#include <cstring>

std::string PDF_ObjectKey(FX_CipherKind cipher,
                          const std::string& fileKey,
                          uint32_t objnum,
                          uint32_t gennum) {
    if (cipher == FX_CipherKind::None)
        return std::string();
    // Only AES skips the hash for a 32-byte key; RC4 with such a key still goes through MD5 below.
    if ((cipher == FX_CipherKind::AES && fileKey.size() == 32) || objnum == kFX_NoObjectNumber ||
        gennum == kFX_NoObjectNumber)
        return fileKey;
    CFX_Digest md5(FX_DigestKind::MD5);
    md5.Update(fileKey);
    // Object number 0x012345 enters as 45 23 01. Bits above the low 24 of the object number and
    // the low 16 of the generation do not affect the key.
    const uint8_t numbers[5] = {static_cast<uint8_t>(objnum), static_cast<uint8_t>(objnum >> 8),
                                static_cast<uint8_t>(objnum >> 16), static_cast<uint8_t>(gennum),
                                static_cast<uint8_t>(gennum >> 8)};
    md5.Update(numbers, sizeof(numbers));
    if (cipher == FX_CipherKind::AES)
        md5.Update("sAlT", 4);
    const std::string hash = md5.Finish();
    // With RC4 a 5-byte file key gives a 10-byte object key, and 11 bytes or more give the full
    // 16.
    const size_t length = cipher == FX_CipherKind::AES ? 16 : std::min<size_t>(fileKey.size() + 5, 16);
    return hash.substr(0, length);
}

CFX_ObjectCipher::CFX_ObjectCipher(FX_CipherKind cipher, const std::string& objectKey, bool encrypt)
    : m_Cipher(cipher), m_Encrypt(encrypt), m_Key(objectKey) {
    if (cipher == FX_CipherKind::RC4) {
        m_RC4.SetKey(reinterpret_cast<const uint8_t*>(objectKey.data()), objectKey.size());
    } else if (cipher == FX_CipherKind::AES) {
        m_Aes = std::make_unique<CryptoAesContext>();
        // A constructor has no result to return, so a refused key is remembered here and reported
        // by the next Update() or Finish().
        if (!m_Aes->SetKey(16, reinterpret_cast<const uint8_t*>(objectKey.data()), objectKey.size()))
            m_Failed = true;
    }
}

CFX_ObjectCipher::~CFX_ObjectCipher() {
    // The held block may contain plaintext when encrypting, so it is wiped along with the key
    // copy.
    CRYPT_Cleanse(m_Key);
    CRYPT_Cleanse(m_Block, sizeof(m_Block));
}

bool CFX_ObjectCipher::Update(const uint8_t* data, size_t size, std::string* out) {
    if (m_Failed || m_Finished || !out)
        return false;
    // Leaving before the IV step keeps an empty call free of output; Finish() writes the IV if no
    // data ever comes.
    if (size == 0)
        return true;
    if (m_Cipher == FX_CipherKind::None) {
        out->append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    if (m_Cipher == FX_CipherKind::RC4) {
        // The input is appended first and then transformed in place from this offset, so bytes the
        // caller already had in the buffer stay untouched.
        const size_t start = out->size();
        out->append(reinterpret_cast<const char*>(data), size);
        m_RC4.Process(reinterpret_cast<uint8_t*>(&(*out)[start]), size);
        return true;
    }

    if (m_Encrypt && m_IVPending) {
        uint8_t iv[16];
        if (!CRYPT_RandomBytes(iv, sizeof(iv))) {
            m_Failed = true;
            return false;
        }
        // The IV is set once per message, so later Encrypt() calls rely on the context carrying
        // the CBC chain forward.
        m_Aes->SetIV(iv);
        out->append(reinterpret_cast<const char*>(iv), sizeof(iv));
        m_IVPending = false;
    }

    size_t pos = 0;
    // Fill the pending block first. When decrypting, a full block is kept back until more data
    // arrives, because the last block carries the padding that Finish() strips.
    while (pos < size) {
        // Reaching this point with a full block means at least one more byte follows, so the block
        // is not the last. After any call with data, m_Block therefore holds 1 to 16 bytes.
        if (m_BlockSize == 16) {
            // The first 16 bytes of encrypted input are the IV; they start the chain and produce
            // no output.
            if (!m_Encrypt && m_IVPending) {
                m_Aes->SetIV(m_Block);
                m_IVPending = false;
            } else {
                uint8_t result[16];
                const bool ok =
                    m_Encrypt ? m_Aes->Encrypt(result, m_Block, 16) : m_Aes->Decrypt(result, m_Block, 16);
                if (!ok) {
                    m_Failed = true;
                    return false;
                }
                out->append(reinterpret_cast<const char*>(result), 16);
            }
            m_BlockSize = 0;
        }
        // Pass long runs of whole blocks straight through, keeping the final block back.
        if (m_BlockSize == 0 && !m_IVPending && size - pos > 16) {
            // The minus one always leaves 1 to 16 bytes over: 40 remaining bytes give a run of 32
            // and leave 8, while 48 also give 32 and leave 16.
            const size_t run = ((size - pos - 1) / 16) * 16;
            const size_t start = out->size();
            out->resize(start + run);
            uint8_t* dst = reinterpret_cast<uint8_t*>(&(*out)[start]);
            const bool ok =
                m_Encrypt ? m_Aes->Encrypt(dst, data + pos, run) : m_Aes->Decrypt(dst, data + pos, run);
            if (!ok) {
                m_Failed = true;
                return false;
            }
            pos += run;
            continue;
        }
        const size_t take = std::min(16 - m_BlockSize, size - pos);
        std::memcpy(m_Block + m_BlockSize, data + pos, take);
        m_BlockSize += take;
        pos += take;
    }
    return true;
}

bool CFX_ObjectCipher::Finish(std::string* out) {
    if (m_Failed || m_Finished || !out)
        return false;
    // Set before the work is done, so a second call is refused even if this one fails.
    m_Finished = true;
    if (m_Cipher != FX_CipherKind::AES)
        return true;

    if (m_Encrypt) {
        if (m_IVPending) {
            uint8_t iv[16];
            if (!CRYPT_RandomBytes(iv, sizeof(iv))) {
                m_Failed = true;
                return false;
            }
            m_Aes->SetIV(iv);
            out->append(reinterpret_cast<const char*>(iv), sizeof(iv));
            m_IVPending = false;
        }
        uint8_t last[16];
        // Update() holds back a full block when encrypting too; it goes out first, and the padding
        // then fills a block of its own.
        if (m_BlockSize == 16) {
            if (!m_Aes->Encrypt(last, m_Block, 16))
                return m_Failed = true, false;
            out->append(reinterpret_cast<const char*>(last), 16);
            m_BlockSize = 0;
        }
        // Four left-over bytes get twelve bytes of value 12; with none left, the whole block is
        // sixteen bytes of value 16.
        const uint8_t pad = static_cast<uint8_t>(16 - m_BlockSize);
        std::memset(m_Block + m_BlockSize, pad, pad);
        if (!m_Aes->Encrypt(last, m_Block, 16))
            return m_Failed = true, false;
        out->append(reinterpret_cast<const char*>(last), 16);
        return true;
    }

    // Decryption: the held block is the last one; a partial block cannot be decrypted.
    if (m_IVPending || m_BlockSize != 16)
        return true;
    uint8_t last[16];
    if (!m_Aes->Decrypt(last, m_Block, 16))
        return m_Failed = true, false;
    // Only the last byte is examined. A value of 16 drops the whole block, 5 keeps 11 bytes, and 0
    // or anything above 16 keeps all 16.
    size_t keep = 16;
    const uint8_t pad = last[15];
    if (pad >= 1 && pad <= 16)
        keep = 16 - pad;
    out->append(reinterpret_cast<const char*>(last), keep);
    return true;
}

bool CFX_ObjectCipher::Run(FX_CipherKind cipher,
                           const std::string& objectKey,
                           bool encrypt,
                           const std::string& in,
                           std::string* out) {
    if (!out)
        return false;
    out->clear();
    out->reserve(encrypt ? EncryptedSize(cipher, in.size()) : in.size());
    CFX_ObjectCipher c(cipher, objectKey, encrypt);
    // On failure the buffer may already hold part of the output.
    return c.Update(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out) && c.Finish(out);
}

size_t CFX_ObjectCipher::EncryptedSize(FX_CipherKind cipher, size_t plainSize) {
    if (cipher != FX_CipherKind::AES)
        return plainSize;
    // IV plus padded data: 20 plain bytes give 16 + 32 = 48, and 16 bytes also give 48 because of
    // the extra padding block.
    return 16 + (plainSize / 16 + 1) * 16;
}
