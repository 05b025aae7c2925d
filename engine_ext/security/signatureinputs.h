#pragma once

#include <QByteArray>
#include <QString>

#include "engine_ext/security/signaturebytes.h"
#include "platform/crypto/cms.h"

class CPDF_Dictionary;
class CPDF_Document;

// The claimed signing time (/M), whether the value is a document time stamp (/SubFilter
// /ETSI.RFC3161), and the certificates, CRLs and OCSP responses of the document's security store
// (/DSS, its own lists and the signature's /VRI entry). `document` may be null (no store is read).
void ReadSignatureInputs(CPDF_Document* document, CPDF_Dictionary* value, CmsVerifyInputs* inputs,
                         bool* documentTimeStamp);

// Whether the file at `path` holds exactly the hexadecimal digits of `contents` between the end
// of the first range (range1, at its "<") and the start of the second (range2, after its ">").
bool SignatureBytesInFile(const QString& path, qint64 range1, qint64 range2, const QByteArray& contents);
