// Helpers shared by the filter tests: external tools, files, TIFF strips and bitmaps.

#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace filtertest {

// Runs command-line tools, moves byte vectors to and from files, and builds or takes apart small
// images. Nothing here raises a test failure: problems come back as false or as an empty vector,
// which the caller has to check. Bitmaps travel as packed rows, leftmost pixel in the top bit,
// each row padded to a whole byte. TestBitmap makes such rows, MakePbm puts a header before them
// and PbmRows takes it off again.
inline bool HaveTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Runs a tool; true when it exits with 0. Standard output goes to *out when given.
inline bool RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    // Covers a tool that fails to start as well as one still running after 60 seconds; the
    // QProcess destructor then kills it. *out is left untouched in both cases, but is filled when
    // the tool ends with an error code.
    if (!p.waitForFinished(60000))
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file that cannot be opened and an empty file both give an empty vector.
inline std::vector<uint8_t> ReadFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Replaces existing content. A write that takes fewer bytes than given counts as failure.
inline bool WriteFileBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

inline std::vector<uint8_t> ToVector(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The first strip of a single-strip TIFF file (enough for files made by ppm2tiff -r big).
inline std::vector<uint8_t> TiffFirstStrip(const std::vector<uint8_t>& t) {
    if (t.size() < 8)
        return {};
    // Only the first byte decides the byte order; anything but 'I' is read as big-endian.
    const bool le = t[0] == 'I';
    auto rd = [&](size_t o, int n) -> uint32_t {
        uint32_t v = 0;
        // Reads past the end yield 0, so a truncated file ends in zero entries or zero values
        // instead of an access out of bounds.
        if (o + size_t(n) > t.size())
            return 0;
        for (int i = 0; i < n; ++i)
            v |= le ? uint32_t(t[o + size_t(i)]) << (8 * i) : uint32_t(t[o + size_t(i)]) << (8 * (n - 1 - i));
        return v;
    };
    const uint32_t ifd = rd(4, 4);
    const uint32_t n = rd(ifd, 2);
    uint32_t offset = 0, count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The directory is a two-byte entry count followed by 12-byte entries, so entry 1 starts
        // at ifd + 14.
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = rd(e, 2), type = rd(e + 2, 2);
        // A 16-bit value sits in the first two bytes of the four-byte field. Read as 32 bits in a
        // big-endian file, 100 would come out as 6553600.
        const uint32_t value = type == 3 ? rd(e + 8, 2) : rd(e + 8, 4);
        // Tag 273 holds the strip offset and 279 its byte count. With several strips the field
        // would point to an array instead, hence the limit to one strip.
        if (tag == 273)
            offset = value;
        if (tag == 279)
            count = value;
    }
    if (size_t(offset) + count > t.size())
        return {};
    return std::vector<uint8_t>(t.begin() + offset, t.begin() + offset + count);
}

// A binary PBM (P4) of packed rows, 1 = black.
inline std::vector<uint8_t> MakePbm(const std::vector<uint8_t>& rows, int width, int height) {
    // For 17 by 2 pixels the header is "P4", newline, "17 2", newline, and rows should hold 3
    // bytes per row, 6 in all. The size of rows is not checked.
    const QByteArray header =
        QByteArray("P4\n") + QByteArray::number(width) + " " + QByteArray::number(height) + "\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// The pixel rows of a binary PBM (P4), 1 = black; empty when it is not one.
inline std::vector<uint8_t> PbmRows(const std::vector<uint8_t>& pbm, int* width, int* height) {
    // Header: "P4", whitespace, width, whitespace, height, one whitespace byte. Comments skipped.
    size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < pbm.size()) {
            if (pbm[pos] == '#') {
                // Stops on the newline, which the next pass skips as ordinary whitespace.
                while (pos < pbm.size() && pbm[pos] != '\n')
                    ++pos;
            } else if (isspace(pbm[pos])) {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto number = [&] {
        int v = 0;
        while (pos < pbm.size() && isdigit(pbm[pos]))
            v = v * 10 + (pbm[pos++] - '0');
        return v;
    };
    if (pbm.size() < 3 || pbm[0] != 'P' || pbm[1] != '4')
        return {};
    pos = 2;
    skipSpace();
    *width = number();
    skipSpace();
    *height = number();
    // Steps over exactly one byte. Calling skipSpace here could swallow pixel data that happens to
    // equal a blank, a newline or '#'.
    ++pos;
    // Bytes after the last row are ignored. When data is short the result is empty, although
    // *width and *height are already set.
    const size_t need = size_t((*width + 7) / 8) * size_t(*height);
    if (pos + need > pbm.size())
        return {};
    return std::vector<uint8_t>(pbm.begin() + long(pos), pbm.begin() + long(pos + need));
}

// A test bitmap: horizontal bands, blocks and noise rows, packed 1 = black.
inline std::vector<uint8_t> TestBitmap(int width, int height, unsigned seed) {
    const size_t rowBytes = size_t(width + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * size_t(height), 0);
    // The xorshift steps below would stay at 0 forever from a zero state; the + 1 makes seed 0
    // start at 1.
    uint32_t s = seed * 2654435761u + 1;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    // Kept from row to row, so each row starts as a copy of the one above and differs by at most
    // five runs, unless it becomes noise. Width must be at least 1, since it is used as a divisor.
    std::vector<uint8_t> line(size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        const int edits = int(next() % 6);
        for (int k = 0; k < edits; ++k) {
            const int a = int(next() % unsigned(width));
            // For a width of 30 the run length is 1 to 11; the loop below clips it at the right
            // edge.
            const int len = 1 + int(next() % unsigned(width / 3 + 1));
            const uint8_t c = uint8_t(next() & 1);
            for (int x = a; x < std::min(width, a + len); ++x)
                line[size_t(x)] = c;
        }
        if (next() % 10 == 0) {
            for (int x = 0; x < width; ++x)
                line[size_t(x)] = uint8_t(next() & 1);
        }
        for (int x = 0; x < width; ++x) {
            // Pixel 10 goes to byte 1 of its row as 0x80 >> 2, which is 0x20.
            if (line[size_t(x)])
                rows[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return rows;
}

}  // namespace filtertest
