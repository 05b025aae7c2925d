#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "mainwindow/qlefttorightapplication.h"

class SingleInstanceChannel;

// The application object of a program that runs once per user and display session: a second
// start hands its request to the running instance over a private local channel
// (SingleInstanceChannel) and ends. The channel is named after the program's path, the user id
// and the display session, so a start on another display opens a window of its own.
class QtSingleApplication : public QLeftToRightApplication {
    Q_OBJECT
public:
    QtSingleApplication(int& argc, char** argv, bool GUIenabled = true);
    ~QtSingleApplication() override;

    // True when another instance of this program already runs for this user.
    bool isRunning() const;
    // Hands the message to the running instance; true when it confirmed receipt within
    // timeout milliseconds. False at once when no other instance runs.
    bool sendMessage(const QString& message, int timeout = 5000);

    // The window raised and activated by activateWindow(), and on every message received when
    // activateOnMessage is true.
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* activationWindow() const { return activationWindow_; }

public slots:
    // Shows, raises and activates the activation window.
    void activateWindow();

signals:
    void messageReceived(const QString& message);

private:
    SingleInstanceChannel* channel_ = nullptr;
    QPointer<QWidget> activationWindow_;
    bool activateOnMessage_ = false;
};
