/*
 * Finds the language-data folder by testing candidates in a fixed order and returning the first
 * that is a directory, creating the last one when the others fail. The program's settings remember
 * the folder found beside the program, and both the write and the later read are skipped when
 * there is no settings object.
 */
#include "app/util/tesseractdatapath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/settings/globalsettings.h"

namespace {

const char* const kStoredKey = "tesseract_data_path";

QString WithSlash(QString path) {
    path = QDir::fromNativeSeparators(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

}  // namespace

QString SystemTesseractDataPath() {
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/");
}

bool IsSystemTesseractDataPath(const QString& path) {
    // cleanPath drops the trailing slash, so the folder matches with or without one. The texts are
    // compared, so a symbolic link to the folder does not match.
    return QDir::cleanPath(path) == QDir::cleanPath(SystemTesseractDataPath());
}

QString TesseractDataPath() {
    GlobalSettings* settings = GlobalSettings::Instance();
    const QString beside = WithSlash(QCoreApplication::applicationDirPath() + QStringLiteral("/tesseract-5/tessdata"));
    if (QFileInfo(beside).isDir()) {
        // This replaces any folder stored earlier, on every call that finds the one beside the
        // program.
        if (settings)
            settings->SetValue(QLatin1String(kStoredKey), beside);
        return beside;
    }
    if (settings) {
        const QString stored = settings->Value(QLatin1String(kStoredKey)).toString();
        // A stored folder may have been removed since, so it is tested again before use.
        if (!stored.isEmpty() && QFileInfo(stored).isDir())
            return WithSlash(stored);
    }
    if (QFileInfo(SystemTesseractDataPath()).isDir())
        return SystemTesseractDataPath();
    const QString own = WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                  QStringLiteral("/Pardeel/tesseract-5/tessdata"));
    // mkpath also creates missing parents and accepts a folder that already exists.
    QDir().mkpath(own);
    return own;
}

QString TesseractLanguagePackage(const QString& code) {
    QString name = code.toLower();
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    return QStringLiteral("tesseract-ocr-") + name;
}
