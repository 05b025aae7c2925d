// The behaviour of the window's actions: one row per action of mainwindow_actions.def with its
// handler and its enabling rule. The subsystem that owns an action registers its row when it
// attaches to the window (the window registers its own view, file and edit commands); the
// registry connects the action to the handler, so no action is looked up by its object name.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class MainWindow;
class QAction;

// The actions of the window's table, in table order.
enum class WindowAction : int {
#define PARDEEL_ACTION(name, ...) name,
#include "mainwindow/mainwindow_actions.def"
#undef PARDEEL_ACTION
    Count
};

struct ActionRow {
    // Runs the command on the window (checkable actions read their new state from the action).
    using Handler = std::function<void(MainWindow* window)>;
    // Whether the action is enabled for the window as it stands.
    using EnablingRule = std::function<bool(const MainWindow* window)>;

    WindowAction action;
    Handler handler;
    // One of the window's rules (enablingrules.h) or a rule of the owner's; null: nothing sets
    // the action's enabling (a second row that follows a choice of the action, or a command
    // whose entry keeps its own state).
    EnablingRule enabled;
};

namespace ActionRegistry {

// Rule of the commands that need no document: always enabled.
bool AlwaysEnabled(const MainWindow* window);

// Registers the rows for the window and connects each action to its handler. A second row for
// an action adds its handler after the first one's.
void Register(MainWindow* window, const QList<ActionRow>& rows);
// One row whose handler needs no window argument.
void Register(MainWindow* window,
              WindowAction action,
              ActionRow::EnablingRule enabled,
              std::function<void()> handler);
// Runs the command of the action's first row, its owner's (the rows other subsystems add to
// follow a choice of the action only), without toggling the action; false when it has none.
bool Run(MainWindow* window, WindowAction action);
// The rows registered for an action (several when subsystems add to one command).
QList<const ActionRow*> Rows(const MainWindow* window, WindowAction action);
// What the action's enabling rules answer for the window: its rules all agree to enable it, or
// it has no rule and its action is enabled.
bool IsEnabled(const MainWindow* window, WindowAction action);
// Sets every action that has a rule from its rules (the window's enabling pass). A row with a
// rule sets its action when it is registered too.
void ApplyRules(MainWindow* window);
// The action of the window's form.
QAction* Action(const MainWindow* window, WindowAction action);
// The table row of one of the window's actions; Count when it is none of them.
WindowAction IdOf(const MainWindow* window, const QAction* action);
// The name of an action in the table ("actionOpen").
const char* Name(WindowAction action);
// The table row of that name; Count when it is none of them.
WindowAction FromName(const QString& objectName);

}  // namespace ActionRegistry
