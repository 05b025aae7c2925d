// Save Optimized As, Replace Pages and the lock of a renamed document. The optimised save writes
// the document under a new name, then runs the optimisation steps on it, each step ending in a
// save of that file and a reopen; a reopen that fails ends the road with the open-error message.
#include <QLabel>
#include <QMessageBox>

#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "mainwindow/mainwindow.h"
#include "model/filelocker.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

MainWindow::SaveOptimizedPrompt& SaveOptimizedHolder() {
    static MainWindow::SaveOptimizedPrompt prompt;
    return prompt;
}

bool HasLayers(QPDFDocument* doc) {
    CPDF_Document* document = doc->GetCPDFDocument();
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    return root && root->GetDictBy("OCProperties");
}

}  // namespace

void MainWindow::SetSaveOptimizedPrompt(SaveOptimizedPrompt prompt) {
    SaveOptimizedHolder() = std::move(prompt);
}

void MainWindow::on_actionSave_Optimized_As_triggered() {
    SaveOptimizedAs();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

bool MainWindow::ReopenSavedDocument(const QString& path, const QString& password) {
    return OpenPdf(path, password);
}

bool MainWindow::SaveOptimizedAs() {
    const QPointer<QTabPage> tab = m_docTab->CurrentPage();
    QPDFDocument* doc = CurrentDocument();
    if (!doc || !SaveOptimizedHolder())
        return false;
    // The optimised file is written anew, without the signed bytes.
    if (!doc->ConfirmFullSave(this) || !BackToTab(tab))
        return false;
    SaveOptimizedChoice choice;
    choice.images.grayMode = 0;
    if (!SaveOptimizedHolder()(this, HasLayers(doc), choice) || !BackToTab(tab))
        return false;
    // The open document is written to the chosen file first; only that copy loses its unused
    // elements, so a cancelled Save As leaves the document as it was.
    if (!SaveDocumentAs(QString(), false))
        return false;
    doc = CurrentDocument();
    if (!doc)
        return false;
    doc->SetModified();
    // The optimised file keeps what the pages hold now (the form, unless it is flattened).
    doc->TakeSaveGuard(false, !choice.flattenFields);
    if (choice.removeUnused)
        doc->RemoveUnusedElements(choice.pdfA);
    const QString path = m_docTab->GetTabFilePath(m_docTab->currentIndex());
    const int page = doc->CurrentPage();
    UpdateFilesHistory();
    m_pageLabel->hide();
    m_statusLabel->hide();
    doc->OptimizeImages(m_progressBar, choice.images);
    m_pageLabel->show();
    m_statusLabel->show();
    if (choice.mergeLayers)
        doc->RemoveOCProperties();
    // Forms are flattened now unless images were recompressed; then only after a reopen.
    bool flattenPending = choice.flattenFields;
    if (flattenPending && !choice.images.optimiseColour && !choice.images.optimiseMono) {
        doc->FlattenForms();
        doc->SetModified();
        flattenPending = false;
    }
    const DocSecurityInfo security = doc->GetSecurity();
    const QString password =
        security.ownerPassword.isEmpty() ? security.userPassword : security.ownerPassword;

    // Each step writes the file in full; a failed write keeps the file of the step before.
    auto save = [this, &path](QProgressBar* progress) {
        if (QPDFDocument* current = CurrentDocument())
            current->SetPackStreams(true);
        if (m_docTab->SaveCurrentDocument(path, progress, false))
            return true;
        QPDFDocument* current = CurrentDocument();
        if (current && !current->LastSaveError().isEmpty())
            QMessageBox::warning(nullptr, tr("Save failed"), current->LastSaveError());
        else
            QMessageBox::warning(nullptr, tr("Save failed"), tr("Can't save to the file:") + path);
        return false;
    };
    auto reopen = [this, &path, &password, page] {
        if (!ReopenSavedDocument(path, password))
            return false;
        AfterOpenFile(path, page);
        return CurrentDocument() != nullptr;
    };
    if (!save(nullptr))
        return false;
    CloseCurrentTab(false);
    if (flattenPending) {
        if (!reopen())
            return false;
        CurrentDocument()->FlattenForms();
        CurrentDocument()->SetModified();
        m_pageLabel->hide();
        m_statusLabel->hide();
        const bool saved = save(m_progressBar);
        m_pageLabel->show();
        m_statusLabel->show();
        if (!saved)
            return false;
        CloseCurrentTab(false);
    }
    if (!reopen())
        return false;
    // "PDF/A Compatible" makes the last save a PDF/A-2b file, or says why the document cannot be
    // one; the optimised file is kept either way.
    if (choice.pdfA) {
        const QString reason = CurrentDocument()->MakePdfACompatible();
        if (!reason.isEmpty())
            QMessageBox::warning(nullptr, tr("PDF/A Compatible"),
                                 tr("The optimised file is not PDF/A compatible: %1").arg(reason));
    }
    const bool saved = save(nullptr);
    m_docTab->ResetInteractionState();
    return saved;
}

void MainWindow::TabRenamed(const QString& oldName, const QString& newName) {
    m_fileLocker->Unlock(oldName);
    m_fileLocker->Lock(newName);
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionReplace_Pages_triggered() {
    m_docTab->ReplacePages([this](QWidget* parent, const QString& path, QString& password) {
        return PasswordPromptFor(parent, path, password);
    });
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}
