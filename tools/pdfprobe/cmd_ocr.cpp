// pdfprobe ocr IN OUT [--lang eng] [--pages RANGE] [--editable]: recognises the text of the
// pages' images through the program's own run (the same threads and word placement as the OCR
// dialog) and saves the result.
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

#include "app/fonts/sysfontlist.h"
#include "app/util/pagerange.h"
#include "app/util/tesseractdatapath.h"
#include "document/qpdfdocument.h"
#include "ocr/documentocrtarget.h"
#include "ocr/imageservices.h"
#include "ocr/ocrrun.h"
#include "ocr/tesseractengine.h"
#include "tools/pdfprobe/exportdocument.h"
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
    auto app = PdfProbeStartWidgets();
    InstallImageServices();
    const QStringList languages = QString::fromStdString(lang).split(QLatin1Char('+'), Qt::SkipEmptyParts);
    const QStringList installed = TesseractEngine::InstalledLanguages(TesseractDataPath());
    for (const QString& code : languages)
        if (!installed.contains(code)) {
            fprintf(stderr, "The language data for \"%s\" is not installed in %s\n", code.toLocal8Bit().constData(),
                    TesseractDataPath().toLocal8Bit().constData());
            return 1;
        }
    PdfProbeDocumentView view;
    if (!view.Open(args[0]))
        return 1;
    QPDFDocument* document = view.Document();
    // The recognised words are written in an installed font.
    QList<sys_font_list_t> fonts;
    ScanFontFolders(&fonts, QCoreApplication::applicationDirPath());
    SortFontList(&fonts);
    document->SetFontList(&fonts);
    OcrOptions options;
    options.languages = languages;
    options.editable = editable;
    options.deskew = deskew;
    if (hasRange) {
        bool ok = false;
        options.pages = ParsePageRange(QString::fromStdString(range), &ok, document->PageCount());
        if (!ok) {
            fprintf(stderr, "The page range %s is not in the document (%d pages)\n", range.c_str(),
                    document->PageCount());
            return 1;
        }
    } else {
        for (int i = 1; i <= document->PageCount(); ++i)
            options.pages << i;
    }
    document->AddDefaultFont();
    DocumentOcrTarget target(document, nullptr);
    int words = 0, images = 0;
    {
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
    }
    // Placements queued to the pages run before the save.
    QCoreApplication::processEvents();
    document->PrepareToSave(nullptr, nullptr);
    const QString out = QFileInfo(QString::fromStdString(args[1])).absoluteFilePath();
    if (!document->SaveFile(out, nullptr, false)) {
        if (!document->LastSaveError().isEmpty())
            fprintf(stderr, "Could not write %s: %s\n", out.toLocal8Bit().constData(),
                    document->LastSaveError().toUtf8().constData());
        else
            fprintf(stderr, "Could not write %s\n", out.toLocal8Bit().constData());
        return 1;
    }
    printf("%d words in %d page images\n", words, images);
    return 0;
}
