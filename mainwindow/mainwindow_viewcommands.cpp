// File, view and document commands of the main window on the current document: Reload, the
// export and import of form and comment data, Replace Document Colors, the select-text and
// snapshot modes, Apply Redaction and the extraction of every image.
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

namespace {

// A dialog's answer of three characters or fewer counts as cancelled.
bool IsChosenPath(const QString& path) {
    return path.size() > 3;
}

QString DataFileFilter(bool formData) {
    return formData ? QCoreApplication::translate("MainWindow", "FDF Files (*.fdf);;XFDF Files (*.xfdf)")
                    : QCoreApplication::translate("MainWindow", "FDF Files (*.fdf)");
}

}  // namespace

// ---- reload ----------------------------------------------------------------------------------------

void MainWindow::on_actionReload_File_triggered() {
    const int index = m_docTab->currentIndex();
    QPDFDocument* doc = CurrentDocument();
    if (!doc)
        return;
    const QString path = m_docTab->GetTabFilePath(index);
    const int page = doc->CurrentPage();
    if (path.isEmpty() || !QFileInfo::exists(path) || !CloseCurrentTab(true))
        return;
    if (!OpenDocument(path, QString()))
        return;
    // The document comes back in its old place among the tabs, at the page it showed.
    const int reopened = m_docTab->currentIndex();
    if (index >= 0 && index < m_docTab->count() && reopened != index) {
        m_docTab->tabBar()->moveTab(reopened, index);
        m_docTab->setCurrentIndex(index);
    }
    AfterOpenFile(path, page);
}

// ---- form and comment data ---------------------------------------------------------------------------

QString MainWindow::DataExportProposal(const QString& folder, const QString& documentPath, const QString& ending) {
    QString name = documentPath.size() > 4 ? documentPath.left(documentPath.size() - 4) + ending
                                           : QCoreApplication::translate("MainWindow", "untitled") + ending;
    return folder + QDir::separator() + QFileInfo(name).fileName();
}

QString MainWindow::ChooseDataFileToSave(const QString& proposal, const QString& filter) {
    return QFileDialog::getSaveFileName(this, UiText::SaveAs(), proposal, filter);
}

QString MainWindow::ChooseDataFileToOpen(const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(this, tr("Open File"), folder + QDir::separator(), filter);
}

namespace {

enum class DataKind { Comments, Form };

}  // namespace

static void ExportData(MainWindow* window, QPDFDocument* doc, const QString& tabPath, DataKind kind,
                       const std::function<QString(const QString&, const QString&)>& choose) {
    GlobalSettings* settings = GlobalSettings::Instance();
    QString folder = GlobalSettings::GetSaveFilePathFDF(settings, QString());
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = DocumentsFolder();
    const bool form = kind == DataKind::Form;
    const QString proposal = MainWindow::DataExportProposal(
        folder, tabPath, form ? QStringLiteral("_form.fdf") : QStringLiteral("_comments.fdf"));
    const QString path = choose(proposal, DataFileFilter(form));
    if (!IsChosenPath(path))
        return;
    const bool written = form ? doc->ExportFormData(path) : doc->ExportCommentsData(path);
    if (!written) {
        ShowWarningMessageBox(QCoreApplication::translate("MainWindow", "The file could not be written:") +
                                  QStringLiteral("\n") + QDir::toNativeSeparators(path),
                              window);
        return;
    }
    GlobalSettings::SetSaveFilePathFDF(settings, QFileInfo(path).canonicalPath());
}

void MainWindow::on_actionExport_Comments_Data_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        ExportData(this, doc, m_docTab->GetTabFilePath(m_docTab->currentIndex()), DataKind::Comments,
                   [this](const QString& proposal, const QString& filter) {
                       return ChooseDataFileToSave(proposal, filter);
                   });
    m_docTab->ResetInteractionState();
}

void MainWindow::on_actionExport_Form_Data_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        ExportData(this, doc, m_docTab->GetTabFilePath(m_docTab->currentIndex()), DataKind::Form,
                   [this](const QString& proposal, const QString& filter) {
                       return ChooseDataFileToSave(proposal, filter);
                   });
    m_docTab->ResetInteractionState();
}

static QString ImportProblemText(QPDFDocument::DataImport result, const QString& path, const QStringList& unknown) {
    const QString file = QStringLiteral("\n") + QDir::toNativeSeparators(path);
    switch (result) {
    case QPDFDocument::DataImport::Unreadable:
        return QCoreApplication::translate("MainWindow", "The file is not a form or comment data file that Pardeel "
                                                         "can read. Nothing was imported.") +
               file;
    case QPDFDocument::DataImport::Empty:
        return QCoreApplication::translate("MainWindow",
                                           "The file holds nothing that fits this document. Nothing was imported.") +
               file;
    case QPDFDocument::DataImport::NoForm:
        return QCoreApplication::translate("MainWindow", "This document has no form fields. Nothing was imported.");
    case QPDFDocument::DataImport::UnknownFields:
        return QCoreApplication::translate("MainWindow",
                                           "The file names form fields this document does not have. Nothing was "
                                           "imported.") +
               file + QStringLiteral("\n\n") + unknown.mid(0, 10).join(QStringLiteral("\n")) +
               (unknown.size() > 10 ? QStringLiteral("\n...") : QString());
    case QPDFDocument::DataImport::Done:
        break;
    }
    return QString();
}

void MainWindow::on_actionImport_Comments_Data_triggered() {
    QPDFDocument* doc = CurrentDocument();
    if (!doc)
        return;
    GlobalSettings* settings = GlobalSettings::Instance();
    QString folder = GlobalSettings::GetOpenFilePathFDF(settings, m_openFilePath);
    const QString path = ChooseDataFileToOpen(folder, DataFileFilter(false));
    if (!IsChosenPath(path))
        return;
    const QPDFDocument::DataImport result = doc->ImportAnnotationsFromFDF(path);
    if (result != QPDFDocument::DataImport::Done) {
        ShowWarningMessageBox(ImportProblemText(result, path, {}), this);
        return;
    }
    GlobalSettings::SetOpenFilePathFDF(settings, QFileInfo(path).canonicalPath());
    doc->RepaintAllPages();
    m_docTab->ChangeShapes();
}

void MainWindow::on_actionImport_Form_Data_triggered() {
    QPDFDocument* doc = CurrentDocument();
    if (!doc)
        return;
    GlobalSettings* settings = GlobalSettings::Instance();
    QString folder = GlobalSettings::GetOpenFilePathFDF(settings, m_openFilePath);
    const QString path = ChooseDataFileToOpen(folder, DataFileFilter(true));
    if (!IsChosenPath(path))
        return;
    QStringList unknown;
    const QPDFDocument::DataImport result = doc->ImportFormData(path, &unknown);
    if (result != QPDFDocument::DataImport::Done) {
        ShowWarningMessageBox(ImportProblemText(result, path, unknown), this);
        return;
    }
    GlobalSettings::SetOpenFilePathFDF(settings, QFileInfo(path).canonicalPath());
    doc->RepaintAllPages();
    m_docTab->ChangeShapes();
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

// ---- redaction and images -----------------------------------------------------------------------------

void MainWindow::on_actionApply_Redaction_triggered() {
    const QPointer<QTabPage> tab = m_docTab->CurrentPage();
    QPDFDocument* doc = CurrentDocument();
    if (!doc)
        return;
    int pages = 0;
    const int marks = doc->Model()->CountRedactionMarks(&pages);
    if (marks == 0) {
        ShowMessageBox(tr("Pardeel can't find any Redaction in the document!"));
        return;
    }
    // One question before anything goes; a signed document also hears which signatures break.
    QString text = (marks == 1 ? tr("Remove the content under 1 mark") : tr("Remove the content under %1 marks").arg(marks)) +
                   (pages == 1 ? tr(" on 1 page?") : tr(" on %1 pages?").arg(pages)) + QLatin1Char(' ') +
                   tr("This cannot be undone after saving.");
    const QString signatures = InvalidatedSignaturesText(doc->GetCPDFDocument());
    if (!signatures.isEmpty())
        text += QStringLiteral("\n\n") + signatures;
    if (QMessageBox::question(this, QLatin1String(Pardeel::kProductName), text, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes ||
        !BackToTab(tab))
        return;
    QString error;
    if (!doc->ApplyRedactions(&error)) {
        ShowMessageBox(error.isEmpty() ? tr("Pardeel can't find any Redaction in the document!") : error);
        return;
    }
    m_docTab->ChangeShapes();
}
