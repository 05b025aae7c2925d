// The signature dialog: the identity of the personal store to sign as, a reason and a
// location. Signing writes the document's file with the signature as an update into a new
// file (SignDocumentAs); the unlocked key stays in the dialog's signature until then.
#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QPDFSignature;

class SignatureDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignatureDialog(QWidget* parent = nullptr);
    ~SignatureDialog() override;

    // Fills Sign As from the personal store (identities that may sign).
    void LoadIdentities();
    int IdentityCount() const;
    QPDFSignature* Signature() const { return signature_.get(); }
    QString Reason() const;
    QString Location() const;

    // Unlocks the chosen identity's key (asking for its passphrase) and accepts; a key that
    // cannot be unlocked shows a message and keeps the dialog open.
    void pb_sign();
    // Opens the Certificate Manager, then reloads Sign As.
    void ShowCertificateManager();

private:
    void updateButtons();

    std::unique_ptr<QPDFSignature> signature_;
    QComboBox* signAs_ = nullptr;
    QComboBox* reason_ = nullptr;
    QLineEdit* location_ = nullptr;
    QPushButton* sign_ = nullptr;
    QPushButton* info_ = nullptr;
};

// Signs the file at inPath (opened with `password` when not empty) with the dialog's chosen
// identity into outPath, `fieldName` naming the signature field (a new invisible one when
// empty). False with the reason in `error`; an existing outPath stays as it was.
bool SignDocumentAs(SignatureDialog& dialog, const QString& inPath, const QString& password, const QString& outPath,
                    const QString& fieldName, QString* error);
