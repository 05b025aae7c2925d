#include "engine_ext/render/pngfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Raw bytes per band: large enough that restarting the compressor's window costs nothing
// measurable, small enough that a page gives every thread work.
constexpr size_t kBandBytes = size_t(1) << 20;

struct Band {
    int firstRow = 0;
    int rows = 0;
    std::unique_ptr<uint8_t[]> deflated;  // left uninitialised: deflate writes what is used
    size_t deflatedSize = 0;
    uLong adler = 1;
    size_t rawSize = 0;
    bool ok = false;
};

// Rows converted at a time: the scratch space stays in the processor's cache and needs no fresh
// pages, whatever the size of the band.
constexpr size_t kChunkBytes = size_t(32) << 10;

// Rows of `width` pixels converted at a time (at least one).
int RowsPerChunk(int width) {
    return int(std::max<size_t>(1, kChunkBytes / (1 + size_t(width) * 3)));
}

// One band as raw deflate data: its rows with a filter-type byte of 0 each, RGB from BGRX. Every
// band but the last ends with a sync flush on a byte boundary, so the bands follow each other
// as one deflate stream.
// `raw` is the calling thread's scratch space for RowsPerChunk(width) rows: the rows go to the
// compressor a chunk at a time, which gives the same stream as the band in one piece.
void CompressBand(Band& band, const unsigned char* pixels, int width, int stride, bool last, uint8_t* raw) {
    const size_t rowBytes = 1 + size_t(width) * 3;
    const size_t rawSize = rowBytes * size_t(band.rows);
    band.rawSize = rawSize;
    z_stream zs{};
    if (deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // Room for the zlib header before the first band and the checksum after the last.
    const size_t room = deflateBound(&zs, uLong(rawSize)) + 64;
    band.deflated.reset(new uint8_t[room]);
    zs.next_out = band.deflated.get() + 2;
    zs.avail_out = uInt(room - 8);
    uLong adler = 1;
    const int chunkRows = RowsPerChunk(width);
    int rc = Z_OK;
    for (int y = band.firstRow, end = band.firstRow + band.rows; y < end && rc == Z_OK;) {
        const int rows = std::min(chunkRows, end - y);
        uint8_t* d = raw;
        for (const int stop = y + rows; y < stop; ++y) {
            const unsigned char* s = pixels + size_t(y) * size_t(stride);
            *d++ = 0;
            for (int x = 0; x < width; ++x, s += 4, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
        const uInt size = uInt(d - raw);
        adler = adler32(adler, raw, size);
        zs.next_in = raw;
        zs.avail_in = size;
        rc = deflate(&zs, y < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
        if (rc == Z_OK && zs.avail_in != 0)
            rc = Z_BUF_ERROR;  // the room deflateBound gives was not enough
    }
    band.adler = adler;
    band.ok = last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_out > 0);
    band.deflatedSize = room - 8 - zs.avail_out;
    deflateEnd(&zs);
}

// Opens path for writing without first cutting an existing file to nothing: the new bytes go over
// the old ones, and CloseWritten() cuts off what is left of them. A file truncated in place waits
// for the writes of its old bytes still under way and is flushed to disk again when it is closed
// (ext4 does both for files replaced that way), which takes longer than compressing a small page.
FILE* OpenToWrite(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (!file)
        close(fd);
    return file;
}

// Ends a regular file where the writing stopped and closes it; false when either fails.
bool CloseWritten(FILE* file) {
    bool ok = fflush(file) == 0;
    struct stat st;
    const int fd = fileno(file);
    if (ok && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t end = ftello(file);
        ok = end >= 0 && (st.st_size == end || ftruncate(fd, end) == 0);
    }
    return fclose(file) == 0 && ok;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

bool WriteChunk(FILE* file, const char type[4], const uint8_t* data, size_t size) {
    std::vector<uint8_t> head;
    PutBigEndian(head, uint32_t(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (size)
        crc = crc32(crc, data, uInt(size));
    std::vector<uint8_t> tail;
    PutBigEndian(tail, uint32_t(crc));
    return fwrite(head.data(), 1, head.size(), file) == head.size() &&
           (size == 0 || fwrite(data, 1, size, file) == size) && fwrite(tail.data(), 1, tail.size(), file) == tail.size();
}

// The signature and the header chunks: size, 8-bit RGB, and the resolution when one is given.
bool WriteHead(FILE* file, int width, int height, int dotsPerMetre) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter choice, no interlace
    bool ok = fwrite(kSignature, 1, sizeof(kSignature), file) == sizeof(kSignature) &&
              WriteChunk(file, "IHDR", header.data(), header.size());
    if (ok && dotsPerMetre > 0) {
        std::vector<uint8_t> physical;
        PutBigEndian(physical, uint32_t(dotsPerMetre));
        PutBigEndian(physical, uint32_t(dotsPerMetre));
        physical.push_back(1);  // the unit is the metre
        ok = WriteChunk(file, "pHYs", physical.data(), physical.size());
    }
    return ok;
}

// The zlib header (fastest level, 32 KB window) goes before the first band, the checksum of
// all bands after the last; each band is an IDAT chunk of its own.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};

int RowsPerBand(int width) {
    return int(std::max<size_t>(1, kBandBytes / (1 + size_t(width) * 3)));
}

}  // namespace

bool WriteRgb32Png(const std::string& path,
                   const unsigned char* pixels,
                   int width,
                   int height,
                   int stride,
                   int threads,
                   int dotsPerMetre) {
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4)
        return false;
    const size_t rowBytes = 1 + size_t(width) * 3;
    const int bandRows = std::min(height, RowsPerBand(width));
    std::vector<Band> bands(size_t((height + bandRows - 1) / bandRows));
    for (size_t i = 0; i < bands.size(); ++i) {
        bands[i].firstRow = int(i) * bandRows;
        bands[i].rows = std::min(bandRows, height - bands[i].firstRow);
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        std::unique_ptr<uint8_t[]> raw(
            new uint8_t[rowBytes * size_t(std::min(bandRows, RowsPerChunk(width)))]);
        for (size_t i; (i = next.fetch_add(1)) < bands.size();)
            CompressBand(bands[i], pixels, width, stride, i + 1 == bands.size(), raw.get());
    };
    std::vector<std::thread> helpers;
    const size_t helperCount = std::min(bands.size(), size_t(std::max(1, threads))) - 1;
    for (size_t i = 0; i < helperCount; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    if (!std::all_of(bands.begin(), bands.end(), [](const Band& b) { return b.ok; }))
        return false;

    FILE* file = OpenToWrite(path);
    if (!file)
        return false;
    uLong adler = 1;
    for (const Band& b : bands)
        adler = adler32_combine(adler, b.adler, z_off_t(b.rawSize));
    std::vector<uint8_t> trailer;
    PutBigEndian(trailer, uint32_t(adler));
    // Each band's data starts two bytes into its buffer, where the first band takes the header.
    Band& front = bands.front();
    std::copy(kZlibHeader, kZlibHeader + 2, front.deflated.get());
    Band& back = bands.back();
    std::copy(trailer.begin(), trailer.end(), back.deflated.get() + 2 + back.deflatedSize);
    back.deflatedSize += trailer.size();
    bool ok = WriteHead(file, width, height, dotsPerMetre);
    for (size_t i = 0; ok && i < bands.size(); ++i) {
        const uint8_t* data = bands[i].deflated.get() + (i == 0 ? 0 : 2);
        ok = WriteChunk(file, "IDAT", data, bands[i].deflatedSize + (i == 0 ? 2 : 0));
    }
    ok = ok && WriteChunk(file, "IEND", nullptr, 0);
    ok = CloseWritten(file) && ok;
    if (!ok)
        remove(path.c_str());
    return ok;
}

Rgb32PngStrips::Rgb32PngStrips(const std::string& path, int width, int height, int dotsPerMetre)
    : path_(path), width_(width), height_(height) {
    if (width <= 0 || height <= 0)
        return;
    FILE* file = OpenToWrite(path);
    if (!file)
        return;
    file_ = file;
    ok_ = WriteHead(file, width, height, dotsPerMetre);
}

Rgb32PngStrips::~Rgb32PngStrips() {
    if (finished_ || !file_)
        return;
    fclose(static_cast<FILE*>(file_));
    remove(path_.c_str());
}

int Rgb32PngStrips::BandRows(int width) {
    return RowsPerBand(std::max(1, width));
}

bool Rgb32PngStrips::Add(const unsigned char* pixels, int rows, int stride) {
    if (!ok_ || !pixels || rows <= 0 || rows > height_ - rowsIn_ || stride < width_ * 4) {
        ok_ = false;
        return false;
    }
    FILE* file = static_cast<FILE*>(file_);
    const size_t rowBytes = 1 + size_t(width_) * 3;
    const int bandRows = std::min(rows, RowsPerBand(width_));
    std::unique_ptr<uint8_t[]> raw(new uint8_t[rowBytes * size_t(std::min(bandRows, RowsPerChunk(width_)))]);
    for (int first = 0; ok_ && first < rows; first += bandRows) {
        Band band;
        band.firstRow = first;
        band.rows = std::min(bandRows, rows - first);
        const bool firstBand = rowsIn_ == 0, last = rowsIn_ + band.rows == height_;
        CompressBand(band, pixels, width_, stride, last, raw.get());
        if (!band.ok) {
            ok_ = false;
            break;
        }
        adler_ = adler32_combine(adler_, band.adler, z_off_t(band.rawSize));
        // The band's data starts two bytes into its buffer, where the first band takes the header.
        if (firstBand)
            std::copy(kZlibHeader, kZlibHeader + 2, band.deflated.get());
        if (last) {
            std::vector<uint8_t> trailer;
            PutBigEndian(trailer, uint32_t(adler_));
            std::copy(trailer.begin(), trailer.end(), band.deflated.get() + 2 + band.deflatedSize);
            band.deflatedSize += trailer.size();
        }
        const uint8_t* data = band.deflated.get() + (firstBand ? 0 : 2);
        ok_ = WriteChunk(file, "IDAT", data, band.deflatedSize + (firstBand ? 2 : 0));
        rowsIn_ += band.rows;
    }
    return ok_;
}

bool Rgb32PngStrips::Finish() {
    if (finished_ || !file_)
        return false;
    FILE* file = static_cast<FILE*>(file_);
    bool ok = ok_ && rowsIn_ == height_ && WriteChunk(file, "IEND", nullptr, 0);
    ok = CloseWritten(file) && ok;
    file_ = nullptr;
    finished_ = true;
    if (!ok)
        remove(path_.c_str());
    return ok;
}
