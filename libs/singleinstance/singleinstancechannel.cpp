#include "libs/singleinstance/singleinstancechannel.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace {

// Milliseconds a receiving connection may take to deliver its message.
constexpr int kReceiveTimeoutMs = 10000;
// The acknowledgement byte the receiver writes once the message has been handed on.
constexpr char kAck = 'A';
// Length of the header in front of each message: its size as a big-endian 32-bit number.
constexpr int kHeaderBytes = 4;

// Longest path a local socket address can hold (sun_path less the terminating zero).
constexpr int kMaxSocketPath = 107;

bool IsPrivateFolder(const QString& folder) {
    struct stat st;
    const QByteArray native = QFile::encodeName(folder);
    return lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// True when the process at the other end of the connected socket runs as this user.
bool PeerIsSameUser(const QLocalSocket* socket) {
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred cred;
    socklen_t len = sizeof(cred);
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == getuid();
}

}  // namespace

SingleInstanceChannel::SingleInstanceChannel(const QString& id, const QString& folder, QObject* parent)
    : QObject(parent) {
    if (id.isEmpty() || folder.isEmpty() || !IsPrivateFolder(folder)) {
        error_ = QStringLiteral("No private folder for the single-instance channel");
        return;
    }
    socketPath_ = folder + QLatin1Char('/') + id + QStringLiteral(".sock");
    if (QFile::encodeName(socketPath_).size() > kMaxSocketPath) {
        error_ = QStringLiteral("Socket path too long: ") + socketPath_;
        socketPath_.clear();
        return;
    }
    const QByteArray lockPath = QFile::encodeName(folder + QLatin1Char('/') + id + QStringLiteral(".lock"));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = QStringLiteral("Cannot use the lock file of the single-instance channel");
        return;
    }
    // A lock on the open file, not a file made exclusively: the system drops it with the
    // process, and taking it writes nothing that must reach the disk before the window opens.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            running_ = true;
        else
            error_ = QStringLiteral("Cannot use the lock file of the single-instance channel");
        ::close(fd);
        return;
    }
    lockFd_ = fd;
    // Who holds it, in the lines a toolkit lock file holds (process, program, host), so an
    // instance that still checks the file's contents sees a live holder.
    const QByteArray holder = QByteArray::number(static_cast<qlonglong>(getpid())) + '\n' +
                              QCoreApplication::applicationName().toUtf8() + '\n' +
                              QSysInfo::machineHostName().toUtf8() + '\n';
    // The contents are for information only: the lock is what counts. They are written over
    // the last holder's, and the file is cut only when those were longer: cutting a file makes
    // the file system wait for its journal.
    const ssize_t written = ::pwrite(fd, holder.constData(), static_cast<size_t>(holder.size()), 0);
    struct stat st;
    if (written == holder.size() && ::fstat(fd, &st) == 0 && st.st_size > written) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, written);
    }
    Listen();
}

SingleInstanceChannel::~SingleInstanceChannel() {
    if (server_)
        server_->close();
    // The lock goes after the socket, so a new instance never holds the lock while an old
    // listener still answers. The file stays: removing it could let a starting instance lock
    // the removed file while another locks a new one.
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleInstanceChannel::SessionKey(const QProcessEnvironment& environment) {
    // ":0" and ":0.0" are one display: a screen of it is no session of its own.
    QString display = environment.value(QStringLiteral("DISPLAY"));
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const int dot = display.indexOf(QLatin1Char('.'), colon + 1);
    if (colon >= 0 && dot > colon)
        display.truncate(dot);
    return QStringLiteral("x11=") + display + QStringLiteral("\nwayland=") +
           environment.value(QStringLiteral("WAYLAND_DISPLAY")) + QStringLiteral("\nruntime=") +
           environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
}

QString SingleInstanceChannel::DefaultId(const QString& programPath, const QString& session) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(programPath.toUtf8());
    hash.addData(QByteArray(1, '\0'));
    hash.addData(QByteArray::number(static_cast<qulonglong>(getuid())));
    hash.addData(QByteArray(1, '\0'));
    hash.addData(session.toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(16));
}

bool SingleInstanceChannel::isListening() const {
    return server_ && server_->isListening();
}

void SingleInstanceChannel::Listen() {
    // Only the lock holder gets here, so a socket file still present was left by an instance
    // that ended without cleaning up.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    if (!server_->listen(socketPath_)) {
        error_ = server_->errorString();
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceChannel::AcceptConnections);
}

void SingleInstanceChannel::AcceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that stops halfway is dropped after a while instead of being kept forever.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(kReceiveTimeoutMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFromPeer(socket); });
        if (socket->bytesAvailable() > 0)
            ReadFromPeer(socket);
    }
}

void SingleInstanceChannel::ReadFromPeer(QLocalSocket* socket) {
    if (socket->property("done").toBool())
        return;
    if (socket->bytesAvailable() < kHeaderBytes)
        return;
    QByteArray header = socket->peek(kHeaderBytes);
    const quint32 size = qFromBigEndian<quint32>(header.constData());
    if (size > static_cast<quint32>(kMaxMessageBytes)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + static_cast<qint64>(size))
        return;
    socket->read(kHeaderBytes);
    const QByteArray body = socket->read(size);
    socket->setProperty("done", true);
    // Confirm before handing the message on: the receiver may open dialogs while it handles
    // it, and the sender must not give up and start a window of its own meanwhile.
    socket->write(&kAck, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(QString::fromUtf8(body));
}

bool SingleInstanceChannel::sendMessage(const QString& message, int timeout) {
    if (!running_ || socketPath_.isEmpty())
        return false;
    const QByteArray body = message.toUtf8();
    if (body.size() > kMaxMessageBytes)
        return false;
    QDeadlineTimer deadline(qMax(timeout, 0));
    QLocalSocket socket;
    // The receiver may hold the lock but not listen yet when both started together: retry
    // until it answers or the time is up.
    while (true) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(qMin<qint64>(50, qMax<qint64>(deadline.remainingTime(), 1)));
        if (deadline.hasExpired())
            return false;
    }
    if (!PeerIsSameUser(&socket)) {
        socket.abort();
        return false;
    }
    char header[kHeaderBytes];
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), header);
    socket.write(header, kHeaderBytes);
    socket.write(body);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 0))))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 0))))
            return false;
    }
    char ack = 0;
    const bool delivered = socket.read(&ack, 1) == 1 && ack == kAck;
    socket.disconnectFromServer();
    return delivered;
}
