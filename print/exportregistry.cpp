/*
 * Calls four registration functions in a fixed order: pages, tables, image extraction and lastly
 * printing to a file.
 */
#include "print/exportregistry.h"

#include "convert/tables/tableexportformats.h"
#include "mainwindow/exportmenu.h"
#include "pages/pageexportformats.h"
#include "print/printexportformat.h"

void RegisterAllExports() {
    PageOrganisation::RegisterExports();
    RegisterTableExports();
    RegisterImageExtractionExport();
    PrintCommands::RegisterPrintExport();
}
