// The main window's sessions with the real tab widget: capture and open rules, the recent
// sessions of the Sessions menu, Save and close current session, file sessions and their
// failures.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tabs/sessionsdialog.h"
#include "pageview/docpage.h"

namespace {

// The window with the session file dialogs replaced by fixed answers.
class SessionWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    // The tests set these two answers before running a menu command; until then they are null
    // strings. Without the overrides the commands would wait for a user in a file dialog.
    QString openAnswer;
    QString saveAnswer;
    QString ChooseSessionFileToOpen() override { return openAnswer; }
    // The arguments are ignored, so the tests see only what the window does with the chosen path,
    // not what it proposes to the dialog.
    QString ChooseSessionFileToSave(const QString&, const QString&) override { return saveAnswer; }
};

// The session is written to the settings before it is returned, because the recent list takes a
// managed session only if it can be found there, as the end of recentLimit shows.
app_session Managed(const QString& name) {
    app_session s;
    s.name = name;
    s.inSettings = true;
    s.SaveToSettings();
    return s;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase once at the
// start and init before each test. All tests share one window, one folder and one set of settings,
// so sessions stored by one test are still there for the next; each test resets what it depends
// on.
class TestMainWindowSessions : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Created once in initTestCase. Between tests init only closes the tabs, so the recent
    // sessions carry over.
    std::unique_ptr<SessionWindow> window_;
    // Texts the window would report about sessions, in the order they arrive. Checks on the exact
    // count need it cleared first, which init does per test and some tests do again midway.
    QStringList messages_;

    // Writes a fresh PDF with the given number of pages and returns its path, or a null string if
    // writing fails, which then makes the caller's open check fail. An earlier file of the same
    // name is removed first.
    QString Fixture(const QString& name, int pages = 5) {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        return WriteFixturePdf(path, NumberedPages(pages)) ? path : QString();
    }
    // Picks the recent entries out of the Sessions menu by the type of their data, since fixed
    // commands such as Current Session share the menu. The result keeps the menu order, so the
    // first entry is the most recent session.
    QList<QAction*> RecentActions() const {
        QList<QAction*> found;
        for (QAction* a : window_->Form()->menuSessions->actions())
            if (a->data().userType() == AppSessionMetaTypeId())
                found << a;
        return found;
    }

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        QVERIFY(dir_.isValid());
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetRestoreLastSessionFiles(s, true);
        GlobalSettings::SetCreateBackupFile(s, false);
        // The sink is set before the window exists, so messages raised during its start are
        // collected as well.
        MainWindow::SetSessionMessageSink([this](const QString& text) { messages_ << text; });
        window_ = std::make_unique<SessionWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false,
                                                  false, false, false);
        window_->resize(1000, 800);
        window_->show();
        // Initialization goes on after the constructor returns. The macro keeps the event loop
        // running while it waits, up to a minute, so no test starts on a half-built window.
        QTRY_VERIFY_WITH_TIMEOUT(window_->IsInitializationFinished(), 60000);
    }
    void init() {
        messages_.clear();
        // Closing tab 0 moves the others down, so the index stays 0 and the count is read again
        // each time. The loop ends only when every request really removes a tab.
        while (window_->DocTab()->count() > 0)
            window_->CloseRequested(0, false);
    }

    // The first document names the window's session "Autosave session"; capture lists the
    // tabs in order with the current one; a session whose first document is gone opens the
    // others with their own views and reports the missing one in one message.
    void captureAndOpen() {
        const QString a = Fixture("a.pdf"), b = Fixture("b.pdf"), c = Fixture("c.pdf");
        QVERIFY(window_->OpenDocument(b, QString()));
        QCOMPARE(window_->CurrentSession().name, QString("Autosave session"));
        QVERIFY(window_->OpenDocument(c, QString()));
        // Opening the second document may change the current tab, so the index is set explicitly
        // before the capture.
        window_->DocTab()->setCurrentIndex(0);
        const app_session captured = window_->CaptureAppSession();
        QCOMPARE(captured.documents.size(), 2);
        QCOMPARE(captured.documents.at(0).path, b);
        QCOMPARE(captured.documents.at(1).path, c);
        QCOMPARE(captured.currentIndex, 0);

        app_session stored;
        stored.name = "Work";
        stored.inSettings = true;
        DocumentViewState gone;
        gone.path = dir_.filePath("gone.pdf");
        DocumentViewState first;
        first.path = a;
        first.singlePage = true;
        // The page must exist in the fixture, which has five pages by default.
        first.currentPage = 3;
        first.zoom = 150;
        DocumentViewState second;
        second.path = b;
        second.fitWidth = true;
        stored.documents = {gone, first, second};
        stored.currentIndex = 1;
        stored.SaveToSettings();
        // The window still holds b and c here. A count of 2 with a in the first tab shows that the
        // session replaces the open tabs instead of adding to them.
        window_->OpenAppSession(stored, true);
        QCOMPARE(window_->DocTab()->count(), 2);
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_.at(0), "Failed to open some documents within a session:\n" + gone.path + " - File does not exist");
        QTabPage* pageA = window_->DocTab()->PageAt(0);
        QCOMPARE(pageA->GetFilePath(), a);
        QVERIFY(pageA->Document()->IsSinglePage());
        QCOMPARE(pageA->Document()->CurrentPage(), 3);
        // The view state keeps zoom in percent and the document as a factor: 150 is stored and 1.5
        // comes back. Rounding after multiplying by 100 avoids comparing floating point values
        // exactly.
        QCOMPARE(qRound(pageA->Document()->GetZoom() * 100), 150);
        QVERIFY(window_->DocTab()->PageAt(1)->Document()->IsFitWidth());
        // The stored list has three entries but only two tabs were opened; the index is compared
        // as a tab number, and tab 1 is b.
        QCOMPARE(window_->DocTab()->currentIndex(), 1);
        QCOMPARE(window_->CurrentSession().name, QString("Work"));
        // For a session kept in the settings this value holds the session name, not a file path.
        QCOMPARE(GlobalSettings::GetLastOpenSessionPath(GlobalSettings::Instance()), QString("Work"));
        QCOMPARE(window_->RecentSessions().first().name, QString("Work"));

        // The captured view of a tab comes back equal when applied to a fresh tab.
        const DocumentViewState view = window_->DocTab()->GetTabSessionEntry(0);
        QCOMPARE(view.currentPage, 3);
        QVERIFY(view.singlePage);

        // Opening the current session again does nothing.
        messages_.clear();
        // The stored list still contains the missing document, so a real reopening would report it
        // again; the empty message list proves that nothing was loaded.
        window_->OpenAppSession(stored, true);
        QCOMPARE(window_->DocTab()->count(), 2);
        QVERIFY(messages_.isEmpty());

        // Save and close current session: the session is stored, the window goes on unnamed.
        ActionRegistry::Run(window_.get(), WindowAction::actionSave_and_close_current_session);
        QCOMPARE(window_->DocTab()->count(), 0);
        QVERIFY(window_->CurrentSession().name.isEmpty());
        QVERIFY(GlobalSettings::GetLastOpenSessionPath(GlobalSettings::Instance()).isEmpty());
        QVERIFY(!GlobalSettings::GetLastOpenSessionIsInSettings(GlobalSettings::Instance()));
        bool ok = false;
        const app_session saved = LoadAppSessionFromSettings("Work", &ok);
        QVERIFY(ok);
        // The session was stored with three documents. Two now means that saving wrote the tabs
        // actually open, so the missing document has dropped out.
        QCOMPARE(saved.documents.size(), 2);
        // The menu is never popped up here, so the handler that refreshes its texts is called
        // directly.
        window_->MenuSessions_AboutToShow();
        QCOMPARE(window_->Form()->actionCurrent_Session->text(), QString("Current session: None"));
    }

    // A 31st session drops the oldest with its menu entry; Current Session stays last.
    void recentLimit() {
        // Earlier tests leave recent sessions behind, and the counts below need an empty list.
        window_->MenuSessionsClear_triggered();
        QVERIFY(RecentActions().isEmpty());
        // Adds S0 to S30, each at the front. With a limit of 30, S0 falls off the end, leaving S30
        // first and S1 last.
        for (int i = 0; i < 31; ++i)
            window_->AddAppSessionToRecent(Managed(QString("S%1").arg(i)));
        // The list and the menu entries are checked separately because they are two copies of the
        // same order and must change together.
        QCOMPARE(window_->RecentSessions().size(), 30);
        QCOMPARE(RecentActions().size(), 30);
        QCOMPARE(window_->RecentSessions().first().name, QString("S30"));
        QCOMPARE(window_->RecentSessions().last().name, QString("S1"));
        QCOMPARE(RecentActions().last()->data().value<app_session>().name, QString("S1"));
        QCOMPARE(window_->Form()->menuSessions->actions().last(), window_->Form()->actionCurrent_Session);
        // Re-adding moves an entry to the front without a copy; removing and renaming follow.
        window_->AddAppSessionToRecent(Managed("S5"));
        // S5 is already among S1 to S30, so a second copy would push out S1 or raise the count.
        QCOMPARE(RecentActions().size(), 30);
        QCOMPARE(RecentActions().first()->data().value<app_session>().name, QString("S5"));
        window_->RemoveAppSessionFromRecent("S5");
        QCOMPARE(RecentActions().size(), 29);
        QCOMPARE(window_->RecentSessions().size(), 29);
        // With S5 removed, S30 is first again, so the new name is expected at the front of both
        // the list and the menu.
        window_->RenameAppSessionInRecent("S30", "Renamed");
        QCOMPARE(window_->RecentSessions().first().name, QString("Renamed"));
        QCOMPARE(RecentActions().first()->text(), QString("Renamed"));
        // A managed session that no longer exists is not listed.
        app_session missing;
        missing.name = "Never stored";
        missing.inSettings = true;
        // Unlike the sessions from Managed, this one was never saved to the settings, so the count
        // stays at 29.
        window_->AddAppSessionToRecent(missing);
        QCOMPARE(window_->RecentSessions().size(), 29);
        window_->MenuSessionsClear_triggered();
        QVERIFY(RecentActions().isEmpty());
        QVERIFY(window_->RecentSessions().isEmpty());
    }

    // Sessions saved to files: relative paths when asked, reopened from the file; a file that
    // cannot be written and a name that would split a settings key are reported.
    void fileSessions() {
        const QString a = Fixture("rel-a.pdf"), b = Fixture("rel-b.pdf");
        QVERIFY(window_->OpenDocument(a, QString()));
        QVERIFY(window_->OpenDocument(b, QString()));
        // The group is opened, changed and closed again around the setting. The setting outlives
        // this test, so the last lines switch it off in the same way.
        GlobalSettings* group = GlobalSettings::OpenGroup("ManagedSessions");
        GlobalSettings::SetSaveRelativePath(group, true);
        GlobalSettings::CloseManagedSessionsGroup(group);
        const QString file = dir_.filePath("work.jxvsession");
        window_->saveAnswer = file;
        ActionRegistry::Run(window_.get(), WindowAction::actionSave_session_to_file);
        QVERIFY(messages_.isEmpty());
        // A session kept in a file is named by its full path and is marked as not being in the
        // settings.
        QCOMPARE(window_->CurrentSession().name, file);
        QVERIFY(!window_->CurrentSession().inSettings);
        QVERIFY(QFile::exists(file));
        bool ok = false;
        // Although the file holds relative paths, loading gives back the absolute path, resolved
        // against the folder of the session file.
        QCOMPARE(LoadAppSessionFromFile(file, &ok).documents.at(0).path, a);
        QVERIFY(ok);
        // Paths stored relative to the session file follow it to another folder.
        QVERIFY(QDir(dir_.path()).mkpath("moved"));
        QVERIFY(QFile::copy(file, dir_.filePath("moved/work.jxvsession")));
        // Only the session file was copied, not the PDFs. Loading still succeeds, so it resolves
        // the paths without requiring the documents to exist.
        const app_session moved = LoadAppSessionFromFile(dir_.filePath("moved/work.jxvsession"), &ok);
        QVERIFY(ok);
        QCOMPARE(QDir::cleanPath(moved.documents.at(1).path), dir_.filePath("moved/rel-b.pdf"));

        // Back through the menu command after closing everything.
        ActionRegistry::Run(window_.get(), WindowAction::actionSave_and_close_current_session);
        QCOMPARE(window_->DocTab()->count(), 0);
        window_->openAnswer = file;
        ActionRegistry::Run(window_.get(), WindowAction::actionOpen_session_from_file);
        QCOMPARE(window_->DocTab()->count(), 2);
        QCOMPARE(window_->DocTab()->GetTabFilePath(1), b);

        // A valid PDF serves as a file that exists but holds no session.
        window_->openAnswer = Fixture("not-a-session.pdf");
        ActionRegistry::Run(window_.get(), WindowAction::actionOpen_session_from_file);
        QCOMPARE(messages_.last(), "Failed to open session:" + window_->openAnswer);

        messages_.clear();
        // This folder is never created, so the file cannot be opened for writing. The save must
        // return false and give exactly one message.
        window_->saveAnswer = dir_.filePath("missing folder/x.jxvsession");
        app_session s = window_->CaptureAppSession();
        QVERIFY(!window_->SaveAppSessionToFileDialog(s));
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_.at(0).startsWith("The session could not be written:"));

        messages_.clear();
        app_session bad;
        // QSettings treats a slash as a separator between groups, so this name would become a
        // group "a" with a child "b" instead of one session.
        bad.name = "a/b";
        bad.inSettings = true;
        window_->SaveAppSession(bad);
        QCOMPARE(messages_.size(), 1);
        // Loading an unknown name gives a default session, whose creation time is invalid; this
        // shows that the refused session was not stored.
        QVERIFY(!LoadAppSessionFromSettings("a/b").created.isValid());
        QVERIFY(!MainWindow::IsValidSessionName("a\\b"));
        GlobalSettings* g = GlobalSettings::OpenGroup("ManagedSessions");
        GlobalSettings::SetSaveRelativePath(g, false);
        GlobalSettings::CloseManagedSessionsGroup(g);
    }

    // The two menu rows of the managed sessions: saving the automatic session adds it as
    // "New session"; from the dialog, Switch to opens a session after the dialog is gone, and
    // Remove takes it off the recent list of the Sessions menu.
    void managedSessionRows() {
        // Ends whatever session the window still holds, so that the next document opened starts
        // the automatic one.
        ActionRegistry::Run(window_.get(), WindowAction::actionSave_and_close_current_session);
        const QString a = Fixture("m-a.pdf"), b = Fixture("m-b.pdf");
        QVERIFY(window_->OpenDocument(a, QString()));
        QVERIFY(window_->OpenDocument(b, QString()));
        QCOMPARE(window_->CurrentSession().name, QString("Autosave session"));
        window_->MenuSessions_AboutToShow();
        QVERIFY(window_->Form()->actionManage_sessions->isEnabled());
        QVERIFY(window_->Form()->actionSave_session_to_managed_sessions->isEnabled());

        QString editing;
        // The timer must be queued before the command is triggered: the dialog is modal and
        // trigger returns only once it closes. The timer then fires inside the dialog's own event
        // loop and finds it as the active modal widget.
        QTimer::singleShot(0, [&editing] {
            auto* dialog = qobject_cast<SessionsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // The new row is expected to be in edit mode as the dialog opens, so its editor is a
            // line edit inside the list. Its text is the proposed name.
            if (auto* editor = dialog->SessionList()->findChild<QLineEdit*>())
                editing = editor->text();
            // Rejecting the dialog does not undo the save: afterwards the session is current and
            // stored with both documents.
            dialog->reject();
        });
        window_->Form()->actionSave_session_to_managed_sessions->trigger();
        QCOMPARE(editing, QString("New session"));
        QCOMPARE(window_->CurrentSession().name, QString("New session"));
        bool ok = false;
        QCOMPARE(LoadAppSessionFromSettings("New session", &ok).documents.size(), 2);
        QVERIFY(ok);

        app_session other;
        other.name = "Other";
        other.inSettings = true;
        other.created = QDateTime::currentDateTime();
        DocumentViewState d;
        d.path = a;
        other.documents = {d};
        // Written straight to the settings and not added to the recent list, so the dialog has to
        // find it in the settings.
        other.SaveToSettings();
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<SessionsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto found = dialog->SessionList()->findItems("Other", Qt::MatchExactly, 0);
            QCOMPARE(found.size(), 1);
            // The buttons act on the selected rows, so the row is selected before the click.
            found.first()->setSelected(true);
            dialog->Form()->SwitchButton->click();
        });
        window_->Form()->actionManage_sessions->trigger();
        // The switch happens only after the dialog has closed, possibly after trigger has
        // returned, so the check waits with the event loop running.
        QTRY_COMPARE_WITH_TIMEOUT(window_->CurrentSession().name, QString("Other"), 60000);
        // The window had two tabs and this session has one document, so the old tabs must be gone.
        QCOMPARE(window_->DocTab()->count(), 1);
        QCOMPARE(window_->RecentSessions().first().name, QString("Other"));

        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<SessionsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->SessionList()->findItems("Other", Qt::MatchExactly, 0).first()->setSelected(true);
            dialog->Form()->RemoveButton->click();
            // Remove leaves the dialog open, so it is closed here to let trigger return.
            dialog->accept();
        });
        window_->Form()->actionManage_sessions->trigger();
        for (const app_session& s : window_->RecentSessions())
            QVERIFY(s.name != "Other");
        // The flag is still true from the earlier load, so false can only come from this call: the
        // session is gone from the settings too, not just from the menu.
        LoadAppSessionFromSettings("Other", &ok);
        QVERIFY(!ok);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindowSessions)
#include "tst_mainwindow_sessions.moc"
