/*
 * Draws a ring of lines around a centre and moves the bright leading line one place per timer
 * tick. The geometry setters resize the widget, while speed and line count set the tick interval.
 * A tick only advances the shared counter and requests a repaint; painting then turns each line's
 * distance behind that counter into an opacity.
 */
#include "app/widgets/waitingspinnerwidget.h"

#include <QPainter>
#include <cmath>

WaitingSpinnerWidget::WaitingSpinnerWidget(QWidget* parent,
                                           bool centerOnParent,
                                           bool disableParentWhenSpinning)
    : QWidget(parent),
      timer_(new QTimer(this)),
      centerOnParent_(centerOnParent),
      disableParentWhenSpinning_(disableParentWhenSpinning) {
    connect(timer_, &QTimer::timeout, this, &WaitingSpinnerWidget::rotate);
    UpdateSize();
    UpdateTimer();
    // Without an explicit hide, a child widget would appear together with its parent.
    hide();
}

void WaitingSpinnerWidget::SetRoundness(double roundness) {
    // The radii are drawn with Qt::RelativeSize, which takes percentages from 0 to 100.
    roundness_ = qBound(0.0, roundness, 100.0);
}

void WaitingSpinnerWidget::SetRevolutionsPerSecond(double revolutions) {
    revolutionsPerSecond_ = revolutions;
    UpdateTimer();
}

void WaitingSpinnerWidget::SetNumberOfLines(int lines) {
    numberOfLines_ = lines;
    // The old position may lie beyond a smaller new count.
    currentCounter_ = 0;
    UpdateTimer();
}

void WaitingSpinnerWidget::SetLineLength(int length) {
    lineLength_ = length;
    UpdateSize();
}

void WaitingSpinnerWidget::SetLineWidth(int width) {
    lineWidth_ = width;
    UpdateSize();
}

void WaitingSpinnerWidget::SetInnerRadius(int radius) {
    innerRadius_ = radius;
    UpdateSize();
}

void WaitingSpinnerWidget::UpdateSize() {
    // The defaults give 2 * (10 + 10) = 40 pixels a side.
    const int side = 2 * (innerRadius_ + lineLength_);
    setFixedSize(side, side);
}

void WaitingSpinnerWidget::UpdateTimer() {
    // A ring without lines or without speed has no interval; keep the one in force.
    const double perSecond = numberOfLines_ * revolutionsPerSecond_;
    // The count is tested by itself because two negative factors would give a positive product.
    if (numberOfLines_ <= 0 || !(perSecond > 0))
        return;
    // One turn takes numberOfLines_ ticks: 20 lines at about 1.57 turns a second give 31.4 ticks a
    // second, cut to 31 ms.
    timer_->setInterval(int(1000 / perSecond));
}

void WaitingSpinnerWidget::UpdatePosition() {
    if (centerOnParent_ && parentWidget())
        move(parentWidget()->width() / 2 - width() / 2, parentWidget()->height() / 2 - height() / 2);
}

void WaitingSpinnerWidget::start() {
    UpdatePosition();
    spinning_ = true;
    show();
    if (parentWidget() && disableParentWhenSpinning_)
        parentWidget()->setEnabled(false);
    // A repeated start leaves a turning ring at its current place.
    if (!timer_->isActive()) {
        timer_->start();
        currentCounter_ = 0;
    }
}

void WaitingSpinnerWidget::stop() {
    spinning_ = false;
    hide();
    if (parentWidget() && disableParentWhenSpinning_)
        parentWidget()->setEnabled(true);
    if (timer_->isActive()) {
        timer_->stop();
        currentCounter_ = 0;
    }
}

void WaitingSpinnerWidget::rotate() {
    ++currentCounter_;
    if (currentCounter_ >= numberOfLines_)
        currentCounter_ = 0;
    update();
}

QColor WaitingSpinnerWidget::LineColorAt(int distance) const {
    QColor color = color_;
    if (distance == 0)
        return color;
    const double minAlpha = minimumTrailOpacity_ / 100.0;
    // With 20 lines and 80 percent this is ceil(15.2) = 16: distances 1 to 16 fade in equal steps,
    // 17 to 19 stay at the minimum.
    const int threshold = int(std::ceil((numberOfLines_ - 1) * trailFadePercentage_ / 100.0));
    if (distance > threshold) {
        color.setAlphaF(minAlpha);
    } else {
        const double alpha = color.alphaF();
        const double result = alpha - distance * ((alpha - minAlpha) / (threshold + 1));
        color.setAlphaF(qBound(0.0, result, 1.0));
    }
    return color;
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent*) {
    // Repeated at each paint, so the ring is centred again after the parent changes size.
    UpdatePosition();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (currentCounter_ >= numberOfLines_)
        currentCounter_ = 0;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < numberOfLines_; ++i) {
        painter.save();
        // Order matters: move to the centre, turn, then step out by the inner radius along the
        // turned axis.
        painter.translate(innerRadius_ + lineLength_, innerRadius_ + lineLength_);
        painter.rotate((i * 360.0) / numberOfLines_);
        painter.translate(innerRadius_, 0);
        int distance = currentCounter_ - i;
        if (distance < 0)
            distance += numberOfLines_;
        painter.setBrush(QBrush(LineColorAt(distance), Qt::SolidPattern));
        painter.drawRoundedRect(QRect(0, -(lineWidth_ / 2), lineLength_, lineWidth_), roundness_, roundness_,
                                Qt::RelativeSize);
        painter.restore();
    }
}
