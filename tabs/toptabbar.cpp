/*
 * Tells a tab move from a tab drag and lets a dragged tab come back. A press records where it
 * began; a move far enough up or down hides the current tab and emits startTabDragging. While a
 * drag is over the bar, its events are replayed as mouse moves so that QTabBar goes on reordering,
 * and a drop is handed on by signal.
 */
#include "tabs/toptabbar.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>

QSize TopTabBar::minimumTabSizeHint(int index) const {
    const QSize least = QTabBar::minimumTabSizeHint(index);
    const QSize whole = tabSizeHint(index);
    // With a least width of 30 and 7 pixels a character, a tab shrinks to 30 + 14 * 7 = 128
    // pixels, while one whose whole width is 90 stays at 90.
    const int readable = least.width() + fontMetrics().averageCharWidth() * kReadableCharacters;
    return QSize(std::min(whole.width(), std::max(least.width(), readable)), least.height());
}

TopTabBar::TopTabBar(QWidget* parent) : QTabBar(parent) {
    setElideMode(Qt::ElideMiddle);
    setUsesScrollButtons(true);
    setMovable(true);
    setAcceptDrops(true);
}

void TopTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // The tab widget shows the context menu or closes the tab.
        event->ignore();
        return;
    }
    pressPos = event->pos();
    QTabBar::mousePressEvent(event);
}

void TopTabBar::mouseMoveEvent(QMouseEvent* event) {
    if (hiddenIndex != -1)
        setCurrentIndex(hiddenIndex);
    if (count() == 0)
        return;
    if (std::abs(event->pos().y() - pressPos.y()) > dragThreshold && (event->buttons() & Qt::LeftButton) &&
        !pressPos.isNull() && !dragging) {
        // The state is set before the signal, as a directly connected slot runs inside the emit
        // and later drag events read it.
        hiddenIndex = currentIndex();
        setTabVisible(hiddenIndex, false);
        dragging = true;
        emit startTabDragging(hiddenIndex);
        return;
    }
    update();
    QTabBar::mouseMoveEvent(event);
}

void TopTabBar::ResetDragState() {
    if (hiddenIndex >= 0 && hiddenIndex < count())
        setTabVisible(hiddenIndex, true);
    dragging = false;
    hiddenIndex = -1;
    pressPos = QPoint();
    draggedPage = nullptr;
    for (int i = 0; i < count(); ++i) {
        setTabVisible(i, true);
        setTabButton(i, QTabBar::LeftSide, nullptr);
    }
    update();
}

void TopTabBar::mouseReleaseEvent(QMouseEvent* event) {
    // ResetDragState clears draggedPage, so the page is put back to outlive the release.
    QWidget* page = draggedPage;
    ResetDragState();
    draggedPage = page;
    QTabBar::mouseReleaseEvent(event);
}

void TopTabBar::FollowCursor(const QPoint& pos) {
    // Calls the base class directly; the override above could start another drag.
    QMouseEvent move(QEvent::MouseMove, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QTabBar::mouseMoveEvent(&move);
}

void TopTabBar::dragEnterEvent(QDragEnterEvent* event) {
    const bool ownDrag = event->source() == parentWidget() || event->source() == this;
    if (ownDrag && std::abs(event->pos().y() - pressPos.y()) < dragThreshold) {
        if (hiddenIndex >= 0)
            setTabVisible(hiddenIndex, true);
        FollowCursor(event->pos());
        event->acceptProposedAction();
        dragging = true;
    } else if (event->mimeData()->hasFormat(QLatin1String(TabFormat()))) {
        event->acceptProposedAction();
    }
}

void TopTabBar::dragMoveEvent(QDragMoveEvent* event) {
    if (rect().contains(event->pos()))
        FollowCursor(event->pos());
    event->acceptProposedAction();
}

void TopTabBar::dragLeaveEvent(QDragLeaveEvent* event) {
    if (dragging && draggedPage)
        if (auto* tabs = qobject_cast<QTabWidget*>(parentWidget())) {
            // The index is looked up afresh because the tab may have been reordered since it was
            // hidden.
            hiddenIndex = tabs->indexOf(draggedPage);
            if (hiddenIndex >= 0)
                setTabVisible(hiddenIndex, false);
        }
    QTabBar::dragLeaveEvent(event);
}

void TopTabBar::dropEvent(QDropEvent* event) {
    emit dropEventForDocTab(event);
}
