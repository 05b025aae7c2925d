// Shared declarations of the pdfprobe commands.
#pragma once

#include <string>
#include <vector>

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

// Takes "--name value" out of args; true when present (value may be empty when missing).
bool PdfProbeTakeOption(PdfProbeArgs& args, const std::string& name, std::string* value);
// Takes a "--name" switch out of args.
bool PdfProbeTakeSwitch(PdfProbeArgs& args, const std::string& name);
// Text for a load code.
const char* PdfProbeLoadCodeText(unsigned long code);
