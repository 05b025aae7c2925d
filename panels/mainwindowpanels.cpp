#include "panels/mainwindowpanels.h"

#include <QAction>
#include <QTimer>

#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "panels/documentpanels.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

void AttachDocumentPanels(MainWindow* window) {
    QDocTab* tabs = window->DocTab();
    auto attachCurrent = [tabs] {
        if (QTabPage* tab = tabs->CurrentPage())
            DocumentPanels::ForTab(tab);
    };
    QObject::connect(tabs, &QTabWidget::currentChanged, window, [attachCurrent] {
        attachCurrent();
        // The tab's document is opened after the tab is shown: look again once it has loaded.
        QTimer::singleShot(0, attachCurrent);
    });
    auto onCurrent = [tabs](void (DocumentPanels::*command)()) {
        return [tabs, command] {
            if (DocumentPanels* panels = DocumentPanels::ForTab(tabs->CurrentPage()))
                (panels->*command)();
        };
    };
    DocumentPanels::SetDocumentOpener([window](const QString& path) { window->OpenFileAtPage(path, 0); });
    QObject::connect(window->Form()->actionDelete_Pages, &QAction::triggered, window,
                     onCurrent(&DocumentPanels::DeletePages));
    QObject::connect(window->Form()->actionGoToPage, &QAction::triggered, window,
                     onCurrent(&DocumentPanels::GoToPageDlg));
}
