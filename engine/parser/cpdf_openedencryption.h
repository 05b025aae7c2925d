// What a file's standard security handler was set up from when it was opened (its /Encrypt
// dictionary as read, the first string of the trailer's /ID, the password) and the handler as that
// set-up left it, file key included. A parser given one before it parses a file whose inputs are
// the same copies the handler instead of running the password hash again (the write guard's
// reopening of a file saved with the source's encryption).
#pragma once

#include <memory>

#include "engine/core/fx_string.h"

class CPDF_Dictionary;
class CPDF_SecurityHandler;
class CPDF_StandardSecurityHandler;

class CPDF_OpenedEncryption {
public:
    // Null when the handler is not the standard one or the dictionary is not made of direct values
    // alone (a reference's target is not part of the comparison).
    static std::shared_ptr<const CPDF_OpenedEncryption> Record(const CPDF_Dictionary* encryptDict,
                                                               const CFX_ByteString& fileId,
                                                               const CFX_ByteString& password,
                                                               CPDF_SecurityHandler* handler);
    ~CPDF_OpenedEncryption();

    // A copy of the recorded handler when every input is the recorded one, byte for byte; null
    // otherwise (the password is then checked as on any opening).
    std::unique_ptr<CPDF_SecurityHandler> HandlerFor(const CPDF_Dictionary* encryptDict,
                                                     const CFX_ByteString& fileId,
                                                     const CFX_ByteString& password) const;

private:
    CPDF_OpenedEncryption();

    std::unique_ptr<CPDF_Dictionary> m_Dict;
    CFX_ByteString m_FileId;
    std::string m_Password;
    std::unique_ptr<CPDF_StandardSecurityHandler> m_Handler;
};
