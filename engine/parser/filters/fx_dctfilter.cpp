// DCTDecode through libjpeg(-turbo). Errors come back through longjmp from our error manager,
// never through libjpeg's default handler (which would end the process).

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "engine/parser/filters/fx_filter_output.h"
#include "engine/parser/filters/fx_jpeglib.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

void OnError(j_common_ptr cinfo) {
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->base.format_message(cinfo, err->message);
    longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    // Level -1 is a warning (for example premature end of data); trace messages are ignored.
    if (level < 0)
        reinterpret_cast<ErrorManager*>(cinfo->err)->warnings++;
}

void OnOutput(j_common_ptr) {}

// Largest dimension libjpeg can produce.
constexpr unsigned kMaxDctDimension = 65500;

// Decoding state kept outside the setjmp frame so a longjmp never skips a destructor.
struct DctState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    bool created = false;
    ~DctState() {
        if (created)
            FX_Jpeg()->jpeg_destroy_decompress(&cinfo);
    }
};

// Some writers put the quantisation and Huffman tables in a block of their own that starts with
// its own SOI (and sometimes ends with an EOI) ahead of the image's SOI: "SOI tables SOI frame"
// is what several TIFF-to-PDF converters write for JPEG-compressed TIFF strips. libjpeg refuses
// a second SOI, so such a stream would decode to nothing. Returns the stream with the inner
// SOI (and the EOI just before it) taken out, or an empty vector when the stream has none.
std::vector<uint8_t> JoinTablesBlock(FX_ByteSpan in) {
    const uint8_t* d = in.data;
    const size_t n = in.size;
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return {};
    size_t pos = 2;
    while (pos + 1 < n) {
        if (d[pos] != 0xFF)
            return {};
        while (pos + 1 < n && d[pos + 1] == 0xFF)  // fill bytes
            ++pos;
        if (pos + 1 >= n)
            return {};
        const uint8_t marker = d[pos + 1];
        if (marker == 0xD8 || (marker == 0xD9 && pos + 3 < n && d[pos + 2] == 0xFF && d[pos + 3] == 0xD8)) {
            const size_t cut = marker == 0xD8 ? 2 : 4;
            std::vector<uint8_t> out(d, d + pos);
            out.insert(out.end(), d + pos + cut, d + n);
            return out;
        }
        // The frame or the scan starts: the tables (if any) belong to the image itself.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame || marker == 0xDA || marker == 0xD9)
            return {};
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 3 >= n)
            return {};
        pos += 2 + ((size_t(d[pos + 2]) << 8) | d[pos + 3]);
    }
    return {};
}

// The same writers join the JPEG strips of one image with "EOI SOI RSTn" where only the restart
// marker belongs, so a decoder stops at the end of the first strip. Returns the stream with each
// such EOI SOI pair taken out, or an empty vector when there is none. (In entropy-coded data an
// 0xFF byte is always followed by a stuffed zero or a marker, so the pattern cannot be data.)
std::vector<uint8_t> JoinStrips(FX_ByteSpan in) {
    const uint8_t* d = in.data;
    const size_t n = in.size;
    auto joint = [d, n](size_t i) {
        return i + 5 < n && d[i] == 0xFF && d[i + 1] == 0xD9 && d[i + 2] == 0xFF && d[i + 3] == 0xD8 &&
               d[i + 4] == 0xFF && d[i + 5] >= 0xD0 && d[i + 5] <= 0xD7;
    };
    size_t first = 0;
    while (first < n && !joint(first))
        ++first;
    if (first >= n)
        return {};
    std::vector<uint8_t> out(d, d + first);
    out.reserve(n);
    for (size_t i = first; i < n;) {
        if (joint(i)) {
            i += 4;
            continue;
        }
        out.push_back(d[i++]);
    }
    return out;
}

bool RunDecode(DctState& s,
               FX_ByteSpan in,
               const FX_DecodeParams& params,
               size_t outputLimit,
               FX_DecodeResult& r,
               size_t& rowsDone) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    const FX_JpegApi* jpeg = FX_Jpeg();
    if (setjmp(s.err.jump))
        return false;
    jpeg->jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
    s.created = true;
    jpeg->jpeg_mem_src(&cinfo, in.data, static_cast<unsigned long>(in.size));
    if (jpeg->jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        strcpy(s.err.message, "no JPEG image");
        return false;
    }
    const int comps = cinfo.num_components;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > kMaxDctDimension ||
        cinfo.image_height > kMaxDctDimension || (comps != 1 && comps != 3 && comps != 4)) {
        strcpy(s.err.message, "unsupported JPEG size or component count");
        return false;
    }
    r.image.adobeMarker = cinfo.saw_Adobe_marker;
    r.image.adobeTransform = cinfo.saw_Adobe_marker ? cinfo.Adobe_transform : -1;
    // The Adobe marker decides the transform; without it the ColorTransform parameter does,
    // and when that is absent libjpeg's default (YCbCr for 3 components, CMYK for 4) holds.
    if (!cinfo.saw_Adobe_marker && params.ColorTransform >= 0) {
        if (comps == 3)
            cinfo.jpeg_color_space = params.ColorTransform ? JCS_YCbCr : JCS_RGB;
        else if (comps == 4)
            cinfo.jpeg_color_space = params.ColorTransform ? JCS_YCCK : JCS_CMYK;
    }
    cinfo.out_color_space = comps == 1 ? JCS_GRAYSCALE : comps == 3 ? JCS_RGB : JCS_CMYK;
    r.image.colorTransformed = (comps == 3 && cinfo.jpeg_color_space == JCS_YCbCr) ||
                               (comps == 4 && cinfo.jpeg_color_space == JCS_YCCK);
    r.image.invertedCMYK = comps == 4 && cinfo.saw_Adobe_marker;
    // libjpeg scales in the DCT itself: 1/2, 1/4 or 1/8 of the size costs a fraction of the work.
    const int reduce = std::min(std::max(params.ReduceLevel, 0), 3);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1u << reduce;
    jpeg->jpeg_calc_output_dimensions(&cinfo);
    r.image.width = int(cinfo.output_width);
    r.image.height = int(cinfo.output_height);
    r.image.components = comps;
    r.image.bitsPerComponent = 8;
    const size_t rowBytes = size_t(cinfo.output_width) * size_t(comps);
    const size_t total = rowBytes * cinfo.output_height;
    if (total > outputLimit) {
        strcpy(s.err.message, "output limit reached");
        r.status = FX_DecodeStatus::LimitExceeded;
        return false;
    }
    FX_ReserveLarge(r.data, total);
    r.data.assign(total, 0);
    const JDIMENSION expectedWidth = cinfo.output_width, expectedHeight = cinfo.output_height;
    jpeg->jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != comps || cinfo.output_width != expectedWidth ||
        cinfo.output_height != expectedHeight) {
        strcpy(s.err.message, "unexpected JPEG output format");
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = r.data.data() + size_t(cinfo.output_scanline) * rowBytes;
        if (jpeg->jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        rowsDone = cinfo.output_scanline;
    }
    jpeg->jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

FX_DecodeResult FX_DCTDecode(FX_ByteSpan in, const FX_DecodeParams& params, size_t outputLimit) {
    FX_DecodeResult r;
    if (in.size == 0)
        return fx_filters::Fail("empty JPEG data");
    if (!FX_Jpeg())
        return fx_filters::Fail("JPEG decoder unavailable");
    const std::vector<uint8_t> joined = JoinTablesBlock(in);
    if (!joined.empty())
        in = FX_ByteSpan(joined.data(), joined.size());
    const std::vector<uint8_t> strips = JoinStrips(in);
    if (!strips.empty())
        in = FX_ByteSpan(strips.data(), strips.size());
    DctState s;
    s.cinfo.err = FX_Jpeg()->jpeg_std_error(&s.err.base);
    s.err.base.error_exit = OnError;
    s.err.base.emit_message = OnMessage;
    s.err.base.output_message = OnOutput;
    s.err.message[0] = 0;
    s.err.warnings = 0;
    size_t rowsDone = 0;
    const bool ok = RunDecode(s, in, params, outputLimit, r, rowsDone);
    if (ok) {
        r.status = s.err.warnings ? FX_DecodeStatus::Truncated : FX_DecodeStatus::Ok;
        if (s.err.warnings)
            r.message = "JPEG data damaged or cut short";
        return r;
    }
    if (r.status == FX_DecodeStatus::LimitExceeded) {
        r.data.clear();
        r.message = "output limit reached";
        return r;
    }
    r.message = s.err.message[0] ? s.err.message : "corrupt JPEG data";
    if (rowsDone > 0 && !r.data.empty()) {
        // Rows decoded before the fault are kept; the rest stays zero.
        r.status = FX_DecodeStatus::Truncated;
    } else {
        r.status = FX_DecodeStatus::Failed;
        r.data.clear();
    }
    return r;
}
