// The table of the document's exports: each format's name, file suffixes, the options it takes
// on the command line, the dialog that asks for them in the window and its writer over the
// document model. The subsystem that owns a writer registers its entry once at start-up; the
// window's Export menu and pdfprobe export are built from the table.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class DocumentModel;
class QWidget;

// What a writer is asked to write.
struct ExportRequest {
    // 0-based page positions, in the order they are written.
    QList<int> pages;
    // The output file (a format that writes several files names them from it).
    QString path;
    // The format's options by their keys (ExportOption::key); a missing one takes its default.
    QVariantMap options;
};

// What a writer wrote, checked: ok only when every file it reports was written.
struct ExportResult {
    bool ok = false;
    QStringList written;
    // Why nothing (or not everything) was written, in the program's words.
    QString error;
};

// One option of a format as the command line gives it: "--separator S" or the switch "--fill".
struct ExportOption {
    QString flag;
    QString key;
    // Empty for a switch (true when given); else the placeholder shown in the help.
    QString value;
};

struct ExportFormat {
    // The name on the command line (pdfprobe export --format ID).
    QString id;
    // The entry's text in the window's Export menu.
    QString name;
    // The suffixes of the files it writes, without the dot; the first is the default.
    QStringList suffixes;
    // The object name of the window's action that starts it; empty when the menu has none.
    QString action;
    QList<ExportOption> options;
    // Asks for the output and the options over the tab of the open document (a QTabPage) and
    // exports; set by the subsystem that owns the dialog.
    std::function<void(QWidget* tab)> dialog;
    // Writes the request's pages of the model.
    std::function<ExportResult(DocumentModel& model, const ExportRequest& request)> write;
};

class ExportFormats {
public:
    // Adds the format, or replaces the entry of the same id where it stands.
    static void Register(const ExportFormat& format);
    // Every entry, in the order registered.
    static const QList<ExportFormat>& All();
    // The entry of the id, null when none.
    static const ExportFormat* Find(const QString& id);
};
