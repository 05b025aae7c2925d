// Encryption and decryption of a document's strings and streams with the file key of its
// security handler. Each piece of data is keyed by the number of the indirect object it belongs
// to. With /V 4 and 5 the /CF crypt filters named by /StrF, /StmF and /EFF decide the cipher;
// /Identity leaves data as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/fx_string.h"
#include "engine/crypto/fx_objectcipher.h"

class CPDF_Dictionary;
class CPDF_SecurityHandler;

// What a piece of data is; it selects the crypt filter.
enum class CPDF_CryptTarget { String, Stream, EmbeddedFile };

// Streaming en- or decryption of one stream, from a crypto handler's DecryptStart/EncryptStart.
class CPDF_CryptoStream {
public:
    explicit CPDF_CryptoStream(std::unique_ptr<CFX_ObjectCipher> cipher);
    ~CPDF_CryptoStream();
    // Appends the output for the next piece of data.
    bool Continue(const uint8_t* data, size_t size, CFX_ByteString* out);
    // Appends what was held back (AES padding handling). The stream is done afterwards.
    bool Finish(CFX_ByteString* out);

private:
    std::unique_ptr<CFX_ObjectCipher> m_Cipher;
};

class CPDF_CryptoHandler {
public:
    virtual ~CPDF_CryptoHandler();

    // Sets up for the dictionary and handler: key and cipher from the handler's GetCryptInfo(),
    // crypt filters from the dictionary. False for a missing key or when /StmF, /StrF or /EFF
    // names a crypt filter whose method is unknown.
    virtual bool Init(const CPDF_Dictionary* pEncryptDict, CPDF_SecurityHandler* pSecurityHandler) = 0;

    // Whole-buffer operations. `filterName`, when not empty, names the crypt filter to use in
    // place of the default for the target (a stream's own /Crypt filter).
    virtual bool Decrypt(uint32_t objnum,
                         uint32_t gennum,
                         CPDF_CryptTarget target,
                         const uint8_t* data,
                         size_t size,
                         CFX_ByteString* out,
                         const CFX_ByteString& filterName = CFX_ByteString()) = 0;
    virtual bool Encrypt(uint32_t objnum,
                         uint32_t gennum,
                         CPDF_CryptTarget target,
                         const uint8_t* data,
                         size_t size,
                         CFX_ByteString* out,
                         const CFX_ByteString& filterName = CFX_ByteString()) = 0;

    // Streaming; null when the cipher cannot be set up.
    virtual std::unique_ptr<CPDF_CryptoStream> DecryptStart(
        uint32_t objnum,
        uint32_t gennum,
        CPDF_CryptTarget target,
        const CFX_ByteString& filterName = CFX_ByteString()) = 0;
    virtual std::unique_ptr<CPDF_CryptoStream> EncryptStart(
        uint32_t objnum,
        uint32_t gennum,
        CPDF_CryptTarget target,
        const CFX_ByteString& filterName = CFX_ByteString()) = 0;

    // Size of the encrypted form of `size` bytes.
    virtual size_t EncryptedSize(CPDF_CryptTarget target,
                                 size_t size,
                                 const CFX_ByteString& filterName = CFX_ByteString()) const = 0;
    // True when data of the target passes unchanged.
    virtual bool IsIdentity(CPDF_CryptTarget target,
                            const CFX_ByteString& filterName = CFX_ByteString()) const = 0;

    // Convenience forms for strings and streams.
    bool DecryptString(uint32_t objnum, uint32_t gennum, const CFX_ByteString& in, CFX_ByteString* out);
    bool EncryptString(uint32_t objnum, uint32_t gennum, const CFX_ByteString& in, CFX_ByteString* out);
    bool DecryptStream(uint32_t objnum,
                       uint32_t gennum,
                       const uint8_t* data,
                       size_t size,
                       CFX_ByteString* out);
    bool EncryptStream(uint32_t objnum,
                       uint32_t gennum,
                       const uint8_t* data,
                       size_t size,
                       CFX_ByteString* out);

    // The rules for one stream object, from its dictionary: cross-reference streams and, when
    // metadata is not encrypted, /Type /Metadata streams are never encrypted; a stream whose
    // first filter is /Crypt uses the crypt filter named in its /DecodeParms (/Identity when
    // none); /Type /EmbeddedFile streams use /EFF; everything else /StmF.
    // Gives false in `*pEncrypted` when the stream's data is stored in the clear.
    void ClassifyStream(const CPDF_Dictionary* pStreamDict,
                        CPDF_CryptTarget* target,
                        CFX_ByteString* filterName,
                        bool* pEncrypted) const;
    // Decrypts or encrypts the data of a stream object following ClassifyStream().
    bool DecryptStreamData(uint32_t objnum,
                           uint32_t gennum,
                           const CPDF_Dictionary* pStreamDict,
                           const uint8_t* data,
                           size_t size,
                           CFX_ByteString* out);
    bool EncryptStreamData(uint32_t objnum,
                           uint32_t gennum,
                           const CPDF_Dictionary* pStreamDict,
                           const uint8_t* data,
                           size_t size,
                           CFX_ByteString* out);

protected:
    bool m_bEncryptMetadata = true;
};

class CPDF_StandardCryptoHandler : public CPDF_CryptoHandler {
public:
    CPDF_StandardCryptoHandler();
    ~CPDF_StandardCryptoHandler() override;

    bool Init(const CPDF_Dictionary* pEncryptDict, CPDF_SecurityHandler* pSecurityHandler) override;
    // Set up from a cipher and key directly, every target using them.
    bool Init(int cipher, const uint8_t* key, int keyLength);

    bool Decrypt(uint32_t objnum,
                 uint32_t gennum,
                 CPDF_CryptTarget target,
                 const uint8_t* data,
                 size_t size,
                 CFX_ByteString* out,
                 const CFX_ByteString& filterName = CFX_ByteString()) override;
    bool Encrypt(uint32_t objnum,
                 uint32_t gennum,
                 CPDF_CryptTarget target,
                 const uint8_t* data,
                 size_t size,
                 CFX_ByteString* out,
                 const CFX_ByteString& filterName = CFX_ByteString()) override;
    std::unique_ptr<CPDF_CryptoStream> DecryptStart(
        uint32_t objnum,
        uint32_t gennum,
        CPDF_CryptTarget target,
        const CFX_ByteString& filterName = CFX_ByteString()) override;
    std::unique_ptr<CPDF_CryptoStream> EncryptStart(
        uint32_t objnum,
        uint32_t gennum,
        CPDF_CryptTarget target,
        const CFX_ByteString& filterName = CFX_ByteString()) override;
    size_t EncryptedSize(CPDF_CryptTarget target,
                         size_t size,
                         const CFX_ByteString& filterName = CFX_ByteString()) const override;
    bool IsIdentity(CPDF_CryptTarget target,
                    const CFX_ByteString& filterName = CFX_ByteString()) const override;

    // The cipher a target uses (FXCIPHER_*).
    int GetCipher(CPDF_CryptTarget target, const CFX_ByteString& filterName = CFX_ByteString()) const;

private:
    FX_CipherKind CipherFor(CPDF_CryptTarget target, const CFX_ByteString& filterName, bool* known) const;
    bool Run(bool encrypt,
             uint32_t objnum,
             uint32_t gennum,
             CPDF_CryptTarget target,
             const uint8_t* data,
             size_t size,
             CFX_ByteString* out,
             const CFX_ByteString& filterName);
    std::unique_ptr<CPDF_CryptoStream> Start(bool encrypt,
                                             uint32_t objnum,
                                             uint32_t gennum,
                                             CPDF_CryptTarget target,
                                             const CFX_ByteString& filterName);

    std::string m_Key;
    FX_CipherKind m_StringCipher = FX_CipherKind::None;
    FX_CipherKind m_StreamCipher = FX_CipherKind::None;
    FX_CipherKind m_FileCipher = FX_CipherKind::None;
    // Crypt filters of /CF by name; /Identity is always known.
    std::map<CFX_ByteString, FX_CipherKind> m_Filters;
    // Crypt filters of /CF whose method is unknown: data using them cannot be decrypted.
    std::set<CFX_ByteString> m_UnknownFilters;
};
