// Renders pages 1-2 of every corpus file (or the files given) at 150 dpi with our bitmap
// device and with `mutool draw` in the same run, and prints the ratio of the total times.
// Usage: bench_render [--dpi D] [FILE...]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/common/render_bench.h"
#include "bench/common/time_tool.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cpdf_rendercontext.h"

namespace {

// Renders pages 1-2 into memory; returns the pages rendered.
int RenderOurs(const QString& file, double dpi) {
    FPDF_DOCUMENT handle = FPDF_LoadDocument(file.toUtf8().constData(), nullptr);
    if (!handle)
        return 0;
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    auto docData = std::make_shared<CPDF_DocRenderData>(doc);
    int pages = 0;
    for (int i = 0; i < 2 && i < doc->GetPageCount(); ++i) {
        CPDF_Dictionary* dict = doc->GetPage(i);
        if (!dict)
            continue;
        CPDF_Page page(doc, dict);
        page.ParseContent();
        int w = qMax(1, int(page.GetPageWidth() * dpi / 72 + 0.5)), h = qMax(1, int(page.GetPageHeight() * dpi / 72 + 0.5));
        if (w > 20000 || h > 20000)
            continue;
        CFX_FxgeDevice device;
        if (!device.Create(w, h, FXDIB_Rgb32))
            continue;
        device.GetBitmap()->Clear(0xFFFFFFFF);
        CPDF_RenderContext context(&page, docData);
        CPDF_RenderOptions options;
        options.SetFromCallerFlags(FPDF_ANNOT | FPDF_LCD_TEXT);
        CFX_Matrix matrix;
        page.GetDisplayMatrix(matrix, 0, 0, w, h, 0);
        context.AppendLayer(&page, matrix);
        context.AppendAnnotLayers(&page, matrix, &options, true);
        CPDF_ProgressiveRenderer renderer(&context, &device, &options);
        renderer.Start(nullptr);
        ++pages;
    }
    FPDF_CloseDocument(handle);
    return pages;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const double dpi = TakeDpiOption(args, 150);
    const QStringList files = BenchFiles(args);
    QTemporaryDir tmp;
    qint64 ours = 0, theirs = 0;
    int pages = 0;
    for (const QString& f : files) {
        QElapsedTimer t;
        t.start();
        pages += RenderOurs(f, dpi);
        ours += t.nsecsElapsed();
        // Without -o mutool renders and discards the pages, as we do.
        theirs += qint64(TimeTool("mutool", QStringList{"draw", "-q", "-r", QString::number(dpi), f, "1-2"}) * 1e9);
    }
    printf("files %d, pages %d at %g dpi: ours %.2f s, mutool draw %.2f s, ratio %.2f\n", int(files.size()), pages, dpi,
           ours / 1e9, theirs / 1e9, theirs ? double(ours) / theirs : 0.0);
    return 0;
}
