// Commands whose dialogs or services belong to parts of the program that are not built yet.
// Each stays enabled where the enabling rules allow it and, when chosen, names what it waits
// for (ShowNotAvailableYet); the part that brings its work connects it and removes its row.
#include <QAction>

#include "app/util/notavailable.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"

const QList<MainWindow::WaitingCommand>& MainWindow::WaitingCommands() {
    static const QList<WaitingCommand> table = {};
    return table;
}

const MainWindow::WaitingCommand* MainWindow::FindWaitingCommand(const QString& objectName) {
    for (const WaitingCommand& row : WaitingCommands())
        if (objectName == QLatin1String(row.action))
            return &row;
    return nullptr;
}

void MainWindow::ConnectWaitingCommands() {
    for (const WaitingCommand& row : WaitingCommands()) {
        QAction* action = ui->ActionByName(QLatin1String(row.action));
        if (!action)
            continue;
        const LaterPart part = row.part;
        connect(action, &QAction::triggered, this,
                [this, action, part] { ShowNotAvailableYet(this, action->text(), part); });
    }
}
