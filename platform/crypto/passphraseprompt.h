#pragma once

#include <QByteArray>
#include <QString>

// The program's passphrase callback for the certificate store: asks the user, in a modal
// password dialog, for the passphrase of an identity file. False when the user cancels. Must
// be called on the GUI thread.
bool PromptForPassphrase(const QString& identityPath, QByteArray* passphrase);
