/*
 * Marks a document as taken by a file beside it with .lock added to its name, which the holder
 * keeps open under an advisory lock. A handler creates, renews and removes one such file; the
 * locker keeps the handlers by lock path, together with a set of documents marked as held
 * elsewhere. An existing lock file is first tested for staleness: by the advisory lock on local
 * file systems, by its age on shared ones or where the lock cannot be tried.
 */
#include "model/filelocker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"

namespace {

const char kLockerCategory[] = "File locker";
const char kRemoveError[] = "ERROR: unable to remove lock file";

QString Native(QStringView path) {
    return QDir::toNativeSeparators(path.toString());
}

// The distance counts in both directions, so a time stamp far in the future, as from a machine
// with a wrong clock, is not fresh either.
bool IsFresh(const QString& lockPath) {
    const QFileInfo info(lockPath);
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return qAbs(now - modified) <= kLockFileFreshMs;
}

bool& ForceRemoteRule() {
    static bool force = false;
    return force;
}

// File systems shared between machines, where an advisory lock says nothing about a holder on
// another machine.
bool IsSharedFileSystem(const QString& path) {
    if (ForceRemoteRule())
        return true;
    struct statfs info;
    // A file system that cannot be queried counts as shared, which leaves the decision to the
    // file's age.
    if (::statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info) != 0)
        return true;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x5346414FUL:  // AFS
    case 0x65735546UL:  // FUSE
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
        return true;
    default:
        return false;
    }
}

enum class Holder { Alive, Gone, Unknown };

// Whether the advisory lock on the lock file is held. The holder keeps it for as long as it
// runs, so a lock that can be taken was left by a process that ended (or crashed).
Holder LockHolder(const QString& lockPath) {
    // flock ties a lock to the open file description, so this new descriptor also meets the lock
    // of a handler in this same process: our own lock file reads as Alive.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Holder::Unknown;
    Holder result = Holder::Unknown;
    // LOCK_NB makes the attempt return at once. Only EWOULDBLOCK proves a holder; other errors
    // leave the result Unknown.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        result = Holder::Gone;
        ::flock(fd, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        result = Holder::Alive;
    }
    ::close(fd);
    return result;
}

}  // namespace

void SetSharedLockFolderRuleForTesting(bool on) {
    ForceRemoteRule() = on;
}

bool IsLockFileStale(const QString& lockPath) {
    if (!QFile::exists(lockPath))
        return false;
    if (!IsSharedFileSystem(lockPath)) {
        switch (LockHolder(lockPath)) {
        case Holder::Alive:
            return false;
        case Holder::Gone:
            return true;
        // Leaves the switch for the age test below.
        case Holder::Unknown:
            break;
        }
    }
    return !IsFresh(lockPath);
}

bool DeleteLockFile(const QString& lockPath) {
    if (!QFile::exists(lockPath))
        return false;
    return QFile::remove(lockPath);
}

// ---- LockFileHandler ---------------------------------------------------------------------------

LockFileHandler::LockFileHandler(const QString& path)
    : path_(QDir::toNativeSeparators(path)), logger_(Logger::Instance()), timer_(new QTimer) {
    timer_->setInterval(int(kLockFileFreshMs));
    timer_->setTimerType(Qt::CoarseTimer);
    connect(timer_, &QTimer::timeout, this, &LockFileHandler::Recreate);
    timer_->start();
}

LockFileHandler::~LockFileHandler() {
    // Checked and removed while the descriptor is still open, as OwnsFile needs it. A lock file
    // that another instance has put in place is left alone.
    if (OwnsFile())
        QFile::remove(path_);
    ReleaseDescriptor();
    delete timer_;
}

void LockFileHandler::ReleaseDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// The handler keeps its lock file open: while it is open its inode cannot be reused, so a lock
// file that another instance deleted and created again is never mistaken for ours.
bool LockFileHandler::OwnsFile() const {
    if (fd_ < 0)
        return false;
    struct stat ours;
    struct stat atPath;
    // When the lock file was deleted, stat fails and ownership is lost, although our descriptor is
    // still open.
    if (::fstat(fd_, &ours) != 0 || ::stat(QFile::encodeName(path_).constData(), &atPath) != 0)
        return false;
    return ours.st_dev == atPath.st_dev && ours.st_ino == atPath.st_ino;
}

bool LockFileHandler::Exists() const {
    return QFile::exists(path_);
}

bool LockFileHandler::Create() {
    // This test only spares work. Another instance may still get in before the creation below, and
    // link or O_EXCL then refuses.
    if (Exists())
        return false;
    // A descriptor may be left from an earlier lock file that has since vanished.
    ReleaseDescriptor();
    const QByteArray target = QFile::encodeName(path_);
    // The file is created and locked under a private name and then linked to the lock path,
    // which fails when that exists: no other instance ever sees the lock file unlocked.
    const QByteArray temporary = target + ".tmp" + QByteArray::number(qint64(::getpid()));
    int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::flock(fd, LOCK_EX | LOCK_NB);
        const int linked = ::link(temporary.constData(), target.constData());
        // Saved at once, because unlink and close may change errno.
        const int linkError = errno;
        ::unlink(temporary.constData());
        if (linked == 0) {
            // The lock belongs to the open file and not to its name, so it outlasts the removal of
            // the private name.
            fd_ = fd;
            return true;
        }
        ::close(fd);
        // EEXIST means another instance was first; other link errors go on to the direct creation.
        if (linkError == EEXIST)
            return false;
    }
    // File systems without hard links: exclusive creation, then the lock.
    fd_ = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0)
        ::flock(fd_, LOCK_EX | LOCK_NB);
    return fd_ >= 0;
}

// Runs on the timer and through Refresh: a lock file of ours gets the current time, one of another
// instance is left alone, and a missing one is created again.
void LockFileHandler::Recreate() {
    // Starting a running timer restarts it, so a Refresh also puts off the next tick by a full
    // interval.
    timer_->start();
    if (OwnsFile()) {
        ::futimens(fd_, nullptr);
        return;
    }
    if (Exists())
        return;  // another instance holds the lock now; it is not ours to renew
    Create();
}

// True means that no lock file of ours remains, also when it had vanished or been replaced. A
// failed deletion keeps the descriptor, so ownership still holds and a later call can try again.
bool LockFileHandler::Remove() {
    if (!Exists() || !OwnsFile()) {
        ReleaseDescriptor();
        return true;
    }
    if (QFile::remove(path_)) {
        ReleaseDescriptor();
        return true;
    }
    logger_->Log(kLockerCategory, kRemoveError);
    return false;
}

// ---- FileLocker -------------------------------------------------------------------------------

FileLocker::FileLocker() : logger_(Logger::Instance()) {}

FileLocker::~FileLocker() {
    for (const auto& handler : qAsConst(handlers_))
        handler->Remove();
}

std::shared_ptr<FileLocker> FileLocker::Instance() {
    static std::shared_ptr<FileLocker> instance = std::make_shared<FileLocker>();
    return instance;
}

void FileLocker::LoadSetting() {
    enabled_ = GlobalSettings::GetLockPDFFile(GlobalSettings::Instance());
}

void FileLocker::SaveSetting() const {
    GlobalSettings::SetLockPDFFile(GlobalSettings::Instance(), enabled_);
}

// Accepts a document path or a lock path, which lets the methods pass either: /a/b.pdf and
// /a/b.pdf.lock both give /a/b.pdf.lock. Relative paths become absolute, so both spellings find
// the same handler.
QString FileLocker::LockFilePath(QStringView path) {
    const QString native = Native(path);
    if (native.endsWith(QLatin1String(".lock"), Qt::CaseSensitive))
        return QDir::toNativeSeparators(QFileInfo(native).absoluteFilePath());
    return QDir::toNativeSeparators(QFileInfo(native).absoluteFilePath()) + QStringLiteral(".lock");
}

std::shared_ptr<LockFileHandler> FileLocker::HandlerFor(const QString& lockPath) const {
    return handlers_.value(lockPath);
}

bool FileLocker::Lock(QStringView path) {
    if (!enabled_)
        return true;
    const QString lockPath = LockFilePath(path);
    if (LockFileExists(lockPath)) {
        if (IsLockFileStale(lockPath))
            DeleteLockFile(lockPath);
        else if (IsHeldByThisProcess(lockPath))
            return true;
    }
    // With no lock file left, the other holder is gone and its mark is dropped.
    if (!LockFileExists(lockPath))
        lockedByOther_.remove(Native(path));

    auto handler = std::make_shared<LockFileHandler>(lockPath);
    if (!handler->Create())
        return false;
    // This may replace a handler that lost its file. Its destructor does not touch the new one,
    // whose inode differs.
    handlers_.insert(lockPath, handler);
    return true;
}

void FileLocker::Unlock(QStringView path) {
    if (!IsHeldByThisProcess(path))
        return;
    const QString lockPath = LockFilePath(path);
    if (auto handler = HandlerFor(lockPath))
        handler->Remove();
    handlers_.remove(lockPath);
}

// A document still among openPaths keeps its lock or mark. Otherwise a mark is dropped without
// touching the other instance's file, or our own lock is removed; true means one of them was given
// up.
bool FileLocker::Release(QStringView path, const QStringList& openPaths) {
    const QString native = Native(path);
    if (!IsHeldByThisProcess(path) && !lockedByOther_.contains(native))
        return false;
    for (const QString& open : openPaths) {
        if (QDir::toNativeSeparators(open) == native)
            return false;
    }
    if (lockedByOther_.remove(native))
        return true;
    const QString lockPath = LockFilePath(path);
    if (auto handler = HandlerFor(lockPath)) {
        handler->Remove();
        handlers_.remove(lockPath);
        return true;
    }
    return false;
}

void FileLocker::UnlockAll() {
    for (const auto& handler : qAsConst(handlers_))
        handler->Remove();
    handlers_.clear();
}

void FileLocker::Refresh(QStringView path) {
    if (auto handler = HandlerFor(LockFilePath(path)))
        handler->Recreate();
}

bool FileLocker::IsHeldByThisProcess(QStringView path) const {
    const auto handler = HandlerFor(LockFilePath(path));
    // A handler alone is not enough, since its file may have been deleted or replaced meanwhile.
    return handler && handler->OwnsFile();
}

// Although const, this deletes a stale lock file on the way, so a true answer concerns one that
// passed the staleness test.
bool FileLocker::LockFileExists(QStringView path) const {
    const QString lockPath = LockFilePath(path);
    if (IsLockFileStale(lockPath))
        DeleteLockFile(lockPath);
    return QFile::exists(lockPath);
}

bool FileLocker::IsLockedByOtherInstance(QStringView path) const {
    // A mark decides by itself, whatever the state of the lock file.
    if (lockedByOther_.contains(Native(path)))
        return true;
    if (!LockFileExists(path))
        return false;
    if (IsHeldByThisProcess(path))
        return false;
    return !IsLockFileStale(LockFilePath(path));
}

// Saving a document over itself is not held back here; absolute paths are compared, so a relative
// spelling of the same file matches.
bool FileLocker::IsLockedForWriting(QStringView targetPath, QStringView currentPath) const {
    return enabled_ && IsLockedByOtherInstance(targetPath) &&
           QFileInfo(targetPath.toString()).absoluteFilePath() != QFileInfo(currentPath.toString()).absoluteFilePath();
}

// The key is the path as given, with native separators but not made absolute, so unmarking needs
// the same spelling.
void FileLocker::MarkLockedByOther(QStringView path) {
    lockedByOther_.insert(Native(path));
}

void FileLocker::UnmarkLockedByOther(QStringView path) {
    if (!lockedByOther_.isEmpty())
        lockedByOther_.remove(Native(path));
}

bool FileLocker::IsMarkedLockedByOther(QStringView path) const {
    return lockedByOther_.contains(Native(path));
}
