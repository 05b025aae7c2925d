// How the main window reaches the signature dialog of the security subsystem, which sits above
// it: the program installs a runner that signs a document tab's file as an update, into a file
// the user chooses (the document's own file included).
#pragma once

#include <QString>

class QPDFDocument;
class QWidget;

class SignatureRunner {
public:
    virtual ~SignatureRunner() = default;
    // Shows the signature dialog for the field `fieldName` (a new invisible field when empty)
    // of the document saved at filePath. True when a signed file was written to *signedPath,
    // which may be filePath itself.
    virtual bool Sign(QWidget* parent, QPDFDocument* document, const QString& filePath, const QString& fieldName,
                      QString* signedPath) = 0;
    // The status of the signature in the field object `fieldObjNum`.
    virtual void ShowStatus(QWidget* parent, QPDFDocument* document, const QString& filePath, int fieldObjNum) = 0;
    // Opens the revision that the signature in the field object `fieldObjNum` covers, as a
    // private copy numbered `number`, in a tab of its own; the copy goes when that tab closes.
    virtual void ShowSignedVersion(QWidget* parent, QPDFDocument* document, const QString& filePath, int fieldObjNum,
                                   int number) = 0;
    // The Certificate Manager of the personal store.
    virtual void ShowCertificateManager(QWidget* parent) = 0;
    // The verdict on the signature in the field object `fieldObjNum` as one line ("Signature is
    // VALID", ...), checked against the document saved at filePath; empty when none can be given.
    virtual QString StatusText(QPDFDocument* document, const QString& filePath, int fieldObjNum) {
        (void)document, (void)filePath, (void)fieldObjNum;
        return QString();
    }
};

void SetSignatureRunner(SignatureRunner* runner);
SignatureRunner* InstalledSignatureRunner();
