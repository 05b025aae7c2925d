#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

// A line edit that announces a left-button release.
class CustomLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CustomLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

signals:
    void showPopup();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The base combo box: its drop-down list is at least as wide as its widest entry, and it can
// show a read-only text field that opens the list when clicked.
class CustomComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CustomComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
    ~CustomComboBox() override;

    void showPopup() override;
    void UseReadOnlyLineEdit();
    CustomLineEdit* ReadOnlyLineEdit() const { return readOnlyLineEdit_; }

public slots:
    void lineEditShowPopup();

private:
    QPointer<CustomLineEdit> readOnlyLineEdit_;
};
