/*
 * Turns mouse events on a label into signals: a press reaches QLabel when clicking is off, while
 * releases and moves are accepted and reported in either state.
 */
#include "pageview/clabel.h"

#include <QMouseEvent>

CLabel::CLabel(QWidget* parent) : QLabel(parent) {}

CLabel::~CLabel() = default;

void CLabel::mousePressEvent(QMouseEvent* event) {
    if (!clickable_) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    emit clicked();
    emit clicked_data(v1_, v2_, v3_);
}

void CLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    emit mouseRelease();
}

void CLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit mouseMove(mapToParent(event->pos()));
}
