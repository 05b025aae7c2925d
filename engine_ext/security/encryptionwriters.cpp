/*
 * Saves a document under new password or certificate security. Both writers build an encryption
 * dictionary, add it to the document as an indirect object, set up a crypto handler for it and
 * pass both to WriteEncrypted(), which runs the save. The password path leaves the key to the
 * standard handler, while the certificate path hashes it from a random seed and the recipients'
 * envelopes. Whichever way a writer function returns, it has ended the given PDFFileWriter, so the
 * caller cannot go on writing through it.
 */
#include "engine_ext/security/encryptionwriters.h"

#include <QDebug>

#include <memory>
#include <string>

#include "engine/crypto/fx_crypt.h"
#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"
#include "engine/writer/cpdf_creator.h"
#include "engine_ext/security/pdffilewriter.h"
#include "platform/crypto/certificatestore.h"
#include "platform/crypto/cms.h"

namespace {

CFX_ByteString ToByteString(const QByteArray& bytes) {
    return CFX_ByteString(bytes.constData(), bytes.size());
}

// Starts a crypt filter with its method only. The callers add Length themselves, because the
// password filter counts it in bytes and the certificate filter in bits.
std::unique_ptr<CPDF_Dictionary> CryptFilter(const char* method) {
    auto filter = std::make_unique<CPDF_Dictionary>();
    filter->SetAtName("CFM", method);
    return filter;
}

// A new /ID array for the /Encrypt dictionary's object number; both entries the same new
// identifier, as for a new file.
std::unique_ptr<CPDF_Array> NewIdArray(CPDF_Document* document, FX_DWORD encryptObjNum) {
    const CFX_ByteString id = GenerateFileID(encryptObjNum, document->GetLastObjNum());
    auto ids = std::make_unique<CPDF_Array>();
    ids->Add(std::make_unique<CPDF_String>(id, true));
    ids->Add(std::make_unique<CPDF_String>(id, true));
    return ids;
}

// Writes the document with the new dictionary and crypto handler and ends the writer's save.
bool WriteEncrypted(CPDF_Document* document,
                    PDFFileWriter* writer,
                    CPDF_Dictionary* encrypt,
                    CPDF_CryptoHandler* crypto,
                    const CPDF_Array* ids) {
    // The old security is removed before the new is set, so that the save uses only the dictionary
    // and handler given here.
    CPDF_Creator creator(document);
    creator.RemoveSecurity();
    creator.SetEncrypt(encrypt, crypto, ids);
    CFX_IFileWrite sink(writer);
    const bool ok = creator.Create(&sink, FPDFCREATE_OBJECTSTREAM);
    if (!ok)
        qDebug() << "Encrypted save failed:" << CPDF_Creator::ErrorText(creator.GetLastError());
    // Finish() is called after a failed Create() too, since that is what discards the temporary
    // file. If the writer was already ended during the save, Finish() just returns the result it
    // kept.
    return writer->Finish(ok) && ok;
}

}  // namespace

// At revision 4 an e with acute accent (U+00E9) becomes the single byte E9, at revision 6 the two
// bytes C3 A9. One character above U+00FF, such as the euro sign, switches the whole password to
// UTF-8, not just that character.
QByteArray PasswordBytesForRevision(const QString& password, int revision) {
    if (revision < 5) {
        bool fits = true;
        for (QChar c : password)
            fits = fits && c.unicode() <= 0xFF;
        if (fits)
            return password.toLatin1();
    }
    return password.toUtf8();
}

// The order of the tests decides: 256 gives 6 even without aes, and 40 with aes gives 4. The
// branches in WriteStandardEncrypt() must choose the same revisions, or StandardPasswordBytes()
// would supply other bytes than the file was encrypted with.
int StandardRevision(int keyBits, bool aes) {
    if (keyBits == 256)
        return 6;
    if (aes)
        return 4;
    return keyBits == 128 ? 3 : 2;
}

CFX_ByteString StandardPasswordBytes(const QString& password, int keyBits, bool aes) {
    return ToByteString(PasswordBytesForRevision(password, StandardRevision(keyBits, aes)));
}

bool WriteStandardEncrypt(CPDF_Document* document,
                          PDFFileWriter* writer,
                          int permissions,
                          const QString& userPassword,
                          const QString& ownerPassword,
                          int keyBits,
                          bool aes) {
    // A writer without a document is still ended, so its temporary file does not stay behind.
    if (!document || !writer) {
        if (writer)
            writer->Finish(false);
        return false;
    }
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Filter", "Standard");
    int revision;
    if (keyBits == 256 || aes) {
        const bool aes256 = keyBits == 256;
        revision = aes256 ? 6 : 4;
        dict->SetAtInteger("V", aes256 ? 5 : 4);
        dict->SetAtInteger("R", revision);
        dict->SetAtInteger("Length", aes256 ? 256 : 128);
        auto filter = CryptFilter(aes256 ? "AESV3" : "AESV2");
        // The filter's Length is in bytes, 32 or 16, while the dictionary's own Length above is in
        // bits, 256 or 128.
        filter->SetAtInteger("Length", aes256 ? 32 : 16);
        auto cf = std::make_unique<CPDF_Dictionary>();
        cf->SetAt("StdCF", std::move(filter));
        dict->SetAt("CF", std::move(cf));
        dict->SetAtName("StmF", "StdCF");
        dict->SetAtName("StrF", "StdCF");
    } else if (keyBits == 128) {
        revision = 3;
        dict->SetAtInteger("V", 2);
        dict->SetAtInteger("R", 3);
        dict->SetAtInteger("Length", 128);
    } else {
        revision = 2;
        dict->SetAtInteger("V", 1);
        dict->SetAtInteger("R", 2);
        dict->SetAtInteger("Length", 40);
    }
    // The permissions must be in the dictionary before OnCreate() works from it, because the
    // standard algorithms bind them to the encryption.
    dict->SetAtInteger("P", permissions);
    // The document owns the dictionary from here on, so it is fetched back as a plain pointer by
    // its number. The number 0 means that it was not added.
    const FX_DWORD encryptNum = document->AddIndirectObject(std::move(dict));
    CPDF_Object* object = encryptNum ? document->GetIndirectObject(encryptNum) : nullptr;
    CPDF_Dictionary* encrypt = object ? object->AsDictionary() : nullptr;
    if (!encrypt) {
        writer->Finish(false);
        return false;
    }
    // For revisions 2 to 4 the standard derives the key from the first identifier as well, so the
    // array given to OnCreate() must be the very one written to the file.
    std::unique_ptr<CPDF_Array> ids = NewIdArray(document, encryptNum);

    QByteArray user = PasswordBytesForRevision(userPassword, revision);
    QByteArray owner = PasswordBytesForRevision(ownerPassword, revision);
    CPDF_StandardSecurityHandler handler;
    const bool created = handler.OnCreate(encrypt, ids.get(), ToByteString(user), ToByteString(owner), 0);
    // The password bytes are wiped before the outcome is looked at, so the failure path is covered
    // too.
    CRYPT_Cleanse(user.data(), static_cast<size_t>(user.size()));
    CRYPT_Cleanse(owner.data(), static_cast<size_t>(owner.size()));
    std::unique_ptr<CPDF_CryptoHandler> crypto = created ? handler.CreateCryptoHandler() : nullptr;
    if (!crypto || !crypto->Init(encrypt, &handler)) {
        qDebug() << "Encryption set-up failed.";
        writer->Finish(false);
        return false;
    }
    return WriteEncrypted(document, writer, encrypt, crypto.get(), ids.get());
}

// Entries without a serial number are skipped, so an empty serialHex matches nothing. The first
// match decides: if its encryption fails, later entries with the same serial are not tried.
QByteArray EncryptForRecipient(const QByteArray& content, const QString& serialHex) {
    for (const CertificateStoreEntry& entry : CertificateStore::Entries()) {
        const QString serial = entry.certificate.SerialHex();
        if (serial.isEmpty() || serial != serialHex)
            continue;
        const QByteArray envelope = CmsEncryptEnvelope(content, entry.certificate);
        if (envelope.isEmpty())
            qDebug() << "Encryption failed.";
        return envelope;
    }
    return QByteArray();
}

bool WriteCertificateEncrypt(CPDF_Document* document,
                             PDFFileWriter* writer,
                             int permissions,
                             const QStringList& recipients,
                             int keyBits) {
    if (!document || !writer || recipients.isEmpty()) {
        if (writer)
            writer->Finish(false);
        return false;
    }
    // The envelope content: a new 20-byte seed, then the permissions, most significant byte first.
    QByteArray content(24, '\0');
    if (!CRYPT_RandomBytes(content.data(), 20)) {
        writer->Finish(false);
        return false;
    }
    // The unsigned copy keeps the shifts well defined for negative permissions. For example -3904
    // is 0xFFFFF0C0 and is stored as FF FF F0 C0, the order in which CPDF_PublicKeyHandler joins
    // the bytes again.
    const uint32_t p = static_cast<uint32_t>(permissions);
    content[20] = static_cast<char>(p >> 24);
    content[21] = static_cast<char>(p >> 16);
    content[22] = static_cast<char>(p >> 8);
    content[23] = static_cast<char>(p);

    QList<QByteArray> envelopes;
    bool allMade = true;
    for (const QString& serial : recipients) {
        const QByteArray envelope = EncryptForRecipient(content, serial);
        allMade = allMade && !envelope.isEmpty();
        envelopes.append(envelope);
    }
    // One missing envelope stops the whole save, since that recipient could not open the file.
    if (!allMade) {
        CRYPT_Cleanse(content.data(), static_cast<size_t>(content.size()));
        writer->Finish(false);
        return false;
    }

    const bool aes256 = keyBits == 256;
    auto recipientArray = std::make_unique<CPDF_Array>();
    CFX_Digest digest(aes256 ? FX_DigestKind::SHA256 : FX_DigestKind::SHA1);
    // Array and digest are filled in the same loop because the reader hashes the envelopes in the
    // order of the array. Sorting or dropping one in only one of the two would give a different
    // key.
    digest.Update(content.constData(), 20);
    for (const QByteArray& envelope : envelopes) {
        recipientArray->Add(std::make_unique<CPDF_String>(ToByteString(envelope), true));
        digest.Update(envelope.constData(), static_cast<size_t>(envelope.size()));
    }
    CRYPT_Cleanse(content.data(), static_cast<size_t>(content.size()));
    std::string key = digest.Finish();
    if (key.empty()) {
        writer->Finish(false);
        return false;
    }
    // AES-128 takes the first 16 of the 20 bytes of SHA-1, and AES-256 all 32 of SHA-256.
    const int keyLength = aes256 ? 32 : 16;

    auto filter = CryptFilter(aes256 ? "AESV3" : "AESV2");
    if (aes256) {
        filter->SetAtInteger("Length", 256);
        // The value must stay true as long as the digest above ends with the envelopes: for false
        // the reader also hashes four FF bytes.
        filter->SetAtBoolean("EncryptMetadata", true);
    }
    filter->SetAt("Recipients", std::move(recipientArray));
    auto cf = std::make_unique<CPDF_Dictionary>();
    cf->SetAt("DefaultCryptFilter", std::move(filter));
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Filter", "Adobe.PubSec");
    dict->SetAtName("SubFilter", "adbe.pkcs7.s5");
    dict->SetAtName("StmF", "DefaultCryptFilter");
    dict->SetAtName("StrF", "DefaultCryptFilter");
    dict->SetAtInteger("R", aes256 ? 0x2001F : 0x2001E);
    dict->SetAtInteger("V", aes256 ? 5 : 4);
    dict->SetAt("CF", std::move(cf));
    const FX_DWORD encryptNum = document->AddIndirectObject(std::move(dict));
    CPDF_Object* object = encryptNum ? document->GetIndirectObject(encryptNum) : nullptr;
    CPDF_Dictionary* encrypt = object ? object->AsDictionary() : nullptr;
    if (!encrypt) {
        CRYPT_Cleanse(key);
        writer->Finish(false);
        return false;
    }
    // The identifiers take no part in this key, so they can be made after it.
    std::unique_ptr<CPDF_Array> ids = NewIdArray(document, encryptNum);

    // The file key is given, so the crypto handler is set up with it directly.
    CPDF_StandardCryptoHandler crypto;
    const bool ready = crypto.Init(FXCIPHER_AES, reinterpret_cast<const uint8_t*>(key.data()), keyLength);
    // Wiped before the result is tested, so that both paths leave the string without the key.
    CRYPT_Cleanse(key);
    if (!ready) {
        writer->Finish(false);
        return false;
    }
    return WriteEncrypted(document, writer, encrypt, &crypto, ids.get());
}
