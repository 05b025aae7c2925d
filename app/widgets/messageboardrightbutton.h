#pragma once

#include <QPushButton>

// The push button on the right side of the message banners, in the banners' beige look.
class MessageBoardRightButton : public QPushButton {
    Q_OBJECT
public:
    explicit MessageBoardRightButton(QWidget* parent = nullptr);
};
