// pdfprobe render FILE --dpi D [--pages A-B] --out DIR [--qt-device] [--no-forms] [--jobs N] [--password P]:
// renders pages (crop box, white paper, annotations and form widgets) into
// DIR/<file base name>-<page>.png the way a viewer does: through the C render entry into a bitmap
// at the exact scale of the resolution,
// or with --qt-device through the Qt render device painting into an image; the form layer draws
// the widgets on either (--no-forms leaves the form layer out: the page render alone;
// --whole-pixels draws the bitmap at the nearest whole-pixel page size, as the Qt device does). N
// pages at a time on as many threads (default: one per core); the pages of a range on the bitmap
// road are drawn in strips, each page holding one strip at a time.
// --print renders as the controller does for printing and export: the printing flag, the
// annotations and the form layer, in the layer states of the view, or with --layers print or
// --layers export in each group's print or export state.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/render/cpdf_renderoptions.h"
#include "tools/pdfprobe/parallelpages.h"
#include "tools/pdfprobe/pdfprobe.h"
#include "engine_ext/render/pngfile.h"
#ifndef PDFPROBE_LIGHT
#include "model/optionalcontent.h"
#include "engine_ext/render/qtdevice.h"
#endif

namespace {

// Largest page bitmap side the tool renders.
constexpr int kMaxSide = 20000;

// The flags a viewer passes to the render entries: annotations with their appearances.
constexpr int kRenderFlags = FPDF_ANNOT | FPDF_LCD_TEXT;

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
        name.resize(name.size() - 4);
    return name;
}

struct BitmapDeleter {
    void operator()(void* bitmap) const { FPDFBitmap_Destroy(static_cast<FPDF_BITMAP>(bitmap)); }
};
using BitmapPtr = std::unique_ptr<std::remove_pointer<FPDF_BITMAP>::type, BitmapDeleter>;

// The page on white through the C render entry, then its form widgets through the form layer
// (none without a form handle), as a viewer draws it, into a width x height bitmap. With a scale
// the page is drawn at that exact scale; without one (0) it covers sizeX x sizeY whole pixels, as
// the controller's print and export renders draw it. The form layer is drawn holding formLock
// (none: the caller holds it).
BitmapPtr RenderThroughBitmap(FPDF_FORMHANDLE form, std::mutex* formLock, FPDF_PAGE page, int width, int height,
                              double scale, int sizeX = 0, int sizeY = 0, int flags = kRenderFlags) {
    BitmapPtr bitmap(FPDFBitmap_Create(width, height, 0));
    if (!bitmap)
        return bitmap;
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, 0xFFFFFFFF);
    const FS_MATRIX matrix{float(scale), 0, 0, float(scale), 0, 0};
    if (scale > 0)
        FPDF_RenderPageBitmapWithMatrix(bitmap.get(), page, &matrix, nullptr, flags);
    else
        FPDF_RenderPageBitmap(bitmap.get(), page, 0, 0, sizeX, sizeY, 0, flags);
    if (!form)
        return bitmap;
    std::unique_lock<std::mutex> lock;
    if (formLock)
        lock = std::unique_lock<std::mutex>(*formLock);
    if (scale > 0)
        FPDF_FFLDrawWithMatrix(form, bitmap.get(), page, &matrix, nullptr, flags);
    else
        FPDF_FFLDraw(form, bitmap.get(), page, 0, 0, sizeX, sizeY, 0, flags);
    return bitmap;
}

// The page as RenderThroughBitmap draws it at that scale, drawn strip after strip of stripRows
// rows (the last one shorter) into the PNG file out, with one set of caches for all strips: only
// one strip's bitmap is held at a time. False when a strip cannot be drawn or the file written.
bool RenderStripsToPng(FPDF_FORMHANDLE form, std::mutex* formLock, FPDF_PAGE page, int width, int height,
                       double scale, int stripRows, const std::string& out) {
    Rgb32PngStrips png(out, width, height);
    const auto caches = FPDF_PageRenderCaches(page);
    BitmapPtr strip;
    for (int top = 0; top < height; top += stripRows) {
        const int rows = std::min(stripRows, height - top);
        if (!strip || FPDFBitmap_GetHeight(strip.get()) != rows)
            strip.reset(FPDFBitmap_Create(width, rows, 0));
        if (!strip)
            return false;
        FPDFBitmap_FillRect(strip.get(), 0, 0, width, rows, 0xFFFFFFFF);
        // The page moved up by the rows above the strip.
        const FS_MATRIX matrix{float(scale), 0, 0, float(scale), 0, float(-top)};
        FPDF_RenderPageBitmapWithCaches(strip.get(), page, &matrix, nullptr, kRenderFlags, caches);
        if (form) {
            std::lock_guard<std::mutex> lock(*formLock);
            FPDF_FFLDrawWithMatrix(form, strip.get(), page, &matrix, nullptr, kRenderFlags);
        }
        if (!png.Add(static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(strip.get())), rows,
                     FPDFBitmap_GetStride(strip.get())))
            return false;
    }
    return png.Finish();
}

#ifndef PDFPROBE_LIGHT
// The same through the system's Qt render device painting into an image.
QImage RenderThroughQtDevice(FPDF_FORMHANDLE form, FPDF_PAGE page, int width, int height, int sizeX, int sizeY) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    const FX_RECT clip(0, 0, width, height);
    RenderPageToQtDevice(nullptr, &painter, page, 0, 0, sizeX, sizeY, clip, 0, kRenderFlags, 0, 0);
    if (form)
        DrawFormFieldsToQtDevice(form, &painter, page, 0, 0, sizeX, sizeY, clip, 0);
    return image;
}
#endif

}  // namespace

int PdfProbe_render(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    std::string dpiText, pagesText, outDir;
    bool hasDpi = PdfProbeTakeOption(args, "--dpi", &dpiText);
    bool hasPages = PdfProbeTakeOption(args, "--pages", &pagesText);
    bool hasOut = PdfProbeTakeOption(args, "--out", &outDir);
    PdfProbeLoader loader(args);
    bool qtDevice = PdfProbeTakeSwitch(args, "--qt-device");
    const bool noForms = PdfProbeTakeSwitch(args, "--no-forms");
    // The page at the nearest whole-pixel size of the resolution, as the Qt device draws it.
    const bool wholePixels = PdfProbeTakeSwitch(args, "--whole-pixels");
    const bool print = PdfProbeTakeSwitch(args, "--print");
    std::string layersText;
    const bool hasLayers = PdfProbeTakeOption(args, "--layers", &layersText);
    // The layer mode of the controller's renders: 1 export states, 2 print states.
    const int layerMode = layersText == "print" ? 2 : layersText == "export" ? 1 : 0;
    // The Qt device and the controller's layer states are the full tool's; a print render in the
    // layer states of the view sets no state, and the light tool draws it the same.
    if (qtDevice || hasLayers)
        PdfProbeNeedsFullTool();
    if ((hasLayers && (!print || layerMode == 0)) || (print && qtDevice))
        return PdfProbeUsage("pdfprobe render FILE --dpi D [--pages A-B] --out DIR [--qt-device | --print "
                             "[--layers print|export]] [--no-forms] [--whole-pixels] [--jobs N]");
    std::string jobsText;
    const bool hasJobs = PdfProbeTakeOption(args, "--jobs", &jobsText);
    const int jobs = hasJobs ? atoi(jobsText.c_str()) : PdfProbeDefaultJobs();
    if (args.size() != 1 || !hasDpi || !hasOut || outDir.empty() || jobs < 1)
        return PdfProbeUsage("pdfprobe render FILE --dpi D [--pages A-B] --out DIR [--qt-device | --print "
                             "[--layers print|export]] [--no-forms] [--whole-pixels] [--jobs N]");
    double dpi = atof(dpiText.c_str());
    if (!(dpi > 0 && dpi <= 2400)) {
        fprintf(stderr, "pdfprobe: the resolution must be between 0 and 2400 dpi\n");
        return kPdfProbeUsage;
    }
    // Rendering only reads the file: it is mapped, not copied into memory first.
    FPDF_DOCUMENT handle = loader.LoadToRead(args[0]);
    if (!handle)
        return loader.ExitCode();
    int count = FPDF_GetPageCount(handle);
    int first = 1, last = count;
    if (hasPages) {
        int a = 0, b = 0;
        char dash = 0;
        int n = sscanf(pagesText.c_str(), "%d%c%d", &a, &dash, &b);
        if (n == 1) {
            first = last = a;
        } else if (n == 3 && dash == '-') {
            first = a;
            last = b;
        } else {
            fprintf(stderr, "pdfprobe: pages are given as A-B\n");
            FPDF_CloseDocument(handle);
            return kPdfProbeUsage;
        }
    }
    // A range that selects nothing is an error, not an empty success.
    const char* problem = nullptr;
    if (count == 0)
        problem = "the document has no pages";
    else if (first > last)
        problem = "the page range is reversed";
    else if (first < 1 || first > count)
        problem = "the page range is outside the document";
    // A range that runs past the end renders the pages there are (A-B over documents of any length).
    last = std::min(last, count);
    if (problem) {
        fprintf(stderr, "pdfprobe: %s (it has %d page%s)\n", problem, count, count == 1 ? "" : "s");
        FPDF_CloseDocument(handle);
        return 1;
    }
    // The form layer draws the widgets, without the field highlight a viewer adds for editing.
    FPDF_FORMFILLINFO formInfo;
    memset(&formInfo, 0, sizeof(formInfo));
    formInfo.version = 1;
    FPDF_FORMHANDLE form = FPDFDOC_InitFormFillEnvironment(handle, &formInfo);
    FPDF_RemoveFormFieldHighlight(form);
    const std::string base = BaseName(args[0]);
    // Pages of a range are drawn in strips of two of the PNG writer's bands, so that each page in
    // flight holds a strip of a few megabytes however large the page is; the strips depend on the
    // page's width only, so a page's file is the same for any number of jobs. A single page is
    // drawn whole, with the cores left to compress its file.
    const bool inStrips = last > first && !print && !qtDevice && !wholePixels;
    constexpr int kStripBands = 2;
    // Pages rendered at once share the document. Loading, rendering and closing a page are safe on
    // several threads; the form layer, the controller's layer states and the Qt device are not
    // known to be, so the pages take turns at them.
    std::mutex serial;
    // A page loaded and known to the form layer; null when it cannot be loaded.
    auto loadOne = [&](int index) -> void* {
        FPDF_PAGE page = FPDF_LoadPage(handle, index - 1);
        if (!page)
            return nullptr;
        std::lock_guard<std::mutex> lock(serial);
        FORM_OnAfterLoadPage(page, form);
        return page;
    };
    // A loaded page into its PNG file, closing it; false when it could not be rendered or written.
    auto renderOne = [&](int index, void* loaded) -> bool {
        FPDF_PAGE page = static_cast<FPDF_PAGE>(loaded);
        FPDF_FORMHANDLE drawForm = noForms ? nullptr : form;
        double w = std::max(FPDF_GetPageWidth(page) * dpi / 72, 1.0);
        double h = std::max(FPDF_GetPageHeight(page) * dpi / 72, 1.0);
        // Partial pixels at the right and bottom edges are kept, as other renderers do. The bitmap
        // road draws the page at its exact size; the Qt device takes the nearest whole-pixel size.
        int width = std::max(1, int(std::ceil(w - 1e-3))), height = std::max(1, int(std::ceil(h - 1e-3)));
        int sizeX = std::max(1, int(std::lround(w))), sizeY = std::max(1, int(std::lround(h)));
        BitmapPtr bitmap;
        QImage image;
        const std::string out = outDir + "/" + base + "-" + std::to_string(index) + ".png";
        if (inStrips && width <= kMaxSide && height <= kMaxSide) {
            const bool drawn = RenderStripsToPng(drawForm, &serial, page, width, height, dpi / 72,
                                                 kStripBands * Rgb32PngStrips::BandRows(width), out);
            {
                std::lock_guard<std::mutex> lock(serial);
                FORM_OnBeforeClosePage(page, form);
            }
            FPDF_ClosePage(page);
            if (!drawn)
                fprintf(stderr, "pdfprobe: cannot render page %d into %s\n", index, out.c_str());
            return drawn;
        }
        if (width > kMaxSide || height > kMaxSide)
            fprintf(stderr, "pdfprobe: page %d is too large to render at this resolution\n", index);
        else if (print) {
            std::lock_guard<std::mutex> lock(serial);
#ifndef PDFPROBE_LIGHT
            ScopedLayerStates states(CPDFPageFromFPDFPage(page)->GetDocument(), SharedOptionalContentContext(form),
                                     layerMode);
#endif
            bitmap = RenderThroughBitmap(drawForm, nullptr, page, width, height, 0, sizeX, sizeY,
                                         FPDF_PRINTING | FPDF_ANNOT);
        }
#ifndef PDFPROBE_LIGHT
        else if (qtDevice) {
            std::lock_guard<std::mutex> lock(serial);
            image = RenderThroughQtDevice(drawForm, page, width, height, sizeX, sizeY);
        }
#endif
        else
            bitmap =
                RenderThroughBitmap(drawForm, &serial, page, width, height, wholePixels ? 0 : dpi / 72, sizeX, sizeY);
        {
            std::lock_guard<std::mutex> lock(serial);
            FORM_OnBeforeClosePage(page, form);
        }
        FPDF_ClosePage(page);
        if (!bitmap && image.isNull())
            return false;
        // The bitmap goes to the file as it is, without a copy into an image first.
        // The cores that no other page keeps busy compress this page's file.
        const int pngThreads = std::max(1, jobs / (last - first + 1));
        const bool written =
            bitmap ? WriteRgb32Png(out, static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap.get())), width,
                                   height, FPDFBitmap_GetStride(bitmap.get()), pngThreads)
                   : WriteRgb32Png(out, image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                                   pngThreads);
        if (!written) {
            fprintf(stderr, "pdfprobe: cannot write %s\n", out.c_str());
            return false;
        }
        return true;
    };
    const int failures = PdfProbeRunPages(first, last, jobs, loadOne, renderOne);
    FPDFDOC_ExitFormFillEnvironment(form);
    FPDF_CloseDocument(handle);
    return failures ? 1 : 0;
}
