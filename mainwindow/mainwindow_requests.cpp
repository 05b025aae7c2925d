// What the window does for the requests of a document: its links and named actions, its page
// tools and its scripts.
#include <QAction>
#include <QFileInfo>

#include "app/util/notavailable.h"
#include "document/qpdfdocument.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/signaturerunner.h"
#include "model/filelocker.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

void MainWindow::ConnectDocumentRequests() {
    connect(m_docTab, &QDocTab::saveRequested, this, &MainWindow::on_actionSave_triggered);
    connect(m_docTab, &QDocTab::saveAsRequested, this, &MainWindow::on_actionSave_As_triggered);
    connect(m_docTab, &QDocTab::signalSaveAs, this, &MainWindow::SignalSaveAs);
    connect(m_docTab, &QDocTab::signalPrint, this, &MainWindow::SignalPrint);
    connect(m_docTab, &QDocTab::docPrint, this, &MainWindow::DocPrint);
    connect(m_docTab, &QDocTab::showSignatureDialog, this, &MainWindow::ShowSignatureDialog);
    connect(m_docTab, &QDocTab::documentPropertiesRequested, this, &MainWindow::DocumentPropertiesRequested);
    ActionRegistry::Register(this, WindowAction::actionProperties, &EnablingRules::Document,
                             [this] { DocumentPropertiesRequested(0); });
    // An invisible signature goes into a new field without appearance.
    ActionRegistry::Register(this, WindowAction::actionInvisibile_Signature, &EnablingRules::Modify,
                             [this] { ShowSignatureDialog(nullptr, false); });
    ActionRegistry::Register(
        this, WindowAction::actionCertificate_Manager, &ActionRegistry::AlwaysEnabled, [this] {
            if (SignatureRunner* runner = InstalledSignatureRunner())
                runner->ShowCertificateManager(this);
            else
                ShowNotAvailableYet(this, ui->actionCertificate_Manager->text(), LaterPart::Security);
        });
    // A document a link names opens through the open road, with its lock check.
    connect(m_docTab, &QDocTab::openDocument, this, &MainWindow::OpenFileAtPage);
}

void MainWindow::SignalSaveAs(const QString& fileName, const QString& fileType) {
    Q_UNUSED(fileType);
    // A name a document proposes is only offered in the dialog; the user chooses the file.
    if (SaveDocumentAs(fileName, false))
        UpdateFilesHistory();
}

void MainWindow::SignalPrint() {
    // The print command the program installs; disabled without the print right.
    ui->actionPrint->trigger();
}

void MainWindow::DocPrint(int, int, int, int, int, int, int, int) {
    SignalPrint();
}

void MainWindow::ShowSignatureDialog(CPDF_FormControl* control, bool) {
    const QPointer<QTabPage> tab = m_docTab->CurrentPage();
    SignatureRunner* runner = InstalledSignatureRunner();
    if (!runner) {
        ShowNotAvailableYet(this, tr("Sign Document"), LaterPart::Security);
        return;
    }
    if (!tab || !tab->Document())
        return;
    const QString field =
        control && control->GetField() ? control->GetField()->GetFullName().ToQString() : QString();
    QString signedPath;
    const QString path = tab->GetFilePath();
    if (!runner->Sign(this, tab->Document(), path, field, &signedPath))
        return;
    // A signed copy opens in its own tab; the document signed in place opens again in its tab,
    // the one the dialogs were for, whatever tab became current while they waited.
    if (QFileInfo(signedPath) == QFileInfo(path)) {
        if (tab && m_docTab->indexOf(tab.data()) >= 0)
            ReopenSignedDocument(tab);
        else
            OpenFileAtPage(signedPath, 0);
    } else {
        OpenFileAtPage(signedPath, 0);
    }
}

void MainWindow::ReopenSignedDocument(QTabPage* tab) {
    const int index = m_docTab->indexOf(tab);
    const QString path = tab->GetFilePath();
    const int page = tab->Document()->CurrentPage();
    const DocSecurityInfo security = tab->Document()->GetSecurity();
    const QString password = security.ownerPassword.isEmpty() ? security.userPassword : security.ownerPassword;
    // The signed file opens before the old tab closes, so the file's lock stays with this
    // process throughout. Should it not open, the open error is shown and the old tab stays,
    // with the lock that the failed open gave up taken again.
    if (!OpenPdf(path, password)) {
        m_fileLocker->Lock(path);
        return;
    }
    QTabPage* reopened = m_docTab->CurrentPage();
    m_docTab->setCurrentIndex(index);
    CloseCurrentTab(false);
    // The signed document takes the old tab's place.
    const int now = m_docTab->indexOf(reopened);
    if (now >= 0 && index >= 0 && index < m_docTab->count() && now != index)
        m_docTab->tabBar()->moveTab(now, index);
    m_docTab->setCurrentIndex(m_docTab->indexOf(reopened));
    AfterOpenFile(path, page);
}

void MainWindow::DocumentPropertiesRequested(int tab) {
    if (QTabPage* page = m_docTab->CurrentPage())
        page->ShowDocumentProperties(tab);
}
