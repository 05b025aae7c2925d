// A picker shown inside a menu (stamps, initials): Escape closes the menu, as it does anywhere
// else in it, instead of closing the picker, which would leave the menu open with the picker gone
// from it for good. Shown on its own, Escape closes the picker.
// In a menu the keyboard reaches the faces: the first takes the focus when the menu shows, the
// arrow keys and Tab walk from face to face (past the last or first, on to the menu's other
// entries), and Space or Return chooses the focused face.
#pragma once

#include <QWidget>

class QAbstractButton;

class MenuPicker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The faces shown, group by group in their order.
    QList<QAbstractButton*> Faces() const;
    bool InMenu() const;
};
