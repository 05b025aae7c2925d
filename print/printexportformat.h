// Printing to a file as an entry of the export table: the print dialog over a document tab, and a
// writer that prints the document model's pages through the printing modes to a PDF file.
#pragma once

namespace PrintCommands {

// Registers "print" in ExportFormats; once, by the program and by pdfprobe.
void RegisterPrintExport();

}  // namespace PrintCommands
