#pragma once

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTextStream>

#include <memory>

// The program's diagnostic log: one line per event, "hh:mm:ss dd.MM.yy", two blanks, the
// category, ":  " and the text. Every line goes to standard output; with file logging on, each
// run also writes its own file "jxv-log-<milliseconds since the epoch>" in the log folder,
// keeping at most ten such files there.
//
// Log() may be called from any thread; each line is written whole under one lock.
class Logger : public QObject {
    Q_OBJECT
public:
    // The process-wide logger, created on first use from the settings "file_logging" and
    // "logfiles_path"; it writes both back when it is destroyed at exit.
    static Logger* Instance();

    // A logger with the given folder and flag that leaves the settings alone.
    Logger(const QString& folder, bool enabled, QObject* parent = nullptr);
    ~Logger() override;

    void Log(const QString& category, const QString& text);

    // The log folder (native separators) and whether file logging is on.
    void GetLogSettings(QString& folder, bool& enabled) const;
    // Takes effect at the next start; stored when the logger is destroyed.
    void SetLogSettings(const QString& folder, bool enabled);

    // Writes one piece of a line to standard output and to the log file, each flushed.
    void WritePiece(const QString& piece);

    // Removes the oldest log files so that, with the file about to be created, at most ten
    // remain. False when a delete failed.
    bool PruneOldLogs();

    // The log file of this run, empty when the run writes none.
    QString LogFilePath() const;

    // Formats one line without the line feed (for tests and callers that echo it).
    static QString FormatLine(const QDateTime& when, const QString& category, const QString& text);

    static constexpr int kFileLimit = 10;

private:
    Logger();
    void OpenLogFile();
    void WritePieceLocked(const QString& piece);

    QTextStream stream_;
    bool echo_ = true;
    std::unique_ptr<QFile> file_;
    QString logFilePath_;
    QDir folder_;
    int fileLimit_ = kFileLimit;
    bool enabled_ = false;
    // The process-wide logger writes its settings back at exit; others do not.
    bool persistSettings_ = false;
    mutable QMutex mutex_;
};
