#include "engine/page/cpdf_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/page/cpdf_colorspace.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/filters/fx_filters.h"

namespace {

constexpr size_t kMaxImageBytes = size_t(1) << 30;

struct DecodedSamples {
    std::vector<uint8_t> data;
    int width = 0;
    int height = 0;
    int components = 0;
    int bpc = 0;
    std::vector<uint8_t> alpha;  // JPX alpha channel, one byte per pixel
    std::vector<uint8_t> iccProfile;
    std::vector<uint8_t> palette;
    int paletteComponents = 0;
    int paletteEntries = 0;
    int jpxColorSpace = 0;  // FX_JPXColorSpace
};

// Decodes the stream's filters, including the image filter, and says what came out.
bool DecodeImageData(const CPDF_Stream* stream, DecodedSamples& out, int reduceLevel = 0) {
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream, false, kMaxImageBytes, true);
    const CFX_ByteString& decoder = acc.GetImageDecoder();
    if (decoder.IsEmpty()) {
        out.data = acc.DetachData();
        return true;
    }
    FX_FilterType type = FX_FilterFromName(decoder.str());
    FX_DecodeParams params = acc.GetImageParams();
    params.ReduceLevel = reduceLevel;
    FX_DecodeResult r = FX_DecodeFilter(type, FX_ByteSpan{acc.GetData(), acc.GetSize()}, params, kMaxImageBytes);
    if (!r.hasOutput())
        return false;
    out.data = std::move(r.data);
    if (r.image.width > 0 && r.image.height > 0) {
        out.width = r.image.width;
        out.height = r.image.height;
        out.components = r.image.components;
        out.bpc = r.image.bitsPerComponent;
    }
    out.alpha = std::move(r.alpha);
    out.iccProfile = std::move(r.image.iccProfile);
    out.palette = std::move(r.image.palette);
    out.paletteComponents = r.image.paletteComponents;
    out.paletteEntries = r.image.paletteEntries;
    out.jpxColorSpace = static_cast<int>(r.image.colorSpace);
    return true;
}

// Reads component samples of any depth out of packed rows.
class SampleReader {
public:
    SampleReader(const uint8_t* data, size_t size, int bpc) : m_Data(data), m_Size(size), m_Bpc(bpc) {}
    uint32_t Get(size_t rowOffset, uint64_t index) const {
        if (m_Bpc == 8) {
            size_t pos = rowOffset + size_t(index);
            return pos < m_Size ? m_Data[pos] : 0;
        }
        if (m_Bpc == 16) {
            size_t pos = rowOffset + size_t(index) * 2;
            return pos + 1 < m_Size ? (uint32_t(m_Data[pos]) << 8) | m_Data[pos + 1] : 0;
        }
        uint64_t bit = index * m_Bpc;
        size_t pos = rowOffset + size_t(bit / 8);
        if (pos >= m_Size)
            return 0;
        int shift = 8 - int(bit % 8) - m_Bpc;
        return (m_Data[pos] >> shift) & ((1u << m_Bpc) - 1);
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    int m_Bpc;
};

std::shared_ptr<CPDF_ColorSpace> ResolveColorSpace(CPDF_Document* doc,
                                                   const CPDF_Object* csObj,
                                                   const CPDF_Dictionary* resources) {
    if (!csObj)
        return nullptr;
    csObj = csObj->GetDirect();
    if (!csObj)
        return nullptr;
    if (csObj->IsName()) {
        auto cs = CPDF_ColorSpace::ByName(csObj->GetString());
        if (cs)
            return cs;
        const CPDF_Dictionary* csRes = resources ? resources->GetDictBy("ColorSpace") : nullptr;
        if (csRes)
            return CPDF_ColorSpace::Load(doc, csRes->GetElementValue(csObj->GetString()));
        return nullptr;
    }
    return CPDF_ColorSpace::Load(doc, csObj);
}

// An image mask's Decode [1 0]: sample 1 paints instead of 0.
bool MaskDecodeInverted(const CPDF_Dictionary* dict) {
    const CPDF_Array* decode = dict->GetArrayBy("Decode");
    return decode && decode->GetCount() >= 1 && decode->GetNumberAt(0) == 1;
}

// Decodes a stencil (1-bit image mask) stream into an 8-bit mask of the given size: 255 where
// the image shows.
std::unique_ptr<CFX_DIBitmap> LoadStencilMask(const CPDF_Stream* maskStream, int width, int height) {
    const CPDF_Dictionary* dict = maskStream->GetDict();
    int mw = dict->GetIntegerBy("Width");
    int mh = dict->GetIntegerBy("Height");
    if (mw <= 0 || mh <= 0 || uint64_t(mw) * uint64_t(mh) > CPDF_Image::kMaxPixels)
        return nullptr;
    DecodedSamples s;
    if (!DecodeImageData(maskStream, s))
        return nullptr;
    const bool inverted = MaskDecodeInverted(dict);
    auto mask = std::make_unique<CFX_DIBitmap>();
    if (!mask->Create(width, height, FXDIB_8bppMask))
        return nullptr;
    const size_t pitch = (size_t(mw) + 7) / 8;
    // Mask samples of 1 (0 with Decode [1 0]) mask the image out; past the end of short data
    // the samples are 0.
    const uint8_t shownBy[2] = {uint8_t(inverted ? 0 : 255), uint8_t(inverted ? 255 : 0)};
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[size_t(x)] = int(int64_t(x) * mw / width);
    // At the mask's own width each byte of samples gives eight mask bytes.
    const bool ownWidth = width == mw;
    const FX_BitExpansion expand = ownWidth ? FX_MakeBitExpansion(shownBy[0], shownBy[1]) : FX_BitExpansion{};
    for (int y = 0; y < height; ++y) {
        const size_t offset = size_t(int64_t(y) * mh / height) * pitch;
        uint8_t* row = mask->GetScanline(y);
        if (ownWidth && offset + pitch <= s.data.size()) {
            FX_ExpandBitRow(s.data.data() + offset, width, expand, row);
            continue;
        }
        if (offset + pitch > s.data.size()) {
            for (int x = 0; x < width; ++x) {
                const int sx = columns[size_t(x)];
                const size_t pos = offset + size_t(sx) / 8;
                row[x] = shownBy[pos < s.data.size() ? (s.data[pos] >> (7 - sx % 8)) & 1 : 0];
            }
            continue;
        }
        const uint8_t* src = s.data.data() + offset;
        for (int x = 0; x < width; ++x) {
            const int sx = columns[size_t(x)];
            row[x] = shownBy[(src[sx >> 3] >> (7 - (sx & 7))) & 1];
        }
    }
    return mask;
}

// The largest result, in pixels, that a soft mask finer than its image raises the image to.
constexpr uint64_t kMaxMaskDetailPixels = uint64_t(1) << 22;

// Nearest-sample copy of an 8-bit or 32-bit bitmap at another size.
std::unique_ptr<CFX_DIBitmap> ResampleNearest(const CFX_DIBitmap& src, int width, int height) {
    const int bytes = src.GetBPP() / 8;
    if (bytes != 1 && bytes != 4)
        return nullptr;
    auto out = std::make_unique<CFX_DIBitmap>();
    if (!out->Create(width, height, src.GetFormat()))
        return nullptr;
    const int sw = src.GetWidth(), sh = src.GetHeight();
    std::vector<int> columns(width);
    for (int x = 0; x < width; ++x)
        columns[x] = int(int64_t(x) * sw / width);
    int lastRow = -1;
    for (int y = 0; y < height; ++y) {
        const int sy = int(int64_t(y) * sh / height);
        uint8_t* drow = out->GetScanline(y);
        // A row raised from the same source row as the one above is that row again.
        if (sy == lastRow) {
            memcpy(drow, out->GetScanline(y - 1), size_t(width) * bytes);
            continue;
        }
        lastRow = sy;
        const uint8_t* srow = src.GetScanline(sy);
        if (bytes == 4) {
            for (int x = 0; x < width; ++x)
                memcpy(drow + size_t(x) * 4, srow + size_t(columns[x]) * 4, 4);
        } else {
            for (int x = 0; x < width; ++x)
                drow[x] = srow[columns[x]];
        }
    }
    return out;
}

// A grey soft mask too large to hold as a bitmap, read at width x height straight from its
// packed samples (nearest sample); only the decoded stream data is held.
std::unique_ptr<CFX_DIBitmap> SampleLargeSoftMask(const CPDF_Stream* smask, int width, int height) {
    const CPDF_Dictionary* dict = smask->GetDict();
    int mw = dict->GetIntegerBy("Width"), mh = dict->GetIntegerBy("Height");
    int bpc = dict->GetIntegerBy("BitsPerComponent");
    DecodedSamples s;
    if (!DecodeImageData(smask, s))
        return nullptr;
    if (s.width > 0) {
        if (s.components != 1)
            return nullptr;  // soft masks are grey
        mw = s.width;
        mh = s.height;
        bpc = s.bpc;
    }
    if (mw <= 0 || mh <= 0 || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16))
        return nullptr;
    const uint32_t maxSample = bpc == 16 ? 65535 : (1u << bpc) - 1;
    float d0 = 0, d1 = 1;
    if (const CPDF_Array* decode = dict->GetArrayBy("Decode")) {
        if (decode->GetCount() >= 2) {
            d0 = decode->GetNumberAt(0);
            d1 = decode->GetNumberAt(1);
        }
    }
    auto mask = std::make_unique<CFX_DIBitmap>();
    if (!mask->Create(width, height, FXDIB_8bppMask))
        return nullptr;
    const size_t pitch = size_t((uint64_t(mw) * bpc + 7) / 8);
    SampleReader reader(s.data.data(), s.data.size(), bpc);
    // Each sample value's mask byte and each column's sample, worked out once for the mask.
    std::vector<uint8_t> level(size_t(maxSample) + 1);
    for (uint32_t raw = 0; raw <= maxSample; ++raw) {
        const float v = d0 + float(raw) * (d1 - d0) / float(maxSample);
        level[raw] = static_cast<uint8_t>(std::lround(std::min(std::max(v, 0.0f), 1.0f) * 255));
    }
    std::vector<uint64_t> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[size_t(x)] = uint64_t(int64_t(x) * mw / width);
    for (int y = 0; y < height; ++y) {
        const size_t rowOffset = size_t(int64_t(y) * mh / height) * pitch;
        uint8_t* row = mask->GetScanline(y);
        for (int x = 0; x < width; ++x)
            row[x] = level[reader.Get(rowOffset, columns[size_t(x)])];
    }
    return mask;
}

// The soft mask resampled to width x height, and its /Matte components (empty without one).
std::unique_ptr<CFX_DIBitmap> LoadSoftMask(CPDF_Document* doc,
                                           const CPDF_Stream* smask,
                                           int width,
                                           int height,
                                           std::vector<float>* matte);

// The luminosity a soft mask reads from a BGR colour.
uint8_t LuminosityOf(const uint8_t* bgr) {
    return static_cast<uint8_t>((bgr[0] * 11 + bgr[1] * 59 + bgr[2] * 30) / 100);
}

// ---- The steps of LoadDIBSource ----------------------------------------------------------------

// An image mask: 1-bit stencil (sample 0 paints, unless Decode is [1 0]).
std::unique_ptr<CFX_DIBitmap> ImageMaskBitmap(const CPDF_Dictionary* dict,
                                              const DecodedSamples& s,
                                              bool fromCodec,
                                              int width,
                                              int height) {
    const bool inverted = MaskDecodeInverted(dict);
    auto bitmap = std::make_unique<CFX_DIBitmap>();
    if (!bitmap->Create(width, height, FXDIB_1bppMask))
        return nullptr;
    if (fromCodec && s.bpc == 8) {
        const size_t srcPitch = size_t(width);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = bitmap->GetScanline(y);
            for (int x = 0; x < width; ++x) {
                size_t pos = size_t(y) * srcPitch + x;
                int bit = pos < s.data.size() && s.data[pos] >= 128 ? 1 : 0;
                if ((bit == 0) != inverted)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        return bitmap;
    }
    // Packed samples in the mask's own bit order: whole bytes, flipped unless Decode is [1 0];
    // rows past the end of short data are 1 (not painting), and bits past the width stay clear.
    const size_t srcPitch = (size_t(width) + 7) / 8;
    const uint8_t lastMask = uint8_t(0xFF << ((8 - width % 8) % 8));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        const size_t offset = size_t(y) * srcPitch;
        for (size_t i = 0; i < srcPitch; ++i) {
            const uint8_t v = offset + i < s.data.size() ? s.data[offset + i] : 0xFF;
            row[i] = inverted ? v : uint8_t(~v);
        }
        row[srcPitch - 1] &= lastMask;
    }
    return bitmap;
}

// How the samples are laid out and what they mean: the colour space, the depth, the row pitch
// and the Decode ranges mapping each raw sample into the space's default range.
struct SampleLayout {
    std::shared_ptr<CPDF_ColorSpace> cs;
    int bpc = 8;
    int nComps = 0;
    size_t pitch = 0;
    uint32_t maxSample = 255;
    std::vector<float> dmin, dmax, rmin, rmax;
    bool defaultDecode = true;
    bool indexed = false;
    bool wide = false;  // 16-bit samples keep their precision up to the colour conversion
    int intent = PDF_INTENT_RELATIVE_COLORIMETRIC;
};

// The colour space and depth of a codec's output when the dictionary's do not fit it (a JPX
// palette is expanded to its colours). False when the components fit no device space.
bool FitColorSpaceToCodec(DecodedSamples& s, int width, int height, std::shared_ptr<CPDF_ColorSpace>* cs, int* bpc) {
    *bpc = s.bpc;
    if (!s.palette.empty() && s.paletteComponents >= 1) {
        int pc = s.paletteComponents;
        std::vector<uint8_t> expanded(size_t(width) * height * pc);
        for (size_t i = 0; i < size_t(width) * height && i < s.data.size(); ++i) {
            int index = std::min<int>(s.data[i], s.paletteEntries - 1);
            memcpy(&expanded[i * pc], &s.palette[size_t(index) * pc], pc);
        }
        s.data.swap(expanded);
        s.components = pc;
        *bpc = 8;
    }
    if (!*cs || (*cs)->CountComponents() != s.components) {
        if (!*cs || (*cs)->GetFamily() != PDFCS_INDEXED || s.components != 1) {
            if (s.components == 1)
                *cs = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY);
            else if (s.components == 3)
                *cs = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB);
            else if (s.components == 4)
                *cs = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICECMYK);
            else
                return false;
        }
    }
    // CMYK samples are used as stored even when an Adobe marker is present: files that hold
    // inverted samples say so with a Decode array.
    return true;
}

// The layout of the samples; short data is padded (the missing rows show as zero samples).
// False when the image cannot be drawn from them.
bool MakeSampleLayout(CPDF_Document* doc,
                      const CPDF_Dictionary* dict,
                      bool isInline,
                      const CPDF_Dictionary* resources,
                      bool fromCodec,
                      int width,
                      int height,
                      int renderIntent,
                      DecodedSamples& s,
                      SampleLayout* l) {
    l->cs = ResolveColorSpace(
        doc, dict->GetElementValue(isInline && !dict->KeyExist("ColorSpace") ? "CS" : "ColorSpace"), resources);
    l->bpc = dict->GetIntegerBy(dict->KeyExist("BitsPerComponent") ? "BitsPerComponent" : "BPC");
    if (fromCodec && !FitColorSpaceToCodec(s, width, height, &l->cs, &l->bpc))
        return false;
    if (!l->cs)
        l->cs = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY);
    if (l->cs->GetFamily() == PDFCS_PATTERN)
        return false;
    if (l->bpc != 1 && l->bpc != 2 && l->bpc != 4 && l->bpc != 8 && l->bpc != 16)
        l->bpc = 8;
    l->nComps = l->cs->CountComponents();
    if (l->nComps <= 0 || l->nComps > CPDF_ColorSpace::kMaxComponents)
        return false;
    uint64_t rowBits = uint64_t(width) * l->nComps * l->bpc;
    l->pitch = size_t((rowBits + 7) / 8);
    if (uint64_t(l->pitch) * height > kMaxImageBytes)
        return false;
    if (s.data.size() < l->pitch * size_t(height))
        s.data.resize(l->pitch * size_t(height), 0);

    // Decode array: maps each raw sample to a value in the space's default range.
    const int nComps = l->nComps;
    l->maxSample = (l->bpc == 16) ? 65535 : ((1u << l->bpc) - 1);
    l->dmin.resize(nComps);
    l->dmax.resize(nComps);
    l->rmin.resize(nComps);
    l->rmax.resize(nComps);
    l->indexed = l->cs->GetFamily() == PDFCS_INDEXED;
    for (int c = 0; c < nComps; ++c) {
        float value;
        l->cs->GetDefaultValue(c, value, l->rmin[c], l->rmax[c]);
        if (l->indexed)
            l->rmax[c] = float(l->maxSample);
        l->dmin[c] = l->rmin[c];
        l->dmax[c] = l->rmax[c];
    }
    const CPDF_Array* decode = dict->GetArrayBy(dict->KeyExist("Decode") ? "Decode" : "D");
    if (decode && decode->GetCount() >= 2 * nComps) {
        for (int c = 0; c < nComps; ++c) {
            l->dmin[c] = decode->GetNumberAt(2 * c);
            l->dmax[c] = decode->GetNumberAt(2 * c + 1);
            if (l->dmin[c] != l->rmin[c] || l->dmax[c] != l->rmax[c])
                l->defaultDecode = false;
        }
    }
    // The image's own /Intent wins over the one of the graphics state.
    if (renderIntent >= 0)
        l->intent = renderIntent;
    if (dict->KeyExist("Intent"))
        l->intent = PDF_RenderIntentFromName(dict->GetStringBy("Intent"));
    l->wide = l->bpc == 16 && !l->indexed;
    return true;
}

// ---- Samples reduced for an image drawn much smaller than its pixel size ----------------------

// The size of one side reduced by 2^level, rounded up (the last block may be partial).
int ReducedSide(int side, int level) {
    return int((int64_t(side) + (int64_t(1) << level) - 1) >> level);
}

// The set bits of each 2^level-bit block of a byte (level 1 to 3), one block a byte lane of the
// result, the first (high-bit) block in the lowest lane.
const std::array<uint32_t, 256>& BitBlockLanes(int level) {
    static const std::array<std::array<uint32_t, 256>, 3> kLanes = [] {
        std::array<std::array<uint32_t, 256>, 3> t{};
        for (int l = 1; l <= 3; ++l) {
            const int blockBits = 1 << l;
            for (int v = 0; v < 256; ++v) {
                uint32_t lanes = 0;
                for (int k = 0; k < (8 >> l); ++k) {
                    const uint32_t block =
                        (uint32_t(v) >> (8 - blockBits * (k + 1))) & ((1u << blockBits) - 1);
                    lanes |= uint32_t(__builtin_popcount(block)) << (8 * k);
                }
                t[size_t(l - 1)][size_t(v)] = lanes;
            }
        }
        return t;
    }();
    return kLanes[size_t(level - 1)];
}

// The bits of the last byte of a packed 1-bit row of `width` samples that are samples.
uint8_t LastByteMask(int width) {
    return width % 8 ? uint8_t(0xFFu << (8 - width % 8)) : 0xFF;
}

// Adds the lanes (BitBlockLanes) of bytes [first, bytes) of a packed 1-bit row into lanes; the
// last byte counts only its bits under lastMask.
void AddBitRowLanes(const uint8_t* row,
                    size_t first,
                    size_t bytes,
                    uint8_t lastMask,
                    const std::array<uint32_t, 256>& table,
                    uint32_t* lanes) {
    if (first >= bytes)
        return;
    for (size_t i = first; i + 1 < bytes; ++i)
        lanes[i] += table[row[i]];
    lanes[bytes - 1] += table[row[bytes - 1] & lastMask];
}

// The sums of the blocks from the byte lanes of each byte's blocks (each block lies in one byte).
template <int Level>
void SpreadBitLanes(const std::vector<uint32_t>& lanes, std::vector<uint32_t>& sums) {
    constexpr int kPerByte = 8 >> Level;  // blocks in one byte (1 for level 3)
    const size_t wholeBytes = std::min(lanes.size(), sums.size() / kPerByte);
    uint32_t* out = sums.data();
    for (size_t i = 0; i < wholeBytes; ++i, out += kPerByte) {
        const uint32_t v = lanes[i];
        out[0] = v & 0xFF;
        if constexpr (kPerByte > 1)
            out[1] = (v >> 8) & 0xFF;
        if constexpr (kPerByte > 2) {
            out[2] = (v >> 16) & 0xFF;
            out[3] = v >> 24;
        }
    }
    for (size_t i = wholeBytes; i < lanes.size(); ++i) {
        for (int k = 0; k < kPerByte && i * kPerByte + size_t(k) < sums.size(); ++k)
            sums[i * kPerByte + size_t(k)] = (lanes[i] >> (8 * k)) & 0xFF;
    }
}

// The set bits of packed 1-bit rows [rowFirst, rowEnd) in each of their 2^level x 2^level
// blocks (level 1 to 3), into sums. The rows of a block are added byte by byte in byte lanes (at
// most 8 rows of 8 bits, 64, fit a lane), then spread into the sums once; bits past the width
// do not count.
void SumBitBlocks(const uint8_t* data,
                  size_t size,
                  size_t pitch,
                  int width,
                  int rowFirst,
                  int rowEnd,
                  int level,
                  std::vector<uint32_t>& sums) {
    const std::array<uint32_t, 256>& table = BitBlockLanes(level);
    const size_t bytes = (size_t(width) + 7) / 8;
    const uint8_t lastMask = LastByteMask(width);
    std::vector<uint32_t> lanes(bytes, 0);
    for (int y = rowFirst; y < rowEnd; ++y) {
        const size_t offset = size_t(y) * pitch;
        if (offset + pitch > size)
            break;
        AddBitRowLanes(data + offset, 0, bytes, lastMask, table, lanes.data());
    }
    switch (level) {
        case 1:
            SpreadBitLanes<1>(lanes, sums);
            break;
        case 2:
            SpreadBitLanes<2>(lanes, sums);
            break;
        default:
            SpreadBitLanes<3>(lanes, sums);
    }
}

// cols[i] += row[i], sixteen at a time so that the compiler can keep them in vector registers.
void AddRowToColumns(const uint8_t* __restrict row, size_t n, uint32_t* __restrict cols) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        for (size_t k = 0; k < 16; ++k)
            cols[i + k] += row[i + k];
    }
    for (; i < n; ++i)
        cols[i] += row[i];
}

// Adds column sums of 8-bit samples (N interleaved components per pixel) into the sums of their
// 2^level-pixel blocks.
template <int N>
void AddColumnBlocks(const uint32_t* cols, int width, int level, uint32_t* sums) {
    const int block = 1 << level;
    const int full = width >> level;
    for (int b = 0; b < full; ++b) {
        const uint32_t* px = cols + size_t(b) * size_t(block) * N;
        uint32_t acc[N] = {};
        for (int i = 0; i < block; ++i) {
            for (int c = 0; c < N; ++c)
                acc[c] += px[size_t(i) * N + c];
        }
        for (int c = 0; c < N; ++c)
            sums[size_t(b) * N + c] += acc[c];
    }
    for (int x = full << level; x < width; ++x) {
        for (int c = 0; c < N; ++c)
            sums[size_t(x >> level) * N + c] += cols[size_t(x) * N + c];
    }
}

// Sums the samples of each 2^level x 2^level block of packed rows (nComps interleaved
// components of bpc bits) into one value per block and component: sums[...] += sample, counts
// per block are left to the caller (full blocks hold 4^level, edge blocks fewer).
void SumSampleBlocks(const uint8_t* data,
                     size_t size,
                     size_t pitch,
                     int bpc,
                     int nComps,
                     int width,
                     int rowFirst,
                     int rowEnd,
                     int level,
                     std::vector<uint32_t>& sums) {
    if (bpc == 1 && nComps == 1 && level > 0 && width > 0) {
        SumBitBlocks(data, size, pitch, width, rowFirst, rowEnd, level, sums);
        return;
    }
    std::fill(sums.begin(), sums.end(), 0);
    const size_t samplesPerRow = size_t(width) * nComps;
    std::vector<uint32_t> cols(bpc == 8 ? samplesPerRow : 0, 0);
    for (int y = rowFirst; y < rowEnd; ++y) {
        const size_t offset = size_t(y) * pitch;
        if (offset + pitch > size)
            break;
        const uint8_t* row = data + offset;
        if (bpc == 8) {
            // Added down the columns first (one plain loop over the row's bytes), into the blocks
            // after the last row.
            AddRowToColumns(row, samplesPerRow, cols.data());
        } else {
            SampleReader reader(row, pitch, bpc);
            for (size_t i = 0; i < samplesPerRow; ++i) {
                const size_t x = i / nComps;
                sums[(x >> level) * nComps + i % nComps] += reader.Get(0, i);
            }
        }
    }
    if (bpc != 8)
        return;
    switch (nComps) {
        case 1:
            AddColumnBlocks<1>(cols.data(), width, level, sums.data());
            break;
        case 3:
            AddColumnBlocks<3>(cols.data(), width, level, sums.data());
            break;
        case 4:
            AddColumnBlocks<4>(cols.data(), width, level, sums.data());
            break;
        default:
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < nComps; ++c)
                    sums[size_t(x >> level) * nComps + c] += cols[size_t(x) * nComps + c];
            }
    }
}

// Averages 2^level x 2^level blocks of samples. Samples of up to 8 bits come out as 8-bit
// samples over the same range (0..maxSample scaled to 0..255, so a linear Decode maps them as
// before); 16-bit samples stay 16-bit. The layout takes the new depth, pitch and size.
void AverageSamples(DecodedSamples& s, SampleLayout& l, int* width, int* height, int level) {
    const int w = *width, h = *height;
    const int rw = ReducedSide(w, level), rh = ReducedSide(h, level);
    const int nComps = l.nComps;
    const int outBpc = l.bpc == 16 ? 16 : 8;
    const size_t outPitch = size_t(rw) * nComps * (outBpc / 8);
    std::vector<uint8_t> out(outPitch * rh);
    std::vector<uint32_t> sums(size_t(rw) * nComps);
    const int block = 1 << level;
    std::vector<uint8_t> levels;  // the 8-bit level of each sum of a whole block (shallow samples)
    uint64_t levelsCount = 0;     // the samples in the block the levels are for
    // Samples of 8 and 16 bits average to round(sum / count), a shift for whole blocks whose
    // count is a power of two; shallower samples scale to 0..255 as they average.
    const bool plainAverage = outBpc == 16 || l.maxSample == 255;
    for (int by = 0; by < rh; ++by) {
        const int y0 = by << level, y1 = std::min(h, y0 + block);
        SumSampleBlocks(s.data.data(), s.data.size(), l.pitch, l.bpc, nComps, w, y0, y1, level, sums);
        uint8_t* dst = out.data() + size_t(by) * outPitch;
        const uint64_t wholeCount = uint64_t(block) * uint64_t(y1 - y0);
        const bool shifted = plainAverage && (wholeCount & (wholeCount - 1)) == 0;
        int shift = 0;
        while ((uint64_t(1) << shift) < wholeCount)
            ++shift;
        // The blocks that span the whole block width go in one plain loop over their sums.
        const size_t wholeSums = size_t(w >> level) * size_t(nComps);
        int bx = 0;
        if (shifted && outBpc == 8) {
            const uint32_t half = uint32_t(wholeCount / 2);
            for (size_t i = 0; i < wholeSums; ++i)
                dst[i] = uint8_t((sums[i] + half) >> shift);
            bx = w >> level;
        } else if (!plainAverage) {
            if (levelsCount != wholeCount) {
                // Each sum a whole block of shallow samples can have, scaled once.
                const uint64_t denom = wholeCount * l.maxSample;
                levels.resize(size_t(denom) + 1);
                for (uint64_t sum = 0; sum <= denom; ++sum)
                    levels[size_t(sum)] = uint8_t((sum * 255 + denom / 2) / denom);
                levelsCount = wholeCount;
            }
            const size_t last = levels.size() - 1;
            for (size_t i = 0; i < wholeSums; ++i)
                dst[i] = levels[std::min<size_t>(sums[i], last)];
            bx = w >> level;
        }
        for (; bx < rw; ++bx) {
            const int x0 = bx << level;
            const uint64_t count = uint64_t(std::min(w, x0 + block) - x0) * uint64_t(y1 - y0);
            const bool whole = shifted && count == wholeCount;
            for (int c = 0; c < nComps; ++c) {
                const uint64_t sum = sums[size_t(bx) * nComps + c];
                const size_t i = size_t(bx) * nComps + c;
                uint64_t v;
                if (whole)
                    v = (sum + count / 2) >> shift;
                else if (plainAverage)
                    v = (sum + count / 2) / count;
                else {
                    // Average in sample units, scaled to 0..255.
                    const uint64_t denom = count * l.maxSample;
                    v = (sum * 255 + denom / 2) / denom;
                }
                if (outBpc == 16) {
                    dst[i * 2] = uint8_t(v >> 8);
                    dst[i * 2 + 1] = uint8_t(v);
                } else {
                    dst[i] = uint8_t(v);
                }
            }
        }
    }
    s.data.swap(out);
    l.bpc = outBpc;
    l.pitch = outPitch;
    l.maxSample = outBpc == 16 ? 65535 : 255;
    *width = rw;
    *height = rh;
}

// Keeps one sample (the block's centre) of each 2^level x 2^level block, at the same depth:
// for samples that must not be mixed (palette indices, colour-key masking).
void PickSamples(DecodedSamples& s, SampleLayout& l, int* width, int* height, int level) {
    const int w = *width, h = *height;
    const int rw = ReducedSide(w, level), rh = ReducedSide(h, level);
    const int nComps = l.nComps, bpc = l.bpc;
    const size_t outPitch = size_t((uint64_t(rw) * nComps * bpc + 7) / 8);
    std::vector<uint8_t> out(outPitch * rh);
    SampleReader reader(s.data.data(), s.data.size(), bpc);
    const int half = (1 << level) / 2;
    for (int by = 0; by < rh; ++by) {
        const size_t rowOffset = size_t(std::min(h - 1, (by << level) + half)) * l.pitch;
        uint8_t* dst = out.data() + size_t(by) * outPitch;
        for (int bx = 0; bx < rw; ++bx) {
            const uint64_t sx = uint64_t(std::min(w - 1, (bx << level) + half));
            for (int c = 0; c < nComps; ++c) {
                const uint32_t v = reader.Get(rowOffset, sx * nComps + c);
                const uint64_t i = uint64_t(bx) * nComps + c;
                if (bpc == 16) {
                    dst[i * 2] = uint8_t(v >> 8);
                    dst[i * 2 + 1] = uint8_t(v);
                } else if (bpc == 8) {
                    dst[i] = uint8_t(v);
                } else {
                    const uint64_t bit = i * bpc;
                    dst[bit / 8] |= uint8_t(v << (8 - int(bit % 8) - bpc));
                }
            }
        }
    }
    s.data.swap(out);
    l.pitch = outPitch;
    *width = rw;
    *height = rh;
}

// An image mask reduced by 2^level: each block's share of painting samples as an 8-bit
// coverage mask (255 where the whole block paints).
std::unique_ptr<CFX_DIBitmap> ReducedImageMask(const CPDF_Dictionary* dict,
                                               const DecodedSamples& s,
                                               int width,
                                               int height,
                                               int level) {
    const bool inverted = MaskDecodeInverted(dict);
    const int rw = ReducedSide(width, level), rh = ReducedSide(height, level);
    auto bitmap = std::make_unique<CFX_DIBitmap>();
    if (!bitmap->Create(rw, rh, FXDIB_8bppMask))
        return nullptr;
    const size_t pitch = (size_t(width) + 7) / 8;
    std::vector<uint32_t> sums(static_cast<size_t>(rw));
    const int block = 1 << level;
    for (int by = 0; by < rh; ++by) {
        const int y0 = by << level, y1 = std::min(height, y0 + block);
        SumSampleBlocks(s.data.data(), s.data.size(), pitch, 1, 1, width, y0, y1, level, sums);
        // Rows past the end of short data count as 1 (not painting), as at full size.
        const int64_t rowsPresent =
            std::max<int64_t>(0, std::min<int64_t>(y1, int64_t(s.data.size() / pitch)) - y0);
        uint8_t* row = bitmap->GetScanline(by);
        for (int bx = 0; bx < rw; ++bx) {
            const int x0 = bx << level;
            const int64_t cols = std::min(width, x0 + block) - x0;
            const int64_t count = cols * (y1 - y0);
            const int64_t ones = int64_t(sums[size_t(bx)]) + cols * ((y1 - y0) - rowsPresent);
            const int64_t painting = inverted ? ones : count - ones;
            row[bx] = uint8_t((painting * 255 + count / 2) / count);
        }
    }
    return bitmap;
}

struct PixelSize {
    int width;
    int height;
    bool operator!=(const PixelSize& o) const { return width != o.width || height != o.height; }
};

// The size the result is raised to: a soft mask with more pixels than its image (a few-pixel
// image shaped by a detailed mask) raises it to the mask's resolution, bounded.
PixelSize SoftMaskDetailSize(const CPDF_Stream* smask, int width, int height, int detailSide) {
    const int64_t mw = smask->GetDict()->GetIntegerBy("Width"), mh = smask->GetDict()->GetIntegerBy("Height");
    if (mw <= 0 || mh <= 0 || uint64_t(mw) * uint64_t(mh) <= uint64_t(width) * uint64_t(height))
        return {width, height};
    double tw = double(std::max<int64_t>(width, mw)), th = double(std::max<int64_t>(height, mh));
    if (tw * th > double(kMaxMaskDetailPixels)) {
        const double f = std::sqrt(double(kMaxMaskDetailPixels) / (tw * th));
        tw = std::max(1.0, std::floor(tw * f));
        th = std::max(1.0, std::floor(th * f));
    }
    // No finer than the drawing needs: the longer side at most detailSide.
    if (detailSide > 0 && std::max(tw, th) > detailSide) {
        const double f = detailSide / std::max(tw, th);
        tw = std::max(1.0, std::floor(tw * f));
        th = std::max(1.0, std::floor(th * f));
    }
    tw = std::min(tw, double(CFX_DIBitmap::kMaxDimension));
    th = std::min(th, double(CFX_DIBitmap::kMaxDimension));
    if (tw * th > double(width) * double(height))
        return {int(tw), int(th)};
    return {width, height};
}

// A /Matte colour to remove from the samples: colours were premultiplied against it,
// c = m + (c' - m) / alpha. Direct spaces remove it from the samples before conversion, an
// indexed image (whose matte is a palette entry) from the converted colour.
struct MatteRemoval {
    bool active = false;
    const CFX_DIBitmap* alpha = nullptr;  // the mask at the image's own size
    std::unique_ptr<CFX_DIBitmap> resampledAlpha;
    std::vector<float> sample;  // per component, in sample units (0..255 or 0..65535)
    int rgb[3] = {0, 0, 0};     // indexed images: blue, green, red
};

void PrepareMatteRemoval(const SampleLayout& l,
                         const CFX_DIBitmap* mask,
                         std::vector<float> matte,
                         int width,
                         int height,
                         MatteRemoval* m) {
    if (!mask || matte.empty() || int(matte.size()) < l.nComps)
        return;
    m->alpha = mask;
    if (mask->GetWidth() != width || mask->GetHeight() != height) {
        m->resampledAlpha = ResampleNearest(*mask, width, height);
        m->alpha = m->resampledAlpha.get();
        if (!m->alpha)
            return;
    }
    m->active = true;
    m->sample.assign(l.nComps, 0.0f);
    const float sampleMax = l.wide ? 65535.0f : 255.0f;
    if (!l.indexed) {
        for (int c = 0; c < l.nComps; ++c) {
            float t = l.rmax[c] != l.rmin[c] ? (matte[c] - l.rmin[c]) / (l.rmax[c] - l.rmin[c]) : 0;
            m->sample[c] = std::min(std::max(t, 0.0f), 1.0f) * sampleMax;
        }
        return;
    }
    float r = 0, g = 0, b = 0;
    l.cs->GetRGB(matte.data(), r, g, b, l.intent);
    m->rgb[0] = int(std::lround(std::min(std::max(b, 0.0f), 1.0f) * 255));
    m->rgb[1] = int(std::lround(std::min(std::max(g, 0.0f), 1.0f) * 255));
    m->rgb[2] = int(std::lround(std::min(std::max(r, 0.0f), 1.0f) * 255));
}

// The 8-bit value of each raw sample of component c through the Decode range (samples of up
// to 8 bits).
std::vector<uint8_t> SampleLut(const SampleLayout& l, int c) {
    std::vector<uint8_t> lut(l.maxSample + 1);
    for (uint32_t v = 0; v <= l.maxSample; ++v) {
        float value = l.dmin[c] + v * (l.dmax[c] - l.dmin[c]) / float(l.maxSample ? l.maxSample : 1);
        float norm;
        if (l.indexed)
            norm = std::round(value);
        else
            norm =
                l.rmax[c] != l.rmin[c] ? std::round((value - l.rmin[c]) / (l.rmax[c] - l.rmin[c]) * 255) : 0;
        lut[v] = static_cast<uint8_t>(std::min(std::max(norm, 0.0f), 255.0f));
    }
    return lut;
}

// The BGR colour of each sample value of a one-component layout of up to 8 bits, each value
// converted on its own as a pixel of a row would be.
std::vector<uint8_t> SingleComponentColours(const SampleLayout& l, const std::vector<uint8_t>& lut) {
    const int samples = int(l.maxSample) + 1;
    const bool identity = l.bpc == 8 && l.defaultDecode && !l.indexed;
    std::vector<uint8_t> values(static_cast<size_t>(samples));
    for (int v = 0; v < samples; ++v)
        values[size_t(v)] = identity ? uint8_t(v) : lut[size_t(v)];
    std::vector<uint8_t> bgr(static_cast<size_t>(samples) * 3);
    l.cs->TranslateImageLine(bgr.data(), values.data(), samples, l.intent);
    return bgr;
}

// One-component samples of up to 8 bits have at most 256 colours: each is converted once and
// every byte of packed samples is expanded through a table of its pixels. The colours are the
// ones the row-by-row conversion gives, as each pixel converts on its own.
std::unique_ptr<CFX_DIBitmap> ConvertSingleComponent(const DecodedSamples& s,
                                                     const SampleLayout& l,
                                                     const std::vector<uint8_t>& lut,
                                                     int width,
                                                     int height,
                                                     bool luminosity) {
    auto bitmap = std::make_unique<CFX_DIBitmap>();
    if (!bitmap->Create(width, height, luminosity ? FXDIB_8bppMask : FXDIB_Rgb32))
        return nullptr;
    const int samples = int(l.maxSample) + 1;
    const std::vector<uint8_t> bgr = SingleComponentColours(l, lut);
    if (luminosity) {
        // Each sample's luminosity, as a soft mask reads its colour, and each row through it.
        std::vector<uint8_t> levels(static_cast<size_t>(samples));
        for (int v = 0; v < samples; ++v)
            levels[size_t(v)] = LuminosityOf(&bgr[size_t(v) * 3]);
        SampleReader reader(s.data.data(), s.data.size(), l.bpc);
        for (int y = 0; y < height; ++y) {
            uint8_t* dst = bitmap->GetScanline(y);
            const size_t row = size_t(y) * l.pitch;
            if (l.bpc == 8) {
                const uint8_t* src = s.data.data() + row;
                for (int x = 0; x < width; ++x)
                    dst[x] = levels[src[x]];
            } else {
                for (int x = 0; x < width; ++x)
                    dst[x] = levels[reader.Get(row, uint64_t(x))];
            }
        }
        return bitmap;
    }
    std::vector<uint32_t> colours(static_cast<size_t>(samples));
    for (int v = 0; v < samples; ++v) {
        const uint8_t* c = &bgr[size_t(v) * 3];
        colours[size_t(v)] = 0xFF000000u | (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | c[0];
    }
    // The pixels of every byte value, first sample in the high bits.
    const int perByte = 8 / l.bpc;
    std::vector<uint32_t> expand(size_t(256) * perByte);
    for (int b = 0; b < 256; ++b) {
        for (int k = 0; k < perByte; ++k)
            expand[size_t(b) * perByte + k] = colours[(b >> (8 - l.bpc * (k + 1))) & l.maxSample];
    }
    const size_t wholeBytes = size_t(width) / perByte;
    const int rest = width % perByte;
    for (int y = 0; y < height; ++y) {
        // The data is padded to full rows.
        const uint8_t* src = s.data.data() + size_t(y) * l.pitch;
        uint32_t* dst = reinterpret_cast<uint32_t*>(bitmap->GetScanline(y));
        if (perByte == 1) {
            for (size_t i = 0; i < wholeBytes; ++i)
                dst[i] = expand[src[i]];
            continue;
        }
        for (size_t i = 0; i < wholeBytes; ++i, dst += perByte)
            memcpy(dst, &expand[size_t(src[i]) * perByte], sizeof(uint32_t) * perByte);
        if (rest)
            memcpy(dst, &expand[size_t(src[wholeBytes]) * perByte], sizeof(uint32_t) * rest);
    }
    return bitmap;
}

// Every row of samples decoded, unmatted and converted to 32-bit BGRx; with luminosity, samples
// of one component become the 8-bit mask of their colours' luminosity (others stay colours).
std::unique_ptr<CFX_DIBitmap> ConvertSamples(const DecodedSamples& s,
                                             const SampleLayout& l,
                                             const MatteRemoval& matte,
                                             int width,
                                             int height,
                                             bool luminosity) {
    const int nComps = l.nComps;
    // Lookup from raw sample to 8-bit value per component (raw depth up to 8 bits).
    std::vector<std::vector<uint8_t>> lut;
    if (l.bpc <= 8) {
        lut.resize(nComps);
        for (int c = 0; c < nComps; ++c)
            lut[c] = SampleLut(l, c);
        if (nComps == 1 && !matte.active)
            return ConvertSingleComponent(s, l, lut[0], width, height, luminosity);
    }
    auto bitmap = std::make_unique<CFX_DIBitmap>();
    if (!bitmap->Create(width, height, FXDIB_Rgb32))
        return nullptr;
    const float sampleMax = l.wide ? 65535.0f : 255.0f;
    SampleReader reader(s.data.data(), s.data.size(), l.bpc);
    std::vector<uint8_t> row8(size_t(width) * nComps);
    std::vector<uint16_t> row16(l.wide ? size_t(width) * nComps : 0);
    std::vector<uint8_t> bgr(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        size_t rowOffset = size_t(y) * l.pitch;
        if (l.wide) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < nComps; ++c) {
                    uint32_t raw = reader.Get(rowOffset, uint64_t(x) * nComps + c);
                    float value = l.dmin[c] + raw * (l.dmax[c] - l.dmin[c]) / 65535.0f;
                    float norm = l.rmax[c] != l.rmin[c]
                                     ? std::round((value - l.rmin[c]) / (l.rmax[c] - l.rmin[c]) * 65535)
                                     : 0;
                    row16[size_t(x) * nComps + c] = static_cast<uint16_t>(std::min(std::max(norm, 0.0f), 65535.0f));
                }
            }
        } else if (l.bpc == 8 && l.defaultDecode && !l.indexed) {
            memcpy(row8.data(), s.data.data() + rowOffset, row8.size());
        } else if (l.bpc < 8) {
            // Whole bytes of 8/bpc samples each (the data is padded to full rows).
            const uint8_t* src = s.data.data() + rowOffset;
            const int perByte = 8 / l.bpc;
            const size_t count = size_t(width) * nComps;
            if (nComps == 1) {
                const std::vector<uint8_t>& map = lut[0];
                for (size_t i = 0; i < count; ++i)
                    row8[i] = map[(src[i / perByte] >> (8 - l.bpc * int(i % perByte + 1))) & l.maxSample];
            } else {
                for (size_t i = 0; i < count; ++i)
                    row8[i] = lut[i % nComps][(src[i / perByte] >> (8 - l.bpc * int(i % perByte + 1))) & l.maxSample];
            }
        } else {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < nComps; ++c) {
                    uint32_t raw = reader.Get(rowOffset, uint64_t(x) * nComps + c);
                    row8[size_t(x) * nComps + c] = l.bpc <= 8 ? lut[c][raw] : 0;
                }
            }
        }
        if (matte.active && !l.indexed) {
            const uint8_t* alpha = matte.alpha->GetScanline(y);
            for (int x = 0; x < width; ++x) {
                if (alpha[x] == 0 || alpha[x] == 255)
                    continue;
                for (int c = 0; c < nComps; ++c) {
                    size_t i = size_t(x) * nComps + c;
                    float v = l.wide ? row16[i] : row8[i];
                    float u = matte.sample[c] + (v - matte.sample[c]) * 255.0f / alpha[x];
                    u = std::min(std::max(std::round(u), 0.0f), sampleMax);
                    if (l.wide)
                        row16[i] = static_cast<uint16_t>(u);
                    else
                        row8[i] = static_cast<uint8_t>(u);
                }
            }
        }
        if (l.wide)
            l.cs->TranslateImageLine16(bgr.data(), row16.data(), width, l.intent);
        else
            l.cs->TranslateImageLine(bgr.data(), row8.data(), width, l.intent);
        if (matte.active && l.indexed) {
            const uint8_t* alpha = matte.alpha->GetScanline(y);
            for (int x = 0; x < width; ++x) {
                if (alpha[x] == 0 || alpha[x] == 255)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    int v = matte.rgb[c] + (int(bgr[x * 3 + c]) - matte.rgb[c]) * 255 / alpha[x];
                    bgr[x * 3 + c] = static_cast<uint8_t>(std::min(std::max(v, 0), 255));
                }
            }
        }
        uint8_t* dst = bitmap->GetScanline(y);
        for (int x = 0; x < width; ++x) {
            dst[x * 4] = bgr[x * 3];
            dst[x * 4 + 1] = bgr[x * 3 + 1];
            dst[x * 4 + 2] = bgr[x * 3 + 2];
            dst[x * 4 + 3] = 255;
        }
    }
    return bitmap;
}

// One-component 1-bit samples reduced by 2^level (1 to 3) and converted in one pass: each
// block's count of set bits picks its pixel from a table. The pixels are the ones averaging to
// 8-bit samples and converting those gives, as every step is done once per possible count.
std::unique_ptr<CFX_DIBitmap> ReduceAndConvertBits(const DecodedSamples& s,
                                                   const SampleLayout& l,
                                                   int width,
                                                   int height,
                                                   int level,
                                                   bool luminosity) {
    const int rw = ReducedSide(width, level), rh = ReducedSide(height, level);
    auto bitmap = std::make_unique<CFX_DIBitmap>();
    if (!bitmap->Create(rw, rh, luminosity ? FXDIB_8bppMask : FXDIB_Rgb32))
        return nullptr;
    // The layout the averaged samples have: 8 bits over the same Decode ranges.
    SampleLayout averaged = l;
    averaged.bpc = 8;
    averaged.maxSample = 255;
    const std::vector<uint8_t> bgr = SingleComponentColours(averaged, SampleLut(averaged, 0));
    std::array<uint32_t, 256> pixelOf{};
    for (size_t v = 0; v < 256; ++v) {
        const uint8_t* c = &bgr[v * 3];
        pixelOf[v] = luminosity ? LuminosityOf(c)
                                : 0xFF000000u | (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | c[0];
    }
    // The pixel of a block of count samples of which ones are set.
    auto blockPixel = [&pixelOf](uint64_t ones, uint64_t count) {
        return pixelOf[size_t((ones * 255 + count / 2) / count)];
    };
    const std::array<uint32_t, 256>& table = BitBlockLanes(level);
    const int block = 1 << level;
    const int perByte = 8 >> level;
    const size_t bytes = (size_t(width) + 7) / 8;
    const uint8_t lastMask = LastByteMask(width);
    const int fullBlocks = width >> level;
    std::vector<uint32_t> lanes(bytes);
    std::vector<uint32_t> pixelOfOnes;  // by the set bits of a block spanning the block width
    uint64_t pixelsFor = 0;             // the samples in the block pixelOfOnes is for
    std::vector<uint32_t> row(static_cast<size_t>(luminosity ? rw : 0));
    // Bytes whose blocks all span the block width, then the rest one block at a time.
    const size_t wholeBytes = size_t(fullBlocks) / size_t(perByte);
    // Halving, two rows at a time: a nibble of each row gives two pixels at once, by both
    // nibbles (the first row's high) from a table.
    std::array<std::array<uint32_t, 2>, 256> pairPixels{};
    bool pairPixelsMade = false;
    for (int by = 0; by < rh; ++by) {
        const int y0 = by << level, y1 = std::min(height, y0 + block);
        const bool pairs = level == 1 && y1 - y0 == 2;
        // The data is padded to full rows. By pairs only the bytes past the whole ones are
        // summed in lanes.
        const size_t laneFirst = pairs ? wholeBytes : 0;
        std::fill(lanes.begin() + std::ptrdiff_t(laneFirst), lanes.end(), 0);
        for (int y = y0; y < y1; ++y)
            AddBitRowLanes(s.data.data() + size_t(y) * l.pitch, laneFirst, bytes, lastMask, table,
                           lanes.data());
        const uint64_t count = uint64_t(block) * uint64_t(y1 - y0);
        if (pixelsFor != count) {
            pixelOfOnes.resize(size_t(count) + 1);
            for (uint64_t ones = 0; ones <= count; ++ones)
                pixelOfOnes[size_t(ones)] = blockPixel(ones, count);
            pixelsFor = count;
        }
        if (pairs && !pairPixelsMade) {
            for (int v = 0; v < 256; ++v) {
                const int top = v >> 4, bottom = v & 15;
                const int first = __builtin_popcount(top >> 2) + __builtin_popcount(bottom >> 2);
                const int second = __builtin_popcount(top & 3) + __builtin_popcount(bottom & 3);
                pairPixels[size_t(v)] = {pixelOfOnes[size_t(first)], pixelOfOnes[size_t(second)]};
            }
            pairPixelsMade = true;
        }
        uint32_t* const rowStart =
            luminosity ? row.data() : reinterpret_cast<uint32_t*>(bitmap->GetScanline(by));
        const uint32_t* px = pixelOfOnes.data();
        uint32_t* out = rowStart;
        if (pairs) {
            const uint8_t* top = s.data.data() + size_t(y0) * l.pitch;
            const uint8_t* bottom = top + l.pitch;
            for (size_t i = 0; i < wholeBytes; ++i, out += 4) {
                const uint8_t a = top[i], b = bottom[i];
                memcpy(out, pairPixels[size_t((a & 0xF0) | (b >> 4))].data(), 8);
                memcpy(out + 2, pairPixels[size_t(((a & 0x0F) << 4) | (b & 0x0F))].data(), 8);
            }
        } else {
            switch (perByte) {
                case 4:
                    for (size_t i = 0; i < wholeBytes; ++i, out += 4) {
                        const uint32_t v = lanes[i];
                        out[0] = px[v & 0xFF];
                        out[1] = px[(v >> 8) & 0xFF];
                        out[2] = px[(v >> 16) & 0xFF];
                        out[3] = px[v >> 24];
                    }
                    break;
                case 2:
                    for (size_t i = 0; i < wholeBytes; ++i, out += 2) {
                        const uint32_t v = lanes[i];
                        out[0] = px[v & 0xFF];
                        out[1] = px[(v >> 8) & 0xFF];
                    }
                    break;
                default:
                    for (size_t i = 0; i < wholeBytes; ++i)
                        out[i] = px[lanes[i] & 0xFF];
            }
        }
        for (int bx = int(wholeBytes) * perByte; bx < rw; ++bx) {
            const uint32_t ones = (lanes[size_t(bx / perByte)] >> (8 * (bx % perByte))) & 0xFF;
            const int x0 = bx << level;
            const uint64_t cols = uint64_t(std::min(width, x0 + block) - x0);
            rowStart[bx] = cols == uint64_t(block) ? px[ones] : blockPixel(ones, cols * uint64_t(y1 - y0));
        }
        if (luminosity) {
            uint8_t* dst = bitmap->GetScanline(by);
            for (int x = 0; x < rw; ++x)
                dst[x] = uint8_t(row[size_t(x)]);
        }
    }
    return bitmap;
}

// The masks other than /SMask: alpha that a JPX codestream carries (SMaskInData), a stencil or
// image given as /Mask, or colour-key masking.
std::unique_ptr<CFX_DIBitmap> LoadOtherMask(CPDF_Document* doc,
                                            const CPDF_Dictionary* dict,
                                            const DecodedSamples& s,
                                            const SampleLayout& l,
                                            int width,
                                            int height) {
    std::unique_ptr<CFX_DIBitmap> mask;
    if (!s.alpha.empty() && dict->GetIntegerBy("SMaskInData") != 0) {
        mask = std::make_unique<CFX_DIBitmap>();
        if (!mask->Create(width, height, FXDIB_8bppMask))
            return nullptr;
        for (int y = 0; y < height; ++y) {
            size_t offset = size_t(y) * width;
            if (offset + width <= s.alpha.size())
                memcpy(mask->GetScanline(y), s.alpha.data() + offset, width);
        }
        return mask;
    }
    const CPDF_Object* maskObj = dict->GetElementValue("Mask");
    if (!maskObj)
        return nullptr;
    if (const CPDF_Stream* stencil = maskObj->AsStream()) {
        if (stencil->GetDict()->GetBooleanBy("ImageMask", false))
            return LoadStencilMask(stencil, width, height);
        // A plain image given as the mask: its grey levels through its own colour space and
        // Decode say where the image shows (white shows, black hides).
        std::vector<float> unusedMatte;
        return LoadSoftMask(doc, stencil, width, height, &unusedMatte);
    }
    const CPDF_Array* key = maskObj->AsArray();
    if (!key || key->GetCount() < 2 * l.nComps)
        return nullptr;
    // Colour-key masking: pixels whose every raw sample lies in its range are hidden.
    mask = std::make_unique<CFX_DIBitmap>();
    if (!mask->Create(width, height, FXDIB_8bppMask))
        return nullptr;
    SampleReader reader(s.data.data(), s.data.size(), l.bpc);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = mask->GetScanline(y);
        size_t rowOffset = size_t(y) * l.pitch;
        for (int x = 0; x < width; ++x) {
            bool hidden = true;
            for (int c = 0; c < l.nComps && hidden; ++c) {
                uint32_t raw = reader.Get(rowOffset, uint64_t(x) * l.nComps + c);
                int lo = key->GetIntegerAt(2 * c), hi = key->GetIntegerAt(2 * c + 1);
                hidden = int64_t(raw) >= lo && int64_t(raw) <= hi;
            }
            row[x] = hidden ? 0 : 255;
        }
    }
    return mask;
}

}  // namespace

// ---- CPDF_Image -------------------------------------------------------------------------------

CPDF_Image::CPDF_Image(CPDF_Document* doc) : m_pDocument(doc) {}

CPDF_Image::CPDF_Image(CPDF_Document* doc, CPDF_Stream* stream) : m_pDocument(doc), m_pStream(stream) {
    ReadGeometry();
}

CPDF_Image::CPDF_Image(CPDF_Document* doc, std::unique_ptr<CPDF_Stream> inlineStream)
    : m_pDocument(doc),
      m_pStream(inlineStream.get()),
      m_pOwnedStream(std::move(inlineStream)),
      m_bInline(true) {
    ReadGeometry();
}

CPDF_Image::~CPDF_Image() = default;

void CPDF_Image::ReadGeometry() {
    const CPDF_Dictionary* dict = GetDict();
    if (!dict)
        return;
    m_Width = std::max(0, dict->GetIntegerBy("Width"));
    m_Height = std::max(0, dict->GetIntegerBy("Height"));
    m_bIsMask = dict->GetBooleanBy("ImageMask", false);
}

CPDF_Dictionary* CPDF_Image::GetDict() const {
    return m_pStream ? m_pStream->GetDict() : nullptr;
}

FX_DWORD CPDF_Image::GetStreamObjNum() const {
    if (m_bInline || !m_pStream)
        return 0xFFFFFFFF;
    return m_pStream->GetObjNum();
}

CFX_ByteString CPDF_Image::GetFilterName() const {
    const CPDF_Dictionary* dict = GetDict();
    if (!dict)
        return CFX_ByteString();
    const CPDF_Object* filter = dict->GetElementValue("Filter");
    if (!filter)
        filter = dict->GetElementValue("F");
    if (!filter)
        return CFX_ByteString();
    if (filter->IsName())
        return filter->GetString();
    if (const CPDF_Array* array = filter->AsArray())
        return array->GetStringAt(0);
    return CFX_ByteString();
}

bool CPDF_Image::StartLoadDIBSource(const CPDF_Dictionary* resources, bool loadMask) {
    m_pLoadResult = std::make_unique<CPDF_ImageLoadResult>();
    if (!LoadDIBSource(m_pLoadResult.get(), resources, loadMask)) {
        m_pLoadResult.reset();
        return false;
    }
    return false;  // finished; nothing left for Continue
}

FX_FilterType CPDF_Image::LastFilter() const {
    const CPDF_Dictionary* dict = GetDict();
    if (!dict)
        return FX_FilterType::Unknown;
    const CPDF_Object* filter = dict->GetElementValue("Filter");
    if (!filter)
        filter = dict->GetElementValue("F");
    CFX_ByteString last;
    if (filter && filter->IsName())
        last = filter->GetString();
    else if (const CPDF_Array* array = filter ? filter->AsArray() : nullptr)
        last = array->GetCount() > 0 ? array->GetStringAt(array->GetCount() - 1) : CFX_ByteString();
    return last.IsEmpty() ? FX_FilterType::Unknown : FX_FilterFromName(last.str());
}

bool CPDF_Image::CanDecodeReduced() const {
    // JPEG 2000 stays at full size for now: reduced levels of some tiled codestreams do not
    // yet come out at the size the components say.
    return GetDict() && LastFilter() != FX_FilterType::JPX;
}

bool CPDF_Image::LoadDIBSource(CPDF_ImageLoadResult* result,
                               const CPDF_Dictionary* resources,
                               bool loadMask,
                               int renderIntent,
                               int reduceLevel,
                               int detailSide,
                               bool luminosity) const {
    if (!result || !m_pStream)
        return false;
    *result = CPDF_ImageLoadResult();
    const CPDF_Dictionary* dict = m_pStream->GetDict();
    int width = m_Width, height = m_Height;
    if (width <= 0 || height <= 0 || width > CFX_DIBitmap::kMaxDimension ||
        height > CFX_DIBitmap::kMaxDimension || uint64_t(width) * uint64_t(height) > kMaxPixels)
        return false;

    // DCT decodes at the reduced size itself; the samples of the other filters (JPEG 2000
    // aside) are reduced here, before any colour conversion.
    reduceLevel = std::min(std::max(reduceLevel, 0), 3);
    const FX_FilterType filter = LastFilter();
    const int codecReduce = filter == FX_FilterType::DCT && !m_bIsMask ? reduceLevel : 0;
    const int sampleReduce = filter == FX_FilterType::DCT || filter == FX_FilterType::JPX ? 0 : reduceLevel;
    DecodedSamples s;
    if (!DecodeImageData(m_pStream, s, codecReduce))
        return false;
    bool fromCodec = s.width > 0;
    // Decoded below the image's own size (for a small drawing): a finer soft mask is not
    // raised to.
    const bool reduced =
        sampleReduce > 0 || (fromCodec && codecReduce > 0 && (s.width < width || s.height < height));
    if (fromCodec && (s.width != width || s.height != height)) {
        // The codec's own size wins over a dictionary that disagrees.
        width = s.width;
        height = s.height;
        if (width > CFX_DIBitmap::kMaxDimension || height > CFX_DIBitmap::kMaxDimension ||
            uint64_t(width) * uint64_t(height) > kMaxPixels)
            return false;
    }

    if (m_bIsMask) {
        if (sampleReduce > 0 && !(fromCodec && s.bpc == 8))
            result->m_pBitmap = ReducedImageMask(dict, s, width, height, sampleReduce);
        else
            result->m_pBitmap = ImageMaskBitmap(dict, s, fromCodec, width, height);
        result->m_bImageMask = result->m_pBitmap != nullptr;
        return result->m_bImageMask;
    }

    SampleLayout layout;
    if (!MakeSampleLayout(m_pDocument, dict, m_bInline, resources, fromCodec, width, height, renderIntent, s,
                          &layout))
        return false;
    const CPDF_Stream* smask = loadMask ? dict->GetStreamBy("SMask") : nullptr;
    // One-bit grey samples without a /Matte to remove are reduced and converted at once.
    std::unique_ptr<CFX_DIBitmap> bitmap;
    if (sampleReduce > 0) {
        // Palette indices and colour-keyed samples keep one sample per block; the others are
        // averaged.
        const CPDF_Object* maskObj = dict->GetElementValue("Mask");
        if (layout.indexed || (maskObj && maskObj->AsArray())) {
            PickSamples(s, layout, &width, &height, sampleReduce);
        } else if (layout.bpc == 1 && layout.nComps == 1 &&
                   !(smask && smask->GetDict()->GetArrayBy("Matte"))) {
            bitmap = ReduceAndConvertBits(s, layout, width, height, sampleReduce, luminosity);
            if (!bitmap)
                return false;
            width = bitmap->GetWidth();
            height = bitmap->GetHeight();
        } else {
            AverageSamples(s, layout, &width, &height, sampleReduce);
        }
        layout.wide = layout.bpc == 16 && !layout.indexed;
    }

    // The soft mask first: a /Matte colour is removed from the samples before conversion.
    std::unique_ptr<CFX_DIBitmap> mask;
    std::vector<float> matte;
    const PixelSize size{width, height};
    const PixelSize outSize = smask && !reduced ? SoftMaskDetailSize(smask, width, height, detailSide) : size;
    if (smask)
        mask = LoadSoftMask(m_pDocument, smask, outSize.width, outSize.height, &matte);
    MatteRemoval matteRemoval;
    PrepareMatteRemoval(layout, mask.get(), std::move(matte), width, height, &matteRemoval);

    if (!bitmap)
        bitmap = ConvertSamples(s, layout, matteRemoval, width, height, luminosity);
    if (!bitmap)
        return false;
    if (outSize != size) {
        if (mask)
            bitmap = ResampleNearest(*bitmap, outSize.width, outSize.height);
        if (!bitmap)
            return false;
    }
    result->m_pBitmap = std::move(bitmap);
    if (!loadMask)
        return true;
    if (!smask)
        mask = LoadOtherMask(m_pDocument, dict, s, layout, width, height);
    result->m_pMask = std::move(mask);
    return true;
}

namespace {

std::unique_ptr<CFX_DIBitmap> LoadSoftMask(CPDF_Document* doc,
                                           const CPDF_Stream* smask,
                                           int width,
                                           int height,
                                           std::vector<float>* matte) {
    const CPDF_Dictionary* dict = smask->GetDict();
    if (const CPDF_Array* m = dict->GetArrayBy("Matte")) {
        // In the parent image's colour space; the caller checks the count.
        for (int i = 0; i < m->GetCount() && i < CPDF_ColorSpace::kMaxComponents; ++i)
            matte->push_back(m->GetNumberAt(i));
    }
    const int64_t mw = dict->GetIntegerBy("Width"), mh = dict->GetIntegerBy("Height");
    if (mw > CFX_DIBitmap::kMaxDimension || mh > CFX_DIBitmap::kMaxDimension ||
        (mw > 0 && mh > 0 && uint64_t(mw) * uint64_t(mh) > CPDF_Image::kMaxPixels))
        return SampleLargeSoftMask(smask, width, height);
    CPDF_Image image(doc, const_cast<CPDF_Stream*>(smask));
    // A mask much finer than the size wanted loads reduced, never below that size.
    int level = 0;
    while (level < 3 && mw > 0 && mh > 0 && ReducedSide(int(mw), level + 1) >= width &&
           ReducedSide(int(mh), level + 1) >= height)
        ++level;
    CPDF_ImageLoadResult r;
    // A grey mask of up to 8 bits comes back as its luminosity already, without a colour bitmap.
    if (!image.LoadDIBSource(&r, nullptr, false, -1, level, 0, true) || !r.m_pBitmap)
        return nullptr;
    const CFX_DIBitmap& src = *r.m_pBitmap;
    // Levels already: a grey mask read as its luminosity, or an image mask reduced to coverage.
    const bool levels = src.GetFormat() == FXDIB_8bppMask;
    // A mask that says it is an image mask comes back as bits, which paint where set.
    const bool bits = src.GetFormat() == FXDIB_1bppMask;
    if (levels && src.GetWidth() == width && src.GetHeight() == height)
        return std::move(r.m_pBitmap);
    auto mask = std::make_unique<CFX_DIBitmap>();
    if (!mask->Create(width, height, FXDIB_8bppMask))
        return nullptr;
    for (int y = 0; y < height; ++y) {
        int sy = int(int64_t(y) * src.GetHeight() / height);
        const uint8_t* srow = src.GetScanline(sy);
        uint8_t* drow = mask->GetScanline(y);
        for (int x = 0; x < width; ++x) {
            int sx = int(int64_t(x) * src.GetWidth() / width);
            // Luminosity of the (grey) soft-mask image.
            if (levels)
                drow[x] = srow[sx];
            else if (bits)
                drow[x] = (srow[sx / 8] & (0x80 >> (sx % 8))) ? 255 : 0;
            else
                drow[x] = LuminosityOf(srow + sx * 4);
        }
    }
    return mask;
}

}  // namespace
