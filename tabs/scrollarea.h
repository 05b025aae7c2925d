#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>

#include "document/documentservices.h"

// A vertical scroll bar that reports presses and releases.
class privateScrollBar : public QScrollBar {
    Q_OBJECT
public:
    privateScrollBar() : QScrollBar(Qt::Vertical) {}
    ~privateScrollBar() override = default;

signals:
    void MousePress();
    void MouseRelease();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The scroll area of a tab page. In Ctrl mode wheel turns go out as wheel_event() (the tab
// zooms) and scroll-bar changes do not move the contents; after a wheel page flip the document
// blocks the wheel for a moment; a connector wedge can be painted over the viewport. While the
// area is hidden its bars keep the range of its last size, and a place the document moved to
// then can be cut to that range as it shows: documentShown() lets the document go back to the
// place it was asked for, userScrolled() tells that a scroll of the user's replaced it.
class ScrollArea : public QScrollArea, public DocumentScrollArea {
    Q_OBJECT
public:
    explicit ScrollArea(QWidget* parent);
    ~ScrollArea() override;

    void SetCtrlMode(bool on) { ctrlMode = on; }
    bool IsCtrlMode() const { return ctrlMode; }
    bool IsWheelBlocked() const { return wheelBlocked; }
    void SetConnector(QPoint start, QRect target, QColor color);
    void SetConnectorVisible(bool visible);
    bool IsConnectorVisible() const { return connectorVisible; }
    void ScrollByOffset(int dx, int dy);
    void ForwardKeyPress(QKeyEvent* event);

    // The wedge from start to the middle fifth of one side of target, as painted.
    static QPolygonF ConnectorPolygon(QPoint start, QRect target);

    // DocumentScrollArea
    QScrollArea* ScrollWidget() override { return this; }
    int GetVerticalScrollValue() override;
    bool IsZoomKeyHeld() override { return ctrlMode; }
    void SyncScrollBars() override;

public slots:
    void BlockWheelEvent() override { wheelBlocked = true; }
    void UnblockWheelEvent() { wheelBlocked = false; }
    void mousePress() { emit MousePress(); }
    void mouseRelease() { emit MouseRelease(); }

signals:
    void setWidth();
    void scrollBy(int dy);
    void wheel_event(int delta);
    void MousePress();
    void MouseRelease();
    // The document in the area has shown: at once, and again once the events of its showing
    // are done (settled), when the area has its final size.
    void documentShown(bool settled);
    // The user moved the view (the bar, the wheel, the keys, a drag of the hand tool).
    void userScrolled();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool ctrlMode = false;
    bool connectorVisible = false;
    QPoint connectorStart;
    QRect connectorTarget;
    QColor connectorColor;
    privateScrollBar* verticalBar = nullptr;
    bool wheelBlocked = false;
};
