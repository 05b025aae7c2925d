#pragma once

#include <QDoubleSpinBox>

// A double spin box that writes its value in the shortest exact form (2.5, 3), without
// trailing zeros.
class QCustomDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QString textFromValue(double value) const override;
};
