#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/crypto/certificate.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_store_st X509_STORE;

// One certificate of the user's personal store: an identity (a PKCS#12 file holding a private
// key, listed through the certificate kept beside it in PEM) or a plain certificate of someone
// to encrypt for.
struct CertificateStoreEntry {
    CryptoCertificate certificate;
    QString path;  // the PKCS#12 file of an identity, else the certificate file
    bool isIdentity = false;
};

// An identity whose private key has been unlocked for one operation. The key is freed (and
// wiped by OpenSSL) with the object.
class UnlockedIdentity {
public:
    UnlockedIdentity(EVP_PKEY* key, const CryptoCertificate& certificate, const QList<CryptoCertificate>& chain);
    ~UnlockedIdentity();
    UnlockedIdentity(const UnlockedIdentity&) = delete;
    UnlockedIdentity& operator=(const UnlockedIdentity&) = delete;

    EVP_PKEY* Key() const { return m_Key; }
    const CryptoCertificate& Certificate() const { return m_Certificate; }
    // Further certificates the PKCS#12 file carried (issuers of the identity).
    const QList<CryptoCertificate>& Chain() const { return m_Chain; }

private:
    EVP_PKEY* m_Key;
    CryptoCertificate m_Certificate;
    QList<CryptoCertificate> m_Chain;
};

// Asked for the passphrase of an identity file when its key is about to be used; false when
// the user gives none. The passphrase is used once and wiped.
using PassphraseCallback = std::function<bool(const QString& identityPath, QByteArray* passphrase)>;

// The user's personal certificate store ("<data>/Pardeel/identities", private to the user) and
// trust ("<data>/Pardeel/trusted-roots" plus the system's certificate bundle).
class CertificateStore {
public:
    // The folders, created private (0700) when missing. Each ends with "/".
    static QString IdentitiesFolder();
    static QString TrustedRootsFolder();

    // Identities first, then plain certificates, each group in file-name order. An identity
    // whose certificate is not known yet (KnownCertificate) is opened (with its passphrase), so
    // each is opened at most once per process; one that cannot be opened is left out.
    static QList<CertificateStoreEntry> Entries();
    // The identity files: those added for this process, then the store's, without opening any.
    static QStringList IdentityFiles();
    // The certificate of an identity file as far as it is known without its passphrase: learned
    // by an earlier unlock in this process, or kept beside it in PEM. Null when unknown.
    static CryptoCertificate KnownCertificate(const QString& p12Path);

    // The program's passphrase prompt (none by default: only identities without a passphrase
    // open).
    static void SetPassphraseCallback(PassphraseCallback callback);
    // An identity file outside the store that this process may use as well (developer tools
    // name one on their command line). Listed before the store's own.
    static void AddIdentityFile(const QString& p12Path);
    // A plain certificate outside the store that this process may encrypt for, likewise.
    static void AddCertificateFile(const QString& path);
    static void ClearIdentityFiles();

    // Opens an identity file: first without a passphrase, then with the callback's. Its
    // certificate becomes known for this process; a file of the store gets it written beside it.
    static std::unique_ptr<UnlockedIdentity> Unlock(const QString& p12Path);

    // A store of the trusted roots; the caller frees it with X509_STORE_free.
    static X509_STORE* NewTrustStore();
    // Every certificate of the personal store, for use as intermediates.
    static QList<CryptoCertificate> AllCertificates();
};
