/*
 * Shows warnings and yes/no questions for the page dialogs. Show and Ask first look at a
 * std::function kept in a function-local static; while it is empty, as at the start, the real
 * message box appears, so installing an empty function brings the box back.
 */
#include "pages/page_dialogs/dialogmessages.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/util/messagebox.h"

namespace PageDialogMessages {

namespace {

Shower& InstalledShower() {
    static Shower shower;
    return shower;
}

Answerer& InstalledAnswerer() {
    static Answerer answerer;
    return answerer;
}

}  // namespace

void SetShower(Shower shower) {
    InstalledShower() = std::move(shower);
}

void Show(QWidget* parent, const QString& text) {
    if (InstalledShower())
        InstalledShower()(text);
    else
        ShowWarningMessageBox(text, parent);
}

void SetAnswerer(Answerer answerer) {
    InstalledAnswerer() = std::move(answerer);
}

bool Ask(QWidget* parent, const QString& title, const QString& text, const QString& yes, const QString& no) {
    if (InstalledAnswerer())
        return InstalledAnswerer()(text);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::YesRole);
    QPushButton* noButton = box.addButton(no, QMessageBox::NoRole);
    box.setDefaultButton(noButton);
    box.exec();
    // Compares button pointers, so closing the box without pressing the yes button counts as no.
    return box.clickedButton() == yesButton;
}

}  // namespace PageDialogMessages
