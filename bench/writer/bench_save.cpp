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
#include "bench/common/large_input.h"

namespace {

struct FileRecord : FPDF_FILEWRITE {
    FILE* file = nullptr;
};

int WriteToFile(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto* rec = static_cast<FileRecord*>(self);
    return fwrite(data, 1, size, rec->file) == size ? 1 : 0;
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
    int rc = bench_input::RunQuiet("qpdf", {in, out});
    // 3 = success with warnings.
    return (rc == 0 || rc == 3) ? t.nsecsElapsed() / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bench_input::Options options = bench_input::ParseOptions(app.arguments(), QStringLiteral(PARDEEL_CORPUS_DIR));
    const QString corpus = options.corpus;
    QString input = options.input;
    const int runs = options.runs;

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    if (input.isEmpty()) {
        input = tmp.filePath("big.pdf");
        if (!bench_input::AssembleLargeInput(corpus, input))
            return 1;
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
        int check = bench_input::RunQuiet("qpdf", {"--check", out});
        printf("ours, load + %-26s %9.1f ms (best of %d)  ratio ours/qpdf = %.2f  qpdf --check: %s\n",
               (QByteArray(c.name) + ":").constData(), best, runs, best / qpdfBest,
               check == 0   ? "clean"
               : check == 3 ? "warnings"
                            : "ERRORS");
    }
    FPDF_DestroyLibrary();
    return status;
}
