// The form and comment data commands of the window: Export and Import Comments Data, Export and
// Import Form Data, Reset Forms and Apply Redactions, each a row with its enabling rule.
#pragma once

class MainWindow;

void AttachFormAndCommentCommands(MainWindow* window);
