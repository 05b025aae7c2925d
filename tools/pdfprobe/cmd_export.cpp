// pdfprobe export IN OUT --format csv|xlsx|docx [--pages RANGE] [--mode N] [--separator S]
// [--other] [--fill]: runs the page export of the program's dialogs on the pages (all when no
// range is given; RANGE as "1-3,5", 1-based) and writes OUT (CSV: one file per table, named from
// OUT); exits 1 with the reason when nothing could be written.
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

#include "convert/tables/exportdocument.h"
#include "convert/tables/pageexports.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "pageview/enginepageexports.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

// "1-3,5" as 0-based pages; false on a part outside 1..count.
bool ParseRange(const std::string& text, int count, QList<int>& pages) {
    for (const QString& part : QString::fromStdString(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = true;
        const int a = ends[0].trimmed().toInt(&ok1);
        const int b = ends.size() > 1 ? ends[1].trimmed().toInt(&ok2) : a;
        if (!ok1 || !ok2 || ends.size() > 2 || a < 1 || b < a || b > count)
            return false;
        for (int p = a; p <= b; ++p)
            pages << p - 1;
    }
    return !pages.isEmpty();
}

}  // namespace

int PdfProbe_export(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    std::string format, range, mode, separator;
    PdfProbeTakeOption(args, "--format", &format);
    const bool hasRange = PdfProbeTakeOption(args, "--pages", &range);
    PdfProbeTakeOption(args, "--mode", &mode);
    const bool hasSeparator = PdfProbeTakeOption(args, "--separator", &separator);
    const bool other = PdfProbeTakeSwitch(args, "--other");
    const bool fill = PdfProbeTakeSwitch(args, "--fill");
    if (args.size() != 2 || (format != "csv" && format != "xlsx" && format != "docx"))
        return PdfProbeUsage(
            "pdfprobe export IN OUT --format csv|xlsx|docx [--pages RANGE] [--mode N] [--separator S] [--other] "
            "[--fill]");
    auto app = PdfProbeStartGui();
    ExportDocument::SetFileOpener([](const QString&) { return true; });
    ExportDocument::SetMessageShower([](const QString& text) { fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); });
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    const int count = model.EnginePages().Count();
    QList<int> pages;
    if (hasRange) {
        if (!ParseRange(range, count, pages)) {
            fprintf(stderr, "The page range %s is not in the document (%d pages)\n", range.c_str(), count);
            return 1;
        }
    } else {
        for (int i = 0; i < count; ++i)
            pages << i;
    }
    PageExportOptions options;
    if (hasSeparator)
        options.separator = QString::fromStdString(separator) == QLatin1String("tab") ? QStringLiteral("\t")
                                                                                      : QString::fromStdString(separator);
    options.worksheetMode = QString::fromStdString(mode).toInt();
    options.exportOtherContent = other;
    options.fillEmptyLines = fill;
    const PageExportFormat kind = format == "csv"    ? PageExportFormat::Csv
                                  : format == "xlsx" ? PageExportFormat::Excel
                                                     : PageExportFormat::Word;
    const QString out = QFileInfo(QString::fromStdString(args[1])).absoluteFilePath();
    // A failed write prints the program's message, with the file and the reason.
    QStringList written;
    EnginePageExports source(model.EnginePages());
    if (!ExportPages(kind, source, out, pages, options, &written))
        return 1;
    if (written.isEmpty()) {
        fprintf(stderr, "No ruled table was found on the pages: no file was written\n");
        return 1;
    }
    printf("Exported %d page(s) of %s to %s\n", int(pages.size()), args[0].c_str(),
           written.join(QStringLiteral(", ")).toLocal8Bit().constData());
    return 0;
}
