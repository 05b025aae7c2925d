/*
 * Signs a PDF held in memory or on disk by filling in the placeholders of its signature
 * dictionary. Selecting a certificate unlocks its key and makes a trial signature, whose size
 * fixes how many hex digits the file must reserve, so it has to happen before the caller writes
 * the placeholders. Signing then finds the placeholders near the given object offset, writes the
 * real byte ranges, signs everything outside the /Contents string and puts the signature into that
 * string. Each replacement keeps its length, so no offset in the file moves. The unlocked key is
 * shared state: selection sets it and signing uses it up.
 */
#include "engine_ext/security/qpdfsignature.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <cstring>

#include "app/util/uitext.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/security/signatureinputs.h"
#include "platform/crypto/certificatestore.h"
#include "platform/crypto/cms.h"
#include "platform/system/safefile.h"

namespace {

// The placeholder and the "Contents<" text are written within this many bytes of the
// dictionary's object start.
constexpr qint64 kPlaceholderWindow = 4096;
// Characters of the byte-range text that replace the placeholder's three numbers.
constexpr int kRangeTextLength = 33;

// Flattens a store entry into the texts the dialogs show; Description is built last because it
// reuses the CommonName and ValidTo filled in before it.
SigningCertificateInfo MakeRecord(const CertificateStoreEntry& entry) {
    SigningCertificateInfo record;
    const CryptoCertificate& cert = entry.certificate;
    const QString subject = cert.SubjectText();
    const QString issuer = cert.IssuerText();
    record.texts[SigningCertificateInfo::Subject] = subject;
    record.texts[SigningCertificateInfo::Issuer] = issuer;
    record.texts[SigningCertificateInfo::CommonName] = X500Attribute(subject, QStringLiteral("CN="));
    record.texts[SigningCertificateInfo::Email] = X500Attribute(subject, QStringLiteral("E="));
    record.texts[SigningCertificateInfo::Country] = X500Attribute(subject, QStringLiteral("C="));
    record.texts[SigningCertificateInfo::Organisation] = X500Attribute(subject, QStringLiteral("O="));
    record.texts[SigningCertificateInfo::Name] = record.texts[SigningCertificateInfo::CommonName];
    record.texts[SigningCertificateInfo::ValidFrom] = CertificateTimeText(cert.NotBefore());
    record.texts[SigningCertificateInfo::ValidTo] = CertificateTimeText(cert.NotAfter());
    record.texts[SigningCertificateInfo::Serial] = cert.SerialHex();
    // The description is rich text, so names taken from the certificate are escaped; a "<" in a
    // common name would otherwise be read as markup.
    record.texts[SigningCertificateInfo::Description] =
        QStringLiteral("<b>") + record.texts[SigningCertificateInfo::CommonName].toHtmlEscaped() +
        QStringLiteral("<br/></b><i>") + UiText::IssuedBy() + QLatin1Char(' ') +
        X500Attribute(issuer, QStringLiteral("CN=")).toHtmlEscaped() +
        QStringLiteral("<br/>") + UiText::Expires() + QStringLiteral(": ") +
        record.texts[SigningCertificateInfo::ValidTo] + QStringLiteral("</i>");
    record.certificate = cert;
    // The path stays empty for an entry without a key, which is how SelectCertificate and
    // EstimateSignatureSize recognise a record that has nothing to unlock.
    if (entry.isIdentity)
        record.identityPath = entry.path;
    return record;
}

}  // namespace

void QPDFSignature::LoadCertificates(bool onlySigning) {
    for (const CertificateStoreEntry& entry : CertificateStore::Entries()) {
        if (onlySigning && (!entry.isIdentity || !entry.certificate.AllowsSigning()))
            continue;
        // Records are appended, so a second call extends the list and indexes handed out earlier
        // keep their meaning.
        m_Certificates.append(MakeRecord(entry));
    }
}

int QPDFSignature::EstimateSignatureSize(const SigningCertificateInfo& record) {
    std::unique_ptr<UnlockedIdentity> identity;
    const UnlockedIdentity* signer = nullptr;
    // The key SelectCertificate has just unlocked is reused when it belongs to this record;
    // otherwise the identity is unlocked for this estimate only and dropped on return.
    if (m_Identity && m_Identity->Certificate() == record.certificate) {
        signer = m_Identity.get();
    } else if (!record.identityPath.isEmpty()) {
        identity = CertificateStore::Unlock(record.identityPath);
        signer = identity.get();
    }
    if (!signer)
        return -1;
    const QByteArray signature = CmsSignDetached(*signer, QByteArray("pdf file", 9));
    // Counts hex digits, two per byte, with 100 spare: a trial signature of 1500 bytes gives 3100.
    // A detached signature doesn't contain the signed data, so nine bytes serve as well as a whole
    // file.
    return signature.isEmpty() ? -1 : 2 * signature.size() + 100;
}

void QPDFSignature::SelectCertificate(int index) {
    // An index out of range leaves the earlier selection, its key and its budget as they were.
    if (index < 0 || index >= m_Certificates.size())
        return;
    m_SelectedIndex = index;
    const SigningCertificateInfo& record = m_Certificates.at(index);
    m_Identity = record.identityPath.isEmpty() ? nullptr : CertificateStore::Unlock(record.identityPath);
    // Must follow the unlock above, since the estimate looks at m_Identity first. A result of -1
    // makes SignBytes refuse later.
    m_HexBudget = EstimateSignatureSize(record);
    m_SignerName = record.text(SigningCertificateInfo::CommonName);
    m_SignerEmail = record.text(SigningCertificateInfo::Email);
}

void QPDFSignature::PrepareVerification(CPDF_Document* document, CPDF_Dictionary* value) {
    CmsVerifyInputs inputs;
    bool documentTimeStamp = false;
    ReadSignatureInputs(document, value, &inputs, &documentTimeStamp);
    PrepareVerification(inputs, documentTimeStamp);
}

bool QPDFSignature::addData(const QString& path, qint64 objectOffset) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // SignBytes, which otherwise takes the key, isn't reached from here, so the key is
        // released at once.
        m_Identity.reset();
        qDebug() << "QPDFSignature:: can't open file:" << path;
        return false;
    }
    const qint64 fileSize = file.size();
    if (fileSize >= kMaxSignableFileSize) {
        m_Identity.reset();
        qDebug() << "QPDFSignature:: file too large to sign:" << path;
        return false;
    }
    QByteArray data = file.readAll();
    file.close();
    // A short read or a failed signing returns before anything is written, and the changed bytes
    // are discarded with the local array.
    if (data.size() != fileSize || !SignBytes(data, objectOffset))
        return false;
    QString reason;
    if (!WriteFileSafely(path, data, &reason)) {
        qDebug() << "QPDFSignature:: can't write file:" << path << reason;
        return false;
    }
    return true;
}

bool QPDFSignature::SignBytes(QByteArray& data, qint64 objectOffset) {
    // The key is used for this one signature only.
    std::unique_ptr<UnlockedIdentity> identity = std::move(m_Identity);
    // The key has been moved out of the member, so a second signing needs another
    // SelectCertificate.
    if (!identity || m_HexBudget <= 0) {
        qDebug() << "QPDFSignature:: no signing certificate selected";
        return false;
    }
    const qint64 fileSize = data.size();
    if (fileSize >= kMaxSignableFileSize || objectOffset < 0 || objectOffset >= fileSize)
        return false;

    const QByteArray window = data.mid(static_cast<int>(objectOffset), kPlaceholderWindow);
    const int placeholder = window.indexOf(ByteRangePlaceholder());
    const int contents = window.indexOf("Contents<");
    if (placeholder < 1 || contents < 0) {
        qDebug() << "QPDFSignature:: signature placeholders not found";
        return false;
    }
    // The 8 skips "Contents", so range1 is the offset of "<" and also the number of bytes before
    // it. With "<" at 1000 and a budget of 3100, range2 is 4102, just past the ">" at 4101.
    const qint64 range1 = objectOffset + contents + 8;
    const qint64 range2 = range1 + m_HexBudget + 2;
    // The placeholder string must be exactly the budget's digits long.
    if (range2 > fileSize || data.at(static_cast<int>(range2 - 1)) != '>') {
        qDebug() << "QPDFSignature:: the /Contents placeholder does not match the signature budget";
        return false;
    }
    // Only hex digits may be overwritten; anything else between the brackets means this isn't the
    // reserved string.
    for (qint64 i = range1 + 1; i < range2 - 1; ++i) {
        if (!IsSignatureHexDigit(data.at(static_cast<int>(i))))
            return false;
    }
    const qint64 range3 = fileSize - range2;
    QByteArray rangeText = QByteArray::number(range1) + ' ' + QByteArray::number(range2) + ' ' +
                           QByteArray::number(range3) + "] ";
    // Below the size limit each number has at most 9 digits, so the text is at most 31 characters
    // and spaces after the "]" fill the rest.
    if (rangeText.size() > kRangeTextLength)
        return false;
    rangeText = rangeText.leftJustified(kRangeTextLength, ' ');
    m_Range1 = static_cast<int>(range1);
    m_Range2 = static_cast<int>(range2);
    m_Range3 = static_cast<int>(range3);
    // The 4 skips "[ 0 ". This must precede the gathering below because the ranges are themselves
    // signed. A later failure leaves `data` with the new ranges but no signature.
    data.replace(static_cast<int>(objectOffset + placeholder + 4), kRangeTextLength, rangeText);

    m_SignedData = data.left(m_Range1);
    m_SignedData.append(data.constData() + m_Range2, m_Range3);
    m_DataLength = m_SignedData.size();
    m_Signature = CmsSignDetached(*identity, m_SignedData);
    identity.reset();
    if (m_Signature.isEmpty()) {
        qDebug() << "ERROR CryptSignMessage";
        return false;
    }
    QByteArray digits = m_Signature.toHex().toUpper();
    if (digits.size() > m_HexBudget) {
        qDebug() << "QPDFSignature:: the signature is longer than its reserved space";
        return false;
    }
    // Zeros fill the unused digits: 3000 digits in a budget of 3100 get 100 of them. They lie
    // between the two ranges, so the signature doesn't cover them.
    digits = digits.leftJustified(m_HexBudget, '0');
    data.replace(m_Range1 + 1, m_HexBudget, digits);
    return true;
}
