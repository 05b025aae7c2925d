// The exports that the conversion subsystem owns, as entries of the export table: Pages to Excel,
// Pages to CSV and Pages to Word, each with its dialog over a document tab and its writer over
// the document model.
#pragma once

// Registers "xlsx", "csv" and "docx" in ExportFormats; once, by the program and by pdfprobe.
void RegisterTableExports();
