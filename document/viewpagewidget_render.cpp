// Pages rendered outside the view: into images for export and thumbnails, through a painter
// for previews, and onto the painter of a print device.
#include <QPainter>

#include <cstring>

#include "document/optionalcontent.h"
#include "document/viewpagewidget.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/page/cpdf_page.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine_ext/render/qtdevice.h"

namespace {

// Largest side of a page image: beyond it the bitmap cannot be made.
constexpr int kMaxImageSide = 32767;

// FPDF_PRINTING is set for every caller, so exported images and previews take the print path too,
// not just print devices. The two options only add bits to it.
int PrintRenderFlags(bool grayscale, bool annotations) {
    return FPDF_PRINTING | (grayscale ? FPDF_GRAYSCALE : 0) | (annotations ? FPDF_ANNOT : 0);
}

}  // namespace

// The rectangle is in widget pixels at the view's current zoom_. Callers rendering at another zoom
// must rescale it by zoom / zoom_.
QRect ViewingPageWidget::VisiblePageRect() const {
    return isVisible() ? visibleRegion().boundingRect() : QRect();
}

// Renders into an engine bitmap, copies that into a QImage and, for currentView, blanks what lies
// outside the viewport. The caller's image is assigned only on success. A 600 x 800 page at zoom
// 1.5 gives 900 x 1200 pixels.
bool ViewingPageWidget::RenderToImage(QImage& image, double zoom, bool grayscale, bool transparent,
                                      bool annotations, bool currentView, int layerMode) {
    if (!loaded_)
        LoadShapes();
    // Written as a negation so that a NaN zoom is refused along with zero and negative ones.
    if (!enginePage_ || !(zoom > 0))
        return false;
    const double w = GetPageWidth() * zoom, h = GetPageHeight() * zoom;
    // Checked on the doubles, before qRound could overflow an int. An 800 high page at zoom 50
    // would need 40000 rows and is refused.
    if (!(w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide))
        return false;
    const int width = qRound(w), height = qRound(h);
    FPDF_BITMAP bitmap = FPDFBitmap_Create(width, height, transparent ? 1 : 0);
    if (!bitmap)
        return false;
    // Both fills are white; the transparent one has alpha 0, so unpainted areas stay see-through.
    FPDFBitmap_FillRect(bitmap, 0, 0, width, height, transparent ? 0x00FFFFFF : 0xFFFFFFFF);
    FPDF_PAGE page = reinterpret_cast<FPDF_PAGE>(enginePage_.get());
    const int flags = PrintRenderFlags(grayscale, annotations);
    {
        // The block keeps the layer states alive for both draws, so page content and form fields
        // are drawn under the same layerMode.
        ScopedLayerStates states(document_, SharedOptionalContentContext(formHandle_), layerMode);
        FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, flags);
        if (annotations && attached_ && hasWidgets_)
            FPDF_FFLDraw(formHandle_, bitmap, page, 0, 0, width, height, 0, flags);
    }
    // This QImage only wraps the bitmap's buffer. The deep copy must be made before
    // FPDFBitmap_Destroy frees the pixels.
    QImage rendered(static_cast<const uchar*>(FPDFBitmap_GetBuffer(bitmap)), width, height,
                    FPDFBitmap_GetStride(bitmap), transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage result = rendered.copy();
    FPDFBitmap_Destroy(bitmap);
    if (result.isNull())
        return false;
    if (currentView) {
        // Only what the viewport shows: the rest of the page stays white.
        const QRect visible = VisiblePageRect();
        // With the view at zoom_ 2 and the image at zoom 1, the scale is 0.5: a visible left edge
        // of 300 becomes 150 in the image.
        const double scale = zoom / zoom_;
        const QRect clip(qRound(visible.left() * scale), qRound(visible.top() * scale),
                         qRound(visible.width() * scale), qRound(visible.height() * scale));
        QImage blank(result.size(), result.format());
        blank.fill(transparent ? QColor(255, 255, 255, 0) : QColor(Qt::white));
        QPainter painter(&blank);
        // Source mode replaces pixels, alpha included, instead of blending them with the fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(clip.topLeft(), result, clip);
        painter.end();
        result = blank;
    }
    image = result;
    return true;
}

// The page size comes from zoom, not from target, which gives only the origin and the clip.
// Without an engine page the target is left white and the call still succeeds.
bool ViewingPageWidget::PaintToPainter(QPainter* painter, const QRect& target, double zoom, bool grayscale,
                                       bool annotations, bool currentView, int layerMode) {
    if (!loaded_)
        LoadShapes();
    if (!painter || !painter->isActive())
        return false;
    painter->fillRect(target, Qt::white);
    if (!enginePage_)
        return true;
    const int width = qRound(GetPageWidth() * zoom), height = qRound(GetPageHeight() * zoom);
    int left = target.left(), top = target.top();
    if (currentView) {
        // The visible part of the page starts at the target's corner.
        const QRect visible = VisiblePageRect();
        const double scale = zoom / zoom_;
        // With target.left() 20 and a scaled visible left of 150, the page starts at -130, so its
        // column 150 lands on 20.
        left -= qRound(visible.left() * scale);
        top -= qRound(visible.top() * scale);
    }
    FPDF_PAGE page = reinterpret_cast<FPDF_PAGE>(enginePage_.get());
    // QRect::right() is the last pixel inside, while FX_RECT ends one past it: left 0 and width
    // 100 give right() 99 and a clip edge of 100.
    const FX_RECT clip(target.left(), target.top(), target.right() + 1, target.bottom() + 1);
    ScopedLayerStates states(document_, SharedOptionalContentContext(formHandle_), layerMode);
    painter->save();
    RenderPageToQtDevice(nullptr, painter, page, left, top, width, height, clip, 0,
                         PrintRenderFlags(grayscale, annotations), 0, 0);
    painter->restore();
    if (annotations && attached_ && hasWidgets_) {
        painter->save();
        DrawFormFieldsToQtDevice(formHandle_, painter, page, left, top, width, height, clip, 0);
        painter->restore();
    }
    return true;
}

// Stretches the whole page to the target's width and height, so the caller chooses a target with
// the page's proportions. It neither paints a white ground nor sets layer states.
bool ViewingPageWidget::RenderToDevice(QPainter* painter, const QRect& target, bool grayscale, bool annotations) {
    if (!loaded_)
        LoadShapes();
    if (!painter || !painter->isActive() || !enginePage_)
        return false;
    FPDF_PAGE page = reinterpret_cast<FPDF_PAGE>(enginePage_.get());
    const FX_RECT clip(target.left(), target.top(), target.right() + 1, target.bottom() + 1);
    painter->save();
    RenderPageToQtDevice(nullptr, painter, page, target.left(), target.top(), target.width(), target.height(), clip,
                         0, PrintRenderFlags(grayscale, annotations) | FPDF_RENDER_LIMITEDIMAGECACHE, 0, 0);
    painter->restore();
    if (attached_ && hasWidgets_) {
        painter->save();
        DrawFormFieldsToQtDevice(formHandle_, painter, page, target.left(), target.top(), target.width(),
                                 target.height(), clip, 0);
        painter->restore();
    }
    return true;
}
