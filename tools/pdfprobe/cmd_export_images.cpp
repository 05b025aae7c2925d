// pdfprobe export-images IN DIR --format png|jpeg|tiff --dpi D [--pages RANGE] [--multipage]:
// runs the road of File > Export > Pages to Images: the pages rendered with their comments and
// written as DIR/<name>_N.<suffix> (one page: DIR/<name>.<suffix>). Exits 1 when DIR cannot be
// written.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>

#include "app/settings/globalsettings.h"
#include "app/util/pagerange.h"
#include "convert/tiff/bmptotiff.h"
#include "convert/tiff/multipagetiff.h"
#include "document/qpdfdocument.h"
#include "pages/exportbasedialog.h"
#include "tools/pdfprobe/exportdocument.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_export_images(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    std::string format = "png", dpiText = "150", range;
    PdfProbeTakeOption(args, "--format", &format);
    PdfProbeTakeOption(args, "--dpi", &dpiText);
    PdfProbeTakeOption(args, "--pages", &range);
    const bool multipage = PdfProbeTakeSwitch(args, "--multipage");
    const double dpi = atof(dpiText.c_str());
    const QString suffix = format == "jpeg" || format == "jpg" ? "jpg" : format == "tiff" || format == "tif" ? "tif"
                           : format == "bmp"                       ? "bmp"
                                                                   : "png";
    if (args.size() != 2 || dpi < 1 || dpi > 1200)
        return PdfProbeUsage("pdfprobe export-images IN DIR --format png|jpeg|tiff --dpi D [--pages RANGE] [--multipage]");
    auto app = PdfProbeStartWidgets();
    QPDFDocument::SetTiffWriter({ConvertBmpToTiff, OpenMultipageTiff, AppendTiffToMultipage, CloseMultipageTiff});
    PdfProbeDocumentView view;
    if (!view.Open(args[0]))
        return 1;
    QPDFDocument* document = view.Document();
    bool ok = true;
    QList<int> pages;
    if (range.empty()) {
        for (int i = 0; i < document->PageCount(); ++i)
            pages << i;
    } else {
        for (int n : ParsePageRange(QString::fromStdString(range), &ok, document->PageCount()))
            pages << n - 1;
    }
    if (!ok || pages.isEmpty()) {
        fprintf(stderr, "No pages selected.\n");
        return 1;
    }
    const QString folder = QString::fromStdString(args[1]);
    QDir().mkpath(folder);
    const QString base = folder + QLatin1Char('/') + QFileInfo(QString::fromStdString(args[0])).completeBaseName();
    if (!ExportBaseDialog::CanWrite(base + QStringLiteral(".probe"))) {
        fprintf(stderr, "Save failed: cannot write in %s\n", args[1].c_str());
        return 1;
    }
    GlobalSettings* settings = GlobalSettings::Instance();
    settings->SetValue(QStringLiteral("export_image_image_format"), suffix);
    settings->SetValue(QStringLiteral("export_image_multipage"), multipage);
    settings->SetValue(QStringLiteral("export_image_transparent"), false);
    document->ExportToImages(pages, base, int(dpi), true);
    printf("Exported %d page(s) to %s\n", int(pages.size()), args[1].c_str());
    return 0;
}
