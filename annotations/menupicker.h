// A picker shown inside a menu (stamps, initials): Escape closes the menu, as it does anywhere
// else in it, instead of closing the picker, which would leave the menu open with the picker gone
// from it for good. Shown on its own, Escape closes the picker.
#pragma once

#include <QWidget>

class MenuPicker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
