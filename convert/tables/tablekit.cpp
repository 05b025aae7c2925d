// The loading of the table search's image module (see convert/tables/tablekit.h).
#include "convert/tables/tablekit.h"

#include <QCoreApplication>

#include "app/log/logger.h"
#include "app/util/moduleloader.h"

namespace {

// Holds either the functions with an empty failure, or null functions with the message saying why.
struct LoadedKit {
    const TableKitFunctions* functions = nullptr;
    QString failure;
};

LoadedKit LoadKit() {
    LoadedKit kit;
    QString reason;
    kit.functions =
        LoadModuleTable<TableKitFunctions>(PARDEEL_TABLE_KIT_FILE, PARDEEL_TABLE_KIT_ENTRY,
                                           reinterpret_cast<const void*>(&TableKit), "table", &reason);
    if (kit.functions)
        return kit;
    kit.failure = QCoreApplication::translate("TableExport", "The table finder (%1) could not be loaded: %2")
                      .arg(QLatin1String(PARDEEL_TABLE_KIT_FILE), reason);
    // Without a logger the message still reaches callers through the returned struct.
    if (Logger* logger = Logger::Instance())
        logger->Log(QStringLiteral("TableExport"), kit.failure);
    return kit;
}

const LoadedKit& Kit() {
    // Initialised once, with concurrent first callers waiting; a failed load is kept too, so it is
    // neither retried nor logged again.
    static const LoadedKit kit = LoadKit();
    return kit;
}

}  // namespace

const TableKitFunctions* TableKit() {
    return Kit().functions;
}

// May itself trigger the load, so it needs no earlier TableKit call.
QString TableKitFailure() {
    return Kit().failure;
}
