#include "engine/parser/cpdf_standardsecurityhandler.h"

#include <cstdlib>

#include "engine/crypto/fx_crypt.h"
#include "engine/parser/cpdf_objects.h"

namespace {

// /P may be written as a signed or an unsigned 32-bit number; keep its bit pattern.
int32_t ReadPermissions(const CPDF_Dictionary* dict) {
    const CPDF_Object* p = dict->GetElementValue("P");
    if (!p || !p->IsNumber())
        return -1;
    const CPDF_Number* number = static_cast<const CPDF_Number*>(p);
    if (number->IsInteger())
        return number->GetInteger();
    // Written unsigned (4294967292 for -4) the value does not fit an integer and is read as a
    // float, which keeps only its high bits; near 2^32 it rounds to 2^32 itself, which would
    // wrap to "nothing allowed". The value is taken as unsigned and capped, and bits 1-2 are
    // zero as the standard requires.
    const double value = p->GetNumber();
    if (!(value == value))
        return -1;
    if (value < 0)
        return static_cast<int32_t>(value < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(value));
    const uint32_t bits = value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    return static_cast<int32_t>(bits & ~3u);
}

std::string Bytes(const CFX_ByteString& s) {
    return s.str();
}

int CipherOfMethod(const CFX_ByteString& method) {
    if (method == "AESV2" || method == "AESV3")
        return FXCIPHER_AES;
    if (method == "None")
        return FXCIPHER_NONE;
    return FXCIPHER_RC4;
}

// A crypt filter's /Length: bytes in some writers, bits in others.
size_t FilterKeyBytes(int value, size_t fallback) {
    if (value <= 0)
        return fallback;
    return value < 40 ? static_cast<size_t>(value) : static_cast<size_t>(value) / 8;
}

// Crypt filters that leave streams and strings in the clear and encrypt only embedded files
// (/StmF and /StrF absent or /Identity, /EFF naming a filter of /CF).
bool EncryptsOnlyAttachments(const CPDF_Dictionary* dict) {
    if (dict->GetIntegerBy("V", 0) < 4)
        return false;
    for (const char* key : {"StmF", "StrF"}) {
        const CFX_ByteString name = dict->GetNameBy(key);
        if (!name.IsEmpty() && name != "Identity")
            return false;
    }
    const CFX_ByteString files = dict->GetNameBy("EFF");
    const CPDF_Dictionary* cf = dict->GetDictBy("CF");
    return !files.IsEmpty() && files != "Identity" && cf && cf->GetDictBy(files);
}

}  // namespace

CPDF_StandardSecurityHandler::CPDF_StandardSecurityHandler() = default;

CPDF_StandardSecurityHandler::~CPDF_StandardSecurityHandler() {
    CRYPT_Cleanse(m_Key);
}

bool CPDF_StandardSecurityHandler::LoadDict(const CPDF_Dictionary* dict) {
    if (!dict)
        return false;
    m_Version = dict->GetIntegerBy("V", 0);
    m_Params.revision = dict->GetIntegerBy("R", 0);
    if (m_Params.revision < 2 || m_Params.revision > 6)
        return false;
    m_Params.permissions = ReadPermissions(dict);
    m_Params.encryptMetadata = m_Version < 4 || dict->GetBooleanBy("EncryptMetadata", true);
    m_Params.ownerValue = Bytes(dict->GetStringBy("O"));
    m_Params.userValue = Bytes(dict->GetStringBy("U"));
    m_Params.ownerKey = Bytes(dict->GetStringBy("OE"));
    m_Params.userKey = Bytes(dict->GetStringBy("UE"));
    m_Params.perms = Bytes(dict->GetStringBy("Perms"));

    m_Cipher = FXCIPHER_RC4;
    if (m_Params.revision >= 5) {
        m_Params.keyLength = 32;
        m_Cipher = FXCIPHER_AES;
    } else if (m_Params.revision == 2) {
        m_Params.keyLength = 5;
    } else if (m_Version >= 4) {
        // The cipher and key length come from the crypt filter the streams use (or the strings',
        // when streams are left in the clear).
        CFX_ByteString name = dict->GetNameBy("StmF");
        if (name.IsEmpty() || name == "Identity")
            name = dict->GetNameBy("StrF");
        const CPDF_Dictionary* cf = dict->GetDictBy("CF");
        const CPDF_Dictionary* filter = cf && !name.IsEmpty() ? cf->GetDictBy(name) : nullptr;
        m_Params.keyLength = 16;
        if (filter) {
            m_Cipher = CipherOfMethod(filter->GetNameBy("CFM"));
            m_Params.keyLength = FilterKeyBytes(filter->GetIntegerBy("Length", 0), 16);
        } else if (name.IsEmpty() || name == "Identity") {
            m_Cipher = FXCIPHER_NONE;
        }
        if (m_Cipher == FXCIPHER_AES)
            m_Params.keyLength = 16;
    } else {
        const int bits = dict->GetIntegerBy("Length", 40);
        m_Params.keyLength = FilterKeyBytes(bits, 5);
    }
    if (m_Params.keyLength < 5)
        m_Params.keyLength = 5;
    if (m_Params.revision < 5 && m_Params.keyLength > 16)
        m_Params.keyLength = 16;
    return true;
}

bool CPDF_StandardSecurityHandler::InitWithPassword(const CPDF_Dictionary* pEncryptDict,
                                                    const CFX_ByteString& fileId,
                                                    const CFX_ByteString& password) {
    m_Owner.Set(false);
    m_bUserPassword = false;
    m_bAttachmentsLocked = false;
    CRYPT_Cleanse(m_Key);
    m_Key.clear();
    m_Params = CPDF_StandardEncryptParams();
    if (!LoadDict(pEncryptDict))
        return false;
    // Without the password, a file that encrypts only its embedded files still opens.
    auto attachmentsOnly = [&] {
        m_bAttachmentsLocked = EncryptsOnlyAttachments(pEncryptDict);
        return m_bAttachmentsLocked;
    };
    m_Params.fileId = fileId.str();

    std::string key;
    bool ok = CheckPasswordAtKeyLength(password, &key);
    // Some writers state an RC4 key length in /Length that is not the one they encrypted with.
    // Revisions 3 and 4 allow 40 to 128 bits in steps of 8: when the stated length fails, the
    // others are tried before the password is called wrong.
    if (!ok && (m_Params.revision == 3 || m_Params.revision == 4) && m_Cipher == FXCIPHER_RC4) {
        const size_t stated = m_Params.keyLength;
        for (size_t bytes = 5; bytes <= 16 && !ok; ++bytes) {
            if (bytes == stated)
                continue;
            m_Params.keyLength = bytes;
            ok = CheckPasswordAtKeyLength(password, &key);
        }
        if (!ok)
            m_Params.keyLength = stated;
    }
    if (!ok || key.empty())
        return attachmentsOnly();
    if (m_Params.revision >= 5) {
        if (key.size() != 32)
            return attachmentsOnly();
        // /Perms seals P and the metadata flag under the file key; when it decrypts correctly
        // its values win over a /P that may have been changed.
        int32_t sealedPermissions = 0;
        bool sealedMetadata = true;
        if (PDF_ReadPerms(m_Params, key, &sealedPermissions, &sealedMetadata))
            m_Params.permissions = sealedPermissions;
    }
    m_Key = std::move(key);
    return true;
}

bool CPDF_StandardSecurityHandler::CheckPasswordAtKeyLength(const CFX_ByteString& password, std::string* key) {
    // The user password first: most files open with an empty one, and whether it also gives owner
    // rights is checked only when someone asks (IsOwner).
    const std::vector<std::string> candidates = PDF_PasswordCandidates(password.str(), m_Params.revision);
    for (const std::string& candidate : candidates) {
        if (PDF_CheckUserPassword(m_Params, candidate, key)) {
            m_Owner.Defer(password.str());
            m_bUserPassword = true;
            return true;
        }
    }
    for (const std::string& candidate : candidates) {
        if (PDF_CheckOwnerPassword(m_Params, candidate, key)) {
            m_Owner.Set(true);
            return true;
        }
    }
    return false;
}

bool CPDF_StandardSecurityHandler::IsOwner() const {
    return m_Owner.Get(m_Params);
}

CPDF_StandardSecurityHandler::OwnerAnswer& CPDF_StandardSecurityHandler::OwnerAnswer::operator=(
    const OwnerAnswer& other) {
    if (this != &other) {
        Set(false);
        m_Password = other.m_Password;
        m_State.store(other.m_State.load());
    }
    return *this;
}

void CPDF_StandardSecurityHandler::OwnerAnswer::Set(bool owner) {
    CRYPT_Cleanse(m_Password);
    m_Password.clear();
    m_State.store(owner ? kYes : kNo);
}

void CPDF_StandardSecurityHandler::OwnerAnswer::Defer(const std::string& password) {
    Set(false);
    m_Password = password;
    m_State.store(kUnknown);
}

bool CPDF_StandardSecurityHandler::OwnerAnswer::Get(const CPDF_StandardEncryptParams& params) const {
    const int state = m_State.load();
    if (state != kUnknown)
        return state == kYes;
    // Two threads asking at once both check and store the same answer; the password stays until
    // the answer is set again or the handler goes.
    bool owner = false;
    for (const std::string& candidate : PDF_PasswordCandidates(m_Password, params.revision)) {
        if (PDF_CheckOwnerPassword(params, candidate, nullptr)) {
            owner = true;
            break;
        }
    }
    m_State.store(owner ? kYes : kNo);
    return owner;
}

bool CPDF_StandardSecurityHandler::CheckPassword(const CFX_ByteString& password,
                                                 bool bOwner,
                                                 bool* pUserHasOwnerRights) const {
    if (pUserHasOwnerRights)
        *pUserHasOwnerRights = false;
    if (m_Params.revision < 2)
        return false;
    const std::vector<std::string> candidates = PDF_PasswordCandidates(password.str(), m_Params.revision);
    for (const std::string& candidate : candidates) {
        if (bOwner ? PDF_CheckOwnerPassword(m_Params, candidate, nullptr)
                   : PDF_CheckUserPassword(m_Params, candidate, nullptr)) {
            if (!bOwner && pUserHasOwnerRights) {
                for (const std::string& again : candidates) {
                    if (PDF_CheckOwnerPassword(m_Params, again, nullptr)) {
                        *pUserHasOwnerRights = true;
                        break;
                    }
                }
            }
            return true;
        }
    }
    return false;
}

int32_t CPDF_StandardSecurityHandler::GetPermissions() const {
    return m_Params.permissions;
}

bool CPDF_StandardSecurityHandler::GetCryptInfo(int& cipher, const uint8_t*& key, int& keyLength) const {
    if (m_Key.empty())
        return false;
    cipher = m_Cipher;
    key = reinterpret_cast<const uint8_t*>(m_Key.data());
    keyLength = static_cast<int>(m_Key.size());
    return true;
}

bool CPDF_StandardSecurityHandler::OnCreate(CPDF_Dictionary* pEncryptDict,
                                            const CPDF_Array* pIdArray,
                                            const CFX_ByteString& userPassword,
                                            const CFX_ByteString& ownerPassword,
                                            int mode) {
    if (!pEncryptDict)
        return false;
    // AES-256 is written as revision 6: revision 5 has a weak password hash.
    const int version = pEncryptDict->GetIntegerBy("V", 0);
    if (version >= 5 || pEncryptDict->GetIntegerBy("R", 0) >= 5) {
        pEncryptDict->SetAtInteger("R", 6);
        if (version < 5)
            pEncryptDict->SetAtInteger("V", 5);
    }
    m_Owner.Set(false);
    m_bUserPassword = false;
    m_bAttachmentsLocked = false;
    CRYPT_Cleanse(m_Key);
    m_Key.clear();
    m_Params = CPDF_StandardEncryptParams();
    if (!LoadDict(pEncryptDict))
        return false;
    m_Params.fileId = pIdArray && pIdArray->GetCount() > 0 ? pIdArray->GetStringAt(0).str() : std::string();

    if (mode == 1) {
        const std::string given = ownerPassword.str().substr(0, 32);
        if (given.size() < m_Params.keyLength)
            return false;
        m_Key = given.substr(0, m_Params.keyLength);
        m_Owner.Set(true);
        return true;
    }
    if (mode != 0)
        return false;

    std::string user = userPassword.str();
    std::string owner = ownerPassword.str();
    if (m_Params.revision >= 5) {
        user = PDF_PasswordCandidates(user, 6).front();
        owner = PDF_PasswordCandidates(owner, 6).front();
    }
    std::string key;
    if (!PDF_CreateStandardEncryption(&m_Params, user, owner, &key))
        return false;
    CRYPT_Cleanse(user);
    CRYPT_Cleanse(owner);

    pEncryptDict->SetAt("O", std::make_unique<CPDF_String>(CFX_ByteString(m_Params.ownerValue), true));
    pEncryptDict->SetAt("U", std::make_unique<CPDF_String>(CFX_ByteString(m_Params.userValue), true));
    if (m_Params.revision >= 5) {
        pEncryptDict->SetAt("OE", std::make_unique<CPDF_String>(CFX_ByteString(m_Params.ownerKey), true));
        pEncryptDict->SetAt("UE", std::make_unique<CPDF_String>(CFX_ByteString(m_Params.userKey), true));
        pEncryptDict->SetAt("Perms", std::make_unique<CPDF_String>(CFX_ByteString(m_Params.perms), true));
    } else {
        pEncryptDict->RemoveAt("OE");
        pEncryptDict->RemoveAt("UE");
        pEncryptDict->RemoveAt("Perms");
    }
    m_Key = std::move(key);
    m_Owner.Set(true);
    return true;
}

bool CPDF_StandardSecurityHandler::OnInit(CPDF_Parser* pParser, CPDF_Dictionary* pEncryptDict) {
    CFX_ByteString fileId;
    CFX_ByteString password;
    if (!CPDF_ReadSecurityInputs(pParser, &fileId, &password))
        return false;
    return InitWithPassword(pEncryptDict, fileId, password);
}
