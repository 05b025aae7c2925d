#include "app/util/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/util/uitext.h"
#include "platform/system/safefile.h"
#include "platform/system/tempfolder.h"

namespace {

QString DataSubfolder(const QString& name) {
    const QString product =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Pardeel/");
    const QString folder = product + name + QLatin1Char('/');
    QDir dir;
    if (!dir.exists(product))
        dir.mkpath(product);
    if (!dir.exists(folder))
        dir.mkpath(folder);
    return folder;
}

}  // namespace

bool FileExists(const QString& path) {
    return QFile::exists(path);
}

bool RemoveFile(const QString& path) {
    return QFile::remove(path);
}

QString FileNameFromPath(const QString& path) {
    QString name = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DocumentsFolder() {
    // A fresh account may have no documents folder yet: suggested files then go to the home
    // folder, where they can be written, instead of into a folder that is not there.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString StampsFolder() {
    return DataSubfolder(QStringLiteral("stamps"));
}

QString InitialsFolder() {
    return DataSubfolder(QStringLiteral("initials"));
}

QString MakeUniqueFilePath(const QString& base, const QString& suffix) {
    QString candidate = base;
    for (int n = 1; n < 10000000; ++n) {
        if (!QFile::exists(candidate + suffix) && !QFile::exists(candidate + QStringLiteral("_1") + suffix))
            return candidate;
        candidate = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    }
    return candidate;
}

QString SaveDocumentRevision(const QString& path, int length, int number) {
    if (length < 0)
        return QString();
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    // Read piecewise up to the length or the end of the file, whichever comes first, so that a
    // length beyond the file's size costs no memory.
    QByteArray bytes;
    char buffer[4096];
    while (bytes.size() < length) {
        const qint64 wanted = qMin<qint64>(sizeof(buffer), qint64(length) - bytes.size());
        const qint64 got = source.read(buffer, wanted);
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        bytes.append(buffer, int(got));
    }
    source.close();

    // The revision may hold content the user has not published: it goes to the user's private
    // temporary folder, never to the shared one.
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty())
        return QString();
    const QString target = folder + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QLatin1Char('-') +
                           UiText::Reviewed() + QLatin1Char('-') + QString::number(number) +
                           QStringLiteral(".pdf");
    if (!WriteFileSafely(target, bytes))
        return QString();
    return target;
}

bool HasAttachmentJsLockFile() {
    return QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/sec-attachment-js.lock"));
}
