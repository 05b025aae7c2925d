#pragma once

#include <QList>
#include <QString>

enum class WindowAction : int;
class QAction;
class QGridLayout;
class QMainWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QWidget;

// The main window's form: one pointer per action, menu and layout, named like the object. The
// objects belong to the window's object tree; the record only points at them.
class Ui_MainWindow {
public:
#define PARDEEL_ACTION(name, ...) QAction* name = nullptr;
#include "mainwindow/mainwindow_actions.def"
#undef PARDEEL_ACTION

    QWidget* centralWidget = nullptr;
    QGridLayout* gridLayout_1 = nullptr;
    QWidget* widget_central = nullptr;
    QGridLayout* gridLayout = nullptr;
    QMenuBar* menuBar = nullptr;
#define PARDEEL_MENU(name, ...) QMenu* name = nullptr;
#include "mainwindow/mainwindow_menus.def"
#undef PARDEEL_MENU
    QStatusBar* statusBar = nullptr;

    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

    // Every action of the form in creation order.
    QList<QAction*> Actions() const;
    // The 25 menus of the form in creation order.
    QList<QMenu*> Menus() const;
    QAction* ActionByName(const QString& objectName) const;
    // The action of a row of the table.
    QAction* Action(WindowAction action) const;
    QMenu* MenuByName(const QString& objectName) const;
    // The tool actions that the window's constructor makes checkable after the form is built.
    static bool IsCheckableAfterConstruction(const QString& objectName);
};
