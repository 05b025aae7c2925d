// Images: the image XObject (or inline image) and its loader, which decodes samples, decode
// arrays, colour spaces and every kind of mask into bitmaps for the renderer.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/fx_string.h"
#include "engine/core/fx_system.h"
#include "engine/page/cfx_dibitmap.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Stream;
class CPDF_ColorSpace;
enum class FX_FilterType;

// What the loader produced: the image (FXDIB_Rgb32, or FXDIB_1bppMask for an image mask, where
// a set bit means "paint") and, when the image has a soft mask, a stencil mask, a colour-key
// mask or an alpha channel, an 8-bit mask of the same size.
struct CPDF_ImageLoadResult {
    std::unique_ptr<CFX_DIBitmap> m_pBitmap;
    std::unique_ptr<CFX_DIBitmap> m_pMask;
    bool m_bImageMask = false;
    // The loader removes a soft mask's /Matte from the colours itself, so this stays 0xFFFFFFFF
    // (no matte left in the bitmap).
    uint32_t m_MatteColor = 0xFFFFFFFF;
};

// Options of SetImage: a matte colour (0xFFFFFFFF for none) and the JPEG quality.
struct CPDF_ImageSetParam {
    uint32_t m_MatteColor = 0xFFFFFFFF;
    int m_Quality = 90;
};

// Compression flags of SetImage.
constexpr int PDF_IMAGE_LOSSY_COMPRESS = 1;
constexpr int PDF_IMAGE_LOSSLESS_COMPRESS = 2;
constexpr int PDF_IMAGE_NO_COMPRESS = 8;

class CPDF_Image {
public:
    // Most pixels an image (or its mask) may have before it is refused: 64 Mpixel, a 256 MiB
    // bitmap.
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

    explicit CPDF_Image(CPDF_Document* doc);
    // An image over a stream; an inline image owns its stream.
    CPDF_Image(CPDF_Document* doc, CPDF_Stream* stream);
    CPDF_Image(CPDF_Document* doc, std::unique_ptr<CPDF_Stream> inlineStream);
    ~CPDF_Image();

    CPDF_Document* GetDocument() const { return m_pDocument; }
    CPDF_Stream* GetStream() const { return m_pStream; }
    CPDF_Dictionary* GetDict() const;
    bool IsInline() const { return m_bInline; }
    void SetInline(bool inlineImage) { m_bInline = inlineImage; }
    CPDF_Dictionary* GetInlineDict() const { return m_bInline ? GetDict() : nullptr; }
    int GetPixelWidth() const { return m_Width; }
    int GetPixelHeight() const { return m_Height; }
    bool IsMask() const { return m_bIsMask; }
    // Object number of the image stream; 0xFFFFFFFF for an inline image.
    FX_DWORD GetStreamObjNum() const;
    // /Filter (or /F): a name, or the first name of an array; "" when unfiltered.
    CFX_ByteString GetFilterName() const;

    // Decodes the image and (with loadMask) its masks. resources resolve named colour spaces
    // of inline images. renderIntent is the graphics state's (PDF_INTENT_…, -1 for the default);
    // the image's own /Intent wins over it. Colours premultiplied against a soft mask's /Matte
    // come back with the matte removed. False when nothing could be decoded.
    // reduceLevel (0 to 3) loads the image at 1/2^reduceLevel of its size (rounded up), for an
    // image drawn that small: DCT decodes at that size; the samples of the other filters are
    // averaged over each block before colour conversion (palette indices and colour-keyed
    // samples keep the block's centre sample; an image mask becomes an 8-bit coverage mask).
    // JPX images stay at full size. The bitmap then has the reduced size.
    // A soft mask finer than its image raises the image to the mask's resolution, bounded;
    // detailSide (0: no bound but that one) bounds the longer side it is raised to, for an image
    // drawn that small. With luminosity, an image of one colour component up to 8 bits comes back
    // as an 8-bit mask of its colours' luminosity (what a soft mask is read as) instead of colours.
    bool LoadDIBSource(CPDF_ImageLoadResult* result,
                       const CPDF_Dictionary* resources = nullptr,
                       bool loadMask = true,
                       int renderIntent = -1,
                       int reduceLevel = 0,
                       int detailSide = 0,
                       bool luminosity = false) const;
    // True when LoadDIBSource honours a reduceLevel for this image (every filter but JPX).
    bool CanDecodeReduced() const;
    // The image's last filter (Unknown when unfiltered).
    FX_FilterType LastFilter() const;
    // The same in steps (it runs to completion in Start).
    bool StartLoadDIBSource(const CPDF_Dictionary* resources, bool loadMask);
    bool Continue() { return false; }

    // Writing. Each makes the image's stream (a new indirect object when it has none) hold
    // the given pixels; the image is no longer inline.
    // flags: PDF_IMAGE_LOSSY_COMPRESS (JPEG at param's quality), PDF_IMAGE_LOSSLESS_COMPRESS
    // (Flate) or PDF_IMAGE_NO_COMPRESS; masks are always lossless. A 1-bit mask bitmap becomes
    // an ImageMask with Decode [1 0]; an alpha channel or a given mask becomes an /SMask.
    bool SetImage(const CFX_DIBitmap* bitmap,
                  int flags,
                  void* fileWrite = nullptr,
                  const CFX_DIBitmap* mask = nullptr,
                  const CPDF_ImageSetParam* param = nullptr);
    // Embeds a JPEG file byte for byte; false when it is not a readable JPEG.
    bool SetJpegImage(const uint8_t* data, size_t size);
    // A 1-bit bitmap as CCITT Group 4 (ImageMask for mask bitmaps, else DeviceGray).
    bool SetCCITTG4Image(const CFX_DIBitmap* bitmap);
    CPDF_ImageLoadResult* GetLoadResult() { return m_pLoadResult.get(); }

private:
    void ReadGeometry();
    CPDF_Stream* PrepareStream();

    CPDF_Document* m_pDocument;
    CPDF_Stream* m_pStream = nullptr;
    std::unique_ptr<CPDF_Stream> m_pOwnedStream;
    bool m_bInline = false;
    int m_Width = 0;
    int m_Height = 0;
    bool m_bIsMask = false;
    std::unique_ptr<CPDF_ImageLoadResult> m_pLoadResult;
};
