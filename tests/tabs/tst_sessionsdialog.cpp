// The managed-sessions dialog: unique names, renames refused or restored, the name editor's
// limit, removal reaching the window's recent list, import and export, and the write-back of
// the whole group when the dialog is destroyed.
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "tabs/appsession.h"
#include "tabs/sessionsdialog.h"

namespace {

// The dialog with its questions answered by the test.
class Dialog : public SessionsDialog {
public:
    using SessionsDialog::SessionsDialog;
    QString newName;
    QStringList importFiles;
    QString exportTarget;
    bool exportSingle = false;
    QStringList errors;

protected:
    QString AskNewSessionName(const QString& suggestion) override {
        return newName == QLatin1String("<suggestion>") ? suggestion : newName;
    }
    QStringList ChooseImportFiles() override { return importFiles; }
    QString ChooseExportTarget(bool single, const QString&, const QString&) override {
        exportSingle = single;
        return exportTarget;
    }
    void ShowError(const QString& text) override { errors << text; }
};

// Stands in for the main window, which connects the dialog's signals as Listen() does.
class Window : public QWidget {
    Q_OBJECT
public:
    QStringList removed;
    QStringList renamed;
    QStringList opened;
    void Listen(SessionsDialog* dialog) {
        connect(dialog, &SessionsDialog::sessionOpened, this, &Window::OpenAppSession, Qt::QueuedConnection);
        connect(dialog, &SessionsDialog::itemRemoved, this, &Window::RemoveAppSessionFromRecent);
        connect(dialog, &SessionsDialog::itemRenamed, this, &Window::RenameAppSessionInRecent);
    }
public slots:
    void OpenAppSession(app_session session) { opened << session.name; }
    void RemoveAppSessionFromRecent(QString name) { removed << name; }
    void RenameAppSessionInRecent(QString oldName, QString newName) { renamed << oldName + "->" + newName; }
};

app_session Stored(const QString& name, int documents = 1) {
    app_session s;
    s.name = name;
    s.created = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    s.modified = s.created;
    for (int i = 0; i < documents; ++i) {
        DocumentViewState d;
        d.path = QStringLiteral("/docs/%1-%2.pdf").arg(name).arg(i);
        s.documents << d;
    }
    s.SaveToSettings();
    return s;
}

QStringList Names(const SessionsDialog& dialog) {
    QStringList names;
    for (int i = 0; i < dialog.SessionList()->topLevelItemCount(); ++i)
        names << dialog.SessionList()->topLevelItem(i)->text(0);
    names.sort();
    return names;
}

QTreeWidgetItem* Row(const SessionsDialog& dialog, const QString& name) {
    const auto found = dialog.SessionList()->findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
}

void Select(const SessionsDialog& dialog, const QStringList& names) {
    dialog.SessionList()->clearSelection();
    for (const QString& n : names)
        Row(dialog, n)->setSelected(true);
}

void ClearGroup() {
    GlobalSettings* s = GlobalSettings::OpenGroup(QStringLiteral("ManagedSessions"));
    for (const QString& key : GlobalSettings::Instance()->KeysContaining(QStringLiteral("ManagedSessions/")))
        s->Remove(key);
    GlobalSettings::CloseManagedSessionsGroup(s);
}

}  // namespace

class TestSessionsDialog : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        AppSessionMetaTypeId();
    }
    void init() { ClearGroup(); }

    // Rows come from the stored sessions only; New with the suggestion twice and Clone twice give
    // the first free names.
    void uniqueNames() {
        Stored(QStringLiteral("Work"));
        GlobalSettings* s = GlobalSettings::OpenGroup(QStringLiteral("ManagedSessions"));
        GlobalSettings::SetSaveRelativePath(s, true);
        GlobalSettings::CloseManagedSessionsGroup(s);

        Window window;
        {
            Dialog dialog(&window, nullptr);
            window.Listen(&dialog);
            QCOMPARE(Names(dialog), QStringList{"Work"});
            QVERIFY(dialog.Form()->relativePaths->isChecked());
            dialog.newName = QStringLiteral("<suggestion>");
            dialog.on_NewButton_clicked();
            dialog.on_NewButton_clicked();
            Select(dialog, {"Work"});
            QVERIFY(dialog.Form()->CloneButton->isEnabled());
            dialog.on_CloneButton_clicked();
            Select(dialog, {"Work"});
            dialog.on_CloneButton_clicked();
            QCOMPARE(Names(dialog),
                     (QStringList{"New session", "New session_1", "Work", "Work_1", "Work_2"}));
            QCOMPARE(Row(dialog, "Work_2")->text(3), QStringLiteral("1"));
            QVERIFY(dialog.errors.isEmpty());
        }
        // New switches to the new session once the dialog is gone (queued), the check box's key
        // is no session and survives the write-back.
        QVERIFY(window.opened.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(window.opened, (QStringList{"New session", "New session_1"}), 60000);
        bool ok = false;
        QCOMPARE(LoadAppSessionFromSettings(QStringLiteral("Work_2"), &ok).documents.size(), 1);
        QVERIFY(ok);
        s = GlobalSettings::OpenGroup(QStringLiteral("ManagedSessions"));
        QVERIFY(GlobalSettings::GetSaveRelativePath(s));
        GlobalSettings::CloseManagedSessionsGroup(s);
    }

    // A typed name replaces the row's name unless it is empty, taken by another row, or holds a
    // separator: then the previous name comes back.
    void rename_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("refused");
        QTest::newRow("new name") << "Travel" << "Travel" << false;
        QTest::newRow("empty") << "" << "Work" << false;
        QTest::newRow("other row's name") << "Home" << "Work" << false;
        QTest::newRow("slash") << "a/b" << "Work" << true;
        QTest::newRow("backslash") << "a\\b" << "Work" << true;
    }
    void rename() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        Stored(QStringLiteral("Work"));
        Stored(QStringLiteral("Home"));
        app_session current = LoadAppSessionFromSettings(QStringLiteral("Work"));
        current.name = QStringLiteral("Work");
        Window window;
        {
            Dialog dialog(&window, &current);
            window.Listen(&dialog);
            Row(dialog, "Work")->setText(0, typed);  // as the editor commits it
            QVERIFY(Row(dialog, expected));
            QCOMPARE(Names(dialog).size(), 2);
            QCOMPARE(dialog.errors.size(), refused ? 1 : 0);
            QCOMPARE(window.renamed, expected == "Work" ? QStringList() : QStringList{"Work->" + expected});
            QCOMPARE(current.name, expected);
        }
        bool ok = false;
        LoadAppSessionFromSettings(expected, &ok);
        QVERIFY(ok);
        LoadAppSessionFromSettings(QStringLiteral("Home"), &ok);
        QVERIFY(ok);
        if (expected != "Work") {
            LoadAppSessionFromSettings(QStringLiteral("Work"), &ok);
            QVERIFY(!ok);
        }
    }

    // The tree's editor takes 40 characters; a name typed in the New question is kept whole.
    void nameLength() {
        Dialog dialog(nullptr, nullptr);
        QStyleOptionViewItem option;
        QWidget host;
        std::unique_ptr<QWidget> editor(
            dialog.SessionList()->itemDelegateForColumn(0)->createEditor(&host, option, QModelIndex()));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        QVERIFY(line);
        QCOMPARE(line->maxLength(), 40);
        dialog.newName = QString(50, QLatin1Char('n'));
        dialog.on_NewButton_clicked();
        QCOMPARE(Names(dialog), QStringList{QString(50, QLatin1Char('n'))});
    }

    // Remove tells the window (its recent list); Remove All does not, and both write back.
    void removeAndRemoveAll() {
        for (const char* n : {"A", "B", "C"})
            Stored(QLatin1String(n));
        Window window;
        {
            Dialog dialog(&window, nullptr);
            window.Listen(&dialog);
            Select(dialog, {"A", "C"});
            QVERIFY(dialog.Form()->RemoveButton->isEnabled());
            QVERIFY(!dialog.Form()->RenameButton->isEnabled());
            dialog.on_RemoveButton_clicked();
            QCOMPARE(Names(dialog), QStringList{"B"});
            QCOMPARE(window.removed, (QStringList{"A", "C"}));
        }
        bool ok = true;
        LoadAppSessionFromSettings(QStringLiteral("A"), &ok);
        QVERIFY(!ok);
        {
            Dialog dialog(&window, nullptr);
            window.Listen(&dialog);
            QCOMPARE(Names(dialog), QStringList{"B"});
            dialog.on_RemoveAllButton_clicked();
            QVERIFY(!dialog.Form()->RemoveAllButton->isEnabled());
        }
        QCOMPARE(window.removed.size(), 2);
        LoadAppSessionFromSettings(QStringLiteral("B"), &ok);
        QVERIFY(!ok);
    }

    // Two files with one base name get distinct names; a file that is no session is reported
    // in one message while the others are imported.
    void import() {
        Stored(QStringLiteral("trip"));
        QDir(dir_.path()).mkpath("one");
        QDir(dir_.path()).mkpath("two");
        app_session a = Stored(QStringLiteral("x"), 2);
        QVERIFY(a.SaveToFile(dir_.filePath("one/trip.jxvsession")));
        QVERIFY(a.SaveToFile(dir_.filePath("two/trip.jxvsession")));
        QFile junk(dir_.filePath("junk.jxvsession"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a session");
        junk.close();
        ClearGroup();
        Stored(QStringLiteral("trip"));

        Dialog dialog(nullptr, nullptr);
        dialog.importFiles = QStringList() << dir_.filePath("one/trip.jxvsession") << dir_.filePath("junk.jxvsession")
                                           << dir_.filePath("two/trip.jxvsession");
        dialog.on_ImportButton_clicked();
        QCOMPARE(Names(dialog), (QStringList{"trip", "trip_1", "trip_2"}));
        QCOMPARE(Row(dialog, "trip_2")->text(3), QStringLiteral("2"));
        QCOMPARE(dialog.errors, QStringList() << "Failed to load sessions:\n" + dir_.filePath("junk.jxvsession") + "\n");
    }

    // Several sessions go into a folder as "<name>.jxvsession"; a target that cannot be written
    // is reported.
    void exportSessions() {
        Stored(QStringLiteral("A"), 1);
        Stored(QStringLiteral("B"), 3);
        Dialog dialog(nullptr, nullptr);
        QDir(dir_.path()).mkpath("out");
        dialog.exportTarget = dir_.filePath("out");
        Select(dialog, {"A", "B"});
        dialog.on_ExportButton_clicked();
        QVERIFY(!dialog.exportSingle);
        bool ok = false;
        QCOMPARE(LoadAppSessionFromFile(dir_.filePath("out/B.jxvsession"), &ok).documents.size(), 3);
        QVERIFY(ok);
        LoadAppSessionFromFile(dir_.filePath("out/A.jxvsession"), &ok);
        QVERIFY(ok);
        QVERIFY(dialog.errors.isEmpty());

        Select(dialog, {"A"});
        dialog.exportTarget = dir_.filePath("missing/folder/A.jxvsession");
        dialog.on_ExportButton_clicked();
        QVERIFY(dialog.exportSingle);
        QCOMPARE(dialog.errors.size(), 1);
        QVERIFY(dialog.errors.first().contains(dialog.exportTarget));
    }

    // The window's current managed session follows a clone of itself; the automatic session
    // saved to the managed sessions becomes "New session" (or the next free name), in edit mode.
    void currentSessionAndAutosave() {
        Stored(QStringLiteral("Work"));
        Stored(QStringLiteral("New session"));
        app_session current = LoadAppSessionFromSettings(QStringLiteral("Work"));
        current.name = QStringLiteral("Work");
        {
            Dialog dialog(nullptr, &current);
            Select(dialog, {"Work"});
            dialog.on_CloneButton_clicked();
        }
        QCOMPARE(current.name, QStringLiteral("Work_1"));

        app_session autosave = MakeAutosaveSession();
        DocumentViewState d;
        d.path = QStringLiteral("/docs/a.pdf");
        autosave.documents << d << DocumentViewState();
        {
            Dialog dialog(nullptr, &autosave);
            dialog.show();
            QTreeWidgetItem* row = dialog.AddSessionItem(&autosave);
            QCOMPARE(row->text(0), QStringLiteral("New session_1"));
            QCOMPARE(row->text(3), QStringLiteral("1"));  // the entry without a path is left out
            auto* editor = dialog.SessionList()->findChild<QLineEdit*>();
            QVERIFY(editor && editor->isVisible());
            QCOMPARE(editor->text(), QStringLiteral("New session_1"));
            QCOMPARE(autosave.name, QStringLiteral("New session_1"));
        }
        bool ok = false;
        QCOMPARE(LoadAppSessionFromSettings(QStringLiteral("New session_1"), &ok).documents.size(), 1);
        QVERIFY(ok);
    }

    // Every button icon of the dialog exists in the dark, normal and disabled sets.
    void iconsInEveryVariant() {
        Dialog dialog(nullptr, nullptr);
        for (const char* name : {"document-new-insert", "edit-copy", "document-import", "document-export",
                                 "draw-pencil", "document-delete-pages", "edit-delete"})
            for (const char* variant : {"dark", "normal", "disabled"})
                QVERIFY2(QFile::exists(QStringLiteral(":/toolbar/icons/%1/%2.svg").arg(variant, name)), name);
        QVERIFY(!dialog.Form()->RemoveAllButton->icon().isNull());
        QVERIFY(dialog.Form()->SwitchButton->icon().isNull());
    }

    // The header's sort column and order are kept across dialogs.
    void sortKept() {
        Stored(QStringLiteral("A"));
        {
            Dialog dialog(nullptr, nullptr);
            dialog.SessionList()->sortByColumn(3, Qt::DescendingOrder);
        }
        Dialog dialog(nullptr, nullptr);
        QCOMPARE(dialog.SessionList()->header()->sortIndicatorSection(), 3);
        QCOMPARE(dialog.SessionList()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(Names(dialog), QStringList{"A"});
    }
};

QTEST_MAIN(TestSessionsDialog)
#include "tst_sessionsdialog.moc"
