#include "platform/system/username.h"

#include <errno.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// The login name, or with fullName the first part of the account's comment field.
QString LookUpUserName(bool fullName = false) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    struct passwd entry;
    struct passwd* result = nullptr;
    // getpwuid_r is the reentrant form: worker threads may ask for the author name too.
    while (true) {
        const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !result || !result->pw_name)
            return QString();
        if (fullName)
            return result->pw_gecos ? QString::fromLocal8Bit(result->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed()
                                    : QString();
        return QString::fromLocal8Bit(result->pw_name);
    }
}

}  // namespace

// The login name does not change while the program runs: it is looked up once (every new comment
// asks for it as its author).
QString GetWindowsUserName() {
    static const QString name = LookUpUserName();
    return name;
}

QString GetUserFullName() {
    static const QString name = LookUpUserName(true);
    return name;
}
