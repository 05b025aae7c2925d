// pdfprobe sign IN OUT --identity FILE.p12 --password P [--field NAME] [--doc-password D]:
// signs IN with the identity (an invisible signature in a new field unless a signature field is
// named) as an incremental update written to OUT.
#include <cstdio>

#include <QString>

#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_sign(const PdfProbeArgs& input) {
    static const char kUsage[] = "pdfprobe sign IN OUT --identity FILE.p12 --password P [--field NAME] [--doc-password D]";
    PdfProbeArgs args = input;
    std::string field;
    std::string docPassword;
    PdfProbeTakeOption(args, "--field", &field);
    const bool hasDocPassword = PdfProbeTakeOption(args, "--doc-password", &docPassword);
    PdfProbeLoader loader(args);
    if (args.size() != 2 || !loader.HasIdentity())
        return PdfProbeUsage(kUsage);
    const QString identity = QString::fromLocal8Bit(loader.Identity().c_str());
    const QString outPath = QString::fromLocal8Bit(args[1].c_str());

    QPDFSignature signature;
    signature.LoadCertificates(true);
    int index = -1;
    for (int i = 0; i < signature.GetCertificates().size(); ++i) {
        if (signature.GetCertificates().at(i).identityPath == identity)
            index = i;
    }
    if (index < 0) {
        fprintf(stderr, "Sign failed: the identity cannot sign or cannot be opened\n");
        return 1;
    }
    signature.SelectCertificate(index);
    if (signature.GetHexBudget() <= 0) {
        fprintf(stderr, "Sign failed: the identity's key cannot be unlocked\n");
        return 1;
    }

    QString error;
    if (!SignDocumentFile(&signature, QString::fromLocal8Bit(args[0].c_str()), outPath, QString::fromStdString(field),
                          hasDocPassword ? docPassword.c_str() : nullptr, &error)) {
        fprintf(stderr, "Sign failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    printf("Signed %s as %s\n", args[1].c_str(), signature.GetSignerName().toUtf8().constData());
    return 0;
}
