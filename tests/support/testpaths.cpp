#include "tests/support/testpaths.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The folder of the running program.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return std::string();
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.rfind('/'));
}

// One "KEY=value" line of testpaths.txt beside the program, or in the folder above it for a test
// that runs from a folder of its own. A missing file or key ends the run with the reason: every
// test that asks needs the folder.
std::string Lookup(const char* key) {
    const std::string folder = ProgramFolder();
    std::string file = folder + "/testpaths.txt";
    if (!std::ifstream(file))
        file = folder.substr(0, folder.rfind('/')) + "/testpaths.txt";
    std::ifstream in(file);
    const std::string prefix = std::string(key) + "=";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    std::fprintf(stderr, "%s: no %s; configure the build again\n", file.c_str(), key);
    std::abort();
}

}  // namespace

const char* PardeelTestSourceDir() {
    static const std::string folder = Lookup("source");
    return folder.c_str();
}

const char* PardeelTestBinaryDir() {
    static const std::string folder = Lookup("build");
    return folder.c_str();
}

const char* PardeelTestCorpusDir() {
    static const std::string folder = Lookup("corpus");
    return folder.c_str();
}
