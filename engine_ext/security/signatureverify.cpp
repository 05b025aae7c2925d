// The check of a signature against its file: the byte ranges, the signature bytes between them,
// and the CMS signature over the ranges. Nothing here reads the document itself (see
// signaturefields.cpp), so a program may load this part alone with the cryptography library.
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureinputs.h"
#include "platform/crypto/certificatestore.h"

namespace {

// The six white-space characters of PDF, the null byte among them.
bool IsPdfWhitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}


}  // namespace

QPDFSignature::QPDFSignature() = default;

QPDFSignature::~QPDFSignature() = default;

// Call this before Verify, which reads both values and does not reset them.
void QPDFSignature::PrepareVerification(const CmsVerifyInputs& inputs, bool documentTimeStamp) {
    m_Inputs = inputs;
    m_DocumentTimeStamp = documentTimeStamp;
}

// The signed bytes are the first range1 bytes and the range3 bytes from range2 on. With 1000, 9194
// and 500 the gap for the signature is 8194 bytes: 8192 digits and two brackets.
void QPDFSignature::SetByteRange(int range1, int range2, int range3) {
    m_Range1 = range1;
    m_Range2 = range2;
    m_Range3 = range3;
}

void QPDFSignature::ReadSignedData() {
    QFile file(m_FileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_VerifiedData.clear();
    // Added as 64-bit numbers, since two large int values could overflow.
    const qint64 end = static_cast<qint64>(m_Range2) + m_Range3;
    if (m_Range1 < 0 || m_Range2 < m_Range1 || m_Range3 < 0 || end > file.size())
        return;
    m_VerifiedData = file.read(m_Range1);
    file.seek(m_Range2);
    m_VerifiedData.append(file.read(m_Range3));
    m_DataLength = m_VerifiedData.size();
}

// Whatever lies in the gap is not covered by the signature, so the gap may hold only the signature
// that is being checked.
bool QPDFSignature::RangesAreSane(const QByteArray& contents) const {
    QFile file(m_FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // The gap must have at least two bytes, so that "<" and ">" are different characters.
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
        if (IsSignatureHexDigit(c))
            digits.append(c);
        else if (!IsPdfWhitespace(c))
            return false;
    }
    // PDF reads a missing last digit as 0: <4A5> stands for the bytes 4A 50.
    if (digits.size() % 2)
        digits.append('0');
    return QByteArray::fromHex(digits) == contents;
}

// Clears the earlier results first, so a failure leaves no signer or chain from a previous call.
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
    // ReadSignedData reports no errors; a short or failed read shows up here as a wrong length.
    if (m_VerifiedData.size() != static_cast<qint64>(m_Range1) + m_Range3)
        return -1;
    // False when bytes follow the second range, as after a later incremental save; the signature
    // itself can still match.
    m_WholeFile = static_cast<qint64>(m_Range2) + m_Range3 == QFileInfo(m_FileName).size();
    m_Verification = m_DocumentTimeStamp ? CmsVerifyTimeStampToken(contents, m_VerifiedData)
                                         : CmsVerifyDetached(contents, m_VerifiedData, m_Inputs);
    const CmsVerification& verification = m_Verification;
    // A revoked certificate does not end the check here: the signer and chain are kept and
    // m_Intact is set, while the negative result is still returned.
    if (verification.result < 0 && verification.revocation != CmsVerification::Revoked) {
        qDebug() << "Verification message failed. \n" << "the signature does not match the signed bytes";
        return -1;
    }
    m_Intact = 1;
    m_SignerCertificate = verification.signer;
    m_SignerChain = verification.chain;
    return verification.result;
}

// Needs only the file name and the ranges, not an earlier Verify.
bool QPDFSignature::CheckSignatureInFile(const QByteArray& contents) {
    return SignatureBytesInFile(QFile::encodeName(m_FileName).toStdString(), m_Range1, m_Range2,
                                contents.toStdString());
}
