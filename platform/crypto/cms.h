#pragma once

#include <QByteArray>
#include <QList>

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

// Opens an enveloped-data message with the first identity of the personal store that it is
// addressed to (keys are unlocked only for matching recipients). False when none opens it.
bool CmsDecryptEnvelope(const QByteArray& envelope, QByteArray* content, CryptoCertificate* usedCertificate);
