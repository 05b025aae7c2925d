#pragma once

#include <QSizeF>

#include "app/widgets/customcombobox.h"

// The rows of the standard paper table in row order, "Custom" translated; an entry's position is
// its row.
class QPageSizeComboBox : public CustomComboBox {
    Q_OBJECT
public:
    explicit QPageSizeComboBox(QWidget* parent = nullptr);

    int CurrentPageSizeId() const;
    // Size of the current entry: unit 2 millimetres, 1 inches, any other value whole points.
    QSizeF CurrentPageSize(int unit) const;
    // The current size in millimetres; A4 when the current entry has no size.
    QSizeF CurrentSizeMillimetres() const;
    QSizeF CustomSize() const { return customSize_; }

    // Selects the entry of a size in points, either orientation; "Custom" when none matches.
    void SelectPageSize(const QSizeF& points);
    // Select the entry of a size and keep the size as the custom size; "Custom" when none matches.
    void SelectByMillimetres(const QSizeF& millimetres);
    void SelectByPoints(const QSizeF& points);

private:
    void SelectCustom();

    QSizeF customSize_;
};
