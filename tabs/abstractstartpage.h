#pragma once

#include <QList>
#include <QWidget>

#include "tabs/appsession.h"

// The page the tab widget shows while no document is open. The main window supplies the real
// page; the tab widget only hands it the recent and pinned lists and the theme, and forwards
// its requests.
class AbstractStartPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void SetLists(const QList<DocumentViewState>& recent, const QList<DocumentViewState>& pinned) = 0;
    virtual void ApplyTheme(bool dark) = 0;

signals:
    void OpenFile(const QString& fileName);
    void NewFile();
    void NewFromFiles();
    void NewFromScanner();
    void OpenFileDialog();
    void OpenSettingsDialog();
    void OpenHelp();
    void menuClear_triggered();
    void update_recent_files_history_t_triggered();
};
