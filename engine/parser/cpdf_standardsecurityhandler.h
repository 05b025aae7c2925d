// The standard (password) security handler, revisions 2 to 6: RC4 40 and 128 bit, AES-128 and
// AES-256. Opening checks a password as user and as owner password; creation fills /O, /U and,
// for AES-256, /OE, /UE and /Perms of a new /Encrypt dictionary.
#pragma once

#include <atomic>
#include <string>

#include "engine/crypto/fx_standardsecurity.h"
#include "engine/parser/cpdf_securityhandler.h"

class CPDF_StandardSecurityHandler : public CPDF_SecurityHandler {
public:
    CPDF_StandardSecurityHandler();
    // A copy of the handler's state, key included (CPDF_OpenedEncryption).
    CPDF_StandardSecurityHandler(const CPDF_StandardSecurityHandler&) = default;
    ~CPDF_StandardSecurityHandler() override;

    // Takes the password, the trailer's /ID and the dictionary from the parser.
    bool OnInit(CPDF_Parser* pParser, CPDF_Dictionary* pEncryptDict) override;
    int32_t GetPermissions() const override;
    void SetOwnerAccess() override { m_Owner.Set(true); }
    // For a file opened with its user password this checks the same password as owner password
    // on first call (an AES-256 check costs as much as the opening itself) and keeps the answer.
    bool IsOwner() const override;
    // Whether the password the handler was opened with passed as user password (it may also be
    // the owner password: IsOwner tells).
    bool OpenedWithUserPassword() const { return m_bUserPassword; }
    bool GetCryptInfo(int& cipher, const uint8_t*& key, int& keyLength) const override;
    bool IsMetadataEncrypted() const override { return m_Params.encryptMetadata; }
    CPDF_StandardSecurityHandler* GetStandardHandler() override { return this; }

    // OnInit without a parser: the dictionary, the first string of the trailer's /ID and the
    // password bytes. The password is tried as user password first, then as owner password;
    // an owner match, or a user password that also passes as owner password, gives owner rights.
    bool InitWithPassword(const CPDF_Dictionary* pEncryptDict,
                          const CFX_ByteString& fileId,
                          const CFX_ByteString& password);

    // Tries `password` as the user password (bOwner false) or the owner password, in each of
    // its byte forms for this revision (below revision 5: as given, then Latin-1; from 5 on:
    // UTF-8). Does not change the handler. For a user password that passes,
    // `pUserHasOwnerRights` tells whether the same password also passes as owner password.
    bool CheckPassword(const CFX_ByteString& password,
                       bool bOwner,
                       bool* pUserHasOwnerRights = nullptr) const;

    int GetRevision() const { return m_Params.revision; }
    int GetVersion() const { return m_Version; }
    // File key length in bytes (5 to 16 for RC4 and AES-128, 32 for AES-256).
    int GetKeyLength() const { return static_cast<int>(m_Params.keyLength); }
    // Key length in bits as a security record shows it: 40, 128 or 256.
    int GetKeyBits() const { return GetKeyLength() * 8; }
    // Cipher of the document's streams (FXCIPHER_*).
    int GetCipher() const { return m_Cipher; }
    // True when the password did not open the file but its crypt filters leave streams and
    // strings in the clear and encrypt only embedded files: the document opens, and only the
    // embedded files stay locked (reading them fails) until it is opened with the password.
    bool AreAttachmentsLocked() const { return m_bAttachmentsLocked; }

    // Prepares a new /Encrypt dictionary that already holds /Filter, /V, /R, /P, /Length and,
    // for V 4 and 5, the /CF crypt filters.
    // Mode 0 (passwords): writes /O and /U, and for AES-256 /OE, /UE and /Perms, and derives the
    // file key. An AES-256 dictionary is always written as revision 6 (/R is set to 6).
    // Mode 1 (given key): takes up to 32 bytes of `ownerPassword` as the file key and writes no
    // password entries. `pIdArray`'s first string is the file identifier.
    // Afterwards the handler acts as opened by the owner.
    bool OnCreate(CPDF_Dictionary* pEncryptDict,
                  const CPDF_Array* pIdArray,
                  const CFX_ByteString& userPassword,
                  const CFX_ByteString& ownerPassword,
                  int mode = 0);

private:
    bool LoadDict(const CPDF_Dictionary* pEncryptDict);
    // The user, then the owner password at the current key length; on success the file key and
    // the owner answer (yes for an owner match, still to be checked for a user match).
    bool CheckPasswordAtKeyLength(const CFX_ByteString& password, std::string* key);

    // Whether the opening password gives owner rights: known, or to be checked against the
    // password kept for that. Copies carry the answer and the password.
    class OwnerAnswer {
    public:
        OwnerAnswer() = default;
        OwnerAnswer(const OwnerAnswer& other) : m_State(other.m_State.load()), m_Password(other.m_Password) {}
        OwnerAnswer& operator=(const OwnerAnswer& other);
        ~OwnerAnswer() { Set(false); }

        void Set(bool owner);
        // Unknown until asked: `password` passed as user password.
        void Defer(const std::string& password);
        bool Get(const CPDF_StandardEncryptParams& params) const;

    private:
        enum State : int { kNo, kYes, kUnknown };
        mutable std::atomic<int> m_State{kNo};
        std::string m_Password;
    };

    CPDF_StandardEncryptParams m_Params;
    int m_Version = 0;
    int m_Cipher = FXCIPHER_NONE;
    OwnerAnswer m_Owner;
    bool m_bUserPassword = false;
    bool m_bAttachmentsLocked = false;
    std::string m_Key;
};
