/*
 * Runs each decoration dialog as a blocking call and hands its result back through reference
 * parameters. The Ask methods share one pattern: build the dialog on the stack, run it, and copy
 * the values out only when it was accepted. After a cancel they return false and leave the
 * caller's variables as they were. RunManage instead stays open while operations are performed,
 * and InstallDecorationDialogs registers the one shared runner with the tabs.
 */
#include "pages/decoration_dialogs/decorationdialogs.h"

#include "pages/decoration_dialogs/headerandfooterdlg.h"
#include "pages/decoration_dialogs/headerfooterbatchjob.h"
#include "pages/decoration_dialogs/managedecorationsdialogs.h"
#include "pages/decoration_dialogs/watermarkdlg.h"
#include "tabs/qtabpage.h"

bool ProgramDecorationDialogs::AskHeaderFooter(QWidget* parent, QPDFDocument* document, bool batch,
                                               const HeaderFooterEntry* entry, headers_and_footers& definition,
                                               QList<int>& pages) {
    HeaderAndFooterDlg dialog(parent, document, batch, entry);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    definition = dialog.GetHeadersAndFooters();
    // In batch mode no page list is taken from the dialog, and the caller's pages stay unchanged.
    if (!batch)
        pages = dialog.GetPages();
    return true;
}

bool ProgramDecorationDialogs::AskWatermark(QWidget* parent, QPDFDocument* document, WatermarkOptions& options,
                                            QList<int>& pages) {
    WatermarkDlg dialog(parent, document);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options = dialog.GetOptions();
    pages = dialog.GetPages();
    return true;
}

bool ProgramDecorationDialogs::AskBackground(QWidget* parent, QPDFDocument* document, BackgroundOptions& options,
                                             QList<int>& pages) {
    BackgroundDlg dialog(parent, document);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options = dialog.GetOptions();
    pages = dialog.GetPages();
    return true;
}

bool ProgramDecorationDialogs::AskDeletePages(QWidget* parent, int kind, int currentPage, int pageCount,
                                              QList<int>& pages) {
    DeleteHeaderAndFooterDialog dialog(kind, currentPage, pageCount, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetPages(pages);
    return true;
}

void ProgramDecorationDialogs::RunManage(QWidget* parent, int pageCount, std::shared_ptr<HeaderFooterEntries> entries,
                                         const EntryOperation& perform) {
    ManageHeaderAndFooterDialog dialog(parent, pageCount);
    // Each operation is performed while the dialog is still open, and the table is then refilled
    // from the list perform returns. Capturing by reference works because exec blocks here, so
    // dialog and perform both outlive every call of the handler.
    QObject::connect(&dialog, &ManageHeaderAndFooterDialog::performOperationSignal, &dialog,
                     [&dialog, &perform](int operation, const HeaderFooterEntry& entry) {
                         std::shared_ptr<HeaderFooterEntries> now = perform(operation, entry);
                         dialog.ClearTable();
                         dialog.SetEntries(now, false);
                     });
    dialog.SetEntries(entries, false);
    dialog.exec();
}

void ProgramDecorationDialogs::RunHeaderFooterBatch(QDocTab* tabs) {
    // Constructing the job is all that is done here; it is destroyed again when this method
    // returns.
    HeaderFooterBatchJob job(tabs);
}

void InstallDecorationDialogs() {
    // Static because the tabs keep using the pointer after this function returns; calling it again
    // registers the same object.
    static ProgramDecorationDialogs dialogs;
    QTabPage::SetDecorationDialogRunner(&dialogs);
}
