/*
 * Opens a document encrypted for certificates and works out its file key. The registered factory
 * creates the handler, and OnInit() passes on to InitWithDictionary(), which reads the crypt
 * filter, has a recipient envelope decrypted and hashes the seed inside it with all the envelopes.
 * Cipher, key and length stay in members, from which GetCryptInfo() serves them. The hashing must
 * mirror WriteCertificateEncrypt() in encryptionwriters.cpp step for step, or files written there
 * no longer open.
 */
#include "engine_ext/security/cpdf_publickeyhandler.h"

#include <QByteArray>
#include <QDebug>

#include <cstring>
#include <memory>

#include "engine/crypto/fx_crypt.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_string.h"
#include "platform/crypto/cms.h"

namespace {

// The envelope content: a 20-byte seed and the permissions.
constexpr int kEnvelopeContentSize = 24;
constexpr int kSeedSize = 20;

std::unique_ptr<CPDF_SecurityHandler> NewPublicKeyHandler() {
    return std::make_unique<CPDF_PublicKeyHandler>();
}

}  // namespace

void RegisterPublicKeyHandler() {
    CPDF_SetPublicKeyHandlerFactory(&NewPublicKeyHandler);
}

CPDF_PublicKeyHandler::CPDF_PublicKeyHandler() = default;

// Wipes the file key so that it does not linger in released memory.
CPDF_PublicKeyHandler::~CPDF_PublicKeyHandler() {
    CRYPT_Cleanse(m_Key, sizeof(m_Key));
}

// The key is handed out as a pointer into the handler's own array, so the handler must outlive its
// use.
bool CPDF_PublicKeyHandler::GetCryptInfo(int& cipher, const uint8_t*& key, int& keyLength) const {
    cipher = m_Cipher;
    key = m_Key;
    keyLength = m_KeyLength;
    return true;
}

bool CPDF_PublicKeyHandler::OnInit(CPDF_Parser* pParser, CPDF_Dictionary* pEncryptDict) {
    m_pParser = pParser;
    return InitWithDictionary(pEncryptDict);
}

// Every failure returns before m_Key is written, though version, cipher and length may already
// hold values from the refused dictionary.
bool CPDF_PublicKeyHandler::InitWithDictionary(const CPDF_Dictionary* pEncryptDict) {
    m_pEncryptDict = pEncryptDict;
    m_bOwner = false;
    if (!pEncryptDict)
        return false;
    m_Version = pEncryptDict->GetIntegerBy("V", 0);
    m_Revision = pEncryptDict->GetIntegerBy("R", 0);
    m_Permissions = pEncryptDict->GetIntegerBy("P", -1);

    const CPDF_Dictionary* cf = pEncryptDict->GetDictBy("CF");
    const CFX_ByteString filterName = pEncryptDict->GetNameBy("StrF");
    const CPDF_Dictionary* filter = cf && !filterName.IsEmpty() ? cf->GetDictBy(filterName) : nullptr;
    if (!filter)
        return false;
    const CFX_ByteString method = filter->GetNameBy("CFM");
    m_Cipher = method == "AESV2" || method == "AESV3" ? FXCIPHER_AES : FXCIPHER_RC4;
    const bool encryptMetadata = filter->GetBooleanBy("EncryptMetadata", true);

    int lengthValue;
    // WriteCertificateEncrypt() puts no Length into the encryption dictionary itself, so its files
    // rely on these defaults: 128 bits for V 4, where its filter has no Length either, and 256 for
    // V 5.
    if (m_Version == 4) {
        lengthValue = filter->GetIntegerBy("Length", 0);
        if (lengthValue == 0)
            lengthValue = pEncryptDict->GetIntegerBy("Length", 128);
    } else {
        lengthValue = pEncryptDict->GetIntegerBy("Length", 256);
    }
    // Small values count bytes, others bits.
    const long long bits = lengthValue < 40 ? static_cast<long long>(lengthValue) * 8 : lengthValue;
    // A Length of 16 becomes 128 bits and 16 bytes, 40 is already bits and gives 5 bytes, while 39
    // would give 39 bytes and is refused below.
    const long long keyLength = bits / 8;
    if (keyLength < 5 || keyLength > 32) {
        qDebug() << "Unsupported key length in the certificate security dictionary";
        return false;
    }
    if (m_Cipher == FXCIPHER_AES && keyLength != 16 && keyLength != 32) {
        qDebug() << "Unsupported AES key length in the certificate security dictionary";
        return false;
    }
    m_KeyLength = static_cast<int>(keyLength);

    const CPDF_Array* recipients = filter->GetArrayBy("Recipients");
    if (!recipients)
        return false;
    // Every envelope is offered at once, so that an identity's passphrase is asked only once.
    QList<QByteArray> envelopes;
    for (int i = 0; i < recipients->GetCount(); ++i) {
        const CFX_ByteString envelope = recipients->GetStringAt(i);
        envelopes.append(QByteArray(envelope.c_str(), envelope.GetLength()));
    }
    QByteArray content;
    CryptoCertificate used;
    // The size test makes an envelope with other content count as not opened, and it guarantees
    // that bytes 0 to 23 exist for the reads below.
    const bool opened = CmsDecryptEnvelopes(
        envelopes, [](const QByteArray& candidate) { return candidate.size() == kEnvelopeContentSize; }, &content,
        &used);
    if (!opened) {
        qDebug() << "Error decrypting the message";
        return false;
    }
    m_SecondText = CFX_WideString();
    m_RecipientSerial = CFX_WideString::FromQString(used.SerialHex());
    m_RecipientSubject = CFX_WideString::FromQString(used.SubjectText());

    CFX_Digest digest(m_Version == 5 ? FX_DigestKind::SHA256 : FX_DigestKind::SHA1);
    digest.Update(content.constData(), kSeedSize);
    // All envelopes are hashed in array order, not just the opened one, so every recipient arrives
    // at the same key.
    for (int i = 0; i < recipients->GetCount(); ++i) {
        const CFX_ByteString envelope = recipients->GetStringAt(i);
        digest.Update(envelope.c_str(), static_cast<size_t>(envelope.GetLength()));
    }
    if (!encryptMetadata) {
        static const uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        digest.Update(kNoMetadata, sizeof(kNoMetadata));
    }
    std::string key = digest.Finish();
    // SHA-1 yields 20 bytes, so a 32-byte key is possible only with V 5 and its SHA-256.
    if (key.size() < static_cast<size_t>(m_KeyLength)) {
        CRYPT_Cleanse(key);
        CRYPT_Cleanse(content.data(), static_cast<size_t>(content.size()));
        qDebug() << "The key is longer than the digest it comes from";
        return false;
    }
    std::memset(m_Key, 0xFF, sizeof(m_Key));
    std::memcpy(m_Key, key.data(), key.size() < sizeof(m_Key) ? key.size() : sizeof(m_Key));
    CRYPT_Cleanse(key);

    const auto* bytes = reinterpret_cast<const uint8_t*>(content.constData());
    // The permissions are stored most significant byte first: FF FF F0 C4 becomes 0xFFFFF0C4,
    // which is -3900. They replace the P value read earlier.
    m_Permissions = static_cast<int32_t>((static_cast<uint32_t>(bytes[20]) << 24) |
                                         (static_cast<uint32_t>(bytes[21]) << 16) |
                                         (static_cast<uint32_t>(bytes[22]) << 8) | bytes[23]);
    CRYPT_Cleanse(content.data(), static_cast<size_t>(content.size()));
    // The recipient gets the permissions of its envelope; owner rights come only through
    // SetOwnerAccess(), since the engine grants owners everything.
    return true;
}
