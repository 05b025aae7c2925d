/*
 * Looks an icon up by its key and calls `make` on a miss, keeping whatever it returns, even a null
 * icon.
 */
#include "app/theme/standardiconcache.h"

#include <QGuiApplication>
#include <QStyleOption>
#include <QWidget>

QIcon StandardIconCache::Icon(QStyle::StandardPixmap id,
                              const QStyleOption* option,
                              const QWidget* widget,
                              const std::function<QIcon()>& make) const {
    Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    if (option)
        direction = option->direction;
    else if (widget)
        direction = widget->layoutDirection();
    // Bit 0 is the direction and the id sits above it: id 5 gives 10 left to right and 11 right to
    // left.
    const quint64 key = (quint64(uint(id)) << 1) | (direction == Qt::RightToLeft ? 1u : 0u);
    auto it = icons_.constFind(key);
    if (it != icons_.constEnd())
        return *it;
    const QIcon icon = make();
    icons_.insert(key, icon);
    return icon;
}
