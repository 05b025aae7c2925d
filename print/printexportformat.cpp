#include "print/printexportformat.h"

#include <QFileInfo>
#include <QObject>

#include "mainwindow/mainwindow.h"
#include "model/documentmodel.h"
#include "model/engineprintpages.h"
#include "model/exportformats.h"
#include "print/printcommands.h"
#include "print/printdialog.h"
#include "print/printingmode.h"

namespace PrintCommands {

namespace {

ExportResult PrintToFile(DocumentModel& model, const ExportRequest& request) {
    ExportResult result;
    PrinterPreset preset;
    const QString presetName = request.options.value(QStringLiteral("preset")).toString();
    if (!presetName.isEmpty()) {
        bool found = false;
        for (const PrinterPreset& p : PrintDialog::LoadPresetList()) {
            if (p.Name == presetName) {
                preset = p;
                found = true;
                break;
            }
        }
        if (!found) {
            result.error = QObject::tr("No print preset is named %1").arg(presetName);
            return result;
        }
    }
    const QString mode = request.options.value(QStringLiteral("mode")).toString();
    if (!mode.isEmpty())
        preset.Printmode = mode;
    preset.PrinterName = PrintToFileName();
    EnginePrintPages pages(model);
    PrintJob job;
    job.pages = request.pages;
    job.documentName = QFileInfo(model.FilePath()).fileName();
    PrintingMode::SetQuietErrors(true);
    std::unique_ptr<PrintingMode> printing = CreatePrintingMode(preset, &pages);
    printing->GetPrinter()->setOutputFormat(QPrinter::PdfFormat);
    printing->GetPrinter()->setOutputFileName(request.path);
    printing->Configure(job);
    // A PDF printed to a file is written beside its target and checked by the write guard before
    // it takes the target's place, so a print that reports success has written a readable file.
    if (!printing->Print()) {
        result.error = printing->LastError();
        return result;
    }
    result.ok = true;
    result.written << request.path;
    return result;
}

// The print dialog as File > Print opens it, with the pages selected in the thumbnails.
void PrintDialogOverTab(QWidget* tab) {
    auto* window = qobject_cast<MainWindow*>(tab ? tab->window() : nullptr);
    if (!window)
        return;
    const QList<int> pages = SelectedThumbnailPages(window);
    PrintDocument(window, pages.isEmpty() ? nullptr : &pages);
}

}  // namespace

void RegisterPrintExport() {
    // No entry of the Export menu: File > Print with "Print to File (PDF)" is its road in the
    // window.
    ExportFormats::Register(
        {QStringLiteral("print"),
         PrintToFileName(),
         {QStringLiteral("pdf")},
         QString(),
         {{QStringLiteral("--preset"), QStringLiteral("preset"), QStringLiteral("NAME")},
          {QStringLiteral("--mode"), QStringLiteral("mode"), QStringLiteral("size|poster|multiple")}},
         &PrintDialogOverTab,
         &PrintToFile});
}

}  // namespace PrintCommands
