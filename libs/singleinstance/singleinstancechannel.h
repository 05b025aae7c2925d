#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// A local message channel between the instances of one program run by one user.
//
// The first instance to take the channel's lock file becomes the receiver: it listens on a
// local socket and emits messageReceived for each message another instance sends. Any later
// instance finds the lock taken, reports isRunning() and can hand its request over with
// sendMessage(). The lock decides which instance receives, so two instances started at the same
// moment never both listen or remove each other's socket. The lock is the system's own lock on
// the open file, held for the receiver's whole run and released by the system when the receiver
// ends, however it ends: a lock file left by a crashed instance is simply taken over.
//
// The socket and the lock file live in a folder that only this user can enter (mode 0700),
// and both ends check that the peer runs as the same user, so other users can neither send
// messages nor receive them.
class SingleInstanceChannel : public QObject {
    Q_OBJECT
public:
    // The largest message accepted, in bytes of UTF-8.
    static constexpr int kMaxMessageBytes = 1 << 20;

    // id names the channel (see DefaultId); folder is the user's private folder for the socket
    // and the lock file. The channel is usable at once: isRunning() tells which end this is.
    SingleInstanceChannel(const QString& id, const QString& folder, QObject* parent = nullptr);
    ~SingleInstanceChannel() override;

    // The display session of an environment: the X display without its screen number, the
    // Wayland display and the runtime folder, where set.
    static QString SessionKey(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // A channel name derived from the program's path, the user id and the display session:
    // instances of the same program file on one user's display share it; other programs, other
    // users and the same user's other displays do not.
    static QString DefaultId(const QString& programPath, const QString& session = SessionKey());

    // True when another instance holds the channel (this one is a sender).
    bool isRunning() const { return running_; }
    // True when this instance receives messages.
    bool isListening() const;

    // Sends one message to the running instance and waits at most timeout milliseconds for
    // it to confirm receipt. Returns false at once when no other instance runs.
    bool sendMessage(const QString& message, int timeout);

    QString socketPath() const { return socketPath_; }
    // Why the channel cannot receive or send, for diagnostics; empty when it can.
    QString errorString() const { return error_; }

signals:
    void messageReceived(const QString& message);

private slots:
    void AcceptConnections();

private:
    void Listen();
    void ReadFromPeer(QLocalSocket* socket);

    QString socketPath_;
    QString error_;
    // The lock file, locked while this instance receives; -1 when it does not.
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    bool running_ = false;
};
