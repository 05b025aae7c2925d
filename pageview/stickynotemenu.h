// The page view's comment menu. Whoever opens it says which comment or reply it acts on
// (target, an object number in decimal) and which top-level comment holds it (commentId).
#pragma once

#include <QMenu>
#include <QString>

class QStickyNoteMenu : public QMenu {
public:
    using QMenu::QMenu;
    QString target;
    QString commentId;
};
