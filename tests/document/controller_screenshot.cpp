// Takes pictures of a document in the controller's three layouts (continuous with grid and
// rulers, facing with cover, single page) for a person to look at; run under a real X server
// such as xvfb-run:  controller_screenshot FILE OUTDIR
#include <QApplication>
#include <QScrollBar>

#include "controllerfixtures.h"
#include "productpage.h"
#include "engine/api/fpdfview.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallProbedPages();
    if (argc != 3)
        return 2;
    FPDF_InitLibrary();
    TestScrollArea area;
    area.resize(1000, 800);
    auto* doc = new QPDFDocument(nullptr, false, false, 96);
    doc->SetScrollArea(&area);
    area.setWidget(doc);
    area.show();
    if (doc->LoadPDF(QString::fromLocal8Bit(argv[1]), QString()) != 0)
        return 1;
    const QString out = QString::fromLocal8Bit(argv[2]);
    auto shoot = [&](const QString& name) {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        area.grab().save(out + "/" + name + ".png");
    };
    doc->SetZoom(60);
    doc->ShowGrid(true);
    area.verticalScrollBar()->setValue(300);
    shoot("continuous-grid");
    doc->ShowGrid(false);
    doc->SetFacingPages(true, true);
    doc->SetZoom(50);
    area.verticalScrollBar()->setValue(0);
    shoot("facing-cover");
    doc->SetSinglePage(true);
    doc->SetZoom(70);
    doc->GoToPage(1, false);
    shoot("single-page");
    return 0;
}
