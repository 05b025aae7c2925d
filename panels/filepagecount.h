#pragma once

#include <QString>

// The page count of a file that opens with an empty password; 1 for a file that loads as an
// image; otherwise 0.
int GetFilePageCount(const QString& path);
