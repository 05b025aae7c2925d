#pragma once

#include <QString>

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Shared plumbing of the TIFF conversions: diagnostics to the log, opening by path and an
// in-memory TIFF used to run libtiff's encoders without touching a file.
namespace tiffsupport {

// Where the lines of ReportError and ReportWarning go: the program's log, unless the code runs in
// the TIFF module (convert/tiff/tiffkit.h), which has no log of its own and writes to the sink its
// host sets when it loads the module. A null sink drops them.
using LogSink = void (*)(const QString& line);
void SetLogSink(LogSink sink);

// A conversion's failure or note (printf format), written to the log under "TIFF" with the
// module (the file or routine it concerns) in front; nothing reaches the user or stderr.
void ReportError(const char* module, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void ReportWarning(const char* module, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Largest single buffer a conversion allocates for the samples of one image or tile; a
// file that claims more is refused rather than trusted.
constexpr std::size_t kMaxImageBytes = 512u * 1024u * 1024u;

// Unsets libtiff's process-wide error and warning handlers so that nothing reaches stderr;
// the handles opened by OpenTiff get handlers that write libtiff's own messages to the log.
void SilenceTiffDiagnostics();

struct TiffCloser {
    void operator()(TIFF* tif) const {
        if (tif)
            TIFFClose(tif);
    }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens a TIFF by its path (encoded for the file system) with silent diagnostics and a
// bound on libtiff's own allocations. Mode as for TIFFOpen ("r", "w", ...).
TiffHandle OpenTiff(const QString& path, const char* mode);

// Compresses one image of packed rows with a libtiff encoder (CCITT Group 4 or Deflate)
// into `out`, the raw strip data as a PDF filter reads it. Returns false on failure.
bool EncodeStrip(const uint8_t* data,
                 std::size_t size,
                 uint32_t width,
                 uint32_t length,
                 uint16_t bitsPerSample,
                 uint16_t samplesPerPixel,
                 uint16_t photometric,
                 uint16_t compression,
                 std::vector<uint8_t>& out);

// Compresses bytes with zlib at its default level.
bool DeflateBytes(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out);

}  // namespace tiffsupport
