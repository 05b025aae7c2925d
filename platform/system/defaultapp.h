// What the desktop opens a file with. The desktop's opener starts in the background and reports
// nothing back, so a file of a type no program is set for would fail to open without a word:
// asking first lets the caller say why instead.
#pragma once

#include <QString>

namespace DefaultApp {

// The file's type as the desktop names it ("text/csv") and as a user reads it ("CSV document").
QString MimeTypeOf(const QString& path);
QString TypeDescriptionOf(const QString& path);

enum class Answer { Set, NoneSet, Unknown };
// Whether a program is set to open files of the file's type; Unknown when the desktop cannot be
// asked (no xdg-mime, or it does not answer).
Answer ProgramFor(const QString& path, QString* desktopFile = nullptr);

// The message for a file not opened because no program is set for its type.
QString NoProgramText(const QString& path);

}  // namespace DefaultApp
