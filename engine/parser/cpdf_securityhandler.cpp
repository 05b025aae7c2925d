/*
 * Chooses the handler for an /Encrypt dictionary's /Filter and supplies the defaults handlers
 * inherit: metadata counted as encrypted, the standard crypto handler, and null from both typed
 * getters. The public-key handler comes from a factory held in one process-wide atomic, so it must
 * be registered before such a document is opened. The standard handler's OnInit then fetches file
 * identifier and password through CPDF_ReadSecurityInputs. GenerateFileID shares no state with the
 * rest.
 */
#include "engine/parser/cpdf_securityhandler.h"

#include <sys/random.h>

#include <atomic>
#include <chrono>

#include "engine/crypto/fx_crypt.h"
#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"

namespace {

std::atomic<CPDF_SecurityHandlerFactory> g_PublicKeyHandlerFactory{nullptr};

// Lowest byte first whatever the host's byte order: 0x0102 in 4 bytes is appended as 02 01 00 00.
void AppendLE(std::string* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

CPDF_SecurityHandler::~CPDF_SecurityHandler() = default;

bool CPDF_SecurityHandler::IsMetadataEncrypted() const {
    return true;
}

std::unique_ptr<CPDF_CryptoHandler> CPDF_SecurityHandler::CreateCryptoHandler() {
    return std::make_unique<CPDF_StandardCryptoHandler>();
}

CPDF_StandardSecurityHandler* CPDF_SecurityHandler::GetStandardHandler() {
    return nullptr;
}

CPDF_PublicKeyHandler* CPDF_SecurityHandler::GetPublicKeyHandler() {
    return nullptr;
}

void CPDF_SetPublicKeyHandlerFactory(CPDF_SecurityHandlerFactory factory) {
    g_PublicKeyHandlerFactory.store(factory);
}

std::unique_ptr<CPDF_SecurityHandler> CPDF_CreateSecurityHandler(const CFX_ByteString& filter,
                                                                 bool* filterIsPublicKey) {
    if (filterIsPublicKey)
        *filterIsPublicKey = false;
    if (filter == "Standard")
        return std::make_unique<CPDF_StandardSecurityHandler>();
    if (filter == "Adobe.PubSec") {
        // Set before the factory is consulted, so a null result with the flag true still tells the
        // caller that a certificate handler was wanted.
        if (filterIsPublicKey)
            *filterIsPublicKey = true;
        // Loaded once into a local: another thread may unregister the factory between the test and
        // the call.
        if (CPDF_SecurityHandlerFactory factory = g_PublicKeyHandlerFactory.load())
            return factory();
    }
    return nullptr;
}

CFX_ByteString GenerateFileID(uint32_t seed1, uint32_t seed2) {
    // Sixteen bytes from the system's random source are an identifier no other file has; they
    // come without loading the cryptography library, which a plain save does not otherwise need.
    char fresh[16];
    // GRND_NONBLOCK makes the call fail instead of waiting while the system's source is not ready;
    // a failed or short read falls through to the hash below.
    if (getrandom(fresh, sizeof(fresh), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(fresh)))
        return CFX_ByteString(fresh, static_cast<FX_STRSIZE>(sizeof(fresh)));
    std::string input;
    AppendLE(&input, seed1, 4);
    AppendLE(&input, seed2, 4);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    AppendLE(&input, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
             8);
    // Fresh random bytes make identifiers unique even for equal seeds within one clock tick.
    uint8_t random[16] = {};
    CRYPT_RandomBytes(random, sizeof(random));
    input.append(reinterpret_cast<const char*>(random), sizeof(random));
    return CFX_ByteString(CRYPT_MD5(input));
}

bool CPDF_ReadSecurityInputs(CPDF_Parser* pParser, CFX_ByteString* fileId, CFX_ByteString* password) {
    if (!pParser)
        return false;
    const CPDF_Array* ids = pParser->GetIDArray();
    // A missing or empty /ID gives an empty identifier, not a failure.
    if (fileId)
        *fileId = ids && ids->GetCount() > 0 ? ids->GetStringAt(0) : CFX_ByteString();
    if (password)
        *password = pParser->GetPassword();
    return true;
}
