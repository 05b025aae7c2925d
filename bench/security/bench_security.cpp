// Times our AES-256 save (load + new password security + full save) of the large writer input
// against `qpdf --encrypt U O 256 -- IN OUT`, and our signing of it (placeholder, incremental
// save, signature) against `pdfsig -add-signature` with the same identity, and the status
// page's verdict on the file we signed (load, cryptographic check, trust, byte range; then with
// the strong check of the objects rewritten after signing) against `pdfsig` verifying it.
//
// The identity (and a test root) is made with the openssl command in a temporary data folder;
// pdfsig gets it through an NSS database made with certutil and pk12util.
// Usage: bench_security [--corpus DIR] [--runs N] [--input FILE]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include "bench/common/large_input.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "engine_ext/security/encryptionwriters.h"
#include "engine_ext/security/pdffilewriter.h"
#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "platform/crypto/certificatestore.h"
#include "security/signaturestatus.h"

namespace {

bool Run(const QString& program, const QStringList& args, const QString& workDir = QString()) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(' ')),
                p.readAll().constData());
        return false;
    }
    return true;
}

// Best time of `runs` runs in milliseconds; negative when a run failed.
double Best(int runs, const std::function<bool()>& run) {
    double best = std::numeric_limits<double>::max();
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return -1;
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

bool EncryptOurs(const QString& in, const QString& out) {
    FPDF_DOCUMENT doc = FPDF_LoadDocument(QFile::encodeName(in).constData(), nullptr);
    if (!doc)
        return false;
    bool ok;
    {
        PDFFileWriter writer;
        ok = writer.Open(out) &&
             WriteStandardEncrypt(CPDFDocumentFromFPDFDocument(doc), &writer, -4, "user", "owner", 256, true);
    }
    FPDF_CloseDocument(doc);
    return ok;
}

bool SignOurs(const QString& identity, const QString& in, const QString& out) {
    QPDFSignature signature;
    signature.LoadCertificates(true);
    for (int i = 0; i < signature.GetCertificates().size(); ++i)
        if (signature.GetCertificates().at(i).identityPath == identity)
            signature.SelectCertificate(i);
    QString error;
    if (!SignDocumentFile(&signature, in, out, QString(), nullptr, &error)) {
        fprintf(stderr, "our signing failed: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// The status page's verdict on every signature of the file, as pdfsig reports them all; `out`
// gets the last one's (the signature this benchmark added) and `count` how many there were.
bool VerdictOurs(const QString& path, bool strong, SignatureStatus* out, int* count) {
    FPDF_DOCUMENT doc = FPDF_LoadDocument(QFile::encodeName(path).constData(), nullptr);
    if (!doc)
        return false;
    CPDF_Document* document = CPDFDocumentFromFPDFDocument(doc);
    *count = 0;
    for (const SignatureFieldEntry& entry : CollectSignatureFields(document)) {
        CPDF_Dictionary* value = entry.field->GetDictBy("V");
        if (!value || value->GetStringBy("Contents").IsEmpty())
            continue;
        QPDFSignature signature;
        *out = ComputeSignatureStatus(value, path, document->IsXRefRebuilt(), signature, strong);
        ++*count;
    }
    FPDF_CloseDocument(doc);
    return *count > 0 && out->verdict != SignatureStatus::Invalid;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench_input::Options options = bench_input::ParseOptions(app.arguments(), QStringLiteral(PARDEEL_CORPUS_DIR));
    const QString corpus = options.corpus;
    QString input = options.input;
    const int runs = options.runs;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath("data")));
    if (input.isEmpty()) {
        input = tmp.filePath("big.pdf");
        if (!bench_input::AssembleLargeInput(corpus, input))
            return 1;
    }
    printf("input: %s (%lld bytes)\n", qPrintable(input), static_cast<long long>(QFile(input).size()));

    // The signing identity, for us (PKCS#12) and for pdfsig (NSS database).
    const QString work = tmp.filePath("ca");
    const QString nss = tmp.filePath("nss");
    QDir().mkpath(work);
    QDir().mkpath(nss);
    const QString identity = work + "/signer.p12";
    if (!Run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.pem",
                         "-subj", "/CN=Bench Signer", "-days", "30"},
             work) ||
        !Run("openssl", {"pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.pem", "-name", "signer", "-out",
                         "signer.p12", "-passout", "pass:bench"},
             work) ||
        !Run("certutil", {"-N", "-d", "sql:" + nss, "--empty-password"}) ||
        !Run("pk12util", {"-i", identity, "-d", "sql:" + nss, "-W", "bench"}))
        return 1;
    CertificateStore::AddIdentityFile(identity);
    CertificateStore::SetPassphraseCallback([](const QString&, QByteArray* out) {
        *out = "bench";
        return true;
    });

    FPDF_InitLibrary();
    RegisterPublicKeyHandler();
    const double qpdfEncrypt = Best(runs, [&] {
        const int rc = bench_input::RunQuiet("qpdf", {"--encrypt", "user", "owner", "256", "--", input,
                                                      tmp.filePath("qpdf-aes256.pdf")});
        return rc == 0 || rc == 3;
    });
    const double oursEncrypt = Best(runs, [&] { return EncryptOurs(input, tmp.filePath("ours-aes256.pdf")); });
    const double pdfsigSign = Best(runs, [&] {
        QFile::remove(tmp.filePath("pdfsig-signed.pdf"));
        return Run("pdfsig", {"-nssdir", "sql:" + nss, "-add-signature", "-nick", "signer", "-kpw", "bench", input,
                              tmp.filePath("pdfsig-signed.pdf")});
    });
    const double oursSign = Best(runs, [&] { return SignOurs(identity, input, tmp.filePath("ours-signed.pdf")); });
    const QString signedFile = tmp.filePath("ours-signed.pdf");
    // pdfsig answers 0 only when every signature verifies; the corpus brings some that do not.
    const double pdfsigVerify = oursSign < 0 ? -1 : Best(runs, [&] {
        return bench_input::RunQuiet("pdfsig", {"-nssdir", "sql:" + nss, signedFile}) >= 0;
    });
    SignatureStatus plain, strong;
    int signatures = 0;
    const double oursVerdict =
        oursSign < 0 ? -1 : Best(runs, [&] { return VerdictOurs(signedFile, false, &plain, &signatures); });
    const double oursStrong =
        oursSign < 0 ? -1 : Best(runs, [&] { return VerdictOurs(signedFile, true, &strong, &signatures); });
    FPDF_DestroyLibrary();

    int status = 0;
    if (qpdfEncrypt < 0 || oursEncrypt < 0) {
        fprintf(stderr, "an AES-256 save failed\n");
        status = 1;
    } else {
        const int check = bench_input::RunQuiet("qpdf", {"--password=user", "--check", tmp.filePath("ours-aes256.pdf")});
        printf("qpdf --encrypt U O 256:         %9.1f ms (best of %d)\n", qpdfEncrypt, runs);
        printf("ours, load + AES-256 save:      %9.1f ms (best of %d)  ratio ours/qpdf = %.2f  qpdf --check: %s\n",
               oursEncrypt, runs, oursEncrypt / qpdfEncrypt, check == 0 ? "clean" : check == 3 ? "warnings" : "ERRORS");
    }
    if (pdfsigSign < 0 || oursSign < 0) {
        fprintf(stderr, "a signing run failed\n");
        status = 1;
    } else {
        printf("pdfsig -add-signature:          %9.1f ms (best of %d)\n", pdfsigSign, runs);
        printf("ours, sign (incremental):       %9.1f ms (best of %d)  ratio ours/pdfsig = %.2f\n", oursSign, runs,
               oursSign / pdfsigSign);
    }
    if (pdfsigVerify < 0 || oursVerdict < 0 || oursStrong < 0) {
        fprintf(stderr, "a verification run failed\n");
        status = 1;
    } else {
        printf("signatures in the signed file:  %d\n", signatures);
        printf("pdfsig (verify):                %9.1f ms (best of %d)\n", pdfsigVerify, runs);
        printf("ours, verdict:                  %9.1f ms (best of %d)  ratio ours/pdfsig = %.2f  (%s)\n", oursVerdict,
               runs, oursVerdict / pdfsigVerify, qPrintable(plain.label));
        printf("ours, verdict with strong check:%9.1f ms (best of %d)  ratio ours/pdfsig = %.2f  (%s)\n", oursStrong,
               runs, oursStrong / pdfsigVerify, qPrintable(strong.label));
    }
    return status;
}
