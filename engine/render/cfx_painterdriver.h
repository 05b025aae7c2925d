// A render driver that paints with a QPainter. The bitmap device runs it over a QImage that
// wraps the bitmap's pixels; the Qt render device runs it over a caller's painter.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <map>
#include <memory>
#include <tuple>

#include "engine/render/fx_renderdevice.h"

// Path points through a matrix as a QPainterPath (the fill rule from fillMode's low bits).
QPainterPath PathDataToQPainterPath(const CFX_PathData& path, const CFX_Matrix* matrix, int fillMode = FXFILL_WINDING);
// Pen for a stroke in user space (width 0 is a one-pixel hairline).
QPen GraphStateToQPen(const CFX_GraphStateData* graphState, const QColor& colour);
QColor ArgbToQColor(uint32_t argb);
QPainter::CompositionMode BlendToCompositionMode(int blendType);
// A QImage over the bitmap's pixels (no copy) for the formats QImage can address; a
// converted copy for the rest (1-bit, paletted). Masks become colour with the mask as alpha.
QImage DIBitmapToQImage(const CFX_DIBitmap* bitmap, uint32_t maskColour = 0xFF000000);
// QTransform of a CFX_Matrix.
QTransform MatrixToQTransform(const CFX_Matrix& m);

class CFX_PainterDriver : public IFX_RenderDeviceDriver {
public:
    // painter must outlive the driver; width and height are the device size in pixels.
    CFX_PainterDriver(QPainter* painter, int width, int height);
    ~CFX_PainterDriver() override;

    int GetDeviceCaps(int capsId) const override;
    void SaveState() override;
    void RestoreState(bool keepSaved) override;
    bool SetClip_PathFill(const CFX_PathData* path, const CFX_Matrix* matrix, int fillMode) override;
    bool SetClip_PathStroke(const CFX_PathData* path,
                            const CFX_Matrix* matrix,
                            const CFX_GraphStateData* graphState) override;
    bool DrawPath(const CFX_PathData* path,
                  const CFX_Matrix* matrix,
                  const CFX_GraphStateData* graphState,
                  uint32_t fillColor,
                  uint32_t strokeColor,
                  int fillMode,
                  int alphaFlag,
                  void* iccTransform,
                  int blendType) override;
    bool FillRect(const FX_RECT* rect, uint32_t fillColor, int alphaFlag, void* iccTransform, int blendType) override;
    bool DrawCosmeticLine(float x1, float y1, float x2, float y2, uint32_t color, int alphaFlag,
                          void* iccTransform, int blendType) override;
    bool GetClipBox(FX_RECT* rect) override;
    bool SetDIBits(const CFX_DIBitmap* bitmap, uint32_t color, const FX_RECT* srcRect, int left, int top,
                   int blendType, int alphaFlag, void* iccTransform) override;
    bool StretchDIBits(const CFX_DIBitmap* bitmap, uint32_t color, int destLeft, int destTop, int destWidth,
                       int destHeight, const FX_RECT* clipRect, uint32_t flags, int alphaFlag, void* iccTransform,
                       int blendType) override;
    bool StartDIBits(const CFX_DIBitmap* bitmap, int bitmapAlpha, uint32_t color, const CFX_Matrix* matrix,
                     uint32_t renderFlags, void*& handle, int alphaFlag, void* iccTransform,
                     int blendType) override;
    void* GetPlatformSurface() const override { return m_pPainter; }

    // Draws a QImage through matrix (unit square to device, first row at the top).
    bool DrawQImage(const QImage& image, const CFX_Matrix& matrix, int alpha, bool smooth, int blendType) override;
    QPainter* GetPainter() const override { return m_pPainter; }

protected:
    // Whether blend modes other than Normal are painted (the Qt render device refuses them).
    virtual bool SupportsBlend() const { return true; }
    bool ApplyBlend(int blendType);
    // Whether the painter writes a file that keeps images as objects (the Qt render device on
    // a PDF writer): one-bit masks of an opaque colour then go out as stencil masks painted in
    // the pen's colour, and images are handed over through Shared.
    virtual bool WritesImageObjects() const { return false; }
    // The image as the painter is handed it: a writer is given the same QImage for the same
    // pixels, so that it writes each once.
    virtual QImage Shared(const QImage& image) { return image; }
    // The bitmap as an image to draw: a one-bit stencil (set bits paint) with *stencil set when
    // WritesImageObjects() and the mask's colour is opaque, otherwise DIBitmapToQImage's image.
    QImage ImageOf(const CFX_DIBitmap* bitmap, uint32_t colour, bool* stencil);

    QPainter* m_pPainter;
    int m_Width;
    int m_Height;
    int m_SaveDepth = 0;
    // DrawQImage's reductions of large images, by the source's cache key and the reduced size,
    // up to kMaxReducedBytes: an image drawn many times at one size is reduced once.
    static constexpr qint64 kMaxReducedBytes = 64 << 20;
    std::map<std::tuple<qint64, int, int>, QImage> m_Reduced;
    qint64 m_ReducedBytes = 0;
};

// Bitmap driver: QPainter on a QImage wrapping a CFX_DIBitmap's buffer.
class CFX_BitmapDriver final : public CFX_PainterDriver {
public:
    // Null when the bitmap's format cannot be painted on.
    static std::unique_ptr<CFX_BitmapDriver> Create(CFX_DIBitmap* bitmap);
    ~CFX_BitmapDriver() override;

    int GetDeviceCaps(int capsId) const override;
    bool GetDIBits(CFX_DIBitmap* bitmap, int left, int top, void* iccTransform) override;
    CFX_DIBitmap* GetBackDrop() override { return m_pBitmap; }

private:
    CFX_BitmapDriver(CFX_DIBitmap* bitmap, std::unique_ptr<QImage> image, std::unique_ptr<QPainter> painter);
    CFX_DIBitmap* m_pBitmap;
    std::unique_ptr<QImage> m_pImage;
    std::unique_ptr<QPainter> m_pOwnPainter;
};
