#pragma once

#include <QCheckBox>

// A check box that carries one extra text besides its caption (a language code, for example).
class QExtCheckBox : public QCheckBox {
    Q_OBJECT
public:
    QExtCheckBox(const QString& caption, const QString& value, QWidget* parent = nullptr)
        : QCheckBox(caption, parent), value_(value) {}

    QString Value() const { return value_; }

private:
    const QString value_;
};
