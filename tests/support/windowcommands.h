// The subsystems whose rows carry the window's document commands (pages, panels, scripting, the
// form and comment data, printing), attached to a window as the program attaches them, so that
// their actions follow their enabling rules in tests of the window.
#pragma once

#include "annotations/annotationcommands.h"
#include "annotations/formcommentdata.h"
#include "mainwindow/exportmenu.h"
#include "mainwindow/mainwindow.h"
#include "pages/pageorganisation.h"
#include "panels/mainwindowpanels.h"
#include "preferences/windowpreferences.h"
#include "print/exportregistry.h"
#include "print/printcommands.h"
#include "scripting/scriptingcommands.h"

inline void AttachDocumentCommands(MainWindow* window) {
    AttachDocumentPanels(window);
    PageOrganisation::Install(window);
    AttachFormAndCommentCommands(window);
    AttachScriptingCommands(window);
    PrintCommands::Install(window);
}

// Every subsystem the program attaches, in its order, with the export table and File > Export.
inline void AttachEveryCommand(MainWindow* window) {
    AttachDocumentPanels(window);
    PageOrganisation::Install(window);
    AttachAnnotationCommands(window);
    WindowPreferences::Install(window);
    AttachScriptingCommands(window);
    PrintCommands::Install(window);
    RegisterAllExports();
    ConnectExportMenu(window);
}
