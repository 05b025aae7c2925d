/*
 * Carries form and comment data between the current document and data files on disk, clears forms
 * and removes redacted content. AttachFormAndCommentCommands binds each command to a function
 * here, which asks the window for its current document when it runs. Comments and form data share
 * one export and one import path, and DataKind picks the filter and the document call. The folders
 * for opening and for saving are remembered apart in the global settings, and only after a
 * transfer has succeeded.
 */
#include "annotations/formcommentdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include <functional>

#include "app/constants.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "app/util/messagebox.h"
#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "model/documentmodel.h"
#include "model/pageoperations.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("MainWindow", text);
}

// A dialog's answer of three characters or fewer counts as cancelled.
bool IsChosenPath(const QString& path) {
    // Even "a.b" is taken as no answer, while an empty string from a closed dialog falls under the
    // same test.
    return path.size() > 3;
}

QString DataFileFilter(bool formData) {
    return formData ? Tr("FDF Files (*.fdf);;XFDF Files (*.xfdf)") : Tr("FDF Files (*.fdf)");
}

// Chooses between the two document calls in ExportData and ImportData; the form kind also brings
// the XFDF filter.
enum class DataKind { Comments, Form };

// Proposes a name, asks for the path, writes, and remembers the folder. Cancelling writes nothing
// and leaves the remembered folder as it was.
void ExportData(MainWindow* window, DataKind kind) {
    QPDFDocument* doc = window->CurrentDocument();
    QDocTab* tabs = window->DocTab();
    if (doc) {
        GlobalSettings* settings = GlobalSettings::Instance();
        QString folder = GlobalSettings::GetSaveFilePathFDF(settings, QString());
        // A remembered folder may have been deleted or sit on a drive that is gone, so it is
        // tested before it goes into the proposal.
        if (folder.isEmpty() || !QDir(folder).exists())
            folder = DocumentsFolder();
        const bool form = kind == DataKind::Form;
        const QString proposal =
            DataExportProposal(folder, tabs->GetTabFilePath(tabs->currentIndex()),
                               form ? QStringLiteral("_form.fdf") : QStringLiteral("_comments.fdf"));
        const QString path = window->ChooseDataFileToSave(proposal, DataFileFilter(form));
        if (IsChosenPath(path)) {
            const bool written = form ? doc->ExportFormData(path) : doc->ExportCommentsData(path);
            // canonicalPath() gives an empty string for a file that does not exist, so it is asked
            // only after the file has been written.
            if (written)
                GlobalSettings::SetSaveFilePathFDF(settings, QFileInfo(path).canonicalPath());
            else
                ShowWarningMessageBox(Tr("The file could not be written:") + QStringLiteral("\n") +
                                          QDir::toNativeSeparators(path),
                                      window);
        }
    }
    // Runs on every way through, also without a document or after a cancelled dialog.
    tabs->ResetInteractionState();
}

// Turns a failed import into the text for the user. Done gives an empty string, and ImportData
// does not ask for it.
QString ImportProblemText(QPDFDocument::DataImport result, const QString& path, const QStringList& unknown) {
    const QString file = QStringLiteral("\n") + QDir::toNativeSeparators(path);
    switch (result) {
        case QPDFDocument::DataImport::Unreadable:
            return Tr("The file is not a form or comment data file that Pardeel can read. Nothing was "
                      "imported.") +
                   file;
        case QPDFDocument::DataImport::Empty:
            return Tr("The file holds nothing that fits this document. Nothing was imported.") + file;
        case QPDFDocument::DataImport::NoForm:
            // The path is left out here because the reason lies in the document, not in the chosen
            // file.
            return Tr("This document has no form fields. Nothing was imported.");
        case QPDFDocument::DataImport::UnknownFields:
            // At most ten names are listed, to keep the box small: 12 unknown fields give ten
            // lines and "...", exactly ten give no dots.
            return Tr("The file names form fields this document does not have. Nothing was imported.") +
                   file + QStringLiteral("\n\n") + unknown.mid(0, 10).join(QStringLiteral("\n")) +
                   (unknown.size() > 10 ? QStringLiteral("\n...") : QString());
        case QPDFDocument::DataImport::Done:
            break;
    }
    return QString();
}

void ImportData(MainWindow* window, DataKind kind) {
    QPDFDocument* doc = window->CurrentDocument();
    if (!doc)
        return;
    const bool form = kind == DataKind::Form;
    GlobalSettings* settings = GlobalSettings::Instance();
    const QString folder = GlobalSettings::GetOpenFilePathFDF(settings, window->LastOpenFolder());
    const QString path = window->ChooseDataFileToOpen(folder, DataFileFilter(form));
    if (!IsChosenPath(path))
        return;
    // Only the form import fills this list; for comments it stays empty.
    QStringList unknown;
    const QPDFDocument::DataImport result =
        form ? doc->ImportFormData(path, &unknown) : doc->ImportAnnotationsFromFDF(path);
    if (result != QPDFDocument::DataImport::Done) {
        ShowWarningMessageBox(ImportProblemText(result, path, unknown), window);
        return;
    }
    GlobalSettings::SetOpenFilePathFDF(settings, QFileInfo(path).canonicalPath());
    // Imported data can change more than the visible page, so all pages are repainted before the
    // tab is told of the change.
    doc->RepaintAllPages();
    window->DocTab()->ChangeShapes();
}

void ResetForms(MainWindow* window) {
    if (QPDFDocument* doc = window->CurrentDocument())
        doc->ResetForms();
    // Runs the window's handler for a tab change on the tab that is already current, also when
    // there was no document to reset.
    window->m_doc_Tab_currentChanged(window->DocTab()->currentIndex());
}

// One question before anything goes; a signed document also hears which signatures break.
void ApplyRedactions(MainWindow* window) {
    // The question below runs its own event loop, in which the tab can be closed. The QPointer
    // then turns null instead of dangling, and BackToTab gets it before the document is used
    // again.
    const QPointer<QTabPage> tab = window->DocTab()->CurrentPage();
    QPDFDocument* doc = window->CurrentDocument();
    if (!doc)
        return;
    int pages = 0;
    const int marks = doc->Model()->CountRedactionMarks(&pages);
    const QString none = Tr("Pardeel can't find any Redaction in the document!");
    if (marks == 0) {
        ShowMessageBox(none);
        return;
    }
    // Three marks on one page give "Remove the content under 3 marks on 1 page? This cannot be
    // undone after saving."
    QString text = (marks == 1 ? Tr("Remove the content under 1 mark")
                               : Tr("Remove the content under %1 marks").arg(marks)) +
                   (pages == 1 ? Tr(" on 1 page?") : Tr(" on %1 pages?").arg(pages)) + QLatin1Char(' ') +
                   Tr("This cannot be undone after saving.");
    const QString signatures = InvalidatedSignaturesText(doc->GetCPDFDocument());
    if (!signatures.isEmpty())
        text += QStringLiteral("\n\n") + signatures;
    // No is the default button, so a stray Enter removes nothing.
    if (QMessageBox::question(window, QLatin1String(Pardeel::kProductName), text,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes ||
        !window->BackToTab(tab))
        return;
    QString error;
    if (!doc->ApplyRedactions(&error)) {
        // A failure without an error text is shown as if no mark had been found.
        ShowMessageBox(error.isEmpty() ? none : error);
        return;
    }
    window->DocTab()->ChangeShapes();
}

}  // namespace

// Cuts the last four characters and adds the ending, so "/docs/report.pdf" with "_form.fdf"
// becomes "report_form.fdf". A path of four characters or fewer has no name left to keep and
// becomes "untitled". Only the file name is joined to folder, which may differ from the document's
// own folder.
QString DataExportProposal(const QString& folder, const QString& documentPath, const QString& ending) {
    QString name = documentPath.size() > 4 ? documentPath.left(documentPath.size() - 4) + ending
                                           : Tr("untitled") + ending;
    return folder + QDir::separator() + QFileInfo(name).fileName();
}

// Each row holds the action, the function to run and the rule that enables it. The lambdas fix the
// DataKind, since a registered function takes only the window.
void AttachFormAndCommentCommands(MainWindow* window) {
    ActionRegistry::Register(
        window, {{WindowAction::actionExport_Comments_Data,
                  [](MainWindow* w) { ExportData(w, DataKind::Comments); }, &EnablingRules::Annotate},
                 {WindowAction::actionImport_Comments_Data,
                  [](MainWindow* w) { ImportData(w, DataKind::Comments); }, &EnablingRules::Annotate},
                 {WindowAction::actionExport_Form_Data, [](MainWindow* w) { ExportData(w, DataKind::Form); },
                  &EnablingRules::FormData},
                 {WindowAction::actionImport_Form_Data, [](MainWindow* w) { ImportData(w, DataKind::Form); },
                  &EnablingRules::FormData},
                 {WindowAction::actionReset_Forms, &ResetForms, &EnablingRules::ResetForms},
                 {WindowAction::actionApply_Redaction, &ApplyRedactions, &EnablingRules::Modify}});
}
