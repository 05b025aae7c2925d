#pragma once

#include <QColor>
#include <QComboBox>

// A combo box of colours with a swatch per entry, the standard colours and, when the colour
// dialog is enabled, a last entry "More..." that opens the colour dialog.
class QtColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit QtColorComboBox(QWidget* parent = nullptr, bool showNames = true);

    void AddStandardColors(bool withTransparent = false);
    void InsertColor(int index, const QColor& color, const QString& name, bool whiteSwatch = false);
    void SetColorDialogEnabled(bool enabled);
    bool IsColorDialogEnabled() const { return colorDialogEnabled_; }

    void SetCurrentColor(const QColor& color);
    QColor CurrentColor() const;
    QColor ColorAt(int index) const;
    int ColorCount() const;
    int SwatchSize() const { return swatchSize_; }

    QSize sizeHint() const override;

signals:
    void activated(QColor color);
    void highlighted(QColor color);

public slots:
    void emitActivatedColor(int index);
    void emitHighlightedColor(int index);

private:
    bool IsDialogEntry(int index) const;
    int InsertNamedByHex(int index, const QColor& color);

    bool showNames_;
    QColor currentColor_;
    bool colorDialogEnabled_ = false;
    int swatchSize_;
    int previousIndex_ = -1;
};
