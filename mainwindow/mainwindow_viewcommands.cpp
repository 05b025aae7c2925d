// File and view commands of the main window on the current document: Reload, the file dialogs
// and proposals of the form and comment data (annotations/formcommentdata.cpp runs those
// commands), Replace Document Colors and the select-text and snapshot modes.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabBar>

#include <functional>

#include "app/constants.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "app/util/messagebox.h"
#include "app/util/uitext.h"
#include "document/editmode.h"
#include "document/qpdfdocument.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "model/pageoperations.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

// ---- reload ----------------------------------------------------------------------------------------

void MainWindow::on_actionReload_File_triggered() {
    const int index = m_docTab->currentIndex();
    QPDFDocument* doc = CurrentDocument();
    if (!doc)
        return;
    const QString path = m_docTab->GetTabFilePath(index);
    // The document comes back in the view it shows now, whatever the recent list keeps.
    const DocumentViewState view = m_docTab->GetTabSessionEntry(index);
    if (path.isEmpty() || !QFileInfo::exists(path) || !CloseCurrentTab(true))
        return;
    if (!OpenDocument(path, QString()))
        return;
    // The document comes back in its old place among the tabs.
    const int reopened = m_docTab->currentIndex();
    if (index >= 0 && index < m_docTab->count() && reopened != index) {
        m_docTab->tabBar()->moveTab(reopened, index);
        m_docTab->setCurrentIndex(index);
    }
    AfterOpenFile(path, view);
}

// ---- form and comment data files ---------------------------------------------------------------

QString MainWindow::ChooseDataFileToSave(const QString& proposal, const QString& filter) {
    return QFileDialog::getSaveFileName(this, UiText::SaveAs(), proposal, filter);
}

QString MainWindow::ChooseDataFileToOpen(const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(this, tr("Open File"), folder + QDir::separator(), filter);
}

// ---- view -------------------------------------------------------------------------------------------

void MainWindow::on_actionReplace_Document_Colors_triggered() {
    GlobalSettings::SetReplaceDocColor(GlobalSettings::Instance(), ui->actionReplace_Document_Colors->isChecked());
    // Every open document, and every one opened later, is shown with the same colours.
    ApplyPageViewSettings();
    update();
}

void MainWindow::on_actionSelect_Text_triggered() {
    m_docTab->SetEditMode(EditSelectText);
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetEditMode(EditSelectText);
    CheckModeAction(ui->actionSelect_Text);
    if (m_docTab->currentIndex() >= 0)
        changePage();
}

void MainWindow::on_actionTake_Snapshot_triggered() {
    m_docTab->SetEditMode(EditSnapshot);
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetEditMode(EditSnapshot);
    CheckModeAction(ui->actionTake_Snapshot);
    if (m_docTab->currentIndex() >= 0)
        changePage();
}
