#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

class Logger;
class QTimer;

// A lock file is fresh while its modification time is at most this far from now.
constexpr qint64 kLockFileFreshMs = 300000;

// Whether the lock file exists and is stale. The instance holding a lock file keeps an advisory
// lock on it: on a local file system a lock file whose advisory lock can be taken was left by a
// process that has ended and is stale at once, one whose lock is held is not. On file systems
// shared between machines the time rule alone decides (stale when older than kLockFileFreshMs).
bool IsLockFileStale(const QString& lockPath);
// Tests: every folder follows the rule of shared file systems (lock files of other machines).
void SetSharedLockFolderRuleForTesting(bool on);
// Deletes the lock file when it exists; false when there was none or the delete failed.
bool DeleteLockFile(const QString& lockPath);

// One lock file held by this process, renewed every kLockFileFreshMs.
class LockFileHandler : public QObject {
    Q_OBJECT
public:
    explicit LockFileHandler(const QString& path);
    ~LockFileHandler() override;

    bool Exists() const;
    // Creates the lock file exclusively; false when it exists or cannot be created.
    bool Create();
    // Removes the file this handler created; true when it is gone. A lock file that another
    // process has taken over since is left alone.
    bool Remove();
    // Whether the file at the path is still the one this handler created.
    bool OwnsFile() const;
    QString Path() const { return path_; }

public slots:
    // Renews the lock file's modification time. The file is touched in place, never deleted and
    // created again, so no other process can take the lock between the two steps.
    void Recreate();

private:
    void ReleaseDescriptor();

    QString path_;
    Logger* logger_;
    QTimer* timer_;
    int fd_ = -1;  // the lock file this handler created, kept open
};

// The process-wide registry of lock files held by this process and of documents found locked by
// another instance. Lock file of a document: its absolute path followed by ".lock".
class FileLocker {
public:
    FileLocker();
    ~FileLocker();
    FileLocker(const FileLocker&) = delete;
    FileLocker& operator=(const FileLocker&) = delete;

    static std::shared_ptr<FileLocker> Instance();

    void LoadSetting();
    void SaveSetting() const;
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }

    static QString LockFilePath(QStringView path);
    bool Lock(QStringView path);
    void Unlock(QStringView path);
    bool Release(QStringView path, const QStringList& openPaths);
    void UnlockAll();
    void Refresh(QStringView path);
    bool IsHeldByThisProcess(QStringView path) const;
    bool LockFileExists(QStringView path) const;
    bool IsLockedByOtherInstance(QStringView path) const;
    bool IsLockedForWriting(QStringView targetPath, QStringView currentPath) const;
    void MarkLockedByOther(QStringView path);
    void UnmarkLockedByOther(QStringView path);
    bool IsMarkedLockedByOther(QStringView path) const;

private:
    std::shared_ptr<LockFileHandler> HandlerFor(const QString& lockPath) const;

    bool enabled_ = false;
    QSet<QString> lockedByOther_;
    QHash<QString, std::shared_ptr<LockFileHandler>> handlers_;
    Logger* logger_;
};

