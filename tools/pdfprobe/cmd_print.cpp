// pdfprobe print IN OUT.pdf [--preset NAME] [--mode size|poster|multiple] [--pages RANGE]
// [--per-sheet N] [--paper A4|Letter|...] [--printer NAME]: prints through the same printing
// modes as the print dialog's Print, to a PDF file (or, with --printer, to that queue); exits 1
// with the reason when the job fails. The pages are the document model's, drawn without a view;
// the printer is Qt's, which needs the GUI application only.
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>

#include <cmath>
#include <cstdio>

#include "app/settings/globalsettings.h"
#include "app/util/pagerange.h"
#include "model/documentmodel.h"
#include "model/engineprintpages.h"
#include "print/printdialog.h"
#include "print/printingmode.h"
#include "tools/pdfprobe/modeldocument.h"
#include "tools/pdfprobe/pdfprobe.h"

// Turns the command line into a printer preset and a print job, then runs one printing mode over
// the document's pages. The preset starts from defaults or a stored one, and the mode, pages per
// sheet and paper options are laid over it in that order. The finished preset builds the printing
// mode, whose printer is then aimed at a queue or a PDF file before the job is configured and
// printed. Arguments that fail a check end the run before anything is printed.
int PdfProbe_print(const PdfProbeArgs& given) {
    PdfProbeArgs args = given;
    std::string presetName, mode, range, perSheet, paper, printerName;
    const bool hasPreset = PdfProbeTakeOption(args, "--preset", &presetName);
    PdfProbeTakeOption(args, "--mode", &mode);
    const bool hasRange = PdfProbeTakeOption(args, "--pages", &range);
    PdfProbeTakeOption(args, "--per-sheet", &perSheet);
    const bool hasPaper = PdfProbeTakeOption(args, "--paper", &paper);
    const bool toPrinter = PdfProbeTakeOption(args, "--printer", &printerName);
    // Taking an option removes it from args, so only the file names are left here: IN and OUT, or
    // IN alone when a queue replaces the output file.
    if (args.size() != (toPrinter ? 1u : 2u))
        return PdfProbeUsage("pdfprobe print IN OUT.pdf [--preset NAME] [--mode size|poster|multiple] [--pages RANGE] "
                             "[--per-sheet N] [--paper A4|Letter|...] [--printer NAME]");
    // Qt's printer needs a living application object. Declared first, it is destroyed after the
    // model, pages and printing mode below.
    auto app = PdfProbeStartGui();
    DocumentModel model;
    if (!PdfProbeOpenModel(model, args[0]))
        return 1;
    EnginePrintPages document(model);
    PrinterPreset preset;
    if (hasPreset) {
        bool found = false;
        for (const PrinterPreset& p : PrintDialog::LoadPresetList()) {
            // The name must match exactly, including case, and the first preset that has it wins.
            if (p.Name == QString::fromStdString(presetName)) {
                preset = p;
                found = true;
                break;
            }
        }
        if (!found) {
            fprintf(stderr, "No print preset is named %s\n", presetName.c_str());
            return 1;
        }
    }
    if (!mode.empty())
        preset.Printmode = QString::fromStdString(mode);
    if (!perSheet.empty()) {
        bool number = false;
        const int n = QString::fromStdString(perSheet).toInt(&number);
        // Text that is not a whole number, or one too large for an int, leaves number false and is
        // refused along with 0 and negatives.
        if (!number || n < 1) {
            fprintf(stderr, "--per-sheet takes a number of pages of 1 or more, not %s\n", perSheet.c_str());
            return 1;
        }
        // Pages a sheet only mean something when several pages go on a sheet: that mode is
        // implied, and another one asked for at the same time is refused.
        if (!mode.empty() && mode != "multiple") {
            fprintf(stderr, "--per-sheet prints several pages a sheet, which --mode %s does not\n", mode.c_str());
            return 1;
        }
        preset.Printmode = QStringLiteral("multiple");
        // The grid is as near square as fits n pages: columns are the square root rounded up, rows
        // are n divided by columns, rounded up. For n = 5 that is 3 columns and (5 + 2) / 3 = 2
        // rows, leaving one cell empty.
        const int x = qMax(1, int(std::ceil(std::sqrt(double(n)))));
        preset.MultipleX = x;
        preset.MultipleY = qMax(1, (n + x - 1) / x);
    }
    if (hasPaper) {
        bool known = false;
        for (int id = 0; id < int(QPageSize::LastPageSize) && !known; ++id) {
            // Case is ignored, so "a4" finds A4, whose size is stored as 210 x 297 mm.
            if (QPageSize::key(QPageSize::PageSizeId(id)).compare(QString::fromStdString(paper), Qt::CaseInsensitive) == 0) {
                preset.PageSizeMM = QPageSize::size(QPageSize::PageSizeId(id), QPageSize::Millimeter);
                known = true;
            }
        }
        if (!known) {
            fprintf(stderr, "Unknown paper %s\n", paper.c_str());
            return 1;
        }
    }
    PrintJob job;
    if (hasRange) {
        bool ok = false;
        // The job counts pages from 0, so page 1 is stored as 0. The ok flag is read only after
        // the loop; on failure the pages gathered so far are dropped with the job.
        for (int page : ParsePageRange(QString::fromStdString(range), &ok, document.PageCount()))
            job.pages << page - 1;
        if (!ok) {
            fprintf(stderr, "The page range %s is not in the document (%d pages)\n", range.c_str(),
                    document.PageCount());
            return 1;
        }
    } else {
        for (int i = 0; i < document.PageCount(); ++i)
            job.pages << i;
    }
    job.documentName = QFileInfo(QString::fromStdString(args[0])).fileName();
    preset.PrinterName = toPrinter ? QString::fromStdString(printerName) : PrintToFileName();
    PrintingMode::SetQuietErrors(true);
    std::unique_ptr<PrintingMode> printing = CreatePrintingMode(preset, &document);
    if (toPrinter) {
        printing->GetPrinter()->setPrinterName(preset.PrinterName);
        // Qt keeps the previous printer when given a name it does not know, so reading the name
        // back is what reveals a missing queue.
        if (printing->GetPrinter()->printerName() != preset.PrinterName) {
            fprintf(stderr, "No printer is named %s\n", printerName.c_str());
            return 1;
        }
    } else {
        printing->GetPrinter()->setOutputFormat(QPrinter::PdfFormat);
        printing->GetPrinter()->setOutputFileName(QFileInfo(QString::fromStdString(args[1])).absoluteFilePath());
    }
    printing->Configure(job);
    if (!printing->Print()) {
        fprintf(stderr, "Printing failed: %s\n", printing->LastError().toLocal8Bit().constData());
        return 1;
    }
    printf("Printed %d page(s) of %s as %d sheet(s)\n", int(job.pages.size()), args[0].c_str(),
           printing->GetSheetCount());
    return 0;
}
