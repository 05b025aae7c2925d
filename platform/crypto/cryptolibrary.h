// The crypto library behind certificates, signatures and envelopes, opened the first time one of
// them is read or made: a window that shows a document without signatures never maps it.
//
// Include this header after every other header of a file that calls the library: from there on,
// each of the library's functions the file calls names the entry of the loaded table instead
// (the library's own macros, such as its stacks, expand to the same entries). Nothing outside
// platform/crypto includes it.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <QString>

// clang-format off
#define PLATFORM_CRYPTO_FUNCTIONS(X) \
    X(ASN1_INTEGER_to_BN) X(ASN1_OBJECT_free) X(ASN1_STRING_get0_data) \
    X(ASN1_STRING_length) X(ASN1_STRING_to_UTF8) X(ASN1_TIME_to_tm) \
    X(BIO_ctrl) X(BIO_free) X(BIO_new) \
    X(BIO_new_mem_buf) X(BIO_s_mem) X(BN_bn2bin) \
    X(BN_free) X(BN_num_bits) X(CMS_ContentInfo_free) \
    X(CMS_RecipientInfo_ktri_cert_cmp) X(CMS_RecipientInfo_type) X(CMS_SignerInfo_get0_signature) \
    X(CMS_add1_signer) X(CMS_decrypt) X(CMS_encrypt) \
    X(CMS_final) X(CMS_get0_RecipientInfos) X(CMS_get0_SignerInfos) \
    X(CMS_get0_eContentType) X(CMS_get0_signers) X(CMS_get0_type) \
    X(CMS_get1_certs) X(CMS_get1_crls) X(CMS_sign) \
    X(CMS_signed_get_attr) X(CMS_signed_get_attr_by_NID) X(CMS_signed_get_attr_by_OBJ) \
    X(CMS_unsigned_get_attr) X(CMS_unsigned_get_attr_by_NID) X(CMS_verify) \
    X(CRYPTO_free) X(ERR_clear_error) X(EVP_Digest) \
    X(EVP_PKEY_free) X(EVP_aes_256_cbc) X(EVP_get_digestbyname) \
    X(EVP_sha256) X(OBJ_nid2sn) X(OBJ_obj2nid) \
    X(OBJ_txt2obj) X(OCSP_BASICRESP_free) X(OCSP_CERTID_free) \
    X(OCSP_RESPONSE_free) X(OCSP_basic_verify) X(OCSP_cert_to_id) \
    X(OCSP_resp_find_status) X(OCSP_response_get1_basic) X(OCSP_response_status) \
    X(OPENSSL_cleanse) X(OPENSSL_sk_dup) X(OPENSSL_sk_free) \
    X(OPENSSL_sk_new_null) X(OPENSSL_sk_num) X(OPENSSL_sk_pop) \
    X(OPENSSL_sk_pop_free) X(OPENSSL_sk_push) X(OPENSSL_sk_value) \
    X(PEM_read_bio_X509) X(PEM_write_bio_X509) X(PKCS12_free) \
    X(PKCS12_parse) X(PKCS12_verify_mac) X(TS_MSG_IMPRINT_get_algo) \
    X(TS_MSG_IMPRINT_get_msg) X(TS_TST_INFO_free) X(TS_TST_INFO_get_msg_imprint) \
    X(TS_TST_INFO_get_time) X(X509_ALGOR_get0) X(X509_ATTRIBUTE_get0_type) \
    X(X509_CRL_free) X(X509_CRL_get0_by_cert) X(X509_CRL_get_issuer) \
    X(X509_CRL_verify) X(X509_NAME_ENTRY_get_data) X(X509_NAME_ENTRY_get_object) \
    X(X509_NAME_cmp) X(X509_NAME_entry_count) X(X509_NAME_get_entry) \
    X(X509_NAME_get_index_by_NID) X(X509_STORE_CTX_free) X(X509_STORE_CTX_get0_param) \
    X(X509_STORE_CTX_get1_chain) X(X509_STORE_CTX_get_error) X(X509_STORE_CTX_init) \
    X(X509_STORE_CTX_new) X(X509_STORE_CTX_set_purpose) X(X509_STORE_add_cert) \
    X(X509_STORE_free) X(X509_STORE_new) X(X509_STORE_set_default_paths) \
    X(X509_VERIFY_PARAM_set_time) X(X509_cmp) X(X509_digest) \
    X(X509_free) X(X509_get0_notAfter) X(X509_get0_notBefore) \
    X(X509_get0_pubkey) X(X509_get0_serialNumber) X(X509_get_extension_flags) \
    X(X509_get_issuer_name) X(X509_get_key_usage) X(X509_get_subject_name) \
    X(X509_up_ref) X(X509_verify_cert) X(d2i_CMS_ContentInfo) \
    X(d2i_OCSP_RESPONSE) X(d2i_PKCS12) X(d2i_TS_TST_INFO) \
    X(d2i_X509) X(d2i_X509_CRL) X(i2d_CMS_ContentInfo) \
    X(i2d_X509) X(i2d_X509_CRL) X(OpenSSL_version)
// clang-format on

struct PlatformCryptoApi {
// Each entry takes the exact type of the library's function, so calls through the table are
// type-checked as direct calls would be. BIO_free, for instance, becomes `decltype(&::BIO_free)
// BIO_free = nullptr;`. The `::` picks the library's function rather than the field of the same
// name, and decltype does not evaluate its operand, so no link to the library is needed.
#define PLATFORM_CRYPTO_DECLARE(name) decltype(&::name) name = nullptr;
    PLATFORM_CRYPTO_FUNCTIONS(PLATFORM_CRYPTO_DECLARE)
#undef PLATFORM_CRYPTO_DECLARE
};

// The table, loaded on the first call and kept for the process; thread-safe. Never null: when the
// library or one of its functions is missing, every entry is a stand-in that touches nothing and
// returns zero or null, the way the library reports a failure, so each certificate, signature and
// envelope fails as it does on bad input; the failure to load is written to the log once.
const PlatformCryptoApi& PlatformCrypto();
// Whether the library loaded; the soname it is opened by.
bool PlatformCryptoLoaded();
// Returns a constant, so unlike PlatformCryptoLoaded it does not open the library.
QString PlatformCryptoLibraryName();

#ifndef PLATFORM_CRYPTO_NO_ENTRIES
// clang-format off
#define ASN1_INTEGER_to_BN (PlatformCrypto().ASN1_INTEGER_to_BN)
// The preprocessor does not expand a macro's name again inside its own expansion, so the name
// after the dot is the field. The macros take no parameters, so a bare name also works as a
// function pointer, for example as the free function passed to a stack.
#define ASN1_OBJECT_free (PlatformCrypto().ASN1_OBJECT_free)
#define ASN1_STRING_get0_data (PlatformCrypto().ASN1_STRING_get0_data)
#define ASN1_STRING_length (PlatformCrypto().ASN1_STRING_length)
#define ASN1_STRING_to_UTF8 (PlatformCrypto().ASN1_STRING_to_UTF8)
// Gives the time in UTC. A null time is converted as the current time, not refused.
#define ASN1_TIME_to_tm (PlatformCrypto().ASN1_TIME_to_tm)
// BIO_get_mem_data is a macro over this function, which is why CmsCoveringTimeStamp needs the
// entry without naming it.
#define BIO_ctrl (PlatformCrypto().BIO_ctrl)
#define BIO_free (PlatformCrypto().BIO_free)
#define BIO_new (PlatformCrypto().BIO_new)
// Reads the caller's bytes in place without copying them, so they must outlive the BIO.
#define BIO_new_mem_buf (PlatformCrypto().BIO_new_mem_buf)
#define BIO_s_mem (PlatformCrypto().BIO_s_mem)
#define BN_bn2bin (PlatformCrypto().BN_bn2bin)
#define BN_free (PlatformCrypto().BN_free)
// BN_num_bytes expands to this, rounded up to whole bytes: 129 bits give (129 + 7) / 8 = 17. That
// is the room BN_bn2bin needs, as it does not check the size of its buffer.
#define BN_num_bits (PlatformCrypto().BN_num_bits)
#define CMS_ContentInfo_free (PlatformCrypto().CMS_ContentInfo_free)
#define CMS_RecipientInfo_ktri_cert_cmp (PlatformCrypto().CMS_RecipientInfo_ktri_cert_cmp)
#define CMS_RecipientInfo_type (PlatformCrypto().CMS_RecipientInfo_type)
#define CMS_SignerInfo_get0_signature (PlatformCrypto().CMS_SignerInfo_get0_signature)
#define CMS_add1_signer (PlatformCrypto().CMS_add1_signer)
#define CMS_decrypt (PlatformCrypto().CMS_decrypt)
#define CMS_encrypt (PlatformCrypto().CMS_encrypt)
#define CMS_final (PlatformCrypto().CMS_final)
#define CMS_get0_RecipientInfos (PlatformCrypto().CMS_get0_RecipientInfos)
#define CMS_get0_SignerInfos (PlatformCrypto().CMS_get0_SignerInfos)
#define CMS_get0_eContentType (PlatformCrypto().CMS_get0_eContentType)
// The caller frees the returned stack but not its certificates, and it is filled only after a
// successful CMS_verify.
#define CMS_get0_signers (PlatformCrypto().CMS_get0_signers)
#define CMS_get0_type (PlatformCrypto().CMS_get0_type)
// Here the caller owns the certificates as well as the stack, unlike with CMS_get0_signers.
#define CMS_get1_certs (PlatformCrypto().CMS_get1_certs)
#define CMS_get1_crls (PlatformCrypto().CMS_get1_crls)
#define CMS_sign (PlatformCrypto().CMS_sign)
#define CMS_signed_get_attr (PlatformCrypto().CMS_signed_get_attr)
#define CMS_signed_get_attr_by_NID (PlatformCrypto().CMS_signed_get_attr_by_NID)
#define CMS_signed_get_attr_by_OBJ (PlatformCrypto().CMS_signed_get_attr_by_OBJ)
#define CMS_unsigned_get_attr (PlatformCrypto().CMS_unsigned_get_attr)
#define CMS_unsigned_get_attr_by_NID (PlatformCrypto().CMS_unsigned_get_attr_by_NID)
#define CMS_verify (PlatformCrypto().CMS_verify)
// OPENSSL_free expands to this, so buffers the library allocates are released through the table
// too.
#define CRYPTO_free (PlatformCrypto().CRYPTO_free)
#define ERR_clear_error (PlatformCrypto().ERR_clear_error)
#define EVP_Digest (PlatformCrypto().EVP_Digest)
#define EVP_PKEY_free (PlatformCrypto().EVP_PKEY_free)
#define EVP_aes_256_cbc (PlatformCrypto().EVP_aes_256_cbc)
// EVP_get_digestbyobj is a macro that chains OBJ_obj2nid, OBJ_nid2sn and this function, so these
// three entries together serve CmsCoveringTimeStamp.
#define EVP_get_digestbyname (PlatformCrypto().EVP_get_digestbyname)
#define EVP_sha256 (PlatformCrypto().EVP_sha256)
#define OBJ_nid2sn (PlatformCrypto().OBJ_nid2sn)
#define OBJ_obj2nid (PlatformCrypto().OBJ_obj2nid)
#define OBJ_txt2obj (PlatformCrypto().OBJ_txt2obj)
#define OCSP_BASICRESP_free (PlatformCrypto().OCSP_BASICRESP_free)
#define OCSP_CERTID_free (PlatformCrypto().OCSP_CERTID_free)
#define OCSP_RESPONSE_free (PlatformCrypto().OCSP_RESPONSE_free)
#define OCSP_basic_verify (PlatformCrypto().OCSP_basic_verify)
#define OCSP_cert_to_id (PlatformCrypto().OCSP_cert_to_id)
// The return value says whether the certificate was found; its status comes through an output
// argument, where zero means good. The status therefore counts only when the call returned 1.
#define OCSP_resp_find_status (PlatformCrypto().OCSP_resp_find_status)
#define OCSP_response_get1_basic (PlatformCrypto().OCSP_response_get1_basic)
#define OCSP_response_status (PlatformCrypto().OCSP_response_status)
#define OPENSSL_cleanse (PlatformCrypto().OPENSSL_cleanse)
#define OPENSSL_sk_dup (PlatformCrypto().OPENSSL_sk_dup)
// Frees the stack alone; OPENSSL_sk_pop_free also releases each element through the function it is
// given. The typed forms, such as sk_X509_free, expand to these entries.
#define OPENSSL_sk_free (PlatformCrypto().OPENSSL_sk_free)
#define OPENSSL_sk_new_null (PlatformCrypto().OPENSSL_sk_new_null)
// The library returns -1 for a null stack, so a test for elements has to be "> 0" and not "!= 0".
#define OPENSSL_sk_num (PlatformCrypto().OPENSSL_sk_num)
#define OPENSSL_sk_pop (PlatformCrypto().OPENSSL_sk_pop)
#define OPENSSL_sk_pop_free (PlatformCrypto().OPENSSL_sk_pop_free)
// Stores the pointer without taking a reference; a certificate that the stack is to own needs
// X509_up_ref first.
#define OPENSSL_sk_push (PlatformCrypto().OPENSSL_sk_push)
#define OPENSSL_sk_value (PlatformCrypto().OPENSSL_sk_value)
#define PEM_read_bio_X509 (PlatformCrypto().PEM_read_bio_X509)
#define PEM_write_bio_X509 (PlatformCrypto().PEM_write_bio_X509)
#define PKCS12_free (PlatformCrypto().PKCS12_free)
#define PKCS12_parse (PlatformCrypto().PKCS12_parse)
#define PKCS12_verify_mac (PlatformCrypto().PKCS12_verify_mac)
#define TS_MSG_IMPRINT_get_algo (PlatformCrypto().TS_MSG_IMPRINT_get_algo)
#define TS_MSG_IMPRINT_get_msg (PlatformCrypto().TS_MSG_IMPRINT_get_msg)
#define TS_TST_INFO_free (PlatformCrypto().TS_TST_INFO_free)
#define TS_TST_INFO_get_msg_imprint (PlatformCrypto().TS_TST_INFO_get_msg_imprint)
#define TS_TST_INFO_get_time (PlatformCrypto().TS_TST_INFO_get_time)
#define X509_ALGOR_get0 (PlatformCrypto().X509_ALGOR_get0)
#define X509_ATTRIBUTE_get0_type (PlatformCrypto().X509_ATTRIBUTE_get0_type)
#define X509_CRL_free (PlatformCrypto().X509_CRL_free)
// Returns 0 when the certificate is not listed, 1 when it is revoked and 2 when its entry says it
// was removed from the list, so a nonzero answer alone does not mean revoked.
#define X509_CRL_get0_by_cert (PlatformCrypto().X509_CRL_get0_by_cert)
#define X509_CRL_get_issuer (PlatformCrypto().X509_CRL_get_issuer)
// Checks the list's signature against a key only; its issuer and dates are separate questions.
#define X509_CRL_verify (PlatformCrypto().X509_CRL_verify)
#define X509_NAME_ENTRY_get_data (PlatformCrypto().X509_NAME_ENTRY_get_data)
#define X509_NAME_ENTRY_get_object (PlatformCrypto().X509_NAME_ENTRY_get_object)
#define X509_NAME_cmp (PlatformCrypto().X509_NAME_cmp)
#define X509_NAME_entry_count (PlatformCrypto().X509_NAME_entry_count)
#define X509_NAME_get_entry (PlatformCrypto().X509_NAME_get_entry)
// Searches after the given position, so -1 starts at the first entry. A negative answer means
// there is none.
#define X509_NAME_get_index_by_NID (PlatformCrypto().X509_NAME_get_index_by_NID)
#define X509_STORE_CTX_free (PlatformCrypto().X509_STORE_CTX_free)
#define X509_STORE_CTX_get0_param (PlatformCrypto().X509_STORE_CTX_get0_param)
#define X509_STORE_CTX_get1_chain (PlatformCrypto().X509_STORE_CTX_get1_chain)
#define X509_STORE_CTX_get_error (PlatformCrypto().X509_STORE_CTX_get_error)
#define X509_STORE_CTX_init (PlatformCrypto().X509_STORE_CTX_init)
#define X509_STORE_CTX_new (PlatformCrypto().X509_STORE_CTX_new)
#define X509_STORE_CTX_set_purpose (PlatformCrypto().X509_STORE_CTX_set_purpose)
#define X509_STORE_add_cert (PlatformCrypto().X509_STORE_add_cert)
#define X509_STORE_free (PlatformCrypto().X509_STORE_free)
#define X509_STORE_new (PlatformCrypto().X509_STORE_new)
#define X509_STORE_set_default_paths (PlatformCrypto().X509_STORE_set_default_paths)
// Makes the chain be judged at the given time instead of now. It has to be set after
// X509_STORE_CTX_init and before X509_verify_cert.
#define X509_VERIFY_PARAM_set_time (PlatformCrypto().X509_VERIFY_PARAM_set_time)
#define X509_cmp (PlatformCrypto().X509_cmp)
#define X509_digest (PlatformCrypto().X509_digest)
#define X509_free (PlatformCrypto().X509_free)
#define X509_get0_notAfter (PlatformCrypto().X509_get0_notAfter)
#define X509_get0_notBefore (PlatformCrypto().X509_get0_notBefore)
#define X509_get0_pubkey (PlatformCrypto().X509_get0_pubkey)
#define X509_get0_serialNumber (PlatformCrypto().X509_get0_serialNumber)
#define X509_get_extension_flags (PlatformCrypto().X509_get_extension_flags)
#define X509_get_issuer_name (PlatformCrypto().X509_get_issuer_name)
#define X509_get_key_usage (PlatformCrypto().X509_get_key_usage)
#define X509_get_subject_name (PlatformCrypto().X509_get_subject_name)
#define X509_up_ref (PlatformCrypto().X509_up_ref)
// Only 1 means that the chain was verified. A failure may be zero or negative, so a plain truth
// test would accept an error.
#define X509_verify_cert (PlatformCrypto().X509_verify_cert)
#define d2i_CMS_ContentInfo (PlatformCrypto().d2i_CMS_ContentInfo)
#define d2i_OCSP_RESPONSE (PlatformCrypto().d2i_OCSP_RESPONSE)
#define d2i_PKCS12 (PlatformCrypto().d2i_PKCS12)
#define d2i_TS_TST_INFO (PlatformCrypto().d2i_TS_TST_INFO)
#define d2i_X509 (PlatformCrypto().d2i_X509)
#define d2i_X509_CRL (PlatformCrypto().d2i_X509_CRL)
// With a null output it only returns the encoded length; with a pointer to a buffer it writes
// there and advances the pointer past the bytes.
#define i2d_CMS_ContentInfo (PlatformCrypto().i2d_CMS_ContentInfo)
#define i2d_X509 (PlatformCrypto().i2d_X509)
#define i2d_X509_CRL (PlatformCrypto().i2d_X509_CRL)
#define OpenSSL_version (PlatformCrypto().OpenSSL_version)
// clang-format on
#endif
