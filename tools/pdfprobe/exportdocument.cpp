#include "tools/pdfprobe/exportdocument.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>

#include "document/qpdfdocument.h"
#include "engine/core/fx_cpucount.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"

namespace {

int g_argc = 1;
char g_name[] = "pdfprobe";
char* g_argv[] = {g_name, nullptr};

}  // namespace

std::unique_ptr<QApplication> PdfProbeStartWidgets() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QApplication>(g_argc, g_argv);
    // As in the program: Qt's shared pool as wide as the processors the process may use.
    QThreadPool::globalInstance()->setMaxThreadCount(FX_AllowedCoreCount());
    QtGlyphOutliner::Install();
    InstallDocPageFactory();
    return app;
}

PdfProbeDocumentView::PdfProbeDocumentView() {
    setWidgetResizable(false);
    resize(900, 1000);
    document = new QPDFDocument(nullptr, false, false, 72);
    document->SetScrollArea(this);
    setWidget(document);
}

bool PdfProbeDocumentView::Open(const std::string& path) {
    const int code = document->LoadPDF(QString::fromStdString(path), QString());
    if (code != 0) {
        fprintf(stderr, "Cannot open %s (load code %d)\n", path.c_str(), code);
        return false;
    }
    return true;
}
