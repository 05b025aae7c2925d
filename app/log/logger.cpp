#include "app/log/logger.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <QDateTime>
#include <QMutexLocker>
#include <QStandardPaths>

#include "app/settings/globalsettings.h"
#include "platform/system/paths.h"
#include "platform/system/tempfolder.h"

namespace {

const char kLogFilePrefix[] = "jxv-log-";

// The default log folder: the user's private temporary folder, so that log files (which name
// the documents opened) are neither readable by other users nor mixed with their logs.
QString DefaultLogFolder() {
    const QString folder = PrivateTempFolder();
    if (!folder.isEmpty())
        return folder;
    const QStringList temp = QStandardPaths::standardLocations(QStandardPaths::TempLocation);
    return temp.isEmpty() ? QDir::tempPath() : temp.first();
}

}  // namespace

Logger* Logger::Instance() {
    // Created on first use; a function-local static is initialised once even when several
    // threads ask at the same moment, and it is destroyed at exit before the settings store,
    // which was created before it.
    static Logger instance;
    return &instance;
}

Logger::Logger() : QObject(nullptr), persistSettings_(true) {
    // The process-wide logger is destroyed after main has returned, and it still formats and
    // writes its last line then. Qt creates the date, time and locale data it needs on first
    // use and destroys them in reverse order, so use them once now to make them outlive it.
    FormatLine(QDateTime::currentDateTime(), QString(), QString());
    GlobalSettings* settings = GlobalSettings::Instance();
    enabled_ = GlobalSettings::GetFileLogging(settings);
    QString folder = GlobalSettings::GetLogfilesPath(settings, DefaultLogFolder());
    if (folder.isEmpty())
        folder = DefaultLogFolder();
    folder_ = QDir(ToDisplayPath(folder));
    OpenLogFile();
}

Logger::Logger(const QString& folder, bool enabled, QObject* parent)
    : QObject(parent), folder_(ToDisplayPath(folder)), enabled_(enabled) {
    OpenLogFile();
}

Logger::~Logger() {
    Log(QStringLiteral("Logger"), QStringLiteral("Logger out"));
    if (persistSettings_) {
        GlobalSettings* settings = GlobalSettings::Instance();
        GlobalSettings::SetFileLogging(settings, enabled_);
        GlobalSettings::SetLogfilesPath(settings, FromDisplayPath(folder_.path()));
    }
    QMutexLocker locker(&mutex_);
    stream_.setDevice(nullptr);
    if (file_)
        file_->close();
    file_.reset();
}

void Logger::OpenLogFile() {
    if (!enabled_ || stream_.device())
        return;
    if (!PruneOldLogs()) {
        Log(QStringLiteral("Logger"),
            QStringLiteral("Old log files could not be removed from %1; this run writes no log file")
                .arg(folder_.path()));
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString path;
    int fd = -1;
    // Created exclusively and readable by this user only; another process that started in the
    // same millisecond makes the name taken, so the next millisecond is tried.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        path = folder_.path() + QDir::separator() + QLatin1String(kLogFilePrefix) +
               QString::number(now + attempt);
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        Log(QStringLiteral("Logger"),
            QStringLiteral("Log file could not be created in %1").arg(folder_.path()));
        return;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Log(QStringLiteral("Logger"), QStringLiteral("Log file could not be opened: %1").arg(path));
        return;
    }
    QMutexLocker locker(&mutex_);
    file_ = std::move(file);
    // A file opened from a descriptor does not keep its name.
    logFilePath_ = path;
    stream_.setDevice(file_.get());
    stream_.setCodec("UTF-8");
}

QString Logger::FormatLine(const QDateTime& when, const QString& category, const QString& text) {
    return when.toString(QStringLiteral("hh:mm:ss dd.MM.yy")) + QStringLiteral("  ") + category +
           QStringLiteral(":  ") + text;
}

void Logger::Log(const QString& category, const QString& text) {
    const QDateTime now = QDateTime::currentDateTime();
    QMutexLocker locker(&mutex_);
    WritePieceLocked(now.toString(QStringLiteral("hh:mm:ss dd.MM.yy")));
    WritePieceLocked(QStringLiteral("  "));
    WritePieceLocked(category);
    WritePieceLocked(QStringLiteral(":  "));
    WritePieceLocked(text);
    WritePieceLocked(QStringLiteral("\n"));
}

void Logger::WritePiece(const QString& piece) {
    QMutexLocker locker(&mutex_);
    WritePieceLocked(piece);
}

void Logger::WritePieceLocked(const QString& piece) {
    if (echo_) {
        const QByteArray bytes = piece.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
    }
    if (stream_.device()) {
        stream_ << piece;
        stream_.flush();
    }
}

bool Logger::PruneOldLogs() {
    QStringList names = folder_.entryList(QStringList() << QStringLiteral("jxv-log-*"),
                                          QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Names end in the creation time in milliseconds, so name order is age order.
    while (names.size() > fileLimit_ - 1) {
        if (!QFile::remove(folder_.filePath(names.first())))
            return false;
        names.removeFirst();
    }
    return true;
}

void Logger::GetLogSettings(QString& folder, bool& enabled) const {
    QMutexLocker locker(&mutex_);
    folder = ToDisplayPath(folder_.path());
    enabled = enabled_;
}

void Logger::SetLogSettings(const QString& folder, bool enabled) {
    QMutexLocker locker(&mutex_);
    folder_ = QDir(ToDisplayPath(folder));
    enabled_ = enabled;
}

QString Logger::LogFilePath() const {
    QMutexLocker locker(&mutex_);
    return file_ ? logFilePath_ : QString();
}
