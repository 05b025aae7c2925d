// Times our load + full save of one large PDF against `qpdf IN OUT` on the same file (and
// compares the outputs' sizes), and the write guard's share of a save (noting the document before the write, reopening and comparing
// the written file after it): on the large file and summed over every corpus file that loads.
//
// The large file is assembled at run time in a temporary folder from every corpus file that
// `qpdf --check` finds clean (`qpdf --empty --pages … -- big.pdf`), so nothing large is kept in
// the repository. Usage: bench_save [--corpus DIR] [--runs N] [--input FILE] [--ours-only | --corpus-only]
// --ours-only times our saves of the input alone (no qpdf, no corpus pass), so that a timer
// from outside sees little but load, save and guard; --corpus-only runs the corpus pass alone
// (a profiler then sees the corpus's saves only).
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "bench/common/large_input.h"
#include "engine/writer/cpdf_outputcheck.h"

namespace {

struct FileRecord : FPDF_FILEWRITE {
    FILE* file = nullptr;
};

int WriteToFile(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto* rec = static_cast<FileRecord*>(self);
    return fwrite(data, 1, size, rec->file) == size ? 1 : 0;
}

// One load + full save with our engine and the write guard around it (or, with withGuard false,
// without it); milliseconds of the whole (negative on failure) and, in *guardMs, of the guard's
// two steps.
double TimeOurs(const QString& in, const QString& out, int flags, double* guardMs = nullptr, bool withGuard = true) {
    QElapsedTimer t;
    t.start();
    FPDF_DOCUMENT doc = FPDF_LoadDocument(QFile::encodeName(in).constData(), nullptr);
    if (!doc)
        return -1;
    QElapsedTimer g;
    g.start();
    std::optional<CPDF_OutputCheck> guard;
    if (withGuard)
        guard.emplace(CPDFDocumentFromFPDFDocument(doc), CPDF_OutputCheck::kSameContent);
    double guarded = g.nsecsElapsed() / 1e6;
    FileRecord rec;
    rec.version = 1;
    rec.WriteBlock = WriteToFile;
    rec.file = fopen(QFile::encodeName(out).constData(), "wb");
    bool ok = rec.file && FPDF_SaveAsCopy(doc, &rec, flags);
    if (rec.file)
        ok = (fclose(rec.file) == 0) && ok;
    g.restart();
    ok = ok && (!guard || guard->CheckFile(QFile::encodeName(out).toStdString(), CFX_ByteString()).empty());
    guarded += g.nsecsElapsed() / 1e6;
    FPDF_CloseDocument(doc);
    if (guardMs)
        *guardMs = guarded;
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}

// The guard's share of load + save + guard over every corpus file that loads and saves. Each
// file is timed runs times and its fastest run counts (with that run's guard), so that one save
// slowed by other work on the machine does not swing the share. The guard's own steps also
// parse objects (the source's resources) that the save would parse anyway, so their share is an
// upper bound; what the guard adds to a save is also measured: each file is saved as often
// again without the guard, interleaved, and the fastest runs of the two are compared.
void GuardShareOverCorpus(const QString& corpus, const QString& tmp, int runs) {
    QStringList files;
    QDirIterator it(corpus, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    double total = 0, guard = 0, worst = 0, unguarded = 0;
    QString worstFile;
    int saved = 0, refused = 0;
    for (const QString& file : files) {
        double g = 0, ms = -1, bare = -1;
        for (int r = 0; r < runs; ++r) {
            const double bareMs = TimeOurs(file, tmp + "/corpus-out.pdf", 8, nullptr, false);
            if (bareMs >= 0 && (bare < 0 || bareMs < bare))
                bare = bareMs;
            double runGuard = 0;
            const double runMs = TimeOurs(file, tmp + "/corpus-out.pdf", 8, &runGuard);
            if (runMs < 0) {
                ms = -1;
                g = runGuard;
                break;
            }
            if (ms < 0 || runMs < ms) {
                ms = runMs;
                g = runGuard;
            }
        }
        if (ms < 0) {
            refused += g > 0;
            continue;
        }
        ++saved;
        total += ms;
        guard += g;
        unguarded += bare < 0 ? ms : bare;
        if (ms > 20 && g / ms > worst) {
            worst = g / ms;
            worstFile = QFileInfo(file).fileName();
        }
    }
    printf("write guard over the corpus: %d files saved, %.1f of %.1f ms = %.1f %% of load + save + guard"
           " (fastest of %d runs per file; most: %.0f %% on %s); %d saves failed or refused\n",
           saved, guard, total, total > 0 ? 100 * guard / total : 0.0, runs, 100 * worst, qPrintable(worstFile),
           refused);
    printf("time the write guard adds over the corpus: %.1f of %.1f ms = %.1f %% of load + save + guard"
           " (the same files saved without the guard, fastest of %d runs per file)\n",
           total - unguarded, total, total > 0 ? 100 * (total - unguarded) / total : 0.0, runs);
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
    const bool oursOnly = app.arguments().contains(QStringLiteral("--ours-only"));
    const bool corpusOnly = app.arguments().contains(QStringLiteral("--corpus-only"));

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    if (corpusOnly) {
        FPDF_InitLibrary();
        GuardShareOverCorpus(corpus, tmp.path(), runs);
        FPDF_DestroyLibrary();
        return 0;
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
    for (int r = 0; r < runs && !oursOnly; ++r) {
        double q = TimeQpdf(input, tmp.filePath("qpdf-out.pdf"));
        if (q < 0) {
            fprintf(stderr, "qpdf failed to rewrite the input\n");
            return 1;
        }
        qpdfBest = std::min(qpdfBest, q);
    }
    if (!oursOnly)
        printf("qpdf IN OUT:                    %9.1f ms (best of %d)\n", qpdfBest, runs);
    int status = 0;
    for (const Case& c : cases) {
        double best = std::numeric_limits<double>::max(), bestGuard = 0;
        QString out = tmp.filePath(QStringLiteral("ours-%1.pdf").arg(c.flags));
        for (int r = 0; r < runs; ++r) {
            double guardMs = 0;
            double ms = TimeOurs(input, out, c.flags, &guardMs);
            if (ms >= 0 && ms < best)
                bestGuard = guardMs;
            if (ms < 0) {
                fprintf(stderr, "our %s failed\n", c.name);
                status = 1;
                break;
            }
            best = std::min(best, ms);
        }
        if (best == std::numeric_limits<double>::max())
            continue;
        if (oursOnly) {
            printf("ours, load + %-26s %9.1f ms (best of %d), of which the write guard %.1f ms = %.1f %%\n",
                   (QByteArray(c.name) + ":").constData(), best, runs, bestGuard, 100 * bestGuard / best);
            continue;
        }
        int check = bench_input::RunQuiet("qpdf", {"--check", out});
        const qint64 qpdfBytes = QFileInfo(tmp.filePath("qpdf-out.pdf")).size();
        const qint64 ourBytes = QFileInfo(out).size();
        printf("ours, load + %-26s %9.1f ms (best of %d)  ratio ours/qpdf = %.2f  qpdf --check: %s\n",
               (QByteArray(c.name) + ":").constData(), best, runs, best / qpdfBest,
               check == 0   ? "clean"
               : check == 3 ? "warnings"
                            : "ERRORS");
        printf("  output:                       %9lld bytes = %.3f of qpdf's %lld\n", static_cast<long long>(ourBytes),
               qpdfBytes > 0 ? double(ourBytes) / double(qpdfBytes) : 0.0, static_cast<long long>(qpdfBytes));
        printf("  of which the write guard:     %9.1f ms = %.1f %%\n", bestGuard, 100 * bestGuard / best);
    }
    if (!oursOnly)
        GuardShareOverCorpus(corpus, tmp.path(), runs);
    FPDF_DestroyLibrary();
    return status;
}
