#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The build line of the usage box and the About box: "Build 5.9.86, 64 bit", with "Build" and
// "64 bit" translated in the context "QObject".
QString VersionBuildText();

// Registers the program's command-line options with the parser.
void RegisterCommandLineOptions(QCommandLineParser& parser);

// Writes the parsed options into the settings store: "printing-logs" and "scanner-logs" for
// this run, "read-only" set ("--read-only") or removed ("--read-write", which wins), and
// "check-updates" allowed again ("--check-updates").
void ApplyCommandLineToSettings(const QCommandLineParser& parser);

// The page number given with "--page", 0 when absent or not a decimal number.
int CommandLinePage(const QCommandLineParser& parser);

// The body of the usage box: every line followed by "<br/>".
QString CommandLineHelpText();

// Shows the usage box modally; returns 0, the exit code of a run that only showed it.
int ShowCommandLineHelp();

// True when the program was started as "pardeel -print <file>", the form a printer uses.
bool IsFromPrinterStart(int argc, char** argv);

// The message that hands a path to a running instance: the path made absolute when the file
// exists, else unchanged, with "--from-printer " in front for a file sent from a printer.
QString SingleInstancePathMessage(const QString& filePath, bool fromPrinter);

// The messages that hand the files named on the command line to a running instance, in their
// order: each path as SingleInstancePathMessage gives it, with "--combine " in front when the
// files are to be combined.
QStringList SingleInstanceFileMessages(const QStringList& filePaths, bool combine, bool fromPrinter);
