// pdfprobe combine OUT IN[:RANGE] IN2[:RANGE] ... [--no-bookmarks]: runs the file appender as the
// combine dialog does: PDF, image and TIFF inputs in order, one bookmark per file with the file's
// own bookmarks beneath it. Exits 1 with the reason, writing nothing, when an input is missing, does
// not open or lacks a page its range names, and when the output could not be written. Runs with
// the GUI application alone (images are decoded and fonts embedded through it).
#include <QGuiApplication>
#include <QString>

#include <cstdio>

#include "convert/tiff/tifftopdf.h"
#include "model/fileappender.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_combine(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    const bool bookmarks = !PdfProbeTakeSwitch(args, "--no-bookmarks");
    if (args.size() < 2)
        return PdfProbeUsage("pdfprobe combine OUT IN[:RANGE] IN2[:RANGE] ... [--no-bookmarks]");
    auto app = PdfProbeStartGui();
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
        if (added <= 0) {
            fprintf(stderr, "%s\nNothing was written.\n", qPrintable(appender.LastError()));
            return 1;
        }
        printf("%s: %d page(s)\n", qPrintable(path), added);
    }
    if (!appender.Save()) {
        const QString reason = appender.LastError();
        fprintf(stderr, "%s\n", reason.isEmpty() ? qPrintable(QStringLiteral("Save failed: cannot write ") + out)
                                                  : qPrintable(reason));
        return 1;
    }
    printf("Saved %s (%d pages)\n", args[0].c_str(), appender.PageCount());
    return 0;
}
