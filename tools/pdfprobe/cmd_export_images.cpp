// pdfprobe export-images IN DIR --format png|jpeg|tiff --dpi D [--pages RANGE] [--multipage]:
// runs the writer of File > Export > Pages to Images: the pages rendered with their comments and
// written as DIR/<name>_N.<suffix> (one page: DIR/<name>.<suffix>). Exits 1 when DIR cannot be
// written.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

#include "app/util/pagerange.h"
#include "convert/tiff/bmptotiff.h"
#include "convert/tiff/multipagetiff.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/exportformats.h"
#include "model/pageimageexport.h"
#include "pages/exportbasedialog.h"
#include "pages/pageexportformats.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

// Turns command-line options into an ExportRequest and runs the "images" entry of the export table
// on it. The model is opened before the page range is read, because the range is checked against
// the page count. The target folder is created and tested before the export starts, so a bad
// destination is reported before any page is rendered.
int PdfProbe_export_images(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    std::string format = "png", dpiText = "150", range;
    PdfProbeTakeOption(args, "--format", &format);
    PdfProbeTakeOption(args, "--dpi", &dpiText);
    PdfProbeTakeOption(args, "--pages", &range);
    const bool multipage = PdfProbeTakeSwitch(args, "--multipage");
    // Text that is not a number gives 0 here, which the range test below turns into a usage
    // message.
    const double dpi = atof(dpiText.c_str());
    // A format not recognised here falls back to png without an error.
    const QString suffix = format == "jpeg" || format == "jpg"   ? "jpg"
                           : format == "tiff" || format == "tif" ? "tif"
                           : format == "bmp"                     ? "bmp"
                                                                 : "png";
    if (args.size() != 2 || dpi < 1 || dpi > 1200)
        return PdfProbeUsage(
            "pdfprobe export-images IN DIR --format png|jpeg|tiff --dpi D [--pages RANGE] [--multipage]");
    auto app = PdfProbeStartGui();
    SetPageImageTiffWriter({ConvertBmpToTiff, OpenMultipageTiff, AppendTiffToMultipage, CloseMultipageTiff});
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    EnginePageSet& source = model.EnginePages();
    const int pageCount = source.Count();
    bool ok = true;
    QList<int> pages;
    if (range.empty()) {
        for (int i = 0; i < pageCount; ++i)
            pages << i;
    } else {
        // ParsePageRange counts from 1 and the request from 0, so page 3 is stored as 2.
        for (int n : ParsePageRange(QString::fromStdString(range), &ok, pageCount))
            pages << n - 1;
    }
    if (!ok || pages.isEmpty()) {
        fprintf(stderr, "No pages selected.\n");
        return 1;
    }
    const QString folder = QString::fromStdString(args[1]);
    QDir().mkpath(folder);
    // Only the last suffix is dropped: report.v2.pdf gives the base name report.v2.
    const QString base =
        folder + QLatin1Char('/') + QFileInfo(QString::fromStdString(args[0])).completeBaseName();
    // Tests a name beside the future output, since the final names depend on the page count and
    // the options.
    if (!ExportBaseDialog::CanWrite(base + QStringLiteral(".probe"))) {
        fprintf(stderr, "Save failed: cannot write in %s\n", args[1].c_str());
        return 1;
    }
    // The writer of the export table's Pages to Images.
    PageOrganisation::RegisterExports();
    ExportRequest request;
    request.pages = pages;
    request.path = base + QLatin1Char('.') + suffix;
    // The fraction is cut off, so 150.9 becomes 150; the earlier lower limit of 1 keeps the result
    // above zero.
    request.options = {{QStringLiteral("dpi"), int(dpi)}, {QStringLiteral("multipage"), multipage}};
    // The result of Find is used directly, so the registration above has to come first.
    const ExportResult result = ExportFormats::Find(QStringLiteral("images"))->write(model, request);
    if (!result.ok) {
        fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        return 1;
    }
    printf("Exported %d page(s) to %s\n", int(pages.size()), args[1].c_str());
    return 0;
}
