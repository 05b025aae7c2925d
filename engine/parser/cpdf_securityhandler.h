// The security-handler interface: what the parser, the writer and the program ask of the
// handler named by a document's /Encrypt dictionary. The virtual slots keep this order; the
// standard (password) handler and the public-key (certificate) handler derive from it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/fx_string.h"
#include "engine/core/fx_system.h"

class CPDF_Array;
class CPDF_CryptoHandler;
class CPDF_Dictionary;
class CPDF_Parser;
class CPDF_PublicKeyHandler;
class CPDF_StandardSecurityHandler;

// Cipher numbers reported by GetCryptInfo().
enum {
    FXCIPHER_NONE = 0,
    FXCIPHER_RC4 = 1,
    FXCIPHER_AES = 2,
};

// Permission bits of /P. An unencrypted document grants everything.
enum : uint32_t {
    FPDFPERM_PRINT = 4,
    FPDFPERM_MODIFY = 8,
    FPDFPERM_EXTRACT = 16,
    FPDFPERM_ANNOT_FORM = 32,
    FPDFPERM_FILL_FORM = 256,
    FPDFPERM_EXTRACT_ACCESS = 512,
    FPDFPERM_ASSEMBLE = 1024,
    FPDFPERM_PRINT_HIGH = 2048,
};

class CPDF_SecurityHandler {
public:
    // Slot 0.
    virtual ~CPDF_SecurityHandler();
    // Slot 1. Reads the dictionary and, for the standard handler, checks the parser's password
    // and derives the file key. False when the document cannot be opened with what was given.
    virtual bool OnInit(CPDF_Parser* pParser, CPDF_Dictionary* pEncryptDict) = 0;
    // Slot 2. The permission value P.
    virtual int32_t GetPermissions() const = 0;
    // Slot 3. Treat the document as opened by its owner from now on (after the program checked
    // the owner password itself). Key and permissions do not change.
    virtual void SetOwnerAccess() = 0;
    // Slot 4.
    virtual bool IsOwner() const = 0;
    // Slot 5. Cipher (FXCIPHER_*), file key and its length in bytes. The key stays owned by the
    // handler and valid while it lives.
    virtual bool GetCryptInfo(int& cipher, const uint8_t*& key, int& keyLength) const = 0;
    // Slot 6.
    virtual bool IsMetadataEncrypted() const;
    // Slot 7. A crypto handler for this handler's documents, not yet initialised.
    virtual std::unique_ptr<CPDF_CryptoHandler> CreateCryptoHandler();
    // Slot 8.
    virtual CPDF_StandardSecurityHandler* GetStandardHandler();
    // Slot 9.
    virtual CPDF_PublicKeyHandler* GetPublicKeyHandler();
};

// The public-key (certificate) handler is built above the engine, on the platform's certificate
// store; it makes itself known to the parser through this factory. Thread-safe; null unregisters.
using CPDF_SecurityHandlerFactory = std::unique_ptr<CPDF_SecurityHandler> (*)();
void CPDF_SetPublicKeyHandlerFactory(CPDF_SecurityHandlerFactory factory);

// The handler a parser creates for an /Encrypt dictionary's /Filter: the standard handler for
// /Standard, the public-key handler for /Adobe.PubSec (null while no factory is registered), null
// for anything else. `filterIsPublicKey` tells the caller which failure code applies.
std::unique_ptr<CPDF_SecurityHandler> CPDF_CreateSecurityHandler(const CFX_ByteString& filter,
                                                                 bool* filterIsPublicKey = nullptr);

// What a handler needs of the parser that read /Encrypt: the first string of the trailer's /ID
// and the password bytes it was given. False without a parser.
bool CPDF_ReadSecurityInputs(CPDF_Parser* pParser, CFX_ByteString* fileId, CFX_ByteString* password);

// Sixteen bytes for a new file identifier: MD5 over the two seeds (the /Encrypt object number
// and the last object number), the current time and fresh random bytes.
CFX_ByteString GenerateFileID(uint32_t seed1, uint32_t seed2);
