// The helpers every pdfprobe command shares, built into the tools and into the command modules.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// The light tool itself loads no Qt library: its commands register no types with Qt and start no
// application (the modules it loads do both).
#if defined(PDFPROBE_LIGHT) && !defined(PDFPROBE_RENDER_MODULE)
#define PDFPROBE_WITHOUT_QT 1
#else
#include <QCoreApplication>
#endif

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_streampieces.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine/writer/fx_filewrite.h"
#include "tools/pdfprobe/pdfprobe.h"
#ifndef PDFPROBE_LIGHT
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "platform/crypto/certificatestore.h"
#endif

bool PdfProbeTakeOption(PdfProbeArgs& args, const std::string& name, std::string* value) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            *value = i + 1 < args.size() ? args[i + 1] : std::string();
            args.erase(args.begin() + i, args.begin() + std::min(args.size(), i + 2));
            return true;
        }
    }
    return false;
}

bool PdfProbeTakeSwitch(PdfProbeArgs& args, const std::string& name) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            args.erase(args.begin() + i);
            return true;
        }
    }
    return false;
}

int PdfProbeTakePageNumber(PdfProbeArgs& args) {
    std::string text;
    return PdfProbeTakeOption(args, "--page", &text) ? atoi(text.c_str()) : 0;
}

const char* PdfProbeLoadCodeText(unsigned long code) {
    switch (code) {
        case FPDF_ERR_SUCCESS:
            return "success";
        case FPDF_ERR_FILE:
            return "file cannot be read";
        case FPDF_ERR_FORMAT:
            return "not a valid PDF file";
        case FPDF_ERR_PASSWORD:
            return "password needed or wrong";
        case FPDF_ERR_SECURITY:
            return "unsupported security handler";
        case FPDF_ERR_PAGE:
            return "page error";
        default:
            return "unknown error";
    }
}

int PdfProbeUsage(const char* text) {
    fprintf(stderr, "usage: %s\n", text);
    return kPdfProbeUsage;
}

PdfProbeLoader::PdfProbeLoader(PdfProbeArgs& args) {
    m_HasPassword = PdfProbeTakeOption(args, "--password", &m_Password);
#ifdef PDFPROBE_LIGHT
    // Identities are read by the signature code, which only the full tool holds.
    if (std::find(args.begin(), args.end(), "--identity") != args.end())
        PdfProbeNeedsFullTool();
#else
    if (PdfProbeTakeOption(args, "--identity", &m_Identity) && !m_Identity.empty()) {
        const QString identity = QString::fromLocal8Bit(m_Identity.c_str());
        const QByteArray passphrase = QByteArray::fromStdString(m_Password);
        CertificateStore::AddIdentityFile(identity);
        CertificateStore::SetPassphraseCallback([identity, passphrase](const QString& path, QByteArray* out) {
            if (path != identity)
                return false;
            *out = passphrase;
            return true;
        });
        m_HasPassword = false;
    }
#endif
}

FPDF_DOCUMENT PdfProbeLoader::Load(const std::string& path) {
    return Finish(FPDF_LoadDocument(path.c_str(), m_HasPassword ? m_Password.c_str() : nullptr));
}

FPDF_DOCUMENT PdfProbeLoader::LoadToRead(const std::string& path) {
    return Finish(FPDF_LoadDocumentToRead(path.c_str(), m_HasPassword ? m_Password.c_str() : nullptr));
}

FPDF_DOCUMENT PdfProbeLoader::Finish(FPDF_DOCUMENT handle) {
    if (!handle) {
        unsigned long code = FPDF_GetLastError();
#ifdef PDFPROBE_LIGHT
        // A security handler other than the standard one (public-key) is read by the full tool.
        if (code == FPDF_ERR_SECURITY)
            PdfProbeNeedsFullTool();
#endif
        fprintf(stderr, "Load code: %lu (%s)\n", code, PdfProbeLoadCodeText(code));
        m_ExitCode = kPdfProbeLoadFailureBase + static_cast<int>(code);
    }
    return handle;
}

CPDF_Dictionary* PdfProbeGetPage(CPDF_Document* doc, int pageNumber) {
    CPDF_Dictionary* page = doc->GetPage(pageNumber - 1);
    if (!page)
        fprintf(stderr, "pdfprobe: the document has no page %d (it has %d)\n", pageNumber,
                doc->GetPageCount());
    return page;
}

#ifndef PDFPROBE_WITHOUT_QT
namespace {

// PDFPROBE_REFUSE_WIDGETS set: a command that starts the widget application ends at once with
// exit code 3 (the tests of the commands that run on the document model alone set it). Called as
// the application object starts, inside its constructor, where its own class is already known.
void RefuseWidgetApplication() {
    if (QCoreApplication::instance() && QCoreApplication::instance()->inherits("QApplication")) {
        fprintf(stderr, "pdfprobe: the command started a QApplication\n");
        fflush(stderr);
        _exit(3);
    }
}

}  // namespace
#endif

int PdfProbeRunCommand(int (*run)(const PdfProbeArgs&), int argc, char** argv) {
    PdfProbeArgs args(argv + 2, argv + argc);
#ifndef PDFPROBE_WITHOUT_QT
    if (qEnvironmentVariableIsSet("PDFPROBE_REFUSE_WIDGETS"))
        qAddPreRoutine(RefuseWidgetApplication);
#endif
    // Every command: the most bytes one stream may decode to (the engine's setting).
    std::string limit;
    if (PdfProbeTakeOption(args, "--max-stream-mb", &limit) && atoi(limit.c_str()) > 0)
        CPDF_SetDecodedSizeLimit(size_t(atoi(limit.c_str())) << 20);
#ifndef PDFPROBE_WITHOUT_QT
    FPDF_InitLibrary(nullptr);
#endif
#ifndef PDFPROBE_LIGHT
    RegisterPublicKeyHandler();
#endif
    const int rc = run(args);
#ifndef PDFPROBE_WITHOUT_QT
    FPDF_DestroyLibrary();
#endif
    return rc;
}

bool PdfProbeWriteDocument(CPDF_Document* doc, const std::string& path, uint32_t flags) {
    // What the document holds now is what the file must keep.
    return PdfProbeWriteDocument(doc, path, flags, CPDF_OutputCheck(doc, CPDF_OutputCheck::kSameContent));
}

bool PdfProbeWriteDocument(CPDF_Document* doc,
                           const std::string& path,
                           uint32_t flags,
                           const CPDF_OutputCheck& check) {
    CFX_SafeFileWrite out(path);
    CPDF_Creator creator(doc);
    if (!out.IsOpen() || !creator.Create(&out, flags)) {
        out.Abort();
        fprintf(stderr, "Save failed: %s\n", path.c_str());
        return false;
    }
    const CFX_ByteString password = doc->GetParser() ? doc->GetParser()->GetPassword() : CFX_ByteString();
    std::string problem;
    if (!check.CommitChecked(&out, password, &problem)) {
        fprintf(stderr, "Save failed: %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    return true;
}
