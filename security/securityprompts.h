// The messages and the password question of the security dialogs, in one place so that tests
// can answer them.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace SecurityPrompts {
// Shows the product's message box (or hands the text to the installed sink).
void Message(const QString& text);
// Asks for a password with echo off; false when the user cancels.
bool AskPassword(QWidget* parent, const QString& title, const QString& label, QString& password);

// Asks for the file to write, suggesting `suggested`; false when the user cancels.
bool AskSavePath(QWidget* parent, const QString& title, const QString& suggested, QString& path);

// Asks a yes-or-no question; true for Yes.
bool AskQuestion(QWidget* parent, const QString& text);
// Asks for a file to read; false when the user cancels.
bool AskOpenPath(QWidget* parent, const QString& title, const QString& filter, QString& path);

// Asks for a line of text; false when the user cancels.
bool AskText(QWidget* parent, const QString& title, const QString& label, QString& text);

using MessageSink = std::function<void(const QString& text)>;
using PasswordInput = std::function<bool(const QString& label, QString& password)>;
using SavePathInput = std::function<bool(const QString& suggested, QString& path)>;
// Empty functions restore the real boxes.
void SetMessageSink(MessageSink sink);
void SetPasswordInput(PasswordInput input);
void SetSavePathInput(SavePathInput input);
using QuestionInput = std::function<bool(const QString& text)>;
void SetQuestionInput(QuestionInput input);
using OpenPathInput = std::function<bool(QString& path)>;
void SetOpenPathInput(OpenPathInput input);
using TextInput = std::function<bool(const QString& label, QString& text)>;
void SetTextInput(TextInput input);
}  // namespace SecurityPrompts
