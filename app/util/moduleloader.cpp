/*
 * Finds a feature's shared library near the running code, loads it and looks up one symbol.
 * Candidate paths are tried in order and the first with the wanted entry wins. Failures of files
 * that exist are collected, and the caller gets them only when no candidate works.
 */
#include "app/util/moduleloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

namespace {

QStringList ModuleCandidates(const char* fileName, const void* anchor) {
    QStringList candidates;
    Dl_info info{};
    if (dladdr(anchor, &info) && info.dli_fname) {
        const QString folder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
        for (const char* place : {"/", "/../bin/", "/../../bin/", "/../lib/pardeel/"})
            candidates << QDir::cleanPath(folder + QLatin1String(place) + QLatin1String(fileName));
    }
    // For code in /opt/p/bin, "/" and "/../bin/" both clean to /opt/p/bin, so the same file would
    // be tried and reported twice.
    candidates.removeDuplicates();
    return candidates;
}

}  // namespace

void* LoadModuleEntry(const char* fileName, const char* entryName, const void* anchor, QString* reason) {
    QStringList reasons;
    for (const QString& path : ModuleCandidates(fileName, anchor)) {
        if (!QFileInfo(path).isFile())
            continue;
        // Functions are bound when first called, as in the program itself.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            // dlerror() clears its message when read, so it is read once and kept.
            const char* error = dlerror();
            reasons << QString::fromLocal8Bit(error ? error : "cannot be loaded");
            continue;
        }
        if (void* entry = dlsym(handle, entryName))
            return entry;
        reasons << QStringLiteral("%1 has no entry %2").arg(path, QLatin1String(entryName));
    }
    if (reason)
        *reason = reasons.isEmpty() ? QStringLiteral("not found beside the program")
                                    : reasons.join(QStringLiteral("; "));
    return nullptr;
}
