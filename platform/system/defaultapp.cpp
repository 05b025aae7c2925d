/*
 * Looks up a file's type in Qt's MIME database and asks the xdg-mime tool which desktop entry is
 * the default for that type. ProgramFor hands the type name from MimeTypeOf to the tool and sorts
 * the reply into three answers. NoProgramText builds the user's message from the same type
 * lookups.
 */
#include "platform/system/defaultapp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace DefaultApp {

QString MimeTypeOf(const QString& path) {
    return QMimeDatabase().mimeTypeForFile(path).name();
}

QString TypeDescriptionOf(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return type.comment().isEmpty() ? type.name() : type.comment();
}

Answer ProgramFor(const QString& path, QString* desktopFile) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return Answer::Unknown;
    QProcess query;
    // The type is one argument of the tool, never a shell text.
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), MimeTypeOf(path)});
    // Blocks the calling thread for up to five seconds; a query still running then is killed and
    // given one more second to end before its QProcess is destroyed.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit) {
        query.kill();
        query.waitForFinished(1000);
        return Answer::Unknown;
    }
    // xdg-mime answers a desktop file name, or nothing (exit status 0 or 4) when none is set.
    const QString answer = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    // Written even when the answer is empty, but left untouched on the Unknown returns above.
    if (desktopFile)
        *desktopFile = answer;
    if (!answer.isEmpty())
        return Answer::Set;
    // Reached only with empty output, so exit status 3, for example, gives Unknown and is not
    // taken for a missing default.
    return query.exitCode() == 0 || query.exitCode() == 4 ? Answer::NoneSet : Answer::Unknown;
}

QString NoProgramText(const QString& path) {
    return QCoreApplication::translate("DefaultApp",
                                       "The created file was not opened: no program is set to open files of the "
                                       "type \"%1\" (%2).\n%3\n\nChoose a program for this type in the desktop's "
                                       "settings, or open the file from its folder.")
        .arg(TypeDescriptionOf(path), MimeTypeOf(path), QFileInfo(path).absoluteFilePath());
}

}  // namespace DefaultApp
