// pdfprobe: inspects PDF files through the engine (a developer tool).
// Built twice: the full tool (pdfprobe-full) with every command, and the light pdfprobe with
// only the commands that need nothing beyond the engine (PDFPROBE_LIGHT), which starts without
// loading the document layer, the XPS import or the signature code and hands every other
// command to the full tool beside it. The commands that alone need a large set of libraries
// (text recognition, the conversions and exports) live in modules beside the full tool, loaded
// only when one of them runs (kModuleCommands).
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/pdfprobe/pdfprobe.h"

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

// Commands that run in a module beside the tools, and the module's file name. The light tool
// runs the commands of the document model's module itself.
struct ModuleCommand {
    const char* name;
    const char* module;
};

const ModuleCommand kModuleCommands[] = {
#ifndef PDFPROBE_LIGHT
    {"ocr", "pdfprobe-ocr.so"},
    {"xps2pdf", "pdfprobe-convert.so"},
    {"export", "pdfprobe-convert.so"},
    {"tables", "pdfprobe-convert.so"},
    {"export_images", "pdfprobe-convert.so"},
    {"print", "pdfprobe-print.so"},
#endif
#ifdef PDFPROBE_LIGHT
    // The light tool's drawing commands, which need the render and form libraries.
    {"render", "pdfprobe-render.so"},
    {"regenerate", "pdfprobe-render.so"},
    {"flatten", "pdfprobe-render.so"},
    {"appearances", "pdfprobe-render.so"},
    {"formpage", "pdfprobe-render.so"},
#endif
    {"decorate", "pdfprobe-model.so"},
    {"decorations", "pdfprobe-model.so"},
    {"undecorate", "pdfprobe-model.so"},
    {"pages", "pdfprobe-model.so"},
    {"combine", "pdfprobe-model.so"},
    // Redaction cuts over the page objects' shapes, whose libraries come with the module.
    {"redact", "pdfprobe-redact.so"},
};

const char* ModuleOf(const std::string& name) {
    for (const ModuleCommand& m : kModuleCommands)
        if (name == m.name)
            return m.module;
    return nullptr;
}

// The folder of this program's file, with its trailing slash ("" when it cannot be told).
std::string OwnFolder() {
    std::string path;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0)
        path.assign(self, size_t(n));
    else if (g_Argv && g_Argv[0])
        path = g_Argv[0];
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Loads the module from the program's own folder (never from a search path) and runs the
// command there; a module that is missing or does not load is said and ends the run.
int RunInModule(const std::string& name, const char* module, int argc, char** argv) {
    const std::string folder = OwnFolder();
    if (folder.empty()) {
        fprintf(stderr, "pdfprobe: the command \"%s\" needs %s, but the folder of pdfprobe cannot be found\n",
                name.c_str(), module);
        return kPdfProbeCannotHandOver;
    }
    const std::string path = folder + module;
    // Functions are bound when first called, as in the programs themselves: a module then starts
    // at about the cost its commands would have built in.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "pdfprobe: the command \"%s\" needs the module %s, which cannot be loaded: %s\n",
                name.c_str(), path.c_str(), dlerror());
        return kPdfProbeCannotHandOver;
    }
    auto run = reinterpret_cast<PdfProbeModuleEntry>(dlsym(handle, kPdfProbeModuleEntryName));
    if (!run) {
        fprintf(stderr, "pdfprobe: the module %s holds no pdfprobe commands\n", path.c_str());
        return kPdfProbeCannotHandOver;
    }
    // The module stays loaded until the process ends: what it made lives until then.
    return run(name.c_str(), argc, argv);
}

int ArgumentCount() {
    int n = 0;
    while (g_Argv && g_Argv[n])
        ++n;
    return n;
}

int Usage() {
    fprintf(stderr, "usage: pdfprobe COMMAND ARGS [--max-stream-mb N]\ncommands:\n");
    for (const Command& c : kCommands)
        if (c.run || ModuleOf(c.name))
            fprintf(stderr, "  pdfprobe %s %s\n", c.name, c.usage);
    return kPdfProbeUsage;
}

}  // namespace

void PdfProbeNeedsFullTool() {
#ifdef PDFPROBE_LIGHT
    const std::string path = OwnFolder() + "pdfprobe-full";
    fflush(stdout);
    fflush(stderr);
    execv(path.c_str(), g_Argv);
    fprintf(stderr, "pdfprobe: cannot run %s: %s\n", path.c_str(), strerror(errno));
    _exit(kPdfProbeCannotHandOver);
#endif
}

void PdfProbePreloadModule(const char* module) {
    const std::string folder = OwnFolder();
    if (!folder.empty())
        dlopen((folder + module).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* PdfProbeModuleFunction(const char* module, const char* function) {
    const std::string folder = OwnFolder();
    const std::string path = folder + module;
    void* handle = folder.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    void* found = handle ? dlsym(handle, function) : nullptr;
    if (!found)
        fprintf(stderr, "pdfprobe: the module %s cannot be loaded: %s\n", path.c_str(),
                handle ? "it holds no such function" : folder.empty() ? "the folder of pdfprobe cannot be found" : dlerror());
    return found;
}

int PdfProbeRunInModule(const char* name, const char* module) {
    return RunInModule(name, module, ArgumentCount(), g_Argv);
}

// A command's name may be typed with "-" for "_" (export-images).
static const Command* FindCommand(std::string name) {
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    for (const Command& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

bool PdfProbeRunsCommand(const std::string& name) {
#ifdef PDFPROBE_LIGHT
    const Command* c = FindCommand(name);
    return c && (c->run || ModuleOf(c->name));
#else
    (void)name;
    return true;
#endif
}

#if defined(__SANITIZE_ADDRESS__)
#define PDFPROBE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PDFPROBE_SANITIZED 1
#endif
#endif

[[noreturn]] void PdfProbeExit(int code) {
#if defined(PDFPROBE_LIGHT) && !defined(PDFPROBE_SANITIZED)
    // The light tool's commands close their files and end their work before they return, so
    // nothing in the static objects of the engine, its modules or the libraries they loaded needs
    // tearing down one by one: the process ends at once, which frees them all. Sanitizer builds
    // end through exit(), which runs the leak check.
    fflush(nullptr);
    _exit(code);
#else
    exit(code);
#endif
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--serve") == 0)
        return PdfProbeServe(argv[0]);
    PdfProbeExit(PdfProbeMain(argc, argv));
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
        const char* module = ModuleOf(c.name);
        if (module)
            return RunInModule(c.name, module, argc, argv);
        if (!c.run) {
            PdfProbeNeedsFullTool();
            fprintf(stderr, "pdfprobe: command \"%s\" is not available in this build\n", c.name);
            return kPdfProbeUsage;
        }
        return PdfProbeRunCommand(c.run, argc, argv);
    }
    PdfProbeNeedsFullTool();
    fprintf(stderr, "pdfprobe: unknown command \"%s\"\n", argv[1]);
    return Usage();
}
