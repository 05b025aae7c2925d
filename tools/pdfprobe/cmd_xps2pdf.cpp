// pdfprobe xps2pdf IN.xps OUT.pdf [--skip-bad-pages]: converts an XPS or OpenXPS package to a PDF
// file the way opening an XPS file in the program does. A page that cannot be read is named with
// the reason; it makes the command fail (exit 1, OUT untouched) unless --skip-bad-pages is given.
#include <QString>
#include <cstdio>

#include "convert/xps/xpsconvert.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_xps2pdf(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    const bool skip = PdfProbeTakeSwitch(args, "--skip-bad-pages");
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe xps2pdf IN.xps OUT.pdf [--skip-bad-pages]");
    std::vector<XpsBadPage> bad;
    const int result = ConvertXpsToPdfNamingBadPages(QString::fromStdString(args[0]),
                                                     QString::fromStdString(args[1]), skip, &bad);
    for (const XpsBadPage& page : bad)
        fprintf(stderr, "Page %d cannot be read: %s\n", page.page, page.reason.toLocal8Bit().constData());
    if (result != kXpsConverted) {
        fprintf(stderr, "%s (%d)\n", XpsConvertMessage(result).toLocal8Bit().constData(), result);
        return 1;
    }
    printf("Converted %s into %s\n", args[0].c_str(), args[1].c_str());
    if (!bad.empty())
        printf("Skipped %d %s that cannot be read\n", int(bad.size()), bad.size() == 1 ? "page" : "pages");
    return 0;
}
