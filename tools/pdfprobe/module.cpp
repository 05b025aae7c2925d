// The entry of a pdfprobe command module: the full tool loads the module when one of the
// commands built into it runs (main.cpp) and calls PdfProbeModuleRun with its own arguments.
// Everything else in the module stays hidden, so a module that carries its own copies of the
// libraries (static builds) keeps them to itself.
#include <cstdio>
#include <string>

#include "tools/pdfprobe/pdfprobe.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const PdfProbeArgs&);
};

const Command kCommands[] = {
#define PDFPROBE_COMMAND(name, usage) {#name, &PdfProbe_##name},
#include "tools/pdfprobe/commands.inc"
#undef PDFPROBE_COMMAND
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int PdfProbeModuleRun(const char* name, int argc, char** argv) {
    for (const Command& c : kCommands)
        if (c.run && std::string(name) == c.name)
            return PdfProbeRunCommand(c.run, argc, argv);
    fprintf(stderr, "pdfprobe: command \"%s\" is not in this module\n", name);
    return kPdfProbeUsage;
}
