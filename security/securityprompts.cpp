#include "security/securityprompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

#include "app/util/messagebox.h"

namespace SecurityPrompts {
namespace {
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
}  // namespace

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
