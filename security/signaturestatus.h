// The status of a signature already in a document: the data of its value dictionary and the
// verdict of the cryptographic check, the trust in its signer and whether the signature bytes
// fill the gap between its ranges; shown by SignatureStatusDialog.
#pragma once

#include <QDialog>
#include <QString>

class CPDF_Dictionary;
class QPDFSignature;

struct SignatureStatus {
    enum Verdict { Invalid = -1, Unknown = 0, Valid = 1 };
    Verdict verdict = Invalid;
    QString label;    // "Signature is VALID", ...
    QString summary;  // the explanation under it
    bool wholeFile = false;   // nothing was appended after the signed revision
    bool signerKnown = false;  // the signature verified, so its signer's certificate can be shown
    QString date, location, reason, signer, contact;
};

// The signing time as shown: "D:YYYYMMDDHHmmSS+hh'mm'" (23 characters) becomes
// "YYYY/MM/DD HH:mm:SS+hh'mm'"; any other text is shown as stored.
QString SigningTimeText(const QString& stored);

// The strong check: whether the objects written after the signed revision (the first `end`
// bytes of the file) change anything the signature covers. Objects added later are not
// compared; rewritten ones must equal their signed form, except that a signature field may
// gain its value, a page may gain nothing, and the catalog may change only its form, metadata,
// validation data and permissions entries. Both revisions are read from memory, so nothing is
// written to the temporary folder.
struct RevisionCheck {
    enum Result { Unchanged, Changed, Unopenable };
    Result result = Unchanged;
    QString detail;  // for Changed: the object and what changed
};
RevisionCheck CheckRevisionChanges(const QString& filePath, qint64 end, const QByteArray& password = QByteArray());

// The status of the signature value dictionary `value` of the document saved at filePath
// (`xrefRebuilt` when the parser had to rebuild its cross-reference data). `signature` keeps
// the verified signer for the certificate view. With `strongCheck` the objects rewritten after
// the signed revision are compared with it (CheckRevisionChanges; `password` opens both).
SignatureStatus ComputeSignatureStatus(CPDF_Dictionary* value, const QString& filePath, bool xrefRebuilt,
                                       QPDFSignature& signature, bool strongCheck = false,
                                       const QByteArray& password = QByteArray());

// Whether the preferences ask for the strong check ("strong_verification_sig", off by default).
bool StrongVerificationEnabled();

// The status page: the stored data, the verdict with its icon and summary, and Info for the
// signer's certificate.
class SignatureStatusDialog : public QDialog {
    Q_OBJECT
public:
    SignatureStatusDialog(CPDF_Dictionary* value, const QString& filePath, bool xrefRebuilt,
                          QWidget* parent = nullptr, const QByteArray& password = QByteArray());
    ~SignatureStatusDialog() override;
    const SignatureStatus& Status() const { return status_; }

private:
    QPDFSignature* signature_ = nullptr;
    SignatureStatus status_;
};
