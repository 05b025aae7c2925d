#pragma once

#include <QString>

// Paths inside the program always use "/" as separator. These helpers convert at the edges.

// The form in which a path is shown to the user or stored where native separators are asked
// for. On this platform the native separator is "/" too, so the path comes back unchanged;
// callers still go through here so that the conversion stays in one place.
QString ToDisplayPath(const QString& path);

// The program's internal form of a path given in native form ("\" becomes "/" only where the
// platform uses "\" as separator).
QString FromDisplayPath(const QString& path);

// The folder of the running program, with a trailing "/".
QString ProgramFolder();
