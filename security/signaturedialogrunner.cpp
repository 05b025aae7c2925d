#include "security/signaturedialogrunner.h"

#include <QFileInfo>

#include "document/qpdfdocument.h"
#include "security/securityprompts.h"
#include "security/signaturedialog.h"

bool SignatureDialogRunner::Sign(QWidget* parent, QPDFDocument* document, const QString& filePath,
                                 const QString& fieldName, QString* signedPath) {
    if (!document)
        return false;
    // The signature covers the file as saved: unsaved changes would not be in it.
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile() || document->IsModifiedFlag()) {
        SecurityPrompts::Message(QObject::tr("Please save the document before signing it."));
        return false;
    }
    SignatureDialog dialog(parent);
    dialog.LoadIdentities();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFileInfo info(filePath);
    const QString suggested = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                              QStringLiteral("_signed.pdf");
    QString target;
    if (!SecurityPrompts::AskSavePath(parent, QObject::tr("Save Signed Document"), suggested, target))
        return false;
    // The open document keeps its own file; the signed copy opens beside it.
    if (QFileInfo(target).absoluteFilePath() == info.absoluteFilePath()) {
        SecurityPrompts::Message(QObject::tr("Please choose another file name for the signed document."));
        return false;
    }
    const DocSecurityInfo security = document->GetSecurity();
    const QString password = !security.ownerPassword.isEmpty() ? security.ownerPassword : security.userPassword;
    QString error;
    if (!SignDocumentAs(dialog, filePath, password, target, fieldName, &error)) {
        SecurityPrompts::Message(QObject::tr("The document could not be signed: %1").arg(error));
        return false;
    }
    if (signedPath)
        *signedPath = target;
    return true;
}
