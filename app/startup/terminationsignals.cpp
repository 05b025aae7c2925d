/*
 * Carries a Unix signal into the Qt event loop through a socket pair: the handler writes a byte,
 * and a notifier on the other end reads it and quits the application.
 */
#include "app/startup/terminationsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    // Only async-signal-safe work here: the event loop reads the byte and quits.
    const char byte = 1;
    // The write end does not block, so a full buffer drops the byte; those already waiting still
    // cause the quit.
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;
}

}  // namespace

void QuitOnTerminationSignals() {
    if (signalPipe[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        const ssize_t got = ::read(signalPipe[0], buffer, sizeof(buffer));
        (void)got;
        QCoreApplication::quit();
    });
    // Handlers go in last, once the sockets and notifier they depend on exist.
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}
