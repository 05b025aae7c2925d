#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

typedef struct x509_st X509;

// A counted reference to one X.509 certificate. Copies share the certificate.
class CryptoCertificate {
public:
    CryptoCertificate() = default;
    // Takes over one reference.
    explicit CryptoCertificate(X509* adopted);
    CryptoCertificate(const CryptoCertificate& other);
    CryptoCertificate& operator=(const CryptoCertificate& other);
    ~CryptoCertificate();

    // From PEM or DER bytes; null when they hold no certificate.
    static CryptoCertificate FromData(const QByteArray& data);
    static CryptoCertificate FromFile(const QString& path);

    bool IsNull() const { return m_Cert == nullptr; }
    X509* Handle() const { return m_Cert; }

    QByteArray ToDer() const;
    QByteArray ToPem() const;
    // Names as X.500 texts, most specific attribute first ("CN=Doe\, Jane, O=Example, C=US").
    QString SubjectText() const;
    QString IssuerText() const;
    // Serial number as lower-case hexadecimal, most significant byte first.
    QString SerialHex() const;
    QDateTime NotBefore() const;
    QDateTime NotAfter() const;
    QByteArray Sha256Fingerprint() const;
    // Whether the certificate may be used to sign documents: no key usage limits, or one that
    // includes digital signatures or non-repudiation.
    bool AllowsSigning() const;
    bool IsSelfIssued() const;

    bool operator==(const CryptoCertificate& other) const;

private:
    X509* m_Cert = nullptr;
};

// The value of an attribute ("CN=", "E=", "C=", "O=") of an X.500 text: the text after the
// first attribute of that name up to the next unescaped ","; escapes are removed
// ("CN=Doe\, Jane" gives "Doe, Jane"). Empty when the attribute does not occur.
QString X500Attribute(const QString& x500Text, const QString& key);

// A point in time as the certificate texts show it: local time, Qt's text date format.
QString CertificateTimeText(const QDateTime& time);

// The version text of the crypto library certificates and signatures use, opening it if it is not
// open yet; empty when it cannot be loaded.
QString CryptoLibraryVersion();
