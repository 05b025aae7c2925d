/*
 * Decrypts and encrypts the strings and streams of a PDF document with the cipher its /Encrypt
 * dictionary chooses for each kind of data. The base class turns its convenience calls into
 * Decrypt and Encrypt calls, and ClassifyStream finds out from a stream's dictionary whether its
 * data is left as it stands. The standard handler is set up by Init; its calls then meet in Start,
 * which picks the cipher, derives the object's key and returns a CPDF_CryptoStream. Whole buffers
 * go through Run, while DecryptStart and EncryptStart serve callers that bring data in parts.
 */
#include "engine/parser/cpdf_cryptohandler.h"

#include "engine/crypto/fx_crypt.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"

namespace {

FX_CipherKind KindOf(int cipher) {
    switch (cipher) {
        case FXCIPHER_RC4:
            return FX_CipherKind::RC4;
        case FXCIPHER_AES:
            return FX_CipherKind::AES;
        default:
            return FX_CipherKind::None;
    }
}

int NumberOf(FX_CipherKind kind) {
    switch (kind) {
        case FX_CipherKind::RC4:
            return FXCIPHER_RC4;
        case FX_CipherKind::AES:
            return FXCIPHER_AES;
        default:
            return FXCIPHER_NONE;
    }
}

}  // namespace

CPDF_CryptoStream::CPDF_CryptoStream(std::unique_ptr<CFX_ObjectCipher> cipher)
    : m_Cipher(std::move(cipher)) {}

CPDF_CryptoStream::~CPDF_CryptoStream() = default;

// Takes one part of the data; call it in order, as often as needed, and then Finish once. A
// missing cipher or output string gives false.
bool CPDF_CryptoStream::Continue(const uint8_t* data, size_t size, CFX_ByteString* out) {
    return m_Cipher && out && m_Cipher->Update(data, size, &out->str());
}

// A block cipher can settle its last block and padding only here, so the output is complete only
// after this returns true.
bool CPDF_CryptoStream::Finish(CFX_ByteString* out) {
    return m_Cipher && out && m_Cipher->Finish(&out->str());
}

CPDF_CryptoHandler::~CPDF_CryptoHandler() = default;

bool CPDF_CryptoHandler::DecryptString(uint32_t objnum,
                                       uint32_t gennum,
                                       const CFX_ByteString& in,
                                       CFX_ByteString* out) {
    return Decrypt(objnum, gennum, CPDF_CryptTarget::String, in.raw_str(), in.str().size(), out);
}

bool CPDF_CryptoHandler::EncryptString(uint32_t objnum,
                                       uint32_t gennum,
                                       const CFX_ByteString& in,
                                       CFX_ByteString* out) {
    return Encrypt(objnum, gennum, CPDF_CryptTarget::String, in.raw_str(), in.str().size(), out);
}

// Takes no stream dictionary, so the exceptions that ClassifyStream finds are not applied here;
// DecryptStreamData applies them.
bool CPDF_CryptoHandler::DecryptStream(uint32_t objnum,
                                       uint32_t gennum,
                                       const uint8_t* data,
                                       size_t size,
                                       CFX_ByteString* out) {
    return Decrypt(objnum, gennum, CPDF_CryptTarget::Stream, data, size, out);
}

bool CPDF_CryptoHandler::EncryptStream(uint32_t objnum,
                                       uint32_t gennum,
                                       const uint8_t* data,
                                       size_t size,
                                       CFX_ByteString* out) {
    return Encrypt(objnum, gennum, CPDF_CryptTarget::Stream, data, size, out);
}

// Works out how a stream is to be treated: its target, the crypt filter it names and whether it is
// encrypted at all. Without a dictionary it counts as an ordinary stream with no filter name. Each
// of the three outputs may be null.
void CPDF_CryptoHandler::ClassifyStream(const CPDF_Dictionary* pStreamDict,
                                        CPDF_CryptTarget* target,
                                        CFX_ByteString* filterName,
                                        bool* pEncrypted) const {
    CPDF_CryptTarget t = CPDF_CryptTarget::Stream;
    CFX_ByteString name;
    bool encrypted = true;
    if (pStreamDict) {
        const CFX_ByteString type = pStreamDict->GetNameBy("Type");
        // Cross-reference streams have to be readable before any key is known, and a document may
        // leave its metadata in the clear.
        if (type == "XRef" || (type == "Metadata" && !m_bEncryptMetadata))
            encrypted = false;
        if (type == "EmbeddedFile")
            t = CPDF_CryptTarget::EmbeddedFile;

        // A /Crypt filter must come first; its /DecodeParms name the crypt filter.
        const CPDF_Object* filter = pStreamDict->GetElementValue("Filter");
        CFX_ByteString first;
        const CPDF_Dictionary* parms = nullptr;
        if (filter && filter->IsName()) {
            first = filter->GetString();
            parms = pStreamDict->GetDictBy("DecodeParms");
        } else if (filter && filter->IsArray() && filter->AsArray()->GetCount() > 0) {
            // For /Filter [/Crypt /FlateDecode] with /DecodeParms [<< /Name /StdCF >> null] the
            // first filter is Crypt and name becomes StdCF.
            first = filter->AsArray()->GetStringAt(0);
            if (const CPDF_Array* parmsArray = pStreamDict->GetArrayBy("DecodeParms"))
                parms = parmsArray->GetDictAt(0);
        }
        if (first == "Crypt") {
            name = parms ? parms->GetNameBy("Name") : CFX_ByteString();
            if (name.IsEmpty())
                name = "Identity";
        }
    }
    // Also covers a target whose own cipher is None, so that the caller copies the bytes instead
    // of asking for a cipher.
    if (encrypted && IsIdentity(t, name))
        encrypted = false;
    if (target)
        *target = t;
    if (filterName)
        *filterName = name;
    if (pEncrypted)
        *pEncrypted = encrypted;
}

// Clear data is copied to out unchanged; the rest goes to Decrypt with the target and filter name
// just found. EncryptStreamData asks the same ClassifyStream, so both directions agree on which
// streams are left alone.
bool CPDF_CryptoHandler::DecryptStreamData(uint32_t objnum,
                                           uint32_t gennum,
                                           const CPDF_Dictionary* pStreamDict,
                                           const uint8_t* data,
                                           size_t size,
                                           CFX_ByteString* out) {
    CPDF_CryptTarget target;
    CFX_ByteString name;
    bool encrypted = true;
    ClassifyStream(pStreamDict, &target, &name, &encrypted);
    if (!encrypted) {
        if (out)
            *out = CFX_ByteString(data, static_cast<FX_STRSIZE>(size));
        return out != nullptr;
    }
    return Decrypt(objnum, gennum, target, data, size, out, name);
}

bool CPDF_CryptoHandler::EncryptStreamData(uint32_t objnum,
                                           uint32_t gennum,
                                           const CPDF_Dictionary* pStreamDict,
                                           const uint8_t* data,
                                           size_t size,
                                           CFX_ByteString* out) {
    CPDF_CryptTarget target;
    CFX_ByteString name;
    bool encrypted = true;
    ClassifyStream(pStreamDict, &target, &name, &encrypted);
    if (!encrypted) {
        if (out)
            *out = CFX_ByteString(data, static_cast<FX_STRSIZE>(size));
        return out != nullptr;
    }
    return Encrypt(objnum, gennum, target, data, size, out, name);
}

CPDF_StandardCryptoHandler::CPDF_StandardCryptoHandler() = default;

CPDF_StandardCryptoHandler::~CPDF_StandardCryptoHandler() {
    // So that the key does not stay behind in freed memory.
    CRYPT_Cleanse(m_Key);
}

// Sets one cipher for strings, streams and embedded files and drops the key and filters of an
// earlier set-up. The key is copied, so the caller keeps its buffer. After a failure m_Key is
// empty, and Start then refuses every cipher but None.
bool CPDF_StandardCryptoHandler::Init(int cipher, const uint8_t* key, int keyLength) {
    // Cleansed before clear(), which only sets the length to 0 and may leave the bytes in the
    // buffer.
    CRYPT_Cleanse(m_Key);
    m_Key.clear();
    m_Filters.clear();
    m_UnknownFilters.clear();
    if (cipher != FXCIPHER_NONE && (!key || keyLength <= 0 || keyLength > 32))
        return false;
    if (key && keyLength > 0)
        m_Key.assign(reinterpret_cast<const char*>(key), static_cast<size_t>(keyLength));
    m_StringCipher = m_StreamCipher = m_FileCipher = KindOf(cipher);
    return true;
}

// Takes cipher and key from the security handler and then, for /V 4 and above, replaces the single
// cipher by the ones the crypt filters name. For example, /StmF naming an AESV2 filter with no
// /StrF or /EFF gives AES for streams, None for strings and, taken over from the streams, AES for
// embedded files.
bool CPDF_StandardCryptoHandler::Init(const CPDF_Dictionary* pEncryptDict,
                                      CPDF_SecurityHandler* pSecurityHandler) {
    if (!pSecurityHandler)
        return false;
    int cipher = FXCIPHER_NONE;
    const uint8_t* key = nullptr;
    int keyLength = 0;
    CPDF_StandardSecurityHandler* standard = pSecurityHandler->GetStandardHandler();
    const bool attachmentsLocked = standard && standard->AreAttachmentsLocked();
    if (!pSecurityHandler->GetCryptInfo(cipher, key, keyLength)) {
        if (!attachmentsLocked)
            return false;
        // Streams and strings are in the clear; embedded files fail to decrypt without a key.
        cipher = FXCIPHER_NONE;
        key = nullptr;
        keyLength = 0;
    }
    if (!Init(cipher, key, keyLength))
        return false;
    m_bEncryptMetadata = pSecurityHandler->IsMetadataEncrypted();
    // Below /V 4 there are no crypt filters, and all three targets keep the one cipher already
    // set.
    if (!pEncryptDict || pEncryptDict->GetIntegerBy("V", 0) < 4)
        return true;

    // Crypt filters. A method we do not know fails the set-up when a default uses it, and the
    // data of a stream naming it, so that data is never passed on as if it were decrypted.
    if (const CPDF_Dictionary* cf = pEncryptDict->GetDictBy("CF")) {
        // Entries that are not dictionaries are skipped. A method that is missing or None means
        // that the filter does not encrypt.
        for (const auto& entry : *cf) {
            const CPDF_Object* value = entry.second ? entry.second->GetDirect() : nullptr;
            const CPDF_Dictionary* filter = value ? value->GetDict() : nullptr;
            if (!filter)
                continue;
            const CFX_ByteString method = filter->GetNameBy("CFM");
            FX_CipherKind kind;
            if (method.IsEmpty() || method == "None")
                kind = FX_CipherKind::None;
            else if (method == "V2")
                kind = FX_CipherKind::RC4;
            else if (method == "AESV2" || method == "AESV3")
                kind = FX_CipherKind::AES;
            else {
                // Remembered by name: the check of the defaults below and Start both refuse it.
                m_UnknownFilters.insert(entry.first);
                continue;
            }
            m_Filters[entry.first] = kind;
        }
    }
    auto byName = [&](const CFX_ByteString& name, FX_CipherKind fallback) {
        if (name.IsEmpty() || name == "Identity")
            return name.IsEmpty() ? fallback : FX_CipherKind::None;
        auto it = m_Filters.find(name);
        // A name missing from /CF: use the handler's cipher rather than leave data encrypted.
        return it != m_Filters.end() ? it->second : KindOf(cipher);
    };
    // This has to come before byName, which does not find these names in m_Filters and would fall
    // back to the handler's cipher.
    for (const char* key : {"StmF", "StrF", "EFF"}) {
        if (m_UnknownFilters.count(pEncryptDict->GetNameBy(key)))
            return false;
    }
    m_StreamCipher = byName(pEncryptDict->GetNameBy("StmF"), FX_CipherKind::None);
    m_StringCipher = byName(pEncryptDict->GetNameBy("StrF"), FX_CipherKind::None);
    // /EFF defaults to the stream cipher, so m_StreamCipher has to be set first.
    m_FileCipher = byName(pEncryptDict->GetNameBy("EFF"), m_StreamCipher);
    // A default that really encrypts needs a key. Locked attachments are the exception: the set-up
    // succeeds, and Start then returns null for embedded files that need a cipher.
    if ((m_StreamCipher != FX_CipherKind::None || m_StringCipher != FX_CipherKind::None ||
         (m_FileCipher != FX_CipherKind::None && !attachmentsLocked)) &&
        m_Key.empty())
        return false;
    return true;
}

// A filter name decides first, with Identity meaning None; the target's default applies when there
// is no name or m_Filters does not hold it. In the latter case *known becomes false, so that a
// caller who passes it can tell the two apart.
FX_CipherKind CPDF_StandardCryptoHandler::CipherFor(CPDF_CryptTarget target,
                                                    const CFX_ByteString& filterName,
                                                    bool* known) const {
    if (known)
        *known = true;
    if (!filterName.IsEmpty()) {
        if (filterName == "Identity")
            return FX_CipherKind::None;
        auto it = m_Filters.find(filterName);
        if (it != m_Filters.end())
            return it->second;
        if (known)
            *known = false;
    }
    switch (target) {
        case CPDF_CryptTarget::String:
            return m_StringCipher;
        case CPDF_CryptTarget::EmbeddedFile:
            return m_FileCipher;
        case CPDF_CryptTarget::Stream:
        default:
            return m_StreamCipher;
    }
}

int CPDF_StandardCryptoHandler::GetCipher(CPDF_CryptTarget target, const CFX_ByteString& filterName) const {
    return NumberOf(CipherFor(target, filterName, nullptr));
}

bool CPDF_StandardCryptoHandler::IsIdentity(CPDF_CryptTarget target, const CFX_ByteString& filterName) const {
    return CipherFor(target, filterName, nullptr) == FX_CipherKind::None;
}

// AES adds an initialization vector and padding, RC4 nothing, so the size depends on the cipher
// chosen.
size_t CPDF_StandardCryptoHandler::EncryptedSize(CPDF_CryptTarget target,
                                                 size_t size,
                                                 const CFX_ByteString& filterName) const {
    return CFX_ObjectCipher::EncryptedSize(CipherFor(target, filterName, nullptr), size);
}

// Handles a whole buffer by way of one crypto stream. data must not point into *out, which is
// cleared before data is read. Null data is accepted when size is 0. When the result is false,
// *out may be empty or hold only a part.
bool CPDF_StandardCryptoHandler::Run(bool encrypt,
                                     uint32_t objnum,
                                     uint32_t gennum,
                                     CPDF_CryptTarget target,
                                     const uint8_t* data,
                                     size_t size,
                                     CFX_ByteString* out,
                                     const CFX_ByteString& filterName) {
    if (!out || (!data && size > 0))
        return false;
    out->str().clear();
    std::unique_ptr<CPDF_CryptoStream> stream = Start(encrypt, objnum, gennum, target, filterName);
    if (!stream)
        return false;
    out->str().reserve(encrypt ? EncryptedSize(target, size, filterName) : size);
    return stream->Continue(data, size, out) && stream->Finish(out);
}

bool CPDF_StandardCryptoHandler::Decrypt(uint32_t objnum,
                                         uint32_t gennum,
                                         CPDF_CryptTarget target,
                                         const uint8_t* data,
                                         size_t size,
                                         CFX_ByteString* out,
                                         const CFX_ByteString& filterName) {
    return Run(false, objnum, gennum, target, data, size, out, filterName);
}

bool CPDF_StandardCryptoHandler::Encrypt(uint32_t objnum,
                                         uint32_t gennum,
                                         CPDF_CryptTarget target,
                                         const uint8_t* data,
                                         size_t size,
                                         CFX_ByteString* out,
                                         const CFX_ByteString& filterName) {
    return Run(true, objnum, gennum, target, data, size, out, filterName);
}

// Encryption and decryption by this handler both pass here. Null means that the data cannot be
// handled: the method of the named filter is unknown, or a cipher is needed and no key is set.
std::unique_ptr<CPDF_CryptoStream> CPDF_StandardCryptoHandler::Start(bool encrypt,
                                                                     uint32_t objnum,
                                                                     uint32_t gennum,
                                                                     CPDF_CryptTarget target,
                                                                     const CFX_ByteString& filterName) {
    if (m_UnknownFilters.count(filterName))
        return nullptr;
    const FX_CipherKind kind = CipherFor(target, filterName, nullptr);
    if (kind != FX_CipherKind::None && m_Key.empty())
        return nullptr;
    // PDF_ObjectKey is given the object and generation number, so decrypting needs the numbers
    // that were used for encrypting.
    std::string objectKey = PDF_ObjectKey(kind, m_Key, objnum, gennum);
    auto cipher = std::make_unique<CFX_ObjectCipher>(kind, objectKey, encrypt);
    CRYPT_Cleanse(objectKey);
    return std::make_unique<CPDF_CryptoStream>(std::move(cipher));
}

// For data that comes in parts: the caller checks for null, passes the parts to Continue and ends
// with Finish.
std::unique_ptr<CPDF_CryptoStream> CPDF_StandardCryptoHandler::DecryptStart(
    uint32_t objnum,
    uint32_t gennum,
    CPDF_CryptTarget target,
    const CFX_ByteString& filterName) {
    return Start(false, objnum, gennum, target, filterName);
}

std::unique_ptr<CPDF_CryptoStream> CPDF_StandardCryptoHandler::EncryptStart(
    uint32_t objnum,
    uint32_t gennum,
    CPDF_CryptTarget target,
    const CFX_ByteString& filterName) {
    return Start(true, objnum, gennum, target, filterName);
}
