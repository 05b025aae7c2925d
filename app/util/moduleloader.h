// Modules that hold the code of one feature with the large libraries only it needs: the program
// does not link them, so those libraries load when the feature is first used, not at every start.
#pragma once

#include <QString>

// The entry `entryName` of the module `fileName`, or null; `reason` then says why in words for
// the log or a message. The module is looked for beside the code that holds `anchor` (the
// program, a library of a build with shared libraries, a test), in bin/ beside that folder and in
// lib/pardeel/ where the program is installed, never on a search path. A module that loads stays
// loaded until the process ends.
void* LoadModuleEntry(const char* fileName, const char* entryName, const void* anchor, QString* reason);
