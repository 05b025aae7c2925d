/*
 * Turns passwords into file keys and builds or checks the values stored in the encryption
 * dictionary. Two schemes live side by side: up to revision 4 the file key is computed from the
 * password with MD5 and RC4, while from revision 5 on it is random and stored wrapped under keys
 * hashed from the passwords. The check functions branch on the revision, and an older owner check
 * recovers the user password and hands it to the user check. Creation and checking share the same
 * helpers, so a change to one derivation step affects both.
 */
#include "engine/crypto/fx_standardsecurity.h"

#include "engine/crypto/cryptoaescontext.h"
#include "engine/crypto/fx_crypt.h"

#include <algorithm>
#include <cstring>

namespace {

const uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The wrapped file keys and /Perms are stored without an IV, so wrapping and unwrapping must both
// use this one.
const uint8_t kZeroIV[16] = {};

// The requested length counts only for revisions 3 and 4, where 0 becomes 5 and 32 becomes 16.
size_t ClampKeyLength(int revision, size_t keyLength) {
    if (revision <= 2)
        return 5;
    if (revision >= 5)
        return 32;
    return std::min<size_t>(std::max<size_t>(keyLength, 5), 16);
}

// The value -4 gives the bytes FC FF FF FF. The shift is done on the unsigned form, and the byte
// order is the same on every platform.
std::string LittleEndian32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// Every byte is XORed with the same value, so a value of 0 returns the key itself.
std::string XorKey(const std::string& key, uint8_t value) {
    std::string out = key;
    for (char& c : out)
        c = static_cast<char>(static_cast<uint8_t>(c) ^ value);
    return out;
}

// Steps shared by the computation of /O and the owner check: the RC4 key from the owner
// password (or the user password when the owner password is empty).
std::string OwnerRC4Key(int revision, size_t keyLength, const std::string& ownerPassword) {
    // The fallback to the user password is made by PDF_ComputeOwnerValue(), not here. The 50 extra
    // rounds hash the full 16-byte digest and cut it only at the end, unlike PDF_ComputeFileKey(),
    // which cuts before each round.
    std::string hash = CRYPT_MD5(PDF_PadPassword(ownerPassword));
    if (revision >= 3) {
        for (int i = 0; i < 50; ++i)
            hash = CRYPT_MD5(hash);
    }
    return hash.substr(0, ClampKeyLength(revision, keyLength));
}

// The limit counts bytes, not characters, so a multi-byte character at the boundary can be split.
std::string Truncate127(const std::string& password) {
    return password.size() > 127 ? password.substr(0, 127) : password;
}

// Strict check that decides how PDF_PasswordCandidates() reads a password. An empty string passes;
// a stray continuation byte or a sequence cut off by the end of the string does not.
bool IsUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t cc = static_cast<uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above 10FFFF. C0 80, for example, decodes
        // to 0, which fits in one byte and so fails the two-byte minimum of 80 hex.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Decodes valid UTF-8 into code points.
std::vector<uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        // Anything not matched earlier is taken as a four-byte lead, which holds only because
        // callers run IsUtf8() first.
        size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Each byte from 80 hex up becomes two: E9 gives C3 (C0 | 3) and A9 (80 | 29).
std::string Latin1ToUtf8(const std::string& s) {
    std::string out;
    for (char ch : s) {
        const uint8_t c = static_cast<uint8_t>(ch);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Revisions 5 and 6: a 48-byte /U or /O is hash (32) ‖ validation salt (8) ‖ key salt (8).
bool CheckR5R6(const CPDF_StandardEncryptParams& params,
               const std::string& password,
               bool owner,
               std::string* fileKey) {
    const std::string& value = owner ? params.ownerValue : params.userValue;
    const std::string& encryptedKey = owner ? params.ownerKey : params.userKey;
    // /U is needed for the owner check as well, because its first 48 bytes go into the owner
    // hashes.
    if (value.size() < 48 || params.userValue.size() < 48 || encryptedKey.size() < 32)
        return false;
    const std::string pw = Truncate127(password);
    const std::string userData = owner ? params.userValue.substr(0, 48) : std::string();
    const std::string validationSalt = value.substr(32, 8);
    const std::string keySalt = value.substr(40, 8);
    // The validation salt only proves the password. The key salt gives a different hash of the
    // same password, which unwraps the file key, so the stored validation hash does not reveal the
    // unwrapping key.
    const std::string hash = PDF_ComputeHashR5R6(params.revision, pw, validationSalt, userData);
    if (hash.size() != 32 || !CRYPT_ConstantTimeEqual(hash.data(), value.data(), 32))
        return false;
    if (fileKey) {
        std::string intermediate = PDF_ComputeHashR5R6(params.revision, pw, keySalt, userData);
        *fileKey = CryptoAesContext::DecryptCBC(intermediate, kZeroIV, encryptedKey.substr(0, 32));
        CRYPT_Cleanse(intermediate);
    }
    return true;
}

}  // namespace

const std::string& PDF_PasswordPadding() {
    static const std::string padding(reinterpret_cast<const char*>(kPadding), sizeof(kPadding));
    return padding;
}

// "abc" is followed by the first 29 padding bytes, and an empty password becomes the padding
// itself. A 32-byte input comes back unchanged, which PDF_CheckOwnerPassword() relies on.
std::string PDF_PadPassword(const std::string& password) {
    std::string out = password.substr(0, std::min<size_t>(password.size(), 32));
    out.append(PDF_PasswordPadding(), 0, 32 - out.size());
    return out;
}

// The hash covers /O, the permissions and the file identifier, so these must be final before the
// key is derived; changing one later makes the key unreachable from the password. The order of the
// updates is part of the algorithm.
std::string PDF_ComputeFileKey(const CPDF_StandardEncryptParams& params, const std::string& userPassword) {
    const size_t keyLength = ClampKeyLength(params.revision, params.keyLength);
    CFX_Digest md5(FX_DigestKind::MD5);
    md5.Update(PDF_PadPassword(userPassword));
    md5.Update(params.ownerValue.substr(0, 32));
    md5.Update(LittleEndian32(params.permissions));
    md5.Update(params.fileId);
    // The marker bytes are added only when metadata stays unencrypted, so a wrong flag yields a
    // wrong key from revision 4 on.
    if (params.revision >= 4 && !params.encryptMetadata) {
        static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        md5.Update(ff, 4);
    }
    std::string hash = md5.Finish();
    if (params.revision >= 3) {
        // Each round hashes only the first keyLength bytes of the previous digest.
        for (int i = 0; i < 50; ++i)
            hash = CRYPT_MD5(hash.substr(0, keyLength));
    }
    return hash.substr(0, keyLength);
}

std::string PDF_ComputeOwnerValue(int revision,
                                  size_t keyLength,
                                  const std::string& ownerPassword,
                                  const std::string& userPassword) {
    // The padded user password is what gets encrypted; the owner password only supplies the key.
    // That lets the owner check recover the user password.
    const std::string key =
        OwnerRC4Key(revision, keyLength, ownerPassword.empty() ? userPassword : ownerPassword);
    std::string value = CFX_RC4::Apply(key, PDF_PadPassword(userPassword));
    // Together with the pass above this makes 20 passes, with the key XORed by 0 to 19.
    if (revision >= 3) {
        for (uint8_t i = 1; i <= 19; ++i)
            value = CFX_RC4::Apply(XorKey(key, i), value);
    }
    return value;
}

// Revision 2 encrypts the bare padding, so its /U does not depend directly on the file identifier.
// Later revisions encrypt a 16-byte MD5 of padding and identifier in 20 passes.
std::string PDF_ComputeUserValue(const CPDF_StandardEncryptParams& params, const std::string& fileKey) {
    if (params.revision <= 2)
        return CFX_RC4::Apply(fileKey, PDF_PasswordPadding());
    CFX_Digest md5(FX_DigestKind::MD5);
    md5.Update(PDF_PasswordPadding());
    md5.Update(params.fileId);
    std::string value = CFX_RC4::Apply(fileKey, md5.Finish());
    for (uint8_t i = 1; i <= 19; ++i)
        value = CFX_RC4::Apply(XorKey(fileKey, i), value);
    // 16 bytes of arbitrary filler make up the 32 bytes of /U.
    return value + PDF_PasswordPadding().substr(0, 16);
}

std::string PDF_ComputeHashR5R6(int revision,
                                const std::string& password,
                                const std::string& salt,
                                const std::string& userData) {
    std::string k = CRYPT_SHA256(password + salt + userData);
    // A failed digest is returned as it is, and callers notice the wrong size; the rounds below
    // need at least 32 bytes in k.
    if (revision < 6 || k.size() != 32)
        return k;
    std::string block;
    std::string e;
    CryptoAesContext aes;
    // At least 64 rounds; then until the last byte of E is no more than the round count - 32.
    // The last byte is at most 255, so there are at most 288 rounds.
    for (int round = 0;; ++round) {
        // k is 32, 48 or 64 bytes long depending on the hash picked in the previous round, so the
        // unit is rebuilt each time. Repeating it 64 times makes the length a multiple of 16, and
        // AES needs no padding.
        const std::string unit = password + k + userData;
        block.clear();
        block.reserve(unit.size() * 64);
        for (int i = 0; i < 64; ++i)
            block += unit;
        // The first 16 bytes of k are the AES key and the next 16 the IV.
        if (!aes.SetKey(16, reinterpret_cast<const uint8_t*>(k.data()), 16))
            return std::string();
        aes.SetIV(reinterpret_cast<const uint8_t*>(k.data()) + 16);
        e.assign(block.size(), '\0');
        if (!aes.Encrypt(reinterpret_cast<uint8_t*>(&e[0]), reinterpret_cast<const uint8_t*>(block.data()),
                         block.size()))
            return std::string();
        // The first 16 bytes as a big-endian number modulo 3 equal their byte sum modulo 3.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += static_cast<uint8_t>(e[i]);
        const FX_DigestKind kind = sum % 3 == 0   ? FX_DigestKind::SHA256
                                   : sum % 3 == 1 ? FX_DigestKind::SHA384
                                                  : FX_DigestKind::SHA512;
        k = CFX_Digest::Hash(kind, e);
        const int done = round + 1;
        // A last byte of 40 is too large at round 64, where the limit is 32, but would pass from
        // round 72 on.
        if (done >= 64 && static_cast<uint8_t>(e.back()) <= done - 32)
            break;
    }
    CRYPT_Cleanse(block);
    CRYPT_Cleanse(e);
    // The final round may have used SHA-384 or SHA-512, so the result is cut to 32 bytes.
    return k.substr(0, 32);
}

bool PDF_CheckUserPassword(const CPDF_StandardEncryptParams& params,
                           const std::string& password,
                           std::string* fileKey) {
    if (params.revision >= 5)
        return CheckR5R6(params, password, false, fileKey);
    if (params.revision < 2 || params.userValue.size() < 16)
        return false;
    // There is no direct test of the password: the key it gives is used to compute /U anew, and a
    // match with the stored value proves it.
    std::string key = PDF_ComputeFileKey(params, password);
    const std::string expected = PDF_ComputeUserValue(params, key);
    // From revision 3 on the last 16 bytes of /U are filler that other writers may choose
    // differently, so they are left out of the comparison.
    const size_t compared = params.revision <= 2 ? 32 : 16;
    const bool ok = params.userValue.size() >= compared &&
                    CRYPT_ConstantTimeEqual(expected.data(), params.userValue.data(), compared);
    if (ok && fileKey)
        *fileKey = key;
    CRYPT_Cleanse(key);
    return ok;
}

bool PDF_CheckOwnerPassword(const CPDF_StandardEncryptParams& params,
                            const std::string& password,
                            std::string* fileKey) {
    if (params.revision >= 5)
        return CheckR5R6(params, password, true, fileKey);
    if (params.revision < 2 || params.ownerValue.size() < 32)
        return false;
    const std::string key = OwnerRC4Key(params.revision, params.keyLength, password);
    // RC4 undoes itself when applied again with the same key, so repeating the passes of
    // PDF_ComputeOwnerValue() brings back the padded user password. The pass with value 0 uses the
    // plain key. A wrong owner password yields garbage here, which the user check then rejects.
    std::string userPassword = params.ownerValue.substr(0, 32);
    if (params.revision <= 2) {
        userPassword = CFX_RC4::Apply(key, userPassword);
    } else {
        for (int i = 19; i >= 0; --i)
            userPassword = CFX_RC4::Apply(XorKey(key, static_cast<uint8_t>(i)), userPassword);
    }
    // The recovered user password is padded; the padded form derives the same key.
    const bool ok = PDF_CheckUserPassword(params, userPassword, fileKey);
    CRYPT_Cleanse(userPassword);
    return ok;
}

bool PDF_ReadPerms(const CPDF_StandardEncryptParams& params,
                   const std::string& fileKey,
                   int32_t* permissions,
                   bool* encryptMetadata) {
    if (params.perms.size() < 16 || fileKey.size() != 32)
        return false;
    const std::string plain = CryptoAesContext::DecryptCBC(fileKey, kZeroIV, params.perms.substr(0, 16));
    // The block holds the permissions in bytes 0 to 3, the metadata flag in byte 8 and the marker
    // in bytes 9 to 11. A wrong key almost surely spoils the marker, and the outputs are then left
    // untouched.
    if (plain.size() != 16 || plain.compare(9, 3, "adb") != 0)
        return false;
    uint32_t p = 0;
    // Starts from the highest byte, so FC FF FF FF becomes FFFFFFFC, which is -4.
    for (int i = 3; i >= 0; --i)
        p = (p << 8) | static_cast<uint8_t>(plain[i]);
    if (permissions)
        *permissions = static_cast<int32_t>(p);
    // Anything other than 'F' counts as encrypted metadata.
    if (encryptMetadata)
        *encryptMetadata = plain[8] != 'F';
    return true;
}

std::vector<std::string> PDF_PasswordCandidates(const std::string& password, int revision) {
    std::vector<std::string> out;
    // Dropping duplicates saves a costly second check: for a plain ASCII password the Latin-1 form
    // equals the given bytes.
    auto add = [&out](const std::string& s) {
        if (std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(s);
    };
    if (revision >= 5) {
        if (IsUtf8(password))
            add(Truncate127(password));
        else
            add(Truncate127(Latin1ToUtf8(password)));
        return out;
    }
    add(password);
    if (IsUtf8(password)) {
        const std::vector<uint32_t> cps = DecodeUtf8(password);
        std::string latin1;
        bool fits = true;
        // The bytes C3 A9 decode to E9 and add that single byte as a second candidate; one
        // character above FF rules the Latin-1 form out entirely.
        for (uint32_t cp : cps) {
            if (cp > 0xFF) {
                fits = false;
                break;
            }
            latin1 += static_cast<char>(cp);
        }
        if (fits)
            add(latin1);
    }
    return out;
}

bool PDF_CreateStandardEncryption(CPDF_StandardEncryptParams* params,
                                  const std::string& userPassword,
                                  const std::string& ownerPassword,
                                  std::string* fileKey) {
    if (!params || !fileKey)
        return false;
    const int revision = params->revision;
    if (revision >= 2 && revision <= 4) {
        // Order matters here: the clamped length and /O go into the file key, and the file key
        // goes into /U.
        params->keyLength = ClampKeyLength(revision, params->keyLength);
        params->ownerValue = PDF_ComputeOwnerValue(revision, params->keyLength, ownerPassword, userPassword);
        *fileKey = PDF_ComputeFileKey(*params, userPassword);
        params->userValue = PDF_ComputeUserValue(*params, *fileKey);
        params->ownerKey.clear();
        params->userKey.clear();
        params->perms.clear();
        return true;
    }
    if (revision != 5 && revision != 6)
        return false;

    params->keyLength = 32;
    // The file key does not depend on the passwords; they only wrap it, so /UE and /OE both hold
    // this same key.
    std::string key = CRYPT_RandomString(32);
    const std::string salts = CRYPT_RandomString(32);
    const std::string filler = CRYPT_RandomString(4);
    if (key.size() != 32 || salts.size() != 32 || filler.size() != 4)
        return false;
    const std::string user = Truncate127(userPassword);
    // Without an owner password, the user password also opens the document as owner.
    const std::string owner = Truncate127(ownerPassword.empty() ? userPassword : ownerPassword);

    const std::string userValidationSalt = salts.substr(0, 8);
    const std::string userKeySalt = salts.substr(8, 8);
    params->userValue = PDF_ComputeHashR5R6(revision, user, userValidationSalt, std::string()) +
                        userValidationSalt + userKeySalt;
    std::string intermediate = PDF_ComputeHashR5R6(revision, user, userKeySalt, std::string());
    params->userKey = CryptoAesContext::EncryptCBC(intermediate, kZeroIV, key);

    const std::string ownerValidationSalt = salts.substr(16, 8);
    const std::string ownerKeySalt = salts.substr(24, 8);
    // /U must be complete by now, since the owner hashes cover all 48 bytes of it, just as
    // CheckR5R6() does.
    params->ownerValue = PDF_ComputeHashR5R6(revision, owner, ownerValidationSalt, params->userValue) +
                         ownerValidationSalt + ownerKeySalt;
    CRYPT_Cleanse(intermediate);
    intermediate = PDF_ComputeHashR5R6(revision, owner, ownerKeySalt, params->userValue);
    params->ownerKey = CryptoAesContext::EncryptCBC(intermediate, kZeroIV, key);
    CRYPT_Cleanse(intermediate);

    // Builds exactly one AES block: 4 permission bytes, 4 fixed bytes, the flag, the 3-byte marker
    // and 4 random bytes make 16.
    std::string perms = LittleEndian32(params->permissions);
    perms += std::string(4, '\xFF');
    perms += params->encryptMetadata ? 'T' : 'F';
    perms += "adb";
    perms += filler;
    params->perms = CryptoAesContext::EncryptCBC(key, kZeroIV, perms);
    CRYPT_Cleanse(perms);

    // Hashing and encryption report failure through short results, so the sizes are checked before
    // the key is handed out. On failure the caller's parameters may already be partly overwritten.
    if (params->userValue.size() != 48 || params->ownerValue.size() != 48 || params->userKey.size() != 32 ||
        params->ownerKey.size() != 32 || params->perms.size() != 16)
        return false;
    *fileKey = key;
    CRYPT_Cleanse(key);
    return true;
}
