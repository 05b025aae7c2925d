// pdfprobe render FILE --dpi D [--pages A-B] --out DIR [--qt-device] [--password P]: renders
// pages (crop box, white paper, annotations) into DIR/<file base name>-<page>.png the way a
// viewer does: through the C render entry into a bitmap, or with --qt-device through the Qt
// render device painting into an image.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine_ext/render/qtdevice.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

// Largest page bitmap side the tool renders.
constexpr int kMaxSide = 20000;

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
        name.resize(name.size() - 4);
    return name;
}

// The flags a viewer passes: annotations with their appearances (widgets are the form
// layer's, which this tool does not draw).
constexpr int kRenderFlags = FPDF_ANNOT | FPDF_LCD_TEXT;

// The page on white at width x height pixels through the C render entry.
QImage RenderThroughBitmap(FPDF_PAGE page, int width, int height) {
    FPDF_BITMAP bitmap = FPDFBitmap_Create(width, height, 0);
    if (!bitmap)
        return QImage();
    FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, kRenderFlags);
    QImage image(static_cast<const uchar*>(FPDFBitmap_GetBuffer(bitmap)), width, height,
                 FPDFBitmap_GetStride(bitmap), QImage::Format_RGB32);
    QImage copy = image.copy();
    FPDFBitmap_Destroy(bitmap);
    return copy;
}

// The page on white at width x height pixels through the Qt render device.
QImage RenderThroughQtDevice(FPDF_PAGE page, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    RenderPageToQtDevice(nullptr, &painter, page, 0, 0, width, height, FX_RECT(0, 0, width, height), 0, kRenderFlags,
                         0, 0);
    return image;
}

}  // namespace

int PdfProbe_render(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    std::string dpiText, pagesText, outDir;
    bool hasDpi = PdfProbeTakeOption(args, "--dpi", &dpiText);
    bool hasPages = PdfProbeTakeOption(args, "--pages", &pagesText);
    bool hasOut = PdfProbeTakeOption(args, "--out", &outDir);
    PdfProbeLoader loader(args);
    bool qtDevice = PdfProbeTakeSwitch(args, "--qt-device");
    if (args.size() != 1 || !hasDpi || !hasOut || outDir.empty())
        return PdfProbeUsage("pdfprobe render FILE --dpi D [--pages A-B] --out DIR [--qt-device]");
    double dpi = atof(dpiText.c_str());
    if (!(dpi > 0 && dpi <= 2400)) {
        fprintf(stderr, "pdfprobe: the resolution must be between 0 and 2400 dpi\n");
        return kPdfProbeUsage;
    }
    FPDF_DOCUMENT document = loader.Load(args[0]);
    if (!document)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(document);
    int count = doc->GetPageCount();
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
            FPDF_CloseDocument(document);
            return kPdfProbeUsage;
        }
        if (first < 1)
            first = 1;
        if (last > count)
            last = count;
    }
    const std::string base = BaseName(args[0]);
    int failures = 0;
    for (int index = first; index <= last; ++index) {
        CPDF_Dictionary* dict = doc->GetPage(index - 1);
        if (!dict) {
            ++failures;
            continue;
        }
        CPDF_Page page(doc, dict);
        page.ParseContent();
        double w = page.GetPageWidth() * dpi / 72, h = page.GetPageHeight() * dpi / 72;
        // Partial pixels at the right and bottom edges are kept, as other renderers do.
        int width = std::max(1, int(std::ceil(w - 1e-3))), height = std::max(1, int(std::ceil(h - 1e-3)));
        if (width > kMaxSide || height > kMaxSide) {
            fprintf(stderr, "pdfprobe: page %d is too large to render at this resolution\n", index);
            ++failures;
            continue;
        }
        FPDF_PAGE handle = reinterpret_cast<FPDF_PAGE>(&page);
        QImage image =
            qtDevice ? RenderThroughQtDevice(handle, width, height) : RenderThroughBitmap(handle, width, height);
        if (image.isNull()) {
            ++failures;
            continue;
        }
        std::string out = outDir + "/" + base + "-" + std::to_string(index) + ".png";
        if (!image.save(QString::fromStdString(out), "PNG")) {
            fprintf(stderr, "pdfprobe: cannot write %s\n", out.c_str());
            ++failures;
        }
    }
    FPDF_CloseDocument(document);
    return failures ? 1 : 0;
}
