/*
 * Gives a picker inside a QMenu its keyboard handling. On show it waits one turn of the event
 * loop, installs itself as event filter on the visible, enabled stamp buttons and focuses the
 * first one; focusNextPrevChild then moves along that same list, and eventFilter turns Return into
 * a click. Outside a menu these steps fall through to QWidget.
 */
#include "annotations/menupicker.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include "annotations/qstampbutton.h"

void MenuPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && InMenu()) {
        // An ignored key event travels on to the parent widget, here the QMenu, which handles
        // Escape itself.
        event->ignore();
        return;
    }
    QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        close();
}

bool MenuPicker::InMenu() const {
    return qobject_cast<QMenu*>(parentWidget()) != nullptr;
}

QList<QAbstractButton*> MenuPicker::Faces() const {
    QList<QAbstractButton*> faces;
    for (QStampButton* button : findChildren<QStampButton*>())
        if (button->isVisibleTo(this) && button->isEnabled())
            faces.append(button);
    return faces;
}

void MenuPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the menu has laid the picker out and become the active popup.
    QTimer::singleShot(0, this, [this] {
        if (!InMenu() || !isVisible())
            return;
        const QList<QAbstractButton*> faces = Faces();
        // On a later show the filter is not doubled: Qt keeps one entry per filter object.
        for (QAbstractButton* face : faces)
            face->installEventFilter(this);
        if (!faces.isEmpty() && !faces.contains(qobject_cast<QAbstractButton*>(focusWidget())))
            faces.first()->setFocus(Qt::TabFocusReason);
    });
}

bool MenuPicker::focusNextPrevChild(bool next) {
    const QList<QAbstractButton*> faces = Faces();
    // indexOf gives -1 when no face has the focus. With three faces, next from index 2 gives 3,
    // which fails the size test and leaves the move to QWidget.
    const int at = faces.indexOf(qobject_cast<QAbstractButton*>(focusWidget()));
    const int to = at + (next ? 1 : -1);
    if (InMenu() && at >= 0 && to >= 0 && to < faces.size()) {
        faces[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

bool MenuPicker::eventFilter(QObject* watched, QEvent* event) {
    // Return chooses the focused face, as Space does; outside dialogs a push button ignores it.
    if (event->type() == QEvent::KeyPress && InMenu()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* face = qobject_cast<QAbstractButton*>(watched);
        if (face && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            face->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
