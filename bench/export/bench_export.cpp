// Times the Word export and the spreadsheet export (table recognition included) of two 20-page
// files made with qpdf from the corpus: freeculture.pdf pages 1-20 and standard_fonts.pdf pages
// 1-14 and 1-6. Each run interleaves ours and the peer on the same file: Word against
// `soffice --headless --infilter=writer_pdf_import --convert-to docx` (own profile, one untimed
// warm-up), Excel against `pdftoppm -r 300` into PPM files.
// Usage: bench_export [--runs N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "bench/common/bench_start.h"
#include "bench/common/bench_page_export.h"

// Cuts both excerpts into a temporary directory, warms the office suite up, then times all four
// conversions of each file in every run and keeps the lowest time of each. A failed step returns 1
// before any figures are printed; the goals are only printed and do not change the exit code.
int main(int argc, char** argv) {
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int runs = RunsOption(app.arguments(), 3);
    StartExportBench();
    QTemporaryDir dir;
    const QString culture = dir.filePath("culture.pdf"), fonts = dir.filePath("fonts.pdf");
    const QString corpus = QStringLiteral(PARDEEL_CORPUS_DIR);
    // Both excerpts come to 20 pages, the second as 14 + 6 from the same source, so the two files'
    // times stand for equal page counts.
    if (!RunTool("qpdf", {"--empty", "--pages", corpus + "/pdfjs/freeculture.pdf", "1-20", "--", culture}) ||
        !RunTool("qpdf", {"--empty", "--pages", corpus + "/pdfjs/standard_fonts.pdf", "1-14",
                      corpus + "/pdfjs/standard_fonts.pdf", "1-6", "--", fonts})) {
        fprintf(stderr, "bench_export: qpdf could not make the excerpts\n");
        return 1;
    }
    // The profile lives in the temporary directory, so the runs share one that starts out empty
    // and the user's own settings stay out of the timing.
    const QString profile = "-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("lo-profile")).toString();
    auto soffice = [&](const QString& pdf) {
        return RunTool("soffice", {profile, "--headless", "--infilter=writer_pdf_import", "--convert-to", "docx",
                               "--outdir", dir.filePath("lo"), pdf});
    };
    // The first start has to create the profile, which would otherwise count in the first run. The
    // result is ignored because a broken soffice fails again in the loop, where it is checked.
    soffice(culture);  // warm-up, not timed
    struct Figures {
        // The later members copy word, so word must stay declared first. Starting at the maximum
        // lets the first measured time replace it.
        double word = std::numeric_limits<double>::max(), office = word, excel = word, ppm = word;
    };
    Figures best[2];
    const QString files[2] = {culture, fonts};
    for (int r = 0; r < runs; ++r) {
        for (int f = 0; f < 2; ++f) {
            const double word = TimePageExport(files[f], PageExportFormat::Word, dir.filePath("ours.docx"));
            QElapsedTimer t;
            t.start();
            const bool office = soffice(files[f]);
            const double officeMs = t.nsecsElapsed() / 1e6;
            const double excel = TimePageExport(files[f], PageExportFormat::Excel, dir.filePath("ours.xlsx"));
            // Emptied and made again before the timer restarts, so neither the cleanup nor
            // overwriting old pages counts against pdftoppm, which does not create the directory
            // itself.
            QDir(dir.filePath("ppm")).removeRecursively();
            QDir().mkpath(dir.filePath("ppm"));
            t.restart();
            const bool ppm = RunTool("pdftoppm", {"-r", "300", files[f], dir.filePath("ppm/page")});
            const double ppmMs = t.nsecsElapsed() / 1e6;
            // Must come before the minimums: a failed export gives a negative time, and min(800,
            // -1) would keep -1 as the best.
            if (word < 0 || excel < 0 || !office || !ppm) {
                fprintf(stderr, "bench_export: a run failed (word %.0f, excel %.0f, soffice %d, pdftoppm %d)\n", word,
                        excel, office, ppm);
                return 1;
            }
            best[f].word = std::min(best[f].word, word);
            best[f].office = std::min(best[f].office, officeMs);
            best[f].excel = std::min(best[f].excel, excel);
            best[f].ppm = std::min(best[f].ppm, ppmMs);
        }
    }
    const char* names[2] = {"freeculture.pdf 1-20", "standard_fonts.pdf 1-14,1-6"};
    printf("best of %d interleaved runs\n", runs);
    for (int f = 0; f < 2; ++f) {
        // Below 1 means ours is faster: 500 ms against 2000 ms prints 0.250 and just meets the
        // goal.
        printf("%s: Word %.0f ms vs soffice %.0f ms, ratio %.3f (goal <= 0.25)\n", names[f], best[f].word,
               best[f].office, best[f].word / best[f].office);
        printf("%s: Excel %.0f ms vs pdftoppm -r 300 %.0f ms, ratio %.3f (goal <= 2.5)\n", names[f], best[f].excel,
               best[f].ppm, best[f].excel / best[f].ppm);
    }
    return 0;
}
