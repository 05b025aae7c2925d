#include "platform/crypto/cms.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "platform/crypto/certificatestore.h"

namespace {

QByteArray CmsToDer(CMS_ContentInfo* cms) {
    unsigned char* out = nullptr;
    const int length = i2d_CMS_ContentInfo(cms, &out);
    QByteArray der = length > 0 ? QByteArray(reinterpret_cast<const char*>(out), length) : QByteArray();
    OPENSSL_free(out);
    return der;
}

CMS_ContentInfo* ParseCms(const QByteArray& bytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    return d2i_CMS_ContentInfo(nullptr, &p, bytes.size());
}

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
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
    STACK_OF(X509)* chain = NewStack(identity.Chain());
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, chain, nullptr, flags);
    sk_X509_pop_free(chain, X509_free);
    QByteArray der;
    if (cms && CMS_add1_signer(cms, identity.Certificate().Handle(), identity.Key(), EVP_sha256(), flags)) {
        BIO* in = BIO_new_mem_buf(data.constData(), data.size());
        if (in && CMS_final(cms, in, nullptr, flags) == 1)
            der = CmsToDer(cms);
        BIO_free(in);
    }
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return der;
}

CmsVerification CmsVerifyDetached(const QByteArray& signature, const QByteArray& data) {
    CmsVerification verification;
    CMS_ContentInfo* cms = ParseCms(signature);
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        CMS_ContentInfo_free(cms);
        ERR_clear_error();
        return verification;
    }
    BIO* in = BIO_new_mem_buf(data.constData(), data.size());
    const bool matches =
        in && CMS_verify(cms, nullptr, nullptr, in, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    BIO_free(in);
    STACK_OF(X509)* signers = matches ? CMS_get0_signers(cms) : nullptr;
    if (!matches || !signers || sk_X509_num(signers) < 1) {
        sk_X509_free(signers);
        CMS_ContentInfo_free(cms);
        ERR_clear_error();
        return verification;
    }
    X509* signer = sk_X509_value(signers, 0);
    X509_up_ref(signer);
    verification.signer = CryptoCertificate(signer);
    sk_X509_free(signers);
    verification.result = 0;

    // The chain: the message's certificates and the personal store serve as intermediates.
    STACK_OF(X509)* untrusted = NewStack(CertificateStore::AllCertificates());
    STACK_OF(X509)* carried = CMS_get1_certs(cms);
    for (int i = 0; carried && i < sk_X509_num(carried); ++i) {
        X509* cert = sk_X509_value(carried, i);
        X509_up_ref(cert);
        sk_X509_push(untrusted, cert);
    }
    sk_X509_pop_free(carried, X509_free);
    X509_STORE* store = CertificateStore::NewTrustStore();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    if (store && ctx && X509_STORE_CTX_init(ctx, store, signer, untrusted) == 1) {
        X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_ANY);
        // Expiry without a trusted time stamp leaves the validity unknown; there is no revocation
        // data to check here.
        if (X509_verify_cert(ctx) == 1)
            verification.result = 1;
        STACK_OF(X509)* built = X509_STORE_CTX_get1_chain(ctx);
        for (int i = 0; built && i < sk_X509_num(built); ++i) {
            X509* cert = sk_X509_value(built, i);
            X509_up_ref(cert);
            verification.chain.append(CryptoCertificate(cert));
        }
        sk_X509_pop_free(built, X509_free);
    }
    if (verification.chain.isEmpty())
        verification.chain.append(verification.signer);
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    sk_X509_pop_free(untrusted, X509_free);
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return verification;
}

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
        if (CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS &&
            CMS_RecipientInfo_ktri_cert_cmp(info, certificate.Handle()) == 0)
            return true;
    }
    return false;
}

bool Decrypt(CMS_ContentInfo* cms, const UnlockedIdentity& identity, QByteArray* content) {
    BIO* out = BIO_new(BIO_s_mem());
    bool opened = false;
    if (out && CMS_decrypt(cms, identity.Key(), identity.Certificate().Handle(), nullptr, out, CMS_BINARY) == 1) {
        char* data = nullptr;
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
        if (opened || messages.isEmpty())
            break;
        const CryptoCertificate known = CertificateStore::KnownCertificate(path);
        if (!known.IsNull() && !addressed(known))
            continue;
        std::unique_ptr<UnlockedIdentity> identity = CertificateStore::Unlock(path);
        if (!identity || !addressed(identity->Certificate()))
            continue;
        for (CMS_ContentInfo* cms : messages) {
            QByteArray candidate;
            if (!AddressedTo(cms, identity->Certificate()) || !Decrypt(cms, *identity, &candidate))
                continue;
            if (!accept || accept(candidate)) {
                *content = candidate;
                if (usedCertificate)
                    *usedCertificate = identity->Certificate();
                opened = true;
                break;
            }
            OPENSSL_cleanse(candidate.data(), static_cast<size_t>(candidate.size()));
        }
    }
    for (CMS_ContentInfo* cms : messages)
        CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return opened;
}
