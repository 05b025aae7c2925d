// The warnings the page dialogs show while they stay open, replaceable so that tests see them.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace PageDialogMessages {

using Shower = std::function<void(const QString& text)>;
void SetShower(Shower shower);
// A modal warning box over parent, titled with the product name (or the installed shower).
void Show(QWidget* parent, const QString& text);
// Yes/no questions; the installed answerer replaces the box (tests).
using Answerer = std::function<bool(const QString& text)>;
void SetAnswerer(Answerer answerer);
bool Ask(QWidget* parent, const QString& title, const QString& text, const QString& yes, const QString& no);

}  // namespace PageDialogMessages
