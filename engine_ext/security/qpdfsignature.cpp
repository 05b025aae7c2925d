#include "engine_ext/security/qpdfsignature.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "app/util/uitext.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine_ext/security/pdffilewriter.h"
#include "platform/crypto/certificatestore.h"
#include "platform/crypto/cms.h"
#include "platform/system/safefile.h"

namespace {

// The placeholder and the "Contents<" text are written within this many bytes of the
// dictionary's object start.
constexpr qint64 kPlaceholderWindow = 4096;
// Characters of the byte-range text that replace the placeholder's three numbers.
constexpr int kRangeTextLength = 33;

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
    record.texts[SigningCertificateInfo::Description] =
        QStringLiteral("<b>") + record.texts[SigningCertificateInfo::CommonName].toHtmlEscaped() +
        QStringLiteral("<br/></b><i>") + UiText::IssuedBy() + QLatin1Char(' ') +
        X500Attribute(issuer, QStringLiteral("CN=")).toHtmlEscaped() +
        QStringLiteral("<br/>") + UiText::Expires() + QStringLiteral(": ") +
        record.texts[SigningCertificateInfo::ValidTo] + QStringLiteral("</i>");
    record.certificate = cert;
    if (entry.isIdentity)
        record.identityPath = entry.path;
    return record;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsPdfWhitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// A PDF date "D:YYYYMMDDHHmmSS" with an optional "Z" or "+hh'mm'" offset, in UTC; invalid
// when the text is no such date.
QDateTime PdfDateTime(const QString& stored) {
    QString t = stored.startsWith(QLatin1String("D:")) ? stored.mid(2) : stored;
    if (t.size() < 14)
        return QDateTime();
    QDateTime time = QDateTime::fromString(t.left(14), QStringLiteral("yyyyMMddHHmmss"));
    if (!time.isValid())
        return QDateTime();
    time.setTimeSpec(Qt::UTC);
    const QString zone = t.mid(14);
    if ((zone.startsWith(QLatin1Char('+')) || zone.startsWith(QLatin1Char('-'))) && zone.size() >= 3) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.size() >= 6 ? zone.mid(4, 2).toInt() : 0;
        const int offset = (hours * 60 + minutes) * 60;
        time = time.addSecs(zone.startsWith(QLatin1Char('+')) ? -offset : offset);
    }
    return time;
}

void AppendStreams(CPDF_Array* array, QList<QByteArray>* out) {
    for (int i = 0; array && i < int(array->GetCount()); ++i) {
        CPDF_Object* object = array->GetElementValue(i);
        CPDF_Stream* stream = object ? object->AsStream() : nullptr;
        if (!stream)
            continue;
        CPDF_StreamAcc acc;
        if (acc.LoadAllData(stream))
            out->append(QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize())));
    }
}

// The certificates, CRLs and OCSP responses of the document's security store: its own lists
// and the entry of this signature (keyed by the SHA-1 of its contents).
void ReadSecurityStore(CPDF_Document* doc, const QByteArray& contents, CmsVerifyInputs* inputs) {
    CPDF_Dictionary* dss = doc && doc->GetRoot() ? doc->GetRoot()->GetDictBy("DSS") : nullptr;
    if (!dss)
        return;
    AppendStreams(dss->GetArrayBy("Certs"), &inputs->certificates);
    AppendStreams(dss->GetArrayBy("CRLs"), &inputs->crls);
    AppendStreams(dss->GetArrayBy("OCSPs"), &inputs->ocspResponses);
    CPDF_Dictionary* vri = dss->GetDictBy("VRI");
    const QByteArray key = QCryptographicHash::hash(contents, QCryptographicHash::Sha1).toHex().toUpper();
    CPDF_Dictionary* entry = vri ? vri->GetDictBy(CFX_ByteString(key.constData())) : nullptr;
    if (!entry && vri)
        entry = vri->GetDictBy(CFX_ByteString(key.toLower().constData()));
    if (entry) {
        AppendStreams(entry->GetArrayBy("Cert"), &inputs->certificates);
        AppendStreams(entry->GetArrayBy("CRL"), &inputs->crls);
        AppendStreams(entry->GetArrayBy("OCSP"), &inputs->ocspResponses);
    }
}

}  // namespace

QPDFSignature::QPDFSignature() = default;

QPDFSignature::~QPDFSignature() = default;

void QPDFSignature::LoadCertificates(bool onlySigning) {
    for (const CertificateStoreEntry& entry : CertificateStore::Entries()) {
        if (onlySigning && (!entry.isIdentity || !entry.certificate.AllowsSigning()))
            continue;
        m_Certificates.append(MakeRecord(entry));
    }
}

int QPDFSignature::EstimateSignatureSize(const SigningCertificateInfo& record) {
    std::unique_ptr<UnlockedIdentity> identity;
    const UnlockedIdentity* signer = nullptr;
    if (m_Identity && m_Identity->Certificate() == record.certificate) {
        signer = m_Identity.get();
    } else if (!record.identityPath.isEmpty()) {
        identity = CertificateStore::Unlock(record.identityPath);
        signer = identity.get();
    }
    if (!signer)
        return -1;
    const QByteArray signature = CmsSignDetached(*signer, QByteArray("pdf file", 9));
    return signature.isEmpty() ? -1 : 2 * signature.size() + 100;
}

void QPDFSignature::SelectCertificate(int index) {
    if (index < 0 || index >= m_Certificates.size())
        return;
    m_SelectedIndex = index;
    const SigningCertificateInfo& record = m_Certificates.at(index);
    m_Identity = record.identityPath.isEmpty() ? nullptr : CertificateStore::Unlock(record.identityPath);
    m_HexBudget = EstimateSignatureSize(record);
    m_SignerName = record.text(SigningCertificateInfo::CommonName);
    m_SignerEmail = record.text(SigningCertificateInfo::Email);
}

void QPDFSignature::PrepareVerification(CPDF_Document* document, CPDF_Dictionary* value) {
    m_Inputs = CmsVerifyInputs();
    m_DocumentTimeStamp = value && value->GetNameBy("SubFilter") == "ETSI.RFC3161";
    if (!value)
        return;
    m_Inputs.claimedTime = PdfDateTime(value->GetUnicodeTextBy("M").ToQString());
    const CFX_ByteString raw = value->GetStringBy("Contents");
    if (document)
        ReadSecurityStore(document, QByteArray(raw.c_str(), raw.GetLength()), &m_Inputs);
}

void QPDFSignature::SetByteRange(int range1, int range2, int range3) {
    m_Range1 = range1;
    m_Range2 = range2;
    m_Range3 = range3;
}

bool QPDFSignature::addData(const QString& path, qint64 objectOffset) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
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
    const qint64 range1 = objectOffset + contents + 8;
    const qint64 range2 = range1 + m_HexBudget + 2;
    // The placeholder string must be exactly the budget's digits long.
    if (range2 > fileSize || data.at(static_cast<int>(range2 - 1)) != '>') {
        qDebug() << "QPDFSignature:: the /Contents placeholder does not match the signature budget";
        return false;
    }
    for (qint64 i = range1 + 1; i < range2 - 1; ++i) {
        if (!IsHexDigit(data.at(static_cast<int>(i))))
            return false;
    }
    const qint64 range3 = fileSize - range2;
    QByteArray rangeText = QByteArray::number(range1) + ' ' + QByteArray::number(range2) + ' ' +
                           QByteArray::number(range3) + "] ";
    if (rangeText.size() > kRangeTextLength)
        return false;
    rangeText = rangeText.leftJustified(kRangeTextLength, ' ');
    m_Range1 = static_cast<int>(range1);
    m_Range2 = static_cast<int>(range2);
    m_Range3 = static_cast<int>(range3);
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
    digits = digits.leftJustified(m_HexBudget, '0');
    data.replace(m_Range1 + 1, m_HexBudget, digits);
    return true;
}

void QPDFSignature::ReadSignedData() {
    QFile file(m_FileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_VerifiedData.clear();
    const qint64 end = static_cast<qint64>(m_Range2) + m_Range3;
    if (m_Range1 < 0 || m_Range2 < m_Range1 || m_Range3 < 0 || end > file.size())
        return;
    m_VerifiedData = file.read(m_Range1);
    file.seek(m_Range2);
    m_VerifiedData.append(file.read(m_Range3));
    m_DataLength = m_VerifiedData.size();
}

bool QPDFSignature::RangesAreSane(const QByteArray& contents) const {
    QFile file(m_FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (m_Range1 <= 0 || m_Range2 <= m_Range1 + 1 || m_Range3 < 0 ||
        static_cast<qint64>(m_Range2) + m_Range3 > size)
        return false;
    // The gap holds the /Contents string and nothing else: "<", hexadecimal digits (blanks
    // allowed between them) that decode to the given bytes, ">".
    file.seek(m_Range1);
    const QByteArray gap = file.read(m_Range2 - m_Range1);
    if (gap.size() != m_Range2 - m_Range1 || gap.front() != '<' || gap.back() != '>')
        return false;
    QByteArray digits;
    digits.reserve(gap.size());
    for (int i = 1; i + 1 < gap.size(); ++i) {
        const char c = gap.at(i);
        if (IsHexDigit(c))
            digits.append(c);
        else if (!IsPdfWhitespace(c))
            return false;
    }
    if (digits.size() % 2)
        digits.append('0');
    return QByteArray::fromHex(digits) == contents;
}

int QPDFSignature::Verify(const QByteArray& contents) {
    m_Intact = 0;
    m_WholeFile = false;
    m_SignerCertificate = CryptoCertificate();
    m_SignerChain.clear();
    m_Verification = CmsVerification();
    if (!RangesAreSane(contents)) {
        qDebug() << "Verification message failed. \n" << "the byte ranges do not frame the signature";
        return -1;
    }
    ReadSignedData();
    if (m_VerifiedData.size() != static_cast<qint64>(m_Range1) + m_Range3)
        return -1;
    m_WholeFile = static_cast<qint64>(m_Range2) + m_Range3 == QFileInfo(m_FileName).size();
    m_Verification = m_DocumentTimeStamp ? CmsVerifyTimeStampToken(contents, m_VerifiedData)
                                         : CmsVerifyDetached(contents, m_VerifiedData, m_Inputs);
    const CmsVerification& verification = m_Verification;
    if (verification.result < 0 && verification.revocation != CmsVerification::Revoked) {
        qDebug() << "Verification message failed. \n" << "the signature does not match the signed bytes";
        return -1;
    }
    m_Intact = 1;
    m_SignerCertificate = verification.signer;
    m_SignerChain = verification.chain;
    return verification.result;
}

bool QPDFSignature::CheckSignatureInFile(const QByteArray& contents) {
    PDFFileReader reader;
    reader.Open(m_FileName);
    if (!reader.IsOpen())
        return false;
    reader.Seek(static_cast<qint64>(m_Range1) + 1);
    const QByteArray digits = contents.toHex().toUpper();
    for (char digit : digits) {
        const int c = reader.ReadByte();
        if (c < 0 || QChar::toUpper(static_cast<uint>(c)) != static_cast<uint>(static_cast<unsigned char>(digit)))
            return false;
    }
    return reader.Pos() + 1 == m_Range2;
}
