// pdfprobe export IN OUT --format ID [--pages RANGE] [options of the format] | --list: runs the
// writer of an entry of the export table (the formats of the window's File > Export menu and
// printing to a file) on the pages (all when no range is given; RANGE as "1-3,5", 1-based) and
// writes OUT (a format that writes several files names them from OUT); exits 1 with the reason
// when nothing could be written. --list prints one line per entry, tab-separated: its id, menu
// text, suffixes, the window action that starts it and its options.
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

#include "convert/tables/exportdocument.h"
#include "convert/tiff/bmptotiff.h"
#include "convert/tiff/multipagetiff.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/exportformats.h"
#include "model/pageimageexport.h"
#include "print/exportregistry.h"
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

QString OptionsHelp(const ExportFormat& format) {
    QStringList parts;
    for (const ExportOption& option : format.options)
        parts << QStringLiteral("[%1]").arg(
            option.value.isEmpty() ? option.flag : option.flag + QLatin1Char(' ') + option.value);
    return parts.join(QLatin1Char(' '));
}

QString Usage() {
    QStringList ids, options;
    for (const ExportFormat& format : ExportFormats::All()) {
        ids << format.id;
        options << QStringLiteral("%1: %2").arg(format.id, OptionsHelp(format));
    }
    return QStringLiteral(
               "pdfprobe export IN OUT --format %1 [--pages RANGE] [options of the format] | --list\n  ")
               .arg(ids.join(QLatin1Char('|'))) +
           options.join(QStringLiteral("\n  "));
}

}  // namespace

int PdfProbe_export(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    RegisterAllExports();
    if (PdfProbeTakeSwitch(args, "--list")) {
        for (const ExportFormat& format : ExportFormats::All())
            printf("%s\t%s\t%s\t%s\t%s\n", qPrintable(format.id), qPrintable(format.name),
                   qPrintable(format.suffixes.join(QLatin1Char(','))), qPrintable(format.action),
                   qPrintable(OptionsHelp(format)));
        return 0;
    }
    std::string formatId, range;
    PdfProbeTakeOption(args, "--format", &formatId);
    const bool hasRange = PdfProbeTakeOption(args, "--pages", &range);
    // The format's options first (another format may name one of them too), then every other
    // format's, so that one meant for another format is passed over.
    const ExportFormat* format = ExportFormats::Find(QString::fromStdString(formatId));
    QVariantMap options;
    auto take = [&args](const ExportOption& option, QVariant* value) {
        const std::string flag = option.flag.toStdString();
        std::string text;
        if (option.value.isEmpty() ? !PdfProbeTakeSwitch(args, flag.c_str())
                                   : !PdfProbeTakeOption(args, flag.c_str(), &text))
            return false;
        *value = option.value.isEmpty() ? QVariant(true) : QVariant(QString::fromStdString(text));
        return true;
    };
    QVariant value;
    if (format)
        for (const ExportOption& option : format->options)
            if (take(option, &value))
                options.insert(option.key, value);
    for (const ExportFormat& entry : ExportFormats::All())
        for (const ExportOption& option : entry.options)
            take(option, &value);
    if (args.size() != 2 || !format || !format->write)
        return PdfProbeUsage(Usage().toLocal8Bit().constData());
    auto app = PdfProbeStartGui();
    ExportDocument::SetFileOpener([](const QString&) { return true; });
    ExportDocument::SetMessageShower(
        [](const QString& text) { fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); });
    SetPageImageTiffWriter({ConvertBmpToTiff, OpenMultipageTiff, AppendTiffToMultipage, CloseMultipageTiff});
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    const int count = model.EnginePages().Count();
    ExportRequest request;
    if (hasRange) {
        if (!ParseRange(range, count, request.pages)) {
            fprintf(stderr, "The page range %s is not in the document (%d pages)\n", range.c_str(), count);
            return 1;
        }
    } else {
        for (int i = 0; i < count; ++i)
            request.pages << i;
    }
    request.path = QFileInfo(QString::fromStdString(args[1])).absoluteFilePath();
    request.options = options;
    // A failed write prints the program's message, with the file and the reason.
    const ExportResult result = format->write(model, request);
    if (!result.ok) {
        fprintf(stderr, "%s\n", result.error.toLocal8Bit().constData());
        return 1;
    }
    if (result.written.isEmpty()) {
        fprintf(stderr, "No ruled table was found on the pages: no file was written\n");
        return 1;
    }
    printf("Exported %d page(s) of %s to %s\n", int(request.pages.size()), args[0].c_str(),
           result.written.join(QStringLiteral(", ")).toLocal8Bit().constData());
    return 0;
}
