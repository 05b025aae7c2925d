// The main window's sessions: the current session, opening, restoring and saving sessions, and
// the recent sessions of the Sessions menu.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>

#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "tabs/qdoctab.h"
#include "tabs/sessionsdialog.h"

namespace {

// One sink shared by all main windows, created empty on first use. Both the setter and
// ShowSessionError reach it through the returned reference.
MainWindow::MessageSink& SessionMessageSink() {
    static MainWindow::MessageSink sink;
    return sink;
}

// Tells a recent entry from the menu's fixed actions and separators by the type of its data. Null
// is accepted and gives false, so callers can pass the result of an out-of-range value() lookup
// without checking it.
bool IsSessionAction(const QAction* action) {
    return action && action->data().isValid() && action->data().userType() == AppSessionMetaTypeId();
}

}  // namespace

// Replaces the sink for every window. While one is set, session errors go to it and no message box
// opens; setting an empty sink brings the box back.
void MainWindow::SetSessionMessageSink(MessageSink sink) {
    SessionMessageSink() = std::move(sink);
}

void MainWindow::ShowSessionError(const QString& text) {
    if (SessionMessageSink()) {
        SessionMessageSink()(text);
        return;
    }
    QMessageBox::critical(this, tr("Error."), text, QMessageBox::Ok);
}

bool MainWindow::IsValidSessionName(const QString& name) {
    return SessionsDialog::IsValidSessionName(name);
}

// Shared by the saving paths that write a session under its own name, so failures are reported
// here and callers only need the result. Save works on the caller's object, not on a copy.
bool MainWindow::StoreSession(app_session& session, const QString& name) {
    // Only sessions kept in the settings have their names checked. The name of a session in a file
    // is its path, which has separators by nature.
    if (session.inSettings && !IsValidSessionName(name)) {
        ShowSessionError(tr("A session name cannot hold \"/\" or \"\\\":") + QStringLiteral("\n") + name);
        return false;
    }
    if (session.Save(name))
        return true;
    ShowSessionError(tr("The session could not be written:") + QStringLiteral("\n") + name);
    return false;
}

// ---- menu ----------------------------------------------------------------------------------------

void MainWindow::SetupSessionsMenu() {
    AppSessionMetaTypeId();
    // A separator closes the recent entries off from "Current Session".
    ui->menuSessions->insertSeparator(ui->actionCurrent_Session);
    // Texts and enabled states are refreshed each time the menu opens, so code that changes the
    // sessions need not update them.
    connect(ui->menuSessions, &QMenu::aboutToShow, this, &MainWindow::MenuSessions_AboutToShow);
    // The menu emits triggered for its fixed commands too; the handler sorts those out with
    // IsSessionAction.
    connect(ui->menuSessions, &QMenu::triggered, this, &MainWindow::MenuSessionsOpen_triggered);
    ActionRegistry::Register(this, WindowAction::actionClear_recent_sessions, nullptr,
                             [this] { MenuSessionsClear_triggered(); });
    connect(m_docTab, &QDocTab::saveComplete, this, &MainWindow::saveComplete);
    connect(m_docTab, &QDocTab::createBackupFile, this, &MainWindow::AutosaveBackup);
}

// The recent entries start right after the menu's first separator. With [Open, separator, A, B,
// separator, Current] the result is 2, the place of A. Without a separator it is the number of
// actions, a position past the end. The other methods add an index in m_recentSessions to this
// value, so another separator placed earlier in the menu would shift them all.
int MainWindow::FirstRecentSessionIndex() const {
    const QList<QAction*> actions = ui->menuSessions->actions();
    for (int i = 0; i < actions.size(); ++i)
        if (actions.at(i)->isSeparator())
            return i + 1;
    return actions.size();
}

void MainWindow::MenuSessions_AboutToShow() {
    const bool tabs = m_docTab->count() > 0;
    ui->actionSave_session_to_settings->setEnabled(tabs);
    ui->actionSave_session_to_managed_sessions->setEnabled(tabs);
    ui->actionSave_session_to_file->setEnabled(tabs);
    ui->actionSave_and_close_current_session->setEnabled(tabs);
    ui->actionClear_recent_sessions->setVisible(m_saveRecentFiles);
    ui->actionClear_recent_sessions->setEnabled(!m_recentSessions.isEmpty());
    // This entry only displays the current session's name, so it stays disabled.
    ui->actionCurrent_Session->setEnabled(false);
    ui->actionCurrent_Session->setText(tr("Current session") + QStringLiteral(": ") + CurrentSessionLabel());
    for (QAction* action : ui->menuSessions->actions()) {
        if (action->isSeparator()) {
            action->setVisible(true);
            continue;
        }
        if (!IsSessionAction(action))
            continue;
        const app_session s = action->data().value<app_session>();
        // A session in a file is shown by its path without the suffix: "/x/work.jxvsession"
        // becomes "/x/work". If the name has no dot, lastIndexOf gives -1 and left(-1) returns the
        // whole string.
        action->setText(s.inSettings ? s.name : s.name.left(s.name.lastIndexOf(QLatin1Char('.'))));
    }
}

// For a session in a file the label drops the folder and suffix, so "/x/work.jxvsession" reads
// "work". An empty name is the mark of having no session.
QString MainWindow::CurrentSessionLabel() const {
    if (m_currentSession.name.isEmpty())
        return tr("None");
    if (m_currentSession.inSettings)
        return m_currentSession.name;
    return QFileInfo(m_currentSession.name).baseName();
}

// Puts the session at the top of both the menu and m_recentSessions. The two must stay in step:
// entry b of the list is the menu action at k + b. Nothing is added when recent files are switched
// off, when the session has no name, or when a session kept in the settings is no longer found
// there.
void MainWindow::AddAppSessionToRecent(app_session session) {
    if (!m_saveRecentFiles || session.name.isEmpty())
        return;
    if (session.inSettings) {
        GlobalSettings* settings = GlobalSettings::OpenGroup(QStringLiteral("ManagedSessions"));
        // Closes the settings group on the early return below as well as at the end of the block.
        auto closer = qScopeGuard([settings] { GlobalSettings::CloseManagedSessionsGroup(settings); });
        if (!settings->Contains(session.name))
            return;
    }
    QMenu* menu = ui->menuSessions;
    const int k = FirstRecentSessionIndex();
    // A session already listed is taken out first, so it moves to the top instead of appearing
    // twice. Names alone are compared, and one match suffices because each addition removes the
    // earlier entry of that name.
    for (int b = 0; b < m_recentSessions.size(); ++b) {
        if (m_recentSessions.at(b).name == session.name) {
            QAction* old = menu->actions().value(k + b);
            menu->removeAction(old);
            delete old;
            m_recentSessions.removeAt(b);
            break;
        }
    }
    m_recentSessions.prepend(session);
    auto* action = new QAction(session.name, this);
    action->setData(QVariant::fromValue(session));
    // Inserts before whatever now stands at k, the former newest entry or the closing separator.
    // If k is past the end, the null default makes insertAction append.
    menu->insertAction(menu->actions().value(k, nullptr), action);
    // Drops the oldest entries beyond the limit. With k = 2, a limit of 3 and four sessions, the
    // last one is at 2 + 4 - 1 = 5. A limit of 0 removes even the entry just inserted. The action
    // has to go before removeLast, because its position is worked out from the list's size.
    while (m_recentSessions.size() > m_maxRecentSessions) {
        QAction* last = menu->actions().value(k + m_recentSessions.size() - 1);
        if (IsSessionAction(last)) {
            menu->removeAction(last);
            delete last;
        }
        m_recentSessions.removeLast();
    }
}

// Walks the recent entries; returns the menu action of the first whose session is called name
// and its index among the entries.
QAction* MainWindow::FindRecentSessionAction(const QString& name, int* index) const {
    const QList<QAction*> actions = ui->menuSessions->actions();
    int i = 0;
    // Both counters advance together, even past actions that are not sessions, so i can serve as
    // an index into m_recentSessions. On no match *index is left untouched, and callers may use it
    // only when an action is returned.
    for (int at = FirstRecentSessionIndex(); at < actions.size(); ++at, ++i) {
        QAction* action = actions.at(at);
        if (IsSessionAction(action) && action->data().value<app_session>().name == name) {
            *index = i;
            return action;
        }
    }
    return nullptr;
}

// Also runs when the sessions dialog reports a removed item. A name that is not among the recent
// entries changes nothing.
void MainWindow::RemoveAppSessionFromRecent(QString sessionName) {
    int i = 0;
    if (QAction* action = FindRecentSessionAction(sessionName, &i)) {
        ui->menuSessions->removeAction(action);
        delete action;
        // The index comes from the menu, so it is checked against the list before use.
        if (i < m_recentSessions.size())
            m_recentSessions.removeAt(i);
    }
}

// The name is held in three places: the action's text, the session in its data and
// m_recentSessions. All must change, since the data decides what a click loads and the list
// decides what is stored.
void MainWindow::RenameAppSessionInRecent(QString oldName, QString newName) {
    int i = 0;
    if (QAction* action = FindRecentSessionAction(oldName, &i)) {
        app_session s = action->data().value<app_session>();
        s.name = newName;
        action->setText(newName);
        // The value taken out of the QVariant is a copy, so the changed session has to be put
        // back.
        action->setData(QVariant::fromValue(s));
        if (i < m_recentSessions.size())
            m_recentSessions[i].name = newName;
    }
}

void MainWindow::MenuSessionsClear_triggered() {
    const int k = FirstRecentSessionIndex();
    while (!m_recentSessions.isEmpty()) {
        // Position k is read anew on each pass, because removing an action moves the next one up
        // into its place. The list's size ends the loop, and the type check keeps the closing
        // separator from being deleted should the menu hold fewer entries than the list.
        QAction* action = ui->menuSessions->actions().value(k);
        if (IsSessionAction(action)) {
            ui->menuSessions->removeAction(action);
            delete action;
        }
        m_recentSessions.removeLast();
    }
}

void MainWindow::MenuSessionsOpen_triggered(QAction* action) {
    if (!IsSessionAction(action))
        return;
    // Actions ahead of the recent entries are ignored even if they carry session data.
    const int k = FirstRecentSessionIndex();
    const QList<QAction*> actions = ui->menuSessions->actions();
    for (int i = 0; i < k && i < actions.size(); ++i)
        if (actions.at(i) == action)
            return;
    app_session s = action->data().value<app_session>();
    bool ok = false;
    const QString name = s.name;
    // Only the name and the kind of storage come from the menu entry. The documents are read
    // afresh, so the session opens as last saved and not as it was when the entry was made.
    s = s.inSettings ? LoadAppSessionFromSettings(name, &ok) : LoadAppSessionFromFile(name, &ok);
    if (!ok) {
        ShowSessionError(tr("Error loading session"));
        return;
    }
    // The name it was opened by replaces whatever the loaded data holds, since the current session
    // and the recent entries are matched by this name.
    s.name = name;
    OpenAppSession(s, true);
}

void MainWindow::LoadRecentSessions() {
    // A negative setting counts as 0, which keeps no recent sessions.
    m_maxRecentSessions = qMax(0, GlobalSettings::GetMaxResentFilesHistory(GlobalSettings::Instance()));
    const QVariant stored = GlobalSettings::Instance()->GetValue(QStringLiteral("RecentSessions"));
    const QByteArray bytes = stored.canConvert<QByteArray>() ? stored.toByteArray() : QByteArray();
    const QList<app_session> sessions = DecodeRecentSessions(bytes);
    // Each addition goes to the top, so the stored list is added from its end: for A, B, C the
    // order is C, B, A, and A ends up first again. If there are more than the limit allows, it is
    // the oldest that drop out.
    for (int i = sessions.size() - 1; i >= 0; --i)
        AddAppSessionToRecent(sessions.at(i));
}

void MainWindow::StoreRecentSessions() {
    GlobalSettings::SetRecentSessions(GlobalSettings::Instance(), EncodeRecentSessions(m_recentSessions));
}

// ---- capture, save, open ---------------------------------------------------------------------------

app_session MainWindow::CaptureAppSession() {
    app_session session = m_currentSession;
    session.documents.clear();
    for (int i = 0; i < m_docTab->count(); ++i)
        session.documents.append(m_docTab->GetTabSessionEntry(i));
    session.currentIndex = m_docTab->count() > 0 ? m_docTab->currentIndex() : -1;
    session.modified = QDateTime::currentDateTime();
    return session;
}

// Sessions without a name are skipped, so callers need not test for one. A session joins the
// recent entries only after it has been written.
void MainWindow::SaveAppSession(app_session& session) {
    if (session.name.isEmpty())
        return;
    session.modified = QDateTime::currentDateTime();
    if (StoreSession(session, session.name))
        AddAppSessionToRecent(session);
}

void MainWindow::SessionAfterDocumentChange() {
    // While a session is opening, only some of its tabs exist. Capturing now would replace its
    // full document list with a partial one and save that.
    if (m_openingSession)
        return;
    m_currentSession = CaptureAppSession();
    SaveAppSession(m_currentSession);
}

// Saves the session as last captured; the tabs are not read again here.
void MainWindow::saveComplete() {
    SaveAppSession(m_currentSession);
}

// Works on the documents captured before the tabs were closed. A new capture here would find the
// tabs gone and save an empty session.
void MainWindow::FinishSessionOnClose() {
    if (m_currentSession.name.isEmpty()) {
        m_currentSession.created = QDateTime::currentDateTime();
        // An unnamed session that has documents is kept in the settings under the autosave name.
        // One without documents stays unnamed, and SaveAppSession then skips it.
        if (!m_currentSession.documents.isEmpty()) {
            m_currentSession.name = QCoreApplication::translate("app_session", "Autosave session");
            m_currentSession.inSettings = true;
        }
    }
    m_currentSession.modified = QDateTime::currentDateTime();
    SaveAppSession(m_currentSession);
    if (m_restoreLastSessionApplication) {
        GlobalSettings* settings = GlobalSettings::Instance();
        // For an unnamed session this stores an empty path, the value at which RestoreLastSession
        // stops.
        GlobalSettings::SetLastOpenSessionPath(settings, m_currentSession.name);
        GlobalSettings::SetLastOpenSessionIsInSettings(settings, m_currentSession.inSettings ? 1 : 0);
    }
}

// m_currentSession must be captured before this call. If a tab refuses to close, the result is
// false and the session is not finished; tabs closed up to then stay closed.
bool MainWindow::CloseSessionDocuments() {
    // The count is taken once beforehand, since it shrinks as the tabs close.
    const int tabs = m_docTab->count();
    for (int i = 0; i < tabs; ++i) {
        if (!CloseCurrentTab(true))
            return false;
    }
    if (m_docTab->count() == 0)
        changePage();
    FinishSessionOnClose();
    return true;
}

bool MainWindow::OpenDocument(const QString& path, const QString& password) {
    PageStateHold hold(this);
    const bool opened = OpenDocumentBySuffix(path, password);
    if (opened && !m_openingSession) {
        // The first document opened in a window without a session starts an autosave session;
        // later documents join the session already there. The capture that follows then fills in
        // the tab.
        if (m_docTab->count() == 1 && m_currentSession.name.isEmpty())
            m_currentSession = MakeAutosaveSession();
        SessionAfterDocumentChange();
    }
    return opened;
}

// Receives the dialog's sessionOpened signal, which carries only the session and so cannot supply
// closeAll.
void MainWindow::OpenAppSession(app_session session) {
    OpenAppSession(session, true);
}

// Replaces the open session when closeAll is true, or adds the session's documents to the tabs
// already open when it is false. A document that cannot be opened does not stop the others.
void MainWindow::OpenAppSession(app_session session, bool closeAll) {
    // Choosing the session that is already current does nothing. Restoring at startup passes false
    // and is not held back by this test.
    if (closeAll && session.name == m_currentSession.name)
        return;
    // Must come before the tabs close, because FinishSessionOnClose saves what is captured here.
    m_currentSession = CaptureAppSession();
    if (closeAll && !CloseSessionDocuments())
        return;
    m_currentSession = session;
    m_openingSession = true;
    // Clears the flag on every way out, so later document changes are recorded again.
    auto done = qScopeGuard([this] { m_openingSession = false; });
    QString errors;
    // Lets pending work such as repainting run, but holds back clicks and keys so that no other
    // command can start in the middle of opening.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int base = m_docTab->count();
    GlobalSettings* settings = GlobalSettings::Instance();
    for (const DocumentViewState& entry : session.documents) {
        const QString& path = entry.path;
        if (!FileExists(path)) {
            errors += QStringLiteral("\n") + path + QStringLiteral(" - ") + tr("File does not exist");
        } else if (!m_openDocTwice && IsDocumentOpen(path)) {
            errors += QStringLiteral("\n") + path + QStringLiteral(" - ") +
                      tr("File is already opened and opening same file in multiple tabs option is off");
        } else if (!OpenDocument(path, QString())) {
            errors += QStringLiteral("\n") + path + QStringLiteral(" - ") + tr("Failed opening file");
        } else {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // The document just opened is taken to be the current tab, so the view settings below
            // go to that one.
            const int index = m_docTab->currentIndex();
            if (m_restoreLastSessionFiles) {
                m_docTab->ApplyViewState(index, entry);
            } else {
                m_docTab->ApplyInitialView(GlobalSettings::GetDefaultPageNavigation(settings),
                                           GlobalSettings::GetDefaultPageZoom(settings),
                                           GlobalSettings::GetDefaultPageLayout(settings),
                                           GlobalSettings::GetContinuousByDefault(settings), 0);
            }
            m_docTab->RunOpenAction(index, true);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    if (!errors.isEmpty())
        ShowSessionError(QStringLiteral("Failed to open some documents within a session:") + errors);
    // The stored index counts from the session's own first tab. With two tabs open beforehand and
    // a stored index of 1, tab 3 is chosen. An index of -1 with no earlier tabs gives -1, which
    // the range check turns away.
    const int k = base + session.currentIndex;
    if (k >= 0 && k < m_docTab->count())
        m_docTab->setCurrentIndex(k);
    // Called directly, so the window is brought up to date even when the index was out of range or
    // that tab was already the current one.
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
    GlobalSettings::SetLastOpenSessionPath(settings, session.name);
    GlobalSettings::SetLastOpenSessionIsInSettings(settings, session.inSettings ? 1 : 0);
    AddAppSessionToRecent(session);
}

app_session MainWindow::ReadLastSession(bool* ok) const {
    GlobalSettings* settings = GlobalSettings::Instance();
    const QString path = GlobalSettings::GetLastOpenSessionPath(settings);
    app_session session = GlobalSettings::GetLastOpenSessionIsInSettings(settings)
                              ? LoadAppSessionFromSettings(path, ok)
                              : LoadAppSessionFromFile(path, ok);
    // The stored path becomes the name, whatever the loaded data says, so that later saves go back
    // to the same place. Success or failure is reported only through ok.
    session.name = path;
    return session;
}

void MainWindow::RestoreLastSession() {
    const QString path = GlobalSettings::GetLastOpenSessionPath(GlobalSettings::Instance());
    if (path.isEmpty())
        return;
    bool ok = true;
    app_session session = ReadLastSession(&ok);
    if (!ok)
        ShowSessionError(tr("Failed to restore last open session:") + path);
    // Passing false keeps documents that are already open, and the session's tabs come after them.
    OpenAppSession(session, false);
    if (!m_filePath.isEmpty())
        IsDocumentOpen(m_filePath);
}

// Restores at most once per window. When no last session is recorded the flag stays unset, so a
// later call can still restore one.
void MainWindow::RestoreAppSession() {
    if (m_sessionRestored)
        return;
    if (GlobalSettings::GetLastOpenSessionPath(GlobalSettings::Instance()).isEmpty())
        return;
    RestoreLastSession();
    m_sessionRestored = true;
}

// ---- the session actions ----------------------------------------------------------------------------

QString MainWindow::ChooseSessionFileToOpen() {
    return QFileDialog::getOpenFileName(this, tr("Open File"), QString(), tr("session files (*.jxvsession)"));
}

// Returns an empty string when the dialog is cancelled, which the caller takes as giving up.
QString MainWindow::ChooseSessionFileToSave(const QString& folder, const QString& proposed) {
    QFileDialog dialog(this, tr("Save As..."));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setNameFilter(tr("JXV Session file (*.jxvsession)"));
    dialog.setDirectory(folder);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

bool MainWindow::SaveAppSessionToFileDialog(app_session& session) {
    QString folder = GlobalSettings::GetSaveFilePath(GlobalSettings::Instance(), QString());
    // Falls back to the documents folder when no save folder is set or the stored one no longer
    // exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = DocumentsFolder() + QDir::separator();
    const QString proposed =
        session.inSettings ? folder + QDir::separator() + session.name : session.name;
    const QString file = ChooseSessionFileToSave(folder, proposed);
    if (file.isEmpty())
        return false;
    // The file is written from a copy, so a failed write leaves the caller's session as it was. On
    // success the copy is taken over with whatever SaveToFile changed in it.
    app_session copy = session;
    if (!copy.SaveToFile(file)) {
        ShowSessionError(tr("The session could not be written:") + QStringLiteral("\n") + file);
        return false;
    }
    session = copy;
    return true;
}

void MainWindow::on_actionOpen_session_from_file_triggered() {
    const QString file = ChooseSessionFileToOpen();
    if (file.isEmpty())
        return;
    bool ok = false;
    app_session session = LoadAppSessionFromFile(file, &ok);
    if (!ok) {
        ShowSessionError(QStringLiteral("Failed to open session:") + file);
        return;
    }
    // The path serves as the name, which lets OpenAppSession recognise the file when it is already
    // the current session.
    session.name = file;
    OpenAppSession(session, true);
}

void MainWindow::on_actionSave_session_to_settings_triggered() {
    m_currentSession = CaptureAppSession();
    // An unnamed session is captured but not stored. Calling StoreSession directly leaves the
    // recent entries as they are.
    if (!m_currentSession.name.isEmpty())
        StoreSession(m_currentSession, m_currentSession.name);
}

void MainWindow::on_actionSave_session_to_file_triggered() {
    // Works on a local capture, so cancelling or a failed write leaves the current session alone.
    // After success the window goes on with the file's session, and later saves use it.
    app_session s = CaptureAppSession();
    if (SaveAppSessionToFileDialog(s)) {
        AddAppSessionToRecent(s);
        m_currentSession = s;
    }
}

void MainWindow::on_actionSave_and_close_current_session_triggered() {
    // Opens an empty session in place of the current one. If the current session has a name, it is
    // captured, its tabs are closed and it is saved; then there are no documents to open, and the
    // empty name keeps the new session out of the recent entries.
    OpenAppSession(app_session(), true);
}

void MainWindow::AutosaveBackup(const QString& path) {
    WriteBackupCopy(path);
}

// ---- managed sessions ---------------------------------------------------------------------------------

SessionsDialog* MainWindow::NewSessionsDialog() {
    auto* dialog = new SessionsDialog(this, &m_currentSession);
    // Opening waits until the dialog has closed; the window's session list follows removals and
    // renames at once.
    connect(dialog, &SessionsDialog::sessionOpened, this,
            QOverload<app_session>::of(&MainWindow::OpenAppSession), Qt::QueuedConnection);
    connect(dialog, &SessionsDialog::itemRemoved, this, &MainWindow::RemoveAppSessionFromRecent);
    connect(dialog, &SessionsDialog::itemRenamed, this, &MainWindow::RenameAppSessionInRecent);
    return dialog;
}

void MainWindow::on_actionSave_session_to_managed_sessions_triggered() {
    // Captured before the dialog is created, so the item added below describes the tabs open now.
    m_currentSession = CaptureAppSession();
    auto* dialog = NewSessionsDialog();
    m_currentSession.modified = QDateTime::currentDateTime();
    dialog->AddSessionItem(&m_currentSession);
    dialog->exec();
    delete dialog;
}

void MainWindow::on_actionManage_sessions_triggered() {
    auto* dialog = NewSessionsDialog();
    dialog->exec();
    // Cuts the connections so that nothing emitted during destruction reaches the window. A
    // sessionOpened call already queued is still delivered, since disconnecting does not withdraw
    // it.
    dialog->disconnect();
    delete dialog;
}
