/*
 * Builds the shared command table on first use, whatever the static initialisation order.
 */
#include "document/pagecommands.h"

PageCommandTable& PageCommands() {
    static PageCommandTable table;
    return table;
}
