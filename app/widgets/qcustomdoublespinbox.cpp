/*
 * Replaces only how the value becomes text; parsing and range handling stay QDoubleSpinBox's.
 */
#include "app/widgets/qcustomdoublespinbox.h"

#include <QLocale>

QString QCustomDoubleSpinBox::textFromValue(double value) const {
    return QLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}
