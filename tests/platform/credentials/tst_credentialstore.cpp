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
