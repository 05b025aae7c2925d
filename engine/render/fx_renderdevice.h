// Render devices: the device-independent front (CFX_RenderDevice) and the driver interface
// (IFX_RenderDeviceDriver) that a raster or printer back end implements.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"
#include "engine/page/cfx_dibitmap.h"

class QImage;
class QPainter;
class CFX_WideString;

// Device capability ids of GetDeviceCaps.
constexpr int FXDC_DEVICE_CLASS = 1;
constexpr int FXDC_PIXEL_WIDTH = 2;
constexpr int FXDC_PIXEL_HEIGHT = 3;
constexpr int FXDC_BITS_PIXEL = 4;
constexpr int FXDC_RENDER_CAPS = 7;
// Device classes.
constexpr int FXDC_DISPLAY = 1;
constexpr int FXDC_PRINTER = 2;
// Render caps bits.
constexpr int FXRC_GET_BITS = 0x01;
constexpr int FXRC_BIT_MASK = 0x02;
constexpr int FXRC_ALPHA_PATH = 0x10;
constexpr int FXRC_ALPHA_IMAGE = 0x20;
constexpr int FXRC_BLEND_MODE = 0x40;
constexpr int FXRC_SOFT_CLIP = 0x80;

// Extra bits of a fill mode passed with DrawPath.
constexpr int FXFILL_NOPATHSMOOTH = 0x20;
constexpr int FX_FILL_STROKE = 0x40;
constexpr int FX_STROKE_ADJUST = 0x80;
constexpr int FXFILL_FULLCOVER = 0x100;
// Bits of image drawing flags.
constexpr int FXDIB_NOSMOOTH = 0x01;
constexpr int FXDIB_INTERPOL = 0x02;

// Colours passed to drivers are 0xAARRGGBB.
inline uint32_t ArgbEncode(int a, int r, int g, int b) {
    return (uint32_t(a & 0xFF) << 24) | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}
inline int FXARGB_A(uint32_t c) { return int(c >> 24); }
inline int FXARGB_R(uint32_t c) { return int((c >> 16) & 0xFF); }
inline int FXARGB_G(uint32_t c) { return int((c >> 8) & 0xFF); }
inline int FXARGB_B(uint32_t c) { return int(c & 0xFF); }

class IFX_RenderDeviceDriver {
public:
    virtual ~IFX_RenderDeviceDriver();                                         // 0
    virtual void Begin() {}                                                    // 1
    virtual void End() {}                                                      // 2
    virtual int GetDeviceCaps(int capsId) const = 0;                           // 3
    virtual CFX_Matrix GetCTM() const { return CFX_Matrix(); }                 // 4
    virtual bool IsPSPrintDriver() { return false; }                           // 5
    virtual bool StartRendering() { return true; }                             // 6
    virtual void EndRendering() {}                                             // 7
    virtual void SaveState() = 0;                                              // 8
    virtual void RestoreState(bool keepSaved) = 0;                             // 9
    virtual bool SetClip_PathFill(const CFX_PathData* path, const CFX_Matrix* matrix, int fillMode) = 0;  // 10
    virtual bool SetClip_PathStroke(const CFX_PathData* path,
                                    const CFX_Matrix* matrix,
                                    const CFX_GraphStateData* graphState) = 0;  // 11
    virtual bool DrawPath(const CFX_PathData* path,
                          const CFX_Matrix* matrix,
                          const CFX_GraphStateData* graphState,
                          uint32_t fillColor,
                          uint32_t strokeColor,
                          int fillMode,
                          int alphaFlag = 0,
                          void* iccTransform = nullptr,
                          int blendType = 0) = 0;  // 12
    virtual bool SetPixel(int x, int y, uint32_t color, int alphaFlag = 0, void* iccTransform = nullptr) {  // 13
        (void)x, (void)y, (void)color, (void)alphaFlag, (void)iccTransform;
        return false;
    }
    virtual bool FillRect(const FX_RECT* rect,
                          uint32_t fillColor,
                          int alphaFlag = 0,
                          void* iccTransform = nullptr,
                          int blendType = 0) {  // 14
        (void)rect, (void)fillColor, (void)alphaFlag, (void)iccTransform, (void)blendType;
        return false;
    }
    virtual bool DrawCosmeticLine(float x1, float y1, float x2, float y2, uint32_t color, int alphaFlag = 0,
                                  void* iccTransform = nullptr, int blendType = 0) {  // 15
        (void)x1, (void)y1, (void)x2, (void)y2, (void)color, (void)alphaFlag, (void)iccTransform, (void)blendType;
        return false;
    }
    virtual bool GetClipBox(FX_RECT* rect) = 0;  // 16
    virtual bool GetDIBits(CFX_DIBitmap* bitmap, int left, int top, void* iccTransform = nullptr) {  // 17
        (void)bitmap, (void)left, (void)top, (void)iccTransform;
        return false;
    }
    virtual CFX_DIBitmap* GetBackDrop() { return nullptr; }  // 18
    virtual bool SetDIBits(const CFX_DIBitmap* bitmap, uint32_t color, const FX_RECT* srcRect, int left, int top,
                           int blendType, int alphaFlag = 0, void* iccTransform = nullptr) = 0;  // 19
    virtual bool StretchDIBits(const CFX_DIBitmap* bitmap, uint32_t color, int destLeft, int destTop,
                               int destWidth, int destHeight, const FX_RECT* clipRect, uint32_t flags,
                               int alphaFlag = 0, void* iccTransform = nullptr, int blendType = 0) = 0;  // 20
    // Draws the bitmap through matrix (unit square, first row at the top, to device space).
    virtual bool StartDIBits(const CFX_DIBitmap* bitmap, int bitmapAlpha, uint32_t color,
                             const CFX_Matrix* matrix, uint32_t renderFlags, void*& handle, int alphaFlag = 0,
                             void* iccTransform = nullptr, int blendType = 0) = 0;  // 21
    virtual bool ContinueDIBits(void* handle, void* pause) {  // 22
        (void)handle, (void)pause;
        return false;
    }
    virtual void CancelDIBits(void* handle) { (void)handle; }  // 23
    virtual bool DrawDeviceText(int nChars, const void* charPos, void* font, void* cache,
                                const CFX_Matrix* object2Device, float fontSize, uint32_t color,
                                int alphaFlag = 0, void* iccTransform = nullptr) {  // 24
        (void)nChars, (void)charPos, (void)font, (void)cache, (void)object2Device, (void)fontSize, (void)color,
            (void)alphaFlag, (void)iccTransform;
        return false;
    }
    // A printer driver that writes text may lay the text of glyphs it was given as drawings
    // (Type 3 glyphs) over them as text no one sees, for readers to find: texts[i] starts at
    // (xs[i], ys[i]) in text space and runs widths[i] thousandths of the size; text2Device maps
    // text space to the device.
    virtual void DrawTextLayer(int nChars, const CFX_WideString* texts, const float* xs, const float* ys,
                               const float* widths, const CFX_Matrix& text2Device, float fontSize) {
        (void)nChars, (void)texts, (void)xs, (void)ys, (void)widths, (void)text2Device, (void)fontSize;
    }
    virtual void* GetPlatformSurface() const { return nullptr; }  // 25
    virtual int GetDriverType() const { return 0; }                // 26
    virtual void ClearDriver() {}                                  // 27
    // Whether fill-only text may take the normal filled-text route.
    virtual bool CanDrawNormalText() const { return true; }  // 28
    // Whether a filled axis-aligned rectangle path may be drawn as FillRect.
    virtual bool CanFillRectPaths() const { return true; }  // 29
    // The painter that draws on the device, for drivers that paint with one. The renderer paints
    // shadings, patterns, soft masks, text clips and transparency layers with it; without one
    // (null, the default) those parts are left out and the rest goes through the calls above.
    virtual QPainter* GetPainter() const { return nullptr; }  // 30
    // Draws an image through matrix (unit square, first row at the top, to device space) with a
    // constant alpha. The default hands an ARGB copy to StartDIBits.
    virtual bool DrawQImage(const QImage& image, const CFX_Matrix& matrix, int alpha, bool smooth,
                            int blendType);  // 31
};

class CFX_RenderDevice {
public:
    CFX_RenderDevice();
    virtual ~CFX_RenderDevice();
    CFX_RenderDevice(const CFX_RenderDevice&) = delete;
    CFX_RenderDevice& operator=(const CFX_RenderDevice&) = delete;

    // Takes ownership; reads the capabilities and the first clip box.
    void SetDeviceDriver(std::unique_ptr<IFX_RenderDeviceDriver> driver);
    IFX_RenderDeviceDriver* GetDeviceDriver() const { return m_pDriver.get(); }

    bool StartRendering() { return m_pDriver && m_pDriver->StartRendering(); }
    void EndRendering() {
        if (m_pDriver)
            m_pDriver->EndRendering();
    }
    void SaveState();
    void RestoreState(bool keepSaved = false);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetDeviceClass() const { return m_DeviceClass; }
    int GetBPP() const { return m_BPP; }
    int GetRenderCaps() const { return m_RenderCaps; }
    int GetDeviceCaps(int id) const { return m_pDriver ? m_pDriver->GetDeviceCaps(id) : 0; }
    CFX_DIBitmap* GetBitmap() const { return m_pBitmap; }
    void SetBitmap(CFX_DIBitmap* bitmap) { m_pBitmap = bitmap; }
    const FX_RECT& GetClipBox() const { return m_ClipBox; }

    bool SetClip_PathFill(const CFX_PathData* path, const CFX_Matrix* matrix, int fillMode);
    bool SetClip_PathStroke(const CFX_PathData* path, const CFX_Matrix* matrix, const CFX_GraphStateData* graphState);
    bool SetClip_Rect(const FX_RECT& rect);
    bool DrawPath(const CFX_PathData* path, const CFX_Matrix* matrix, const CFX_GraphStateData* graphState,
                  uint32_t fillColor, uint32_t strokeColor, int fillMode, int alphaFlag = 0,
                  void* iccTransform = nullptr, int blendType = 0);
    bool FillRect(const FX_RECT* rect, uint32_t color, int alphaFlag = 0, void* iccTransform = nullptr,
                  int blendType = 0);
    bool DrawCosmeticLine(float x1, float y1, float x2, float y2, uint32_t color, int alphaFlag = 0,
                          void* iccTransform = nullptr, int blendType = 0);
    bool GetDIBits(CFX_DIBitmap* bitmap, int left, int top);
    CFX_DIBitmap* GetBackDrop() { return m_pDriver ? m_pDriver->GetBackDrop() : nullptr; }
    bool SetDIBits(const CFX_DIBitmap* bitmap, int left, int top, int blendType = 0);
    bool StretchDIBits(const CFX_DIBitmap* bitmap, int left, int top, int destWidth, int destHeight,
                       uint32_t flags = 0, int blendType = 0);
    bool StartDIBits(const CFX_DIBitmap* bitmap, int bitmapAlpha, uint32_t color, const CFX_Matrix* matrix,
                     uint32_t flags, void*& handle, int blendType = 0);
    bool ContinueDIBits(void* handle, void* pause) { return m_pDriver && m_pDriver->ContinueDIBits(handle, pause); }
    void CancelDIBits(void* handle) {
        if (m_pDriver)
            m_pDriver->CancelDIBits(handle);
    }
    QPainter* GetPainter() const { return m_pDriver ? m_pDriver->GetPainter() : nullptr; }
    // Draws the image with the blend mode, or in Normal mode when the driver refuses the blend.
    bool DrawQImage(const QImage& image, const CFX_Matrix& matrix, int alpha, bool smooth, int blendType = 0);
    // Whether the painter's transforms are at most translations (glyph masks then land on
    // whole device pixels); false without a painter.
    bool IsPainterUntransformed() const;

protected:
    void UpdateClipBox();

    std::unique_ptr<IFX_RenderDeviceDriver> m_pDriver;
    CFX_DIBitmap* m_pBitmap = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_BPP = 0;
    int m_RenderCaps = 0;
    int m_DeviceClass = FXDC_DISPLAY;
    FX_RECT m_ClipBox;
};
