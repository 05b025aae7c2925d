/*
 * Reports user edits of a number separately from values loaded by the owner. SetValue records the
 * loaded value in m_committed, the only place it changes. EditingFinished, driven by Qt's
 * editingFinished, emits Changed and then Finished when the current value differs from it. Steps
 * emit both at once, without that comparison. FontSizeSpinBox inherits this and adds its own
 * limits and input check.
 */
#include "valuespinbox.h"

#include <QKeyEvent>
#include <QRegularExpression>

#include <cmath>

namespace {

bool IsEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

DoubleSpinBox::DoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(5);
    setMaximum(100000);
    setMinimum(-100000);
    connect(this, &QDoubleSpinBox::editingFinished, this, &DoubleSpinBox::EditingFinished);
}

double DoubleSpinBox::SetValue(double v)
{
    setValue(v);
    // Read back because setValue rounds and clamps: with 5 decimals 0.1234567 becomes 0.12346, and
    // comparing with the raw number would look like an edit.
    m_committed = value();
    return m_committed;
}

void DoubleSpinBox::EditingFinished()
{
    const double v = value();
    // A NaN on either side never compares equal, so it counts as a change.
    if (!(v == m_committed)) {
        emit Changed(v);
        emit Finished();
    }
}

void DoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    // Sent before the base class commits the text, so EnterPressed precedes Changed and Finished.
    if (IsEnterKey(event))
        emit EnterPressed(value());
    QDoubleSpinBox::keyPressEvent(event);
}

void DoubleSpinBox::focusOutEvent(QFocusEvent* event)
{
    if (event->reason() == Qt::MouseFocusReason)
        emit FocusOut();
    QDoubleSpinBox::focusOutEvent(event);
}

void DoubleSpinBox::stepBy(int steps)
{
    QDoubleSpinBox::stepBy(steps);
    emit Changed(value());
    emit Finished();
}

QString DoubleSpinBox::textFromValue(double v) const
{
    if (v == 0.0)
        return QStringLiteral("0");
    QString text = locale().toString(v, 'f', decimals());
    const QString point = locale().decimalPoint();
    // Zeros are cut only when there is a decimal point, or 100 would shrink to 1. With 5 decimals,
    // 2.50000 becomes 2.5 and 3.00000 becomes 3.
    if (text.indexOf(point) > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

FontSizeSpinBox::FontSizeSpinBox(QWidget* parent) : DoubleSpinBox(parent)
{
    setMaximum(1024);
    setMinimum(0.5);
    setSingleStep(1);
    setDecimals(1);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setSpecialValueText(tr("Auto"));
}

QValidator::State FontSizeSpinBox::validate(QString& text, int& /*pos*/) const
{
    // Digits with at most one digit after the point; the point is the one of the box's
    // locale, so "12,5" is a size where the comma is the decimal point.
    const QString point = QRegularExpression::escape(locale().decimalPoint());
    // The separator is escaped, as a bare point would match any character. Where it is a point,
    // 12.5 and an empty text pass, 12.55 and -1 do not.
    const QRegularExpression re(QStringLiteral("\\A[0-9]*(?:%1)?[0-9]?\\z").arg(point));
    return re.match(text).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

SpinBox::SpinBox(QWidget* parent) : QSpinBox(parent)
{
    connect(this, &QSpinBox::editingFinished, this, &SpinBox::EditingFinished);
}

void SpinBox::SetValue(int v)
{
    setValue(v);
    m_committed = v;
}

void SpinBox::SetValueRounded(double x)
{
    SetValue(qRound(x));
}

void SpinBox::EditingFinished()
{
    // With the default range 0 to 99, SetValue(150) shows 99 but records 150, so the next
    // editingFinished reports a change.
    if (value() != m_committed) {
        emit Changed(value());
        emit Finished();
    }
}

void SpinBox::keyPressEvent(QKeyEvent* event)
{
    if (IsEnterKey(event))
        emit EnterPressed(value());
    QSpinBox::keyPressEvent(event);
}

void SpinBox::stepBy(int steps)
{
    QSpinBox::stepBy(steps);
    emit Changed(value());
    emit Finished();
}
