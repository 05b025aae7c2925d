/*
 * Provides the widgets around an annotation text editor: a frame that also paints a callout's
 * leader line, grips that move or resize the editor, and round handles for the leader's tip, knee
 * and base. Moving a handle through UpdatePos also updates its parent, so that the leader is
 * painted again. The frame's paintEvent draws it from the handles' centres and keeps the ending
 * points, which updateBoundingBox uses the next time it sizes the frame. Frame and handles are
 * combined by geometry() without any mapping, so they must share one parent.
 */
#include "pageview/annotframe.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "pageview/annottextedit.h"
#include "pageview/callouttextedit.h"
#include "shapes/calloutarrow.h"

// ---- frame -------------------------------------------------------------------------------------

AnnotBoundingBoxWidget::AnnotBoundingBoxWidget(AnnotTextEdit* owner) : QWidget(nullptr), editor(owner) {
    setAutoFillBackground(false);
}

// All three handles are needed: while one is null, updateBoundingBox encloses the text box alone
// and paintEvent draws nothing.
void AnnotBoundingBoxWidget::SetHandles(AnnotDraggableArrow* tip, DraggableArrowMiddle* knee,
                                        DraggableArrowBase* base) {
    tipHandle = tip;
    kneeHandle = knee;
    baseHandle = base;
}

void AnnotBoundingBoxWidget::updateBoundingBox() {
    if (!editor)
        return;
    QRect r = editor->GetFrameRect();
    // The margin is the zoomed line width plus 2 pixels, so width 2 at zoom 2 gives 6 on each
    // side.
    const int m = int(editor->GetLineWidth() * editor->GetZoom() + 2);
    r.adjust(-m, -m, m, m);
    if (!editor->IsCallout() || !tipHandle || !kneeHandle || !baseHandle) {
        setGeometry(r);
        return;
    }
    QList<int> xs{r.right(), r.left()};
    QList<int> ys{r.bottom(), r.top()};
    for (QWidget* h : {static_cast<QWidget*>(baseHandle), static_cast<QWidget*>(kneeHandle),
                       static_cast<QWidget*>(tipHandle)}) {
        xs << h->geometry().left();
        ys << h->geometry().top();
    }
    for (QWidget* h : {static_cast<QWidget*>(baseHandle), static_cast<QWidget*>(kneeHandle),
                       static_cast<QWidget*>(tipHandle)}) {
        xs << h->geometry().right();
        ys << h->geometry().bottom();
    }
    // The ending points come from the last paint, so there are none before the first one. Each is
    // pushed 5 pixels away from the centre of the text box to leave room around it: with the
    // centre at x 100, a point at 140 counts as 145 and one at 60 as 55.
    const QPoint c = r.center();
    for (const QPointF& p : endingPoints) {
        const QPoint q = p.toPoint();
        xs << (p.x() > c.x() ? q.x() + 5 : q.x() - 5);
        ys << (p.y() > c.y() ? q.y() + 5 : q.y() - 5);
    }
    const int left = *std::min_element(xs.begin(), xs.end()), right = *std::max_element(xs.begin(), xs.end());
    const int top = *std::min_element(ys.begin(), ys.end()), bottom = *std::max_element(ys.begin(), ys.end());
    // QRect's right() and bottom() name the last pixel inside, and this constructor takes its
    // corners the same way, so the extremes go in without adding 1.
    setGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
}

void AnnotBoundingBoxWidget::mousePressEvent(QMouseEvent* event) {
    // Consumed: a press on the frame must not reach the page view.
    event->accept();
}

void AnnotBoundingBoxWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget* target = parentWidget();
    if (!target) {
        event->ignore();
        return;
    }
    // The local position has to be in the parent's coordinates, while the global one stays valid
    // as it is. sendEvent delivers before it returns, so the event can live on the stack.
    const QPoint at = mapTo(target, event->pos());
    QMouseEvent forwarded(event->type(), at, event->globalPos(), event->button(), event->buttons(),
                          event->modifiers());
    QCoreApplication::sendEvent(target, &forwarded);
}

void AnnotBoundingBoxWidget::paintEvent(QPaintEvent*) {
    // The cast is unchecked and relies on IsCallout() being true only for a CalloutTextEdit.
    auto* callout = editor && editor->IsCallout() ? static_cast<CalloutTextEdit*>(editor) : nullptr;
    if (!callout || !tipHandle || !kneeHandle || !baseHandle)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(editor->GetLineColor(), editor->GetLineWidth() * editor->GetZoom() / 1.33));
    endingPoints = DrawCalloutLeader(callout->GetArrow(), &painter, QRectF(geometry()),
                                     tipHandle->geometry().center(), kneeHandle->geometry().center(),
                                     baseHandle->geometry().center(), editor->GetZoom(), editor->GetFillColor(),
                                     callout->GetArrowSize(), editor->GetLineStyle() != 0);
}

// ---- move grip ---------------------------------------------------------------------------------

AnnotDragGrip::AnnotDragGrip(int h, QWidget* editor) : QWidget(editor), halfSize(h) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::SizeAllCursor);
}

void AnnotDragGrip::CenterInParent() {
    if (!parentWidget())
        return;
    const QPoint c = parentWidget()->rect().center();
    // Both corners are inclusive, so the side is 2 * halfSize + 1: with halfSize 10 and the centre
    // at 50 the grip covers 40 to 60, which is 21 pixels.
    setGeometry(QRect(QPoint(c.x() - halfSize, c.y() - halfSize), QPoint(c.x() + halfSize, c.y() + halfSize)));
}

void AnnotDragGrip::mousePressEvent(QMouseEvent* event) {
    dragging = true;
    event->accept();
    update();
}

void AnnotDragGrip::mouseReleaseEvent(QMouseEvent* event) {
    dragging = false;
    event->accept();
    update();
}

void AnnotDragGrip::mouseMoveEvent(QMouseEvent* event) {
    QWidget* e = parentWidget();
    QWidget* v = e ? e->parentWidget() : nullptr;
    if (!dragging || !v)
        return;
    const int w = e->width(), ht = e->height();
    // The grip sits in the middle of the editor, so the editor's corner is the cursor less half
    // the editor's size: for a 100 x 40 editor and the cursor at (200, 100) it is (150, 80).
    // Global coordinates are used because the grip moves along with the editor, which shifts its
    // local ones during the drag.
    QPoint p = v->mapFromGlobal(event->globalPos() - QPoint(w / 2, ht / 2));
    const QRect area = v->rect();
    // Keeps the editor within its parent: in an 800 pixel wide area right() is 799, so a 100 pixel
    // wide editor asked to go to x 750 stops at 699.
    if (p.x() < area.left())
        p.setX(area.left());
    else if (area.right() < p.x() + w)
        p.setX(area.right() - w);
    if (p.y() < area.top())
        p.setY(area.top());
    else if (area.bottom() < p.y() + ht)
        p.setY(area.bottom() - ht);
    e->move(p);
}

void AnnotDragGrip::enterEvent(QEvent*) {
    hovered = true;
    update();
}

void AnnotDragGrip::leaveEvent(QEvent*) {
    hovered = false;
    update();
}

void AnnotDragGrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour(Qt::black);
    colour.setAlpha(dragging ? 255 : hovered ? 160 : 80);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    const QRect r = rect();
    // The circle is drawn in by a third of halfSize, 4 pixels for 12, while the cross runs the
    // full width and height and so sticks out of it.
    const int s = int(halfSize / 3.0);
    painter.drawEllipse(r.adjusted(s, s, -s, -s));
    painter.drawLine(QPointF(r.center().x() + 0.5, r.top()), QPointF(r.center().x() + 0.5, r.bottom()));
    painter.drawLine(QPointF(r.left(), r.center().y() + 0.5), QPointF(r.right(), r.center().y() + 0.5));
}

// ---- resize grips --------------------------------------------------------------------------------

AnnotSizeGrip::AnnotSizeGrip(QWidget* editor, double size) : QSizeGrip(editor) {
    // QSizeGrip does the resizing and acts on the nearest ancestor that is a window or has the
    // type Qt::SubWindow; this class changes only size and look.
    setFixedSize(int(size), int(size));
    setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
}

void AnnotSizeGrip::enterEvent(QEvent* event) {
    hovered = true;
    QSizeGrip::enterEvent(event);
    update();
}

void AnnotSizeGrip::leaveEvent(QEvent* event) {
    hovered = false;
    QSizeGrip::leaveEvent(event);
    update();
}

void AnnotSizeGrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor yellow(Qt::yellow);
    yellow.setAlpha(hovered ? 255 : 180);
    painter.setBrush(QBrush(yellow));
    const QRect square = rect().adjusted(4, 4, -4, -4);
    painter.drawRect(square);
    painter.setPen(QPen(Qt::red));
    // The brush is still set, so this fills the square a second time: an alpha of 180 laid on
    // twice covers like about 233.
    painter.drawRect(square);
}

// ---- callout handles -------------------------------------------------------------------------------

AnnotDraggableArrow::AnnotDraggableArrow() : QWidget(nullptr) {
    setAttribute(Qt::WA_Hover);
}

void AnnotDraggableArrow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging = true;
    event->accept();
    update();
}

void AnnotDraggableArrow::mouseReleaseEvent(QMouseEvent* event) {
    dragging = false;
    event->accept();
    update();
}

void AnnotDraggableArrow::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging || !parentWidget())
        return;
    // Centres the handle on the cursor, wherever inside it the press was.
    const QPoint q = mapToParent(event->pos()) - QPoint(width() / 2, height() / 2);
    UpdatePos(q);
}

void AnnotDraggableArrow::enterEvent(QEvent*) {
    hovered = true;
    update();
}

void AnnotDraggableArrow::leaveEvent(QEvent*) {
    hovered = false;
    update();
}

// Takes and returns a top-left corner but limits the centre, so up to half of the handle may hang
// over the edge. For a 20 pixel handle in an area from 0 to 399, x -15 becomes -10 and x 395
// becomes 389. It needs a parent: an empty QRect has right() and bottom() of -1, which puts the
// centre there.
QPoint AnnotDraggableArrow::KeepCentreInside(QPoint p) const {
    const int hw = width() / 2, hh = height() / 2;
    const QRect area = parentWidget() ? parentWidget()->rect() : QRect();
    if (p.x() + hw < 0)
        p.setX(-hw);
    if (p.y() + hh < 0)
        p.setY(-hh);
    if (p.x() + hw > area.right())
        p.setX(area.right() - hw);
    if (p.y() + hh > area.bottom())
        p.setY(area.bottom() - hh);
    return p;
}

void AnnotDraggableArrow::UpdatePos(QPoint topLeft) {
    if (limited)
        qWarning("Draggable arrow widget is set to limited, even though it doesn't have virtual updatePos. "
                 "This is wrong!");
    setGeometry(QRect(KeepCentreInside(topLeft), size()));
    // The leader is painted by another widget; updating the parent repaints its overlapping
    // children too, so the line follows the handle.
    if (parentWidget())
        parentWidget()->update();
}

void AnnotDraggableArrow::PaintHandle() {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor yellow(Qt::yellow);
    yellow.setAlpha(dragging ? 160 : hovered ? 120 : 80);
    painter.setBrush(QBrush(yellow));
    const QPointF c = QRectF(rect()).center();
    painter.drawEllipse(c, 5, 5);
    painter.setPen(QPen(Qt::blue));
    painter.drawEllipse(c, 5, 5);
}

void AnnotDraggableArrow::paintEvent(QPaintEvent* event) {
    PaintHandle();
    QWidget::paintEvent(event);
}

DraggableArrowBase::DraggableArrowBase() {
    setCursor(Qt::SizeAllCursor);
}

void DraggableArrowBase::UpdatePos(QPoint p) {
    // This handle only ever sits on one of its candidate points. During a drag the one nearest to
    // p wins and sets side; otherwise p is ignored and the handle goes to the candidate of the
    // current side.
    if (!limited)
        return;
    QPoint t;
    if (dragging) {
        t = QPoint(99999, 99999);
        // Distances are compared squared, which needs no root: offsets (3, 4) give 25 and beat
        // (10, 0) with 100. On a tie the earlier candidate stays. The candidates must be filled
        // before a drag, as t otherwise keeps its far-off start value.
        qint64 best = 10000000;
        for (auto it = candidates.constBegin(); it != candidates.constEnd(); ++it) {
            const qint64 dx = it.value().x() - p.x(), dy = it.value().y() - p.y();
            const qint64 d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                t = it.value();
                side = it.key();
            }
        }
    } else {
        t = candidates.value(side, QPoint(0, 0));
    }
    const QPoint n = t - QPoint(width() / 2, height() / 2);
    // The old centre has to be read before setGeometry, since the signal reports it next to the
    // new top-left corner.
    const QPoint c = geometry().center();
    setGeometry(QRect(n, size()));
    emit ChangedGeometry(n, c, side);
    if (parentWidget())
        parentWidget()->update();
}

void DraggableArrowMiddle::SetDirection(QPoint p, QPoint base, utils::direction dir) {
    // The distance from the knee to base becomes the length of the arm, which is laid out again
    // from p towards dir. With the knee's centre at (100, 60), base (100, 100) and p (200, 100),
    // Top gives a length of 40 and the position (200, 60). At 25 or less the knee starts from its
    // present position instead.
    const QPointF centre(geometry().center());
    const double d = std::hypot(centre.x() - base.x(), centre.y() - base.y());
    basePoint = p;
    side = dir;
    QPoint n = pos();
    if (d > 25) {
        switch (dir) {
            case utils::Top:
                n = QPoint(p.x(), int(p.y() - d));
                break;
            case utils::Bottom:
                n = QPoint(p.x(), int(p.y() + d));
                break;
            case utils::Left:
                n = QPoint(int(p.x() - d), p.y());
                break;
            case utils::Right:
                n = QPoint(int(p.x() + d), p.y());
                break;
        }
        if (dir == utils::Top || dir == utils::Bottom)
            setCursor(Qt::SizeVerCursor);
        else if (dir == utils::Left || dir == utils::Right)
            setCursor(Qt::SizeHorCursor);
    }
    // Called for short arms too; it reads basePoint and side, which is why both are set first.
    UpdatePos(n);
}

void DraggableArrowMiddle::UpdatePos(QPoint a) {
    const QPoint b = basePoint;
    // A limited knee slides along one axis and cannot pass the base point. For Top with base point
    // (200, 100), (230, 70) becomes (200, 70) and (230, 120) becomes (200, 100).
    if (limited) {
        switch (side) {
            case utils::Top:
                a = QPoint(b.x(), std::min(a.y(), b.y()));
                break;
            case utils::Bottom:
                a = QPoint(b.x(), std::max(a.y(), b.y()));
                break;
            case utils::Left:
                a = QPoint(std::min(a.x(), b.x()), b.y());
                break;
            case utils::Right:
                a = QPoint(std::max(a.x(), b.x()), b.y());
                break;
        }
    }
    setGeometry(QRect(KeepCentreInside(a), size()));
    if (parentWidget())
        parentWidget()->update();
}

void DraggableArrowMiddle::paintEvent(QPaintEvent* event) {
    PaintHandle();
    // SetDirection picks a cursor only for arms longer than 25, so a knee that still has the
    // default arrow gets one here. After that the shape differs and later paints leave it alone.
    if (cursor().shape() == Qt::ArrowCursor) {
        if (side == utils::Top || side == utils::Bottom)
            setCursor(Qt::SizeVerCursor);
        else if (side == utils::Left || side == utils::Right)
            setCursor(Qt::SizeHorCursor);
    }
    QWidget::paintEvent(event);
}
