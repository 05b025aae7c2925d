#pragma once

#include <QString>

class QWidget;

// A modal message box without parent, titled with the product name, with an OK button.
// Returns the result of QMessageBox::exec().
int ShowMessageBox(const QString& text);

// A modal warning box over `parent` that stays on top, titled with the product name.
void ShowWarningMessageBox(const QString& text, QWidget* parent);
