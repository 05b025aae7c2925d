// In-memory JPEG compression of packed RGB rows.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "engine_ext/stream/pdfbytestream.h"

namespace {

// `base` must stay the first member: libjpeg hands back a pointer to it, which OnError casts to
// the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg expects its error exit not to return, so control jumps to the setjmp in
// EncodeJpegToMemory.
void OnError(j_common_ptr info) {
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void Silence(j_common_ptr, int) {}

// A destination that starts with room for the raw pixels and doubles while the data grow.
struct GrowingDestination {
    // First for the same reason: cinfo->dest is cast back to this struct.
    jpeg_destination_mgr base;
    QByteArray data;
};

// Nothing to do, as the buffer is set up before compression starts.
void InitDestination(j_compress_ptr) {}

// Called when the buffer is full: 300 bytes become 600, and writing goes on at byte 300 with 300
// free. The pointer is computed anew because resizing can move the data.
boolean EmptyBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
    const int used = dest->data.size();
    // Up to this size the doubled length, at most 1 << 30, fits an int.
    if (used > (1 << 29))
        return FALSE;  // OnError would follow; the caller gets an empty result
    dest->data.resize(used * 2);
    dest->base.next_output_byte = reinterpret_cast<JOCTET*>(dest->data.data()) + used;
    dest->base.free_in_buffer = size_t(dest->data.size() - used);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
    // Cuts off the unused end: 600 bytes with 250 free leave 350.
    dest->data.resize(dest->data.size() - int(dest->base.free_in_buffer));
}

}  // namespace

QByteArray EncodeJpegToMemory(const unsigned char* pixels, int width, int height, int quality) {
    // The pixel limit also keeps the int product below in range: 3 * 2^28 is 805306368.
    if (!pixels || width <= 0 || height <= 0 || qint64(width) * height > (qint64(1) << 28))
        return QByteArray();
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    GrowingDestination dest{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = Silence;
    // Set before the compressor is created, so errors from that call land here too.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return QByteArray();
    }
    jpeg_create_compress(&cinfo);
    dest.data.resize(std::max(1, width * height * 3));
    dest.base.next_output_byte = reinterpret_cast<JOCTET*>(dest.data.data());
    dest.base.free_in_buffer = size_t(dest.data.size());
    dest.base.init_destination = InitDestination;
    dest.base.empty_output_buffer = EmptyBuffer;
    dest.base.term_destination = TermDestination;
    cinfo.dest = &dest.base;
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input color space, and comes before the two settings below because it would
    // overwrite them.
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return dest.data;
}
