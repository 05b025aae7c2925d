// Thumbnails of a long document through the panel's path (the tab's controller renders each
// page for paintRequested at the default cell size) against pdftoppm -scale-to of the same pages
// at the same pixel size (its plainest output, PPM), in the same run.
//   bench_thumbnails [--pages N] [--source FILE]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/common/time_tool.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"
#include "panels/documentpanels.h"
#include "panels/qthumbnailslist.h"
#include "panels/thumbnailpages.h"
#include "tabs/qtabpage.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallDocPageFactory();
    int pages = 500;
    QString source = QStringLiteral(PARDEEL_CORPUS_DIR "/samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--pages")
            pages = args[++i].toInt();
        else if (args[i] == "--source")
            source = args[++i];
    }
    QTemporaryDir dir;
    const QString document = dir.filePath("long.pdf");
    // The source's pages repeated until the document is long enough.
    QStringList qpdf{"--empty", "--pages"};
    for (int i = 0; i < pages; ++i)
        qpdf << source << QString::number(i % 4 + 1);
    qpdf << "--" << document;
    if (TimeTool("qpdf", qpdf) < 0 || !QFile::exists(document)) {
        fprintf(stderr, "cannot make the document\n");
        return 1;
    }

    FPDF_InitLibrary();
    QTabPage tab(nullptr, false, false, 96);
    if (tab.OpenFile(document, QString()) != 0) {
        fprintf(stderr, "cannot open %s\n", qPrintable(document));
        return 1;
    }
    DocumentPanels panels(&tab, false);
    const int cell = panels.Thumbnails()->CellSize();
    const int count = tab.Document()->PageCount();
    QElapsedTimer timer;
    timer.start();
    qint64 pixels = 0;
    for (int i = 0; i < count; ++i) {
        QImage image;
        bool loaded = false;
        panels.Pages()->PaintRequested(image, loaded, i, cell);
        pixels += qint64(image.width()) * image.height();
    }
    const double ours = timer.nsecsElapsed() / 1e9;
    // Our longer side is twice the cell: pdftoppm scales its longer side to the same.
    const double peer =
        TimeTool("pdftoppm", {"-scale-to", QString::number(2 * cell), document, dir.filePath("peer")});
    printf("pages %d, cell %d px, longer side %d px, %.1f Mpx\n", count, cell, 2 * cell, pixels / 1e6);
    printf("panel path %.2f s, pdftoppm -scale-to %.2f s, ratio %.2f\n", ours, peer, ours / peer);
    return 0;
}
