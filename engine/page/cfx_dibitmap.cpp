/*
 * Holds, copies and converts pixel buffers. Create fixes size, format and pitch, and the other
 * methods then walk the pixels row by row through GetScanline. m_pBuffer is the pointer in use for
 * owned and external pixels alike, while m_Owned holds only memory allocated here, so an external
 * buffer is not freed. Clone, FlipImage and SwapXY return new bitmaps, or null without a buffer or
 * when Create fails; ConvertFormat and LoadChannel change the bitmap itself. GetPixel brings the
 * known formats to one ARGB value, on which both of these build.
 */
#include "engine/page/cfx_dibitmap.h"

#include <cstring>

#include "engine/core/fx_largebuffer.h"

namespace {

// CalcPitch takes the bit count from the low byte of the format, so a value outside this list
// would produce a pitch for a layout that the pixel code does not know.
bool IsKnownFormat(FXDIB_Format f) {
    switch (f) {
        case FXDIB_1bppRgb:
        case FXDIB_8bppRgb:
        case FXDIB_Rgb:
        case FXDIB_Rgb32:
        case FXDIB_1bppMask:
        case FXDIB_8bppMask:
        case FXDIB_Argb:
            return true;
        default:
            return false;
    }
}

}  // namespace

// With clear 0 and set 255, the entry for 0xA0 is 255, 0, 255, 0, 0, 0, 0, 0: k = 0 looks at bit
// 7, the leftmost sample.
FX_BitExpansion FX_MakeBitExpansion(uint8_t clear, uint8_t set) {
    FX_BitExpansion table;
    for (int b = 0; b < 256; ++b) {
        for (int k = 0; k < 8; ++k)
            table[size_t(b)][size_t(k)] = ((b >> (7 - k)) & 1) ? set : clear;
    }
    return table;
}

// A width of 19 makes two copies of eight bytes and one of three, the last from src[2].
void FX_ExpandBitRow(const uint8_t* src, int width, const FX_BitExpansion& table, uint8_t* dst) {
    const int whole = width / 8;
    for (int i = 0; i < whole; ++i)
        memcpy(dst + size_t(i) * 8, table[src[i]].data(), 8);
    // The partial byte is read only when some of its samples are needed, so src may end after
    // (width + 7) / 8 bytes and dst after width bytes.
    if (width % 8)
        memcpy(dst + size_t(whole) * 8, table[src[whole]].data(), size_t(width % 8));
}

// The deleter carries the byte count because the release call needs it along with the pointer;
// Create stores the size it allocated.
void CFX_DIBitmap::FreeDeleter::operator()(uint8_t* p) const {
    FX_FreeZeroed(p, size);
}

int CFX_DIBitmap::CalcPitch(int width, FXDIB_Format format) {
    if (width <= 0 || width > kMaxDimension || !IsKnownFormat(format))
        return 0;
    // Rows round up to whole 32-bit words. Ten pixels of 24 bits are 240 bits, (240 + 31) / 32 is
    // 8 words, so the pitch is 32 bytes.
    int64_t bits = int64_t(width) * (format & 0xFF);
    return static_cast<int>((bits + 31) / 32 * 4);
}

// The old state goes first, so a failed call leaves an empty bitmap with a null buffer, not the
// previous picture.
bool CFX_DIBitmap::Create(int width, int height, FXDIB_Format format, uint8_t* externalBuffer, int pitch) {
    m_Owned.reset();
    m_pBuffer = nullptr;
    m_Width = m_Height = m_Pitch = 0;
    m_Format = FXDIB_Invalid;
    m_Palette.clear();
    if (height <= 0 || height > kMaxDimension)
        return false;
    int minPitch = CalcPitch(width, format);
    if (!minPitch)
        return false;
    // Zero asks for the computed pitch. A caller's own pitch may be larger, for padded rows, but
    // not too small to hold a row.
    if (pitch == 0)
        pitch = minPitch;
    if (pitch < minPitch)
        return false;
    // Multiplied in 64 bits, since a caller's pitch times the height can exceed an int. The limit
    // holds for external buffers too.
    uint64_t bytes = uint64_t(pitch) * uint64_t(height);
    if (bytes > kMaxBufferBytes)
        return false;
    if (externalBuffer) {
        m_pBuffer = externalBuffer;
    } else {
        m_Owned = std::unique_ptr<uint8_t[], FreeDeleter>(
            static_cast<uint8_t*>(FX_AllocZeroed(static_cast<size_t>(bytes))), FreeDeleter{static_cast<size_t>(bytes)});
        if (!m_Owned)
            return false;
        m_pBuffer = m_Owned.get();
    }
    // The size is set only once a buffer is in place, so a nonzero width or height implies a
    // usable m_pBuffer.
    m_Width = width;
    m_Height = height;
    m_Pitch = pitch;
    m_Format = format;
    return true;
}

// An index the palette does not cover falls back to black and white for 1-bit images and to the
// grey ramp otherwise: 0x80 gives 0xFF808080.
uint32_t CFX_DIBitmap::GetPaletteArgb(int index) const {
    if (index >= 0 && index < static_cast<int>(m_Palette.size()))
        return m_Palette[index];
    if (GetBPP() == 1)
        return index ? 0xFFFFFFFF : 0xFF000000;
    uint32_t v = static_cast<uint32_t>(index & 0xFF);
    return 0xFF000000 | (v << 16) | (v << 8) | v;
}

// Positions outside the bitmap give 0, the same value as a fully transparent black pixel. Packed
// samples start at the high bit: x = 10 tests 0x20 in row[1].
uint32_t CFX_DIBitmap::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return 0;
    const uint8_t* row = GetScanline(y);
    switch (m_Format) {
        case FXDIB_1bppMask:
            return (row[x / 8] & (0x80 >> (x % 8))) ? 0xFF000000 : 0;
        case FXDIB_8bppMask:
            return uint32_t(row[x]) << 24;
        case FXDIB_1bppRgb:
            return GetPaletteArgb((row[x / 8] & (0x80 >> (x % 8))) ? 1 : 0);
        case FXDIB_8bppRgb:
            return GetPaletteArgb(row[x]);
        case FXDIB_Rgb: {
            const uint8_t* p = row + x * 3;
            return 0xFF000000 | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        case FXDIB_Rgb32: {
            const uint8_t* p = row + x * 4;
            return 0xFF000000 | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        case FXDIB_Argb: {
            const uint8_t* p = row + x * 4;
            return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        default:
            return 0;
    }
}

void CFX_DIBitmap::Clear(uint32_t argb) {
    if (!m_pBuffer)
        return;
    for (int y = 0; y < m_Height; ++y) {
        uint8_t* row = GetScanline(y);
        switch (m_Format) {
            case FXDIB_Argb:
            case FXDIB_Rgb32:
                for (int x = 0; x < m_Width; ++x) {
                    row[x * 4] = argb & 0xFF;
                    row[x * 4 + 1] = (argb >> 8) & 0xFF;
                    row[x * 4 + 2] = (argb >> 16) & 0xFF;
                    row[x * 4 + 3] = m_Format == FXDIB_Argb ? (argb >> 24) : 0xFF;
                }
                break;
            case FXDIB_Rgb:
                for (int x = 0; x < m_Width; ++x) {
                    row[x * 3] = argb & 0xFF;
                    row[x * 3 + 1] = (argb >> 8) & 0xFF;
                    row[x * 3 + 2] = (argb >> 16) & 0xFF;
                }
                break;
            case FXDIB_8bppMask:
                // The fill runs over the whole pitch, row padding included. Masks take their value
                // from the alpha byte of the colour.
                memset(row, argb >> 24, m_Pitch);
                break;
            case FXDIB_1bppMask:
                memset(row, (argb >> 24) ? 0xFF : 0, m_Pitch);
                break;
            default:
                memset(row, argb & 0xFF, m_Pitch);
                break;
        }
    }
}

// The copy owns its pixels even when this bitmap lies over an external buffer. It gets the minimum
// pitch, so rows are copied one by one at the smaller of the two pitches.
std::unique_ptr<CFX_DIBitmap> CFX_DIBitmap::Clone() const {
    auto copy = std::make_unique<CFX_DIBitmap>();
    if (!m_pBuffer || !copy->Create(m_Width, m_Height, m_Format))
        return nullptr;
    for (int y = 0; y < m_Height; ++y)
        memcpy(copy->GetScanline(y), GetScanline(y), std::min(m_Pitch, copy->m_Pitch));
    copy->m_Palette = m_Palette;
    return copy;
}

namespace {

// Copies one pixel between two bitmaps of the same format.
inline void CopyPixel(const CFX_DIBitmap& src, int sx, int sy, CFX_DIBitmap& dst, int dx, int dy) {
    int bpp = src.GetBPP();
    const uint8_t* s = src.GetScanline(sy);
    uint8_t* d = dst.GetScanline(dy);
    // Eight pixels share a byte, so one bit is set or cleared and its neighbours are kept.
    if (bpp == 1) {
        bool on = s[sx / 8] & (0x80 >> (sx % 8));
        if (on)
            d[dx / 8] |= (0x80 >> (dx % 8));
        else
            d[dx / 8] &= ~(0x80 >> (dx % 8));
        return;
    }
    int bytes = bpp / 8;
    memcpy(d + dx * bytes, s + sx * bytes, bytes);
}

}  // namespace

// The palette goes along because indices are moved unchanged. With a width of 4 and xFlip, column
// 0 lands in column 3.
std::unique_ptr<CFX_DIBitmap> CFX_DIBitmap::FlipImage(bool xFlip, bool yFlip) const {
    auto out = std::make_unique<CFX_DIBitmap>();
    if (!m_pBuffer || !out->Create(m_Width, m_Height, m_Format))
        return nullptr;
    out->m_Palette = m_Palette;
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            CopyPixel(*this, x, y, *out, xFlip ? m_Width - 1 - x : x, yFlip ? m_Height - 1 - y : y);
    return out;
}

// The result is m_Height wide and m_Width high, and the flips apply to its axes. In a bitmap 3
// wide and 2 high, pixel (2, 0) with xFlip goes to (1, 2).
std::unique_ptr<CFX_DIBitmap> CFX_DIBitmap::SwapXY(bool xFlip, bool yFlip) const {
    auto out = std::make_unique<CFX_DIBitmap>();
    if (!m_pBuffer || !out->Create(m_Height, m_Width, m_Format))
        return nullptr;
    out->m_Palette = m_Palette;
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x) {
            int dx = xFlip ? m_Height - 1 - y : y;
            int dy = yFlip ? m_Width - 1 - x : x;
            CopyPixel(*this, x, y, *out, dx, dy);
        }
    return out;
}

bool CFX_DIBitmap::ConvertFormat(FXDIB_Format format) {
    if (format == m_Format)
        return true;
    if (format != FXDIB_Argb && format != FXDIB_Rgb32)
        return false;
    if (!m_pBuffer)
        return false;
    // The pixels are built in a separate bitmap, so a failed allocation leaves this one as it was.
    CFX_DIBitmap out;
    if (!out.Create(m_Width, m_Height, format))
        return false;
    for (int y = 0; y < m_Height; ++y) {
        uint8_t* d = out.GetScanline(y);
        for (int x = 0; x < m_Width; ++x) {
            uint32_t argb = GetPixel(x, y);
            if (IsAlphaMask())
                argb = argb & 0xFF000000;  // black with the mask as alpha
            d[x * 4] = argb & 0xFF;
            d[x * 4 + 1] = (argb >> 8) & 0xFF;
            d[x * 4 + 2] = (argb >> 16) & 0xFF;
            d[x * 4 + 3] = format == FXDIB_Argb ? (argb >> 24) : 0xFF;
        }
    }
    // Taking over the new storage detaches the bitmap from an external buffer, which keeps its old
    // pixels. Row pointers fetched earlier no longer refer to this bitmap's pixels, and the
    // palette goes because its colours are now in them.
    m_Owned = std::move(out.m_Owned);
    m_pBuffer = m_Owned.get();
    m_Pitch = out.m_Pitch;
    m_Format = format;
    m_Palette.clear();
    return true;
}

bool CFX_DIBitmap::LoadChannel(const CFX_DIBitmap& mask) {
    if (!mask.GetBuffer() || !mask.IsAlphaMask() || !m_pBuffer)
        return false;
    if (m_Format != FXDIB_Argb && !ConvertFormat(FXDIB_Argb))
        return false;
    for (int y = 0; y < m_Height; ++y) {
        // Scales by rounding down, with the product in 64 bits: for a mask of 50 rows on 100, row
        // 99 reads mask row 49, so the result stays inside the mask.
        int my = static_cast<int>(int64_t(y) * mask.GetHeight() / m_Height);
        uint8_t* d = GetScanline(y);
        for (int x = 0; x < m_Width; ++x) {
            int mx = static_cast<int>(int64_t(x) * mask.GetWidth() / m_Width);
            d[x * 4 + 3] = static_cast<uint8_t>(mask.GetPixel(mx, my) >> 24);
        }
    }
    return true;
}
