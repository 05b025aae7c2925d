/*
 * Connects libtiff to the program's log and lets its encoders run on memory instead of a file.
 * OpenTiff and EncodeStrip both open their handle with MakeOpenOptions, which limits allocations
 * and sends libtiff's messages through LogMessage to the current sink. EncodeStrip writes a
 * one-strip TIFF into a MemoryFile through the Mem callbacks, then copies out just the compressed
 * strip. DeflateBytes needs zlib alone. The sink and libtiff's global handlers are process-wide,
 * so a change to either affects all conversions.
 */
#include "convert/tiff/tiffsupport.h"

#include <QFile>

#include <cstdarg>
#include <cstdio>

#include <zlib.h>

#ifndef PARDEEL_TIFF_MODULE
#include "app/log/logger.h"
#endif

#include <algorithm>
#include <cstring>
#include <limits>

namespace tiffsupport {

namespace {

void ProgramLog(const QString& line) {
#ifndef PARDEEL_TIFF_MODULE
    Logger::Instance()->Log(QStringLiteral("TIFF"), line);
#else
    Q_UNUSED(line);
#endif
}

// Holds the sink in a function-local static, so it is ready even for a message logged during
// static initialisation. The reference lets SetLogSink replace it in place.
LogSink& Sink() {
    static LogSink sink = &ProgramLog;
    return sink;
}

// Consumes the argument list, so a caller cannot use it again afterwards. Text beyond 1023 bytes
// is cut off, and a null format gives an empty message.
void LogMessage(bool warning, const char* module, const char* format, va_list arguments) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format ? format : "", arguments);
    QString line = warning ? QStringLiteral("Warning: ") : QStringLiteral("Error: ");
    if (module && *module)
        line += QString::fromLocal8Bit(module) + QStringLiteral(": ");
    line += QString::fromLocal8Bit(text);
    if (LogSink sink = Sink())
        sink(line);
}

int LogError(TIFF*, void*, const char* module, const char* format, va_list arguments) {
    LogMessage(false, module, format, arguments);
    // Returning 1 tells libtiff the message was handled, so the global handlers are not called.
    return 1;
}

int LogWarning(TIFF*, void*, const char* module, const char* format, va_list arguments) {
    LogMessage(true, module, format, arguments);
    return 1;
}

// The caller frees the result. It is null when the allocation fails, and both callers then open
// without the limit and the handlers.
TIFFOpenOptions* MakeOpenOptions() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    // Limits one allocation by libtiff, not their sum, so a damaged size field in a file cannot
    // request more than 512 MiB at once.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImageBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options, LogError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, LogWarning, nullptr);
    return options;
}

// A growable byte buffer presented to libtiff as a file.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    // May lie beyond the end of bytes after a seek; the next write then fills the gap with zeros.
    uint64_t position = 0;
};

tmsize_t MemRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->bytes.size())
        return 0;
    const uint64_t available = file->bytes.size() - file->position;
    const uint64_t n = std::min<uint64_t>(available, static_cast<uint64_t>(size));
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t MemWrite(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0)
        return -1;
    // The sum cannot wrap: position never exceeds 1 GiB and size is a non-negative signed value.
    // With 8 bytes stored and position 10, writing 4 bytes gives end 14, and bytes 8 and 9 become
    // zero.
    const uint64_t end = file->position + static_cast<uint64_t>(size);
    if (end > kMaxImageBytes * 2)
        return -1;
    if (end > file->bytes.size())
        file->bytes.resize(end);
    if (size > 0)
        std::memcpy(file->bytes.data() + file->position, buffer, static_cast<size_t>(size));
    file->position = end;
    return size;
}

toff_t MemSeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(file->position);
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(file->bytes.size());
    // toff_t is unsigned, so a backward seek of -4 arrives as a huge number; the cast to a signed
    // type restores it. A refused target leaves the position as it was.
    const int64_t target = base + static_cast<int64_t>(offset);
    if (target < 0 || static_cast<uint64_t>(target) > kMaxImageBytes * 2)
        return static_cast<toff_t>(-1);
    file->position = static_cast<uint64_t>(target);
    return file->position;
}

// There is nothing to release: the MemoryFile is a local variable of EncodeStrip.
int MemClose(thandle_t) {
    return 0;
}

toff_t MemSize(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

// Zero tells libtiff that mapping is not available, so it reads through MemRead.
int MemMap(thandle_t, void**, toff_t*) {
    return 0;
}

void MemUnmap(thandle_t, void*, toff_t) {}

}  // namespace

void SetLogSink(LogSink sink) {
    Sink() = sink;
}

void ReportError(const char* module, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogMessage(false, module, format, arguments);
    va_end(arguments);
}

void ReportWarning(const char* module, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogMessage(true, module, format, arguments);
    va_end(arguments);
}

void SilenceTiffDiagnostics() {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
}

TiffHandle OpenTiff(const QString& path, const char* mode) {
    SilenceTiffDiagnostics();
    if (path.isEmpty())
        return nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    TIFFOpenOptions* options = MakeOpenOptions();
    TIFF* tif = TIFFOpenExt(encoded.constData(), mode, options);
    // libtiff has taken over the settings by the time the open call returns, so the options can be
    // freed whether or not it succeeded.
    if (options)
        TIFFOpenOptionsFree(options);
    return TiffHandle(tif);
}

bool EncodeStrip(const uint8_t* data,
                 std::size_t size,
                 uint32_t width,
                 uint32_t length,
                 uint16_t bitsPerSample,
                 uint16_t samplesPerPixel,
                 uint16_t photometric,
                 uint16_t compression,
                 std::vector<uint8_t>& out) {
    out.clear();
    if (size > static_cast<std::size_t>(std::numeric_limits<tmsize_t>::max()))
        return false;
    MemoryFile file;
    TIFFOpenOptions* options = MakeOpenOptions();
    TIFF* tif = TIFFClientOpenExt("memory", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                  MemUnmap, options);
    if (options)
        TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    // Declared after file and therefore destroyed before it: closing the TIFF may still write to
    // the buffer through MemWrite.
    TiffHandle handle(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // One strip holds all rows, so strip 0 is the whole image.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, length);
    if (!TIFFSetField(tif, TIFFTAG_COMPRESSION, compression))
        return false;
    const uint64_t before = file.position;
    if (TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(data), static_cast<tmsize_t>(size)) < 0)
        return false;
    // The strip is written at the end of the file; its place is recorded in the directory.
    uint64_t* offsets = nullptr;
    // Both pointers will refer to arrays owned by libtiff, valid while the handle is open and not
    // to be freed here.
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
        return false;
    const uint64_t offset = offsets[0];
    const uint64_t count = counts[0];
    // The offset is compared with the size first, so the subtraction cannot wrap. In a buffer of
    // 100 bytes, offset 90 allows a count of 10 but not 11.
    if (offset < before || offset > file.bytes.size() || count > file.bytes.size() - offset)
        return false;
    out.assign(file.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               file.bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
    return true;
}

bool DeflateBytes(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out) {
    uLongf bound = compressBound(static_cast<uLong>(size));
    if (size > std::numeric_limits<uLong>::max() / 2)
        return false;
    // Room for the worst case comes first; compress2 then stores the real length in bound, and the
    // second resize cuts the vector to it.
    out.resize(bound);
    if (compress2(out.data(), &bound, data, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK) {
        out.clear();
        return false;
    }
    out.resize(bound);
    return true;
}

}  // namespace tiffsupport
