// The one place that tells the user a command exists but is not available yet, and what it
// waits for. Commands, panel buttons and document requests whose dialog or service comes with a
// later part of the program all end here, so that none of them does nothing when chosen.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Shows, in a box over parent titled with the product name, that `command` (the text the user
// chose, without accelerator marks) is not available yet and waits for `waitsFor`; the same line
// goes to the log.
void ShowNotAvailableYet(QWidget* parent, const QString& command, const QString& waitsFor);

// The message text itself.
QString NotAvailableYetText(const QString& command, const QString& waitsFor);

// Tests replace the box with a sink that receives the text; an empty sink restores the box.
using NotAvailableSink = std::function<void(const QString& text)>;
void SetNotAvailableSink(NotAvailableSink sink);
