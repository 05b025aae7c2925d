// JPXDecode through OpenJPEG: J2K codestreams and JP2 files.
//
// OpenJPEG is told to leave palettes and channel definitions alone; we read those boxes of the
// JP2 header ourselves, so an indexed image comes out as indices plus its palette, and an alpha
// channel is split off (the image dictionary's SMaskInData decides whether it is used).

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/parser/filters/fx_filter_output.h"
#include "engine/parser/filters/fx_openjpeg.h"

namespace {

// Largest width or height we decode, and the largest component count.
constexpr uint32_t kMaxJpxDimension = 1 << 16;
// Also the length of the per-pixel sample array in FX_JPXDecode, so the component count must be
// checked against it before the pixel loop runs.
constexpr uint32_t kMaxComponents = 16;

// The user data of the three stream callbacks below. Each of them keeps pos within 0..in.size,
// which is what lets them subtract the two without wrapping.
struct MemoryStream {
    FX_ByteSpan in;
    size_t pos = 0;
};

// Copies what is left when fewer than n bytes remain, and reports the end with the library's own
// sign, all bits set, not with 0. With 10 bytes in and pos at 8, a request for 4 copies 2 and the
// next one gets the end sign.
OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T n, void* user) {
    MemoryStream* s = static_cast<MemoryStream*>(user);
    if (s->pos >= s->in.size)
        return OPJ_SIZE_T(-1);
    const size_t count = std::min<size_t>(n, s->in.size - s->pos);
    memcpy(buffer, s->in.data + s->pos, count);
    s->pos += count;
    return count;
}

// Moves as far as the data allows in either direction and returns the signed distance really
// moved: from pos 100, a skip of -150 stops at 0 and returns -100.
OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
    MemoryStream* s = static_cast<MemoryStream*>(user);
    if (n < 0) {
        const size_t back = std::min<size_t>(size_t(-n), s->pos);
        s->pos -= back;
        return -OPJ_OFF_T(back);
    }
    const size_t fwd = std::min<size_t>(size_t(n), s->in.size - std::min(s->pos, s->in.size));
    s->pos += fwd;
    return OPJ_OFF_T(fwd);
}

// Seeking to exactly the end is allowed, and the next read then reports the end. A target outside
// the data is refused and leaves pos as it was.
OPJ_BOOL StreamSeek(OPJ_OFF_T n, void* user) {
    MemoryStream* s = static_cast<MemoryStream*>(user);
    if (n < 0 || size_t(n) > s->in.size)
        return OPJ_FALSE;
    s->pos = size_t(n);
    return OPJ_TRUE;
}

// Swallows the library's messages; failures reach the caller through return values and the
// result's message instead.
void Quiet(const char*, void*) {}

// unique_ptr calls a deleter only on a non-null pointer, and FX_JPXDecode makes these objects
// after checking that the library loaded, so the deleters don't test the function table again.
struct CodecDeleter {
    void operator()(opj_codec_t* c) const { FX_OpenJpeg()->opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { FX_OpenJpeg()->opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { FX_OpenJpeg()->opj_image_destroy(i); }
};

// Smallest tile-part: the SOT marker segment (12 bytes) and the SOD marker.
constexpr size_t kMinTilePartBytes = 14;

// Rows of the image (from its top) covered by the tile rows whose tile-parts the data can
// hold: the whole height unless the codestream is far too short for its tiling.
uint32_t TileRowsHeld(opj_codec_t* codec, const opj_image_t& image, size_t dataBytes, uint32_t height) {
    // The library allocates this description, so the fields needed are copied out before it is
    // given back below. It exists only once the main header has been read.
    opj_codestream_info_v2_t* info = FX_OpenJpeg()->opj_get_cstr_info(codec);
    if (!info)
        return height;
    // At least 1 each way, because the row count below divides by across.
    const uint64_t across = std::max<uint32_t>(info->tw, 1), down = std::max<uint32_t>(info->th, 1);
    const uint64_t tileHeight = info->tdy, tileTop = info->ty0;
    FX_OpenJpeg()->opj_destroy_cstr_info(&info);
    const uint64_t tilesHeld = dataBytes / kMinTilePartBytes;
    if (across * down <= tilesHeld || tileHeight == 0)
        return height;
    // Rounded up, so a partly held row of tiles still counts, and at least one row is kept so that
    // the decode area is not empty. With 1400 bytes and 64 x 64 tiles, 100 tile-parts fit, which
    // gives (100 + 63) / 64 = 2 rows of tiles.
    const uint64_t rowsOfTiles = std::max<uint64_t>(1, (tilesHeld + across - 1) / across);
    const uint64_t bottom = tileTop + rowsOfTiles * tileHeight;
    // bottom is on the reference grid, where the image starts at y0, so y0 comes off to get a row
    // count. If the held tiles end above the image, one tile height is used instead of letting the
    // subtraction wrap.
    return bottom <= image.y0 ? std::min<uint32_t>(height, uint32_t(tileHeight))
                              : uint32_t(std::min<uint64_t>(height, bottom - image.y0));
}

// Box fields are big-endian; the caller must have checked that four bytes are there.
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// What we read from the JP2 header boxes.
struct Jp2Header {
    std::vector<uint8_t> palette;  // entries x columns, scaled to 8 bits
    int entries = 0;
    int columns = 0;
    int alphaChannel = -1;  // from a channel-definition box
    bool hasCdef = false;
    int enumeratedColorSpace = -1;  // from the colour specification box
    std::vector<uint8_t> icc;
};

// Walks the boxes in one span and calls itself for the contents of 'jp2h', where the boxes of
// interest sit. A malformed length ends the walk at that level, but what was already read into h
// stays. The depth bound keeps nested boxes from recursing without end.
void ParseBoxes(const uint8_t* p, size_t size, Jp2Header& h, int depth) {
    size_t pos = 0;
    while (pos + 8 <= size && depth < 4) {
        uint64_t len = Be32(p + pos);
        const uint32_t type = Be32(p + pos + 4);
        size_t header = 8;
        // A length of 1 means that the real 64-bit length follows the type, making the header 16
        // bytes; 0 means that the box runs to the end of the span.
        if (len == 1) {
            if (pos + 16 > size)
                return;
            len = uint64_t(Be32(p + pos + 8)) << 32 | Be32(p + pos + 12);
            header = 16;
        } else if (len == 0) {
            len = size - pos;
        }
        // The length includes the header, so anything shorter is malformed and could stall the
        // loop. Comparing with size - pos, not adding len to pos, keeps a huge 64-bit length from
        // wrapping past the test.
        if (len < header || len > size - pos)
            return;
        const uint8_t* body = p + pos + header;
        const size_t bodySize = size_t(len) - header;
        if (type == 0x6A703268)  // 'jp2h'
            ParseBoxes(body, bodySize, h, depth + 1);
        if (type == 0x70636C72 && bodySize >= 3) {  // 'pclr'
            const int entries = body[0] << 8 | body[1];
            const int columns = body[2];
            // The entry and column limits bound the palette allocation; a palette outside them is
            // ignored and the image is then not treated as indexed.
            if (entries > 0 && entries <= 1024 && columns > 0 && columns <= 4 &&
                bodySize >= size_t(3 + columns)) {
                std::vector<int> bits(static_cast<size_t>(columns));
                size_t need = 3 + size_t(columns);
                for (int c = 0; c < columns; ++c) {
                    // The low seven bits hold the depth minus one and the top bit is a sign flag,
                    // which is dropped. 0x09 means 10 bits, so each entry takes two bytes in that
                    // column.
                    bits[size_t(c)] = (body[3 + c] & 0x7F) + 1;
                    need += size_t(entries) * size_t((bits[size_t(c)] + 7) / 8);
                }
                // need covers the whole table, so this one test keeps every body[q++] below inside
                // the box. For 256 entries of three 8-bit columns it is 3 + 3 + 768 = 774 bytes.
                if (need <= bodySize) {
                    h.entries = entries;
                    h.columns = columns;
                    h.palette.resize(size_t(entries) * size_t(columns));
                    size_t q = 3 + size_t(columns);
                    for (int e = 0; e < entries; ++e) {
                        for (int c = 0; c < columns; ++c) {
                            const int b = bits[size_t(c)];
                            uint32_t v = 0;
                            for (int k = 0; k < (b + 7) / 8; ++k)
                                v = v << 8 | body[q++];
                            // The largest value of b bits; the shift is avoided from 32 up, where
                            // it would be undefined. A 10-bit 512 becomes 512 * 255 / 1023 = 127.
                            const uint32_t maxv = b >= 32 ? 0xFFFFFFFFu : (1u << b) - 1;
                            h.palette[size_t(e) * size_t(columns) + size_t(c)] =
                                uint8_t(b == 8 ? v : uint64_t(v) * 255 / maxv);
                        }
                    }
                }
            }
        }
        // Three bytes (method, precedence, approximation) come before the payload. A box that
        // yields neither value leaves both fields unset, so a later one can still fill them.
        if (type == 0x636F6C72 && bodySize >= 3 && h.enumeratedColorSpace < 0 && h.icc.empty()) {
            // 'colr': the first one counts. Method 1 names a colour space, 2 and 3 embed ICC.
            if (body[0] == 1 && bodySize >= 7)
                h.enumeratedColorSpace = int(Be32(body + 3));
            else if ((body[0] == 2 || body[0] == 3) && bodySize > 3)
                h.icc.assign(body + 3, body + bodySize);
        }
        if (type == 0x63646566 && bodySize >= 2) {  // 'cdef'
            // Set even when no alpha entry follows: the presence of the box alone stops
            // FX_JPXDecode from guessing that an extra channel is alpha.
            h.hasCdef = true;
            const int n = body[0] << 8 | body[1];
            // Each entry is six bytes: channel, type and association, the last of which is not
            // read. Types 1 and 2 are plain and premultiplied opacity; if several entries match,
            // the last one wins. The size test stops at the last complete entry, whatever n
            // claims.
            for (int i = 0; i < n && size_t(2 + i * 6 + 6) <= bodySize; ++i) {
                const uint8_t* d = body + 2 + i * 6;
                const int channel = d[0] << 8 | d[1];
                const int typ = d[2] << 8 | d[3];
                if (typ == 1 || typ == 2)
                    h.alphaChannel = channel;
            }
        }
        pos += size_t(len);
    }
}

// A component sample scaled to 8 or 16 bits, as unsigned.
inline uint32_t Scaled(int32_t v, const opj_image_comp_t& c, int outBits, bool raw) {
    // Must be 1 to 31, which FX_JPXDecode checks first: 0 would make maxIn zero and the division
    // below fail.
    const int prec = int(c.prec);
    int64_t u = v;
    // Signed samples are shifted up to start at zero: at 8 bits, -128 becomes 0 and 127 becomes
    // 255. The clamp then catches values that the lossy transform pushed out of range.
    if (c.sgnd)
        u += int64_t(1) << (prec - 1);
    const int64_t maxIn = (int64_t(1) << prec) - 1;
    u = std::min<int64_t>(std::max<int64_t>(u, 0), maxIn);
    // Palette indices must keep their value: scaled to 8 bits, index 3 of a 4-bit image would turn
    // into 51.
    if (raw)
        return uint32_t(u);
    const int64_t maxOut = (int64_t(1) << outBits) - 1;
    if (prec == outBits)
        return uint32_t(u);
    // Adding half the divisor rounds to nearest: a 5-bit 16 gives (16 * 255 + 15) / 31 = 132,
    // where plain division would give 131.
    return uint32_t((u * maxOut + maxIn / 2) / maxIn);
}

}  // namespace

// Always decodes at full size: reduced levels of tiled codestreams do not come out at the size
// their components say, so reduceLevel is not used.
FX_DecodeResult FX_JPXDecode(FX_ByteSpan in, size_t outputLimit, int /*reduceLevel*/) {
    static const uint8_t kJp2Signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    OPJ_CODEC_FORMAT format;
    // A JP2 file opens with this fixed signature box; a bare codestream opens with the SOC marker
    // (FF 4F) followed directly by SIZ (FF 51).
    if (in.size >= sizeof(kJp2Signature) && memcmp(in.data, kJp2Signature, sizeof(kJp2Signature)) == 0)
        format = OPJ_CODEC_JP2;
    else if (in.size >= 4 && in.data[0] == 0xFF && in.data[1] == 0x4F && in.data[2] == 0xFF &&
             in.data[3] == 0x51)
        format = OPJ_CODEC_J2K;
    else
        return fx_filters::Fail("not a JPEG 2000 file or codestream");

    const FX_OpenJpegApi* opj = FX_OpenJpeg();
    if (!opj)
        return fx_filters::Fail("JPEG 2000 decoder unavailable");
    Jp2Header header;
    // A bare codestream has no boxes, so header keeps its defaults and the colour space comes from
    // what the library reports.
    if (format == OPJ_CODEC_JP2)
        ParseBoxes(in.data, in.size, header, 0);

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj->opj_create_decompress(format));
    if (!codec)
        return fx_filters::Fail("JPEG 2000 decoder unavailable");
    opj->opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj->opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj->opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t parameters;
    opj->opj_set_default_decoder_parameters(&parameters);
    // Without this flag the library would apply the palette itself, and the one-component test for
    // indexed images below would no longer match.
    parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    if (!opj->opj_setup_decoder(codec.get(), &parameters))
        return fx_filters::Fail("JPEG 2000 decoder set-up failed");

    // Declared before stream so that it is destroyed after it: the stream keeps a pointer to this
    // local, and no free function is registered for it.
    MemoryStream memory{in, 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj->opj_stream_create(1 << 16, OPJ_TRUE));
    if (!stream)
        return fx_filters::Fail("JPEG 2000 stream unavailable");
    opj->opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj->opj_stream_set_user_data_length(stream.get(), in.size);
    opj->opj_stream_set_read_function(stream.get(), StreamRead);
    opj->opj_stream_set_skip_function(stream.get(), StreamSkip);
    opj->opj_stream_set_seek_function(stream.get(), StreamSeek);

    opj_image_t* rawImage = nullptr;
    if (!opj->opj_read_header(stream.get(), codec.get(), &rawImage) || !rawImage) {
        // The image may already exist when the header fails, and no unique_ptr owns it yet.
        if (rawImage)
            opj->opj_image_destroy(rawImage);
        return fx_filters::Fail("corrupt JPEG 2000 header");
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(rawImage);
    // The size is the difference of two unsigned grid positions; an inverted pair counts as empty
    // instead of wrapping to a huge size.
    const uint32_t width = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
    const uint32_t height = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
    if (width == 0 || height == 0 || width > kMaxJpxDimension || height > kMaxJpxDimension ||
        image->numcomps == 0 || image->numcomps > kMaxComponents)
        return fx_filters::Fail("unsupported JPEG 2000 image size");
    // Bound the decoder's own buffers (32-bit samples per component) before decoding.
    const uint64_t pixels = uint64_t(width) * height;
    // The dimension and component limits above keep these products far below 64 bits. This counts
    // one byte per sample, so 1000 x 1000 with three components needs a limit of 3,000,000; deeper
    // samples are checked again once outBits is known.
    if (pixels * image->numcomps * 4 > uint64_t(outputLimit) * 4 || pixels * image->numcomps > outputLimit) {
        FX_DecodeResult r;
        r.status = FX_DecodeStatus::LimitExceeded;
        r.message = "output limit reached";
        return r;
    }
    // Every tile needs a tile-part of its own; tiles the data is too short to hold are left
    // out of the decode (their rows stay zero) instead of being built empty one by one.
    const uint32_t decodedHeight = TileRowsHeld(codec.get(), *image, in.size, height);
    // The area must be set after the header is read and before decoding. It is given in reference
    // grid coordinates, hence the offset by x0 and y0.
    if (decodedHeight < height &&
        !opj->opj_set_decode_area(codec.get(), image.get(), OPJ_INT32(image->x0), OPJ_INT32(image->y0),
                             OPJ_INT32(image->x1), OPJ_INT32(image->y0 + decodedHeight)))
        return fx_filters::Fail("corrupt JPEG 2000 tiling");
    if (!opj->opj_decode(codec.get(), stream.get(), image.get()))
        return fx_filters::Fail("corrupt JPEG 2000 data");
    // A cropped decode or a missing proper end still returns its pixels, but marked Truncated at
    // the bottom.
    const bool ended = opj->opj_end_decompress(codec.get(), stream.get()) && decodedHeight == height;

    // Components must cover the image; subsampled ones are stretched below.
    uint32_t numcomps = image->numcomps;
    // The pixel loop relies on these checks: it reads comp.data, divides by dx and dy, clamps to w
    // - 1 and h - 1, and shifts by prec.
    for (uint32_t c = 0; c < numcomps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.prec == 0 || comp.prec > 31 || comp.dx == 0 ||
            comp.dy == 0)
            return fx_filters::Fail("corrupt JPEG 2000 component");
    }

    FX_DecodeResult r;
    FX_ImageInfo& info = r.image;
    info.width = int(width);
    info.height = int(height);
    info.precision = int(image->comps[0].prec);
    info.isSigned = image->comps[0].sgnd != 0;
    // The colour space is settled in three steps, each overriding the one before: the library's
    // view, the number in the 'colr' box, then an ICC profile. The order matters because the alpha
    // guess and the sYCC conversion below test the final value.
    switch (image->color_space) {
        case OPJ_CLRSPC_SRGB:
            info.colorSpace = FX_JPXColorSpace::sRGB;
            break;
        case OPJ_CLRSPC_GRAY:
            info.colorSpace = FX_JPXColorSpace::Gray;
            break;
        case OPJ_CLRSPC_SYCC:
        case OPJ_CLRSPC_EYCC:
            info.colorSpace = FX_JPXColorSpace::sYCC;
            break;
        case OPJ_CLRSPC_CMYK:
            info.colorSpace = FX_JPXColorSpace::CMYK;
            break;
        default:
            info.colorSpace = FX_JPXColorSpace::Unknown;
            break;
    }
    switch (header.enumeratedColorSpace) {
        case 16:
            info.colorSpace = FX_JPXColorSpace::sRGB;
            break;
        case 17:
            info.colorSpace = FX_JPXColorSpace::Gray;
            break;
        case 18:
            info.colorSpace = FX_JPXColorSpace::sYCC;
            break;
        case 12:
            info.colorSpace = FX_JPXColorSpace::CMYK;
            break;
        // Covers -1, the value when no number was read, as well as numbers not listed here; both
        // keep the library's answer.
        default:
            break;
    }
    if (!header.icc.empty()) {
        info.iccProfile = header.icc;
        info.colorSpace = FX_JPXColorSpace::ICC;
    } else if (image->icc_profile_buf && image->icc_profile_len > 0) {
        info.iccProfile.assign(image->icc_profile_buf, image->icc_profile_buf + image->icc_profile_len);
        info.colorSpace = FX_JPXColorSpace::ICC;
    }

    // Which channel, if any, is alpha: the channel definition says so; without one, an extra
    // channel after the colour channels (gray + 1, RGB + 1) is taken as alpha.
    const bool indexed = header.entries > 0 && numcomps == 1;
    int alpha = -1;
    if (header.hasCdef) {
        // A channel number beyond the components present is dropped, since no sample could ever
        // match it.
        alpha = header.alphaChannel < int(numcomps) ? header.alphaChannel : -1;
    } else if (!indexed && (numcomps == 2 || (numcomps == 4 && info.colorSpace == FX_JPXColorSpace::sRGB))) {
        alpha = int(numcomps) - 1;
    }
    const int colorComps = int(numcomps) - (alpha >= 0 ? 1 : 0);
    int maxPrec = 0;
    for (uint32_t c = 0; c < numcomps; ++c) {
        // Alpha is left out because it is always stored in 8 bits; a deep alpha channel must not
        // force the colour samples to 16.
        if (int(c) != alpha)
            maxPrec = std::max(maxPrec, int(image->comps[c].prec));
    }
    const int outBits = indexed ? (maxPrec > 8 ? 16 : 8) : (maxPrec > 8 ? 16 : 8);
    const size_t bytesPer = outBits / 8;
    // The real output size, now with the sample width: the 1000 x 1000 example at 12 bits takes
    // two bytes a sample, so 6,000,000.
    const size_t total = size_t(pixels) * size_t(colorComps) * bytesPer;
    if (total > outputLimit) {
        r.status = FX_DecodeStatus::LimitExceeded;
        r.message = "output limit reached";
        return r;
    }
    info.components = colorComps;
    info.bitsPerComponent = outBits;
    FX_ReserveLarge(r.data, total);
    // Zero-fills the buffer, which is what rows from decodedHeight down rely on, as the loop below
    // does not visit them. The alpha plane gets its zeros the same way.
    r.data.resize(total);
    if (alpha >= 0) {
        info.hasAlpha = true;
        r.alpha.resize(size_t(pixels));
    }
    if (indexed) {
        info.palette = header.palette;
        info.paletteEntries = header.entries;
        info.paletteComponents = header.columns;
    }
    // Other sYCC layouts, such as 16-bit samples, go out unconverted and keep their sYCC label.
    const bool ycc = info.colorSpace == FX_JPXColorSpace::sYCC && colorComps == 3 && outBits == 8;
    for (uint32_t y = 0; y < decodedHeight; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t pixel = size_t(y) * width + x;
            int outIndex = 0;
            uint32_t samples[kMaxComponents];
            for (uint32_t c = 0; c < numcomps; ++c) {
                const opj_image_comp_t& comp = image->comps[c];
                // Position in the component's own (possibly subsampled) grid.
                uint32_t cx = (x + image->x0) / comp.dx;
                // Grid position divided by the subsampling step, then made relative to the
                // component's own origin. With dx 2 and both origins 0, x = 4 and x = 5 both read
                // column 2; the clamps repeat the last sample where a component falls short of the
                // edge.
                uint32_t cy = (y + image->y0) / comp.dy;
                cx = cx >= comp.x0 ? cx - comp.x0 : 0;
                cy = cy >= comp.y0 ? cy - comp.y0 : 0;
                cx = std::min(cx, comp.w - 1);
                cy = std::min(cy, comp.h - 1);
                const int32_t v = comp.data[size_t(cy) * comp.w + cx];
                // Alpha goes to its own plane without advancing outIndex, so the colour samples
                // stay packed wherever alpha sits: with alpha in channel 0 of four, channels 1 to
                // 3 land in samples 0 to 2.
                if (int(c) == alpha) {
                    r.alpha[pixel] = uint8_t(Scaled(v, comp, 8, false));
                    continue;
                }
                samples[outIndex++] = Scaled(v, comp, outBits, indexed);
            }
            if (ycc) {
                // sYCC to sRGB (the chroma samples are centred on 128).
                const double Y = samples[0], Cb = double(samples[1]) - 128.0, Cr = double(samples[2]) - 128.0;
                // Clamped and rounded below because the sums can leave 0..255: Y = 128 with Cr =
                // 100 gives a red of 268.2, stored as 255.
                const double rgb[3] = {Y + 1.402 * Cr, Y - 0.344136 * Cb - 0.714136 * Cr, Y + 1.772 * Cb};
                for (int k = 0; k < 3; ++k)
                    samples[k] = uint32_t(std::min(255.0, std::max(0.0, rgb[k] + 0.5)));
            }
            uint8_t* dst = r.data.data() + pixel * size_t(colorComps) * bytesPer;
            for (int k = 0; k < colorComps; ++k) {
                if (bytesPer == 1) {
                    dst[k] = uint8_t(samples[k]);
                } else {
                    // 16-bit samples are written high byte first.
                    dst[2 * k] = uint8_t(samples[k] >> 8);
                    dst[2 * k + 1] = uint8_t(samples[k]);
                }
            }
        }
    }
    // Relabelled only after the loop, since the pixels are RGB by now and a caller acting on sYCC
    // would convert them twice.
    if (ycc)
        info.colorSpace = FX_JPXColorSpace::sRGB;
    r.status = ended ? FX_DecodeStatus::Ok : FX_DecodeStatus::Truncated;
    if (!ended)
        r.message = "JPEG 2000 data cut short";
    return r;
}
