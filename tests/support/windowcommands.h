// The subsystems whose rows carry the window's document commands (pages, panels, scripting, the
// form and comment data, printing), attached to a window as the program attaches them, so that
// their actions follow their enabling rules in tests of the window.
#pragma once

#include "annotations/formcommentdata.h"
#include "mainwindow/mainwindow.h"
#include "pages/pageorganisation.h"
#include "panels/mainwindowpanels.h"
#include "print/printcommands.h"
#include "scripting/scriptingcommands.h"

inline void AttachDocumentCommands(MainWindow* window) {
    AttachDocumentPanels(window);
    PageOrganisation::Install(window);
    AttachFormAndCommentCommands(window);
    AttachScriptingCommands(window);
    PrintCommands::Install(window);
}
