// The form and comment data commands of the window: Export and Import Comments Data, Export and
// Import Form Data, Reset Forms and Apply Redactions, each a row with its enabling rule.
#pragma once

#include <QString>

class MainWindow;

void AttachFormAndCommentCommands(MainWindow* window);

// The proposal of a data export: the folder, the native separator and the file name made from
// the document's path, its ".pdf" replaced by ending ("untitled" without a path).
QString DataExportProposal(const QString& folder, const QString& documentPath, const QString& ending);
