// The window's print commands: the print dialog, printing with a stored preset without a dialog,
// and the desktop's own print dialog. The program installs them on its main window.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "print/printerpreset.h"

class MainWindow;
class QPDFDocument;

namespace PrintCommands {

// Connects File > Print, System Print and the preset shortcuts of the window.
void Install(MainWindow* window);

// The print dialog on the current document, with pages preselected when given.
void PrintDocument(MainWindow* window, const QList<int>* pages);
// Prints the current document with a preset, without any dialog.
void QuickPrint(MainWindow* window, const PrinterPreset& preset);
// Looks a preset up by name in the store and quick-prints it; nothing when it is gone.
bool PrintWithPreset(MainWindow* window, const QString& name);
void SystemPrint(MainWindow* window);
// File > Email: the saved document to the desktop's mail program or through the user's account.
void EmailDocument(MainWindow* window);

// Two passes of printing both sides by hand: the pages of odd index in reverse list order,
// then those of even index in list order.
void SplitManualDuplex(const QList<int>& pages, QList<int>& firstPass, QList<int>& secondPass);
// 1-based inclusive ranges, each from its smaller to its larger end, turned into 0-based pages
// in range order without repeats.
QList<int> PagesOfRanges(const QList<QPair<int, int>>& ranges, int pageCount);

// The pages selected in the thumbnails shown beside the current document, for the print dialog
// to preselect. The thumbnails always count the current page as selected: that page alone is no
// choice of the user's, and the list is empty then (the whole document is printed).
QList<int> SelectedThumbnailPages(MainWindow* window);

// The name a print job is spooled under.
QString JobName(MainWindow* window);

}  // namespace PrintCommands
