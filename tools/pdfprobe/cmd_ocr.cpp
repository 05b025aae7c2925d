// pdfprobe ocr IN OUT [--lang eng] [--pages RANGE] [--editable] [--deskew]: recognises the text
// of the pages' images through the program's own run (the same threads and word placement as
// the OCR dialog) on the document model's own pages, with the GUI application alone, and saves
// the result.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

#include "app/util/pagerange.h"
#include "app/util/tesseractdatapath.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "ocr/engineocrtarget.h"
#include "ocr/imageservices.h"
#include "ocr/ocrrun.h"
#include "ocr/tesseractengine.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_ocr(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    std::string lang = "eng", range;
    PdfProbeTakeOption(args, "--lang", &lang);
    const bool hasRange = PdfProbeTakeOption(args, "--pages", &range);
    const bool editable = PdfProbeTakeSwitch(args, "--editable");
    const bool deskew = PdfProbeTakeSwitch(args, "--deskew");
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe ocr IN OUT [--lang eng] [--pages RANGE] [--editable] [--deskew]");
    auto app = PdfProbeStartGui();
    InstallImageServices();
    const QStringList languages = QString::fromStdString(lang).split(QLatin1Char('+'), Qt::SkipEmptyParts);
    const QStringList installed = TesseractEngine::InstalledLanguages(TesseractDataPath());
    for (const QString& code : languages)
        if (!installed.contains(code)) {
            fprintf(stderr, "The language data for \"%s\" is not installed in %s\n", code.toLocal8Bit().constData(),
                    TesseractDataPath().toLocal8Bit().constData());
            return 1;
        }
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    // The recognised words are written in an installed font.
    model.SetFontList(PdfProbeInstalledFonts());
    const int count = model.EnginePages().Count();
    OcrOptions options;
    options.languages = languages;
    options.editable = editable;
    options.deskew = deskew;
    if (hasRange) {
        bool ok = false;
        options.pages = ParsePageRange(QString::fromStdString(range), &ok, count);
        if (!ok) {
            fprintf(stderr, "The page range %s is not in the document (%d pages)\n", range.c_str(), count);
            return 1;
        }
    } else {
        for (int i = 1; i <= count; ++i)
            options.pages << i;
    }
    model.AddDefaultFont();
    int words = 0, images = 0;
    {
        EngineOcrTarget target(model, nullptr);
        OcrRun run;
        if (!run.Init(&target, options)) {
            fprintf(stderr, "The recognition engine could not start with \"%s\"\n", lang.c_str());
            return 1;
        }
        QEventLoop loop;
        QObject::connect(&run, &OcrRun::finished, &loop, &QEventLoop::quit);
        run.Start();
        if (run.IsRunning())
            loop.exec();
        words = run.PlacedWords();
        images = run.RecognizedImages();
        // Placements queued to the pages run before the save.
        QCoreApplication::processEvents();
    }
    const QString out = QFileInfo(QString::fromStdString(args[1])).absoluteFilePath();
    if (!PdfProbeSaveModel(model, out.toStdString(), "Could not write"))
        return 1;
    printf("%d words in %d page images\n", words, images);
    return 0;
}
