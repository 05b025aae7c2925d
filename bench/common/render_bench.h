// Shared parts of the render benchmarks: the --dpi option and the corpus file list.
#pragma once

#include <QDirIterator>
#include <QStringList>
#include <functional>

// Takes "--dpi D" out of the arguments; the default when it is not given.
inline double TakeDpiOption(QStringList& args, double fallback) {
    const int k = args.indexOf("--dpi");
    if (k < 0 || k + 1 >= args.size())
        return fallback;
    const double dpi = args[k + 1].toDouble();
    args.removeAt(k + 1);
    args.removeAt(k);
    return dpi;
}

// The files named, or else every PDF below the corpus folder that passes the filter, sorted.
inline QStringList BenchFiles(const QStringList& named, const std::function<bool(const QString&)>& keep = {}) {
    if (!named.isEmpty())
        return named;
    QStringList files;
    QDirIterator it(PARDEEL_CORPUS_DIR, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!keep || keep(f))
            files << f;
    }
    files.sort();
    return files;
}
