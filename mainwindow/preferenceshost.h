// What the main window asks of its toolbars and of the preferences dialogs, which belong to a
// higher layer: the program installs one host per window (MainWindow::SetPreferencesHost).
// Every call is optional for the window: without a host it has no toolbars and the dialogs say
// what they wait for.
#pragma once

#include <QString>

class PreferencesHost {
public:
    virtual ~PreferencesHost() = default;

    // The page and zoom state of the current document: the zoom text ("100%"), the page count
    // text (" / N"), the current page (1-based) and whether a document is shown at all.
    virtual void ShowDocumentState(const QString& zoomText, const QString& pageCountText, int page,
                                   bool documentShown) = 0;
    // Whether the current document may be edited: buttons made from now on start so.
    virtual void SetEditingAllowed(bool allowed) = 0;
    // Stores the toolbar layout and each toolbar's visibility (the window closes).
    virtual void SaveToolbars() = 0;
    // Hides every toolbar (full screen) or shows those shown before.
    virtual void SetToolbarsHidden(bool hidden) = 0;
    // Replaces the toolbars by a built-in layout.
    virtual void ResetToolbars(bool maximum) = 0;
    // The preferences dialog, on a page (-1: the first).
    virtual void OpenSettingsDialog(int page) = 0;
    virtual void OpenAboutDialog() = 0;
};
