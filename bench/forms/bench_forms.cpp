// Draws every page of the corpus files whose catalog has /AcroForm at 150 dpi as a viewer does
// (page render into a bitmap, then the form layer) and with `mutool draw` in the same run, and
// prints the ratio of the total times. Our side includes loading the document and starting the
// form-fill environment.
// Usage: bench_forms [--dpi D] [FILE...]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <cstring>

#include "bench/common/render_bench.h"
#include "bench/common/time_tool.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cpdf_renderoptions.h"

namespace {

bool HasAcroForm(const QString& file) {
    FPDF_DOCUMENT handle = FPDF_LoadDocument(file.toUtf8().constData(), nullptr);
    if (!handle)
        return false;
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    const bool form = doc->GetRoot() && doc->GetRoot()->GetDictBy("AcroForm");
    FPDF_CloseDocument(handle);
    return form;
}

// Draws every page with its fields into memory; returns the pages drawn.
int DrawOurs(const QString& file, double dpi) {
    FPDF_DOCUMENT handle = FPDF_LoadDocument(file.toUtf8().constData(), nullptr);
    if (!handle)
        return 0;
    FPDF_FORMFILLINFO info;
    memset(&info, 0, sizeof(info));
    info.version = 1;
    FPDF_FORMHANDLE form = FPDFDOC_InitFormFillEnvironment(handle, &info);
    FPDF_RemoveFormFieldHighlight(form);
    int pages = 0;
    for (int i = 0; i < FPDF_GetPageCount(handle); ++i) {
        FPDF_PAGE page = FPDF_LoadPage(handle, i);
        if (!page)
            continue;
        FORM_OnAfterLoadPage(page, form);
        const int w = qMax(1, int(FPDF_GetPageWidth(page) * dpi / 72 + 0.5));
        const int h = qMax(1, int(FPDF_GetPageHeight(page) * dpi / 72 + 0.5));
        if (w <= 20000 && h <= 20000) {
            FPDF_BITMAP bitmap = FPDFBitmap_Create(w, h, 0);
            if (bitmap) {
                FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
                FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, FPDF_ANNOT | FPDF_LCD_TEXT);
                FPDF_FFLDraw(form, bitmap, page, 0, 0, w, h, 0, FPDF_ANNOT | FPDF_LCD_TEXT);
                FPDFBitmap_Destroy(bitmap);
                ++pages;
            }
        }
        FORM_OnBeforeClosePage(page, form);
        FPDF_ClosePage(page);
    }
    FPDFDOC_ExitFormFillEnvironment(form);
    FPDF_CloseDocument(handle);
    return pages;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const double dpi = TakeDpiOption(args, 150);
    FPDF_InitLibrary();
    const QStringList files = BenchFiles(args, HasAcroForm);
    qint64 ours = 0, theirs = 0;
    int pages = 0;
    for (const QString& f : files) {
        QElapsedTimer t;
        t.start();
        pages += DrawOurs(f, dpi);
        ours += t.nsecsElapsed();
        // Without -o mutool draws and discards the pages, as we do; it draws widgets too.
        theirs += qint64(TimeTool("mutool", QStringList{"draw", "-q", "-r", QString::number(dpi), f}) * 1e9);
    }
    printf("form files %d, pages %d at %g dpi with their fields: ours %.2f s, mutool draw %.2f s, ratio %.2f\n",
           int(files.size()), pages, dpi, ours / 1e9, theirs / 1e9, theirs ? double(ours) / theirs : 0.0);
    FPDF_DestroyLibrary();
    return 0;
}
