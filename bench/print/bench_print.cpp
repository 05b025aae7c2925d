// Prints pages 1-100 of freeculture.pdf (made with qpdf from the corpus) to a PDF file through the
// one-page-per-sheet mode at 300 dpi (vector route), interleaved with `pdftocairo -pdf` and
// `mutool convert` of the same file. Reports the best time of each, the ratio to pdftocairo
// (goal: at most 1.5), the output sizes, and how page 50 of our output compares with the
// source (pdftoppm of both at 50 dpi, share of pixels within 32 levels).
// Usage: bench_print [--runs N]
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "bench/common/bench_start.h"
#include "bench/common/bench_scroll_area.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"
#include "print/printingmode.h"

namespace {

bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(1800000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double Timed(const std::function<bool()>& f) {
    QElapsedTimer t;
    t.start();
    return f() ? t.nsecsElapsed() / 1e6 : -1;
}

bool PrintOurs(const QString& pdf, const QString& out) {
    BenchScrollArea area;
    auto* document = new QPDFDocument(nullptr, false, false, 72);
    document->SetScrollArea(&area);
    area.setWidget(document);
    if (document->LoadPDF(pdf, QString()) != 0)
        return false;
    PrinterPreset preset;
    std::unique_ptr<PrintingMode> mode = CreatePrintingMode(preset, document);
    mode->GetPrinter()->setOutputFormat(QPrinter::PdfFormat);
    mode->GetPrinter()->setOutputFileName(out);
    PrintJob job;
    for (int i = 0; i < document->PageCount(); ++i)
        job.pages << i;
    mode->Configure(job);
    return mode->Print();
}

double Agreement(const QString& a, const QString& b) {
    QImage x(a), y(b);
    if (x.isNull() || y.isNull())
        return 0;
    y = y.scaled(x.size());
    qint64 same = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
            same += qAbs(qGray(x.pixel(i, j)) - qGray(y.pixel(i, j))) <= 32;
    return 100.0 * same / (qint64(x.width()) * x.height());
}

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int runs = RunsOption(app.arguments(), 3);
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
    InstallDocPageFactory();
    PrintingMode::SetQuietErrors(true);
    QTemporaryDir dir;
    const QString source = dir.filePath("hundred.pdf");
    if (!Run("qpdf", {"--empty", "--pages", QStringLiteral(PARDEEL_CORPUS_DIR "/pdfjs/freeculture.pdf"), "1-100", "--",
                      source})) {
        fprintf(stderr, "bench_print: qpdf could not make the excerpt\n");
        return 1;
    }
    const QString ours = dir.filePath("ours.pdf"), cairo = dir.filePath("cairo.pdf"), mu = dir.filePath("mu.pdf");
    double best[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::max()};
    for (int run = 0; run < runs; ++run) {
        const double t[3] = {Timed([&] { return PrintOurs(source, ours); }),
                             Timed([&] { return Run("pdftocairo", {"-pdf", source, cairo}); }),
                             Timed([&] { return Run("mutool", {"convert", "-o", mu, source}); })};
        for (int k = 0; k < 3; ++k)
            if (t[k] >= 0)
                best[k] = std::min(best[k], t[k]);
    }
    Run("pdftoppm", {"-r", "50", "-f", "50", "-l", "50", "-png", "-singlefile", source, dir.filePath("src50")});
    Run("pdftoppm", {"-r", "50", "-f", "50", "-l", "50", "-png", "-singlefile", ours, dir.filePath("ours50")});
    printf("print 100 pages to PDF: ours %.0f ms, pdftocairo %.0f ms, mutool %.0f ms\n", best[0], best[1], best[2]);
    printf("ratio ours/pdftocairo %.2f (goal <= 1.5), ours/mutool %.2f\n", best[0] / best[1], best[0] / best[2]);
    printf("output sizes: ours %lld, pdftocairo %lld, mutool %lld bytes\n", QFileInfo(ours).size(),
           QFileInfo(cairo).size(), QFileInfo(mu).size());
    printf("page 50 agrees with the source on %.1f %% of pixels\n",
           Agreement(dir.filePath("src50.png"), dir.filePath("ours50.png")));
    return 0;
}
