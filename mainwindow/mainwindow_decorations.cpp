// Document ▸ Header and Footer, Watermark and Background: adding, managing and deleting page
// decorations on the current tab.
#include "app/util/messagebox.h"
#include "mainwindow/mainwindow.h"
#include "tabs/qdoctab.h"

// Runs the menu commands for page decorations. Each add or manage handler hands its job to the tab
// widget, then calls m_doc_Tab_currentChanged with the current index, so the window goes through
// its tab-change handling although the tab stays the same. The three delete handlers share one
// helper and differ only in the kind number and the two messages they pass: 1 for headers and
// footers, 2 for watermarks, 3 for backgrounds.
void MainWindow::on_actionAddHeader_triggered() {
    m_docTab->AddHeader();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionAddHeaderToMultiple_triggered() {
    m_docTab->AddHeaderToMultiple();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionManageHeaderAndFooter_triggered() {
    m_docTab->ManageHeaderAndFooter();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionAddWatermark_triggered() {
    m_docTab->AddWatermark();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionAddBackground_triggered() {
    m_docTab->AddBackground();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

// Headers and footers (kind 1) also take the Bates number boxes (kind 6).
void MainWindow::DeleteDecorationsOfKind(int kind, const QString& notOnPages, const QString& notInDocument) {
    if (!m_docTab->CurrentPage())
        return;
    // A document that holds only kind 6 still passes this check for kind 1; for kinds 2 and 3 the
    // second search is not made.
    const bool present = m_docTab->HasPageDecorations(kind) || (kind == 1 && m_docTab->HasPageDecorations(6));
    if (!present) {
        ShowMessageBox(notInDocument);
        return;
    }
    // False here means that the document has such decorations but not on the pages concerned,
    // hence the narrower message.
    if (!m_docTab->DeletePageDecorations(kind))
        ShowMessageBox(notOnPages);
    // Only the two early returns skip this; it follows a deletion that found nothing too.
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionDeleteHeader_triggered() {
    DeleteDecorationsOfKind(1, tr("Pardeel can't find any Headers and Footers on the specified pages."),
                            tr("Pardeel can't find any Headers and Footers in the document."));
}

void MainWindow::on_actionDeleteWatermark_triggered() {
    DeleteDecorationsOfKind(2, tr("Pardeel can't find any Watermarks on the specified pages."),
                            tr("Pardeel can't find any Watermarks in the document."));
}

void MainWindow::on_actionDeleteBackground_triggered() {
    DeleteDecorationsOfKind(3, tr("Pardeel can't find any Backgrounds on the specified pages."),
                            tr("Pardeel can't find any Backgrounds in the document."));
}
