// The Toolbars page of the preferences: the toolbars of the window, the items of the chosen one
// and the items that can still be added, by category. Every operation acts at once on the
// window's live toolbars through the toolbar model; the page only mirrors the model.
#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QWidget>

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class ToolBarSettings;

class ListWidgetController : public QObject {
    Q_OBJECT
public:
    explicit ListWidgetController(QListWidget* list);
    void AddItem(const QString& text, const QIcon& icon);
public slots:
    void onDeleteFromListItem(QListWidgetItem* item);
    void setFocus(int index);

private:
    QListWidget* list_;
};

class TreeWidgetController : public QObject {
    Q_OBJECT
public:
    explicit TreeWidgetController(QTreeWidget* tree);
    void AddCategories(const QStringList& titles);
    void AddItem(int column, const QString& category, const QString& title, const QIcon& icon);
    void TakeCurrentItem(QTreeWidgetItem* row);
    void ClearCategory(const QString& category);
    void SelectItem(const QString& title);

private:
    QTreeWidgetItem* FindRow(const QString& text) const;
    QTreeWidget* tree_;
};

class OptionToolBarForm : public QWidget {
    Q_OBJECT
public:
    OptionToolBarForm(QWidget* parent, int iconPack);
    ~OptionToolBarForm() override;

    void SetToolbarSettings(ToolBarSettings* settings);
    void ReadSettings() {}
    void WriteSettings();

    // The reset question; tests answer it.
    using ResetQuestion = std::function<bool()>;
    static void SetResetQuestion(ResetQuestion question);
    // Where the refusal of a name goes instead of a message box (tests catch it).
    using MessageSink = std::function<void(const QString&)>;
    static void SetMessageSink(MessageSink sink);

    QListWidget* ToolbarList() const { return toolbarList_; }
    QTreeWidget* AllTools() const { return allTools_; }
    QListWidget* CurrentTools() const { return currentTools_; }
    QLineEdit* NameEdit() const { return nameEdit_; }
    QAction* MaximumAction() const { return maximum_; }
    QAction* MinimumAction() const { return minimum_; }

public slots:
    void on_listWidgetToolBars_currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void on_pushButton_AddToolbar_clicked();
    void on_pushButton_DeleteToolbar_clicked();
    void on_pushButton_AddToolButton_clicked();
    void on_pushButton_RemoveToolButton_clicked();
    void on_pushButtonUp_clicked();
    void on_pushButtonDown_clicked();
    void on_action_Maximum_tools_triggered();
    void on_action_Minimum_tools_triggered();

signals:
    void onDeleteFromListWidgetToolBarsItem(QListWidgetItem* item);
    void onDeleteFromListWidgetExistItem(QListWidgetItem* item);

private:
    QString IdOfTitle(const QString& title) const;
    void ResetAll(bool maximum);
    void ShowMessage(const QString& text);

    ToolBarSettings* model_ = nullptr;
    QStringList allIds_;
    QMap<QString, QStringList> freeIds_;
    QMap<QString, QStringList> toolbarIds_;
    QListWidget* toolbarList_ = nullptr;
    QTreeWidget* allTools_ = nullptr;
    QListWidget* currentTools_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    ListWidgetController* toolbarController_ = nullptr;
    TreeWidgetController* treeController_ = nullptr;
    ListWidgetController* itemController_ = nullptr;
    QMenu* resetMenu_ = nullptr;
    QAction* maximum_ = nullptr;
    QAction* minimum_ = nullptr;
};
