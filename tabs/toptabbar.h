// The document tab bar: movable tabs that can also be dragged out of the window or onto the tab
// bar of another running copy of the program. A vertical move of more than dragThreshold pixels
// with the left button held turns a tab move into such a drag.
#pragma once

#include <QPoint>
#include <QTabBar>

class QDropEvent;

class TopTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TopTabBar(QWidget* parent);

    // MIME type of a dragged tab: the document's path as UTF-8.
    static const char* TabFormat() { return "application/x-jxv-file-location"; }

    QWidget* draggedPage = nullptr;
    QPoint pressPos;
    int hiddenIndex = -1;
    int dragThreshold = 25;
    bool dragging = false;

    // Ends a drag's state: every tab shown, nothing hidden or pressed.
    void ResetDragState();

    // The narrowest a tab gets when many share the bar: enough for a readable part of its name
    // (elided in the middle), the rest reached with the scroll buttons.
    static constexpr int kReadableCharacters = 14;

signals:
    void startTabDragging(int index);
    void dropEventForDocTab(QDropEvent* event);

protected:
    QSize minimumTabSizeHint(int index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FollowCursor(const QPoint& pos);
};
