#include "ocr/scancommands.h"

#include <QObject>

#include "app/util/notavailable.h"
#include "mainwindow/mainwindow.h"

void ScanIntoWindow(MainWindow* window) {
    ShowNotAvailableYet(window, QObject::tr("From Scanner"), LaterPart::Scanning);
}

void OptimizeScannedInWindow(MainWindow* window) {
    ShowNotAvailableYet(window, QObject::tr("Optimize Scanned Pages"), LaterPart::Scanning);
}

void MakeLookScannedInWindow(MainWindow* window) {
    ShowNotAvailableYet(window, QObject::tr("Convert to Scanned Pages"), LaterPart::Scanning);
}
