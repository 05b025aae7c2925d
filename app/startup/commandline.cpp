/*
 * Turns the program's command line into settings, a page number, a help box and messages for an
 * instance that is already running. The options are registered on a QCommandLineParser first; once
 * it has parsed the arguments, it is handed to the functions that write settings and read the
 * page. The printer start is recognised from the raw argv instead, and the message builders work
 * on plain paths and flags, so neither needs a parser.
 */
#include "app/startup/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "app/constants.h"
#include "app/settings/globalsettings.h"

namespace {

// Options that only exist so that "-print" (read as the one-letter options p, r, i, n, t) is
// accepted.
const char* const kPrintLetters[] = {"p", "r", "i", "n", "t", "print"};

// An option of 28 characters or more is not cut; its colon just moves to the right.
QString HelpLine(const char* option, const char* description) {
    // The colon lines up in the 29th column.
    return QString::fromLatin1(option).leftJustified(28, QLatin1Char(' ')) + QStringLiteral(": ") +
           QString::fromLatin1(description);
}

}  // namespace

QString VersionBuildText() {
    return QCoreApplication::translate("QObject", "Build") + QLatin1Char(' ') +
           QLatin1String(Pardeel::kVersionText) + QStringLiteral(", ") +
           QCoreApplication::translate("QObject", "64 bit");
}

void RegisterCommandLineOptions(QCommandLineParser& parser) {
    // With this mode "-print" is split into -p, -r, -i, -n and -t, so each letter has to be
    // registered or parsing reports an unknown option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    for (const char* name : {"read-only", "read-write", "check-updates", "no-check-updates", "printing-logs",
                             "scanner-logs", "open", "combine"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    for (const char* name : kPrintLetters)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    // The third argument names a value, which makes this the one option here that takes one:
    // "--page 5" or "--page=5".
    parser.addOption(QCommandLineOption(QStringLiteral("page"),
                                        QStringLiteral("Page number of the document to display"),
                                        QStringLiteral("page")));
}

void ApplyCommandLineToSettings(const QCommandLineParser& parser) {
    GlobalSettings* settings = GlobalSettings::Instance();
    // Both log flags are written on every call, so leaving an option out writes false over an
    // earlier true. The options below touch the store only when they are given.
    GlobalSettings::SetPrintingLogs(settings, parser.isSet(QStringLiteral("printing-logs")));
    GlobalSettings::SetScannerLogs(settings, parser.isSet(QStringLiteral("scanner-logs")));
    if (parser.isSet(QStringLiteral("read-only")))
        GlobalSettings::SetReadOnly(settings, true);
    // Runs after the "read-only" step, so with both options given the value just set is removed
    // again.
    if (parser.isSet(QStringLiteral("read-write")))
        settings->Remove(QStringLiteral("read-only"));
    if (parser.isSet(QStringLiteral("check-updates"))) {
        settings->Remove(QStringLiteral("check-updates"));
        GlobalSettings::SetCheckUpdatesAllowed(settings, true);
    }
}

int CommandLinePage(const QCommandLineParser& parser) {
    if (!parser.isSet(QStringLiteral("page")))
        return 0;
    bool ok = false;
    // Base 10 is fixed, so "12" gives 12, while "0x10" and "12a" fail and give 0, the same result
    // as no option.
    const int page = parser.value(QStringLiteral("page")).toInt(&ok, 10);
    return ok ? page : 0;
}

QString CommandLineHelpText() {
    const QStringList lines = {
        QLatin1String(Pardeel::kApplicationName),
        VersionBuildText(),
        QLatin1String(Pardeel::kCopyrightNotice),
        QLatin1String(Pardeel::kWebAddress),
        QString(),
        QStringLiteral("usage: Pardeel.exe file.pdf -p 2"),
        QString(),
        QStringLiteral("Allowed options:"),
        QString(),
        HelpLine("--check-updates", "allows application to check for updates"),
        HelpLine("--no-check-updates", "forbids application from checking for updates"),
        HelpLine("--open", "open files"),
        HelpLine("--combine", "combine files"),
        HelpLine("--printing-logs", "additional printing logs"),
        HelpLine("--scanner-logs", "additional scaner logs"),
        HelpLine("--page", "the page number of the document to display"),
        HelpLine("--help, -h", "show this output"),
        QString(),
    };
    QString body;
    for (const QString& line : lines)
        body += line + QStringLiteral("<br/>");
    return body;
}

int ShowCommandLineHelp() {
    QMessageBox box;
    box.setWindowTitle(QCoreApplication::translate("QObject", "Info"));
    box.setTextFormat(Qt::RichText);
    // The nobr element keeps the box from wrapping long option lines; the line breaks come from
    // the br elements in the body.
    box.setInformativeText(QStringLiteral("<nobr>") + CommandLineHelpText() + QStringLiteral("</nobr>"));
    box.exec();
    return 0;
}

bool IsFromPrinterStart(int argc, char** argv) {
    // Exactly three arguments are required: program, "-print" and the file. The file argument
    // itself is not examined.
    return argc == 3 && argv && argv[1] && QString::fromLocal8Bit(argv[1]) == QLatin1String("-print");
}

QString SingleInstancePathMessage(const QString& filePath, bool fromPrinter) {
    QString path = filePath;
    if (!path.isEmpty()) {
        // The receiving instance may have another working directory, where a relative path would
        // name a different file.
        const QFileInfo info(path);
        if (info.exists())
            path = info.absoluteFilePath();
    }
    if (fromPrinter)
        path.prepend(QStringLiteral("--from-printer "));
    return path;
}

QStringList SingleInstanceFileMessages(const QStringList& filePaths, bool combine, bool fromPrinter) {
    QStringList messages;
    for (const QString& path : filePaths) {
        // Combining suppresses the printer prefix, so a message carries at most one of the two. An
        // existing a.pdf in /tmp gives "--combine /tmp/a.pdf" even when fromPrinter is true.
        const QString message = SingleInstancePathMessage(path, fromPrinter && !combine);
        messages << (combine ? QStringLiteral("--combine ") + message : message);
    }
    return messages;
}
