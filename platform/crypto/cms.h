#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

#include "platform/crypto/certificate.h"

class UnlockedIdentity;

// Cryptographic message syntax for signatures and envelopes.

// A detached signature (DER) over `data` with SHA-256, embedding the signer's certificate and
// the issuers its identity carries. Empty on failure.
QByteArray CmsSignDetached(const UnlockedIdentity& identity, const QByteArray& data);

// What a document carries besides the signature to judge it offline: revocation data (DER CRLs
// and OCSP responses, from its security store) and the signing time the signer claims (its /M).
struct CmsVerifyInputs {
    QList<QByteArray> crls;
    QList<QByteArray> ocspResponses;
    QList<QByteArray> certificates;
    QDateTime claimedTime;
};

// The check of an RFC 3161 time stamp token.
struct CmsTimeStamp {
    enum State { Absent, Refused, Untrusted, Checked };
    State state = Absent;
    QDateTime time;       // the time the token states (UTC)
    QString authority;    // the common name of its signer
    CryptoCertificate signer;
};

// Result of checking a detached signature.
struct CmsVerification {
    // -1 the signature does not match the data (or is no signature); 0 it matches but the
    // signer's chain is not trusted, the signer was outside its validity at the signing time
    // or a time stamp it carries is refused (validity unknown); 1 it matches and the chain
    // leads to a trusted root.
    int result = -1;
    CryptoCertificate signer;
    QList<CryptoCertificate> chain;  // signer first, as far as it could be built
    CmsTimeStamp timeStamp;          // the signature's time stamp token
    // When the signer is outside its validity now, the time the chain was judged at.
    enum JudgedAt { Now, TimeStampTime, ClaimedTime };
    JudgedAt judgedAt = Now;
    QDateTime signingTime;           // the time stamp's time, else the claimed one
    bool expiredAtSigning = false;   // outside its validity at the signing time too
    enum Revocation { NotChecked, NotRevoked, Revoked };
    Revocation revocation = NotChecked;
    QString revocationSource;        // "CRL" or "OCSP"
};

// Checks `signature` (DER or BER; bytes after the encoded message are ignored) over `data`.
// Trust comes from CertificateStore::NewTrustStore(), intermediates from the message, the
// inputs and the personal store. A time stamp token in the signer's unsigned attributes must
// cover the signature value; revocation is checked against the CRLs and OCSP responses of the
// inputs, of the message and of its revocation-archive attribute (no responder is asked).
CmsVerification CmsVerifyDetached(const QByteArray& signature, const QByteArray& data,
                                  const CmsVerifyInputs& inputs = CmsVerifyInputs());

// Checks a document time stamp: an RFC 3161 token whose message imprint is the hash of `data`.
// result 1 trusted, 0 its signer is not trusted, -1 it does not cover the data.
CmsVerification CmsVerifyTimeStampToken(const QByteArray& token, const QByteArray& data);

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
