// pdfprobe render FILE --dpi D [--pages A-B] --out DIR [--qt-device] [--jobs N] [--password P]:
// renders pages (crop box, white paper, annotations) into DIR/<file base name>-<page>.png,
// N pages at a time (default: one per core).
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cfx_painterdriver.h"
#include "engine/render/cpdf_rendercontext.h"
#include "tools/pdfprobe/parallelpages.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

// Largest page bitmap side the tool renders.
constexpr int kMaxSide = 20000;
// PNG quality of the pages written: Qt maps 85 to zlib's compression level 1.
constexpr int kPngQuality = 85;

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
        name.resize(name.size() - 4);
    return name;
}

// A Qt render device over a caller's painter, for --qt-device: the same painter driver,
// answering as the system's Qt device does.
class ProbePainterDriver : public CFX_PainterDriver {
public:
    using CFX_PainterDriver::CFX_PainterDriver;
    bool CanFillRectPaths() const override { return false; }
};

// The page with every visible annotation, widgets included (no form-fill layer draws them
// here), as a viewer shows it. The page keeps the exact scale of the resolution (w x h
// device pixels from the top left); the bitmap's size is that rounded up.
void RenderPage(CPDF_RenderContext& context, CPDF_Page& page, CFX_RenderDevice& device, int width, int height,
                double w, double h) {
    CPDF_RenderOptions options;
    options.SetFromCallerFlags(FPDF_ANNOT | FPDF_LCD_TEXT);
    CFX_Matrix matrix;
    page.GetDisplayMatrix(matrix, 0, 0, width, height, 0);
    matrix.Concat(CFX_Matrix(float(w / width), 0, 0, float(h / height), 0, 0));
    context.AppendLayer(&page, matrix);
    context.AppendAnnotLayers(&page, matrix, &options, true);
    CPDF_ProgressiveRenderer renderer(&context, &device, &options);
    renderer.Start(nullptr);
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
    std::string jobsText;
    const bool hasJobs = PdfProbeTakeOption(args, "--jobs", &jobsText);
    const int jobs = hasJobs ? atoi(jobsText.c_str()) : PdfProbeDefaultJobs();
    if (args.size() != 1 || !hasDpi || !hasOut || outDir.empty() || jobs < 1)
        return PdfProbeUsage("pdfprobe render FILE --dpi D [--pages A-B] --out DIR [--qt-device] [--jobs N]");
    double dpi = atof(dpiText.c_str());
    if (!(dpi > 0 && dpi <= 2400)) {
        fprintf(stderr, "pdfprobe: the resolution must be between 0 and 2400 dpi\n");
        return kPdfProbeUsage;
    }
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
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
    auto docData = std::make_shared<CPDF_DocRenderData>(doc);
    const std::string base = BaseName(args[0]);
    // One page into its PNG file; false when it could not be rendered or written.
    auto renderOne = [&](int index) -> bool {
        CPDF_Dictionary* dict = doc->GetPage(index - 1);
        if (!dict)
            return false;
        CPDF_Page page(doc, dict);
        page.ParseContent();
        double w = page.GetPageWidth() * dpi / 72, h = page.GetPageHeight() * dpi / 72;
        // Partial pixels at the right and bottom edges are kept, as other renderers do.
        int width = int(std::ceil(w - 1e-3)), height = int(std::ceil(h - 1e-3));
        if (width < 1)
            width = 1;
        if (height < 1)
            height = 1;
        if (width > kMaxSide || height > kMaxSide) {
            fprintf(stderr, "pdfprobe: page %d is too large to render at this resolution\n", index);
            return false;
        }
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull())
            return false;
        image.fill(Qt::white);
        CPDF_RenderContext context(&page, docData);
        if (qtDevice) {
            QPainter painter(&image);
            CFX_RenderDevice device;
            device.SetDeviceDriver(std::make_unique<ProbePainterDriver>(&painter, width, height));
            RenderPage(context, page, device, width, height, std::max(w, 1.0), std::max(h, 1.0));
        } else {
            CFX_DIBitmap bitmap;
            bitmap.Create(width, height, FXDIB_Rgb32, image.bits(), image.bytesPerLine());
            CFX_FxgeDevice device;
            if (!device.Attach(&bitmap))
                return false;
            RenderPage(context, page, device, width, height, std::max(w, 1.0), std::max(h, 1.0));
        }
        std::string out = outDir + "/" + base + "-" + std::to_string(index) + ".png";
        // The fastest compression level: pages of photographs otherwise spend most of their
        // time compressing, for files only a little smaller.
        if (!image.save(QString::fromStdString(out), "PNG", kPngQuality)) {
            fprintf(stderr, "pdfprobe: cannot write %s\n", out.c_str());
            return false;
        }
        return true;
    };
    const int failures = PdfProbeRunPages(first, last, jobs, renderOne);
    FPDF_CloseDocument(handle);
    return failures ? 1 : 0;
}
