/*
 * Keeps one process-wide table from holder pointers to the file each shows, guarded by a single
 * mutex. Hold and Release change it, HolderName searches it, and RefusalText turns a hit into a
 * message. Paths are compared by the key from KeyOf, which is worked out before the mutex is taken
 * so that file system access does not hold up other threads.
 */
#include "platform/system/openfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct HeldFile {
    QString key;
    QString name;
};

QMutex& Lock() {
    static QMutex mutex;
    return mutex;
}

// Callers keep Lock() for as long as they use the reference or an iterator. The pointer serves as
// a key and is not dereferenced.
QHash<const void*, HeldFile>& Held() {
    static QHash<const void*, HeldFile> files;
    return files;
}

// The same file reached through another spelling, a link or a relative path gives the same key.
QString KeyOf(const QString& path) {
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // A file that does not exist has no canonical path; its cleaned absolute path is the key then,
    // so "/a/../b.txt" gives "/b.txt".
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

namespace OpenFiles {

void Hold(const void* holder, const QString& path, const QString& name) {
    if (!holder)
        return;
    const QString key = KeyOf(path);
    QMutexLocker locker(&Lock());
    if (key.isEmpty())
        Held().remove(holder);
    else
        Held().insert(holder, HeldFile{key, name.isEmpty() ? QFileInfo(path).fileName() : name});
}

void Release(const void* holder) {
    QMutexLocker locker(&Lock());
    Held().remove(holder);
}

QString HolderName(const QString& path, const void* writer) {
    const QString key = KeyOf(path);
    if (key.isEmpty())
        return QString();
    QMutexLocker locker(&Lock());
    // With a null writer every entry counts, since Hold takes no null holder.
    for (auto it = Held().cbegin(); it != Held().cend(); ++it)
        if (it.key() != writer && it.value().key == key)
            return it.value().name;
    return QString();
}

QString RefusalText(const QString& path, const void* writer) {
    const QString name = HolderName(path, writer);
    if (name.isEmpty())
        return QString();
    return QCoreApplication::translate("OpenFiles",
                                       "The file \"%1\" is open in the tab \"%2\". Save or close that tab, or "
                                       "choose another file name.")
        .arg(QDir::toNativeSeparators(path), name);
}

}  // namespace OpenFiles
