#pragma once

#include <QString>

// The name of the user running the program, read from the password database for the real
// user id. Empty when the account has no entry.
QString GetWindowsUserName();
