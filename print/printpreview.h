// The print dialog's picture of one sheet: the sheet image, or a poster's tiles laid out as they
// join, with dashed inner edges; the tile under the mouse is outlined, and a click zooms into it.
#pragma once

#include <QWidget>

#include "print/printingmode.h"

class PrintPreview : public QWidget {
    Q_OBJECT
public:
    explicit PrintPreview(QWidget* parent = nullptr);

    // No sheet shows an empty preview.
    void SetSheet(const PreviewSheet* sheet);
    bool HasSheet() const { return !sheet_.images.isEmpty(); }
    const PreviewSheet& Sheet() const { return sheet_; }
    void FitToParent();
    int HoveredTile() const { return hovered_; }
    int ZoomedTile() const { return zoomed_; }
    // Where tile i lies in the widget (for tests and the hover outline).
    QRect TileRect(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int TileAt(const QPoint& pos) const;
    void Layout();

    PreviewSheet sheet_;
    QList<QRect> tiles_;
    int hovered_ = -1;
    int zoomed_ = -1;  // a poster tile shown alone, or -1
};
