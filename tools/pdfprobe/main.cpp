// pdfprobe: inspects PDF files through the engine (a developer tool).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "platform/crypto/certificatestore.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const PdfProbeArgs&);
};

const Command kCommands[] = {
#define PDFPROBE_COMMAND(name, usage) {#name, usage, &PdfProbe_##name},
#include "tools/pdfprobe/commands.inc"
#undef PDFPROBE_COMMAND
};

int Usage() {
    fprintf(stderr, "usage: pdfprobe COMMAND ARGS\ncommands:\n");
    for (const Command& c : kCommands)
        if (c.run)
            fprintf(stderr, "  pdfprobe %s %s\n", c.name, c.usage);
    return kPdfProbeUsage;
}

}  // namespace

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
}

FPDF_DOCUMENT PdfProbeLoader::Load(const std::string& path) {
    FPDF_DOCUMENT handle = FPDF_LoadDocument(path.c_str(), m_HasPassword ? m_Password.c_str() : nullptr);
    if (!handle) {
        unsigned long code = FPDF_GetLastError();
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

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    for (const Command& c : kCommands) {
        if (strcmp(argv[1], c.name) != 0)
            continue;
        if (!c.run) {
            fprintf(stderr, "pdfprobe: command \"%s\" is not available in this build\n", c.name);
            return kPdfProbeUsage;
        }
        PdfProbeArgs args(argv + 2, argv + argc);
        FPDF_InitLibrary(nullptr);
        RegisterPublicKeyHandler();
        int rc = c.run(args);
        FPDF_DestroyLibrary();
        return rc;
    }
    fprintf(stderr, "pdfprobe: unknown command \"%s\"\n", argv[1]);
    return Usage();
}

bool PdfProbeWriteDocument(CPDF_Document* doc, const std::string& path, uint32_t flags) {
    CFX_SafeFileWrite out(path);
    CPDF_Creator creator(doc);
    if (out.IsOpen() && creator.Create(&out, flags) && out.Commit())
        return true;
    out.Abort();
    fprintf(stderr, "Save failed: %s\n", path.c_str());
    return false;
}
