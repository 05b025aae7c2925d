// Times our load + full save of one large PDF against `qpdf IN OUT` on the same file.
//
// The large file is assembled at run time in a temporary folder from every corpus file that
// `qpdf --check` finds clean (`qpdf --empty --pages … -- big.pdf`), so nothing large is kept in
// the repository. Usage: bench_save [--corpus DIR] [--runs N] [--input FILE]
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"

namespace {

struct FileRecord : FPDF_FILEWRITE {
    FILE* file = nullptr;
};

int WriteToFile(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto* rec = static_cast<FileRecord*>(self);
    return fwrite(data, 1, size, rec->file) == size ? 1 : 0;
}

int RunProcess(const QString& program, const QStringList& args, int timeoutMs = 600000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int RunQuiet(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// One load + full save with our engine; returns milliseconds or a negative value on failure.
double TimeOurs(const QString& in, const QString& out, int flags) {
    QElapsedTimer t;
    t.start();
    FPDF_DOCUMENT doc = FPDF_LoadDocument(QFile::encodeName(in).constData(), nullptr);
    if (!doc)
        return -1;
    FileRecord rec;
    rec.version = 1;
    rec.WriteBlock = WriteToFile;
    rec.file = fopen(QFile::encodeName(out).constData(), "wb");
    bool ok = rec.file && FPDF_SaveAsCopy(doc, &rec, flags);
    if (rec.file)
        ok = (fclose(rec.file) == 0) && ok;
    FPDF_CloseDocument(doc);
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}

double TimeQpdf(const QString& in, const QString& out) {
    QElapsedTimer t;
    t.start();
    int rc = RunQuiet("qpdf", {in, out});
    // 3 = success with warnings.
    return (rc == 0 || rc == 3) ? t.nsecsElapsed() / 1e6 : -1;
}

struct QpdfCheck {
    using result_type = int;
    int operator()(const QString& f) const { return RunQuiet("qpdf", {"--check", f}); }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString corpus = QStringLiteral(PARDEEL_CORPUS_DIR);
    QString input;
    int runs = 3;
    QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--corpus" && i + 1 < args.size())
            corpus = args[++i];
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--input" && i + 1 < args.size())
            input = args[++i];
    }

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    if (input.isEmpty()) {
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
            return 1;
        }
        input = tmp.filePath("big.pdf");
        QStringList qargs{"--empty", "--pages"};
        qargs << clean << "--" << input;
        int rc = RunProcess("qpdf", qargs);
        if ((rc != 0 && rc != 3) || !QFile::exists(input)) {
            fprintf(stderr, "qpdf could not assemble the input file\n");
            return 1;
        }
        printf("input: %d clean corpus files assembled\n", int(clean.size()));
    }
    printf("input: %s (%lld bytes)\n", qPrintable(input), static_cast<long long>(QFile(input).size()));

    FPDF_InitLibrary();
    struct Case {
        const char* name;
        int flags;
    };
    const Case cases[] = {{"full save", 0}, {"full save, object streams", 8}};
    double qpdfBest = std::numeric_limits<double>::max();
    for (int r = 0; r < runs; ++r) {
        double q = TimeQpdf(input, tmp.filePath("qpdf-out.pdf"));
        if (q < 0) {
            fprintf(stderr, "qpdf failed to rewrite the input\n");
            return 1;
        }
        qpdfBest = std::min(qpdfBest, q);
    }
    printf("qpdf IN OUT:                    %9.1f ms (best of %d)\n", qpdfBest, runs);
    int status = 0;
    for (const Case& c : cases) {
        double best = std::numeric_limits<double>::max();
        QString out = tmp.filePath(QStringLiteral("ours-%1.pdf").arg(c.flags));
        for (int r = 0; r < runs; ++r) {
            double ms = TimeOurs(input, out, c.flags);
            if (ms < 0) {
                fprintf(stderr, "our %s failed\n", c.name);
                status = 1;
                break;
            }
            best = std::min(best, ms);
        }
        if (best == std::numeric_limits<double>::max())
            continue;
        int check = RunQuiet("qpdf", {"--check", out});
        printf("ours, load + %-26s %9.1f ms (best of %d)  ratio ours/qpdf = %.2f  qpdf --check: %s\n",
               (QByteArray(c.name) + ":").constData(), best, runs, best / qpdfBest,
               check == 0   ? "clean"
               : check == 3 ? "warnings"
                            : "ERRORS");
    }
    FPDF_DestroyLibrary();
    return status;
}
