// Opening cost of the document controller against outside renderers, per page count.
//   bench_controller [WORKDIR]               runs the comparison and prints a table
//   bench_controller --open FILE              child: controller open until page 1 is painted
//   bench_controller --engine FILE            child: engine load and page count alone
//   bench_controller --running FILE OUT       child: the same open in a program already at rest (its
//                                             window shown and painted once); writes the seconds to OUT
//   bench_controller --floor                  child: the toolkit alone: the same scroll area showing an
//                                             empty widget of the page's size, painted once
//   bench_controller --rotate FILE            child: every page of an open document turned a quarter
//                                             clockwise, as the window's Rotate all does; prints the
//                                             seconds and the page widgets made
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>


#include <algorithm>
#include <cstdio>
#include <vector>

#include "../common/bench_scroll_area.h"
#include "../common/page_count_files.h"
#include "document/documentservices.h"
#include "document/pagelistundo.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"

namespace {

using bench_pages::Best;
using bench_pages::Run;

// A controller shown in the area (1000 x 800) with the file open and page 1 painted through the
// render device; null when the file does not open or has no pages.
QPDFDocument* OpenPainted(BenchScrollArea& area, const char* path) {
    area.resize(1000, 800);
    auto* doc = new QPDFDocument(nullptr, false, false, 96);
    doc->SetScrollArea(&area);
    area.setWidget(doc);
    area.show();
    if (doc->LoadPDF(QString::fromLocal8Bit(path), QString()) != 0 || doc->PageCount() == 0)
        return nullptr;
    doc->GetPageWidget(0)->grab();
    return doc;
}

int ChildOpen(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallDocPageFactory();
    FPDF_InitLibrary();
    QElapsedTimer timer;
    timer.start();
    BenchScrollArea area;
    if (!OpenPainted(area, argv[2]))
        return 1;
    fprintf(stderr, "%.4f\n", timer.nsecsElapsed() / 1e9);
    // The measurement ends with the painted page, as the outside renderers end with theirs.
    fflush(nullptr);
    _exit(0);
}

// The open as a user meets it in a running program: start-up, the toolkit's style and the first
// paint are behind; only the controller's own work is timed.
int ChildRunning(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallDocPageFactory();
    FPDF_InitLibrary();
    BenchScrollArea area;
    area.resize(1000, 800);
    area.show();
    area.grab();
    QElapsedTimer timer;
    timer.start();
    auto* doc = new QPDFDocument(nullptr, false, false, 96);
    doc->SetScrollArea(&area);
    area.setWidget(doc);
    if (doc->LoadPDF(QString::fromLocal8Bit(argv[2]), QString()) != 0 || doc->PageCount() == 0)
        return 1;
    doc->GetPageWidget(0)->grab();
    const double seconds = timer.nsecsElapsed() / 1e9;
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(QByteArray::number(seconds, 'f', 6));
    out.close();
    fflush(nullptr);
    _exit(0);
}

// What any program of this toolkit pays before a page of its own is drawn.
int ChildFloor(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallDocPageFactory();
    QScrollArea area;
    area.resize(1000, 800);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->resize(611, 791);  // page 1 of the benchmark files as the controller shows it
    area.setWidget(page);
    area.show();
    page->grab();
    fflush(nullptr);
    _exit(0);
}

// Rotate all in a program at rest with the document open and page 1 painted: one page-list step
// turning each page, then the new layout. Prints the seconds and the page widgets that exist.
int ChildRotate(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallDocPageFactory();
    FPDF_InitLibrary();
    BenchScrollArea area;
    QPDFDocument* doc = OpenPainted(area, argv[2]);
    if (!doc)
        return 1;
    QElapsedTimer timer;
    timer.start();
    {
        const PageListChangeScope scope(doc);
        for (int i = doc->PageCount() - 1; i >= 0; --i)
            doc->RotatePage(i, 1, true);
    }
    doc->SetModified();
    doc->RecalcLayout();
    const double seconds = timer.nsecsElapsed() / 1e9;
    printf("%.4f %d\n", seconds, int(doc->findChildren<PageWidget*>().size()));
    fflush(nullptr);
    _exit(0);
}

int ChildEngine(const char* path) {
    FPDF_InitLibrary();
    FPDF_DOCUMENT doc = FPDF_LoadDocument(path, nullptr);
    if (!doc)
        return 1;
    const int pages = FPDF_GetPageCount(doc);
    FPDF_CloseDocument(doc);
    FPDF_DestroyLibrary();
    return pages > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--open")
        return ChildOpen(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--engine")
        return ChildEngine(argv[2]);
    if (argc == 4 && QByteArray(argv[1]) == "--running")
        return ChildRunning(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--floor")
        return ChildFloor(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--rotate")
        return ChildRotate(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(work);
    const QString self = QCoreApplication::applicationFilePath();
    if (!bench_pages::AssemblePageFiles(work))
        return 1;
    QStringList sizes;
    for (int n : {100, 1000, 10000})
        sizes << work + QString("/p%1.pdf").arg(n);
    const Run floor = Best({self.toStdString(), "--floor"}, 5);
    printf("toolkit floor (empty widget of the page's size painted, one process): %.3f s, peak %.1f MB\n\n",
           floor.seconds, floor.peakKb / 1024.0);
    {
        // Rotate all of the 1,000-page file, best of three runs.
        double best = -1;
        QString widgets;
        for (int i = 0; i < 3; ++i) {
            QProcess child;
            child.start(self, {"--rotate", work + "/p1000.pdf"});
            if (!child.waitForFinished(-1) || child.exitCode() != 0)
                continue;
            const QStringList fields = QString::fromLocal8Bit(child.readAllStandardOutput()).split(' ');
            const double seconds = fields.value(0).toDouble();
            if (best < 0 || seconds < best)
                best = seconds, widgets = fields.value(1).trimmed();
        }
        printf("rotate all, 1000 pages: %.3f s, page widgets afterwards %s%s\n\n", best, qPrintable(widgets),
               best < 0 ? "  (the run failed)" : "");
    }
    printf("%-8s %12s %12s %12s %12s %12s %10s %10s %10s %12s %12s\n", "pages", "controller s", "running s",
           "mutool s", "pdftoppm s", "engine s", "time/mut", "run/mut", "mem/mut", "ctl peak MB", "mut peak MB");
    double previousTime = 0;
    int previousPages = 0;
    for (const QString& file : sizes) {
        const std::string path = file.toStdString();
        const Run controller = Best({self.toStdString(), "--open", path});
        const Run engine = Best({self.toStdString(), "--engine", path});
        const Run mutool = Best({"mutool", "draw", "-q", "-r", "96", "-o", (work + "/m.png").toStdString(), path, "1"});
        const Run pdftoppm = Best({"pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-png", path,
                                   (work + "/pp").toStdString()});
        double running = 0;
        bool runningOk = true;
        const std::string runningOut = (work + "/running.txt").toStdString();
        for (int i = 0; i < 3; ++i) {
            runningOk = bench_pages::Measure({self.toStdString(), "--running", path, runningOut}).ok && runningOk;
            QFile result(QString::fromStdString(runningOut));
            const double seconds = result.open(QIODevice::ReadOnly) ? result.readAll().toDouble() : 0;
            running = i == 0 ? seconds : std::min(running, seconds);
        }
        const int pages = QFileInfo(file).baseName().mid(1).toInt();
        printf("%-8d %12.3f %12.3f %12.3f %12.3f %12.3f %10.2f %10.2f %10.2f %12.1f %12.1f%s\n", pages,
               controller.seconds, running, mutool.seconds, pdftoppm.seconds, engine.seconds,
               controller.seconds / mutool.seconds, running / mutool.seconds,
               double(controller.peakKb) / mutool.peakKb, controller.peakKb / 1024.0, mutool.peakKb / 1024.0,
               controller.ok && runningOk && mutool.ok && pdftoppm.ok && engine.ok ? "" : "  (a run failed)");
        if (previousPages)
            printf("         controller cost per added page: %.1f us\n",
                   (controller.seconds - previousTime) / (pages - previousPages) * 1e6);
        previousTime = controller.seconds;
        previousPages = pages;
    }
    return 0;
}
