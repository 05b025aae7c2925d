#pragma once

#include <cstdint>

#include "engine/core/fx_string.h"
#include "engine/parser/cpdf_securityhandler.h"

// Security handler of documents encrypted for certificates (/Filter /Adobe.PubSec): opens the
// first recipient envelope that an identity of the user's personal store is addressed to and
// derives the file key from its seed and the recipient list.
class CPDF_PublicKeyHandler : public CPDF_SecurityHandler {
public:
    CPDF_PublicKeyHandler();
    ~CPDF_PublicKeyHandler() override;

    bool OnInit(CPDF_Parser* pParser, CPDF_Dictionary* pEncryptDict) override;
    int32_t GetPermissions() const override { return m_Permissions; }
    void SetOwnerAccess() override { m_bOwner = true; }
    bool IsOwner() const override { return m_bOwner; }
    bool GetCryptInfo(int& cipher, const uint8_t*& key, int& keyLength) const override;
    CPDF_PublicKeyHandler* GetPublicKeyHandler() override { return this; }

    // OnInit without a parser.
    bool InitWithDictionary(const CPDF_Dictionary* pEncryptDict);

    int GetVersion() const { return m_Version; }
    int GetRevision() const { return m_Revision; }
    int GetCipher() const { return m_Cipher; }
    int GetKeyLength() const { return m_KeyLength; }
    // Subject (X.500 text) and serial number (lower-case hexadecimal) of the certificate that
    // opened the envelope; the second text is always empty.
    const CFX_WideString& GetRecipientSubject() const { return m_RecipientSubject; }
    const CFX_WideString& GetSecondText() const { return m_SecondText; }
    const CFX_WideString& GetRecipientSerial() const { return m_RecipientSerial; }

private:
    CPDF_Parser* m_pParser = nullptr;
    const CPDF_Dictionary* m_pEncryptDict = nullptr;
    int32_t m_Permissions = -1;
    int m_Version = 0;
    int m_Revision = 0;
    int m_Cipher = FXCIPHER_NONE;
    uint8_t m_Key[32] = {};
    int m_KeyLength = 0;
    bool m_bOwner = false;
    CFX_WideString m_RecipientSubject;
    CFX_WideString m_SecondText;
    CFX_WideString m_RecipientSerial;
};

// Makes the parser create CPDF_PublicKeyHandler for /Adobe.PubSec documents. Called once at
// start-up by every program that opens documents.
void RegisterPublicKeyHandler();
