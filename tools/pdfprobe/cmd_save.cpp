// pdfprobe save IN OUT [--incremental] [--password P]: loads IN and writes it to OUT, in full
// (object streams and a cross-reference stream) or as an incremental update. OUT is replaced
// only after a complete write that the write guard accepts.
#include <cstdio>
#include <cstring>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine/writer/fx_filewrite.h"
#include "tools/pdfprobe/pdfprobe.h"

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
    printf("Saved %s (%s)\n", args[1].c_str(), incremental ? "incremental update" : "full save");
    FPDF_CloseDocument(handle);
    return 0;
}
