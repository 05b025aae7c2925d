// Shared declarations of the pdfprobe commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/fpdfview.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_OutputCheck;

// A command gets its arguments after the command name and returns the process exit code.
using PdfProbeArgs = std::vector<std::string>;

// Declares every command of commands.inc. A command whose file is not built yet is a null
// function (weak symbol) and reported as unavailable.
#define PDFPROBE_COMMAND(name, usage) int PdfProbe_##name(const PdfProbeArgs& args) __attribute__((weak));
#include "tools/pdfprobe/commands.inc"
#undef PDFPROBE_COMMAND

// Exit code for a load failure: 10 + the load code.
constexpr int kPdfProbeLoadFailureBase = 10;
// Exit code for bad usage.
constexpr int kPdfProbeUsage = 2;
// Exit code of the light tool when the full tool beside it cannot be started, and of the full
// tool when the module of a command cannot be loaded.
constexpr int kPdfProbeCannotHandOver = 127;

// Runs a command with the process's arguments (argv[1] the command): takes the options every
// command has, starts the engine around the command and returns its exit code.
int PdfProbeRunCommand(int (*run)(const PdfProbeArgs&), int argc, char** argv);

// The function a command module exports: runs the command NAME of the module as
// PdfProbeRunCommand does.
using PdfProbeModuleEntry = int (*)(const char* name, int argc, char** argv);
constexpr const char* kPdfProbeModuleEntryName = "PdfProbeModuleRun";

// In the light tool (engine commands only): runs pdfprobe-full from the same folder with this
// process's arguments, for a command or option the light tool does not hold; it does not
// return. In the full tool it does nothing.
void PdfProbeNeedsFullTool();

// In the light tool: runs the command NAME with this process's arguments in the module of that
// file name from the tool's own folder, and returns its exit code.
int PdfProbeRunInModule(const char* name, const char* module);

// Loads the module of that file name from the tool's own folder, if it is there, so that the
// commands forked after it find it loaded.
void PdfProbePreloadModule(const char* module);

// A function of a module in the program's own folder, loaded once (never from a search path);
// null, with the reason on stderr, when the module or the function cannot be loaded.
void* PdfProbeModuleFunction(const char* module, const char* function);
// The signature check of save in the module pdfprobe-signature.so:
// bool (const SignatureByteCheck&, const std::string& path), engine_ext/security/signaturebytes.h.
constexpr const char* kPdfProbeSignatureCheckName = "PdfProbeSignatureStillMatches";

// What main does with the program's arguments: runs the command they name; returns its exit code.
int PdfProbeMain(int argc, char** argv);
// How main ends the process after a command, with its exit code: buffered output is written
// first. The light tool ends without tearing down its static objects; the full tool exits.
[[noreturn]] void PdfProbeExit(int code);
// Whether this build runs the command itself (the light tool hands the others to the full tool).
bool PdfProbeRunsCommand(const std::string& name);
// "pdfprobe --serve" (forkserver.cpp): commands read from standard input, each run in a process
// forked from this one; self is the program's path as started.
int PdfProbeServe(const char* self);

// Takes "--name value" out of args; true when present (value may be empty when missing).
bool PdfProbeTakeOption(PdfProbeArgs& args, const std::string& name, std::string* value);
// Takes a "--name" switch out of args.
bool PdfProbeTakeSwitch(PdfProbeArgs& args, const std::string& name);
// Takes "--page N" out of args: N as a number (leading digits), 0 when missing.
int PdfProbeTakePageNumber(PdfProbeArgs& args);
// Text for a load code.
const char* PdfProbeLoadCodeText(unsigned long code);

// Prints "usage: TEXT" on standard error; returns the usage exit code.
int PdfProbeUsage(const char* text);

// A command's "--password P" (taken out of its arguments when constructed) and the loading of
// its FILE with that password.
// With "--identity FILE.p12" the password unlocks that identity (to open documents encrypted
// for its certificate, or to sign) and the document is opened without a password.
class PdfProbeLoader {
public:
    explicit PdfProbeLoader(PdfProbeArgs& args);
    bool HasIdentity() const { return !m_Identity.empty(); }
    const std::string& Identity() const { return m_Identity; }
    // On failure prints "Load code: N (text)" on standard error and returns null; ExitCode()
    // then gives the load-failure exit code.
    FPDF_DOCUMENT Load(const std::string& path);
    // The same for a command that only reads the document: the file is mapped, not read.
    FPDF_DOCUMENT LoadToRead(const std::string& path);
    int ExitCode() const { return m_ExitCode; }

private:
    std::string m_Password;
    bool m_HasPassword = false;
    std::string m_Identity;
    int m_ExitCode = 0;
    FPDF_DOCUMENT Finish(FPDF_DOCUMENT handle);
};

// Writes the document to path in full with the creator flags given, into a temporary file
// beside path that the write guard (engine/writer/cpdf_outputcheck.h) reopens and holds against
// what the document holds now (or against check, taken before the document was changed); only
// a file that passes replaces path. Otherwise says "Save failed: PATH: REASON" on standard
// error, leaves path as it was and returns false.
bool PdfProbeWriteDocument(CPDF_Document* doc, const std::string& path, uint32_t flags);
bool PdfProbeWriteDocument(CPDF_Document* doc,
                           const std::string& path,
                           uint32_t flags,
                           const CPDF_OutputCheck& check);

// The page dictionary of a 1-based page number; null, after saying so on standard error, when
// the document has no such page.
CPDF_Dictionary* PdfProbeGetPage(CPDF_Document* doc, int pageNumber);
