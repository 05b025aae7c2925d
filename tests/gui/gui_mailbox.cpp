// Prints the tab mailbox byte that the running copies of the program share: 0 at rest, 1 while
// a dropped tab waits for its sender, -1 when the mailbox cannot be used. The end-to-end tests
// run it beside the copies, with the same temporary folder.
#include <cstdio>

#include "tabs/tabmailbox.h"

int main() {
    TabMailbox mailbox;
    std::printf("%d\n", mailbox.Peek());
    return 0;
}
