/*
 * Draws a check box as a menu-like row and turns clicks into a colour signal. MakeDotImage renders
 * the colour as a dot, which the constructor and SetColor install as the icon, so color_, image_
 * and the icon stay in step. A click reaches the clicked slot through QAbstractButton's signal;
 * the slot checks the box and emits Click. paintEvent draws highlight, check mark and label itself
 * instead of calling QCheckBox's painting.
 */
#include "app/widgets/qimagelabel.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>

QImage QImageLabel::MakeDotImage(const QColor& color) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    // Radius 16 around the centre leaves a transparent margin of 8 pixels in the 48-pixel image.
    painter.drawEllipse(QPoint(24, 24), 16, 16);
    return image;
}

QImageLabel::QImageLabel(QWidget* parent, const QString& caption, const QColor& color)
    : QCheckBox(parent), caption_(caption), image_(MakeDotImage(color)), color_(color) {
    setIcon(QIcon(QPixmap::fromImage(image_)));
    setText(caption);
    checkOffset_ = logicalDpiX() >= 144 ? 14 : 7;
    connect(this, &QAbstractButton::clicked, this, &QImageLabel::clicked);
}

void QImageLabel::SetColor(const QColor& color) {
    color_ = color;
    image_ = MakeDotImage(color);
    setIcon(QIcon(QPixmap::fromImage(image_)));
}

void QImageLabel::clicked() {
    // QCheckBox has already toggled when this runs, so without this line clicking a checked entry
    // would uncheck it. setChecked emits no clicked signal, so the slot does not call itself.
    setChecked(true);
    emit Click(color_);
}

void QImageLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    QStyleOptionButton label = option;
    const bool hovered = option.state & QStyle::State_MouseOver;

    if (hovered) {
        const QRect focus =
            style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this).adjusted(0, -3, 0, 3);
        const QBrush highlight =
            option.palette.brush(option.palette.currentColorGroup(), QPalette::Highlight);
        painter.fillRect(focus, highlight);
        painter.setPen(QPen(highlight, 1));
        painter.drawRect(focus);
        // The label's text is drawn in the WindowText colour, so only this copy is changed; option
        // keeps the normal palette.
        label.palette.setBrush(QPalette::All, QPalette::WindowText,
                               QBrush(option.palette.color(QPalette::HighlightedText), Qt::SolidPattern));
    }
    if (isChecked()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QColor markColor =
            option.palette.color(hovered ? QPalette::HighlightedText : QPalette::WindowText);
        painter.setPen(QPen(markColor, 2, Qt::SolidLine, Qt::RoundCap));
        // With an offset of 7 the mark runs (10, 12), (13, 15), (18, 7).
        const QPoint offset(checkOffset_, checkOffset_);
        const QPoint points[] = {QPoint(3, 5) + offset, QPoint(6, 8) + offset, QPoint(11, 0) + offset};
        painter.drawPolyline(points, 3);
        painter.restore();
    }
    label.rect =
        style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).translated(checkOffset_, 0);
    style()->drawControl(QStyle::CE_CheckBoxLabel, &label, &painter, this);
}
