// Icon files read when the icon is first drawn or asked about, not when it is made.
#pragma once

#include <QIcon>

namespace ThemeManagerUtils {

// Adds the file to the icon as QIcon::addFile does. An icon that is still empty gets an engine that
// keeps the files it is given and adds them to a real icon, in the same order, the first time the
// icon is painted or asked for a pixmap, its sizes, its name or whether it is null; from then on
// it answers as that icon. QIcon's SVG engine parses a file each time one is added, and most of
// the program's icons (menus, hidden panels, other tools) are never drawn in a session: they are
// then never read. An icon that has another engine already takes the file at once.
void AddIconFileDeferred(QIcon& icon, const QString& path, const QSize& size, QIcon::Mode mode, QIcon::State state);

// QFile::exists, with a file of the program's resources (a path starting with ':') that was found
// remembered for the rest of the process.
bool ResourceExists(const QString& path);

}  // namespace ThemeManagerUtils
