// pdfprobe verify FILE: every signature field holding a signature, as JSON: signer, signing
// time, the verdict (1 valid, 0 validity unknown, -1 invalid) and in words ("valid", "intact,
// signer not trusted", "modified after signing"), whether the signed ranges cover the whole
// file, and whether changes were made after signing. Exits 1 when any signature is not valid.
#include <cstdio>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

QString Text(const CPDF_Dictionary* dict, const char* key) {
    const CFX_WideString text = dict->GetUnicodeTextBy(key);
    return QString::fromWCharArray(text.c_str(), text.GetLength());
}

}  // namespace

int PdfProbe_verify(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    if (args.size() != 1)
        return PdfProbeUsage("pdfprobe verify FILE [--password P | --identity FILE.p12 --password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    QJsonArray list;
    bool allValid = true;
    for (const SignatureFieldEntry& entry : CollectSignatureFields(doc)) {
        CPDF_Dictionary* value = entry.field->GetDictBy("V");
        if (!value)
            continue;
        QJsonObject item;
        item.insert(QStringLiteral("field"), entry.name);
        const CPDF_Array* range = value->GetArrayBy("ByteRange");
        const CFX_ByteString contents = value->GetStringBy("Contents");
        const QByteArray bytes(contents.c_str(), contents.GetLength());
        QPDFSignature signature;
        signature.SetFileName(QString::fromLocal8Bit(args[0].c_str()));
        signature.PrepareVerification(doc, value);
        int result = -1;
        bool inFile = false;
        if (range && range->GetCount() == 4 && range->GetIntegerAt(0) == 0 && !bytes.isEmpty()) {
            signature.SetByteRange(range->GetIntegerAt(1), range->GetIntegerAt(2), range->GetIntegerAt(3));
            result = signature.Verify(bytes);
            inFile = signature.CheckSignatureInFile(bytes);
        }
        QString signer = Text(value, "Name");
        if (!signature.GetSignerCertificate().IsNull()) {
            const QString common = X500Attribute(signature.GetSignerCertificate().SubjectText(), QStringLiteral("CN="));
            if (!common.isEmpty())
                signer = common;
        }
        item.insert(QStringLiteral("signer"), signer);
        item.insert(QStringLiteral("time"), QString::fromLatin1(value->GetStringBy("M").c_str()));
        item.insert(QStringLiteral("result"), result);
        item.insert(QStringLiteral("valid"), result == 1 && inFile);
        // An intact signature whose signer is not trusted is told apart from one that no longer
        // matches the signed bytes.
        const bool intact = result >= 0 && inFile;
        const bool revoked = signature.GetVerification().revocation == CmsVerification::Revoked && inFile;
        QString status = QStringLiteral("modified after signing");
        if (revoked)
            status = QStringLiteral("signer revoked");
        else if (intact)
            status = result == 1 ? QStringLiteral("valid") : QStringLiteral("intact, signer not trusted");
        item.insert(QStringLiteral("status"), status);
        allValid = allValid && result == 1 && inFile;
        item.insert(QStringLiteral("signatureInFile"), inFile);
        item.insert(QStringLiteral("wholeFile"), (result >= 0 || revoked) && signature.IsWholeFileSigned());
        item.insert(QStringLiteral("changedAfterSigning"), (result >= 0 || revoked) && !signature.IsWholeFileSigned());
        list.append(item);
    }
    FPDF_CloseDocument(handle);
    printf("%s", QJsonDocument(list).toJson(QJsonDocument::Indented).constData());
    return allValid ? 0 : 1;
}
