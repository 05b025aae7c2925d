// The main window's side of the preferences, the toolbars and the Help commands: the dialogs
// and toolbars live in a higher layer that the window reaches through its PreferencesHost.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include "app/settings/globalsettings.h"
#include "app/update/updatecheck.h"
#include "app/util/notavailable.h"
#include "document/qpdfdocument.h"
#include "mainwindow/findbox.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/messageboard.h"
#include "mainwindow/preferenceshost.h"
#include "model/filelocker.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

// Wires the settings, toolbar, About and update commands to their handlers, and brings the window
// in line with preferences once they are accepted. Dialogs and toolbars are reached through
// m_preferencesHost, which may be null, so its users here test it first. ShowToolbarState sends
// the current document's zoom, page and page count out to the toolbars, while
// zoom_currentIndexChanged, Spin_enterPressed and FindReturnPressed carry input back.
// ApplyAcceptedPreferences reloads the settings and then passes them on to file locks, banner,
// recent lists and tabs. m_screenScale, set there, links the zoom percent a user types to the
// document's zoom.
void MainWindow::ConnectPreferenceCommands() {
    ActionRegistry::Register(this, WindowAction::actionSettings, &ActionRegistry::AlwaysEnabled,
                             [this] { OpenSettingsDialog(-1); });
    // The Toolbars page, and the Redaction page.
    ActionRegistry::Register(this, WindowAction::action_Toolbar_Settings, &ActionRegistry::AlwaysEnabled,
                             [this] { OpenSettingsDialog(8); });
    ActionRegistry::Register(this, WindowAction::actionRedaction_Properties, &ActionRegistry::AlwaysEnabled,
                             [this] { OpenSettingsDialog(13); });
    connect(m_docTab, &QDocTab::signalOpenSettingsDialog, this, [this] { OpenSettingsDialog(-1); });
    connect(m_docTab, &QDocTab::openSettings, this, [this](int page) { OpenSettingsDialog(page); });
    ActionRegistry::Register(this, WindowAction::actionAbout, &ActionRegistry::AlwaysEnabled, [this] {
        if (m_preferencesHost)
            m_preferencesHost->OpenAboutDialog();
        else
            ShowNotAvailableYet(this, ui->actionAbout->text(), LaterPart::Preferences);
    });
    ActionRegistry::Register(this, WindowAction::actionCheck_for_Update, &ActionRegistry::AlwaysEnabled,
                             [this] {
                                 // The checker is made on first use and kept. Connecting inside
                                 // this block gives it one connection; outside, each further check
                                 // would add another.
                                 if (!m_updateCheck) {
                                     m_updateCheck = new UpdateCheck(this);
                                     connect(m_updateCheck, &UpdateCheck::ShowWindowRequested, this, [this] {
                                         show();
                                         activateWindow();
                                     });
                                 }
                                 m_updateCheck->CheckForUpdateNow();
                             });
}

void MainWindow::OpenSettingsDialog(int page) {
    // The notice carries the Settings command's text even when the request came from the toolbar
    // or redaction command.
    if (!m_preferencesHost) {
        ShowNotAvailableYet(this, ui->actionSettings->text(), LaterPart::Preferences);
        return;
    }
    m_preferencesHost->OpenSettingsDialog(page);
}

bool MainWindow::ConfirmToolbarReset() {
    // Cancel is the default button, so pressing Enter at once resets nothing.
    return QMessageBox::question(this, QString(), tr("Are you sure you want to reset all toolbars to default settings?"),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

void MainWindow::ResetToolbarsAfterConfirmation(bool maximum) {
    if (!ConfirmToolbarReset())
        return;
    // The reset runs half a second later from the event loop. With this as context, Qt drops the
    // call if the window is gone by then, and the host is tested when the call runs, not when it
    // is scheduled.
    QTimer::singleShot(500, this, [this, maximum] {
        if (m_preferencesHost)
            m_preferencesHost->ResetToolbars(maximum);
    });
}

void MainWindow::ShowToolbarState() {
    if (!m_preferencesHost)
        return;
    QPDFDocument* doc = CurrentDocument();
    // PageCount() > 0 also keeps the upper bound of the page clamp below from going negative.
    const bool shown = doc && m_docTab->currentIndex() >= 0 && doc->PageCount() > 0;
    const QString zoom = shown ? QString::number(ShownZoom(doc->GetZoom(), m_screenScale)) + QLatin1Char('%') : QString();
    const QString count = QStringLiteral(" / ") + QString::number(shown ? doc->PageCount() : 0);
    // CurrentPage() counts from 0 and the toolbar from 1: index 11 of 12 pages shows as 12, an
    // index of -1 as 1. Zero stands for no document.
    const int page = shown ? qBound(0, doc->CurrentPage(), doc->PageCount() - 1) + 1 : 0;
    m_preferencesHost->ShowDocumentState(zoom, count, page, shown);
    // Reads the edit command's state at this moment, so a later change to that command needs
    // another call to reach the toolbars.
    m_preferencesHost->SetEditingAllowed(shown && ui->actionEdit_Document->isEnabled());
}

void MainWindow::zoom_currentIndexChanged(const QString& text) {
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('%'));
    bool ok = false;
    const double percent = digits.trimmed().toDouble(&ok);
    // Unusable text is answered by sending the real state out again, which replaces what was
    // typed.
    if (!ok || percent <= 0 || !CurrentDocument()) {
        ShowToolbarState();
        return;
    }
    // The limits hold for the typed percent, before scaling: 9000 becomes 6400 and 0.5 becomes 1.
    // With a scale of 96 / 72, a typed 150 sets a zoom of 200.
    SetCurrentZoom(qBound(1.0, percent, 6400.0) * m_screenScale);
}

void MainWindow::Spin_enterPressed(int page) {
    QPDFDocument* doc = CurrentDocument();
    QTabPage* tab = m_docTab->CurrentPage();
    if (!doc || !tab || doc->PageCount() < 1)
        return;
    // Typed pages count from 1, GoToPage from 0. In a document of 12 pages, 15 is held to 12 and
    // goes to index 11, and 0 goes to index 0.
    tab->GoToPage(qBound(1, page, doc->PageCount()) - 1);
    changePage();
}

void MainWindow::FindReturnPressed() {
    on_actionFind_Next_triggered();
}

void MainWindow::ApplyAcceptedPreferences() {
    GlobalSettings* settings = GlobalSettings::Instance();
    // Must be read before LoadSettings(), as the comparison below needs the state from before the
    // reload.
    const bool lockedBefore = m_fileLocker->IsEnabled();
    LoadSettings();
    // Lock files follow the setting for every open document.
    const bool locked = m_fileLocker->IsEnabled();
    if (locked != lockedBefore) {
        for (int i = 0; i < m_docTab->count(); ++i) {
            QTabPage* page = m_docTab->PageAt(i);
            // A document without a path has no file to lock.
            if (!page || !page->Document() || page->Document()->GetFilePath().isEmpty())
                continue;
            if (locked)
                m_fileLocker->Lock(page->Document()->GetFilePath());
        }
        // When locking was switched off, the loop above changes nothing and this one call releases
        // the locks.
        if (!locked)
            m_fileLocker->UnlockAll();
    }
    // The autosave banner.
    if (GlobalSettings::GetAutosave(settings))
        m_messageBoard->ShowMessage(Autosave);
    else
        m_messageBoard->RemoveMessage(Autosave);
    // Switching off the saving of recent files also empties the lists already built up, not just
    // later additions.
    if (!m_saveRecentFiles) {
        MenuClear_triggered();
        MenuSessionsClear_triggered();
    }
    // A resolution of 0 means the screen's own. Dividing by 72 points per inch gives the scale:
    // 144 dpi gives 2.
    const double dpi = m_resolutionDpi != 0 ? m_resolutionDpi : logicalDpiX();
    m_screenScale = dpi / 72.0;
    // Gets the raw resolution setting, where 0 is still possible, not the dpi worked out above.
    m_docTab->SetDocumentOptions(m_enableJavascript, m_showConsoleJavascript, m_resolutionDpi);
    ApplyPageViewSettings();
    m_docTab->ChangeSettings();
    // Runs the tab change handler by hand, because the index is the same and the tab widget would
    // send no signal.
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

// Page colours, smoothing, hover selection, the move delay, scrolling and the grid, as the
// preferences hold them, for every open tab and every tab opened later.
void MainWindow::ApplyPageViewSettings() {
    GlobalSettings* settings = GlobalSettings::Instance();
    QDocTab::PageViewSettings view;
    view.paper = GlobalSettings::GetPageBackgroundColor(settings);
    view.ink = GlobalSettings::GetPageTextColor(settings);
    view.replaceColours = GlobalSettings::GetReplaceDocColor(settings);
    view.smoothText = GlobalSettings::GetAntialiasingText(settings);
    view.smoothImages = GlobalSettings::GetAntialiasingImage(settings);
    view.smoothPaths = GlobalSettings::GetAntialiasingPath(settings);
    view.selectedItemHover = GlobalSettings::GetSelectedItemHoverMouse(settings);
    view.mouseMoveTime = GlobalSettings::GetMouseMoveTime(settings);
    view.wheelZoom = GlobalSettings::GetEnableScrollWheelZooming(settings);
    view.scrollStep = GlobalSettings::GetScrollValue(settings);
    view.scrollWithoutDelay = GlobalSettings::GetEnableScrollWithoutDelay(settings);
    // The grid switches come from the menu commands' checked state, not from GlobalSettings like
    // the values around them.
    view.showGrid = ui->actionGrid->isChecked();
    view.snapToGrid = ui->actionSnap_to_Grid->isChecked();
    view.formsBanner = GlobalSettings::GetShowFormWidget(settings);
    m_docTab->SetPageViewSettings(view);
    // Keeps the menu's check mark in step with the setting just applied.
    ui->actionReplace_Document_Colors->setChecked(view.replaceColours);
    // With a window per document the tab bar shows only when a second tab joins.
    m_docTab->setTabBarAutoHide(!m_openOneWindow);
}
