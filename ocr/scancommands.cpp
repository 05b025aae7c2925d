#include "ocr/scancommands.h"

#include <QObject>

#include "app/util/notavailable.h"
#include "mainwindow/mainwindow.h"
#include "ocr/scandialogs.h"

void ScanIntoWindow(MainWindow* window) {
    RunScanCommand(window, window->CurrentDocument(),
                   [window](const QString& path) { return window->OpenDocument(path, QString()); });
}

void OptimizeScannedInWindow(MainWindow* window) {
    ShowNotAvailableYet(window, QObject::tr("Optimize Scanned Pages"), LaterPart::Scanning);
}

void MakeLookScannedInWindow(MainWindow* window) {
    ShowNotAvailableYet(window, QObject::tr("Convert to Scanned Pages"), LaterPart::Scanning);
}
