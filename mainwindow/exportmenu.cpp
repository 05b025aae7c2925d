#include "mainwindow/exportmenu.h"

#include <QAction>

#include "mainwindow/mainwindow.h"
#include "model/exportformats.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

void ConnectExportMenu(MainWindow* window) {
    for (const ExportFormat& format : ExportFormats::All()) {
        if (format.action.isEmpty() || !format.dialog)
            continue;
        QAction* action = window->findChild<QAction*>(format.action);
        if (!action)
            continue;
        const auto dialog = format.dialog;
        QObject::connect(action, &QAction::triggered, window, [window, dialog] {
            if (QTabPage* tab = window->DocTab()->CurrentPage())
                dialog(tab);
        });
    }
}
