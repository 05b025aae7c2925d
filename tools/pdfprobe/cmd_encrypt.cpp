// pdfprobe encrypt IN OUT --user U --owner O [--cipher rc4-40|rc4-128|aes-128|aes-256]
//                  [--permissions N] [--password P]
// pdfprobe encrypt IN OUT --recipient CERT.pem [--recipient CERT.pem ...] [--cipher aes-128|aes-256]
//                  [--permissions N] [--password P]
// Writes IN with new password or certificate security to OUT (AES-256 unless told otherwise).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QString>
#include <QStringList>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine_ext/security/encryptionwriters.h"
#include "engine_ext/security/pdffilewriter.h"
#include "platform/crypto/certificate.h"
#include "platform/crypto/certificatestore.h"
#include "tools/pdfprobe/pdfprobe.h"

// Takes options off a copy of the arguments, loads the input, and hands the document to one of two
// writers. Any recipient selects the certificate path; otherwise the passwords are used. The order
// matters: options must be gone before the remaining two arguments can be read as input and
// output, and the document must stay open until the writer has finished. Wrong usage ends before
// anything is loaded, while later failures are reported and return 1.
int PdfProbe_encrypt(const PdfProbeArgs& input) {
    static const char kUsage[] =
        "pdfprobe encrypt IN OUT (--user U --owner O | --recipient CERT.pem ...) "
        "[--cipher rc4-40|rc4-128|aes-128|aes-256] [--permissions N] [--password P]";
    PdfProbeArgs args = input;
    std::string user, owner, cipher = "aes-256", permissionsText;
    const bool hasUser = PdfProbeTakeOption(args, "--user", &user);
    const bool hasOwner = PdfProbeTakeOption(args, "--owner", &owner);
    PdfProbeTakeOption(args, "--cipher", &cipher);
    const bool hasPermissions = PdfProbeTakeOption(args, "--permissions", &permissionsText);
    QStringList recipients;
    std::string recipient;
    // Each pass removes one --recipient from args, so the loop ends when none is left. One
    // unreadable certificate stops the whole command.
    while (PdfProbeTakeOption(args, "--recipient", &recipient)) {
        const CryptoCertificate cert = CryptoCertificate::FromFile(QString::fromLocal8Bit(recipient.c_str()));
        if (cert.IsNull()) {
            fprintf(stderr, "Encrypt failed: no certificate in %s\n", recipient.c_str());
            return 1;
        }
        // Only the serial number is passed on to WriteCertificateEncrypt, so the certificate
        // itself is put in the store first.
        CertificateStore::AddCertificateFile(QString::fromLocal8Bit(recipient.c_str()));
        recipients << cert.SerialHex();
    }
    PdfProbeLoader loader(args);
    // One of the two passwords is enough; the other then stays an empty string.
    if (args.size() != 2 || (recipients.isEmpty() && !hasUser && !hasOwner))
        return PdfProbeUsage(kUsage);
    int keyBits = 256;
    bool aes = true;
    if (cipher == "rc4-40") {
        keyBits = 40;
        aes = false;
    } else if (cipher == "rc4-128") {
        keyBits = 128;
        aes = false;
    } else if (cipher == "aes-128") {
        keyBits = 128;
    } else if (cipher != "aes-256") {
        return PdfProbeUsage(kUsage);
    }
    // WriteCertificateEncrypt receives a key length but no cipher choice, so an RC4 request cannot
    // be passed to it and is refused here.
    if (!recipients.isEmpty() && !aes)
        return PdfProbeUsage(kUsage);
    // Without --permissions, -4 has all bits set but the lowest two, which grants every
    // permission.
    const int permissions = hasPermissions ? static_cast<int>(strtol(permissionsText.c_str(), nullptr, 10)) : -4;

    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    PDFFileWriter writer;
    bool ok = writer.Open(QString::fromLocal8Bit(args[1].c_str()));
    // A file for certificates opens only with a recipient's private key: not reopened.
    if (recipients.isEmpty()) {
        // The guard compares against the open document and needs the new password, derived with
        // the same key length and cipher as the writer uses below.
        auto guard = std::make_shared<CPDF_OutputCheck>(doc, CPDF_OutputCheck::kSameContent);
        guard->ExpectEncrypted(true);
        writer.SetGuard(guard, StandardPasswordBytes(QString::fromUtf8(user.c_str()), keyBits, aes));
    }
    if (ok && recipients.isEmpty())
        ok = WriteStandardEncrypt(doc, &writer, permissions, QString::fromUtf8(user.c_str()),
                                  QString::fromUtf8(owner.c_str()), keyBits, aes);
    else if (ok)
        ok = WriteCertificateEncrypt(doc, &writer, permissions, recipients, keyBits);
    FPDF_CloseDocument(handle);
    if (!ok) {
        // An empty guard message means the failure came from elsewhere, such as opening the
        // output.
        if (!writer.GuardFailure().isEmpty())
            fprintf(stderr, "Encrypt failed: %s: %s\n", args[1].c_str(), writer.GuardFailure().toUtf8().constData());
        else
            fprintf(stderr, "Encrypt failed: %s was not written\n", args[1].c_str());
        return 1;
    }
    printf("Encrypted %s\n", args[1].c_str());
    return 0;
}
