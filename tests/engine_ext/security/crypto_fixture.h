// A private data folder with a test certificate authority and identities made by the openssl
// command: a root, signers with and without an e-mail, an expired signer, a self-signed one and
// two recipients A and B. Identities are PKCS#12 files protected by "secret" (one without a
// passphrase); the root is trusted through the trusted-roots folder.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/crypto/certificatestore.h"
#include "tests/support/testfiles.h"

namespace crypto_fixture {

inline QByteArray ReadAll(const QString& path) {
    return ReadFile(path);
}

inline bool WriteAll(const QString& path, const QByteArray& data) {
    return WriteFile(path, data);
}

// Runs a program; its standard output (and error when asked) goes to `out`.
inline bool Run(const QString& program,
                const QStringList& args,
                QByteArray* out = nullptr,
                const QByteArray& input = QByteArray(),
                bool mergeErrors = true,
                const QString& workDir = QString()) {
    QProcess p;
    if (mergeErrors)
        p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return false;
    const QByteArray all = p.readAllStandardOutput();
    if (out)
        *out = all;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The corpus folder: the one beside the source tree, or the one named by the environment
// variable PARDEEL_CORPUS_DIR (checkouts kept elsewhere). Empty when neither exists.
inline QString CorpusDir() {
    const QString built = QString::fromUtf8(PARDEEL_CORPUS_DIR);
    if (QDir(built).exists())
        return built;
    const QString env = QString::fromLocal8Bit(qgetenv("PARDEEL_CORPUS_DIR"));
    return !env.isEmpty() && QDir(env).exists() ? env : QString();
}

inline QString CorpusFile(const QString& relative) {
    return CorpusDir() + QLatin1Char('/') + relative;
}

inline bool HaveProgram(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// pdfsig and the tools that make its certificate database.
inline bool HaveNssTools() {
    return HaveProgram("certutil") && HaveProgram("pk12util") && HaveProgram("pdfsig");
}

// The identities the fixture makes, by file base name.
struct Identity {
    const char* name;
    const char* subject;
    const char* kind;  // "signer", "recipient", "expired", "self"
    bool passphrase;
};

inline const QList<Identity>& Identities() {
    static const QList<Identity> list = {
        {"jane", "/C=US/O=Example Org/CN=Doe, Jane/emailAddress=jane@example.org", "signer", true},
        {"plain", "/C=DE/O=Example Org/CN=Plain Signer", "signer", false},
        {"expired", "/C=US/O=Example Org/CN=Expired Signer", "expired", true},
        {"self", "/C=US/O=Nobody/CN=Self Signed", "self", true},
        {"recipA", "/C=US/O=Example Org/CN=Recipient A", "recipient", true},
        {"recipB", "/C=US/O=Example Org/CN=Recipient B", "recipient", true},
    };
    return list;
}

class CertificateAuthority {
public:
    static constexpr const char* kPassphrase = "secret";

    // Makes everything; false (with the reason in Error()) when openssl fails.
    bool Create() {
        if (!m_Home.isValid())
            return Fail("no temporary folder");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_Home.path() + "/data"));
        QDir().mkpath(m_Home.path() + "/data");
        m_Work = m_Home.path() + "/ca";
        QDir().mkpath(m_Work + "/newcerts");
        WriteAll(m_Work + "/index.txt", QByteArray());
        // Serials with letters, so that their case shows.
        WriteAll(m_Work + "/serial", "7ACE1001\n");
        WriteAll(m_Work + "/ca.cnf",
                 "[ca]\ndefault_ca=testca\n[testca]\ndir=.\ndatabase=./index.txt\nnew_certs_dir=./newcerts\n"
                 "serial=./serial\ndefault_md=sha256\npolicy=anything\nunique_subject=no\ncopy_extensions=none\n"
                 "[anything]\ncountryName=optional\norganizationName=optional\ncommonName=supplied\n"
                 "emailAddress=optional\n"
                 "[signer]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,nonRepudiation\n"
                 "[recipient]\nbasicConstraints=CA:FALSE\nkeyUsage=keyEncipherment,dataEncipherment\n"
                 "[root]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                 "subjectKeyIdentifier=hash\n");
        if (!Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem",
                      "-subj", "/C=US/O=Example Org/CN=Example Test Root", "-days", "3650", "-config", "ca.cnf",
                      "-extensions", "root"}))
            return false;
        for (const Identity& id : Identities()) {
            const QString name = QString::fromLatin1(id.name);
            const QString kind = QString::fromLatin1(id.kind);
            if (kind == "self") {
                if (!Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                              name + ".pem", "-subj", QString::fromUtf8(id.subject), "-days", "365"}))
                    return false;
            } else {
                if (!Openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                              name + ".csr", "-subj", QString::fromUtf8(id.subject)}))
                    return false;
                QStringList args = {"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "root.pem", "-keyfile",
                                    "root.key", "-in", name + ".csr", "-out", name + ".pem", "-extensions",
                                    kind == "recipient" ? "recipient" : "signer"};
                if (kind == "expired")
                    args << "-startdate" << "20200101000000Z" << "-enddate" << "20210101000000Z";
                else
                    args << "-days" << "365";
                if (!Openssl(args))
                    return false;
            }
            QStringList p12 = {"pkcs12", "-export", "-inkey", name + ".key", "-in", name + ".pem", "-out",
                               name + ".p12", "-name", name, "-passout",
                               id.passphrase ? QStringLiteral("pass:") + kPassphrase : QStringLiteral("pass:")};
            if (kind != "self")
                p12 << "-certfile" << "root.pem";
            if (!Openssl(p12))
                return false;
        }
        // Trust the root; the test installs identities as it needs them.
        QFile::copy(m_Work + "/root.pem", CertificateStore::TrustedRootsFolder() + "root.pem");
        CertificateStore::SetPassphraseCallback([](const QString&, QByteArray* out) {
            *out = kPassphrase;
            return true;
        });
        return true;
    }

    // Copies an identity's PKCS#12 file into the personal store (without the PEM beside it, so
    // the store writes that itself).
    bool Install(const QString& name) const {
        return QFile::copy(File(name + ".p12"), CertificateStore::IdentitiesFolder() + name + ".p12");
    }
    // Installs a plain certificate (someone to encrypt for).
    bool InstallCertificate(const QString& name) const {
        return QFile::copy(File(name + ".pem"), CertificateStore::IdentitiesFolder() + name + "-cert.pem");
    }
    // Empties the personal store.
    void Uninstall() const {
        QDir dir(CertificateStore::IdentitiesFolder());
        for (const QString& f : dir.entryList(QDir::Files))
            dir.remove(f);
    }

    // An NSS database in `dir` for pdfsig that trusts the root and holds the named identities.
    bool MakeNssDatabase(const QString& dir, const QStringList& identities) const {
        const QString db = "sql:" + dir;
        if (!QDir().mkpath(dir) || !Run("certutil", {"-N", "-d", db, "--empty-password"}) ||
            !Run("certutil", {"-A", "-d", db, "-n", "testroot", "-t", "CT,C,C", "-i", File("root.pem")}))
            return false;
        for (const QString& name : identities) {
            if (!Run("pk12util", {"-i", File(name + ".p12"), "-d", db, "-W", kPassphrase}))
                return false;
        }
        return true;
    }

    QString File(const QString& name) const { return m_Work + "/" + name; }
    QString Home() const { return m_Home.path(); }
    const QString& Error() const { return m_Error; }

    bool Openssl(const QStringList& args, QByteArray* out = nullptr) {
        QByteArray text;
        if (Run("openssl", args, &text, QByteArray(), true, m_Work)) {
            if (out)
                *out = text;
            return true;
        }
        return Fail("openssl " + args.join(' ') + ": " + QString::fromLocal8Bit(text));
    }

private:
    bool Fail(const QString& why) {
        m_Error = why;
        return false;
    }

    QTemporaryDir m_Home;
    QString m_Work;
    QString m_Error;
};

}  // namespace crypto_fixture
