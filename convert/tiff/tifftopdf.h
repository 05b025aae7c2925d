#pragma once

#include <QString>

// Converts every page image of a TIFF file into one page of a new PDF file, each page as
// large as its image at the image's resolution. Returns 0 on success and 1 on any failure;
// on failure no output file is left behind (an existing file at outputPath is untouched).
// Sets the process's C numeric locale to "C".
int ConvertTiffToPdf(const QString& outputPath, const QString& inputPath);

// Number of directories of a TIFF file (0 or more), or -1 when the file cannot be opened as
// a TIFF or one of its directories cannot be read. Sets the C numeric locale to "C".
int CountTiffPages(const QString& path);
