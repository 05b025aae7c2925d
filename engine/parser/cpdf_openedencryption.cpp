#include "engine/parser/cpdf_openedencryption.h"

#include "engine/crypto/fx_crypt.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"

namespace {

// Only direct values (no reference, no stream) at any depth: what the handler reads of them is
// then all in the dictionary itself.
bool HoldsDirectValuesOnly(const CPDF_Object* obj, int depth) {
    if (!obj || depth > 16)
        return false;
    if (obj->IsReference() || obj->IsStream())
        return false;
    if (const CPDF_Dictionary* dict = obj->AsDictionary()) {
        for (const auto& entry : *dict)
            if (!HoldsDirectValuesOnly(entry.second.get(), depth + 1))
                return false;
    } else if (const CPDF_Array* array = obj->AsArray()) {
        for (int i = 0; i < array->GetCount(); ++i)
            if (!HoldsDirectValuesOnly(array->GetElement(i), depth + 1))
                return false;
    }
    return true;
}

}  // namespace

CPDF_OpenedEncryption::CPDF_OpenedEncryption() = default;

CPDF_OpenedEncryption::~CPDF_OpenedEncryption() {
    CRYPT_Cleanse(m_Password);
}

std::shared_ptr<const CPDF_OpenedEncryption> CPDF_OpenedEncryption::Record(const CPDF_Dictionary* encryptDict,
                                                                           const CFX_ByteString& fileId,
                                                                           const CFX_ByteString& password,
                                                                           CPDF_SecurityHandler* handler) {
    CPDF_StandardSecurityHandler* standard = handler ? handler->GetStandardHandler() : nullptr;
    if (!standard || !HoldsDirectValuesOnly(encryptDict, 0))
        return nullptr;
    std::unique_ptr<CPDF_Object> copy = encryptDict->Clone();
    if (!copy || !copy->AsDictionary())
        return nullptr;
    std::shared_ptr<CPDF_OpenedEncryption> opened(new CPDF_OpenedEncryption());
    opened->m_Dict.reset(static_cast<CPDF_Dictionary*>(copy.release()));
    opened->m_FileId = fileId;
    opened->m_Password = password.str();
    opened->m_Handler = std::make_unique<CPDF_StandardSecurityHandler>(*standard);
    return opened;
}

std::unique_ptr<CPDF_SecurityHandler> CPDF_OpenedEncryption::HandlerFor(const CPDF_Dictionary* encryptDict,
                                                                        const CFX_ByteString& fileId,
                                                                        const CFX_ByteString& password) const {
    // The handler's set-up (the password checks, the key derivation, /Perms) is a function of
    // these inputs alone: with every one of them the same, byte for byte, it gives the same key
    // and rights, so the copy is what checking the password again would give. A file written
    // with other encryption, another /ID or opened with another password derives as usual, and
    // the readability check of the written file stays sound.
    if (!encryptDict || !HoldsDirectValuesOnly(encryptDict, 0) || !m_Dict->IsIdentical(encryptDict) ||
        fileId.str() != m_FileId.str() || password.str() != m_Password)
        return nullptr;
    return std::make_unique<CPDF_StandardSecurityHandler>(*m_Handler);
}
