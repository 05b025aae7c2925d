// pdfprobe save IN OUT [--incremental] [--password P]: loads IN and writes it to OUT, in full
// (object streams and a cross-reference stream) or as an incremental update. A file that holds
// a signature that still matches what it signed is written as an update, which keeps the signed
// bytes and so the signature: a full save would write its objects anew and break it. OUT is replaced only after a complete write
// that the write guard accepts.
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include <QByteArray>
#include <QString>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine/writer/fx_filewrite.h"
#include "tools/pdfprobe/pdfprobe.h"
// The light tool holds no signature code (it would load the cryptography library at every
// start): it hands the save of a document with a signature field to its module, which holds the
// signature check.
#if defined(PDFPROBE_LIGHT) && !defined(PDFPROBE_RENDER_MODULE)
#define PDFPROBE_SAVE_HANDS_FORMS_OVER
#else
#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"
#endif

namespace {

#ifdef PDFPROBE_SAVE_HANDS_FORMS_OVER
// Whether a field of the form, or a field above one, is a signature field: a signature's field
// is, or inherits its type from one of them. Fields met twice (a cycle) are not read again.
bool HasSignatureField(CPDF_Document* doc) {
    CPDF_Dictionary* root = doc->GetRoot();
    CPDF_Dictionary* form = root ? root->GetDictBy("AcroForm") : nullptr;
    std::vector<CPDF_Array*> pending{form ? form->GetArrayBy("Fields") : nullptr};
    std::set<const CPDF_Dictionary*> seen;
    while (!pending.empty()) {
        CPDF_Array* fields = pending.back();
        pending.pop_back();
        for (int i = 0; fields && i < fields->GetCount(); ++i) {
            CPDF_Dictionary* field = fields->GetDictAt(i);
            if (!field || !seen.insert(field).second)
                continue;
            if (field->GetNameBy("FT") == "Sig")
                return true;
            pending.push_back(field->GetArrayBy("Kids"));
        }
    }
    return false;
}
#else

// Whether a signature of the file still matches the bytes it signed (trusted or not): a full save
// would break it. One already broken keeps nothing by an update.
bool HoldsIntactSignature(CPDF_Document* doc, const std::string& path) {
    for (const SignatureFieldEntry& entry : CollectSignatureFields(doc)) {
        CPDF_Dictionary* value = entry.field->GetDictBy("V");
        const CPDF_Array* range = value ? value->GetArrayBy("ByteRange") : nullptr;
        if (!range || range->GetCount() != 4 || range->GetIntegerAt(0) != 0)
            continue;
        const CFX_ByteString contents = value->GetStringBy("Contents");
        const QByteArray bytes(contents.c_str(), contents.GetLength());
        if (bytes.isEmpty())
            continue;
        QPDFSignature signature;
        signature.SetFileName(QString::fromLocal8Bit(path.c_str()));
        signature.PrepareVerification(doc, value);
        signature.SetByteRange(range->GetIntegerAt(1), range->GetIntegerAt(2), range->GetIntegerAt(3));
        if (signature.CheckSignatureInFile(bytes) && signature.Verify(bytes) >= 0)
            return true;
    }
    return false;
}
#endif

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
#ifdef PDFPROBE_SAVE_HANDS_FORMS_OVER
    if (!incremental && HasSignatureField(doc)) {
        FPDF_CloseDocument(handle);
        return PdfProbeRunInModule("save", "pdfprobe-render.so");
    }
#endif
    // An update needs the file's cross-reference data as written; a repaired file is saved in full.
#ifdef PDFPROBE_SAVE_HANDS_FORMS_OVER
    // Without a signature field the document holds no signature.
    const bool keepSigned = false;
#else
    const bool keepSigned =
        !incremental && doc->GetParser() && !doc->GetParser()->IsXRefRebuilt() && HoldsIntactSignature(doc, args[0]);
#endif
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
