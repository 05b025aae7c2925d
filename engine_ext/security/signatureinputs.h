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
void ReadSignatureInputs(CPDF_Document* document,
                         CPDF_Dictionary* value,
                         CmsVerifyInputs* inputs,
                         bool* documentTimeStamp);
