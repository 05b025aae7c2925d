/*
 * Lets an installed callback answer the request for a file to open; while that callback is empty,
 * Qt's own open dialog asks the user.
 */
#include "pageview/filepicker.h"

#include <QFileDialog>

namespace {

OpenFilePicker& Picker() {
    static OpenFilePicker picker;
    return picker;
}

}  // namespace

void SetOpenFilePicker(OpenFilePicker picker) {
    Picker() = std::move(picker);
}

QString PickFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
    if (Picker())
        return Picker()(parent, caption, folder, filter);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}
