// Device-independent bitmaps: the pixel buffers that images decode into and that the renderer
// paints on. Byte order of the 32-bit formats is B, G, R, A (QImage ARGB32 in memory).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

enum FXDIB_Format {
    FXDIB_Invalid = 0,
    FXDIB_1bppRgb = 0x001,
    FXDIB_8bppRgb = 0x008,
    FXDIB_Rgb = 0x018,
    FXDIB_Rgb32 = 0x020,
    FXDIB_1bppMask = 0x101,
    FXDIB_8bppMask = 0x108,
    FXDIB_Argb = 0x220,
};

// The eight bytes each byte of packed 1-bit samples stands for (first sample in the high bit),
// `clear` for a 0 bit and `set` for a 1, and a row expanded through such a table: `width` bytes
// of dst from the bits of src, a byte of samples at a time.
using FX_BitExpansion = std::array<std::array<uint8_t, 8>, 256>;
FX_BitExpansion FX_MakeBitExpansion(uint8_t clear, uint8_t set);
void FX_ExpandBitRow(const uint8_t* src, int width, const FX_BitExpansion& table, uint8_t* dst);

class CFX_DIBitmap {
public:
    // Largest pixel buffer a bitmap may own; sizes taken from files are checked against it
    // before anything is allocated.
    static constexpr uint64_t kMaxBufferBytes = uint64_t(1) << 30;
    static constexpr int kMaxDimension = 1 << 16;

    CFX_DIBitmap() = default;
    CFX_DIBitmap(const CFX_DIBitmap&) = delete;
    CFX_DIBitmap& operator=(const CFX_DIBitmap&) = delete;

    // Over an external buffer with a pitch (not copied, not freed), or owning zeroed pixels.
    // False for a bad format or a size beyond the limits.
    bool Create(int width, int height, FXDIB_Format format, uint8_t* externalBuffer = nullptr, int pitch = 0);
    // Row pitch a bitmap of this size would get (4-byte aligned), 0 when too large.
    static int CalcPitch(int width, FXDIB_Format format);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetPitch() const { return m_Pitch; }
    FXDIB_Format GetFormat() const { return m_Format; }
    int GetBPP() const { return m_Format & 0xFF; }
    bool IsAlphaMask() const { return (m_Format & 0x100) != 0; }
    bool HasAlpha() const { return (m_Format & 0x200) != 0; }
    uint8_t* GetBuffer() const { return m_pBuffer; }
    uint8_t* GetScanline(int line) const {
        return line >= 0 && line < m_Height ? m_pBuffer + size_t(line) * m_Pitch : nullptr;
    }

    // Palette of 1- and 8-bit RGB bitmaps as 0xAARRGGBB; empty means grey ramp.
    const std::vector<uint32_t>& GetPalette() const { return m_Palette; }
    void SetPalette(std::vector<uint32_t> palette) { m_Palette = std::move(palette); }
    uint32_t GetPaletteArgb(int index) const;

    std::unique_ptr<CFX_DIBitmap> Clone() const;
    std::unique_ptr<CFX_DIBitmap> FlipImage(bool xFlip, bool yFlip) const;
    std::unique_ptr<CFX_DIBitmap> SwapXY(bool xFlip, bool yFlip) const;
    // In place; only to FXDIB_Argb or FXDIB_Rgb32 (or the same format).
    bool ConvertFormat(FXDIB_Format format);
    // Sets the alpha channel from an 8-bit (or 1-bit) mask of the same size; converts to
    // FXDIB_Argb first. A mask of another size is scaled by nearest neighbour.
    bool LoadChannel(const CFX_DIBitmap& mask);
    // ARGB of one pixel (for tests and small conversions).
    uint32_t GetPixel(int x, int y) const;
    void Clear(uint32_t argb);

private:
    int m_Width = 0;
    int m_Height = 0;
    int m_Pitch = 0;
    FXDIB_Format m_Format = FXDIB_Invalid;
    // Owned pixels come zeroed from the allocator (large ones mapped on huge-page boundaries):
    // a fresh block of many megabytes is already zero, so the first write (decoding, filling
    // the background) is the only pass over it.
    struct FreeDeleter {
        size_t size;
        void operator()(uint8_t* p) const;
    };
    uint8_t* m_pBuffer = nullptr;
    std::unique_ptr<uint8_t[], FreeDeleter> m_Owned;
    std::vector<uint32_t> m_Palette;
};
