// The standard icons a style hands out, made once per style: every tool bar asks for its
// extension button's icon, dock widgets and dialogs for theirs, and the base styles build each
// answer again from the icon theme and their own images (about a millisecond a call).
#pragma once

#include <QHash>
#include <QIcon>
#include <QStyle>

#include <functional>

class StandardIconCache {
public:
    // The icon of `id` as `make` gives it, kept by the id and the layout direction (of the option,
    // else of the widget, else of the application): the base styles' standard icons depend on
    // nothing else.
    QIcon Icon(QStyle::StandardPixmap id,
               const QStyleOption* option,
               const QWidget* widget,
               const std::function<QIcon()>& make) const;

private:
    mutable QHash<quint64, QIcon> icons_;
};
