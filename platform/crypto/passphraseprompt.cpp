/*
 * Asks for an identity's passphrase in a modal dialog and hands it back as UTF-8.
 */
#include "platform/crypto/passphraseprompt.h"

#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

bool PromptForPassphrase(const QString& identityPath, QByteArray* passphrase) {
    // A program with only a QCoreApplication cannot show widgets, so it gets the same answer as a
    // cancelled dialog; `passphrase` stays untouched in both cases.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    bool ok = false;
    QString text = QInputDialog::getText(
        QApplication::activeWindow(), QCoreApplication::applicationName(),
        QCoreApplication::translate("CertificateStore", "Passphrase of the certificate \"%1\":")
            .arg(QFileInfo(identityPath).completeBaseName()),
        QLineEdit::Password, QString(), &ok);
    if (ok)
        *passphrase = text.toUtf8();
    // Overwrite the dialog's copy before it is released.
    text.fill(QLatin1Char('\0'));
    return ok;
}
