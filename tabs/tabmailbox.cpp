/*
 * Keeps one byte in a QSharedMemory segment and touches it only under the segment's lock, so
 * copies of the program never see a half-done read and reset. The first copy creates the segment
 * and later ones attach to it.
 */
#include "tabs/tabmailbox.h"

#include <unistd.h>

#include "app/constants.h"

TabMailbox::TabMailbox(const QString& key) : memory_(key) {
    // Only the copy that creates the segment zeroes it. One that attaches leaves the byte alone,
    // since it may hold an answer not yet read.
    if (!memory_.create(1, QSharedMemory::ReadWrite)) {
        if (memory_.error() == QSharedMemory::AlreadyExists)
            memory_.attach(QSharedMemory::ReadWrite);
    } else if (memory_.lock()) {
        *static_cast<char*>(memory_.data()) = 0;
        memory_.unlock();
    }
}

TabMailbox::~TabMailbox() = default;

QString TabMailbox::Key() {
    return QLatin1String(Pardeel::kProductName) + QLatin1Char('-') + QString::number(qulonglong(getuid()));
}

bool TabMailbox::MarkTaken() {
    if (!memory_.isAttached() || !memory_.lock())
        return false;
    if (memory_.data())
        *static_cast<char*>(memory_.data()) = 1;
    memory_.unlock();
    return true;
}

int TabMailbox::TakeOutcome() {
    if (!memory_.isAttached() || !memory_.lock())
        return -1;
    int outcome = -1;
    if (char* byte = static_cast<char*>(memory_.data())) {
        // Reading and clearing under one lock reports an answer once: the next call gives 0 unless
        // the byte was set again.
        outcome = *byte != 0 ? 1 : 0;
        *byte = 0;
    }
    memory_.unlock();
    return outcome;
}

void TabMailbox::ResetIfAlone(bool anotherInstanceRunning) {
    if (anotherInstanceRunning || !memory_.isAttached() || !memory_.lock())
        return;
    if (char* byte = static_cast<char*>(memory_.data()))
        *byte = 0;
    memory_.unlock();
}

int TabMailbox::Peek() {
    if (!memory_.isAttached() || !memory_.lock())
        return -1;
    const char* byte = static_cast<const char*>(memory_.data());
    const int value = byte ? *byte : -1;
    memory_.unlock();
    return value;
}
