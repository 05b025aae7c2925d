// The file chooser of the placing tools (attachments, images). A caller that answers without a
// user, such as an automated run, installs its own picker in place of the dialog.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Returns the chosen path, or an empty string when the choice was cancelled.
using OpenFilePicker =
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)>;
// An empty picker brings back the dialog.
void SetOpenFilePicker(OpenFilePicker picker);
QString PickFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
