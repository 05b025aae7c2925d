// The large input file of the writer benchmarks, assembled at run time in a temporary folder
// from every corpus file that `qpdf --check` finds clean (`qpdf --empty --pages … -- big.pdf`),
// so nothing large is kept in the repository.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>

namespace bench_input {

inline int RunQuiet(const QString& program, const QStringList& args, int timeoutMs = 600000) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

struct QpdfCheck {
    using result_type = int;
    int operator()(const QString& f) const { return RunQuiet("qpdf", {"--check", f}, 60000); }
};

// The options both writer benchmarks take: [--corpus DIR] [--runs N] [--input FILE].
struct Options {
    QString corpus;
    QString input;
    int runs = 3;
};

inline Options ParseOptions(const QStringList& args, const QString& defaultCorpus) {
    Options options;
    options.corpus = defaultCorpus;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--corpus" && i + 1 < args.size())
            options.corpus = args[++i];
        else if (args[i] == "--runs" && i + 1 < args.size())
            options.runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--input" && i + 1 < args.size())
            options.input = args[++i];
    }
    return options;
}

// Writes the assembled file to `output`; false (after saying why) on failure.
inline bool AssembleLargeInput(const QString& corpus, const QString& output) {
    QStringList files;
    QDirIterator it(corpus, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    QThreadPool::globalInstance()->setMaxThreadCount(4);
    QList<int> verdicts = QtConcurrent::blockingMapped<QList<int>>(files, QpdfCheck());
    QStringList clean;
    for (int i = 0; i < files.size(); ++i) {
        if (verdicts[i] == 0)
            clean << files[i];
    }
    if (clean.isEmpty()) {
        fprintf(stderr, "no clean corpus file found in %s\n", qPrintable(corpus));
        return false;
    }
    QStringList qargs{"--empty", "--pages"};
    qargs << clean << "--" << output;
    const int rc = RunQuiet("qpdf", qargs);
    if ((rc != 0 && rc != 3) || !QFile::exists(output)) {
        fprintf(stderr, "qpdf could not assemble the input file\n");
        return false;
    }
    printf("input: %d clean corpus files assembled\n", int(clean.size()));
    return true;
}

}  // namespace bench_input
