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

// The table of functions a module's entry `entryName` gives (a function without arguments that
// returns it), when the table's leading `size` field is sizeof(Table): a module of another build
// is refused. Null otherwise; `reason` then says why, naming the module as `kind`.
template <class Table>
const Table* LoadModuleTable(const char* fileName,
                             const char* entryName,
                             const void* anchor,
                             const char* kind,
                             QString* reason) {
    using Entry = const Table* (*)();
    auto entry = reinterpret_cast<Entry>(LoadModuleEntry(fileName, entryName, anchor, reason));
    const Table* table = entry ? entry() : nullptr;
    if (table && table->size == sizeof(Table))
        return table;
    if (entry && reason)
        *reason = QStringLiteral("it is not this build's %1 module").arg(QLatin1String(kind));
    return nullptr;
}
