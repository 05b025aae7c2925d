// The standard icons a style hands out, made once per style: every tool bar asks for its
// extension button's icon, dock widgets and dialogs for theirs, and the base styles build each
// answer again from the icon theme and their own images (about a millisecond a call).
#pragma once

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>

class StandardIconCache {
public:
    // The icon of `id` as the base style of `style` gives it, kept by the id and the layout
    // direction (of the option, else of the widget, else of the application): the base styles'
    // standard icons depend on nothing else. The icon is made when it is first drawn or asked
    // about, not when it is handed out: a widget made at start-up asks for icons it shows only
    // later, if ever (the menu bar's extension button), and making one reads image files, which
    // then waits for the image format plug-ins loading beside the window's construction.
    // The close picture is the common style's own, not first searched for in the icon theme.
    QIcon Icon(const QProxyStyle* style,
               QStyle::StandardPixmap id,
               const QStyleOption* option,
               const QWidget* widget) const;

private:
    mutable QHash<quint64, QIcon> icons_;
};
