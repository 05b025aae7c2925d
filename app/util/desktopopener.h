#pragma once

#include <QString>

#include <functional>

// Hands a file or an address to the desktop's opener (xdg-open) and reads its answer.
//
// The target is the opener's one argument, never a shell text: callers pass an absolute path of
// a file the user chose, or an address they have checked. The opener runs beside the program;
// when it ends saying that no program is set for the file's type (or the address's kind), the
// user is told so through `tell` instead of nothing happening. A target the opener could not be
// started for is told too.
namespace DesktopOpener {

using Teller = std::function<void(const QString& text)>;

// Starts the opener on target; `shown` names it in the messages (a file's name, an address).
// Returns false when no opener could be started at all (tell has not been called then).
bool Open(const QString& target, const QString& shown, Teller tell);

// "Failed to open the file (or the address) in the default application".
QString FailedMessage(bool address);

}  // namespace DesktopOpener
