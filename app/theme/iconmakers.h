#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

#include "app/theme/themeitems.h"

// Makers of themed icons from the icon sets compiled into the program. Icons are addressed by
// name; the makers add the files of the dark and the normal variant and compute the icon's key
// from every file added (path, width, height, mode and state, in the order added).
namespace ThemeManagerUtils {

// QIcon::addFile, then appends the file's part to the cache-key text.
void AddIconFile(QString& cacheKey,
                 QIcon& icon,
                 const QString& path,
                 const QSize& size,
                 QIcon::Mode mode,
                 QIcon::State state);

Icon MakeThemedIcon(const QString& prefix,
                    const QString& name,
                    const QSize& size = QSize(),
                    QIcon::Mode mode = QIcon::Normal,
                    QIcon::State state = QIcon::Off);
Icon MakeToolbarIcon(const QString& name);
Icon MakeTreeViewIcon(const QString& name);
Icon MakeFormatTextIcon(const QString& name);
Icon MakeIconFromFile(const QString& path);
// Icon of a side-panel tab, from the standard or the office set by icon pack.
Icon MakeTabIcon(const QString& name);
// Icon of an action or tool button; the active name (may be empty) is the picture shown while
// the action is active or on.
Icon MakeActionIcon(const QString& name, const QString& activeName = QString());
Icon MakeColorActionIcon(const QString& name);

// True for the names that always use the standard set, also with the office icon pack.
bool IsOfficeExcludedName(const QString& name);

// Makes sure the icon resources of the static library are registered.
void EnsureIconResources();

}  // namespace ThemeManagerUtils
