// The exports that page organisation owns, as entries of the export table: Pages to Images and
// Pages to Text, each with its dialog over a document tab and its writer over the document model.
#pragma once

namespace PageOrganisation {

// Registers "images" and "text" in ExportFormats; once, by the program and by pdfprobe.
void RegisterExports();

}  // namespace PageOrganisation
