/*
 * Shows modal boxes titled with the product name; both calls block in exec() until the box is
 * closed. One box lives on the stack, the other is a child of its parent.
 */
#include "app/util/messagebox.h"

#include <QMessageBox>
#include <QPointer>

#include "app/constants.h"

int ShowMessageBox(const QString& text) {
    QMessageBox box;
    box.setWindowTitle(QString::fromLatin1(Pardeel::kProductName));
    box.setText(text);
    return box.exec();
}

void ShowWarningMessageBox(const QString& text, QWidget* parent) {
    // Guarded: closing the parent while the box runs deletes the box with it.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setWindowTitle(QString::fromLatin1(Pardeel::kProductName));
    box->setText(text);
    box->setModal(true);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    box->setIcon(QMessageBox::Warning);
    box->exec();
    // Null if the parent has already deleted the box; deleting null does nothing.
    delete box;
}
