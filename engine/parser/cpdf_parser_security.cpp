// The parser: the security handler and crypto handler set up from /Encrypt.
#include "engine/parser/cpdf_parser.h"

#include <algorithm>
#include <cstring>

#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_openedencryption.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_syntax_parser.h"

// ---- Security ----------------------------------------------------------------------------------

CPDF_Parser::Error CPDF_Parser::SetEncryptHandler() {
    // Streams already loaded keep pointers to the current crypto handler, so a replaced one is
    // retired, never destroyed. On failure the previous state stays in force.
    std::unique_ptr<CPDF_CryptoHandler> oldCrypto = std::move(m_pCryptoHandler);
    std::unique_ptr<CPDF_SecurityHandler> oldSecurity = std::move(m_pSecurityHandler);
    CPDF_Dictionary* oldDict = m_pEncryptDict;
    FX_DWORD oldNum = m_EncryptObjNum;
    std::shared_ptr<const CPDF_OpenedEncryption> oldOpened = m_pOpenedEncryption;
    auto fail = [&](Error error) {
        m_pOpenedEncryption = oldOpened;
        m_pCryptoHandler = std::move(oldCrypto);
        m_pSecurityHandler = std::move(oldSecurity);
        m_pEncryptDict = oldDict;
        m_EncryptObjNum = oldNum;
        return error;
    };
    auto succeed = [&](std::unique_ptr<CPDF_SecurityHandler> security,
                       std::unique_ptr<CPDF_CryptoHandler> crypto) {
        if (oldCrypto)
            m_RetiredCrypto.push_back(std::move(oldCrypto));
        if (oldSecurity)
            m_RetiredSecurity.push_back(std::move(oldSecurity));
        m_pSecurityHandler = std::move(security);
        m_pCryptoHandler = std::move(crypto);
        return SUCCESS;
    };
    m_pEncryptDict = nullptr;
    m_EncryptObjNum = 0;
    CPDF_Object* encrypt = m_pTrailer ? m_pTrailer->GetElement("Encrypt") : nullptr;
    m_pOpenedEncryption.reset();
    if (!encrypt)
        return succeed(nullptr, nullptr);
    if (CPDF_Reference* ref = encrypt->AsReference()) {
        m_EncryptObjNum = ref->GetRefObjNum();
        CPDF_Object* target = m_pHolder ? m_pHolder->GetIndirectObject(m_EncryptObjNum) : nullptr;
        m_pEncryptDict = target ? target->AsDictionary() : nullptr;
    } else {
        m_pEncryptDict = encrypt->AsDictionary();
    }
    if (!m_pEncryptDict) {
        m_EncryptObjNum = 0;
        return succeed(nullptr, nullptr);  // a dangling /Encrypt: read the file as it is
    }
    CFX_ByteString fileId;
    CFX_ByteString password;
    CPDF_ReadSecurityInputs(this, &fileId, &password);
    // The same dictionary, identifier and password as a file opened before: its handler as set up
    // then (see CPDF_OpenedEncryption::HandlerFor for why that is what OnInit would give).
    std::unique_ptr<CPDF_SecurityHandler> handler =
        m_pReuseEncryption ? m_pReuseEncryption->HandlerFor(m_pEncryptDict, fileId, password) : nullptr;
    if (!handler) {
        CFX_ByteString filter = m_pEncryptDict->GetStringBy("Filter");
        bool isPublicKey = false;
        handler = CPDF_CreateSecurityHandler(filter, &isPublicKey);
        if (!handler)
            return fail(isPublicKey ? PUBKEY_ERROR : HANDLER_ERROR);
        if (!handler->OnInit(this, m_pEncryptDict))
            return fail(isPublicKey ? PUBKEY_ERROR : PASSWORD_ERROR);
    }
    std::unique_ptr<CPDF_CryptoHandler> crypto = handler->CreateCryptoHandler();
    if (!crypto || !crypto->Init(m_pEncryptDict, handler.get()))
        return fail(HANDLER_ERROR);
    m_pOpenedEncryption = CPDF_OpenedEncryption::Record(m_pEncryptDict, fileId, password, handler.get());
    return succeed(std::move(handler), std::move(crypto));
}

uint32_t CPDF_Parser::GetPermissions() const {
    if (!m_pSecurityHandler)
        return 0xFFFFFFFF;
    uint32_t p = static_cast<uint32_t>(m_pSecurityHandler->GetPermissions());
    if (m_pSecurityHandler->IsOwner())
        p = 0xFFFFFFFF;
    return p;
}
