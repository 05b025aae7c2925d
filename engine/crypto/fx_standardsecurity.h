// The password algorithms of the standard security handler as pure functions over bytes:
// padding, file-key derivation for revisions 2 to 4, the checks of user and owner passwords for
// revisions 2 to 6 (with /UE, /OE and /Perms), and the creation of /O, /U, /OE, /UE and /Perms.
// Nothing here knows the object model; the handler classes fill CPDF_StandardEncryptParams from
// the /Encrypt dictionary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CPDF_StandardEncryptParams {
    int revision = 0;          // /R
    size_t keyLength = 5;      // file key length in bytes: 5..16 for revisions 2 to 4, 32 above
    int32_t permissions = -4;  // /P
    bool encryptMetadata = true;
    std::string ownerValue;  // /O
    std::string userValue;   // /U
    std::string ownerKey;    // /OE
    std::string userKey;     // /UE
    std::string perms;       // /Perms
    std::string fileId;      // first string of the trailer's /ID
};

// The 32 bytes that pad a password for revisions 2 to 4.
const std::string& PDF_PasswordPadding();
// The password cut or padded to exactly 32 bytes.
std::string PDF_PadPassword(const std::string& password);

// File key from a user password for revisions 2 to 4 (no check is made).
std::string PDF_ComputeFileKey(const CPDF_StandardEncryptParams& params, const std::string& userPassword);
// /O for revisions 2 to 4. An empty owner password stands for the user password.
std::string PDF_ComputeOwnerValue(int revision,
                                  size_t keyLength,
                                  const std::string& ownerPassword,
                                  const std::string& userPassword);
// /U for revisions 2 to 4 from the file key. For revision 3 and 4 only the first 16 bytes are
// significant; the rest is padding.
std::string PDF_ComputeUserValue(const CPDF_StandardEncryptParams& params, const std::string& fileKey);

// The hash of revision 6 (and, with `revision` 5, the plain SHA-256 of revision 5) over
// password, salt and the extra data (/U for owner checks, empty for user checks).
std::string PDF_ComputeHashR5R6(int revision,
                                const std::string& password,
                                const std::string& salt,
                                const std::string& userData);

// Checks a password and, when it is right, gives the file key. The password bytes are used as
// given (callers try the encodings they want; see PDF_PasswordCandidates).
bool PDF_CheckUserPassword(const CPDF_StandardEncryptParams& params,
                           const std::string& password,
                           std::string* fileKey);
bool PDF_CheckOwnerPassword(const CPDF_StandardEncryptParams& params,
                            const std::string& password,
                            std::string* fileKey);

// Decrypts /Perms (revision 5 and 6) under the file key. True when it carries the "adb" marker;
// then `permissions` and `encryptMetadata` receive the values sealed in it.
bool PDF_ReadPerms(const CPDF_StandardEncryptParams& params,
                   const std::string& fileKey,
                   int32_t* permissions,
                   bool* encryptMetadata);

// The byte forms of a password worth trying for a revision. Below revision 5 the bytes as given,
// then (when the bytes are UTF-8 text whose characters all lie in Latin-1) the Latin-1 bytes of
// that text. From revision 5 on UTF-8 cut to 127 bytes: the bytes as given when they are UTF-8,
// else the given bytes read as Latin-1 and converted to UTF-8.
std::vector<std::string> PDF_PasswordCandidates(const std::string& password, int revision);

// Creation. Fills /O and /U (revisions 2 to 4) or /U, /UE, /O, /OE and /Perms (revisions 5 and 6)
// in `params` from revision, key length, permissions, metadata flag and file identifier, and
// gives the file key. Revisions 5 and 6 take a fresh random file key and salts. False when the
// revision is unknown or the random generator failed.
bool PDF_CreateStandardEncryption(CPDF_StandardEncryptParams* params,
                                  const std::string& userPassword,
                                  const std::string& ownerPassword,
                                  std::string* fileKey);
