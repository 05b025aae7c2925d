// pdfprobe xps2pdf IN.xps OUT.pdf: converts an XPS package to a PDF file the way opening an XPS
// file in the program does; exits 1 with the converter's message when it fails.
#include <QString>
#include <cstdio>

#include "convert/xps/xpsconvert.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_xps2pdf(const PdfProbeArgs& args) {
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe xps2pdf IN.xps OUT.pdf");
    const int result = ConvertXpsToPdf(QString::fromStdString(args[0]), QString::fromStdString(args[1]));
    if (result != kXpsConverted) {
        fprintf(stderr, "%s (%d)\n", XpsConvertMessage(result).toLocal8Bit().constData(), result);
        return 1;
    }
    printf("Converted %s into %s\n", args[0].c_str(), args[1].c_str());
    return 0;
}
