#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>

// Spin boxes that announce an edit once, when the user commits it (Return, leaving the box, a
// step), and that the owner loads through SetValue without that load counting as an edit.

class DoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit DoubleSpinBox(QWidget* parent = nullptr);

    // Sets the value and records it, as Qt stored it, as the last committed value.
    double SetValue(double v);

    QString textFromValue(double v) const override;

signals:
    void Changed(double val);
    void Finished();
    void EnterPressed(double val);
    void FocusOut();

public slots:
    void EditingFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void stepBy(int steps) override;

private:
    double m_committed = 0.0;
};

// A font-size box: 0.5 to 1024 with one decimal, where the minimum reads "Auto".
class FontSizeSpinBox : public DoubleSpinBox {
    Q_OBJECT
public:
    explicit FontSizeSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
};

class SpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinBox(QWidget* parent = nullptr);

    // Records the requested value (not the clamped one) as the last committed value.
    void SetValue(int v);
    // Nearest integer, halves upward (2.5 gives 3, -2.5 gives -2).
    void SetValueRounded(double x);

signals:
    void Changed(double val);
    void Finished();
    void EnterPressed(int val);

public slots:
    void EditingFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void stepBy(int steps) override;

private:
    int m_committed = 0;
};
