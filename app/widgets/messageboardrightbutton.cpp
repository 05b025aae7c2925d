/*
 * Fixes a push button's style and size policy in the constructor and leaves all other behaviour to
 * QPushButton.
 */
#include "app/widgets/messageboardrightbutton.h"

MessageBoardRightButton::MessageBoardRightButton(QWidget* parent) : QPushButton(parent) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // Where several states hold at once, the last matching rule wins, so hover covers checked.
    setStyleSheet(QStringLiteral(
        "QPushButton {background: #fcfaf3; border: 1px solid #a19c8f; color: black; border-radius: 4px;}"
        "QPushButton:checked {background: #c5c0b1; border: 1px solid #8f8f91; border-radius: 4px;}"
        "QPushButton:pressed {background: #c5c0b1; border: 1px solid #8f8f91; border-radius: 4px;}"
        "QPushButton:hover {background: #e2dcca; border: 1px solid #a19c8f; border-radius: 4px;}"));
}
