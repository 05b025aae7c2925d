// Scrolling through a long document in the controller's scroll area with page views, against
// mutool draw of every page at the same scale in the same run.
//   bench_scroll [--file F] [--work DIR]      the comparison at zoom 1 and 2, then the peak memory
//                                             of the scroll at zoom 4 with device pixel ratio 2
//   bench_scroll --child FILE ZOOM OUT         child: one scroll from top to bottom; writes the
//                                             frame times (ms, one a line) into OUT
// The viewport is 1200 x 900 pixels and every step moves it by an eighth of its height. A frame is
// the move and the paint it causes: the scroll bar's move, then the events until the exposed part
// is painted. "full" frames also grab the whole viewport after each move, which paints every page
// view in it. "paints" counts the paint events of all page views over the scroll.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "../common/bench_scroll_area.h"
#include "../common/page_count_files.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"

namespace {

constexpr int kViewportWidth = 1200;
constexpr int kViewportHeight = 900;

struct Frames {
    std::vector<double> ms;
    double Mean() const { return ms.empty() ? 0 : std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size(); }
    double Percentile(double p) const {
        if (ms.empty())
            return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t k = std::min(sorted.size() - 1, size_t(p * (sorted.size() - 1) + 0.5));
        return sorted[k];
    }
    double Worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

int Child(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
    const QString file = QString::fromLocal8Bit(argv[2]);
    const double zoom = atof(argv[3]);
    const bool full = argc > 5 && QByteArray(argv[5]) == "full";
    BenchScrollArea area;
    area.setWidgetResizable(false);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.resize(kViewportWidth + 40, kViewportHeight + 40);
    auto* doc = new QPDFDocument(nullptr, false, false, 72);
    doc->SetScrollArea(&area);
    doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocPage(c); });
    area.setWidget(doc);
    area.show();
    area.resize(area.size() + QSize(kViewportWidth, kViewportHeight) - area.viewport()->size());
    QApplication::processEvents();
    if (doc->LoadPDF(file, QString()) != 0 || doc->PageCount() == 0) {
        fprintf(stderr, "cannot open %s\n", qPrintable(file));
        return 1;
    }
    doc->SetZoomPercent(zoom * 100);
    QApplication::processEvents();
    area.viewport()->repaint();
    QScrollBar* bar = area.verticalScrollBar();
    const int step = std::max(1, area.viewport()->height() / 8);
    Frames frames;
    QElapsedTimer timer;
    for (int value = bar->minimum() + step; value - step < bar->maximum(); value += step) {
        timer.start();
        bar->setValue(std::min(value, bar->maximum()));
        QApplication::processEvents();
        if (full)
            area.viewport()->grab();
        frames.ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Every page was painted: a scroll that skipped its paints would measure nothing.
    int unpainted = 0, paints = 0;
    for (int i = 0; i < doc->PageCount(); ++i) {
        auto* page = qobject_cast<DocPage*>(doc->GetPageWidget(i));
        unpainted += !page || page->PaintCount() == 0;
        paints += page ? page->PaintCount() : 0;
    }
    QFile out(QString::fromLocal8Bit(argv[4]));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    QTextStream s(&out);
    s << "unpainted " << unpainted << " paints " << paints << "\n";
    for (double ms : frames.ms)
        s << ms << "\n";
    s.flush();
    out.close();
    fflush(nullptr);
    _exit(0);
}

bool ReadFrames(const QString& path, Frames& frames, int& unpainted, int& paints) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QTextStream s(&f);
    QString word;
    s >> word >> unpainted >> word >> paints;
    s.readLine();
    while (!s.atEnd()) {
        const QString line = s.readLine().trimmed();
        if (!line.isEmpty())
            frames.ms.push_back(line.toDouble());
    }
    return !frames.ms.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && QByteArray(argv[1]) == "--child")
        return Child(argc, argv);
    QCoreApplication app(argc, argv);
    QString file = QStringLiteral(PARDEEL_CORPUS_DIR "/pdfjs/freeculture.pdf");
    QTemporaryDir temp;
    QString work = temp.path();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--file")
            file = args[++i];
        else if (args[i] == "--work")
            work = args[++i];
    }
    QDir().mkpath(work);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string path = file.toStdString();
    int pages = 0;
    {
        FPDF_InitLibrary();
        FPDF_DOCUMENT d = FPDF_LoadDocument(path.c_str(), nullptr);
        pages = d ? FPDF_GetPageCount(d) : 0;
        if (d)
            FPDF_CloseDocument(d);
    }
    if (pages == 0) {
        fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    printf("%s, %d pages, viewport %dx%d, steps of 1/8 viewport\n", qPrintable(QFileInfo(file).fileName()), pages,
           kViewportWidth, kViewportHeight);
    printf("%-5s %-8s %7s %8s %9s %9s %9s %12s %9s %10s %10s\n", "zoom", "frames", "count", "paints", "mean ms",
           "p95 ms", "worst ms", "mutool ms/p", "ratio", "peak MB", "mut peakMB");
    struct Case {
        double zoom;
        const char* mode;
        const char* scale;
    };
    const std::vector<Case> cases = {{1, "exposed", nullptr}, {1, "full", nullptr}, {2, "exposed", nullptr},
                                     {2, "full", nullptr},    {4, "exposed", "2"}};
    for (const Case& c : cases) {
        if (c.scale)
            setenv("QT_SCALE_FACTOR", c.scale, 1);
        else
            unsetenv("QT_SCALE_FACTOR");
        const std::string out = (work + QString("/frames-%1-%2.txt").arg(c.zoom).arg(c.mode)).toStdString();
        const bench_pages::Run ours =
            bench_pages::Measure({self, "--child", path, std::to_string(c.zoom), out, c.mode});
        unsetenv("QT_SCALE_FACTOR");
        // The peer draws every page at the same pixel scale, device pixel ratio included.
        const double dpi = 72 * c.zoom * (c.scale ? atof(c.scale) : 1.0);
        const bench_pages::Run peer = bench_pages::Measure(
            {"mutool", "draw", "-q", "-r", std::to_string(dpi), "-F", "pnm", "-o", "/dev/null", path});
        Frames frames;
        int unpainted = -1, paints = 0;
        if (!ours.ok || !ReadFrames(QString::fromStdString(out), frames, unpainted, paints)) {
            printf("%-5g %-8s  the scroll failed\n", c.zoom, c.mode);
            continue;
        }
        const double perPage = peer.seconds * 1000 / pages;
        printf("%-5s %-8s %7zu %8d %9.2f %9.2f %9.2f %12.2f %9.2f %10.1f %10.1f%s%s\n",
               (QString::number(c.zoom) + (c.scale ? QString("@%1x").arg(c.scale) : QString())).toUtf8().constData(),
               c.mode, frames.ms.size(), paints, frames.Mean(), frames.Percentile(0.95), frames.Worst(), perPage,
               frames.Mean() / perPage, ours.peakKb / 1024.0, peer.peakKb / 1024.0, peer.ok ? "" : "  (mutool failed)",
               unpainted ? qPrintable(QString("  (%1 pages never painted)").arg(unpainted)) : "");
        fflush(stdout);
    }
    return 0;
}
