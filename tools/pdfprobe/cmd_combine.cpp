// pdfprobe combine OUT IN[:RANGE] IN2[:RANGE] ... [--no-bookmarks]: runs the file appender as the
// combine dialog does: PDF, image and TIFF inputs in order, one bookmark per file with the file's
// own bookmarks beneath it. Exits 1 when the output could not be written.
#include <QApplication>
#include <QString>

#include <cstdio>

#include "convert/tiff/tifftopdf.h"
#include "pages/combine/fileappender.h"
#include "tools/pdfprobe/exportdocument.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_combine(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    const bool bookmarks = !PdfProbeTakeSwitch(args, "--no-bookmarks");
    if (args.size() < 2)
        return PdfProbeUsage("pdfprobe combine OUT IN[:RANGE] IN2[:RANGE] ... [--no-bookmarks]");
    auto app = PdfProbeStartWidgets();
    FileAppender::SetTiffConverter(
        [](const QString& pdf, const QString& tiff) { return ConvertTiffToPdf(pdf, tiff); });
    FileAppender::SetTiffPageCounter([](const QString& tiff) { return CountTiffPages(tiff); });
    FileAppender appender;
    const QString out = QString::fromStdString(args[0]);
    if (!appender.Begin(out)) {
        fprintf(stderr, "Save failed: cannot write %s\n", args[0].c_str());
        return 1;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        QString path = QString::fromStdString(args[i]);
        QString range;
        const int colon = path.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !path.mid(colon + 1).contains(QLatin1Char('/'))) {
            range = path.mid(colon + 1);
            path = path.left(colon);
        }
        int count = -1;
        if (!range.isEmpty()) {
            count = 0;
            for (const QString& part : range.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QStringList ends = part.split(QLatin1Char('-'));
                count += ends.size() == 2 ? ends[1].toInt() - ends[0].toInt() + 1 : 1;
            }
        } else if (FileAppender::InputKind(path) == 1) {
            const int pages = FileAppender::CountTiffPages(path);
            range = pages == 1 ? QStringLiteral("1") : QStringLiteral("1-") + QString::number(pages);
            count = pages;
        }
        const int added = appender.AppendFile(path, range, count, bookmarks, bookmarks);
        printf("%s: %d page(s)\n", qPrintable(path), added);
    }
    if (!appender.Save()) {
        if (!appender.GuardFailure().isEmpty())
            fprintf(stderr, "Save failed: %s: %s\n", args[0].c_str(), appender.GuardFailure().toUtf8().constData());
        else
            fprintf(stderr, "Save failed: cannot write %s\n", args[0].c_str());
        return 1;
    }
    printf("Saved %s (%d pages)\n", args[0].c_str(), appender.PageCount());
    return 0;
}
