/*
 * Runs the window's print, system print and e-mail commands on its current document and registers
 * them with the action registry. Each printing route builds a PrintJob of 0-based pages and gives
 * it to a PrintingMode, which does the printing. The routes differ in where the settings come
 * from: PrintDialog, a stored preset, or the desktop's dialog laid over the record of the last
 * print. Without a current document a command does nothing. Once a print is through, the window's
 * tab gets its interaction state reset.
 */
#include "print/printcommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "panels/qthumbnailslist.h"
#include "platform/system/openfiles.h"
#include "print/printdialog.h"
#include "print/printingmode.h"
#include "print/qemail.h"
#include "tabs/qdoctab.h"

namespace PrintCommands {

// The search stops at the first visible thumbnail list, so hidden lists add nothing. With no
// visible list the result is empty, which Install turns into a null page list.
QList<int> SelectedThumbnailPages(MainWindow* window) {
    QList<int> pages;
    for (QThumbnailsList* list : window->findChildren<QThumbnailsList*>()) {
        if (list->isVisible()) {
            list->SelectedPages(pages);
            break;
        }
    }
    if (pages.size() == 1)
        pages.clear();
    return pages;
}

namespace {

void ResetTabs(MainWindow* window) {
    if (window->DocTab())
        window->DocTab()->ResetInteractionState();
}

}  // namespace

QString JobName(MainWindow* window) {
    return window->windowTitle();
}

// Pages are 0-based, so an odd index is an even page number on paper. Pages {0, 1, 2, 3, 4} give
// firstPass {3, 1}, because each odd one is put in front, and secondPass {0, 2, 4}.
void SplitManualDuplex(const QList<int>& pages, QList<int>& firstPass, QList<int>& secondPass) {
    firstPass.clear();
    secondPass.clear();
    for (int page : pages) {
        if (page % 2 == 1)
            firstPass.prepend(page);
        else
            secondPass.append(page);
    }
}

QList<int> PagesOfRanges(const QList<QPair<int, int>>& ranges, int pageCount) {
    QList<int> pages;
    for (const auto& range : ranges) {
        // Ends are ordered first and then clamped to the document: the range (9, 3) in a document
        // of 5 pages becomes 3 to 5 and yields {2, 3, 4}. A range wholly past the end has from
        // above to and adds nothing.
        const int from = qMax(1, qMin(range.first, range.second));
        const int to = qMin(pageCount, qMax(range.first, range.second));
        for (int p = from; p <= to; ++p)
            if (!pages.contains(p - 1))
                pages.append(p - 1);
    }
    return pages;
}

void PrintDocument(MainWindow* window, const QList<int>* pages) {
    QPDFDocument* document = window->CurrentDocument();
    if (!document)
        return;
    {
        // The inner scope destroys the dialog before the shortcuts are rebuilt below; its
        // destructor is what writes the preset list to the store. The mode belongs to the dialog
        // too, so printing has to happen inside this scope.
        PrintDialog dialog(window, document, pages);
        if (dialog.exec() == QDialog::Accepted && dialog.Mode()) {
            PrintJob job = dialog.GetPrintJob();
            job.documentName = JobName(window);
            PrintingMode* mode = dialog.Mode();
            if (!job.manualDuplex) {
                // The dialog configured the mode with a job that had no name; this one replaces
                // it.
                mode->SetJob(job);
                mode->Print();
            } else {
                QList<int> first, second;
                SplitManualDuplex(job.pages, first, second);
                PrintJob pass = job;
                pass.pages = first;
                mode->SetJob(pass);
                // A job without odd indexes, such as page 0 alone, has an empty first pass, which
                // is not sent to the printer.
                if (!first.isEmpty())
                    mode->Print();
                // Cancel here drops the second pass; the first is already printed.
                if (PrintDialog::AskForSecondSide(&dialog)) {
                    pass.pages = second;
                    mode->SetJob(pass);
                    mode->Print();
                }
            }
        }
    }
    // Presets saved in the dialog get their actions and shortcuts.
    window->ApplyKeyboardShortcuts(false);
    ResetTabs(window);
}

void QuickPrint(MainWindow* window, const PrinterPreset& preset) {
    QPDFDocument* document = window->CurrentDocument();
    if (!document)
        return;
    PrintJob job;
    // A preset for the current view prints the whole current page here.
    if (preset.CurrentPage || preset.CurrentView) {
        job.pages = {document->CurrentPage()};
    } else {
        for (int i = 0; i < document->PageCount(); ++i)
            job.pages.append(i);
    }
    job.documentName = JobName(window);
    // No printer is passed in, so the mode's own printer is the one set up below.
    std::unique_ptr<PrintingMode> mode = CreatePrintingMode(preset, document);
    if (preset.PrinterName == PrintToFileName() || preset.PrinterName.isEmpty()) {
        // A preset made for a file asks where this print goes.
        mode->GetPrinter()->setOutputFormat(QPrinter::PdfFormat);
        const QString file = QFileDialog::getSaveFileName(window, PrintToFileName(), QString(),
                                                          QCoreApplication::translate("PrintDialog", "PDF files (*.pdf)"));
        if (file.isEmpty())
            return;
        const QString refusal = OpenFiles::RefusalText(file);
        if (!refusal.isEmpty()) {
            QMessageBox::warning(window, PrintToFileName(), refusal);
            return;
        }
        mode->GetPrinter()->setOutputFileName(file);
    }
    // The output file is set before the preset and the job reach the mode, and printing comes
    // last.
    mode->SetPreset(preset);
    mode->Configure(job);
    mode->Print();
    ResetTabs(window);
}

bool PrintWithPreset(MainWindow* window, const QString& name) {
    GlobalSettings* s = GlobalSettings::Instance();
    // This key lies beside the array elements and is kept when the dialog rewrites the array. It
    // is set even when no preset of that name is found.
    s->SetValue(QStringLiteral("PrintDialog/DefaultName"), name);
    bool found = false;
    PrinterPreset preset;
    const int size = s->BeginReadArray(QStringLiteral("PrintDialog"));
    for (int i = 0; i < size && !found; ++i) {
        s->SetArrayIndex(i);
        if (s->Value(QStringLiteral("Name")).toString() == name) {
            preset = ReadPrintPreset(s);
            found = true;
        }
    }
    // The array is closed before printing starts, so later settings access does not happen inside
    // it.
    s->EndArray();
    if (found)
        QuickPrint(window, preset);
    return found;
}

void SystemPrint(MainWindow* window) {
    QPDFDocument* document = window->CurrentDocument();
    if (!document)
        return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), window);
    // The upper limit stays at least 1, so a document without pages still gives a valid range.
    dialog.setMinMax(1, qMax(1, document->PageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted) {
        ResetTabs(window);
        return;
    }
    // A file name matters just for PDF output; for a real printer the refusal stays empty and
    // printing goes on.
    const QString refusal = printer->outputFormat() == QPrinter::PdfFormat
                                ? OpenFiles::RefusalText(printer->outputFileName())
                                : QString();
    if (!refusal.isEmpty()) {
        QMessageBox::warning(window, PrintToFileName(), refusal);
        ResetTabs(window);
        return;
    }
    PrintJob job;
    if (dialog.printRange() == QAbstractPrintDialog::CurrentPage) {
        job.pages = {document->CurrentPage()};
    } else if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        job.pages = PagesOfRanges({{dialog.fromPage(), dialog.toPage()}}, document->PageCount());
    } else {
        for (int i = 0; i < document->PageCount(); ++i)
            job.pages.append(i);
    }
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup(QStringLiteral("PrintDefault"));
    // The base is the record PrintDialog stored at its last print; the printer's values and the
    // fixed choices below are written over it.
    PrinterPreset preset = ReadPrintPreset(s);
    s->EndGroup();
    ReadPrinterIntoPreset(preset, *printer, true);
    preset.Resolution = printer->resolution();
    preset.PageSizeMM = printer->pageLayout().pageSize().size(QPageSize::Millimeter);
    // 1 is the index of "Document and Annotations" in the print dialog's list.
    preset.PrintWhat = 1;
    preset.Print_as_Image = false;
    preset.Print_Laser_Engraving = true;
    preset.Print_Subset_Pages = false;
    job.documentName = JobName(window);
    // The mode prints on the printer the dialog set up, with its copies and paper.
    std::unique_ptr<PrintingMode> mode = CreatePrintingMode(preset, document, printer);
    mode->SetPreset(preset);
    mode->Configure(job);
    mode->Print();
    ResetTabs(window);
}

void EmailDocument(MainWindow* window) {
    QPDFDocument* document = window->CurrentDocument();
    if (!document)
        return;
    // The message carries the file as it is on disk: a changed document is saved first.
    if (document->IsModifiedFlag() || document->GetFilePath().isEmpty()) {
        ActionRegistry::Action(window, WindowAction::actionSave)->trigger();
        // If the document is still changed or still has no path, the save did not go through and
        // nothing is sent.
        if (document->IsModifiedFlag() || document->GetFilePath().isEmpty())
            return;
    }
    QEmail mail;
    // A failure without an error text passes silently.
    if (!mail.SendDocument(document->GetFilePath()) && !mail.errorText.isEmpty())
        QMessageBox::warning(window, QCoreApplication::applicationName(), mail.errorText);
}

void Install(MainWindow* window) {
    // Printing needs pages and the print right; e-mail needs pages.
    const QList<ActionRow> rows = {
        {WindowAction::actionPrint,
         [](MainWindow* w) {
             // The list lives on this stack frame; the pointer stays valid because PrintDocument
             // returns after its dialog has closed.
             const QList<int> pages = SelectedThumbnailPages(w);
             PrintDocument(w, pages.isEmpty() ? nullptr : &pages);
         },
         &EnablingRules::Print},
        {WindowAction::actionSystemPrint, &SystemPrint, &EnablingRules::Print},
        {WindowAction::actionEmail, &EmailDocument, &EnablingRules::Pages},
    };
    ActionRegistry::Register(window, rows);
    MainWindow::SetPrintPresetHandler([](MainWindow* w, const QString& name) { PrintWithPreset(w, name); });
    // Documents' mail requests and mailto submissions go through the same e-mail road.
    SetMailSenderFactory([] { return std::make_unique<QEmail>(); });
}

}  // namespace PrintCommands
