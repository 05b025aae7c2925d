#pragma once

#include <QString>

// The name of the user running the program, read from the password database for the real
// user id. Empty when the account has no entry.
QString GetWindowsUserName();
// The user's full name: the first comma-separated part of the account's comment (GECOS) field;
// empty when the account names none.
QString GetUserFullName();
