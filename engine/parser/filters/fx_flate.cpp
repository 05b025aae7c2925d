// Flate (zlib) decoding and encoding, and the PNG and TIFF predictors that Flate and LZW share.

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/core/fx_dynamiclibrary.h"
#include "engine/parser/filters/fx_filter_output.h"
#include "engine/parser/filters/fx_flateinflater.h"

using fx_filters::BoundedOutput;

namespace fx_filters {

bool MakePredictorLayout(const FX_DecodeParams& params, PredictorLayout* layout) {
    const int colors = params.Colors <= 0 ? 1 : params.Colors;
    const int bpc = params.BitsPerComponent <= 0 ? 8 : params.BitsPerComponent;
    const int columns = params.Columns <= 0 ? 1 : params.Columns;
    if (colors > 32 || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) || columns > (1 << 24))
        return false;
    layout->colors = colors;
    layout->bpc = bpc;
    layout->columns = columns;
    const uint64_t bits = uint64_t(colors) * uint64_t(bpc) * uint64_t(columns);
    layout->rowBytes = size_t((bits + 7) / 8);
    layout->pixelBytes = std::max<size_t>(1, size_t(colors) * size_t(bpc) / 8);
    return true;
}

void CapPredictorRow(PredictorLayout* layout, size_t dataSize) {
    if (layout->rowBytes <= dataSize + 1)
        return;
    const uint64_t pixelBits = uint64_t(layout->colors) * uint64_t(layout->bpc);
    const uint64_t columns = (uint64_t(dataSize + 1) * 8 + pixelBits - 1) / pixelBits;
    layout->columns = int(std::max<uint64_t>(1, columns));
    layout->rowBytes = size_t((uint64_t(layout->columns) * pixelBits + 7) / 8);
}

}  // namespace fx_filters

namespace {

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a));
    const int pb = std::abs(p - int(b));
    const int pc = std::abs(p - int(c));
    if (pa <= pb && pa <= pc)
        return a;
    if (pb <= pc)
        return b;
    return c;
}

// Reads and writes samples of `bpc` bits (1..16) in a packed big-endian row.
unsigned GetSample(const uint8_t* row, size_t index, int bpc) {
    if (bpc == 8)
        return row[index];
    if (bpc == 16)
        return unsigned(row[index * 2]) << 8 | row[index * 2 + 1];
    const size_t bit = index * size_t(bpc);
    const unsigned shift = unsigned(8 - bpc - int(bit % 8));
    return (row[bit / 8] >> shift) & ((1u << bpc) - 1);
}

void SetSample(uint8_t* row, size_t index, int bpc, unsigned value) {
    if (bpc == 8) {
        row[index] = uint8_t(value);
        return;
    }
    if (bpc == 16) {
        row[index * 2] = uint8_t(value >> 8);
        row[index * 2 + 1] = uint8_t(value);
        return;
    }
    const size_t bit = index * size_t(bpc);
    const unsigned shift = unsigned(8 - bpc - int(bit % 8));
    const unsigned mask = ((1u << bpc) - 1) << shift;
    row[bit / 8] = uint8_t((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

void UndoTiffRow(uint8_t* row, const fx_filters::PredictorLayout& l) {
    const unsigned mask = l.bpc == 16 ? 0xFFFFu : (1u << l.bpc) - 1;
    const size_t samples = size_t(l.columns) * size_t(l.colors);
    for (size_t s = size_t(l.colors); s < samples; ++s) {
        const unsigned v = (GetSample(row, s, l.bpc) + GetSample(row, s - size_t(l.colors), l.bpc)) & mask;
        SetSample(row, s, l.bpc, v);
    }
}

void DoTiffRow(const uint8_t* src, uint8_t* dst, const fx_filters::PredictorLayout& l) {
    const unsigned mask = l.bpc == 16 ? 0xFFFFu : (1u << l.bpc) - 1;
    const size_t samples = size_t(l.columns) * size_t(l.colors);
    std::copy(src, src + l.rowBytes, dst);
    for (size_t s = size_t(l.colors); s < samples; ++s) {
        const unsigned v = (GetSample(src, s, l.bpc) - GetSample(src, s - size_t(l.colors), l.bpc)) & mask;
        SetSample(dst, s, l.bpc, v);
    }
}

// Reverses one PNG row filter in place; `prior` is the previous decoded row (zeros for the first).
void UndoPngRow(uint8_t type, uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
    switch (type) {
        case 1:
            for (size_t i = bpp; i < n; ++i)
                row[i] = uint8_t(row[i] + row[i - bpp]);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i)
                row[i] = uint8_t(row[i] + prior[i]);
            break;
        case 3:
            for (size_t i = 0; i < n; ++i) {
                const unsigned left = i >= bpp ? row[i - bpp] : 0;
                row[i] = uint8_t(row[i] + ((left + prior[i]) >> 1));
            }
            break;
        case 4:
            for (size_t i = 0; i < n; ++i) {
                const uint8_t left = i >= bpp ? row[i - bpp] : 0;
                const uint8_t upLeft = i >= bpp ? prior[i - bpp] : 0;
                row[i] = uint8_t(row[i] + Paeth(left, prior[i], upLeft));
            }
            break;
        default:  // 0, and unknown types which we read as unfiltered
            break;
    }
}

void DoPngRow(uint8_t type, const uint8_t* row, const uint8_t* prior, uint8_t* out, size_t n, size_t bpp) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t left = i >= bpp ? row[i - bpp] : 0;
        const uint8_t upLeft = i >= bpp ? prior[i - bpp] : 0;
        switch (type) {
            case 1:
                out[i] = uint8_t(row[i] - left);
                break;
            case 2:
                out[i] = uint8_t(row[i] - prior[i]);
                break;
            case 3:
                out[i] = uint8_t(row[i] - ((unsigned(left) + prior[i]) >> 1));
                break;
            case 4:
                out[i] = uint8_t(row[i] - Paeth(left, prior[i], upLeft));
                break;
            default:
                out[i] = row[i];
                break;
        }
    }
}

// Inflates into `out`; returns true when the stream ended properly.
bool Inflate(FX_ByteSpan in, int windowBits, BoundedOutput& out, bool* anyOutput) {
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef*>(in.data);
    // zlib counts input in uInt; feed huge inputs in slices.
    size_t remaining = in.size;
    const size_t kSlice = size_t(1) << 30;
    zs.avail_in = uInt(std::min(remaining, kSlice));
    remaining -= zs.avail_in;
    uint8_t buffer[65536];
    bool ended = false;
    for (;;) {
        zs.next_out = buffer;
        zs.avail_out = sizeof(buffer);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = sizeof(buffer) - zs.avail_out;
        if (produced) {
            *anyOutput = true;
            if (!out.Append(buffer, produced))
                break;
        }
        if (rc == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (rc == Z_OK || (rc == Z_BUF_ERROR && produced)) {
            if (zs.avail_in == 0 && remaining) {
                zs.avail_in = uInt(std::min(remaining, kSlice));
                remaining -= zs.avail_in;
            }
            if (zs.avail_in == 0 && produced == 0)
                break;
            continue;
        }
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && remaining) {
            zs.avail_in = uInt(std::min(remaining, kSlice));
            remaining -= zs.avail_in;
            continue;
        }
        break;  // data error, or input exhausted before the end
    }
    inflateEnd(&zs);
    return ended;
}

// The whole-buffer codec, opened the first time a large buffer is compressed or a large image
// inflated: it writes zlib data of about the same size as zlib itself in half the time or less,
// and inflates several times faster.
#define FX_DEFLATE_FUNCTIONS(X)    \
    X(libdeflate_alloc_compressor) \
    X(libdeflate_zlib_compress_bound) X(libdeflate_zlib_compress) X(libdeflate_free_compressor)
#define FX_INFLATE_FUNCTIONS(X) \
    X(libdeflate_alloc_decompressor) X(libdeflate_zlib_decompress) X(libdeflate_free_decompressor)

struct FX_DeflateApi {
    FX_DEFLATE_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
    FX_INFLATE_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
};

const FX_DeflateApi* FX_Deflate() {
    return FX_LibraryApiOnce<FX_DeflateApi>({"libdeflate.so.0"}, [](auto resolve, FX_DeflateApi* api) {
        const bool compressor = FX_DEFLATE_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
        return compressor && FX_INFLATE_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
    });
}

// Below this a buffer goes through zlib: the whole-buffer codec's set-up costs more than it saves.
constexpr size_t kWholeBufferFrom = size_t(64) << 10;

// Inflates zlib data that holds at most `room` bytes in one call, into `out`. False, with `out`
// empty, when the codec is not there, the data is damaged or cut short, or it holds more than
// `room`: the caller then inflates piecewise, which keeps what a damaged stream yields.
bool WholeBufferDecode(FX_ByteSpan in, size_t room, std::vector<uint8_t>* out) {
    const FX_DeflateApi* api = room >= kWholeBufferFrom ? FX_Deflate() : nullptr;
    libdeflate_decompressor* decompressor = api ? api->libdeflate_alloc_decompressor() : nullptr;
    if (!decompressor)
        return false;
    out->resize(room);
    size_t produced = 0;
    const libdeflate_result rc =
        api->libdeflate_zlib_decompress(decompressor, in.data, in.size, out->data(), room, &produced);
    api->libdeflate_free_decompressor(decompressor);
    if (rc != LIBDEFLATE_SUCCESS) {
        out->clear();
        return false;
    }
    out->resize(produced);
    return true;
}

}  // namespace

FX_DecodeResult FX_ApplyPredictor(FX_ByteSpan in, const FX_DecodeParams& params, size_t outputLimit) {
    BoundedOutput out(outputLimit);
    // The rows without their tags are never longer than the input.
    out.Reserve(in.size);
    if (params.Predictor <= 1) {
        out.Append(in.data, in.size);
        return fx_filters::Finish(out, false, "");
    }
    fx_filters::PredictorLayout l;
    if ((params.Predictor != 2 && (params.Predictor < 10 || params.Predictor > 15)) ||
        !fx_filters::MakePredictorLayout(params, &l))
        return fx_filters::MakeResult(FX_DecodeStatus::Unsupported, {}, "unsupported predictor parameters");
    fx_filters::CapPredictorRow(&l, in.size);
    bool partial = false;
    if (params.Predictor == 2) {
        std::vector<uint8_t> row(l.rowBytes);
        size_t pos = 0;
        while (pos < in.size && !out.Exceeded()) {
            const size_t n = std::min(l.rowBytes, in.size - pos);
            std::copy(in.data + pos, in.data + pos + n, row.begin());
            if (n < l.rowBytes) {
                // A short last row: decode what there is, keep only those bytes.
                std::fill(row.begin() + long(n), row.end(), 0);
                partial = true;
            }
            UndoTiffRow(row.data(), l);
            out.Append(row.data(), n);
            pos += n;
        }
        return fx_filters::Finish(out, false, "");
    }
    std::vector<uint8_t> prior(l.rowBytes, 0);
    std::vector<uint8_t> row(l.rowBytes);
    size_t pos = 0;
    while (pos < in.size && !out.Exceeded()) {
        const uint8_t type = in.data[pos++];
        const size_t n = std::min(l.rowBytes, in.size - pos);
        std::copy(in.data + pos, in.data + pos + n, row.begin());
        std::fill(row.begin() + long(n), row.end(), 0);
        pos += n;
        UndoPngRow(type, row.data(), prior.data(), l.rowBytes, l.pixelBytes);
        out.Append(row.data(), n);
        if (n < l.rowBytes)
            partial = true;
        prior.swap(row);
    }
    (void)partial;  // A short final row is kept as it stands; producers often pad oddly.
    return fx_filters::Finish(out, false, "");
}

FX_DecodeResult FX_FlateDecode(FX_ByteSpan in, const FX_DecodeParams& params, size_t outputLimit, size_t sizeHint) {
    // With a predictor the inflated data carries a tag byte per row: allow for it in the bound.
    size_t inflateLimit = outputLimit;
    fx_filters::PredictorLayout layout;
    const bool png = params.Predictor >= 10;
    if (png && fx_filters::MakePredictorLayout(params, &layout)) {
        const size_t extra = outputLimit / std::max<size_t>(1, layout.rowBytes) + 1;
        inflateLimit = outputLimit > SIZE_MAX - extra ? SIZE_MAX : outputLimit + extra;
    }
    BoundedOutput inflated(inflateLimit);
    size_t room = 0;  // what the data should inflate to, when the caller knows it
    if (sizeHint) {
        // Room for the rows' predictor tags too, but never more than the input can inflate to
        // (deflate expands at most 1032 times): a damaged image does not reserve its full size.
        const size_t tags = png && layout.rowBytes ? sizeHint / layout.rowBytes + 1 : 0;
        const size_t expected = sizeHint > SIZE_MAX - tags ? SIZE_MAX : sizeHint + tags;
        const size_t most = in.size > SIZE_MAX / 1032 ? SIZE_MAX : in.size * 1032 + 64;
        room = std::min({expected, most, inflateLimit});
        inflated.Reserve(room);
    }
    bool anyOutput = false;
    bool ended = false;
    if (room && WholeBufferDecode(in, room, &inflated.Data())) {
        ended = true;
        anyOutput = inflated.Size() > 0;
    } else {
        ended = Inflate(in, MAX_WBITS, inflated, &anyOutput);
    }
    if (!ended && !anyOutput && !inflated.Exceeded()) {
        // No zlib header: some writers store raw deflate data.
        BoundedOutput raw(inflateLimit);
        bool rawAny = false;
        const bool rawEnded = Inflate(in, -MAX_WBITS, raw, &rawAny);
        if (rawAny || rawEnded) {
            inflated = std::move(raw);
            ended = rawEnded;
            anyOutput = rawAny;
        }
    }
    if (!anyOutput && !ended)
        return fx_filters::Fail("corrupt Flate data");
    const bool limitHit = inflated.Exceeded();
    FX_DecodeResult r;
    if (params.Predictor > 1) {
        r = FX_ApplyPredictor(FX_ByteSpan(inflated.Data()), params, outputLimit);
        if (r.status == FX_DecodeStatus::Unsupported)
            return r;
    } else {
        r = fx_filters::MakeResult(FX_DecodeStatus::Ok, std::move(inflated.Data()));
    }
    if (limitHit || r.status == FX_DecodeStatus::LimitExceeded) {
        r.status = FX_DecodeStatus::LimitExceeded;
        r.message = "output limit reached";
    } else if (!ended) {
        r.status = FX_DecodeStatus::Truncated;
        r.message = "Flate data damaged or cut short";
    }
    return r;
}

namespace {

// The zlib data of `in` at `level` (-1 to 9) through the whole-buffer compressor; false when it is
// not there or fails.
bool WholeBufferEncode(FX_ByteSpan in, int level, std::vector<uint8_t>* out) {
    const FX_DeflateApi* api = in.size >= kWholeBufferFrom ? FX_Deflate() : nullptr;
    libdeflate_compressor* compressor =
        api ? api->libdeflate_alloc_compressor(level < 0 ? 6 : level) : nullptr;
    if (!compressor)
        return false;
    // Room for the worst case, not zeroed: only the pages the compressed data reaches are touched.
    const size_t bound = api->libdeflate_zlib_compress_bound(compressor, in.size);
    std::unique_ptr<uint8_t[]> room(new (std::nothrow) uint8_t[bound]);
    const size_t written =
        room ? api->libdeflate_zlib_compress(compressor, in.data, in.size, room.get(), bound) : 0;
    api->libdeflate_free_compressor(compressor);
    if (!written)
        return false;
    out->assign(room.get(), room.get() + written);
    return true;
}

}  // namespace

std::vector<uint8_t> FX_FlateEncode(FX_ByteSpan in, int level) {
    std::vector<uint8_t> out;
    if (level >= -1 && level <= 9 && WholeBufferEncode(in, level, &out))
        return out;
    return FX_FlateEncode(in, FX_ByteSpan(), level);
}

std::vector<uint8_t> FX_FlateEncode(FX_ByteSpan first, FX_ByteSpan second, int level) {
    z_stream zs{};
    if (level < -1 || level > 9)
        level = -1;
    if (deflateInit(&zs, level) != Z_OK)
        return {};
    // The output starts at an eighth of the bound and doubles when it fills: most data shrinks
    // to a fraction, and room sized for the worst case would be written (zeroed) whole.
    const size_t bound = deflateBound(&zs, uLong(std::min<size_t>(first.size + second.size, 1u << 30))) + 64;
    std::vector<uint8_t> out(std::min(bound, bound / 8 + 65536));
    // The parts are fed one after the other; deflate's output does not depend on where its input
    // is cut, so it is that of the parts joined.
    const FX_ByteSpan parts[2] = {first, second};
    size_t part = 0;
    zs.next_in = const_cast<Bytef*>(first.data);
    size_t remaining = first.size;
    size_t written = 0;
    for (;;) {
        while (zs.avail_in == 0 && !remaining && part + 1 < 2) {
            ++part;
            zs.next_in = const_cast<Bytef*>(parts[part].data);
            remaining = parts[part].size;
        }
        if (zs.avail_in == 0 && remaining) {
            zs.avail_in = uInt(std::min<size_t>(remaining, 1u << 30));
            remaining -= zs.avail_in;
        }
        const bool more = remaining || zs.avail_in || (part == 0 && second.size);
        if (out.size() - written < 65536)
            out.resize(out.size() * 2 + 65536);
        zs.next_out = out.data() + written;
        zs.avail_out = uInt(std::min<size_t>(out.size() - written, 1u << 30));
        const uInt before = zs.avail_out;
        const int rc = deflate(&zs, more ? Z_NO_FLUSH : Z_FINISH);
        written += before - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            deflateEnd(&zs);
            return {};
        }
    }
    deflateEnd(&zs);
    out.resize(written);
    if (out.capacity() - written > 65536)
        out.shrink_to_fit();
    return out;
}

std::vector<uint8_t> FX_PredictorEncode(FX_ByteSpan in, const FX_DecodeParams& params) {
    fx_filters::PredictorLayout l;
    if (params.Predictor <= 1 || !fx_filters::MakePredictorLayout(params, &l))
        return std::vector<uint8_t>(in.data, in.data + in.size);
    fx_filters::CapPredictorRow(&l, in.size);
    std::vector<uint8_t> out;
    const size_t rows = (in.size + l.rowBytes - 1) / l.rowBytes;
    std::vector<uint8_t> row(l.rowBytes), prior(l.rowBytes, 0), encoded(l.rowBytes), best(l.rowBytes);
    if (params.Predictor == 2) {
        out.reserve(in.size);
        for (size_t r = 0; r < rows; ++r) {
            const size_t n = std::min(l.rowBytes, in.size - r * l.rowBytes);
            std::fill(row.begin(), row.end(), 0);
            std::copy(in.data + r * l.rowBytes, in.data + r * l.rowBytes + n, row.begin());
            DoTiffRow(row.data(), encoded.data(), l);
            out.insert(out.end(), encoded.begin(), encoded.begin() + long(n));
        }
        return out;
    }
    if (params.Predictor > 15)
        return std::vector<uint8_t>(in.data, in.data + in.size);
    out.reserve(in.size + rows);
    for (size_t r = 0; r < rows; ++r) {
        const size_t n = std::min(l.rowBytes, in.size - r * l.rowBytes);
        std::fill(row.begin(), row.end(), 0);
        std::copy(in.data + r * l.rowBytes, in.data + r * l.rowBytes + n, row.begin());
        uint8_t type = uint8_t(params.Predictor - 10);
        if (params.Predictor == 15) {
            // Pick the filter with the smallest sum of absolute signed values.
            uint64_t bestScore = UINT64_MAX;
            for (uint8_t t = 0; t <= 4; ++t) {
                DoPngRow(t, row.data(), prior.data(), encoded.data(), l.rowBytes, l.pixelBytes);
                uint64_t score = 0;
                for (uint8_t b : encoded)
                    score += b < 128 ? b : 256 - b;
                if (score < bestScore) {
                    bestScore = score;
                    type = t;
                    best = encoded;
                }
            }
        } else {
            DoPngRow(type, row.data(), prior.data(), best.data(), l.rowBytes, l.pixelBytes);
        }
        out.push_back(type);
        out.insert(out.end(), best.begin(), best.begin() + long(n));
        prior.swap(row);
    }
    return out;
}

// ---- Piecewise inflating ------------------------------------------------------------------------

namespace {
constexpr size_t kInflateSlice = size_t(1) << 30;  // zlib counts input in uInt
}

FX_FlateInflater::FX_FlateInflater(FX_ByteSpan in) : m_In(in) {
    if (!Start(MAX_WBITS))
        m_bDone = true;
}

FX_FlateInflater::~FX_FlateInflater() {
    if (m_pStream) {
        inflateEnd(static_cast<z_stream*>(m_pStream));
        delete static_cast<z_stream*>(m_pStream);
    }
}

bool FX_FlateInflater::Start(int windowBits) {
    if (m_pStream) {
        inflateEnd(static_cast<z_stream*>(m_pStream));
        delete static_cast<z_stream*>(m_pStream);
        m_pStream = nullptr;
    }
    auto* zs = new z_stream{};
    if (inflateInit2(zs, windowBits) != Z_OK) {
        delete zs;
        return false;
    }
    zs->next_in = const_cast<Bytef*>(m_In.data);
    m_Remaining = m_In.size;
    zs->avail_in = uInt(std::min(m_Remaining, kInflateSlice));
    m_Remaining -= zs->avail_in;
    m_pStream = zs;
    return true;
}

bool FX_FlateInflater::Read(std::vector<uint8_t>* out, size_t max) {
    if (m_bDone || !m_pStream || max == 0)
        return false;
    auto* zs = static_cast<z_stream*>(m_pStream);
    const size_t start = out->size();
    uint8_t buffer[65536];
    while (out->size() - start < max) {
        const size_t room = std::min(sizeof(buffer), max - (out->size() - start));
        zs->next_out = buffer;
        zs->avail_out = uInt(room);
        const int rc = inflate(zs, Z_NO_FLUSH);
        const size_t produced = room - zs->avail_out;
        if (produced) {
            m_bAnyOutput = true;
            out->insert(out->end(), buffer, buffer + produced);
        }
        if (rc == Z_STREAM_END) {
            m_bDone = true;
            break;
        }
        if (zs->avail_in == 0 && m_Remaining) {
            zs->avail_in = uInt(std::min(m_Remaining, kInflateSlice));
            m_Remaining -= zs->avail_in;
            continue;
        }
        if (rc == Z_OK && produced)
            continue;
        if (rc == Z_BUF_ERROR && produced)
            continue;
        // Damaged, or the input ended before the data did. Without any output yet the data may
        // be raw deflate without the zlib header, which some writers store.
        if (!m_bAnyOutput && !m_bTriedRaw) {
            m_bTriedRaw = true;
            if (Start(-MAX_WBITS)) {
                zs = static_cast<z_stream*>(m_pStream);
                continue;
            }
        }
        m_bDone = true;
        m_bDamaged = true;
        break;
    }
    return out->size() > start;
}
