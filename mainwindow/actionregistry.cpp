/*
 * Keeps, for each main window, the rows that tie its actions to handlers and enabling rules.
 * Register stores a row, sets the action's state from its rules and connects the handler to the
 * action's trigger; Run calls a handler directly, and ApplyRules sets the ruled actions again
 * later. The rows live in a store owned by the window and found through a static map, which the
 * functions reading or adding rows share. WindowAction values index both the name table and the
 * row arrays, so Count doubles as the answer for no action.
 */
#include "mainwindow/actionregistry.h"

#include <QAction>
#include <QHash>
#include <QObject>
#include <memory>
#include <vector>

#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"

namespace {

// Expanded from the same table as the WindowAction enum, so a name's position equals its enum
// value.
const char* const kNames[] = {
#define PARDEEL_ACTION(name, ...) #name,
#include "mainwindow/mainwindow_actions.def"
#undef PARDEEL_ACTION
};

// The rows of one window, kept by the window's object tree.
class RowStore : public QObject {
public:
    explicit RowStore(QObject* parent) : QObject(parent) {}
    // Each row has its own allocation, so pointers from Rows and a rule being run stay valid when
    // the vector grows.
    std::vector<std::unique_ptr<ActionRow>> rows[int(WindowAction::Count)];
};

QHash<const MainWindow*, RowStore*>& Stores() {
    static QHash<const MainWindow*, RowStore*> stores;
    return stores;
}

RowStore* StoreOf(const MainWindow* window, bool create) {
    RowStore* store = Stores().value(window);
    if (!store && create) {
        store = new RowStore(const_cast<MainWindow*>(window));
        Stores().insert(window, store);
        // Drops the entry with the store, so a later window at the same address cannot find a
        // dangling pointer. The window serves only as a key here, as its destruction is already
        // under way when it deletes its children.
        QObject::connect(store, &QObject::destroyed, [window] { Stores().remove(window); });
    }
    return store;
}

bool Valid(WindowAction action) {
    return int(action) >= 0 && action < WindowAction::Count;
}

}  // namespace

namespace ActionRegistry {

bool AlwaysEnabled(const MainWindow*) {
    return true;
}

QAction* Action(const MainWindow* window, WindowAction action) {
    return Valid(action) && window->Form() ? window->Form()->Action(action) : nullptr;
}

WindowAction FromName(const QString& objectName) {
    static const QHash<QString, int> rowsByName = [] {
        QHash<QString, int> rows;
        rows.reserve(int(WindowAction::Count));
        for (int i = 0; i < int(WindowAction::Count); ++i)
            rows.insert(QLatin1String(kNames[i]), i);
        return rows;
    }();
    return WindowAction(rowsByName.value(objectName, int(WindowAction::Count)));
}

WindowAction IdOf(const MainWindow* window, const QAction* action) {
    // The row of the action's name, when that row holds it; else the rows are searched.
    const WindowAction row = action ? FromName(action->objectName()) : WindowAction::Count;
    // The name is only a hint; the pointer comparison decides, so a foreign action with a matching
    // name is not taken for the window's own.
    if (Valid(row) && Action(window, row) == action)
        return row;
    for (int i = 0; i < int(WindowAction::Count); ++i)
        if (action && Action(window, WindowAction(i)) == action)
            return WindowAction(i);
    return WindowAction::Count;
}

const char* Name(WindowAction action) {
    return Valid(action) ? kNames[int(action)] : "";
}

void Register(MainWindow* window, const QList<ActionRow>& rows) {
    RowStore* store = StoreOf(window, true);
    for (const ActionRow& row : rows) {
        if (!Valid(row.action))
            continue;
        // Stored before IsEnabled is asked below, so that the new row's rule counts in the answer.
        store->rows[int(row.action)].push_back(std::make_unique<ActionRow>(row));
        QAction* action = Action(window, row.action);
        if (action && row.enabled)
            action->setEnabled(IsEnabled(window, row.action));
        if (!action || !row.handler)
            continue;
        const ActionRow::Handler handler = row.handler;
        QObject::connect(action, &QAction::triggered, window, [window, handler] { handler(window); });
    }
}

void Register(MainWindow* window,
              WindowAction action,
              ActionRow::EnablingRule enabled,
              std::function<void()> handler) {
    ActionRow::Handler run;
    // An empty handler stays empty; wrapped, it would pass the handler checks and throw when
    // called.
    if (handler)
        run = [handler](MainWindow*) { handler(); };
    Register(window, {ActionRow{action, run, enabled}});
}

bool Run(MainWindow* window, WindowAction action) {
    // Neither the rules nor the action's enabled state is consulted here.
    for (const ActionRow* row : Rows(window, action))
        if (row->handler) {
            row->handler(window);
            return true;
        }
    return false;
}

QList<const ActionRow*> Rows(const MainWindow* window, WindowAction action) {
    QList<const ActionRow*> found;
    RowStore* store = Valid(action) ? StoreOf(window, false) : nullptr;
    if (store)
        for (const auto& row : store->rows[int(action)])
            found.append(row.get());
    return found;
}

bool IsEnabled(const MainWindow* window, WindowAction action) {
    // Asked for every ruled action on each enabling pass: the rows are read where they are kept,
    // by position, as a rule may register rows of its own while it runs.
    bool ownRule = false;
    RowStore* store = Valid(action) ? StoreOf(window, false) : nullptr;
    // The size is read again on each turn: if the rule at 0 adds a second row, the row at 1 is
    // asked too.
    for (size_t i = 0; store && i < store->rows[int(action)].size(); ++i) {
        const ActionRow::EnablingRule& rule = store->rows[int(action)][i]->enabled;
        if (!rule)
            continue;
        ownRule = true;
        if (!rule(window))
            return false;
    }
    if (ownRule)
        return true;
    QAction* shown = Action(window, action);
    return shown && shown->isEnabled();
}

void ApplyRules(MainWindow* window) {
    RowStore* store = StoreOf(window, false);
    if (!store)
        return;
    for (int i = 0; i < int(WindowAction::Count); ++i) {
        bool ruled = false;
        // Only looks for a rule without running any, so no row can be added during this iteration.
        for (const auto& row : store->rows[i])
            ruled = ruled || bool(row->enabled);
        if (QAction* action = ruled ? Action(window, WindowAction(i)) : nullptr)
            action->setEnabled(IsEnabled(window, WindowAction(i)));
    }
}

}  // namespace ActionRegistry
