// JBIG2Decode: the embedded (PDF) organisation, with the optional JBIG2Globals segments.
//
// JBIG2 marks black with 1. A PDF image with this filter is 1-bit DeviceGray (or an image
// mask) in which 0 is black, so the page is inverted on the way out: 0 = black, 1 = white,
// exactly what the image layer expects of any 1-bit DeviceGray sample.

#include <algorithm>

#include "engine/parser/filters/fx_filter_output.h"
#include "engine/parser/filters/jbig2/jbig2_decoder.h"

FX_DecodeResult FX_JBIG2Decode(FX_ByteSpan in, const FX_DecodeParams& params, size_t outputLimit) {
    jbig2::Decoder decoder;
    bool damaged = false;
    if (!params.JBIG2Globals.empty() &&
        !decoder.AddGlobals(params.JBIG2Globals.data(), params.JBIG2Globals.size()))
        damaged = true;
    // Bound the page before it is allocated: its packed rows must fit the output limit, and its
    // area must fit what its data can describe. Any real page passes the second bound with room
    // (a 600-dpi letter page fits the base alone; larger ones come with far more data than the
    // share per byte); a header that asks for hundreds of megapixels from a few hundred bytes
    // is refused before it costs their memory.
    constexpr uint64_t kBasePixels = uint64_t(1) << 25;
    constexpr uint64_t kPixelsPerByte = uint64_t(1) << 15;
    uint64_t maxPixels = outputLimit >= (SIZE_MAX >> 4) ? UINT64_MAX : uint64_t(outputLimit) * 8;
    maxPixels = std::min(maxPixels, kBasePixels + kPixelsPerByte * (in.size + params.JBIG2Globals.size()));
    if (!decoder.DecodePage(in.data, in.size, maxPixels))
        damaged = true;
    if (decoder.PageTooLarge()) {
        FX_DecodeResult r =
            fx_filters::MakeResult(FX_DecodeStatus::LimitExceeded, {}, "output limit reached");
        return r;
    }
    if (!decoder.HasPage())
        return fx_filters::Fail(decoder.Error().empty() ? "no JBIG2 page" : decoder.Error().c_str());
    const jbig2::Bitmap& page = decoder.Page();
    const size_t rowBytes = (size_t(page.Width()) + 7) / 8;
    if (rowBytes * size_t(page.Height()) > outputLimit)
        return fx_filters::MakeResult(FX_DecodeStatus::LimitExceeded, {}, "output limit reached");
    FX_DecodeResult r;
    r.data.assign(rowBytes * size_t(page.Height()), 0);
    const int wholeBytes = page.Width() / 8, rest = page.Width() % 8;
    for (int y = 0; y < page.Height(); ++y) {
        const uint8_t* src = page.Row(y);
        uint8_t* dst = r.data.data() + size_t(y) * rowBytes;
        for (int i = 0; i < wholeBytes; ++i, src += 8) {
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k)
                byte = (byte << 1) | (src[k] ? 0u : 1u);
            dst[i] = uint8_t(byte);
        }
        if (rest) {
            unsigned byte = 0;
            for (int k = 0; k < rest; ++k)
                byte = (byte << 1) | (src[k] ? 0u : 1u);
            dst[wholeBytes] = uint8_t(byte << (8 - rest));
        }
    }
    r.image.width = page.Width();
    r.image.height = page.Height();
    r.image.components = 1;
    r.image.bitsPerComponent = 1;
    r.status = damaged ? FX_DecodeStatus::Truncated : FX_DecodeStatus::Ok;
    r.message = decoder.Error();
    return r;
}
