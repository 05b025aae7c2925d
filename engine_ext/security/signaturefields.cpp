// What the signatures of a document are judged by, without the cryptography code
// (signatureverify.cpp judges), and its signature fields with their names as Qt strings.
#include <QCryptographicHash>
#include <QDateTime>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine_ext/security/signatureinputs.h"
#include "engine_ext/security/signatureplaceholder.h"

namespace {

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

QList<SignatureFieldEntry> CollectSignatureFields(CPDF_Document* document) {
    QList<SignatureFieldEntry> out;
    for (const SignatureFieldNode& node : ListSignatureFields(document))
        out.append({node.field, node.name.ToQString()});
    return out;
}

void ReadSignatureInputs(CPDF_Document* document, CPDF_Dictionary* value, CmsVerifyInputs* inputs,
                         bool* documentTimeStamp) {
    *inputs = CmsVerifyInputs();
    *documentTimeStamp = value && value->GetNameBy("SubFilter") == "ETSI.RFC3161";
    if (!value)
        return;
    inputs->claimedTime = PdfDateTime(value->GetUnicodeTextBy("M").ToQString());
    const CFX_ByteString raw = value->GetStringBy("Contents");
    if (document)
        ReadSecurityStore(document, QByteArray(raw.c_str(), raw.GetLength()), inputs);
}
