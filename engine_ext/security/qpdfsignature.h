#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <memory>

#include "platform/crypto/certificate.h"
#include "platform/crypto/cms.h"

class CPDF_Dictionary;
class CPDF_Document;
class UnlockedIdentity;

// One certificate of the personal store as the signature dialogs show it: eleven texts and the
// certificate itself.
struct SigningCertificateInfo {
    enum Text {
        Subject = 0,      // X.500 text
        Issuer = 1,       // X.500 text
        CommonName = 2,   // "CN=" of the subject
        Description = 3,  // rich text: name, issuer, expiry
        Email = 4,        // "E=" of the subject
        Country = 5,      // "C=" of the subject
        Organisation = 6, // "O=" of the subject
        Name = 7,         // "CN=" of the subject again
        ValidFrom = 8,    // local time, Qt text date
        ValidTo = 9,
        Serial = 10,      // lower-case hexadecimal, most significant byte first
        TextCount = 11
    };
    QVector<QString> texts = QVector<QString>(TextCount);
    CryptoCertificate certificate;  // record 11
    QString identityPath;           // the PKCS#12 file of an identity, else empty

    const QString& text(int index) const { return texts.at(index); }
};

// Signs a saved file with a detached CMS signature (SHA-256) of the personal store's identity,
// and verifies a signature of a file. One object serves one signing or one verification.
//
// Signing: LoadCertificates(true), SelectCertificate(i) (unlocks the key, sizes the budget),
// the caller writes a signature value dictionary with the placeholders below and saves the
// file, then addData(path, offset of that dictionary's object).
//   /ByteRange [ 0 1234567890 1234567890 1234567890]  and  /Contents<3030…30> (budget digits)
class QPDFSignature {
public:
    QPDFSignature();
    ~QPDFSignature();
    QPDFSignature(const QPDFSignature&) = delete;
    QPDFSignature& operator=(const QPDFSignature&) = delete;

    // Appends a record per certificate of the personal store; with onlySigning only identities
    // whose certificate allows signing (decided without unlocking any key).
    void LoadCertificates(bool onlySigning);
    const QList<SigningCertificateInfo>& GetCertificates() const { return m_Certificates; }
    // Makes a record the signing certificate: its key is unlocked (passphrase callback of the
    // certificate store) and kept until addData, and the hex budget is estimated with it.
    void SelectCertificate(int index);
    // 2 × the size of a signature over nine bytes, plus 100; -1 when the record cannot sign.
    int EstimateSignatureSize(const SigningCertificateInfo& record);

    QString GetSignerCommonName() const { return m_SignerName; }
    QString GetSignerEmail() const { return m_SignerEmail; }
    int GetHexBudget() const { return m_HexBudget; }
    QString GetSignerName() const { return GetSignerCommonName(); }
    int GetSignatureSizeEstimate() const { return GetHexBudget(); }

    void SetFileName(const QString& path) { m_FileName = path; }
    void SetByteRange(int range1, int range2, int range3);
    // Reads what the signature value dictionary `value` and its document carry to judge the
    // signature by: the claimed signing time (/M), whether it is a document time stamp (an
    // RFC 3161 token over the ranges, /SubFilter /ETSI.RFC3161), and the certificates, CRLs and
    // OCSP responses of the document's security store (/DSS, its own lists and the signature's
    // /VRI entry). `document` may be null (no store is read).
    void PrepareVerification(CPDF_Document* document, CPDF_Dictionary* value);
    // The same from what was read already (ReadSignatureInputs, signatureinputs.h).
    void PrepareVerification(const CmsVerifyInputs& inputs, bool documentTimeStamp);

    // Signs the saved file whose signature value dictionary object begins at objectOffset.
    // Everything is computed in memory first; the file is replaced only when the signature fits
    // its budget. False, with the file unchanged, on any failure (files of 1,000,000,000 bytes or
    // more cannot be signed).
    bool addData(const QString& path, qint64 objectOffset);
    // The same over a saved file held in memory: `data` is signed in place.
    bool SignBytes(QByteArray& data, qint64 objectOffset);

    // -1 the signature does not match the file (or the ranges are not sane), 0 it matches but
    // the signer is not trusted or outside its validity, 1 it matches and is trusted. The
    // signer's certificate and chain are kept for the caller to show.
    int Verify(const QByteArray& contents);
    int IsSignatureIntact() const { return m_Intact; }
    int IsSignerKnown() const { return IsSignatureIntact(); }
    // After Verify: whether the signed ranges end at the end of the file (nothing was appended
    // after signing).
    bool IsWholeFileSigned() const { return m_WholeFile; }
    // After Verify: the signer's certificate and chain (signer first).
    const CryptoCertificate& GetSignerCertificate() const { return m_SignerCertificate; }
    const QList<CryptoCertificate>& GetSignerChain() const { return m_SignerChain; }
    // After Verify: the time stamp, the time judged at and the revocation found.
    const CmsVerification& GetVerification() const { return m_Verification; }

    // Whether the file holds exactly these signature bytes between the two ranges.
    bool CheckSignatureInFile(const QByteArray& contents);
    // Gathers the bytes of both ranges of the file.
    void ReadSignedData();

    // The placeholder and the size limit of signable files.
    static const char* ByteRangePlaceholder() { return "[ 0 1234567890 1234567890 1234567890]"; }
    static constexpr qint64 kMaxSignableFileSize = 1000000000;

private:
    bool RangesAreSane(const QByteArray& contents) const;

    int m_SelectedIndex = -1;
    QByteArray m_SignedData;
    QList<SigningCertificateInfo> m_Certificates;
    QByteArray m_Signature;
    QByteArray m_VerifiedData;
    qint64 m_DataLength = 0;
    int m_HexBudget = 0;
    QString m_SignerName;
    QString m_SignerEmail;
    QString m_FileName;
    int m_Range1 = 0;
    int m_Range2 = 0;
    int m_Range3 = 0;
    int m_Intact = 0;
    bool m_WholeFile = false;
    std::unique_ptr<UnlockedIdentity> m_Identity;
    CryptoCertificate m_SignerCertificate;
    QList<CryptoCertificate> m_SignerChain;
    CmsVerifyInputs m_Inputs;
    bool m_DocumentTimeStamp = false;
    CmsVerification m_Verification;
};
