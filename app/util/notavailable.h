// Commands that exist in the window but whose work belongs to a part of the program that is not
// built yet. Every such command, wherever it sits (menu, toolbar, panel button, context menu,
// a page's request), calls ShowNotAvailableYet: one message names the command and what it
// waits for, so no enabled control ever does nothing.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// The parts of the program a command can wait for.
enum class LaterPart {
    Forms,         // forms, actions and JavaScript
    Annotations,   // annotation and stamp tools
    Pages,         // page organisation and page decorations
    Security,      // security and signature dialogs
    Conversion,    // conversion and export
    Scanning,      // scanning and OCR
    Printing,      // printing and e-mail
    Preferences,   // preferences, toolbars and shortcuts
};

// How the part is named to the user ("printing and e-mail").
QString LaterPartName(LaterPart part);
// The message: the command's name (menu text without "&" and "..."), then what it waits for.
QString NotAvailableYetText(const QString& command, LaterPart part);
// Shows that message in an information box over parent (titled with the product name) and
// writes it to the log.
void ShowNotAvailableYet(QWidget* parent, const QString& command, LaterPart part);

// Where the message goes instead of the box (tests catch it here); an empty sink restores the
// box.
using NotAvailableSink = std::function<void(const QString& text)>;
void SetNotAvailableSink(NotAvailableSink sink);
