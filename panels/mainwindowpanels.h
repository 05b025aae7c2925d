// Gives every document tab of a main window its side panels and carries the window's page
// commands that open panel dialogs (Delete Pages, Go to page) to the current tab.
#pragma once

class MainWindow;

void AttachDocumentPanels(MainWindow* window);
