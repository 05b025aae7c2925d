// The window's File > Export entries, connected from the export table: each entry that names an
// action runs its dialog over the current document tab.
#pragma once

class MainWindow;

// Once, after the subsystems have registered their exports.
void ConnectExportMenu(MainWindow* window);

// Registers "all-images", Extract all Images (each image placed on the pages written to a file of
// its own), in ExportFormats; once, by the program and by pdfprobe.
void RegisterImageExtractionExport();
