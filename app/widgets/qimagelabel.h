#pragma once

#include <QCheckBox>
#include <QColor>
#include <QImage>

// A check-box-like menu entry: a coloured dot and a caption, with its own highlight and check
// mark. Clicking it checks it and reports its colour.
class QImageLabel : public QCheckBox {
    Q_OBJECT
public:
    QImageLabel(QWidget* parent, const QString& caption, const QColor& color);

    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    int CheckOffset() const { return checkOffset_; }
    const QImage& DotImage() const { return image_; }

    static QImage MakeDotImage(const QColor& color);

signals:
    void Click(QColor color);

public slots:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QImage image_;
    QColor color_;
    int checkOffset_;
};
