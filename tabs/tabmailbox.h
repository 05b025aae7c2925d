// The one-byte shared mailbox through which two running copies of the program agree that a tab
// dragged out of one was taken by the other. The byte is 0 at rest; the receiver sets it to 1
// and the sender reads it back to 0. The key carries the user id, so copies run by different
// users never share a byte.
#pragma once

#include <QSharedMemory>
#include <QString>

class TabMailbox {
public:
    // The key of the running copies; tests give their own.
    explicit TabMailbox(const QString& key = Key());
    ~TabMailbox();
    TabMailbox(const TabMailbox&) = delete;
    TabMailbox& operator=(const TabMailbox&) = delete;

    static QString Key();
    bool IsUsable() const { return memory_.isAttached(); }

    // Receiver: sets the byte to 1. False when the mailbox cannot be used.
    bool MarkTaken();
    // Sender: 1 when the byte was set (and sets it back to 0), 0 when it was not, -1 when the
    // mailbox cannot be used.
    int TakeOutcome();
    // A byte left at 1 by a process that ended during a drag is set back to 0, provided no other
    // copy of the program runs.
    void ResetIfAlone(bool anotherInstanceRunning);
    // The current byte; -1 when the mailbox cannot be used.
    int Peek();

private:
    QSharedMemory memory_;
};
