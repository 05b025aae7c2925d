#pragma once

#include <QDialog>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>

#include "tabs/appsession.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTreeWidget;

// The form of the sessions dialog, built in code.
class Ui_SessionsDialog {
public:
    QLabel* label = nullptr;
    QTreeWidget* SessionList = nullptr;
    QPushButton* NewButton = nullptr;
    QPushButton* CloneButton = nullptr;
    QPushButton* SwitchButton = nullptr;
    QPushButton* ImportButton = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* RenameButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* RemoveAllButton = nullptr;
    QCheckBox* relativePaths = nullptr;
    QDialogButtonBox* ButtonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

// One row of the dialog: a managed session and the name the row had before its last change.
class QTreeItemSessionData : public QTreeWidgetItem {
public:
    explicit QTreeItemSessionData(const app_session& s);

    app_session session;
    QString previousName;
};

// The session name editor: a line edit that takes at most 40 characters.
class LimitTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent,
                          const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

// Lists the managed sessions and lets the user create, clone, rename, remove, import and export
// them or switch the window to one. Rows live in memory; the whole group "ManagedSessions" is
// written back when the dialog is destroyed.
class SessionsDialog : public QDialog {
    Q_OBJECT
public:
    // Connects the signals to the parent's slots OpenAppSession (queued), RemoveAppSessionFromRecent
    // and RenameAppSessionInRecent when the parent has them.
    SessionsDialog(QWidget* parent, app_session* currentSession);
    ~SessionsDialog() override;

    QTreeItemSessionData* AddSessionItem(app_session* session);
    QTreeWidget* SessionList() const;
    Ui_SessionsDialog* Form() const { return ui; }

    // Managed session names are settings keys: "/" and "\" would split them.
    static bool IsValidSessionName(const QString& name);

signals:
    void sessionOpened(app_session session);
    void itemRemoved(QString name);
    void itemRenamed(QString oldName, QString newName);

public slots:
    void OpenSession(QTreeWidgetItem* p_session);
    void on_ImportButton_clicked();
    void on_RemoveButton_clicked();
    void on_ExportButton_clicked();
    void on_RemoveAllButton_clicked();
    void on_RenameButton_clicked();
    void on_NewButton_clicked();
    void on_SwitchButton_clicked();
    void on_ItemChanged(QTreeWidgetItem* p_item);
    void on_SelectionChanged();
    QString GetUniqueSessionName(QString name);
    void on_relativePaths_stateChanged(int checkedState);
    void on_CloneButton_clicked();

protected:
    // The questions the dialog asks; tests replace them. An empty name means cancelled.
    virtual QString AskNewSessionName(const QString& suggestion);
    virtual QStringList ChooseImportFiles();
    // Returns the chosen file (one session) or folder (several); empty when cancelled.
    virtual QString ChooseExportTarget(bool single, const QString& folder, const QString& proposed);
    virtual void ShowError(const QString& text);

private:
    QList<QTreeItemSessionData*> Rows() const;
    QList<QTreeItemSessionData*> SelectedRows() const;
    QTreeItemSessionData* AppendRow(const app_session& session);
    void SwitchTo(QTreeItemSessionData* row);

    Ui_SessionsDialog* ui;
    app_session* currentSession;
    bool m_handlingChange = false;
};
