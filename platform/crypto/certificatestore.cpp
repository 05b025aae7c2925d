/*
 * Finds the user's certificates and private keys on disk and supplies the roots that chains are
 * checked against. A listing looks for an identity's certificate in a process-wide cache, then in
 * the PEM file beside it, and unlocks the PKCS#12 file only when both fail. A successful unlock
 * feeds the cache and, for a file of the store folder, the PEM file, so that later listings need
 * no passphrase. One mutex guards the callback, the extra paths and the cache. It is held for
 * short copies and updates, because the functions call one another.
 */
#include "platform/crypto/certificatestore.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include <sys/stat.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "platform/system/safefile.h"

// Last of the headers: the crypto library is called through its table from here on.
#include "platform/crypto/cryptolibrary.h"

namespace {

// Identity files larger than this are not read.
constexpr qint64 kMaxStoreFileSize = 1 << 20;

// Also guards g_Known further down. It is not recursive: code that holds it must not call
// Remember() or KnownCertificate(), which lock it again and would deadlock.
QMutex g_Mutex;
PassphraseCallback g_Callback;
QStringList g_ExtraIdentities;
QStringList g_ExtraCertificates;

QString PrivateDataFolder(const QString& name) {
    const QString product =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Pardeel/");
    const QString folder = product + name + QLatin1Char('/');
    // Does nothing when the folder exists. The chmod after it runs on every call, so a folder
    // whose mode was changed is set back to 0700; parent folders keep their mode.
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

// Only the last suffix is replaced: "/a/jane.doe.p12" gives "/a/jane.doe.pem". Entries() compares
// the result as text with QFileInfo::filePath(), so the folder part must stay spelled as in
// p12Path.
QString CompanionPemPath(const QString& p12Path) {
    const QFileInfo info(p12Path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".pem");
}

// Null when the file cannot be opened, exceeds the size limit or is not PKCS#12 DER. The caller
// releases the result with PKCS12_free.
PKCS12* ReadPkcs12(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStoreFileSize)
        return nullptr;
    const QByteArray data = file.readAll();
    // d2i_PKCS12 moves the pointer it is given past the bytes it has read, hence a separate
    // variable.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.constData());
    return d2i_PKCS12(nullptr, &p, data.size());
}

// A null passphrase and an empty one are different inputs to the PKCS#12 key derivation, so
// Unlock() tries both. A file without a private key or without its certificate counts as a
// failure, and whatever was extracted is freed here.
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
    // Popping takes from the end and prepending restores the order: a stack of A, B yields B, then
    // A, and the list ends as A, B. Each popped reference passes to its CryptoCertificate, which
    // leaves only the empty stack to free.
    QList<CryptoCertificate> chain;
    while (ca && sk_X509_num(ca) > 0)
        chain.prepend(CryptoCertificate(sk_X509_pop(ca)));
    sk_X509_free(ca);
    return std::make_unique<UnlockedIdentity>(key, CryptoCertificate(cert), chain);
}

// The certificates of identity files learned in this session (from their certificate beside
// them or from an unlock), so that listing the store opens each file at most once. An entry
// holds while the file keeps its size and modification time.
struct KnownIdentity {
    // Matches no real file, so a default entry can never pass for a current one.
    qint64 size = -1;
    QDateTime modified;
    CryptoCertificate certificate;
};
QHash<QString, KnownIdentity> g_Known;

// Relative and absolute spellings of a path share one entry this way.
QString KnownKey(const QString& p12Path) {
    return QFileInfo(p12Path).absoluteFilePath();
}

void Remember(const QString& p12Path, const CryptoCertificate& certificate) {
    const QFileInfo info(p12Path);
    KnownIdentity known;
    known.size = info.size();
    known.modified = info.lastModified();
    known.certificate = certificate;
    QMutexLocker lock(&g_Mutex);
    g_Known.insert(KnownKey(p12Path), known);
}

// True only for files directly in the folder, not in a subfolder. Comparing QDir objects rather
// than texts makes the "/" at the end of IdentitiesFolder() irrelevant.
bool InStore(const QString& path) {
    return QFileInfo(path).absoluteDir() == QDir(CertificateStore::IdentitiesFolder());
}

void AppendIdentity(const QString& path, QList<CertificateStoreEntry>* out) {
    CertificateStoreEntry entry;
    entry.path = path;
    entry.isIdentity = true;
    entry.certificate = CertificateStore::KnownCertificate(path);
    if (entry.certificate.IsNull()) {
        // Unlock() remembers the certificate (and writes it beside a file of the store).
        std::unique_ptr<UnlockedIdentity> identity = CertificateStore::Unlock(path);
        // A wrong or refused passphrase drops this identity from the listing without failing the
        // rest.
        if (!identity)
            return;
        entry.certificate = identity->Certificate();
    }
    out->append(entry);
}

}  // namespace

// Takes over the caller's reference to the key without adding one. The destructor frees it, so the
// caller must not.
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

// Drops both lists of extra paths. Certificates already learned stay in g_Known.
void CertificateStore::ClearIdentityFiles() {
    QMutexLocker lock(&g_Mutex);
    g_ExtraIdentities.clear();
    g_ExtraCertificates.clear();
}

QStringList CertificateStore::IdentityFiles() {
    QStringList paths;
    {
        QMutexLocker lock(&g_Mutex);
        paths = g_ExtraIdentities;
    }
    const QDir dir(IdentitiesFolder());
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        if (IsIdentityFile(info))
            paths.append(info.filePath());
    }
    return paths;
}

CryptoCertificate CertificateStore::KnownCertificate(const QString& p12Path) {
    const QFileInfo info(p12Path);
    {
        QMutexLocker lock(&g_Mutex);
        const auto found = g_Known.constFind(KnownKey(p12Path));
        if (found != g_Known.constEnd() && found->size == info.size() && found->modified == info.lastModified())
            return found->certificate;
    }
    // Reached when nothing is cached or the file's size or time has changed. A certificate found
    // here is cached, so the PEM file is not read again while the identity file stays the same.
    const CryptoCertificate companion = CryptoCertificate::FromFile(CompanionPemPath(p12Path));
    if (!companion.IsNull())
        Remember(p12Path, companion);
    return companion;
}

QList<CertificateStoreEntry> CertificateStore::Entries() {
    QStringList extraCertificates;
    {
        // Copied out under the lock, which must be released before IdentityFiles() and
        // AppendIdentity() take it themselves.
        QMutexLocker lock(&g_Mutex);
        extraCertificates = g_ExtraCertificates;
    }
    QList<CertificateStoreEntry> identities;
    QList<CertificateStoreEntry> plain;
    // PEM files that belong to an identity. They are skipped in the folder listing below, or the
    // identity would appear a second time as a plain certificate.
    QSet<QString> companions;
    for (const QString& path : IdentityFiles()) {
        companions.insert(CompanionPemPath(path));
        AppendIdentity(path, &identities);
    }
    const QDir dir(IdentitiesFolder());
    QStringList plainPaths = extraCertificates;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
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
    // Also reached when the MAC matched without a passphrase but Parse() found no usable key and
    // certificate.
    if (!identity) {
        PassphraseCallback callback;
        {
            QMutexLocker lock(&g_Mutex);
            // Called on a copy, outside the lock: a prompt can take long, and a callback that used
            // this class would otherwise deadlock.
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
    if (identity) {
        Remember(p12Path, identity->Certificate());
        // A file of the store keeps its certificate beside it, so that later starts list it
        // without its passphrase. Only a cache: a failed write costs an unlock next time.
        const QString pemPath = CompanionPemPath(p12Path);
        if (InStore(p12Path) && CryptoCertificate::FromFile(pemPath).IsNull())
            WriteFileSafely(pemPath, identity->Certificate().ToPem());
    }
    return identity;
}

// Reads the roots folder anew on each call, so a root added there counts from the next check on.
// Null only when the store cannot be allocated; files that hold no certificate are skipped.
X509_STORE* CertificateStore::NewTrustStore() {
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return nullptr;
    X509_STORE_set_default_paths(store);
    const QDir dir(TrustedRootsFolder());
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        // X509_STORE_add_cert takes its own reference, so this object may go at the end of the
        // loop pass.
        const CryptoCertificate cert = CryptoCertificate::FromFile(info.filePath());
        if (!cert.IsNull())
            X509_STORE_add_cert(store, cert.Handle());
    }
    return store;
}

// Goes through Entries(), so an identity whose certificate is not known yet is unlocked here and
// may cause a passphrase prompt.
QList<CryptoCertificate> CertificateStore::AllCertificates() {
    QList<CryptoCertificate> out;
    for (const CertificateStoreEntry& entry : Entries())
        out.append(entry.certificate);
    return out;
}
