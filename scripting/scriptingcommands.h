// The window's commands of the forms subsystem: Document JavaScript, Document Actions, the
// JavaScript console, Edit Tab Order and Page Properties (also from the page thumbnails), and
// Bookmark Properties of the bookmarks panel. The program calls this once for its window.
#pragma once

#include "engine_ext/doc/dest.h"

class MainWindow;
class QTabPage;
class JavaScriptConsoleDlg;

void AttachScriptingCommands(MainWindow* window);

// The commands on one tab (the window's current one), for the window and for tests.
namespace ScriptingCommands {
// The tab's current view with its page named by the page object's number.
dest_t CurrentView(QTabPage* tab);
void DocumentJavaScript(QTabPage* tab);
void DocumentActions(QTabPage* tab);
void EditTabOrder(QTabPage* tab);
void ShowPageProperties(QTabPage* tab);
// The window's console (made on first use; null before).
JavaScriptConsoleDlg* Console(MainWindow* window, bool create);
}  // namespace ScriptingCommands
