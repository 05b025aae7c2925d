// The credential store: the in-memory backend used by tests and when no keyring answers.

#include <QtTest>

#include <dlfcn.h>

#include "platform/credentials/credentialstore.h"

Q_DECLARE_METATYPE(CredentialStore::Backend)

namespace {

bool KeyringLibraryLoaded() {
    void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

// Sets an environment variable for one scope and puts back what was there before.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : name_(name), saved_(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (saved_.isNull())
            qunsetenv(name_);
        else
            qputenv(name_, saved_);
    }

private:
    const char* name_;
    QByteArray saved_;
};

}  // namespace

class TestCredentialStore : public QObject {
    Q_OBJECT

private slots:
    void init() { CredentialStore::ResetForTesting(); }

    // Runs first: the later functions load the keyring library on purpose.
    void memoryChoiceDoesNotLoadKeyringLibrary() {
        if (KeyringLibraryLoaded())
            QSKIP("the keyring library was loaded by an earlier test function of this run");
        QVERIFY(CredentialStore::Store("proxy_pw", "secret"));
        QCOMPARE(CredentialStore::Lookup("proxy_pw"), QString("secret"));
        CredentialStore::Lookup("smtp_password");
        CredentialStore::Remove("proxy_pw");
        QCOMPARE(CredentialStore::CurrentBackend(), CredentialStore::Backend::Memory);
        QVERIFY(!KeyringLibraryLoaded());
    }

    void memoryBackend() {
        QCOMPARE(qEnvironmentVariable("PARDEEL_CREDENTIALS"), QString("memory"));
        QCOMPARE(CredentialStore::CurrentBackend(), CredentialStore::Backend::Memory);

        bool found = true;
        QVERIFY(CredentialStore::Lookup("proxy_pw", &found).isEmpty());
        QVERIFY(!found);

        QVERIFY(CredentialStore::Store("proxy_pw", QString::fromUtf8("pässwörd with spaces")));
        QVERIFY(CredentialStore::Store("smtp_password", "other"));
        QCOMPARE(CredentialStore::Lookup("proxy_pw", &found), QString::fromUtf8("pässwörd with spaces"));
        QVERIFY(found);
        QCOMPARE(CredentialStore::Lookup("smtp_password"), QString("other"));

        QVERIFY(CredentialStore::Store("proxy_pw", "replaced"));
        QCOMPARE(CredentialStore::Lookup("proxy_pw"), QString("replaced"));

        // An empty secret removes the entry.
        QVERIFY(CredentialStore::Store("proxy_pw", QString()));
        CredentialStore::Lookup("proxy_pw", &found);
        QVERIFY(!found);

        CredentialStore::Remove("smtp_password");
        QVERIFY(CredentialStore::Lookup("smtp_password").isEmpty());
        QVERIFY(!CredentialStore::Store(QString(), "x"));
    }

    void noKeyringFallsBackToMemory_data() {
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<CredentialStore::Backend>("backendBeforeUse");
        // With a session bus that does not exist, the real library loads but cannot reach a
        // keyring: that shows only when a secret is stored.
        QTest::newRow("no session bus")
            << QByteArray() << "the keyring did not answer \\(store: " << CredentialStore::Backend::Keyring;
        QTest::newRow("library missing")
            << QByteArray("/nonexistent/libsecret-1.so.0")
            << "the keyring did not answer \\(load: .*nonexistent" << CredentialStore::Backend::Memory;
        QTest::newRow("library without the functions")
            << QByteArray("libc.so.6") << "the keyring did not answer \\(load: .*secret_password_store_sync"
            << CredentialStore::Backend::Memory;
    }

    void noKeyringFallsBackToMemory() {
        // Without the environment switch, a keyring that cannot be used keeps the secret in
        // memory for the rest of the run.
        QFETCH(QByteArray, library);
        QFETCH(QString, warning);
        QFETCH(CredentialStore::Backend, backendBeforeUse);
        ScopedEnvironment choice("PARDEEL_CREDENTIALS", QByteArray());
        ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pardeel-test-bus");
        ScopedEnvironment libraryFile("PARDEEL_SECRET_LIBRARY", library);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Credential store: " + warning));
        QCOMPARE(CredentialStore::CurrentBackend(), backendBeforeUse);
        QVERIFY(CredentialStore::Store("smtp_password", "kept-in-memory"));
        QCOMPARE(CredentialStore::CurrentBackend(), CredentialStore::Backend::Memory);
        QCOMPARE(CredentialStore::Lookup("smtp_password"), QString("kept-in-memory"));
        QVERIFY(CredentialStore::Store("proxy_pw", "also-in-memory"));
        QCOMPARE(CredentialStore::Lookup("proxy_pw"), QString("also-in-memory"));
    }

    // The real keyring, run by hand inside a session that has one, e.g.
    //   dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets;
    //       PARDEEL_TEST_KEYRING=1 tst_credentialstore'
    void keyringRoundTrip() {
        if (qEnvironmentVariable("PARDEEL_TEST_KEYRING") != QLatin1String("1"))
            QSKIP("needs a running Secret Service (set PARDEEL_TEST_KEYRING=1)");
        const QByteArray savedChoice = qgetenv("PARDEEL_CREDENTIALS");
        qunsetenv("PARDEEL_CREDENTIALS");
        const QString name = QStringLiteral("pardeel_test_secret");
        QVERIFY(CredentialStore::Store(name, QString::fromUtf8("kéyring secret")));
        QCOMPARE(CredentialStore::CurrentBackend(), CredentialStore::Backend::Keyring);
        CredentialStore::ResetForTesting();  // forget what this process saw: ask the keyring
        bool found = false;
        QCOMPARE(CredentialStore::Lookup(name, &found), QString::fromUtf8("kéyring secret"));
        QVERIFY(found);
        CredentialStore::Remove(name);
        CredentialStore::ResetForTesting();
        CredentialStore::Lookup(name, &found);
        QVERIFY(!found);
        QCOMPARE(CredentialStore::CurrentBackend(), CredentialStore::Backend::Keyring);
        qputenv("PARDEEL_CREDENTIALS", savedChoice);
    }
};

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
