/*
 * Checks whether a signed message or a time stamp token matches given bytes, without judging the
 * signer's certificate chain. Both yes/no checks decode their input through CmsParseMessage; the
 * time stamp one then hands the message to CmsCoveringTimeStamp, which verifies the token and
 * compares its imprint with a fresh hash. The signer stacks only borrow certificates from the
 * decoded message, so the message has to outlive their use. Both checks free what they decoded and
 * empty the thread's error queue, so a failed check leaves no stale error behind.
 */
#include "platform/crypto/cmsmatch.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>

// Last of the headers: the crypto library is called through its table from here on.
#include "platform/crypto/cryptolibrary.h"

CMS_ContentInfo* CmsParseMessage(const void* der, size_t size) {
    // The decoder advances the pointer it is given, so it works on this local copy and the
    // caller's pointer stays at the start of the bytes.
    const unsigned char* p = static_cast<const unsigned char*>(der);
    return p ? d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(size)) : nullptr;
}

TS_TST_INFO* CmsCoveringTimeStamp(CMS_ContentInfo* token,
                                  const void* covered,
                                  size_t size,
                                  STACK_OF(X509) * *signers) {
    *signers = nullptr;
    BIO* out = BIO_new(BIO_s_mem());
    TS_TST_INFO* info = nullptr;
    // The type tests run first, so a message of another kind is never verified. CMS_verify writes
    // the signed content to `out` and ties the signer infos to certificates, which
    // CMS_get0_signers relies on below.
    if (token && out && OBJ_obj2nid(CMS_get0_type(token)) == NID_pkcs7_signed &&
        OBJ_obj2nid(CMS_get0_eContentType(token)) == NID_id_smime_ct_TSTInfo &&
        CMS_verify(token, nullptr, nullptr, nullptr, out, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1) {
        char* bytes = nullptr;
        // `bytes` points into the memory of `out`, so the decoding has to finish before `out` is
        // freed.
        const long length = BIO_get_mem_data(out, &bytes);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
        info = d2i_TS_TST_INFO(nullptr, &p, length);
        *signers = CMS_get0_signers(token);
    }
    BIO_free(out);
    TS_MSG_IMPRINT* imprint = info ? TS_TST_INFO_get_msg_imprint(info) : nullptr;
    X509_ALGOR* algorithm = imprint ? TS_MSG_IMPRINT_get_algo(imprint) : nullptr;
    ASN1_OCTET_STRING* digest = imprint ? TS_MSG_IMPRINT_get_msg(imprint) : nullptr;
    const ASN1_OBJECT* algorithmObject = nullptr;
    if (algorithm)
        X509_ALGOR_get0(&algorithmObject, nullptr, nullptr, algorithm);
    const EVP_MD* md = algorithmObject ? EVP_get_digestbyobj(algorithmObject) : nullptr;
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashLength = 0;
    // The lengths are compared before the bytes: a SHA-256 hash of 32 bytes against an imprint of
    // 20 fails here and memcmp never reads past the imprint.
    const bool covers = md && digest && *signers && sk_X509_num(*signers) > 0 &&
                        EVP_Digest(covered, size, hash, &hashLength, md, nullptr) == 1 &&
                        static_cast<int>(hashLength) == ASN1_STRING_length(digest) &&
                        std::memcmp(hash, ASN1_STRING_get0_data(digest), hashLength) == 0;
    if (!covers) {
        // Frees the stack but not the certificates in it, which belong to the token.
        sk_X509_free(*signers);
        *signers = nullptr;
        TS_TST_INFO_free(info);
        info = nullptr;
    }
    return info;
}

bool CmsSignatureMatches(const std::string& signature, const std::string& data) {
    CMS_ContentInfo* cms = CmsParseMessage(signature.data(), signature.size());
    BIO* in = cms && OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed
                  ? BIO_new_mem_buf(data.data(), static_cast<int>(data.size()))
                  : nullptr;
    bool matches =
        in && CMS_verify(cms, nullptr, nullptr, in, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    BIO_free(in);
    if (matches) {
        STACK_OF(X509)* signers = CMS_get0_signers(cms);
        STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
        matches = signers && sk_X509_num(signers) >= 1 && infos && sk_CMS_SignerInfo_num(infos) >= 1;
        sk_X509_free(signers);
    }
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return matches;
}

bool CmsTimeStampCovers(const std::string& token, const std::string& data) {
    CMS_ContentInfo* cms = CmsParseMessage(token.data(), token.size());
    STACK_OF(X509)* signers = nullptr;
    TS_TST_INFO* info = cms ? CmsCoveringTimeStamp(cms, data.data(), data.size(), &signers) : nullptr;
    const bool covers = info != nullptr;
    sk_X509_free(signers);
    TS_TST_INFO_free(info);
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return covers;
}
