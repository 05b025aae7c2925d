/*
 * Each Ask function, and Message, first looks at its slot: if a function is installed there it
 * answers in place of the Qt dialog, otherwise the real box opens. The slots are statics behind
 * the small accessors in the unnamed namespace, one per kind of prompt, and the Set functions
 * overwrite them for the whole process.
 */
#include "security/securityprompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "app/constants.h"

#include "app/util/messagebox.h"

namespace SecurityPrompts {
namespace {
// Built on the first call and returned by reference, so the same slot serves both the test before
// a prompt and the assignment in SetMessageSink. The other accessors work alike.
MessageSink& sink() {
    static MessageSink s;
    return s;
}
PasswordInput& input() {
    static PasswordInput i;
    return i;
}
SavePathInput& savePath() {
    static SavePathInput i;
    return i;
}
QuestionInput& question() {
    static QuestionInput i;
    return i;
}
OpenPathInput& openPath() {
    static OpenPathInput i;
    return i;
}
TextInput& textInput() {
    static TextInput i;
    return i;
}
}  // namespace

// The hook gets the label but neither parent nor title. On Cancel getText returns a null string,
// so `text` is overwritten even when the result is false.
bool AskText(QWidget* parent, const QString& title, const QString& label, QString& text) {
    if (textInput())
        return textInput()(label, text);
    bool ok = false;
    text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
    return ok;
}

void SetTextInput(TextInput i) {
    textInput() = std::move(i);
}

bool AskQuestion(QWidget* parent, const QString& text) {
    if (question())
        return question()(text);
    return QMessageBox::question(parent, QString::fromLatin1(Pardeel::kProductName), text) == QMessageBox::Yes;
}

bool AskOpenPath(QWidget* parent, const QString& title, const QString& filter, QString& path) {
    if (openPath())
        return openPath()(path);
    // Cancel gives a null string here, so an empty path is the sign of a cancelled dialog; there
    // is no separate flag.
    path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    return !path.isEmpty();
}

void SetQuestionInput(QuestionInput i) {
    question() = std::move(i);
}

void SetOpenPathInput(OpenPathInput i) {
    openPath() = std::move(i);
}

void Message(const QString& text) {
    if (sink())
        sink()(text);
    else
        ShowMessageBox(text);
}

bool AskPassword(QWidget* parent, const QString& title, const QString& label, QString& password) {
    if (input())
        return input()(label, password);
    bool ok = false;
    password = QInputDialog::getText(parent, title, label, QLineEdit::Password, QString(), &ok);
    return ok;
}

bool AskSavePath(QWidget* parent, const QString& title, const QString& suggested, QString& path) {
    if (savePath())
        return savePath()(suggested, path);
    path = QFileDialog::getSaveFileName(parent, title, suggested, QObject::tr("PDF Files (*.pdf)"));
    return !path.isEmpty();
}

void SetSavePathInput(SavePathInput i) {
    savePath() = std::move(i);
}

void SetMessageSink(MessageSink s) {
    sink() = std::move(s);
}

void SetPasswordInput(PasswordInput i) {
    input() = std::move(i);
}
}  // namespace SecurityPrompts
