// C entries for writing documents: saving through a caller's block-write record.
#pragma once

#include "engine/api/fpdfview.h"
#include "engine/writer/fx_filewrite.h"

class CPDF_Document;

// The caller's block writer: {version = 1, WriteBlock(record, data, size) → non-zero on success}.
// The file is emitted as blocks in file order; a zero result (or short write) fails the save.
typedef FPDF_FILEWRITE_ FPDF_FILEWRITE;

// Save flags.
#define FPDF_INCREMENTAL 1
#define FPDF_OBJECT_STREAMS 8
// Full saves compress streams that have no filter; with this flag they are packed as tightly as
// Flate allows (also Flate recompressed at the highest level where that is smaller), for the
// optimised save.
#define FPDF_PACK_STREAMS 0x10
// Full saves: the header line is followed by a comment of four bytes above 127, as PDF/A files
// need (the program's own comment comes on the line after).
#define FPDF_BINARY_COMMENT 0x20
// With FPDF_SaveAsCopy/FPDF_SaveWithVersion: write without the loaded security.
#define FPDF_REMOVE_SECURITY 0x100

// Flags: FPDF_INCREMENTAL (the loaded bytes followed by one update section) or a full save,
// with object streams and a cross-reference stream when FPDF_OBJECT_STREAMS is set.
FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* fileWrite, FPDF_DWORD flags);
// As FPDF_SaveAsCopy; a version of 10 to 17 sets the header "%PDF-1.<version mod 10>".
FPDF_BOOL FPDF_SaveWithVersion(FPDF_DOCUMENT document,
                               FPDF_FILEWRITE* fileWrite,
                               FPDF_DWORD flags,
                               int fileVersion);

// The program's save entry. Flags: 1 incremental, 8 full save with object streams and a
// cross-reference stream, 0 full save without; FPDF_PACK_STREAMS added to a full save packs its
// streams. A version of 10 to 17 sets the header digit;
// other values let the engine choose (the parsed file's version, else 7). removeSecurity writes
// without encryption (full saves only; an incremental save keeps the file's encryption).
// `final` is accepted for callers that pass it and has no effect.
bool SaveDocumentAs(CPDF_Document* document,
                    FPDF_FILEWRITE* fileWrite,
                    int flags,
                    int version,
                    bool removeSecurity,
                    bool final = true);
// Full write of an assembled document; flags 0 also means a full save with object streams.
// False for a null document or a failed write.
bool SaveDocumentCopy(CPDF_Document* document,
                      FPDF_FILEWRITE* fileWrite,
                      int flags,
                      int version,
                      bool removeSecurity);
