#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/crypto/cms.h"

class CPDF_Dictionary;
class CPDF_Document;

// A hexadecimal digit of a signature's /Contents string.
inline bool IsSignatureHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// What one signature of a saved file is judged by, read from the document without the
// cryptography code: the file, the three numbers of /ByteRange [0 a b c], the /Contents bytes,
// whether it is a document time stamp, the claimed signing time and the security store.
struct SignatureCheckRequest {
    QString path;
    int range1 = 0;
    int range2 = 0;
    int range3 = 0;
    QByteArray contents;
    bool documentTimeStamp = false;
    CmsVerifyInputs inputs;
};

// The claimed signing time (/M), whether the value is a document time stamp (/SubFilter
// /ETSI.RFC3161), and the certificates, CRLs and OCSP responses of the document's security store
// (/DSS, its own lists and the signature's /VRI entry). `document` may be null (no store is read).
void ReadSignatureInputs(CPDF_Document* document, CPDF_Dictionary* value, CmsVerifyInputs* inputs,
                         bool* documentTimeStamp);

// A request for every signature field whose value has a /ByteRange starting at 0 and a
// non-empty /Contents, in form order; the caller names the file (`path`) the document was read
// from.
QList<SignatureCheckRequest> CollectSignatureChecks(CPDF_Document* document);

// Whether the file at `path` holds exactly the hexadecimal digits of `contents` between the end
// of the first range (range1, at its "<") and the start of the second (range2, after its ">").
bool SignatureBytesInFile(const QString& path, qint64 range1, qint64 range2, const QByteArray& contents);

// Whether the signature still matches the bytes it signed, trusted, revoked or not, judged
// without the certificate stores (signatureverify.cpp, which needs the cryptography library).
bool SignatureStillMatches(const SignatureCheckRequest& request);
