/*
 * Ties four window actions and the document tabs' From Scanner signal to handlers kept in one
 * process-wide record. The handler is looked up when a command is chosen, not when it is
 * connected, so SetScanningCommands may run before or after ConnectScanningCommands, and a later
 * call replaces the handlers for windows already connected.
 */
#include "mainwindow/scanningcommands.h"

#include <QAction>

#include "app/util/notavailable.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "tabs/qdoctab.h"

namespace {

ScanningCommands& Installed() {
    static ScanningCommands commands;
    return commands;
}

// The member pointer picks the handler out of the record at each call; an empty one leads to the
// message under the given name.
void Run(MainWindow* window, std::function<void(MainWindow*)> ScanningCommands::*handler, const QString& name) {
    const std::function<void(MainWindow*)>& run = Installed().*handler;
    if (run)
        run(window);
    else
        ShowNotAvailableYet(window, name, LaterPart::Scanning);
}

}  // namespace

void SetScanningCommands(const ScanningCommands& commands) {
    Installed() = commands;
}

const ScanningCommands& InstalledScanningCommands() {
    return Installed();
}

void ConnectScanningCommands(MainWindow* window) {
    auto row = [](WindowAction id, std::function<void(MainWindow*)> ScanningCommands::*handler,
                  ActionRow::EnablingRule enabled) {
        // Captures the id rather than the action, so the message shows the action's text as it is
        // at that moment.
        return ActionRow{
            id, [id, handler](MainWindow* w) { Run(w, handler, ActionRegistry::Action(w, id)->text()); },
            enabled};
    };
    // From Scanner needs no document.
    const QList<ActionRow> rows = {
        row(WindowAction::actionOCR, &ScanningCommands::recognizeText, &EnablingRules::Modify),
        row(WindowAction::actionFrom_Scanner, &ScanningCommands::fromScanner, &ActionRegistry::AlwaysEnabled),
        row(WindowAction::actionOptimize_Scanned_Pages, &ScanningCommands::optimizeScanned,
            &EnablingRules::Modify),
        row(WindowAction::actionMake_document_look_scanned, &ScanningCommands::makeLookScanned,
            &EnablingRules::Print),
    };
    ActionRegistry::Register(window, rows);
    // With the window as context, the connection ends when the window is destroyed.
    if (QDocTab* tabs = window->DocTab())
        QObject::connect(tabs, &QDocTab::signalNewFromScanner, window, [window]() {
            Run(window, &ScanningCommands::fromScanner, QObject::tr("From Scanner"));
        });
}
