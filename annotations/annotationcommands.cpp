#include "annotations/annotationcommands.h"

#include <QAction>

#include "annotations/redactiondlg.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

void AttachAnnotationCommands(MainWindow* window) {
    Ui_MainWindow* ui = window->Form();
    // The redaction look is also a page of the preferences; until the preferences dialog holds
    // it, the panel opens in a dialog of its own.
    QObject::connect(ui->actionRedaction_Properties, &QAction::triggered, window, [window] {
        QTabPage* tab = window->DocTab() ? window->DocTab()->CurrentPage() : nullptr;
        RedactionDlg::RunDialog(window, tab ? tab->FontLists() : nullptr);
    });
}
