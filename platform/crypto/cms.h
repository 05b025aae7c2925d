#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

#include "platform/crypto/certificate.h"

class UnlockedIdentity;

// Cryptographic message syntax for signatures and envelopes.

// A detached signature (DER) over `data` with SHA-256, embedding the signer's certificate and
// the issuers its identity carries. Empty on failure.
QByteArray CmsSignDetached(const UnlockedIdentity& identity, const QByteArray& data);

// Result of checking a detached signature.
struct CmsVerification {
    // -1 the signature does not match the data (or is no signature); 0 it matches but the
    // signer's chain is not trusted or the signer is outside its validity (validity unknown);
    // 1 it matches and the chain leads to a trusted root.
    int result = -1;
    CryptoCertificate signer;
    QList<CryptoCertificate> chain;  // signer first, as far as it could be built
};

// Checks `signature` (DER or BER; bytes after the encoded message are ignored) over `data`.
// Trust comes from CertificateStore::NewTrustStore(), intermediates from the message and the
// personal store. Revocation is not checked.
CmsVerification CmsVerifyDetached(const QByteArray& signature, const QByteArray& data);

// An enveloped-data message (DER) of `content` for one recipient, AES-256-CBC. Empty on failure.
QByteArray CmsEncryptEnvelope(const QByteArray& content, const CryptoCertificate& recipient);

// Opens the first of the enveloped-data messages whose content `accept` takes (any, when
// `accept` is empty) with an identity of the personal store it is addressed to. Each identity is
// unlocked (its passphrase asked) at most once per call, and only when a message is addressed to
// it or its certificate is not known yet. False when none opens.
bool CmsDecryptEnvelopes(const QList<QByteArray>& envelopes,
                         const std::function<bool(const QByteArray&)>& accept,
                         QByteArray* content,
                         CryptoCertificate* usedCertificate);
