// pdfprobe: inspects PDF files through the engine (a developer tool).
// Built twice: the full tool (pdfprobe-full) with every command, and the light pdfprobe with
// only the commands that need nothing beyond the engine (PDFPROBE_LIGHT), which starts without
// loading the document layer, the XPS import or the signature code and hands every other
// command to the full tool beside it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>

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

namespace {

// The process's own arguments, passed on unchanged when the light tool hands over.
char** g_Argv = nullptr;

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
    fprintf(stderr, "usage: pdfprobe COMMAND ARGS [--max-stream-mb N]\ncommands:\n");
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

void PdfProbeNeedsFullTool() {
#ifdef PDFPROBE_LIGHT
    std::string path;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0)
        path.assign(self, size_t(n));
    else if (g_Argv && g_Argv[0])
        path = g_Argv[0];
    const size_t slash = path.find_last_of('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "pdfprobe-full";
    fflush(stdout);
    fflush(stderr);
    execv(path.c_str(), g_Argv);
    fprintf(stderr, "pdfprobe: cannot run %s: %s\n", path.c_str(), strerror(errno));
    _exit(kPdfProbeCannotHandOver);
#endif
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
    FPDF_DOCUMENT handle = FPDF_LoadDocument(path.c_str(), m_HasPassword ? m_Password.c_str() : nullptr);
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

namespace {

// A command's name may be typed with "-" for "_" (export-images).
const Command* FindCommand(std::string name) {
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    for (const Command& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

}  // namespace

bool PdfProbeRunsCommand(const std::string& name) {
#ifdef PDFPROBE_LIGHT
    const Command* c = FindCommand(name);
    return c && c->run;
#else
    (void)name;
    return true;
#endif
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--serve") == 0)
        return PdfProbeServe(argv[0]);
    return PdfProbeMain(argc, argv);
}

int PdfProbeMain(int argc, char** argv) {
    g_Argv = argv;
#ifdef PDFPROBE_LIGHT
    // Usage, unknown commands and the commands not built in here are the full tool's.
    if (argc < 2)
        PdfProbeNeedsFullTool();
#endif
    if (argc < 2)
        return Usage();
    if (const Command* found = FindCommand(argv[1])) {
        const Command& c = *found;
        if (!c.run)
            PdfProbeNeedsFullTool();
        if (!c.run) {
            fprintf(stderr, "pdfprobe: command \"%s\" is not available in this build\n", c.name);
            return kPdfProbeUsage;
        }
        PdfProbeArgs args(argv + 2, argv + argc);
        // Every command: the most bytes one stream may decode to (the engine's setting).
        std::string limit;
        if (PdfProbeTakeOption(args, "--max-stream-mb", &limit) && atoi(limit.c_str()) > 0)
            CPDF_SetDecodedSizeLimit(size_t(atoi(limit.c_str())) << 20);
        FPDF_InitLibrary(nullptr);
#ifndef PDFPROBE_LIGHT
        RegisterPublicKeyHandler();
#endif
        int rc = c.run(args);
        FPDF_DestroyLibrary();
        return rc;
    }
    PdfProbeNeedsFullTool();
    fprintf(stderr, "pdfprobe: unknown command \"%s\"\n", argv[1]);
    return Usage();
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
