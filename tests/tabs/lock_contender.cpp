// A second program contending for a document's lock: takes the lock, says whether it got it,
// and holds it until its standard input closes or says "quit".
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

#include "model/filelocker.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    FileLocker locker;
    locker.SetEnabled(true);
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool lockedByOther = locker.IsLockedByOtherInstance(path);
    const bool locked = !lockedByOther && locker.Lock(path);
    std::printf("%s\n", locked ? "locked" : "refused");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "refresh")
            locker.Refresh(path);
        if (line == "quit")
            break;
        std::printf("ok\n");
        std::fflush(stdout);
    }
    return 0;
}
