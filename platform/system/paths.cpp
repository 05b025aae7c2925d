/*
 * Converts path separators through QDir and finds the folder of the executable.
 */
#include "platform/system/paths.h"

#include <QCoreApplication>
#include <QDir>

QString ToDisplayPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString FromDisplayPath(const QString& path) {
    return QDir::fromNativeSeparators(path);
}

QString ProgramFolder() {
    QString folder = QCoreApplication::applicationDirPath();
    // A program in the root folder already gives "/", which must not become "//".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
