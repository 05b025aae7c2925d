#include "security/signaturedialogrunner.h"

#include <QFileInfo>

#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "security/certificatemanager.h"
#include "security/securityprompts.h"
#include "security/signaturedialog.h"
#include "security/signaturestatus.h"

namespace {

// The value dictionary of a signature field that holds a signature; null otherwise.
CPDF_Dictionary* SignedValue(CPDF_Dictionary* field) {
    CPDF_Dictionary* value = field ? field->GetDictBy("V") : nullptr;
    return value && !value->GetStringBy("Contents").IsEmpty() ? value : nullptr;
}

void ShowStatusOf(QWidget* parent, QPDFDocument* document, const QString& filePath, CPDF_Dictionary* value) {
    CPDF_Parser* parser = document->GetCPDFDocument() ? document->GetCPDFDocument()->GetParser() : nullptr;
    SignatureStatusDialog dialog(value, filePath, parser && parser->IsXRefRebuilt(), parent);
    dialog.exec();
}

}  // namespace

bool SignatureDialogRunner::Sign(QWidget* parent, QPDFDocument* document, const QString& filePath,
                                 const QString& fieldName, QString* signedPath) {
    if (!document)
        return false;
    // The signature covers the file as saved: unsaved changes would not be in it.
    if (!document->GetCPDFDocument() || filePath.isEmpty() || !QFileInfo(filePath).isFile() || document->IsModifiedFlag()) {
        SecurityPrompts::Message(QObject::tr("Please save the document before signing it."));
        return false;
    }
    // A field that is signed already shows its status.
    if (!fieldName.isEmpty() && document->GetCPDFDocument()) {
        for (const SignatureFieldEntry& entry : CollectSignatureFields(document->GetCPDFDocument())) {
            if (entry.name == fieldName) {
                if (CPDF_Dictionary* value = SignedValue(entry.field)) {
                    ShowStatusOf(parent, document, filePath, value);
                    return false;
                }
            }
        }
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

void SignatureDialogRunner::ShowStatus(QWidget* parent, QPDFDocument* document, const QString& filePath,
                                       int fieldObjNum) {
    CPDF_Document* doc = document ? document->GetCPDFDocument() : nullptr;
    CPDF_Object* object = doc && fieldObjNum > 0 ? doc->GetIndirectObject(FX_DWORD(fieldObjNum)) : nullptr;
    CPDF_Dictionary* field = object ? object->AsDictionary() : nullptr;
    // A widget of a field with several widgets carries its value on the parent.
    CPDF_Dictionary* value = SignedValue(field);
    if (!value && field)
        value = SignedValue(field->GetDictBy("Parent"));
    ShowStatusOf(parent, document, filePath, value);
}

void SignatureDialogRunner::ShowCertificateManager(QWidget* parent) {
    CertificateManagerDialog dialog(parent);
    dialog.exec();
}
