// Opening a long document in the real main window: from the start of the program with a file on
// its command line until the first page has been painted with its content, against `mutool draw`
// and `pdftoppm` of page 1 of the same file in the same run.
//   bench_window [WORKDIR]      runs the comparison and prints a table
//   bench_window --open FILE    child: the window as the program builds it, until page 1 is painted
//   bench_window --open FILE max|empty   the same with the toolbars: "Maximum tools", or a stored
//                               empty layout (the two are run interleaved for the toolbars' share)
// Without a display the child draws on the offscreen platform; under xvfb-run it uses the X server.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "../common/page_count_files.h"
#include "app/constants.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "mainwindow/mainwindow.h"
#include "pageview/docpage.h"
#include "panels/mainwindowpanels.h"
#include "app/settings/globalsettings.h"
#include "preferences/toolbarmodel.h"
#include "preferences/windowpreferences.h"
#include "tabs/appsession.h"
#include "model/pdfbookmark.h"

namespace {

// Ends the child as soon as page 1 of the opened document has been painted from a loaded page.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(MainWindow* window, QElapsedTimer* clock) : window_(window), clock_(clock) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || done_)
            return false;
        QPDFDocument* doc = window_->CurrentDocument();
        if (!doc || doc->PageCount() == 0 || object != doc->GetPageWidget(0) || !doc->GetPageWidget(0)->GetEnginePage())
            return false;
        done_ = true;
        // The paint itself runs after this filter; the report follows once it has.
        QTimer::singleShot(0, [this, doc] {
            fprintf(stderr, "first page painted after %.4f s (%d pages)\n", clock_->nsecsElapsed() / 1e9,
                    doc->PageCount());
            fflush(nullptr);
            _exit(0);
        });
        return false;
    }

private:
    MainWindow* window_;
    QElapsedTimer* clock_;
    bool done_ = false;
};

int ChildOpen(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setOrganizationName(QLatin1String(Pardeel::kOrganizationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(Pardeel::kOrganizationDomain));
    QCoreApplication::setApplicationName(QLatin1String(Pardeel::kApplicationName));
    AppSessionMetaTypeId();
    PDFBookmarkMetaTypeId();
    // As the program does: raster surfaces only, so the X platform loads no GL stack.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    FPDF_InitLibrary();
    InstallDocPageFactory();
    MainWindow window(nullptr, QCoreApplication::applicationDirPath(), QString::fromLocal8Bit(argv[2]), 0, false,
                      false, false, false);
    AttachDocumentPanels(&window);
    if (argc == 4) {
        // The toolbars as the program builds them, from no stored layout or a stored empty one.
        GlobalSettings* settings = GlobalSettings::Instance();
        GlobalSettings::SetMainVersion(settings, 5986);
        settings->Remove(QStringLiteral("toolbars/toolbars_list/size"));
        if (QByteArray(argv[3]) == "empty")
            settings->SetValue(QStringLiteral("toolbars/toolbars_list/size"), 0);
        WindowPreferences::Install(&window);
    }
    FirstPaintWatch watch(&window, &clock);
    app.installEventFilter(&watch);
    window.resize(1200, 900);
    window.show();
    QTimer::singleShot(120000, [] { _exit(2); });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && QByteArray(argv[1]) == "--open")
        return ChildOpen(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(work);
    // The window keeps its settings, locks and recent files in a home of its own.
    for (const char* name : {"home", "config", "runtime"})
        QDir().mkpath(work + "/" + name);
    QFile::setPermissions(work + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(work + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work + "/config"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work + "/runtime"));
    if (!bench_pages::AssemblePageFiles(work))
        return 1;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    printf("platform: %s\n", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "X server");
    printf("%-8s %12s %12s %12s %10s %10s %12s %12s\n", "pages", "window s", "mutool s", "pdftoppm s", "time/mut",
           "mem/mut", "win peak MB", "mut peak MB");
    for (int n : {100, 1000, 10000}) {
        const std::string path = (work + QString("/p%1.pdf").arg(n)).toStdString();
        // One unmeasured start fills the file cache and the font cache for every contender.
        bench_pages::Measure({self, "--open", path});
        const bench_pages::Run window = bench_pages::Best({self, "--open", path});
        const bench_pages::Run mutool =
            bench_pages::Best({"mutool", "draw", "-q", "-r", "96", "-o", (work + "/m.png").toStdString(), path, "1"});
        const bench_pages::Run pdftoppm = bench_pages::Best(
            {"pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-png", path, (work + "/pp").toStdString()});
        printf("%-8d %12.3f %12.3f %12.3f %10.2f %10.2f %12.1f %12.1f%s\n", n, window.seconds, mutool.seconds,
               pdftoppm.seconds, window.seconds / mutool.seconds, double(window.peakKb) / mutool.peakKb,
               window.peakKb / 1024.0, mutool.peakKb / 1024.0,
               window.ok && mutool.ok && pdftoppm.ok ? "" : "  (a run failed)");
        fflush(stdout);
    }
    // The toolbars' share of the time to the first page of the long document: "Maximum tools"
    // against a stored empty layout, interleaved.
    const std::string longest = (work + "/p10000.pdf").toStdString();
    bench_pages::Run maximum, empty;
    for (int round = 0; round < 3; ++round) {
        const bench_pages::Run m = bench_pages::Measure({self, "--open", longest, "max"});
        const bench_pages::Run e = bench_pages::Measure({self, "--open", longest, "empty"});
        if (round == 0 || m.seconds < maximum.seconds)
            maximum = m;
        if (round == 0 || e.seconds < empty.seconds)
            empty = e;
    }
    printf("toolbars: Maximum tools %.3f s, empty layout %.3f s, ratio %.3f (goal at most 1.15)%s\n", maximum.seconds,
           empty.seconds, maximum.seconds / empty.seconds, maximum.ok && empty.ok ? "" : "  (a run failed)");
    return 0;
}
