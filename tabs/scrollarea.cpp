#include "tabs/scrollarea.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

void privateScrollBar::mousePressEvent(QMouseEvent* event) {
    emit MousePress();
    event->accept();
    QScrollBar::mousePressEvent(event);
}

void privateScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseRelease();
    event->accept();
    QScrollBar::mouseReleaseEvent(event);
}

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent), verticalBar(new privateScrollBar) {
    setVerticalScrollBar(verticalBar);
    // A document narrower than the viewport sits in the middle; its top stays where the
    // document moved it.
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    connect(verticalBar, &privateScrollBar::MousePress, this, &ScrollArea::mousePress);
    connect(verticalBar, &privateScrollBar::MouseRelease, this, &ScrollArea::mouseRelease);
    // Actions come from the user only (a press on the bar, the wheel, the keys); the document's
    // own moves set the value.
    connect(verticalBar, &QAbstractSlider::actionTriggered, this, &ScrollArea::userScrolled);
}

// The scroll area took the bar over as its child and deletes it with itself.
ScrollArea::~ScrollArea() = default;

void ScrollArea::SetConnector(QPoint start, QRect target, QColor color) {
    connectorStart = start;
    connectorTarget = target;
    connectorColor = color;
    connectorVisible = true;
    viewport()->update();
}

void ScrollArea::SetConnectorVisible(bool visible) {
    if (visible == connectorVisible)
        return;
    connectorVisible = visible;
    viewport()->update();
}

int ScrollArea::GetVerticalScrollValue() {
    return verticalScrollBar()->value();
}

void ScrollArea::SyncScrollBars() {
    if (!widget())
        return;
    verticalScrollBar()->setValue(-widget()->y());
    horizontalScrollBar()->setValue(-widget()->x());
}

void ScrollArea::ScrollByOffset(int dx, int dy) {
    if (dy != 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - dy);
        emit userScrolled();
    }
    if (dx != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - dx);
}

void ScrollArea::ForwardKeyPress(QKeyEvent* event) {
    QAbstractScrollArea::keyPressEvent(event);
}

void ScrollArea::wheelEvent(QWheelEvent* event) {
    // Control held while the wheel turns zooms, also when the key went down outside the window.
    if (ctrlMode || event->modifiers() == Qt::ControlModifier) {
        emit wheel_event(event->angleDelta().y());
        return;
    }
    if (!wheelBlocked) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    switch (event->phase()) {
    case Qt::ScrollEnd:
        wheelBlocked = false;
        break;
    case Qt::NoScrollPhase:
        QTimer::singleShot(300, this, &ScrollArea::UnblockWheelEvent);
        break;
    default:
        break;
    }
}

void ScrollArea::scrollContentsBy(int dx, int dy) {
    if (!ctrlMode)
        QScrollArea::scrollContentsBy(dx, dy);
    emit scrollBy(dy);
}

// The document moves itself when it navigates (next page, last page, a destination); the bars
// follow every such move at once, so the thumb shows where the view is and the next scroll
// continues from there instead of jumping back.
bool ScrollArea::eventFilter(QObject* object, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(object, event);
    if (object == widget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        SyncScrollBars();
    if (object == widget() && event->type() == QEvent::Show) {
        // Its moves and size, held back while it was hidden, have come (the bars have the range
        // of its size now); the area's own size may still change as its neighbours show.
        emit documentShown(false);
        QTimer::singleShot(0, this, [this] { emit documentShown(true); });
    }
    return handled;
}

void ScrollArea::resizeEvent(QResizeEvent* event) {
    connectorVisible = false;
    // The bars take the new size's range and the base class puts the document where they say. A
    // document that moved while the area was hidden (its bars could not follow then: the side
    // panels take the area into their splitter as the document opens) keeps that place.
    const int top = widget() ? widget()->y() : 0;
    QScrollArea::resizeEvent(event);
    if (widget() && !ctrlMode)
        verticalScrollBar()->setValue(-top);
    emit setWidth();
}

QPolygonF ScrollArea::ConnectorPolygon(QPoint s, QRect r) {
    enum Side { Top, Bottom, Left, Right } side;
    const double dx = s.x() < r.right() ? r.left() - s.x() : s.x() - r.right();
    if (s.y() < r.top() && dx < r.top() - s.y())
        side = Top;
    else if (s.y() > r.bottom() && dx < s.y() - r.bottom())
        side = Bottom;
    else
        side = s.x() < r.right() ? Left : Right;
    QPolygonF polygon;
    polygon << QPointF(s);
    const double w = r.width() / 2.5, h = r.height() / 2.5;
    switch (side) {
    case Top:
        polygon << QPointF(r.left() + w, r.top()) << QPointF(r.right() - w, r.top());
        break;
    case Bottom:
        polygon << QPointF(r.left() + w, r.bottom()) << QPointF(r.right() - w, r.bottom());
        break;
    case Left:
        polygon << QPointF(r.left(), r.top() + h) << QPointF(r.left(), r.bottom() - h);
        break;
    case Right:
        polygon << QPointF(r.right(), r.top() + h) << QPointF(r.right(), r.bottom() - h);
        break;
    }
    polygon << QPointF(s);
    return polygon;
}

void ScrollArea::paintEvent(QPaintEvent* event) {
    if (!connectorVisible) {
        QAbstractScrollArea::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.setPen(connectorColor);
    painter.setBrush(connectorColor);
    QPainterPath path;
    path.addPolygon(ConnectorPolygon(connectorStart, connectorTarget));
    path.closeSubpath();
    painter.drawPath(path);
}
