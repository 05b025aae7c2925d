#include "platform/crypto/certificatestore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <sys/stat.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "platform/system/safefile.h"

namespace {

// Identity files larger than this are not read.
constexpr qint64 kMaxStoreFileSize = 1 << 20;

QMutex g_Mutex;
PassphraseCallback g_Callback;
QStringList g_ExtraIdentities;
QStringList g_ExtraCertificates;

QString PrivateDataFolder(const QString& name) {
    const QString product =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Pardeel/");
    const QString folder = product + name + QLatin1Char('/');
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

bool IsIdentityFile(const QFileInfo& info) {
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("p12") || suffix == QLatin1String("pfx");
}

bool IsCertificateFile(const QFileInfo& info) {
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("pem") || suffix == QLatin1String("crt") || suffix == QLatin1String("cer") ||
           suffix == QLatin1String("der");
}

QString CompanionPemPath(const QString& p12Path) {
    const QFileInfo info(p12Path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".pem");
}

PKCS12* ReadPkcs12(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStoreFileSize)
        return nullptr;
    const QByteArray data = file.readAll();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.constData());
    return d2i_PKCS12(nullptr, &p, data.size());
}

std::unique_ptr<UnlockedIdentity> Parse(PKCS12* p12, const char* passphrase) {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    if (PKCS12_parse(p12, passphrase, &key, &cert, &ca) != 1 || !key || !cert) {
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(ca, X509_free);
        return nullptr;
    }
    QList<CryptoCertificate> chain;
    while (ca && sk_X509_num(ca) > 0)
        chain.prepend(CryptoCertificate(sk_X509_pop(ca)));
    sk_X509_free(ca);
    return std::make_unique<UnlockedIdentity>(key, CryptoCertificate(cert), chain);
}

void AppendIdentity(const QString& path, QList<CertificateStoreEntry>* out) {
    CertificateStoreEntry entry;
    entry.path = path;
    entry.isIdentity = true;
    const QString pemPath = CompanionPemPath(path);
    entry.certificate = CryptoCertificate::FromFile(pemPath);
    if (entry.certificate.IsNull()) {
        std::unique_ptr<UnlockedIdentity> identity = CertificateStore::Unlock(path);
        if (!identity)
            return;
        entry.certificate = identity->Certificate();
        // Only a cache of the identity's certificate: a failed write costs an unlock next time.
        WriteFileSafely(pemPath, entry.certificate.ToPem());
    }
    out->append(entry);
}

}  // namespace

UnlockedIdentity::UnlockedIdentity(EVP_PKEY* key,
                                   const CryptoCertificate& certificate,
                                   const QList<CryptoCertificate>& chain)
    : m_Key(key), m_Certificate(certificate), m_Chain(chain) {}

UnlockedIdentity::~UnlockedIdentity() {
    EVP_PKEY_free(m_Key);
}

QString CertificateStore::IdentitiesFolder() {
    return PrivateDataFolder(QStringLiteral("identities"));
}

QString CertificateStore::TrustedRootsFolder() {
    return PrivateDataFolder(QStringLiteral("trusted-roots"));
}

void CertificateStore::SetPassphraseCallback(PassphraseCallback callback) {
    QMutexLocker lock(&g_Mutex);
    g_Callback = std::move(callback);
}

void CertificateStore::AddIdentityFile(const QString& p12Path) {
    QMutexLocker lock(&g_Mutex);
    if (!g_ExtraIdentities.contains(p12Path))
        g_ExtraIdentities.append(p12Path);
}

void CertificateStore::AddCertificateFile(const QString& path) {
    QMutexLocker lock(&g_Mutex);
    if (!g_ExtraCertificates.contains(path))
        g_ExtraCertificates.append(path);
}

void CertificateStore::ClearIdentityFiles() {
    QMutexLocker lock(&g_Mutex);
    g_ExtraIdentities.clear();
    g_ExtraCertificates.clear();
}

QList<CertificateStoreEntry> CertificateStore::Entries() {
    QStringList extra;
    QStringList extraCertificates;
    {
        QMutexLocker lock(&g_Mutex);
        extra = g_ExtraIdentities;
        extraCertificates = g_ExtraCertificates;
    }
    QList<CertificateStoreEntry> identities;
    QList<CertificateStoreEntry> plain;
    for (const QString& path : extra)
        AppendIdentity(path, &identities);

    const QDir dir(IdentitiesFolder());
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    QSet<QString> companions;
    for (const QFileInfo& info : files) {
        if (IsIdentityFile(info)) {
            companions.insert(CompanionPemPath(info.filePath()));
            AppendIdentity(info.filePath(), &identities);
        }
    }
    QStringList plainPaths = extraCertificates;
    for (const QFileInfo& info : files) {
        if (IsCertificateFile(info) && !companions.contains(info.filePath()))
            plainPaths.append(info.filePath());
    }
    for (const QString& path : plainPaths) {
        CertificateStoreEntry entry;
        entry.path = path;
        entry.certificate = CryptoCertificate::FromFile(entry.path);
        if (!entry.certificate.IsNull())
            plain.append(entry);
    }
    return identities + plain;
}

std::unique_ptr<UnlockedIdentity> CertificateStore::Unlock(const QString& p12Path) {
    PKCS12* p12 = ReadPkcs12(p12Path);
    if (!p12)
        return nullptr;
    std::unique_ptr<UnlockedIdentity> identity;
    // An identity without a passphrase opens silently; the MAC check tells which form applies.
    if (PKCS12_verify_mac(p12, "", 0) == 1)
        identity = Parse(p12, "");
    else if (PKCS12_verify_mac(p12, nullptr, 0) == 1)
        identity = Parse(p12, nullptr);
    if (!identity) {
        PassphraseCallback callback;
        {
            QMutexLocker lock(&g_Mutex);
            callback = g_Callback;
        }
        QByteArray passphrase;
        if (callback && callback(p12Path, &passphrase)) {
            identity = Parse(p12, passphrase.constData());
        }
        if (!passphrase.isEmpty())
            OPENSSL_cleanse(passphrase.data(), static_cast<size_t>(passphrase.size()));
    }
    PKCS12_free(p12);
    return identity;
}

X509_STORE* CertificateStore::NewTrustStore() {
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return nullptr;
    X509_STORE_set_default_paths(store);
    const QDir dir(TrustedRootsFolder());
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        const CryptoCertificate cert = CryptoCertificate::FromFile(info.filePath());
        if (!cert.IsNull())
            X509_STORE_add_cert(store, cert.Handle());
    }
    return store;
}

QList<CryptoCertificate> CertificateStore::AllCertificates() {
    QList<CryptoCertificate> out;
    for (const CertificateStoreEntry& entry : Entries())
        out.append(entry.certificate);
    return out;
}
