#include "mainwindow/scanningcommands.h"

#include <QAction>

#include "app/util/notavailable.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "tabs/qdoctab.h"

namespace {

ScanningCommands& Installed() {
    static ScanningCommands commands;
    return commands;
}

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
    const struct {
        const char* action;
        std::function<void(MainWindow*)> ScanningCommands::*handler;
    } rows[] = {
        {"actionOCR", &ScanningCommands::recognizeText},
        {"actionFrom_Scanner", &ScanningCommands::fromScanner},
        {"actionOptimize_Scanned_Pages", &ScanningCommands::optimizeScanned},
        {"actionMake_document_look_scanned", &ScanningCommands::makeLookScanned},
    };
    for (const auto& row : rows) {
        QAction* action = window->Form()->ActionByName(QLatin1String(row.action));
        if (!action)
            continue;
        const auto handler = row.handler;
        QObject::connect(action, &QAction::triggered, window, [window, handler, action]() {
            Run(window, handler, action->text());
        });
    }
    if (QDocTab* tabs = window->DocTab())
        QObject::connect(tabs, &QDocTab::signalNewFromScanner, window, [window]() {
            Run(window, &ScanningCommands::fromScanner, QObject::tr("From Scanner"));
        });
}
