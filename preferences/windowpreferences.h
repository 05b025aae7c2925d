// The main window's toolbars and preferences dialogs: builds the toolbars from the stored layout
// (or "Maximum tools" when none was ever stored), keeps them in step with the window and opens
// the preferences and About dialogs. The program installs one for its window.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "mainwindow/preferenceshost.h"

class MainOptionsDialog;
class MainWindow;
class QWidget;
class ToolBarSettings;

class WindowPreferences : public QObject, public PreferencesHost {
    Q_OBJECT
public:
    // Builds the toolbars of the window and installs itself as the window's host.
    static WindowPreferences* Install(MainWindow* window);
    ~WindowPreferences() override;

    ToolBarSettings* Toolbars() const { return toolbars_; }
    MainWindow* Window() const { return window_; }
    // The dialog of the last opening (kept until the next one), or null.
    MainOptionsDialog* LastDialog() const;
    // Runs a built dialog; tests replace it to drive the dialog without a modal loop.
    using DialogRunner = std::function<int(MainOptionsDialog* dialog)>;
    static void SetDialogRunner(DialogRunner runner);
    // The restart message; tests catch it.
    using RestartNotice = std::function<void(QWidget* parent, const QString& text)>;
    static void SetRestartNotice(RestartNotice notice);
    static QString RestartText();

    void ShowDocumentState(const QString& zoomText, const QString& pageCountText, int page, bool documentShown) override;
    void SetEditingAllowed(bool allowed) override;
    void SaveToolbars() override;
    void SetToolbarsHidden(bool hidden) override;
    void ResetToolbars(bool maximum) override;
    void OpenSettingsDialog(int page) override;
    void OpenAboutDialog() override;

private:
    explicit WindowPreferences(MainWindow* window);
    void BuildToolbars();
    void RegisterActions();
    void ConnectToolbars();
    void RebuildTitles();

    MainWindow* window_ = nullptr;
    ToolBarSettings* toolbars_ = nullptr;
    QPointer<MainOptionsDialog> dialog_;
    QList<QString> hiddenForFullScreen_;
};
