// A decoration applied to every page of a long file, against an outside peer in the same run.
//   bench_decorations [--pages N] [--runs N]
// Ours: LoadPDF, CreateWatermark (a text watermark on every page), SaveFile. Peer: `qpdf IN
// --overlay STAMP --repeat=1 -- OUT` with a one-page stamp of the same text. Load time counts on
// both sides (qpdf reads the file too). Prints the best times and their ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "../common/bench_scroll_area.h"
#include "../common/text_pages.h"
#include "../common/time_tool.h"
#include "app/fonts/sysfontlist.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"

namespace {

bool WritePages(const QString& path, int count, const QByteArray& text) {
    return WriteTextPages(
        path, count, [&text](int) -> QByteArray { return "BT /F1 48 Tf 100 400 Td (" + text + ") Tj ET"; });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallDocPageFactory();
    int pages = 1000, runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--pages")
            pages = args[i + 1].toInt();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
    }
    FPDF_InitLibrary();
    QTemporaryDir dir;
    const QString in = dir.filePath("long.pdf"), stamp = dir.filePath("stamp.pdf");
    if (!WritePages(in, pages, "Body") || !WritePages(stamp, 1, "CONFIDENTIAL"))
        return 1;
    QList<sys_font_list_t> fonts;
    sys_font_list_t sans;
    sans.filePath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    sans.family = sans.displayName = "Liberation Sans";
    fonts << sans;
    QList<int> all;
    for (int i = 0; i < pages; ++i)
        all << i;

    double ours = 1e9, peer = 1e9;
    for (int run = 0; run < runs; ++run) {
        BenchScrollArea area;
        auto* doc = new QPDFDocument(nullptr, false, false, 72);
        doc->SetScrollArea(&area);
        area.setWidget(doc);
        QElapsedTimer t;
        t.start();
        if (doc->LoadPDF(in, QString()) != 0)
            return 2;
        doc->SetFontList(&fonts);
        WatermarkOptions options;
        options.text = "CONFIDENTIAL";
        options.fontName = "Liberation Sans";
        options.fontSize = 48;
        options.opacity = 50;
        options.rotation = 45;
        if (!doc->CreateWatermark(all, options, -1, nullptr, nullptr) ||
            !doc->SaveFile(dir.filePath("ours.pdf"), nullptr, false))
            return 3;
        ours = std::min(ours, t.nsecsElapsed() / 1e9);
        peer = std::min(
            peer, TimeTool("qpdf", {in, "--overlay", stamp, "--repeat=1", "--", dir.filePath("peer.pdf")}));
    }
    std::printf("Decoration on every page of %d pages (best of %d)\n%10s %10s %8s\n%10.3f %10.3f %8.2f\n",
                pages, runs, "ours s", "qpdf s", "ratio", ours, peer, ours / peer);
    return 0;
}
