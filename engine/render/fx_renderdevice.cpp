/*
 * Forwards clip, path, image and bitmap calls from the device front to the single driver it owns,
 * and supplies substitutes when that driver refuses some of them. SetDeviceDriver has to come
 * first: until then the drawing calls return false and the state calls do nothing. Installing a
 * driver caches its size, depth and capabilities, while the cached clip box is read again after
 * each clip change or restore, because StretchDIBits cuts its target against it. Substitutes are
 * tried in order, from the driver's direct call to a path or to normal blending.
 */
#include "engine/render/fx_renderdevice.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>

IFX_RenderDeviceDriver::~IFX_RenderDeviceDriver() = default;

// Default for drivers without their own image drawing: runs the whole StartDIBits, ContinueDIBits,
// CancelDIBits sequence in one call, without a pause object.
bool IFX_RenderDeviceDriver::DrawQImage(const QImage& image, const CFX_Matrix& matrix, int alpha, bool smooth,
                                        int blendType) {
    if (image.isNull())
        return false;
    // This copy owns the pixels whose address goes to Create, so it has to stay in scope until the
    // loop below has finished.
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    CFX_DIBitmap bitmap;
    if (!bitmap.Create(argb.width(), argb.height(), FXDIB_Argb, argb.bits(), argb.bytesPerLine()))
        return false;
    void* handle = nullptr;
    if (!StartDIBits(&bitmap, alpha, 0, &matrix, smooth ? 0 : FXDIB_NOSMOOTH, handle, 0, nullptr, blendType))
        return false;
    // A null handle after a successful start means there is nothing left to continue or release.
    // Otherwise the loop runs until the driver reports no more work, and the handle is cancelled
    // in either case.
    if (handle) {
        while (ContinueDIBits(handle, nullptr)) {
        }
        CancelDIBits(handle);
    }
    return true;
}

CFX_RenderDevice::CFX_RenderDevice() = default;

CFX_RenderDevice::~CFX_RenderDevice() = default;

// Replacing a driver destroys the previous one. Passing null leaves the cached sizes and clip box
// at their old values.
void CFX_RenderDevice::SetDeviceDriver(std::unique_ptr<IFX_RenderDeviceDriver> driver) {
    m_pDriver = std::move(driver);
    if (!m_pDriver)
        return;
    m_Width = m_pDriver->GetDeviceCaps(FXDC_PIXEL_WIDTH);
    m_Height = m_pDriver->GetDeviceCaps(FXDC_PIXEL_HEIGHT);
    m_BPP = m_pDriver->GetDeviceCaps(FXDC_BITS_PIXEL);
    m_RenderCaps = m_pDriver->GetDeviceCaps(FXDC_RENDER_CAPS);
    m_DeviceClass = m_pDriver->GetDeviceCaps(FXDC_DEVICE_CLASS);
    // Comes after the size is read, since the fallback clip box is built from m_Width and
    // m_Height.
    UpdateClipBox();
}

bool CFX_RenderDevice::DrawQImage(const QImage& image, const CFX_Matrix& matrix, int alpha, bool smooth,
                                  int blendType) {
    if (!m_pDriver)
        return false;
    if (m_pDriver->DrawQImage(image, matrix, alpha, smooth, blendType))
        return true;
    // Only a blended draw gets a second try, so a refusal with blend type 0 is final.
    return blendType != 0 && m_pDriver->DrawQImage(image, matrix, alpha, smooth, 0);
}

// Relies on QTransform's types being ordered by complexity, with identity and translation lowest;
// a scale in either the world or the device transform gives false.
bool CFX_RenderDevice::IsPainterUntransformed() const {
    QPainter* painter = GetPainter();
    return painter && painter->worldTransform().type() <= QTransform::TxTranslate &&
           painter->deviceTransform().type() <= QTransform::TxTranslate;
}

// Without a driver, or when it reports no clip box, the whole device area counts as visible.
void CFX_RenderDevice::UpdateClipBox() {
    if (!m_pDriver || !m_pDriver->GetClipBox(&m_ClipBox))
        m_ClipBox = FX_RECT(0, 0, m_Width, m_Height);
}

void CFX_RenderDevice::SaveState() {
    if (m_pDriver)
        m_pDriver->SaveState();
}

void CFX_RenderDevice::RestoreState(bool keepSaved) {
    if (!m_pDriver)
        return;
    m_pDriver->RestoreState(keepSaved);
    // Restoring can widen the clip again, which the cached box would otherwise miss.
    UpdateClipBox();
}

bool CFX_RenderDevice::SetClip_PathFill(const CFX_PathData* path, const CFX_Matrix* matrix, int fillMode) {
    if (!m_pDriver || !path)
        return false;
    bool ok = m_pDriver->SetClip_PathFill(path, matrix, fillMode);
    // Read even when the driver reports failure, so the cache follows whatever clip is now in
    // force.
    UpdateClipBox();
    return ok;
}

bool CFX_RenderDevice::SetClip_PathStroke(const CFX_PathData* path,
                                          const CFX_Matrix* matrix,
                                          const CFX_GraphStateData* graphState) {
    if (!m_pDriver || !path)
        return false;
    bool ok = m_pDriver->SetClip_PathStroke(path, matrix, graphState);
    UpdateClipBox();
    return ok;
}

bool CFX_RenderDevice::SetClip_Rect(const FX_RECT& rect) {
    CFX_PathData path;
    path.AppendRect(float(rect.left), float(rect.bottom), float(rect.right), float(rect.top));
    return SetClip_PathFill(&path, nullptr, FXFILL_WINDING);
}

bool CFX_RenderDevice::DrawPath(const CFX_PathData* path, const CFX_Matrix* matrix,
                                const CFX_GraphStateData* graphState, uint32_t fillColor, uint32_t strokeColor,
                                int fillMode, int alphaFlag, void* iccTransform, int blendType) {
    if (!m_pDriver || !path)
        return false;
    // The fill rule sits in the low two bits; option bits such as FX_FILL_STROKE (0x40) are masked
    // off, so 0x40 alone counts as no fill.
    int fillType = fillMode & 3;
    bool stroke = graphState && FXARGB_A(strokeColor) != 0 && !(fillMode & FX_FILL_STROKE && false);
    // A filled, unstroked axis-aligned rectangle becomes a rectangle fill when the driver allows.
    if (fillType != FXFILL_NONE && !stroke && blendType == 0 && m_pDriver->CanFillRectPaths() &&
        (path->GetPointCount() == 4 || path->GetPointCount() == 5)) {
        CFX_FloatRect rect;
        // The matrix is applied here, so the comparison with whole pixels is made on the
        // transformed rectangle. An edge at 10.005 is within 0.01 of pixel 10 and may pass; one at
        // 10.5 never does and goes to DrawPath.
        if (path->IsRect(matrix, &rect)) {
            FX_RECT r = rect.GetOutterRect();
            // Only whole-pixel rectangles: a fractional edge would lose its anti-aliasing.
            if (std::abs(rect.left - r.left) < 0.01f && std::abs(rect.right - r.right) < 0.01f &&
                std::abs(rect.top - r.top) < 0.01f && std::abs(rect.bottom - r.bottom) < 0.01f &&
                m_pDriver->FillRect(&r, fillColor, alphaFlag, iccTransform, blendType))
                return true;
        }
    }
    if (m_pDriver->DrawPath(path, matrix, graphState, fillColor, strokeColor, fillMode, alphaFlag, iccTransform,
                            blendType))
        return true;
    // A driver without blend modes paints with normal blending.
    return blendType != 0 && m_pDriver->DrawPath(path, matrix, graphState, fillColor, strokeColor, fillMode,
                                                 alphaFlag, iccTransform, 0);
}

bool CFX_RenderDevice::FillRect(const FX_RECT* rect, uint32_t color, int alphaFlag, void* iccTransform,
                                int blendType) {
    if (!m_pDriver || !rect)
        return false;
    if (m_pDriver->FillRect(rect, color, alphaFlag, iccTransform, blendType))
        return true;
    // The same area as a filled path without a matrix, as the rectangle is already in device
    // coordinates. The blend type is kept, with no retry in normal mode.
    CFX_PathData path;
    path.AppendRect(float(rect->left), float(rect->bottom), float(rect->right), float(rect->top));
    return m_pDriver->DrawPath(&path, nullptr, nullptr, color, 0, FXFILL_WINDING, alphaFlag, iccTransform,
                               blendType);
}

bool CFX_RenderDevice::DrawCosmeticLine(float x1, float y1, float x2, float y2, uint32_t color, int alphaFlag,
                                        void* iccTransform, int blendType) {
    if (!m_pDriver)
        return false;
    if (m_pDriver->DrawCosmeticLine(x1, y1, x2, y2, color, alphaFlag, iccTransform, blendType))
        return true;
    // Falls back to a two-point path stroked at width 0; the colour moves to the stroke argument
    // and the fill is off.
    CFX_GraphStateData gs;
    gs.m_LineWidth = 0;
    CFX_PathData path;
    path.AppendPoint(x1, y1, FXPT_MOVETO);
    path.AppendPoint(x2, y2, FXPT_LINETO);
    return m_pDriver->DrawPath(&path, nullptr, &gs, 0, color, FXFILL_NONE, alphaFlag, iccTransform, blendType);
}

bool CFX_RenderDevice::GetDIBits(CFX_DIBitmap* bitmap, int left, int top) {
    return m_pDriver && bitmap && m_pDriver->GetDIBits(bitmap, left, top);
}

bool CFX_RenderDevice::SetDIBits(const CFX_DIBitmap* bitmap, int left, int top, int blendType) {
    if (!m_pDriver || !bitmap)
        return false;
    FX_RECT src(0, 0, bitmap->GetWidth(), bitmap->GetHeight());
    return m_pDriver->SetDIBits(bitmap, 0, &src, left, top, blendType);
}

bool CFX_RenderDevice::StretchDIBits(const CFX_DIBitmap* bitmap, int left, int top, int destWidth, int destHeight,
                                     uint32_t flags, int blendType) {
    if (!m_pDriver || !bitmap)
        return false;
    // A negative size puts right before left: left 100 with width -50 gives 100..50, which
    // Normalize turns into 50..100 so that the intersection works. The driver still receives the
    // signed sizes.
    FX_RECT clip(left, top, left + destWidth, top + destHeight);
    clip.Normalize();
    clip.Intersect(m_ClipBox);
    // Nothing visible to draw counts as success, not as a refusal.
    if (clip.IsEmpty())
        return true;
    return m_pDriver->StretchDIBits(bitmap, 0, left, top, destWidth, destHeight, &clip, flags, 0, nullptr,
                                    blendType);
}

bool CFX_RenderDevice::StartDIBits(const CFX_DIBitmap* bitmap, int bitmapAlpha, uint32_t color,
                                   const CFX_Matrix* matrix, uint32_t flags, void*& handle, int blendType) {
    // Cleared before the checks, so a caller never sees a stale handle after a failure. On success
    // the caller drives ContinueDIBits and then releases a non-null handle with CancelDIBits.
    handle = nullptr;
    if (!m_pDriver || !bitmap || !matrix)
        return false;
    return m_pDriver->StartDIBits(bitmap, bitmapAlpha, color, matrix, flags, handle, 0, nullptr, blendType);
}
