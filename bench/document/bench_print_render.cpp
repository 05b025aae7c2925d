// Print renders of the document controller against a reference renderer in the same run.
//   bench_print_render [--corpus DIR] [--dpi D]
// For every corpus file, pages 1-2 rendered by QPDFDocument::RenderPageToImage at the
// resolution (the controller's open not counted), against `mutool draw -r D` of the same pages
// (its process start and file load counted, as it cannot render without them), writing
// uncompressed pixmaps to /dev/null so the peer pays no image encoding. Prints the wall-clock and
// the CPU totals and the ratios ours / peer; on a shared machine the CPU ratio is the steadier.
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>

#include <cstdio>
#include <ctime>

#include <sys/resource.h>

#include "../common/bench_scroll_area.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"

namespace {

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallDocPageFactory();
    FPDF_InitLibrary();
    QString corpus = QStringLiteral(PARDEEL_CORPUS_DIR);
    double dpi = 300;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--corpus")
            corpus = args[i + 1];
        else if (args[i] == "--dpi")
            dpi = args[i + 1].toDouble();
    }
    double ours = 0, peer = 0, oursCpu = 0, peerCpu = 0;
    int files = 0, pages = 0;
    QDirIterator it(corpus, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        BenchScrollArea area;
        auto* doc = new QPDFDocument(nullptr, false, false, 72);
        doc->SetScrollArea(&area);
        area.setWidget(doc);
        if (doc->LoadPDF(path, QString()) != 0)
            continue;
        const int count = std::min(2, doc->PageCount());
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = ProcessCpuSeconds();
        for (int p = 0; p < count; ++p) {
            QImage image;
            pages += doc->RenderPageToImage(image, p, dpi / 72, false, true, 0);
        }
        ours += timer.nsecsElapsed() / 1e9;
        oursCpu += ProcessCpuSeconds() - cpuStart;
        const double childStart = ChildrenCpuSeconds();
        timer.restart();
        QProcess mutool;
        mutool.start("mutool", {"draw", "-q", "-r", QString::number(dpi), "-F", "pnm", "-o", "/dev/null", path,
                                count > 1 ? "1-2" : "1"});
        mutool.waitForFinished(600000);
        peer += timer.nsecsElapsed() / 1e9;
        peerCpu += ChildrenCpuSeconds() - childStart;
        ++files;
    }
    std::printf("files %d, pages %d at %.0f dpi\n", files, pages, dpi);
    std::printf("wall: RenderPageToImage %.2f s, mutool draw %.2f s, ratio %.2f\n", ours, peer,
                peer > 0 ? ours / peer : 0);
    std::printf("cpu:  RenderPageToImage %.2f s, mutool draw %.2f s, ratio %.2f\n", oursCpu, peerCpu,
                peerCpu > 0 ? oursCpu / peerCpu : 0);
    return 0;
}
