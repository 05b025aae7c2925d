/*
 * Creates and checks directories that give group and others no access, for temporary files and
 * local sockets. EnsurePrivateFolder creates or checks one path; PrivateTempFolder and
 * PrivateRuntimeFolder choose a path once per process, each under its own mutex, and remember it.
 * The runtime folder falls back on the temporary one.
 */
#include "platform/system/tempfolder.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Checks an existing directory entry; returns true when it is ours and private afterwards.
bool CheckExistingFolder(const QByteArray& native) {
    struct stat st;
    // lstat looks at the entry itself, so a link is refused and not followed.
    if (lstat(native.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    // Mode 0755 leaves 055 under the mask and is tightened; 0700 leaves 0 and passes unchanged.
    if ((st.st_mode & 077) != 0) {
        if (chmod(native.constData(), 0700) != 0)
            return false;
        // On some file systems chmod can succeed without changing the mode, so the entry is read
        // again.
        if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) != 0)
            return false;
    }
    return true;
}

// Makes a fresh folder with an unpredictable name in parent; empty on failure.
QString MakeUniqueFolder(const QString& parent, const QString& stem) {
    QByteArray pattern = QFile::encodeName(parent + QLatin1Char('/') + stem + QStringLiteral("-XXXXXX"));
    // mkdtemp replaces the six X in the buffer itself and creates the folder with mode 0700.
    if (!mkdtemp(pattern.data()))
        return QString();
    return QFile::decodeName(pattern);
}

QString UserStem() {
    return QStringLiteral("pardeel-%1").arg(static_cast<qulonglong>(getuid()));
}

}  // namespace

bool EnsurePrivateFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    // mkdir is exclusive: it fails when anything, a link included, already has the name.
    if (mkdir(native.constData(), 0700) == 0) {
        // The umask may have taken more away, never added; still check owner and type.
        return CheckExistingFolder(native);
    }
    // A missing parent ends here with ENOENT, since mkdir makes only the last part of the path.
    if (errno != EEXIST)
        return false;
    return CheckExistingFolder(native);
}

QString PrivateTempFolder() {
    static QMutex mutex;
    static bool done = false;
    static QString folder;
    QMutexLocker locker(&mutex);
    if (!done) {
        // Set before the attempt, so a failure is remembered too and later calls return the empty
        // path without retrying.
        done = true;
        const QString base = QDir::tempPath();
        const QString wanted = base + QLatin1Char('/') + UserStem();
        if (EnsurePrivateFolder(wanted))
            folder = wanted;
        else
            folder = MakeUniqueFolder(base, UserStem());
    }
    return folder;
}

QString PrivateTempFilePath(const QString& fileName) {
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + fileName;
}

QString PrivateRuntimeFolder() {
    static QMutex mutex;
    static bool done = false;
    static QString folder;
    QMutexLocker locker(&mutex);
    if (!done) {
        done = true;
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        struct stat st;
        // A relative value is ignored. Here stat follows a link; only the "pardeel" folder inside
        // must be a real directory.
        if (!runtime.isEmpty() && runtime.startsWith('/') && stat(runtime.constData(), &st) == 0 &&
            S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
            const QString wanted = QFile::decodeName(runtime) + QStringLiteral("/pardeel");
            if (EnsurePrivateFolder(wanted))
                folder = wanted;
        }
        if (folder.isEmpty())
            folder = PrivateTempFolder();
    }
    return folder;
}

QString ExplorerListFilePath() {
    return PrivateTempFilePath(QStringLiteral("jxv_selected_files.bin"));
}
