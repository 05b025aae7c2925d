// Writing images: bitmaps to image XObjects (Flate, JPEG or uncompressed, with soft masks),
// JPEG files embedded as they are, and 1-bit bitmaps as CCITT Group 4.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libs/jbig2/jbig2encoder.h"
#include "engine/page/cpdf_image.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/filters/fx_filters.h"
#include "engine/parser/filters/fx_jpeglib.h"

namespace {

// base has to stay the first member: libjpeg only keeps a pointer to base, and JpegErrorExit casts
// that pointer back to the whole struct to reach jump.
struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg expects error_exit not to return. The jump lands in EncodeJpeg's setjmp with the value
// 1, which turns a library error into a false result.
void JpegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Takes the place of libjpeg's emit_message, so that warnings and trace messages print nothing.
void JpegSilence(j_common_ptr, int) {}

// Interleaved 8-bit samples (1 or 3 per pixel) to a baseline JPEG.
bool EncodeJpeg(const std::vector<uint8_t>& samples,
                int width,
                int height,
                int components,
                int quality,
                std::vector<uint8_t>& out) {
    // The library is reached through a table of function pointers. Without it the encoder returns
    // false, and SetImage then falls back to Flate.
    const FX_JpegApi* jpeg = FX_Jpeg();
    if (!jpeg)
        return false;
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = jpeg->jpeg_std_error(&err.base);
    err.base.error_exit = JpegErrorExit;
    err.base.emit_message = JpegSilence;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The direct call returns 0 and goes on; an error in a library call below comes back here with
    // 1. The setjmp must therefore stand before the first call that can fail.
    if (setjmp(err.jump)) {
        jpeg->jpeg_destroy_compress(&cinfo);
        free(buffer);
        return false;
    }
    // cinfo.err is set before this call because creation can already report an error, for instance
    // when the library's version or struct size differs from the values passed here.
    jpeg->jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
    jpeg->jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    // Must be set before jpeg_set_defaults, which derives the file's colour space and component
    // setup from it.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg->jpeg_set_defaults(&cinfo);
    // Quality is clamped to 1 to 100, so 0 becomes 1 and 150 becomes 100. TRUE keeps the
    // quantisation tables within the baseline range.
    jpeg->jpeg_set_quality(&cinfo, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
    jpeg->jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library advances next_scanline itself, so it serves as the row index. Rows are
        // packed without padding: with width 100 and 3 components, row 2 starts at byte 600.
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * width * components);
        jpeg->jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing flushes the last bytes and settles buffer and size, so the copy into out has to
    // come after it. The memory destination allocates with malloc, hence free.
    jpeg->jpeg_finish_compress(&cinfo);
    out.assign(buffer, buffer + size);
    jpeg->jpeg_destroy_compress(&cinfo);
    free(buffer);
    return true;
}

// Holds the entries that images and soft masks have in common. Callers add the colour space or
// ImageMask, the filter and Length.
std::unique_ptr<CPDF_Dictionary> ImageDict(int width, int height, int bpc) {
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Image");
    dict->SetAtInteger("Width", width);
    dict->SetAtInteger("Height", height);
    dict->SetAtInteger("BitsPerComponent", bpc);
    return dict;
}

// 8-bit mask samples of a mask bitmap (1- or 8-bit) or of a bitmap's alpha channel.
std::vector<uint8_t> MaskSamples(const CFX_DIBitmap& bitmap) {
    std::vector<uint8_t> out(size_t(bitmap.GetWidth()) * bitmap.GetHeight());
    // GetPixel gives ARGB with the coverage in the top byte. The result has one byte per pixel and
    // no row padding, as an 8-bit soft mask needs.
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            out[size_t(y) * bitmap.GetWidth() + x] = static_cast<uint8_t>(bitmap.GetPixel(x, y) >> 24);
    return out;
}

}  // namespace

// Returns a stream that the document owns. An existing stream that is not inline is reused, so
// references to its object number keep working; an inline or absent one is replaced by a new
// indirect object, which needs a document.
CPDF_Stream* CPDF_Image::PrepareStream() {
    if (!m_pStream || m_bInline) {
        if (!m_pDocument)
            return nullptr;
        auto stream = std::make_unique<CPDF_Stream>(nullptr, 0, std::make_unique<CPDF_Dictionary>());
        // The plain pointer is taken before ownership moves to the document, since stream is empty
        // after the move.
        CPDF_Stream* raw = stream.get();
        m_pDocument->AddIndirectObject(std::move(stream));
        m_pStream = raw;
        m_pOwnedStream.reset();
        m_bInline = false;
    }
    return m_pStream;
}

// Works in stages: pixels become samples and a dictionary according to the bitmap's format, alpha
// is collected, a filter is chosen, the soft mask is added as its own object, and the stream is
// filled last. The fileWrite argument is ignored.
bool CPDF_Image::SetImage(const CFX_DIBitmap* bitmap,
                          int flags,
                          void*,
                          const CFX_DIBitmap* mask,
                          const CPDF_ImageSetParam* param) {
    if (!bitmap || !bitmap->GetBuffer())
        return false;
    CPDF_ImageSetParam defaults;
    if (!param)
        param = &defaults;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    std::unique_ptr<CPDF_Dictionary> dict;
    std::vector<uint8_t> data;
    bool maskBitmap = false;
    // Also steers compression further down: 3 is RGB, 1 is grey, and 0 marks 1-bit data, which
    // goes to JBIG2 instead of JPEG.
    int components = 3;
    if (bitmap->GetFormat() == FXDIB_1bppMask || bitmap->GetFormat() == FXDIB_1bppRgb) {
        // 1-bit: masks keep their bits (1 paints, hence Decode [1 0]); others are grey.
        maskBitmap = bitmap->GetFormat() == FXDIB_1bppMask;
        dict = ImageDict(w, h, 1);
        // Rows are padded to whole bytes with the leftmost pixel in the highest bit. A width of 10
        // takes 2 bytes, and pixel 9 is bit 0x40 of the second byte.
        int pitch = (w + 7) / 8;
        data.assign(size_t(pitch) * h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t argb = bitmap->GetPixel(x, y);
                // A mask pixel counts by its alpha. For other bitmaps the red byte stands for the
                // grey level, and 128 or more becomes 1, which is white in DeviceGray.
                bool on = maskBitmap ? (argb >> 24) != 0 : ((argb >> 16) & 0xFF) >= 128;
                if (on)
                    data[size_t(y) * pitch + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        if (maskBitmap) {
            dict->SetAtBoolean("ImageMask", true);
            auto decode = std::make_unique<CPDF_Array>();
            decode->AddInteger(1);
            decode->AddInteger(0);
            dict->SetAt("Decode", std::move(decode));
        } else {
            dict->SetAtName("ColorSpace", "DeviceGray");
        }
        components = 0;
    } else if (bitmap->GetFormat() == FXDIB_8bppMask ||
               (bitmap->GetFormat() == FXDIB_8bppRgb && bitmap->GetPalette().empty())) {
        // An 8-bit mask used as content is an 8-bit grey image.
        dict = ImageDict(w, h, 8);
        dict->SetAtName("ColorSpace", "DeviceGray");
        components = 1;
        data.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t argb = bitmap->GetPixel(x, y);
                // A mask carries its value in the alpha byte, while a grey pixel has the same
                // value in each colour byte, so the lowest one is enough.
                data[size_t(y) * w + x] = bitmap->IsAlphaMask() ? static_cast<uint8_t>(argb >> 24)
                                                                : static_cast<uint8_t>(argb & 0xFF);
            }
    } else {
        // 8-bit bitmaps with a palette also end up here. They are written as the colours that
        // GetPixel returns, three bytes per pixel, and not as an Indexed image.
        dict = ImageDict(w, h, 8);
        dict->SetAtName("ColorSpace", "DeviceRGB");
        data.resize(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t argb = bitmap->GetPixel(x, y);
                // Samples are stored in the order R, G, B. With a width of 4, the pixel at x 1, y
                // 2 starts at byte (2 * 4 + 1) * 3 = 27.
                uint8_t* p = &data[(size_t(y) * w + x) * 3];
                p[0] = (argb >> 16) & 0xFF;
                p[1] = (argb >> 8) & 0xFF;
                p[2] = argb & 0xFF;
            }
    }

    // Soft mask from a given mask, or from the alpha channel when it is not fully opaque.
    std::vector<uint8_t> alpha;
    // A given mask counts only when its size equals the bitmap's, because the soft mask is written
    // with w and h. Otherwise the bitmap's own alpha is used. A given mask is kept even when it is
    // fully opaque.
    if (mask && mask->GetBuffer() && mask->GetWidth() == w && mask->GetHeight() == h) {
        alpha = MaskSamples(*mask);
    } else if (bitmap->HasAlpha()) {
        alpha = MaskSamples(*bitmap);
        // A soft mask of nothing but 255 would change nothing on the page. Clearing alpha means
        // that no SMask is written below.
        bool opaque = true;
        for (uint8_t a : alpha)
            opaque = opaque && a == 255;
        if (opaque)
            alpha.clear();
    }

    // Fetched only after the bitmap has been accepted and converted, so a refused bitmap leaves
    // the image as it was.
    CPDF_Stream* stream = PrepareStream();
    if (!stream)
        return false;
    // Lossy wins when both compression flags are set (flags 3 gives JPEG for grey or RGB). Raw
    // needs PDF_IMAGE_NO_COMPRESS without either of them, and flags 0 means Flate.
    bool lossy = (flags & PDF_IMAGE_LOSSY_COMPRESS) && components > 0;
    bool raw = (flags & PDF_IMAGE_NO_COMPRESS) != 0 &&
               !(flags & (PDF_IMAGE_LOSSY_COMPRESS | PDF_IMAGE_LOSSLESS_COMPRESS));
    std::vector<uint8_t> encoded;
    // 1-bit images written with the lossy flag go to JBIG2 (coded losslessly). The filter hands
    // out 0 for the coded 1, so grey samples (1 = white here) are inverted and a mask's
    // samples (1 = paint) lose their Decode array.
    const bool jbig2 = (flags & PDF_IMAGE_LOSSY_COMPRESS) && components == 0;
    if (jbig2) {
        const size_t pitch = size_t(w + 7) / 8;
        // A copy, since data must stay unchanged for the Flate fallback.
        std::vector<uint8_t> rows = data;
        if (!maskBitmap)
            for (uint8_t& b : rows)
                b = uint8_t(~b);
        encoded = Jbig2Encoder::EncodeGenericEmbedded(rows.data(), w, h, pitch);
    }
    // An empty JBIG2 result or a failed JPEG falls through to Flate: both are tried only with the
    // lossy flag, and that flag rules out raw.
    if (jbig2 && !encoded.empty()) {
        dict->SetAtName("Filter", "JBIG2Decode");
        // Removed only once JBIG2 has succeeded, because a mask that falls back to Flate still
        // needs its Decode array.
        dict->RemoveAt("Decode");
    } else if (lossy && EncodeJpeg(data, w, h, components, param->m_Quality, encoded)) {
        dict->SetAtName("Filter", "DCTDecode");
    } else if (!raw) {
        encoded = FX_FlateEncode(FX_ByteSpan(data));
        dict->SetAtName("Filter", "FlateDecode");
    } else {
        encoded = std::move(data);
    }
    // PDF streams must be indirect objects, so the soft mask can only be added through a document.
    // It stays lossless even when the colours are stored as JPEG.
    if (!alpha.empty() && m_pDocument) {
        auto smaskDict = ImageDict(w, h, 8);
        smaskDict->SetAtName("ColorSpace", "DeviceGray");
        std::vector<uint8_t> smaskData;
        if (raw) {
            smaskData = std::move(alpha);
        } else {
            smaskData = FX_FlateEncode(FX_ByteSpan(alpha));
            smaskDict->SetAtName("Filter", "FlateDecode");
        }
        // The size is read here because the next line moves smaskData away.
        smaskDict->SetAtInteger("Length", static_cast<int>(smaskData.size()));
        auto smask = std::make_unique<CPDF_Stream>(std::move(smaskData), std::move(smaskDict));
        FX_DWORD objnum = m_pDocument->AddIndirectObject(std::move(smask));
        dict->SetAtReference("SMask", m_pDocument, objnum);
    }
    dict->SetAtInteger("Length", static_cast<int>(encoded.size()));
    // Comes last, as it hands over the finished dictionary. ReadGeometry follows it so that the
    // members are refreshed from the new contents.
    stream->InitStream(encoded.data(), encoded.size(), std::move(dict));
    ReadGeometry();
    return true;
}

// Reads only the headers to fill in the dictionary; the pixels are not decoded. The first two
// bytes must be the start-of-image marker FF D8.
bool CPDF_Image::SetJpegImage(const uint8_t* data, size_t size) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    // Walk the markers to the frame header.
    int width = 0, height = 0, components = 0, precision = 0;
    bool adobe = false;
    size_t pos = 2;
    // Each step needs four bytes: the marker's two and the segment length's two.
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        uint8_t marker = data[pos + 1];
        // A marker may be preceded by any number of FF fill bytes. Moving one byte at a time lets
        // the last FF pair with the marker code.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // End of image or start of scan: a frame header would have come before either, so width
        // stays 0 and the file is refused below.
        if (marker == 0xD9 || marker == 0xDA)
            break;
        // The length is big-endian and counts its own two bytes but not the marker's. For 00 11 it
        // is 17, so the next marker is at pos + 19. A segment that runs past the data ends the
        // walk.
        size_t length = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            break;
        // An APP14 segment. Seven bytes are the two of the length plus the five compared, so
        // memcmp stays inside the segment.
        if (marker == 0xEE && length >= 7 && memcmp(data + pos + 4, "Adobe", 5) == 0)
            adobe = true;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions).
        bool sof = (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Eight bytes cover the length, precision, height, width and component count, so the reads
        // up to pos + 9 stay within the checked segment. Height comes before width in the file.
        if (sof && length >= 8) {
            precision = data[pos + 4];
            height = (data[pos + 5] << 8) | data[pos + 6];
            width = (data[pos + 7] << 8) | data[pos + 8];
            components = data[pos + 9];
            break;
        }
        pos += 2 + length;
    }
    // Also catches a walk that found no frame header, as all values are then still 0. Returning
    // before PrepareStream leaves the image unchanged.
    if (width <= 0 || height <= 0 || (components != 1 && components != 3 && components != 4) ||
        precision != 8)
        return false;
    CPDF_Stream* stream = PrepareStream();
    if (!stream)
        return false;
    auto dict = ImageDict(width, height, 8);
    dict->SetAtName("ColorSpace", components == 1   ? "DeviceGray"
                                  : components == 3 ? "DeviceRGB"
                                                    : "DeviceCMYK");
    if (components == 4 && adobe) {
        // Adobe CMYK JPEGs store inverted samples.
        auto decode = std::make_unique<CPDF_Array>();
        for (int i = 0; i < 4; ++i) {
            decode->AddInteger(1);
            decode->AddInteger(0);
        }
        dict->SetAt("Decode", std::move(decode));
    }
    dict->SetAtName("Filter", "DCTDecode");
    dict->SetAtInteger("Length", static_cast<int>(size));
    stream->InitStream(data, size, std::move(dict));
    ReadGeometry();
    return true;
}

// Accepts 1-bit bitmaps only. The pixels are packed and encoded before the stream is touched.
bool CPDF_Image::SetCCITTG4Image(const CFX_DIBitmap* bitmap) {
    if (!bitmap || !bitmap->GetBuffer() || bitmap->GetBPP() != 1)
        return false;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const bool isMask = bitmap->IsAlphaMask();
    // Rows with 1 = black (or paint); Decode [1 0] turns 1 into black / painted.
    int pitch = (w + 7) / 8;
    std::vector<uint8_t> rows(size_t(pitch) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t argb = bitmap->GetPixel(x, y);
            // The reverse of SetImage's grey rule: here dark pixels, below 128, set the bit.
            bool on = isMask ? (argb >> 24) != 0 : ((argb >> 16) & 0xFF) < 128;
            if (on)
                rows[size_t(y) * pitch + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    std::vector<uint8_t> encoded = FX_CCITTG4Encode(FX_ByteSpan(rows), w, h, false);
    CPDF_Stream* stream = PrepareStream();
    if (!stream)
        return false;
    auto dict = ImageDict(w, h, 1);
    dict->SetAtName("Filter", "CCITTFaxDecode");
    // An image mask must not carry a colour space.
    if (isMask)
        dict->SetAtBoolean("ImageMask", true);
    else
        dict->SetAtName("ColorSpace", "DeviceGray");
    auto decode = std::make_unique<CPDF_Array>();
    decode->AddInteger(1);
    decode->AddInteger(0);
    dict->SetAt("Decode", std::move(decode));
    auto parms = std::make_unique<CPDF_Dictionary>();
    // A negative K selects Group 4. Columns has to be given because its default is 1728, which
    // would break the rows of any other width. With EndOfBlock false the decoder does not expect
    // an end-of-block pattern.
    parms->SetAtInteger("K", -1);
    parms->SetAtInteger("Columns", w);
    parms->SetAtBoolean("EndOfBlock", false);
    dict->SetAt("DecodeParms", std::move(parms));
    dict->SetAtInteger("Length", static_cast<int>(encoded.size()));
    stream->InitStream(encoded.data(), encoded.size(), std::move(dict));
    ReadGeometry();
    return true;
}
