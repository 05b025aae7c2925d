/*
 * Wraps an OpenSSL X509 in a value type that shares the certificate by reference count, and turns
 * its parts into Qt strings, byte arrays and dates. Bytes enter through FromData as PEM or DER; if
 * neither parses, the wrapper holds null, and the readers answer that state with an empty or false
 * result. Subject and issuer run through NameText, which escapes values, and X500Attribute picks
 * one attribute back out of such text and undoes the escaping. Validity times stay in UTC until
 * CertificateTimeText makes them local for display.
 */
#include "platform/crypto/certificate.h"

#include <QFile>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

// Last of the headers: the crypto library is called through its table from here on.
#include "platform/crypto/cryptolibrary.h"

namespace {

// The listed types get fixed labels, some unlike OpenSSL's own short names: it says "ST" and
// "emailAddress" where this gives "S" and "E". Other types fall back to the OpenSSL name.
QString AttributeName(int nid) {
    switch (nid) {
        case NID_commonName:
            return QStringLiteral("CN");
        case NID_pkcs9_emailAddress:
            return QStringLiteral("E");
        case NID_countryName:
            return QStringLiteral("C");
        case NID_organizationName:
            return QStringLiteral("O");
        case NID_organizationalUnitName:
            return QStringLiteral("OU");
        case NID_localityName:
            return QStringLiteral("L");
        case NID_stateOrProvinceName:
            return QStringLiteral("S");
        default: {
            const char* sn = OBJ_nid2sn(nid);
            return sn ? QString::fromLatin1(sn) : QStringLiteral("OID");
        }
    }
}

// A backslash goes before each character that has a meaning in name text, so "Smith, Ann" becomes
// "Smith\, Ann" and its comma can't be taken for a separator by X500Attribute.
QString EscapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == QLatin1Char(',') || c == QLatin1Char('+') || c == QLatin1Char('"') ||
            c == QLatin1Char('\\') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(';'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString NameText(const X509_NAME* name) {
    if (!name)
        return QString();
    QStringList parts;
    const int count = X509_NAME_entry_count(name);
    // Walks the entries backwards: a name stored as C, O, CN reads "CN=..., O=..., C=...".
    for (int i = count - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
        unsigned char* utf8 = nullptr;
        // Converts whatever string type the entry has into a newly allocated UTF-8 buffer, freed
        // below. A negative length means failure, and the attribute is then listed with an empty
        // value.
        const int length = ASN1_STRING_to_UTF8(&utf8, data);
        QString value = length >= 0 ? QString::fromUtf8(reinterpret_cast<const char*>(utf8), length) : QString();
        OPENSSL_free(utf8);
        parts << AttributeName(OBJ_obj2nid(object)) + QLatin1Char('=') + EscapeValue(value);
    }
    return parts.join(QStringLiteral(", "));
}

QDateTime FromAsn1Time(const ASN1_TIME* time) {
    struct tm tm = {};
    // Null is tested first because ASN1_TIME_to_tm takes a null time to mean the current time.
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return QDateTime();
    // The tm struct counts years from 1900 and months from 0: March 2025 arrives as 125 and 2.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

}  // namespace

// Takes over the caller's reference without adding one, so the caller must not free the
// certificate afterwards.
CryptoCertificate::CryptoCertificate(X509* adopted) : m_Cert(adopted) {}

CryptoCertificate::CryptoCertificate(const CryptoCertificate& other) : m_Cert(other.m_Cert) {
    if (m_Cert)
        X509_up_ref(m_Cert);
}

CryptoCertificate& CryptoCertificate::operator=(const CryptoCertificate& other) {
    if (this != &other) {
        // The new reference is taken before the old one is released, so the count can't drop to
        // zero in between when both wrappers hold the same X509.
        if (other.m_Cert)
            X509_up_ref(other.m_Cert);
        X509_free(m_Cert);
        m_Cert = other.m_Cert;
    }
    return *this;
}

CryptoCertificate::~CryptoCertificate() {
    X509_free(m_Cert);
}

CryptoCertificate CryptoCertificate::FromData(const QByteArray& data) {
    BIO* bio = BIO_new_mem_buf(data.constData(), data.size());
    if (!bio)
        return CryptoCertificate();
    // PEM is tried first and reads only the first certificate of the data; DER is the fallback.
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!cert) {
        // d2i_X509 advances the pointer it is given, hence the separate variable.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data.constData());
        cert = d2i_X509(nullptr, &p, data.size());
    }
    return CryptoCertificate(cert);
}

CryptoCertificate CryptoCertificate::FromFile(const QString& path) {
    QFile file(path);
    // Files above 1 MiB (1048576 bytes) are refused before anything is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return CryptoCertificate();
    return FromData(file.readAll());
}

QByteArray CryptoCertificate::ToDer() const {
    if (!m_Cert)
        return QByteArray();
    // A null pointer makes i2d_X509 allocate the buffer itself, which must then be freed here.
    unsigned char* out = nullptr;
    const int length = i2d_X509(m_Cert, &out);
    QByteArray der = length > 0 ? QByteArray(reinterpret_cast<const char*>(out), length) : QByteArray();
    OPENSSL_free(out);
    return der;
}

QByteArray CryptoCertificate::ToPem() const {
    if (!m_Cert)
        return QByteArray();
    BIO* bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (bio && PEM_write_bio_X509(bio, m_Cert) == 1) {
        char* data = nullptr;
        // The data still belongs to the BIO, so it is copied before BIO_free.
        const long length = BIO_get_mem_data(bio, &data);
        pem = QByteArray(data, static_cast<int>(length));
    }
    BIO_free(bio);
    return pem;
}

QString CryptoCertificate::SubjectText() const {
    return m_Cert ? NameText(X509_get_subject_name(m_Cert)) : QString();
}

QString CryptoCertificate::IssuerText() const {
    return m_Cert ? NameText(X509_get_issuer_name(m_Cert)) : QString();
}

QString CryptoCertificate::SerialHex() const {
    if (!m_Cert)
        return QString();
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(m_Cert), nullptr);
    if (!bn)
        return QString();
    QByteArray bytes(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    // Zero takes no bytes in a BIGNUM, so a serial of 0 is given one byte and reads "00"; 256
    // reads "0100".
    if (bytes.isEmpty())
        bytes = QByteArray(1, '\0');
    return QString::fromLatin1(bytes.toHex());
}

QDateTime CryptoCertificate::NotBefore() const {
    return m_Cert ? FromAsn1Time(X509_get0_notBefore(m_Cert)) : QDateTime();
}

QDateTime CryptoCertificate::NotAfter() const {
    return m_Cert ? FromAsn1Time(X509_get0_notAfter(m_Cert)) : QDateTime();
}

// Returns the 32 raw digest bytes, not hex text.
QByteArray CryptoCertificate::Sha256Fingerprint() const {
    if (!m_Cert)
        return QByteArray();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(m_Cert, EVP_sha256(), md, &length) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(md), static_cast<int>(length));
}

bool CryptoCertificate::AllowsSigning() const {
    if (!m_Cert)
        return false;
    const uint32_t flags = X509_get_extension_flags(m_Cert);
    // Without a key usage extension the key's use is unrestricted. With one, either of the two
    // signing bits is enough.
    if (!(flags & EXFLAG_KUSAGE))
        return true;
    return (X509_get_key_usage(m_Cert) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
}

// Tells that subject and issuer names match; the signature is not verified.
bool CryptoCertificate::IsSelfIssued() const {
    return m_Cert && (X509_get_extension_flags(m_Cert) & EXFLAG_SI);
}

bool CryptoCertificate::operator==(const CryptoCertificate& other) const {
    // Two empty wrappers are equal, an empty and a filled one are not. Filled ones compare by
    // certificate content, so separately parsed copies match.
    if (!m_Cert || !other.m_Cert)
        return m_Cert == other.m_Cert;
    return X509_cmp(m_Cert, other.m_Cert) == 0;
}

// The key is matched as a plain prefix, so it must include the equals sign: "C" would also hit
// "CN=". The first match wins, and a missing attribute can't be told from an empty one.
QString X500Attribute(const QString& x500Text, const QString& key) {
    // An attribute starts the text or follows a separating ", " (or ","); an escaped comma
    // inside a value is no separator.
    int start = -1;
    bool escaped = false;
    bool atBoundary = true;
    for (int i = 0; i < x500Text.size(); ++i) {
        const QChar c = x500Text.at(i);
        // With key "CN=" and text "O=a\, CN=b, CN=Ann", the escaped comma opens no boundary, so
        // the match comes at index 12 and the value starts at 15: "Ann".
        if (atBoundary && x500Text.midRef(i).startsWith(key)) {
            start = i + key.size();
            break;
        }
        if (escaped) {
            escaped = false;
            atBoundary = false;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            escaped = true;
            atBoundary = false;
        } else if (c == QLatin1Char(',')) {
            atBoundary = true;
        } else if (!(atBoundary && c == QLatin1Char(' '))) {
            atBoundary = false;
        }
    }
    if (start < 0)
        return QString();
    QString value;
    for (int i = start; i < x500Text.size(); ++i) {
        const QChar c = x500Text.at(i);
        // Drops the backslash and keeps the next character literally, even a comma; a lone
        // backslash at the end is kept.
        if (c == QLatin1Char('\\') && i + 1 < x500Text.size()) {
            value += x500Text.at(++i);
            continue;
        }
        if (c == QLatin1Char(','))
            break;
        value += c;
    }
    return value;
}

QString CertificateTimeText(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(Qt::TextDate) : QString();
}
