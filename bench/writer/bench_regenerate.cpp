// Times regenerating every page's content stream of one large PDF and saving it in full
// against `qpdf --coalesce-contents --normalize-content=y IN OUT`, which also rewrites every
// content stream. Usage: bench_regenerate --input FILE [--runs N]
// The large file of bench_save is made with `qpdf --empty --pages <clean corpus files> -- big.pdf`.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

// Times one run from load to close and returns milliseconds, or -1 when the load or the save
// fails. Loading is inside the timed span because qpdf's time also includes reading its input.
double TimeOurs(const QString& in, const QString& out) {
    QElapsedTimer t;
    t.start();
    FPDF_DOCUMENT handle = FPDF_LoadDocument(QFile::encodeName(in).constData(), nullptr);
    if (!handle)
        return -1;
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        CPDF_Dictionary* pageDict = doc->GetPage(i);
        // A page without a dictionary is passed over and does not fail the run.
        if (!pageDict)
            continue;
        CPDF_Page page(doc, pageDict);
        // The content has to be parsed before the writer regenerates the stream from this page.
        page.ParseContent();
        PageContentWriter writer(&page, nullptr);
        writer.GenerateContent();
        writer.MarkAnnotations(pageDict);
        writer.MarkAdditionalActions(pageDict);
    }
    // Done once, after the page loop and before the save, so that the saved file includes it.
    PageContentWriter(doc).MarkCatalog();
    CFX_SafeFileWrite sink(QFile::encodeName(out).toStdString());
    CPDF_Creator creator(doc);
    // Commit runs only when Create succeeded; if either returns false the run counts as failed.
    const bool ok = creator.Create(&sink, 0) && sink.Commit();
    FPDF_CloseDocument(handle);
    // Read after the document is closed, so teardown is timed too; 2,500,000 ns becomes 2.5 ms.
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}

// Measures the whole qpdf process, start-up included, with its messages discarded.
double TimeQpdf(const QString& in, const QString& out) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start("qpdf", {"--coalesce-contents", "--normalize-content=y", in, out});
    // Waits at most 30 minutes; the exit code is read only after a normal exit, since a crashed
    // process has no meaningful one.
    if (!p.waitForFinished(1800000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    const int rc = p.exitCode();
    // qpdf exits with 3 when it succeeded with warnings, so the output was still written.
    return (rc == 0 || rc == 3) ? t.nsecsElapsed() / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString input;
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option in last place has no value and is ignored. A run count that is not a number
        // parses as 0 and is raised to 1.
        if (args[i] == "--input" && i + 1 < args.size())
            input = args[++i];
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
    }
    if (input.isEmpty() || !QFile::exists(input)) {
        fprintf(stderr, "usage: bench_regenerate --input FILE [--runs N]\n");
        return 2;
    }
    QTemporaryDir tmp;
    FPDF_InitLibrary();
    double qpdfBest = std::numeric_limits<double>::max(), oursBest = qpdfBest;
    // The two sides alternate, so a slow spell on the machine is less likely to hit only one of
    // them.
    for (int r = 0; r < runs; ++r) {
        const double q = TimeQpdf(input, tmp.filePath("qpdf.pdf"));
        const double o = TimeOurs(input, tmp.filePath("ours.pdf"));
        // One failed run ends the benchmark; qpdf is named when both failed.
        if (q < 0 || o < 0) {
            fprintf(stderr, "%s failed\n", q < 0 ? "qpdf" : "our regeneration");
            return 1;
        }
        qpdfBest = std::min(qpdfBest, q);
        oursBest = std::min(oursBest, o);
    }
    printf("input: %s (%lld bytes)\n", qPrintable(input), static_cast<long long>(QFile(input).size()));
    printf("qpdf --coalesce-contents --normalize-content=y: %9.1f ms (best of %d)\n", qpdfBest, runs);
    // At least one run has completed here, so both bests are real times; 300 ms against 200 ms
    // prints 1.50.
    printf("ours, load + regenerate every page + full save:  %9.1f ms (best of %d)  ratio ours/qpdf = %.2f\n",
           oursBest, runs, oursBest / qpdfBest);
    FPDF_DestroyLibrary();
    return 0;
}
