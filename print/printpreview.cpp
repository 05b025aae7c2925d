/*
 * Shows one rendered sheet scaled to the widget and lets the mouse pick out the tiles of a poster.
 * SetSheet, a resize and a click all run Layout, which works out a rectangle for each image in
 * tiles_; painting and hit testing then only read those. An index means the same tile in tiles_,
 * the images, hovered_ and zoomed_, so tiles_ must be rebuilt whenever the sheet or zoomed_
 * changes.
 */
#include "print/printpreview.h"

#include <QMouseEvent>
#include <QPainter>

PrintPreview::PrintPreview(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumSize(200, 200);
    setObjectName(QStringLiteral("printPreview"));
}

void PrintPreview::SetSheet(const PreviewSheet* sheet) {
    // The sheet is copied, so the caller's need not outlive the call. The hovered and zoomed
    // indices belong to the old sheet and are reset.
    sheet_ = sheet ? *sheet : PreviewSheet();
    hovered_ = -1;
    zoomed_ = -1;
    Layout();
    update();
}

void PrintPreview::FitToParent() {
    if (parentWidget())
        resize(parentWidget()->contentsRect().size());
    Layout();
    update();
}

void PrintPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

QRect PrintPreview::TileRect(int i) const {
    return tiles_.value(i);
}

void PrintPreview::Layout() {
    tiles_.clear();
    if (sheet_.images.isEmpty())
        return;
    const QSize tile = sheet_.images.first().size();
    const int columns = zoomed_ >= 0 ? 1 : qMax(1, sheet_.columns);
    const int rows = zoomed_ >= 0 ? 1 : qMax(1, sheet_.rows);
    const QSize whole(tile.width() * columns, tile.height() * rows);
    const QSize room = size() - QSize(16, 16);
    if (whole.isEmpty() || room.isEmpty())
        return;
    // One scale for both directions keeps the proportions. Two tiles of 100 x 200 side by side in
    // a 416 x 316 widget: room 400 x 300, scale min(2, 1.5) = 1.5, tiles of 150 x 300, origin (58,
    // 8).
    const double scale = qMin(room.width() / double(whole.width()), room.height() / double(whole.height()));
    const QSize shown(qMax(1, int(tile.width() * scale)), qMax(1, int(tile.height() * scale)));
    const QPoint origin((width() - shown.width() * columns) / 2, (height() - shown.height() * rows) / 2);
    for (int i = 0; i < sheet_.images.size(); ++i) {
        if (zoomed_ >= 0) {
            // The hidden tiles keep an empty rectangle so that indices still match the images; an
            // empty one is neither painted nor hit.
            tiles_.append(i == zoomed_ ? QRect(origin, shown) : QRect());
            continue;
        }
        // Images run down each column first: with 3 rows, image 4 is column 1, row 1.
        const int c = i / rows, r = i % rows;
        tiles_.append(QRect(origin + QPoint(c * shown.width(), r * shown.height()), shown));
    }
}

int PrintPreview::TileAt(const QPoint& pos) const {
    for (int i = 0; i < tiles_.size(); ++i)
        if (tiles_[i].contains(pos))
            return i;
    return -1;
}

void PrintPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    const bool poster = sheet_.images.size() > 1;
    for (int i = 0; i < tiles_.size(); ++i) {
        const QRect r = tiles_[i];
        if (r.isEmpty())
            continue;
        painter.drawImage(r, sheet_.images[i]);
        // The edges where tiles meet are dashed, the outer border solid.
        painter.setPen(QPen(Qt::darkGray, 1, poster && zoomed_ < 0 ? Qt::DashLine : Qt::SolidLine));
        // drawRect paints one pixel past the width and height, hence the shrinking.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (poster && zoomed_ < 0 && !tiles_.isEmpty()) {
        QRect all;
        for (const QRect& r : tiles_)
            all |= r;
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(all.adjusted(0, 0, -1, -1));
    }
    if (hovered_ >= 0 && !tiles_.value(hovered_).isEmpty()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(tiles_[hovered_].adjusted(1, 1, -1, -1));
    }
}

void PrintPreview::mouseMoveEvent(QMouseEvent* event) {
    const int tile = sheet_.images.size() > 1 ? TileAt(event->pos()) : -1;
    if (tile != hovered_) {
        hovered_ = tile;
        update();
    }
}

void PrintPreview::mousePressEvent(QMouseEvent* event) {
    if (sheet_.images.size() <= 1 || event->button() != Qt::LeftButton)
        return;
    // A click on a tile shows it alone; another click goes back to the whole poster.
    zoomed_ = zoomed_ >= 0 ? -1 : TileAt(event->pos());
    hovered_ = -1;
    Layout();
    update();
}

void PrintPreview::leaveEvent(QEvent*) {
    hovered_ = -1;
    update();
}
