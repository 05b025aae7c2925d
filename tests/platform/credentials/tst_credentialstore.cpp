// The credential store: the in-memory backend used by tests and when no keyring answers.

#include <QtTest>

#include "platform/credentials/credentialstore.h"

class TestCredentialStore : public QObject {
    Q_OBJECT

private slots:
    void init() { CredentialStore::ResetForTesting(); }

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

    void noKeyringFallsBackToMemory() {
        // Without the environment switch and with a session bus that does not exist, the
        // keyring cannot answer: the secret is kept in memory for the rest of the run.
        const QByteArray savedChoice = qgetenv("PARDEEL_CREDENTIALS");
        const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("PARDEEL_CREDENTIALS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pardeel-test-bus");
        QCOMPARE(CredentialStore::CurrentBackend(), CredentialStore::Backend::Keyring);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Credential store: the keyring did not answer"));
        QVERIFY(CredentialStore::Store("smtp_password", "kept-in-memory"));
        QCOMPARE(CredentialStore::CurrentBackend(), CredentialStore::Backend::Memory);
        QCOMPARE(CredentialStore::Lookup("smtp_password"), QString("kept-in-memory"));

        qputenv("PARDEEL_CREDENTIALS", savedChoice);
        if (savedBus.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    }
};

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
