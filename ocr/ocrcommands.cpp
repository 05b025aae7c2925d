#include "ocr/ocrcommands.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include "app/log/logger.h"
#include "app/util/messagebox.h"
#include "document/qpdfdocument.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/scanningcommands.h"
#include "ocr/documentocrtarget.h"
#include "ocr/ocrdialogs.h"
#include "ocr/scancommands.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

QString DocumentName(QPDFDocument* document) {
    if (document->IsDisplayDocTitle() && !document->GetTitle().isEmpty())
        return document->GetTitle();
    return QFileInfo(document->GetFilePath()).fileName();
}

void RecognizeInWindow(MainWindow* window) {
    QPDFDocument* document = window->CurrentDocument();
    QTabPage* tab = window->DocTab() ? window->DocTab()->CurrentPage() : nullptr;
    if (!document || !tab)
        return;
    RecognizeDocumentText(tab, document, DocumentName(document));
}

}  // namespace

void RecognizeDocumentText(QWidget* tab, QPDFDocument* document, const QString& fileName) {
    OcrOptions options;
    sys_font_list_t font;
    {
        OCRDialog dialog(tab, document->PageCount(), document->CurrentPage());
        dialog.LoadSettings(document->GetFonts() ? *document->GetFonts() : QList<sys_font_list_t>());
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.GetOptions(&options);
        font = dialog.GetFont();
    }
    options.font = font.filePath.isEmpty() ? nullptr : document->AddInstalledFont(font);
    document->AddDefaultFont();
    auto* progress = new OCRExe(tab);
    if (!progress->InitEngine(fileName, new DocumentOcrTarget(document, options.font), options)) {
        delete progress;
        ShowMessageBox(QObject::tr("Error init OCR Engine!"));
        return;
    }
    QPointer<QPDFDocument> guard(document);
    QObject::connect(progress, &OCRExe::OCRFinished, progress, [progress, guard]() {
        OcrRun* run = progress->Run();
        const int images = run->RecognizedImages();
        const int words = run->PlacedWords();
        const bool cancelled = run->IsCancelled();
        if (guard) {
            guard->PrepareToSave(nullptr, nullptr);
            guard->SetEditMode(guard->GetEditMode());
            emit guard->changeShapes();
        }
        Logger::Instance()->Log(QStringLiteral("OCRWorker"),
                                QStringLiteral("Recognition finished: %1 words in %2 page images%3")
                                    .arg(words)
                                    .arg(images)
                                    .arg(cancelled ? QStringLiteral(" (cancelled)") : QString()));
        progress->deleteLater();
        if (!cancelled && images == 0)
            ShowMessageBox(QObject::tr("The selected pages hold no page images of at least 10 x 10 pixels, so "
                                       "there was no text to recognise."));
    });
    progress->setWindowModality(Qt::WindowModal);
    progress->open();
}

void InstallScanningCommands() {
    ScanningCommands commands;
    commands.recognizeText = &RecognizeInWindow;
    commands.fromScanner = &ScanIntoWindow;
    commands.optimizeScanned = &OptimizeScannedInWindow;
    commands.makeLookScanned = &MakeLookScannedInWindow;
    SetScanningCommands(commands);
}
