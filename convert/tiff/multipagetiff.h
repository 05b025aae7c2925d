#pragma once

#include <QString>

#include <cstdint>

// Joins TIFF files into one multi-page TIFF. There is one output at a time, kept in
// process-wide state: open it, append input files (every directory of each becomes a page,
// recompressed with the chosen TIFF compression code), then close it.

// Creates the output. Returns 0, or -2 when the file cannot be created. An output still open
// from an earlier call is finished and closed first.
int OpenMultipageTiff(const QString& path, uint16_t compression);

// Copies every directory of the input into the output. Returns 0 when all were copied, -3
// when the input cannot be opened (or no output is open), and 1 when a directory could not
// be copied (the directories written before it stay).
int AppendTiffToMultipage(const QString& path);

// Writes any pending directory and closes the output; returns 0.
int CloseMultipageTiff();
