/*
 * Ties the application object to a channel that carries text from a second start to the running
 * one. The base class must be built first, since the channel's id comes from applicationFilePath.
 * A received message goes out as messageReceived, and setActivationWindow can connect that signal
 * to activateWindow.
 */
#include "mainwindow/qtsingleapplication.h"

#include <QFile>

#include "libs/singleinstance/singleinstancechannel.h"
#include "platform/system/tempfolder.h"

namespace {

// The private folder for the channel's socket: the runtime folder, or the private temporary
// folder when a socket path there would be too long for a local socket address.
QString ChannelFolder(const QString& id) {
    const QString runtime = PrivateRuntimeFolder();
    const QString socketName = QLatin1Char('/') + id + QStringLiteral(".sock");
    // The length is counted in encoded bytes, not characters: a folder of 14 bytes and an id of 20
    // give 14 + 1 + 20 + 5 = 40, which fits.
    if (!runtime.isEmpty() && QFile::encodeName(runtime + socketName).size() <= 100)
        return runtime;
    return PrivateTempFolder();
}

}  // namespace

QtSingleApplication::QtSingleApplication(int& argc, char** argv, bool GUIenabled)
    : QLeftToRightApplication(argc, argv) {
    Q_UNUSED(GUIenabled);
    const QString id = SingleInstanceChannel::DefaultId(applicationFilePath());
    channel_ = new SingleInstanceChannel(id, ChannelFolder(id), this);
    connect(channel_, &SingleInstanceChannel::messageReceived, this, &QtSingleApplication::messageReceived);
}

QtSingleApplication::~QtSingleApplication() = default;

bool QtSingleApplication::isRunning() const {
    return channel_->isRunning();
}

bool QtSingleApplication::sendMessage(const QString& message, int timeout) {
    return channel_->sendMessage(message, timeout);
}

void QtSingleApplication::setActivationWindow(QWidget* window, bool activateOnMessage) {
    activationWindow_ = window;
    // Without this check a second call with true would connect the slot twice and run it twice per
    // message.
    if (activateOnMessage == activateOnMessage_)
        return;
    activateOnMessage_ = activateOnMessage;
    if (activateOnMessage)
        connect(this, &QtSingleApplication::messageReceived, this, &QtSingleApplication::activateWindow);
    else
        disconnect(this, &QtSingleApplication::messageReceived, this, &QtSingleApplication::activateWindow);
}

void QtSingleApplication::activateWindow() {
    if (!activationWindow_)
        return;
    // Clears only the minimized flag, so a maximized window comes back maximized.
    if (activationWindow_->isMinimized())
        activationWindow_->setWindowState(activationWindow_->windowState() & ~Qt::WindowMinimized);
    activationWindow_->show();
    activationWindow_->raise();
    activationWindow_->activateWindow();
}
