#include "annotations/menupicker.h"

#include <QKeyEvent>
#include <QMenu>

void MenuPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && qobject_cast<QMenu*>(parentWidget())) {
        event->ignore();
        return;
    }
    QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        close();
}
