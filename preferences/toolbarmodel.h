// The model of the main window's toolbars: which toolbars exist, in which order, and which
// catalogue items each holds; what an id stands for (a registered action, or a widget made by
// a factory); and the layout as it is saved in and loaded from the settings store.
#pragma once

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class QWidget;

// One placed item: its id and category, the toolbar action showing it and, for a composite
// item, its widget.
class ToolbarItem : public QObject {
    Q_OBJECT
public:
    ToolbarItem(QAction* action, const QString& id, const QString& category, QWidget* widget, QObject* parent);
    ~ToolbarItem() override;

    QString Id() const { return id_; }
    QString Category() const { return category_; }
    QAction* Action() const { return action_; }
    QWidget* Widget() const { return widget_; }
    bool HasWidget() const { return widget_ != nullptr; }
    void DeleteWidget();

private:
    QString id_;
    QString category_;
    // The window's actions may go before the toolbars when the window is destroyed.
    QPointer<QAction> action_;
    QPointer<QWidget> widget_;
};

// One toolbar with its items and its checkable entry in the toolbars menu.
class ToolBarData : public QObject {
    Q_OBJECT
public:
    ToolBarData(QToolBar* toolbar, QMenu* menu, const QString& name, QObject* parent);
    ~ToolBarData() override;

    ToolbarItem* AddItem(QAction* action, const QString& id, const QString& category, QWidget* widget);
    ToolbarItem* ItemAt(int index) const;
    void RemoveItem(ToolbarItem* item);
    void RemoveItemAt(int index);
    void Clear();
    void SwapItems(int a, int b);
    void DeleteToolBar();

    QToolBar* ToolBar() const { return toolbar_; }
    const QList<ToolbarItem*>& Items() const { return items_; }
    QString Name() const { return name_; }
    QAction* MenuAction() const { return menuAction_; }
    QStringList ItemIds() const;

private:
    QPointer<QToolBar> toolbar_;
    QList<ToolbarItem*> items_;
    QPointer<QMenu> menu_;
    QAction* menuAction_ = nullptr;
    QString name_;
};

class AbstractToolbarSettings : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    explicit AbstractToolbarSettings(QObject* parent = nullptr);
    ~AbstractToolbarSettings() override;

    // Toolbar names are settings keys: "/" and "\" would split them, and an empty name cannot
    // be stored.
    static bool IsValidToolbarName(const QString& name);

    void SetMainWindow(QMainWindow* window) { mainWindow_ = window; }
    void SetToolbarMenu(QMenu* menu) { toolbarMenu_ = menu; }
    QMainWindow* MainWindowOf() const { return mainWindow_; }
    QMenu* ToolbarMenu() const { return toolbarMenu_; }

    void RegisterAction(QAction* action, const QString& id);
    void RegisterFactory(const QString& id, Factory factory) { factories_.insert(id, std::move(factory)); }
    void RegisterIcon(const QString& id, const QIcon& icon) { icons_.insert(id, icon); }
    QAction* RegisteredAction(const QString& id) const { return actions_.value(id); }
    bool HasFactory(const QString& id) const { return factories_.contains(id); }

    // A new empty toolbar (null for a name IsValidToolbarName refuses).
    ToolBarData* AddToolbar(const QString& name, bool breakBefore);
    void AddItem(ToolBarData* data, const QString& id, const QString& category);
    void AddItemToToolbar(const QString& toolbarName, const QString& id, const QString& category);
    QIcon ItemIcon(const QString& id) const;
    static QString CategoryOfItem(const QString& id);
    QStringList AvailableItemIds() const;
    QStringList ToolbarNames() const;
    QStringList ToolbarNameList() const { return ToolbarNames(); }
    ToolBarData* FindToolbar(const QString& name) const;
    QToolBar* ToolbarByName(const QString& name) const;
    const QList<ToolBarData*>& Toolbars() const { return toolbars_; }
    QList<ToolbarItem*> ItemsWithId(const QString& id) const;
    void SetItemEnabled(const QString& id, bool enabled);
    void HideToolbar(const QString& name);
    void HideAllToolbars();
    void RemoveToolbar(const QString& name);
    void RemoveAllToolbars();
    void RemoveItemFromToolbar(const QString& name, int index);

    // The two built-in layouts; neither removes existing toolbars nor saves.
    void CreateToolbar(const QString& name, const QStringList& ids, bool hidden, bool breakBefore);
    void CreateMaximumTools();
    void CreateMinimumTools();

    // Whether the settings store holds a layout at all (an empty one counts).
    static bool HasStoredLayout();
    virtual void SaveLayout();
    virtual void LoadLayout();

private:
    QList<ToolBarData*> toolbars_;
    QMap<QString, QAction*> actions_;
    QMap<QString, Factory> factories_;
    QMap<QString, QIcon> icons_;
    QPointer<QMainWindow> mainWindow_;
    QPointer<QMenu> toolbarMenu_;
};
