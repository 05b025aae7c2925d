// pdfprobe save IN OUT [--incremental] [--password P]: loads IN and writes it to OUT, in full
// (object streams and a cross-reference stream) or as an incremental update. A file that holds
// a signature that still matches what it signed is written as an update, which keeps the signed
// bytes and so the signature: a full save would write its objects anew and break it. OUT is replaced only after a complete write
// that the write guard accepts.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/security/signaturebytes.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

// Whether a signature of the file still matches the bytes it signed (trusted or not): a full save
// would break it. One already broken keeps nothing by an update. The light tool holds neither the
// cryptography code nor Qt (it would load both libraries at every start): it judges the
// signatures, when the file has any, through the small module that does.
bool HoldsIntactSignature(CPDF_Document* doc, const std::string& path, bool* failed) {
    std::vector<SignatureByteCheck> checks = CollectSignatureByteChecks(doc);
    // A signature whose bytes are not where its ranges say is broken already: judging it needs
    // no cryptography.
    checks.erase(std::remove_if(checks.begin(), checks.end(),
                                [&](const SignatureByteCheck& check) {
                                    return !SignatureBytesInFile(path, check.range1, check.range2,
                                                                 check.contents);
                                }),
                 checks.end());
    if (checks.empty())
        return false;
#ifdef PDFPROBE_LIGHT
    auto stillMatches = reinterpret_cast<bool (*)(const SignatureByteCheck&, const std::string&)>(
        PdfProbeModuleFunction("pdfprobe-signature.so", kPdfProbeSignatureCheckName));
    if (!stillMatches) {
        *failed = true;
        return false;
    }
#else
    auto stillMatches = &SignatureBytesStillMatch;
#endif
    for (const SignatureByteCheck& check : checks)
        if (stillMatches(check, path))
            return true;
    return false;
}

}  // namespace

int PdfProbe_save(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    bool incremental = PdfProbeTakeSwitch(args, "--incremental");
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe save IN OUT [--incremental] [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    // An update needs the file's cross-reference data as written; a repaired file is saved in full.
    bool checkFailed = false;
    const bool keepSigned = !incremental && doc->GetParser() && !doc->GetParser()->IsXRefRebuilt() &&
                            HoldsIntactSignature(doc, args[0], &checkFailed);
    if (checkFailed) {
        FPDF_CloseDocument(handle);
        return kPdfProbeCannotHandOver;
    }
    incremental = incremental || keepSigned;
    CFX_SafeFileWrite out(args[1]);
    if (!out.IsOpen()) {
        fprintf(stderr, "Save failed: cannot create a file beside %s: %s\n", out.ResolvedTarget().c_str(),
                strerror(out.LastErrno()));
        FPDF_CloseDocument(handle);
        return 1;
    }
    const CPDF_OutputCheck guard(doc, CPDF_OutputCheck::kSameContent);
    CPDF_Creator creator(doc);
    bool ok = creator.Create(&out, incremental ? FPDFCREATE_INCREMENTAL : FPDFCREATE_OBJECTSTREAM);
    std::string refused;
    if (ok && !guard.CommitChecked(&out, doc->GetParser() ? doc->GetParser()->GetPassword() : CFX_ByteString(),
                                   &refused)) {
        fprintf(stderr, "Save failed: %s: %s\n", out.ResolvedTarget().c_str(), refused.c_str());
        FPDF_CloseDocument(handle);
        return 1;
    }
    if (!ok) {
        out.Abort();
        CPDF_Creator::Error error = creator.GetLastError();
        if (error == CPDF_Creator::Error::None || error == CPDF_Creator::Error::WriteFailed) {
            const int reason = out.LastErrno();
            fprintf(stderr, "Save failed: cannot write %s%s%s\n", out.ResolvedTarget().c_str(),
                    reason ? ": " : "", reason ? strerror(reason) : "");
        } else {
            fprintf(stderr, "Save failed: %s\n", CPDF_Creator::ErrorText(error));
        }
        FPDF_CloseDocument(handle);
        return 1;
    }
    printf("Saved %s (%s)\n", args[1].c_str(),
           keepSigned    ? "incremental update, which keeps the signatures"
           : incremental ? "incremental update"
                         : "full save");
    FPDF_CloseDocument(handle);
    return 0;
}
