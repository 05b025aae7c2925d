// Passwords typed in the preferences against a real Secret Service (started by
// keyring_check.sh): "store" types them on the Email and Network pages and applies, "read" is a
// new process that reads them back. The settings file never holds them.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "platform/credentials/credentialstore.h"
#include "preferences/mainoptionsdialog.h"

namespace {

const QString kSmtp = QStringLiteral("kEyring-Smtp-7");
const QString kProxy = QStringLiteral("kEyring-Proxy-9");

}  // namespace

class TestPreferencesKeyring : public QObject {
    Q_OBJECT
private slots:
    void store() {
        QCOMPARE(CredentialStore::CurrentBackend(), CredentialStore::Backend::Keyring);
        QFile::remove(GlobalSettings::FileName());
        GlobalSettings::RestartForTesting(false);
        MainOptionsDialog dialog;
        // With a keyring the pages make no promise about the program's exit.
        QVERIFY(!dialog.findChild<QLabel*>("label_smtp_keyring"));
        dialog.findChild<QLineEdit*>("le_password_email")->setText(kSmtp);
        dialog.findChild<QLineEdit*>("lineEdit_proxy_pw")->setText(kProxy);
        dialog.findChild<QLineEdit*>("le_smtphost_email")->setText("mail.example.org");
        dialog.ApplySettings();
        GlobalSettings::Sync();
        QFile file(GlobalSettings::FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("mail.example.org"));
        for (const QString& secret : {kSmtp, kProxy}) {
            QVERIFY(!text.contains(secret.toUtf8()));
            QVERIFY(!text.contains(secret.toUtf8().toBase64()));
            QVERIFY(!text.toLower().contains(secret.toUtf8().toHex()));
        }
    }

    void read() {
        QCOMPARE(CredentialStore::CurrentBackend(), CredentialStore::Backend::Keyring);
        GlobalSettings* s = GlobalSettings::Instance();
        QCOMPARE(GlobalSettings::GetSmtpPassword(s), kSmtp);
        QCOMPARE(GlobalSettings::GetProxyPw(s), kProxy);
    }
};

QTEST_MAIN(TestPreferencesKeyring)
#include "tst_preferences_keyring.moc"
