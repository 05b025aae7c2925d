#include "tools/pdfprobe/exportdocument.h"

#include <QApplication>

#include <cstdio>

#include "document/qpdfdocument.h"
#include "pageview/docpage.h"
#include "tools/pdfprobe/modeldocument.h"

std::unique_ptr<QApplication> PdfProbeStartWidgets() {
    auto app = PdfProbeStartApplication<QApplication>();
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
