// Opening cost of the document controller against outside renderers, per page count.
//   bench_controller [WORKDIR]          runs the comparison and prints a table
//   bench_controller --open FILE         child: controller open until page 1 is painted
//   bench_controller --engine FILE       child: engine load and page count alone
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "../common/bench_scroll_area.h"
#include "document/documentservices.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"

extern char** environ;

namespace {

struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program to its end; wall time and the child's peak resident size.
Run Measure(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Run run;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        return run;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

Run Best(const std::vector<std::string>& argv, int repeats = 3) {
    Run best;
    for (int i = 0; i < repeats; ++i) {
        Run r = Measure(argv);
        if (!best.ok || (r.ok && r.seconds < best.seconds))
            best = r;
    }
    return best;
}

bool Qpdf(const QStringList& args) {
    return QProcess::execute("qpdf", args) == 0;
}

int ChildOpen(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FPDF_InitLibrary();
    QElapsedTimer timer;
    timer.start();
    BenchScrollArea area;
    area.resize(1000, 800);
    auto* doc = new QPDFDocument(nullptr, false, false, 96);
    doc->SetScrollArea(&area);
    area.setWidget(doc);
    area.show();
    if (doc->LoadPDF(QString::fromLocal8Bit(argv[2]), QString()) != 0 || doc->PageCount() == 0)
        return 1;
    doc->GetPageWidget(0)->grab();  // page 1 painted through the render device
    fprintf(stderr, "%.4f\n", timer.nsecsElapsed() / 1e9);
    // The measurement ends with the painted page, as the outside renderers end with theirs.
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
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(work);
    const QString self = QCoreApplication::applicationFilePath();
    // One text page, then 10, 100, 1,000 and 10,000 of it.
    const QString one = work + "/p1.pdf";
    {
        QFile f(one);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray content = "BT /F1 24 Tf 72 700 Td (Opening benchmark page) Tj ET";
        QByteArray pdf = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >> endobj\n"
                         "4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
                         "5 0 obj << /Length " + QByteArray::number(content.size()) + " >> stream\n" + content +
                         "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
        f.write(pdf);
    }
    QString previous = one;
    QStringList sizes;
    for (int n : {10, 100, 1000, 10000}) {
        const QString out = work + QString("/p%1.pdf").arg(n);
        QStringList args{"--empty", "--pages"};
        for (int i = 0; i < 10; ++i)
            args << previous;
        args << "--" << out;
        if (!QFile::exists(out) && !Qpdf(args)) {
            fprintf(stderr, "qpdf could not assemble %s\n", qPrintable(out));
            return 1;
        }
        previous = out;
        if (n >= 100)
            sizes << out;
    }
    printf("%-8s %12s %12s %12s %12s %10s %10s %12s %12s\n", "pages", "controller s", "mutool s", "pdftoppm s",
           "engine s", "time/mut", "mem/mut", "ctl peak MB", "mut peak MB");
    double previousTime = 0;
    int previousPages = 0;
    for (const QString& file : sizes) {
        const std::string path = file.toStdString();
        const Run controller = Best({self.toStdString(), "--open", path});
        const Run engine = Best({self.toStdString(), "--engine", path});
        const Run mutool = Best({"mutool", "draw", "-q", "-r", "96", "-o", (work + "/m.png").toStdString(), path, "1"});
        const Run pdftoppm = Best({"pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-png", path,
                                   (work + "/pp").toStdString()});
        const int pages = QFileInfo(file).baseName().mid(1).toInt();
        printf("%-8d %12.3f %12.3f %12.3f %12.3f %10.2f %10.2f %12.1f %12.1f%s\n", pages, controller.seconds,
               mutool.seconds, pdftoppm.seconds, engine.seconds, controller.seconds / mutool.seconds,
               double(controller.peakKb) / mutool.peakKb, controller.peakKb / 1024.0, mutool.peakKb / 1024.0,
               controller.ok && mutool.ok && pdftoppm.ok && engine.ok ? "" : "  (a run failed)");
        if (previousPages)
            printf("         controller cost per added page: %.1f us\n",
                   (controller.seconds - previousTime) / (pages - previousPages) * 1e6);
        previousTime = controller.seconds;
        previousPages = pages;
    }
    return 0;
}
