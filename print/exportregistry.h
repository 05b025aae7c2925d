// Every entry of the export table, registered in one place: printing is the lowest subsystem
// that sees all the writers (pages, conversion, the window's image extraction and its own
// printing to a file). The program, pdfprobe export and the tests call it.
#pragma once

// Registers every export format in ExportFormats, in the Export menu's order; a second call
// replaces the entries where they stand.
void RegisterAllExports();
