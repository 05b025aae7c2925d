/*
 * Connects the window's scanning commands and the tabs to text recognition, and runs one
 * recognition from options dialog to progress window. InstallScanningCommands registers the entry
 * points; until it has run, neither the commands nor the tab runner set here are in place.
 * RecognizeDocumentText asks for options, settles the font, starts the engine and returns while
 * the progress window is still open, so the outcome is reported later from a signal handler.
 */
#include "ocr/ocrcommands.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include "app/log/logger.h"
#include "app/util/messagebox.h"
#include "model/documentfonts.h"
#include "document/qpdfdocument.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/scanningcommands.h"
#include "ocr/documentocrtarget.h"
#include "ocr/ocrdialogs.h"
#include "ocr/scancommands.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tabs/tabocrrunner.h"

namespace {

// Does nothing when the window has no document tab.
void RecognizeInWindow(MainWindow* window) {
    if (window->DocTab())
        window->DocTab()->OCR();
}

// The tab's recognition command: the options dialog, then the progress window.
class DialogOcrRunner : public TabOcrRunner {
public:
    QDialog* Start(QTabPage* tab, QPDFDocument* document, const QString& title) override {
        return RecognizeDocumentText(tab, document, title);
    }
};

}  // namespace

// Returns the open progress window, or nullptr when the options dialog was cancelled or the engine
// did not start; only the second case shows a message.
OCRExe* RecognizeDocumentText(QWidget* tab, QPDFDocument* document, const QString& fileName) {
    OcrOptions options;
    sys_font_list_t font;
    {
        OCRDialog dialog(tab, document->PageCount(), document->CurrentPage());
        dialog.LoadSettings(document->GetFonts() ? *document->GetFonts() : QList<sys_font_list_t>());
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        dialog.GetOptions(&options);
        font = dialog.GetFont();
    }
    // A null result, from an empty path or from AddInstalledFont itself, leads to the fallback
    // below.
    options.font = font.filePath.isEmpty() ? nullptr : document->AddInstalledFont(font);
    // The dialog's font without an embeddable file of its own (its "Helvetica" entry, a face with
    // CFF outlines): the closest installed face under the name the dialog shows.
    if (!options.font) {
        OcrFontRequest request;
        request.name = font.displayName.isEmpty() ? QStringLiteral("Helvetica") : font.displayName;
        request.bold = font.bold;
        request.italic = font.italic;
        options.font = document->GetOcrFont(request);
    }
    document->AddDefaultFont();
    auto* progress = new OCRExe(tab);
    // The font must be settled by now, as the target and the options both carry it.
    if (!progress->InitEngine(fileName, new DocumentOcrTarget(document, options.font), options)) {
        delete progress;
        ShowMessageBox(QObject::tr("Error init OCR Engine!"));
        return nullptr;
    }
    // The tab readies the document when the run is over; this writes the log line and says when
    // there was nothing to read.
    QObject::connect(progress, &OCRExe::OCRFinished, progress, [progress]() {
        OcrRun* run = progress->Run();
        const int images = run->RecognizedImages();
        const int words = run->PlacedWords();
        const bool cancelled = run->IsCancelled();
        Logger::Instance()->Log(QStringLiteral("OCRWorker"),
                                QStringLiteral("Recognition finished: %1 words in %2 page images%3")
                                    .arg(words)
                                    .arg(images)
                                    .arg(cancelled ? QStringLiteral(" (cancelled)") : QString()));
        // Only a full run without images gets the message; 0 words in 3 images is just logged.
        if (!cancelled && images == 0)
            ShowMessageBox(QObject::tr("The selected pages hold no page images of at least 10 x 10 pixels, so "
                                       "there was no text to recognise."));
    });
    progress->setWindowModality(Qt::WindowModal);
    // Unlike exec, open returns at once, so the handler above has to be connected before it.
    progress->open();
    return progress;
}

void InstallScanningCommands() {
    ScanningCommands commands;
    commands.recognizeText = &RecognizeInWindow;
    commands.fromScanner = &ScanIntoWindow;
    commands.optimizeScanned = &OptimizeScannedInWindow;
    commands.makeLookScanned = &MakeLookScannedInWindow;
    SetScanningCommands(commands);
    // Static because QTabPage is given only its address, which has to outlive this call. It holds
    // no state, so one object can serve every tab.
    static DialogOcrRunner tabRunner;
    QTabPage::SetOcrRunner(&tabRunner);
}
