/*
 * Signs, verifies, encrypts and decrypts CMS messages held as DER bytes. Verification runs in
 * stages: the signature over the data, then the signer's chain, judged now or at the signing time,
 * and last the revocation data. Certificates from the message, the caller and the personal store
 * serve as intermediates, while trust comes from CertificateStore::NewTrustStore(). Decryption
 * selects messages by recipient first, so that private keys are unlocked only where needed. The
 * public functions clear OpenSSL's error queue after their work, so that failed attempts leave no
 * stale errors for later calls on the thread.
 */
#include "platform/crypto/cms.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "platform/crypto/certificatestore.h"
#include "platform/crypto/cmsmatch.h"

#include <cstring>

// Last of the headers: the crypto library is called through its table from here on.
#include "platform/crypto/cryptolibrary.h"

namespace {

// With a null pointer passed in, i2d allocates the buffer itself; the bytes are copied and the
// buffer freed. A failed encoding gives an empty array.
QByteArray CmsToDer(CMS_ContentInfo* cms) {
    unsigned char* out = nullptr;
    const int length = i2d_CMS_ContentInfo(cms, &out);
    QByteArray der = length > 0 ? QByteArray(reinterpret_cast<const char*>(out), length) : QByteArray();
    OPENSSL_free(out);
    return der;
}

CMS_ContentInfo* ParseCms(const QByteArray& bytes) {
    return CmsParseMessage(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The stack holds a reference of its own to each certificate, so it must be released with
// sk_X509_pop_free; sk_X509_free alone would leak them. Null certificates are left out.
STACK_OF(X509)* NewStack(const QList<CryptoCertificate>& certs) {
    STACK_OF(X509)* stack = sk_X509_new_null();
    for (const CryptoCertificate& cert : certs) {
        if (!cert.IsNull() && X509_up_ref(cert.Handle()) == 1)
            sk_X509_push(stack, cert.Handle());
    }
    return stack;
}

}  // namespace

QByteArray CmsSignDetached(const UnlockedIdentity& identity, const QByteArray& data) {
    // CMS_DETACHED keeps the data out of the message, CMS_BINARY stops line endings from being
    // rewritten before hashing, and CMS_PARTIAL leaves the message open so that the signer can be
    // added before CMS_final.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
    STACK_OF(X509)* chain = NewStack(identity.Chain());
    // No signer is passed here: CMS_add1_signer below adds it with SHA-256 named explicitly. The
    // chain travels along so that a verifier can find the issuers.
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, chain, nullptr, flags);
    sk_X509_pop_free(chain, X509_free);
    QByteArray der;
    if (cms && CMS_add1_signer(cms, identity.Certificate().Handle(), identity.Key(), EVP_sha256(), flags)) {
        // The BIO reads the caller's bytes in place, so `data` must outlive CMS_final.
        BIO* in = BIO_new_mem_buf(data.constData(), data.size());
        if (in && CMS_final(cms, in, nullptr, flags) == 1)
            der = CmsToDer(cms);
        BIO_free(in);
    }
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return der;
}

namespace {

// Invalid when the time is missing or malformed. struct tm counts years from 1900 and months from
// 0: March 2024 arrives as 124 and 2 and becomes 2024 and 3.
QDateTime FromAsn1Time(const ASN1_TIME* time) {
    struct tm t = {};
    if (!time || ASN1_TIME_to_tm(time, &t) != 1)
        return QDateTime();
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec), Qt::UTC);
}

QString CommonName(X509* cert) {
    X509_NAME* name = cert ? X509_get_subject_name(cert) : nullptr;
    // Searching from -1 finds the first common name; a subject without one gives an empty text.
    const int index = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
    ASN1_STRING* value = index >= 0 ? X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)) : nullptr;
    unsigned char* utf8 = nullptr;
    const int length = value ? ASN1_STRING_to_UTF8(&utf8, value) : -1;
    const QString text = length >= 0 ? QString::fromUtf8(reinterpret_cast<const char*>(utf8), length) : QString();
    OPENSSL_free(utf8);
    return text;
}

// The attribute value as a whole, including the SEQUENCE's own tag and length, which is the form
// the parsers that receive it expect.
QByteArray SequenceAttribute(ASN1_TYPE* type) {
    if (!type || type->type != V_ASN1_SEQUENCE || !type->value.sequence)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(type->value.sequence->data), type->value.sequence->length);
}

// One DER element: its tag byte and where its content lies; false when it does not fit.
struct DerElement {
    unsigned char tag = 0;
    int content = 0;
    int length = 0;
    // Offset just past the content, where the next sibling starts.
    int end = 0;
};
bool ReadDer(const QByteArray& der, int at, DerElement* out) {
    if (at + 2 > der.size())
        return false;
    out->tag = static_cast<unsigned char>(der.at(at));
    int length = static_cast<unsigned char>(der.at(at + 1));
    int pos = at + 2;
    // Long form: the low seven bits tell how many length bytes follow. 30 82 01 0a has two, giving
    // (0x01 << 8) | 0x0a = 266, with the content four bytes after the tag. Three bytes at most
    // keep the value within int; 0x80, the indefinite form, is refused.
    if (length & 0x80) {
        const int bytes = length & 0x7f;
        if (bytes < 1 || bytes > 3 || pos + bytes > der.size())
            return false;
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(der.at(pos + i));
        pos += bytes;
    }
    // Compared by subtraction, so a large length cannot overflow the sum.
    if (length > der.size() - pos)
        return false;
    out->content = pos;
    out->length = length;
    out->end = pos + length;
    return true;
}

// The elements of the SEQUENCE OF inside the explicit tag of a revocation archive entry.
void ReadDerList(const QByteArray& der, const DerElement& tagged, QList<QByteArray>* out) {
    // The end is checked against the enclosing tag as well as the buffer, or a wrong inner length
    // could run into the following entries.
    DerElement sequence;
    if (!ReadDer(der, tagged.content, &sequence) || sequence.tag != 0x30 || sequence.end > tagged.end)
        return;
    // Elements are copied whole, tag and length included, since the d2i functions parse them
    // later. A malformed element ends the loop, and those before it are kept.
    for (int at = sequence.content; at < sequence.end;) {
        DerElement item;
        if (!ReadDer(der, at, &item) || item.end > sequence.end)
            return;
        out->append(der.mid(at, item.end - at));
        at = item.end;
    }
}

// The revocation archive attribute: SEQUENCE { [0] CRLs, [1] OCSP responses, [2] other }.
void ReadRevocationArchive(const QByteArray& der, CmsVerifyInputs* inputs) {
    DerElement outer;
    if (!ReadDer(der, 0, &outer) || outer.tag != 0x30)
        return;
    for (int at = outer.content; at < outer.end;) {
        DerElement entry;
        if (!ReadDer(der, at, &entry) || entry.end > outer.end)
            return;
        // 0xa0 and 0xa1 are the constructed context tags [0] and [1]. Entries with another tag are
        // stepped over.
        if (entry.tag == 0xa0)
            ReadDerList(der, entry, &inputs->crls);
        else if (entry.tag == 0xa1)
            ReadDerList(der, entry, &inputs->ocspResponses);
        at = entry.end;
    }
}

void PushCopy(STACK_OF(X509)* stack, X509* cert) {
    if (cert && X509_up_ref(cert) == 1)
        sk_X509_push(stack, cert);
}

// Builds and checks the chain of `cert` at `when` (now when invalid); returns X509_V_OK or
// the error, and the chain built in `chain`.
int CheckChain(X509* cert, STACK_OF(X509)* untrusted, const QDateTime& when, QList<CryptoCertificate>* chain) {
    X509_STORE* store = CertificateStore::NewTrustStore();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    // Stays when the store or context cannot be set up, so a failed setup never reads as
    // X509_V_OK. `chain` is then left as it was.
    int error = X509_V_ERR_UNSPECIFIED;
    if (store && ctx && X509_STORE_CTX_init(ctx, store, cert, untrusted) == 1) {
        // Accepts a certificate for whatever purpose it was issued; key usage is not judged here.
        X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_ANY);
        if (when.isValid())
            X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx), static_cast<time_t>(when.toSecsSinceEpoch()));
        error = X509_verify_cert(ctx) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
        if (chain) {
            chain->clear();
            // Filled after a failed check too, so callers can show how far the chain got. An extra
            // reference per certificate lets the list outlive the stack freed below.
            STACK_OF(X509)* built = X509_STORE_CTX_get1_chain(ctx);
            for (int i = 0; built && i < sk_X509_num(built); ++i) {
                X509* c = sk_X509_value(built, i);
                X509_up_ref(c);
                chain->append(CryptoCertificate(c));
            }
            sk_X509_pop_free(built, X509_free);
        }
    }
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return error;
}

// The errors a check at another time can cure. The others, such as an unknown root, hold at any
// date.
bool IsValidityError(int error) {
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID;
}

// Checks an RFC 3161 token: its signature, that its imprint is the hash of `covered`, and its
// signer's chain (now).
CmsTimeStamp CheckTimeStampToken(const QByteArray& token, const QByteArray& covered, STACK_OF(X509)* untrusted,
                                 QList<CryptoCertificate>* chain = nullptr) {
    CmsTimeStamp stamp;
    // The outcome unless the token parses and covers the bytes. After that it becomes Checked when
    // the chain holds and the time is readable, else Untrusted.
    stamp.state = CmsTimeStamp::Refused;
    CMS_ContentInfo* cms = ParseCms(token);
    STACK_OF(X509)* signers = nullptr;
    TS_TST_INFO* info =
        cms ? CmsCoveringTimeStamp(cms, covered.constData(), static_cast<size_t>(covered.size()), &signers)
            : nullptr;
    if (info) {
        X509* signer = sk_X509_value(signers, 0);
        stamp.time = FromAsn1Time(TS_TST_INFO_get_time(info));
        stamp.authority = CommonName(signer);
        // CryptoCertificate takes over one reference, and the signer still belongs to the token,
        // so one is added first.
        X509_up_ref(signer);
        stamp.signer = CryptoCertificate(signer);
        // A shallow copy: the token's certificates join the candidates without changing the
        // caller's stack. It only borrows its entries, so it is freed with sk_X509_free, and
        // `carried` has to live until the chain has been checked.
        STACK_OF(X509)* candidates = sk_X509_dup(untrusted);
        STACK_OF(X509)* carried = CMS_get1_certs(cms);
        for (int i = 0; carried && i < sk_X509_num(carried); ++i)
            sk_X509_push(candidates, sk_X509_value(carried, i));
        const int error = CheckChain(signer, candidates, QDateTime(), chain);
        sk_X509_free(candidates);
        sk_X509_pop_free(carried, X509_free);
        stamp.state = error == X509_V_OK && stamp.time.isValid() ? CmsTimeStamp::Checked : CmsTimeStamp::Untrusted;
    }
    sk_X509_free(signers);
    TS_TST_INFO_free(info);
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return stamp;
}

// The revocation of `cert` (issued by `issuer`) by the CRLs and OCSP responses given; a CRL
// counts only when the issuer signed it, an OCSP response only when it verifies to a trusted
// root and its responder may speak for the issuer.
void CheckRevocation(X509* cert, X509* issuer, STACK_OF(X509)* untrusted, const CmsVerifyInputs& inputs,
                     CmsVerification* verification) {
    // Both are needed: the issuer's key verifies a CRL, and its name and key identify the
    // certificate in an OCSP response.
    if (!cert || !issuer)
        return;
    EVP_PKEY* issuerKey = X509_get0_pubkey(issuer);
    for (const QByteArray& der : inputs.crls) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
        X509_CRL* crl = d2i_X509_CRL(nullptr, &p, der.size());
        if (crl && issuerKey && X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_issuer_name(cert)) == 0 &&
            X509_CRL_verify(crl, issuerKey) == 1) {
            // Revoked wins whatever the order: it is set unconditionally, while NotRevoked
            // replaces only NotChecked. With one CRL that lists the certificate and a later one
            // that does not, the result stays Revoked.
            X509_REVOKED* entry = nullptr;
            if (X509_CRL_get0_by_cert(crl, &entry, cert) == 1) {
                verification->revocation = CmsVerification::Revoked;
                verification->revocationSource = QStringLiteral("CRL");
            } else if (verification->revocation == CmsVerification::NotChecked) {
                verification->revocation = CmsVerification::NotRevoked;
                verification->revocationSource = QStringLiteral("CRL");
            }
        }
        X509_CRL_free(crl);
    }
    // Loaded once for all responses and not at all when there are none, since building it reads
    // the roots from disk.
    X509_STORE* store = inputs.ocspResponses.isEmpty() ? nullptr : CertificateStore::NewTrustStore();
    for (const QByteArray& der : inputs.ocspResponses) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
        OCSP_RESPONSE* response = d2i_OCSP_RESPONSE(nullptr, &p, der.size());
        OCSP_BASICRESP* basic = response && OCSP_response_status(response) == OCSP_RESPONSE_STATUS_SUCCESSFUL
                                    ? OCSP_response_get1_basic(response)
                                    : nullptr;
        // OCSP names a certificate by hashes of the issuer's name and key plus the serial number;
        // the null digest selects SHA-1, OpenSSL's default. A response about other certificates
        // has no matching entry and is passed over.
        OCSP_CERTID* id = basic ? OCSP_cert_to_id(nullptr, cert, issuer) : nullptr;
        int status = -1;
        int reason = 0;
        if (id && store && OCSP_basic_verify(basic, untrusted, store, 0) > 0 &&
            OCSP_resp_find_status(basic, id, &status, &reason, nullptr, nullptr, nullptr) == 1) {
            if (status == V_OCSP_CERTSTATUS_REVOKED) {
                verification->revocation = CmsVerification::Revoked;
                verification->revocationSource = QStringLiteral("OCSP");
            } else if (status == V_OCSP_CERTSTATUS_GOOD &&
                       verification->revocation == CmsVerification::NotChecked) {
                verification->revocation = CmsVerification::NotRevoked;
                verification->revocationSource = QStringLiteral("OCSP");
            }
        }
        OCSP_CERTID_free(id);
        OCSP_BASICRESP_free(basic);
        OCSP_RESPONSE_free(response);
    }
    X509_STORE_free(store);
    ERR_clear_error();
}

// The new reference from d2i_X509 passes to the stack, which releases it through sk_X509_pop_free.
// Bytes that do not parse are skipped.
void AppendCertificates(STACK_OF(X509)* stack, const QList<QByteArray>& ders) {
    for (const QByteArray& der : ders) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
        X509* cert = d2i_X509(nullptr, &p, der.size());
        if (cert)
            sk_X509_push(stack, cert);
    }
}

}  // namespace

CmsVerification CmsVerifyDetached(const QByteArray& signature, const QByteArray& data, const CmsVerifyInputs& given) {
    CmsVerification verification;
    CMS_ContentInfo* cms = ParseCms(signature);
    // Something other than signed data returns the initial values, with no signer set.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        CMS_ContentInfo_free(cms);
        ERR_clear_error();
        return verification;
    }
    BIO* in = BIO_new_mem_buf(data.constData(), data.size());
    // Only the signature and the digest of `data` are checked here. CMS_NO_SIGNER_CERT_VERIFY
    // leaves the chain to CheckChain(), so an expired or unknown signer can still be told apart
    // from altered data.
    const bool matches =
        in && CMS_verify(cms, nullptr, nullptr, in, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    BIO_free(in);
    STACK_OF(X509)* signers = matches ? CMS_get0_signers(cms) : nullptr;
    STACK_OF(CMS_SignerInfo)* infos = matches ? CMS_get0_SignerInfos(cms) : nullptr;
    if (!matches || !signers || sk_X509_num(signers) < 1 || !infos || sk_CMS_SignerInfo_num(infos) < 1) {
        sk_X509_free(signers);
        CMS_ContentInfo_free(cms);
        ERR_clear_error();
        return verification;
    }
    X509* signer = sk_X509_value(signers, 0);
    // The signer belongs to the message; the added reference lets the result keep it after the
    // message is freed. Freeing the stack below leaves the certificates alone.
    X509_up_ref(signer);
    verification.signer = CryptoCertificate(signer);
    sk_X509_free(signers);
    // The signature matches, but nothing is known about the signer yet. The steps below raise this
    // to 1 for a valid chain or lower it to -1 for a revoked certificate.
    verification.result = 0;
    CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, 0);

    // The chain: the message's certificates, the document's and the personal store serve as
    // intermediates.
    CmsVerifyInputs inputs = given;
    // Intermediates only help to build the chain: being in the personal store does not make a
    // certificate a trusted root.
    STACK_OF(X509)* untrusted = NewStack(CertificateStore::AllCertificates());
    STACK_OF(X509)* carried = CMS_get1_certs(cms);
    for (int i = 0; carried && i < sk_X509_num(carried); ++i)
        PushCopy(untrusted, sk_X509_value(carried, i));
    sk_X509_pop_free(carried, X509_free);
    AppendCertificates(untrusted, inputs.certificates);
    // CRLs inside the message are turned back into DER and join those given by the caller, so
    // CheckRevocation() handles one kind of input. `inputs` is a copy, and the caller's lists stay
    // unchanged.
    STACK_OF(X509_CRL)* crls = CMS_get1_crls(cms);
    for (int i = 0; crls && i < sk_X509_CRL_num(crls); ++i) {
        unsigned char* out = nullptr;
        const int length = i2d_X509_CRL(sk_X509_CRL_value(crls, i), &out);
        if (length > 0)
            inputs.crls.append(QByteArray(reinterpret_cast<const char*>(out), length));
        OPENSSL_free(out);
    }
    sk_X509_CRL_pop_free(crls, X509_CRL_free);
    // The final 1 makes OBJ_txt2obj accept the numeric form only. The archive is read from the
    // signed attributes, so the signature covers it.
    ASN1_OBJECT* archiveOid = OBJ_txt2obj("1.2.840.113583.1.1.8", 1);
    const int archive = archiveOid ? CMS_signed_get_attr_by_OBJ(info, archiveOid, -1) : -1;
    if (archive >= 0)
        ReadRevocationArchive(SequenceAttribute(X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(info, archive), 0)),
                              &inputs);
    ASN1_OBJECT_free(archiveOid);

    // The time stamp covers the signature value.
    const int stampIndex = CMS_unsigned_get_attr_by_NID(info, NID_id_smime_aa_timeStampToken, -1);
    if (stampIndex >= 0) {
        const QByteArray token =
            SequenceAttribute(X509_ATTRIBUTE_get0_type(CMS_unsigned_get_attr(info, stampIndex), 0));
        // The stamp is made after signing and sits among the unsigned attributes; hashing the
        // signature value is what ties it to this signature.
        ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(info);
        const QByteArray signatureValue = value ? QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                                             ASN1_STRING_length(value))
                                                : QByteArray();
        verification.timeStamp = CheckTimeStampToken(token, signatureValue, untrusted);
    }
    // The caller's time is the fallback; a readable signing-time attribute replaces it.
    QDateTime claimed = inputs.claimedTime;
    const int timeIndex = CMS_signed_get_attr_by_NID(info, NID_pkcs9_signingTime, -1);
    if (timeIndex >= 0) {
        ASN1_TYPE* type = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(info, timeIndex), 0);
        if (type && (type->type == V_ASN1_UTCTIME || type->type == V_ASN1_GENERALIZEDTIME)) {
            // Both time types are stored as the same ASN.1 string structure, so the utctime member
            // serves for a GeneralizedTime too.
            const QDateTime attributeTime = FromAsn1Time(type->value.utctime);
            if (attributeTime.isValid())
                claimed = attributeTime;
        }
    }
    const bool stamped = verification.timeStamp.state == CmsTimeStamp::Checked;
    // A checked time stamp outranks the signer's own claim. The time of an untrusted stamp is not
    // used.
    verification.signingTime = stamped ? verification.timeStamp.time : claimed;

    // Judged now first, and at the signing time only if validity dates are the problem. A
    // certificate valid from 2020 to 2022 that signed in 2021 fails today as expired, passes at
    // 2021 and gives result 1. Had it signed in 2023, the second check would fail as well and set
    // expiredAtSigning.
    int error = CheckChain(signer, untrusted, QDateTime(), &verification.chain);
    if (IsValidityError(error) && verification.signingTime.isValid()) {
        // Outside its validity now: judged at the signing time.
        verification.judgedAt = stamped ? CmsVerification::TimeStampTime : CmsVerification::ClaimedTime;
        // Kept apart so that an empty second chain does not replace the one already found.
        QList<CryptoCertificate> chain;
        error = CheckChain(signer, untrusted, verification.signingTime, &chain);
        verification.expiredAtSigning = IsValidityError(error);
        if (!chain.isEmpty())
            verification.chain = chain;
    }
    if (error == X509_V_OK)
        verification.result = 1;
    // A time stamp that does not cover the signature leaves the validity unknown.
    if (verification.timeStamp.state == CmsTimeStamp::Refused)
        verification.result = 0;
    // Callers can rely on at least the signer being in the chain.
    if (verification.chain.isEmpty())
        verification.chain.append(verification.signer);
    // The chain runs from the signer upwards, so entry 1 is its issuer. A chain of one has none,
    // and revocation then stays unchecked.
    X509* issuer = verification.chain.size() > 1 ? verification.chain.at(1).Handle() : nullptr;
    CheckRevocation(signer, issuer, untrusted, inputs, &verification);
    // Comes last because revocation overrides the results set above, even that of a valid chain.
    if (verification.revocation == CmsVerification::Revoked)
        verification.result = -1;
    sk_X509_pop_free(untrusted, X509_free);
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return verification;
}

// Here the token itself is the signature over `data`, so its authority becomes the signer and its
// time the signing time. A refused token returns before any of these are set; an untrusted one
// fills them in but keeps result 0.
CmsVerification CmsVerifyTimeStampToken(const QByteArray& token, const QByteArray& data) {
    CmsVerification verification;
    STACK_OF(X509)* untrusted = NewStack(CertificateStore::AllCertificates());
    verification.timeStamp = CheckTimeStampToken(token, data, untrusted, &verification.chain);
    sk_X509_pop_free(untrusted, X509_free);
    if (verification.timeStamp.state == CmsTimeStamp::Refused)
        return verification;
    verification.signer = verification.timeStamp.signer;
    verification.signingTime = verification.timeStamp.time;
    verification.judgedAt = CmsVerification::TimeStampTime;
    verification.result = verification.timeStamp.state == CmsTimeStamp::Checked ? 1 : 0;
    if (verification.chain.isEmpty())
        verification.chain.append(verification.signer);
    return verification;
}

// Encrypts the content under a fresh AES-256 key, which is in turn encrypted for the recipient's
// public key. Empty on a null recipient or any failure.
QByteArray CmsEncryptEnvelope(const QByteArray& content, const CryptoCertificate& recipient) {
    if (recipient.IsNull())
        return QByteArray();
    STACK_OF(X509)* recipients = NewStack({recipient});
    BIO* in = BIO_new_mem_buf(content.constData(), content.size());
    CMS_ContentInfo* cms = in ? CMS_encrypt(recipients, in, EVP_aes_256_cbc(), CMS_BINARY) : nullptr;
    QByteArray der = cms ? CmsToDer(cms) : QByteArray();
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    sk_X509_pop_free(recipients, X509_free);
    ERR_clear_error();
    return der;
}

namespace {

// Whether the message has a key-transport recipient for the certificate.
bool AddressedTo(CMS_ContentInfo* cms, const CryptoCertificate& certificate) {
    STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(cms);
    for (int i = 0; infos && i < sk_CMS_RecipientInfo_num(infos); ++i) {
        CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
        // Only recipients whose content key is encrypted directly to a certificate's public key
        // count. The comparison uses the identifier stored in the message, so no private key is
        // needed; 0 means a match.
        if (CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS &&
            CMS_RecipientInfo_ktri_cert_cmp(info, certificate.Handle()) == 0)
            return true;
    }
    return false;
}

// Changes `content` only on success.
bool Decrypt(CMS_ContentInfo* cms, const UnlockedIdentity& identity, QByteArray* content) {
    BIO* out = BIO_new(BIO_s_mem());
    bool opened = false;
    if (out && CMS_decrypt(cms, identity.Key(), identity.Certificate().Handle(), nullptr, out, CMS_BINARY) == 1) {
        char* data = nullptr;
        // The pointer refers to memory inside the BIO, so the bytes have to be copied before
        // BIO_free.
        const long length = BIO_get_mem_data(out, &data);
        *content = QByteArray(data, static_cast<int>(length));
        opened = true;
    }
    BIO_free(out);
    ERR_clear_error();
    return opened;
}

}  // namespace

bool CmsDecryptEnvelopes(const QList<QByteArray>& envelopes,
                         const std::function<bool(const QByteArray&)>& accept,
                         QByteArray* content,
                         CryptoCertificate* usedCertificate) {
    // Owns the parsed messages until the loop at the end frees them. Input that is not an
    // enveloped message is freed at once and skipped, and does not fail the call.
    QList<CMS_ContentInfo*> messages;
    for (const QByteArray& envelope : envelopes) {
        CMS_ContentInfo* cms = ParseCms(envelope);
        if (cms && OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_enveloped)
            messages.append(cms);
        else
            CMS_ContentInfo_free(cms);
    }
    ERR_clear_error();
    auto addressed = [&messages](const CryptoCertificate& certificate) {
        for (CMS_ContentInfo* cms : messages) {
            if (AddressedTo(cms, certificate))
                return true;
        }
        return false;
    };
    bool opened = false;
    // Each identity is unlocked at most once: one whose certificate is known only when a
    // message is addressed to it, one not known yet to learn whether any is.
    for (const QString& path : CertificateStore::IdentityFiles()) {
        // With no usable message the loop ends before any identity is unlocked, so no passphrase
        // is asked for in vain.
        if (opened || messages.isEmpty())
            break;
        const CryptoCertificate known = CertificateStore::KnownCertificate(path);
        if (!known.IsNull() && !addressed(known))
            continue;
        std::unique_ptr<UnlockedIdentity> identity = CertificateStore::Unlock(path);
        // Asked again because an identity whose certificate was unknown could not be tested before
        // the unlock.
        if (!identity || !addressed(identity->Certificate()))
            continue;
        for (CMS_ContentInfo* cms : messages) {
            QByteArray candidate;
            if (!AddressedTo(cms, identity->Certificate()) || !Decrypt(cms, *identity, &candidate))
                continue;
            // Decrypting is not enough when `accept` is given: it can turn down the content, and
            // the next message or identity is tried. Without it the first content that decrypts is
            // taken.
            if (!accept || accept(candidate)) {
                *content = candidate;
                if (usedCertificate)
                    *usedCertificate = identity->Certificate();
                opened = true;
                break;
            }
            // Rejected plaintext is wiped before its buffer is released.
            OPENSSL_cleanse(candidate.data(), static_cast<size_t>(candidate.size()));
        }
    }
    for (CMS_ContentInfo* cms : messages)
        CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return opened;
}
