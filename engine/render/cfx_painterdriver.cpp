/*
 * Translates the engine's paths, strokes, colours, masks and bitmaps into Qt types and paints them
 * with QPainter. CFX_PainterDriver does the painting on a painter it is given and counts its saved
 * states, so that its destructor can unwind them. CFX_BitmapDriver owns a painter opened on a
 * QImage that shares a bitmap's pixels, so drawing lands directly in the bitmap. CFX_FxgeDevice
 * installs such a driver and may own the bitmap as well, which must then outlive the driver.
 * Transformed images go from StartDIBits through ImageOf to DrawQImage, which fits, reduces and
 * turns them before drawing.
 */
#include "engine/render/cfx_painterdriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/page/cpdf_graphicstates.h"
#include "engine/render/cfx_fxgedevice.h"

namespace {
// Device width under which a stroke is drawn this wide (lighter than a whole pixel, as other
// readers draw such lines).
constexpr float kMinVisibleLineWidth = 0.25f;
}  // namespace

// Both types map x to a*x + c*y + e and y to b*x + d*y + f, so the six numbers go over in the same
// order, without a transpose.
QTransform MatrixToQTransform(const CFX_Matrix& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

QColor ArgbToQColor(uint32_t argb) {
    return QColor(FXARGB_R(argb), FXARGB_G(argb), FXARGB_B(argb), FXARGB_A(argb));
}

// Without a matrix the points stay in user space, which the stroking code relies on to apply the
// matrix later. Only the low two bits of fillMode choose the rule: anything but FXFILL_ALTERNATE
// gives winding.
QPainterPath PathDataToQPainterPath(const CFX_PathData& path, const CFX_Matrix* matrix, int fillMode) {
    QPainterPath out;
    out.setFillRule((fillMode & 3) == FXFILL_ALTERNATE ? Qt::OddEvenFill : Qt::WindingFill);
    const int n = path.GetPointCount();
    const FX_PATHPOINT* pts = path.GetPoints();
    auto pt = [&](int i) {
        float x = pts[i].m_PointX, y = pts[i].m_PointY;
        if (matrix)
            matrix->TransformPoint(x, y);
        // Keep absurd coordinates from files inside what the rasteriser handles.
        x = std::max(-1e6f, std::min(1e6f, std::isfinite(x) ? x : 0.f));
        // A NaN or infinite coordinate becomes 0, and a finite one such as 5e7 is cut to 1e6. The
        // test for finite values comes first because NaN does not compare usefully in min and max.
        y = std::max(-1e6f, std::min(1e6f, std::isfinite(y) ? y : 0.f));
        return QPointF(x, y);
    };
    // Set once a subpath has begun. It stays set after a close, since QPainterPath then starts the
    // next subpath at the closed one's first point.
    bool open = false;
    for (int i = 0; i < n; ++i) {
        int type = pts[i].m_Flag & FXPT_TYPE;
        if (type == FXPT_MOVETO) {
            out.moveTo(pt(i));
            open = true;
        } else if (type == FXPT_LINETO) {
            // A line with no current point starts its subpath at its own end point; otherwise
            // QPainterPath would draw it from (0, 0).
            if (!open)
                out.moveTo(pt(i));
            out.lineTo(pt(i));
            open = true;
        } else if (type == FXPT_BEZIERTO) {
            // A curve takes three consecutive points: two controls and the end. Moving i on by 2
            // leaves it at the end point, so the close flag below is read from there.
            if (i + 2 < n) {
                out.cubicTo(pt(i), pt(i + 1), pt(i + 2));
                i += 2;
            } else {
                // A curve cut short by the end of the array becomes a straight line to the last
                // point. Setting i to n ends the loop and keeps the close test from reading past
                // the array.
                out.lineTo(pt(n - 1));
                i = n;
            }
            open = true;
        }
        if (i < n && (pts[i].m_Flag & FXPT_CLOSEFIGURE))
            out.closeSubpath();
    }
    return out;
}

// The result is in user space: the width and dashes are meant to be scaled by the matrix the
// caller strokes under. With no graph state it is a solid cosmetic line of width 0, which Qt draws
// one pixel wide at any scale.
QPen GraphStateToQPen(const CFX_GraphStateData* gs, const QColor& colour) {
    QPen pen(colour);
    if (!gs) {
        pen.setWidthF(0);
        pen.setCosmetic(true);
        return pen;
    }
    float width = gs->m_LineWidth;
    pen.setWidthF(width);
    switch (gs->m_LineCap) {
        case CFX_GraphStateData::LineCapRound: pen.setCapStyle(Qt::RoundCap); break;
        case CFX_GraphStateData::LineCapSquare: pen.setCapStyle(Qt::SquareCap); break;
        default: pen.setCapStyle(Qt::FlatCap); break;
    }
    switch (gs->m_LineJoin) {
        case CFX_GraphStateData::LineJoinRound: pen.setJoinStyle(Qt::RoundJoin); break;
        case CFX_GraphStateData::LineJoinBevel: pen.setJoinStyle(Qt::BevelJoin); break;
        default:
            pen.setJoinStyle(Qt::SvgMiterJoin);
            // Qt measures the miter limit in half line widths.
            pen.setMiterLimit(std::max(1.f, gs->m_MiterLimit) / 2);
            break;
    }
    if (!gs->m_DashArray.empty()) {
        // Qt measures dashes in line widths; zero-length dashes still draw caps.
        float unit = width > 0 ? width : 1;
        // With a line width of 2, a dash array of 6 and 4 becomes 3 and 2, and a phase of 2
        // becomes 1. A width of 0 would divide by zero, so the lengths are then used as they are.
        // Negative lengths count as 0.
        QVector<qreal> dashes;
        float total = 0;
        for (float d : gs->m_DashArray) {
            float v = std::max(0.f, d);
            total += v;
            dashes.append(std::max<qreal>(v / unit, 1e-3));
        }
        // Qt needs an even number of entries, dash then gap. An odd list is repeated once: 3, 1, 2
        // becomes 3, 1, 2, 3, 1, 2, which gives the same pattern as cycling through the odd list.
        if (dashes.size() % 2)
            dashes += dashes;
        // The total is taken before the 1e-3 floor, so an array of nothing but zeros is recognised
        // here and leaves the line solid.
        if (total > 0) {
            pen.setDashPattern(dashes);
            pen.setDashOffset(gs->m_DashPhase / unit);
        }
    }
    return pen;
}

// A mode without a case here falls back to SourceOver, and ApplyBlend still returns true for it.
QPainter::CompositionMode BlendToCompositionMode(int blendType) {
    switch (blendType) {
        case FXDIB_BLEND_MULTIPLY: return QPainter::CompositionMode_Multiply;
        case FXDIB_BLEND_SCREEN: return QPainter::CompositionMode_Screen;
        case FXDIB_BLEND_OVERLAY: return QPainter::CompositionMode_Overlay;
        case FXDIB_BLEND_DARKEN: return QPainter::CompositionMode_Darken;
        case FXDIB_BLEND_LIGHTEN: return QPainter::CompositionMode_Lighten;
        case FXDIB_BLEND_COLORDODGE: return QPainter::CompositionMode_ColorDodge;
        case FXDIB_BLEND_COLORBURN: return QPainter::CompositionMode_ColorBurn;
        case FXDIB_BLEND_HARDLIGHT: return QPainter::CompositionMode_HardLight;
        case FXDIB_BLEND_SOFTLIGHT: return QPainter::CompositionMode_SoftLight;
        case FXDIB_BLEND_DIFFERENCE: return QPainter::CompositionMode_Difference;
        case FXDIB_BLEND_EXCLUSION: return QPainter::CompositionMode_Exclusion;
        default: return QPainter::CompositionMode_SourceOver;
    }
}

// The first three formats return a QImage that only points at the bitmap's buffer, so the bitmap
// must stay alive and keep its buffer while the image is in use. The mask and paletted formats
// return an image with its own pixels. A missing buffer, an unlisted format or a failed allocation
// gives a null image, which callers test for.
QImage DIBitmapToQImage(const CFX_DIBitmap* bmp, uint32_t maskColour) {
    if (!bmp || !bmp->GetBuffer())
        return QImage();
    const int w = bmp->GetWidth(), h = bmp->GetHeight();
    uchar* buf = bmp->GetBuffer();
    switch (bmp->GetFormat()) {
        case FXDIB_Rgb32: return QImage(buf, w, h, bmp->GetPitch(), QImage::Format_RGB32);
        case FXDIB_Argb: return QImage(buf, w, h, bmp->GetPitch(), QImage::Format_ARGB32);
        case FXDIB_Rgb: return QImage(buf, w, h, bmp->GetPitch(), QImage::Format_BGR888);
        case FXDIB_8bppMask:
        case FXDIB_1bppMask: {
            QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
            if (out.isNull())
                return out;
            const int ma = FXARGB_A(maskColour);
            for (int y = 0; y < h; ++y) {
                const uint8_t* src = bmp->GetScanline(y);
                uint32_t* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    // One-bit rows hold the leftmost pixel in the highest bit: x = 10 reads byte
                    // 1, shifted right by 5. The bit is widened to 0 or 255 so that both mask
                    // formats share the steps below.
                    int a = bmp->GetFormat() == FXDIB_8bppMask ? src[x] : ((src[x >> 3] >> (7 - (x & 7))) & 1) * 255;
                    // The mask value is scaled by the colour's own alpha: 128 under a colour of
                    // alpha 128 gives 128 * 128 / 255 = 64.
                    a = a * ma / 255;
                    // The output format is premultiplied, so the colour channels have to be scaled
                    // by the alpha before they are stored.
                    dst[x] = qPremultiply(qRgba(FXARGB_R(maskColour), FXARGB_G(maskColour), FXARGB_B(maskColour), a));
                }
            }
            return out;
        }
        case FXDIB_8bppRgb:
        case FXDIB_1bppRgb: {
            QImage out(w, h, QImage::Format_RGB32);
            if (out.isNull())
                return out;
            for (int y = 0; y < h; ++y) {
                uint32_t* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
                // GetPixel supplies the colour of each pixel, so this branch need not know the bit
                // layout or the palette.
                for (int x = 0; x < w; ++x)
                    dst[x] = bmp->GetPixel(x, y);
            }
            return out;
        }
        default: return QImage();
    }
}

CFX_PainterDriver::CFX_PainterDriver(QPainter* painter, int width, int height)
    : m_pPainter(painter), m_Width(width), m_Height(height) {
    m_pPainter->setRenderHint(QPainter::Antialiasing, true);
    m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Undoes the saves made through SaveState and not yet restored, so that a caller's painter gets
// back the state stack it had. The painter must still exist here.
CFX_PainterDriver::~CFX_PainterDriver() {
    while (m_SaveDepth > 0) {
        m_pPainter->restore();
        --m_SaveDepth;
    }
}

int CFX_PainterDriver::GetDeviceCaps(int capsId) const {
    switch (capsId) {
        case FXDC_DEVICE_CLASS: return FXDC_DISPLAY;
        case FXDC_PIXEL_WIDTH: return m_Width;
        case FXDC_PIXEL_HEIGHT: return m_Height;
        case FXDC_BITS_PIXEL: return 32;
        case FXDC_RENDER_CAPS: return FXRC_ALPHA_PATH | FXRC_ALPHA_IMAGE | FXRC_BLEND_MODE | FXRC_SOFT_CLIP;
        default: return 0;
    }
}

void CFX_PainterDriver::SaveState() {
    m_pPainter->save();
    ++m_SaveDepth;
}

// Goes back to the last saved state. With keepSaved the state is saved again at once, so the depth
// is unchanged and the caller can return to the same point repeatedly. At depth 0 nothing happens,
// which keeps the driver from popping states that the painter's owner saved.
void CFX_PainterDriver::RestoreState(bool keepSaved) {
    if (m_SaveDepth <= 0)
        return;
    m_pPainter->restore();
    --m_SaveDepth;
    if (keepSaved)
        SaveState();
}

// A path that is a rectangle after the matrix becomes a rectangular clip and needs no path
// conversion. In both branches the new clip narrows the one in force, or is set outright when
// there is none, so a clip can be widened again only by restoring a saved state.
bool CFX_PainterDriver::SetClip_PathFill(const CFX_PathData* path, const CFX_Matrix* matrix, int fillMode) {
    CFX_FloatRect rect;
    if (path->IsRect(matrix, &rect)) {
        rect.Normalize();
        m_pPainter->setClipRect(QRectF(rect.left, rect.bottom, rect.Width(), rect.Height()),
                                m_pPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        return true;
    }
    QPainterPath qp = PathDataToQPainterPath(*path, matrix, fillMode);
    m_pPainter->setClipPath(qp, m_pPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return true;
}

// The outline is built in user space and mapped afterwards, so that the matrix also shapes the
// line's thickness: under a scale of 2 by 1 vertical lines come out twice as thick as horizontal
// ones.
bool CFX_PainterDriver::SetClip_PathStroke(const CFX_PathData* path,
                                           const CFX_Matrix* matrix,
                                           const CFX_GraphStateData* graphState) {
    QPainterPath qp = PathDataToQPainterPath(*path, nullptr, FXFILL_WINDING);
    QPainterPathStroker stroker(GraphStateToQPen(graphState, Qt::black));
    // A clip needs an area, so a line of zero or negative width is given a small one, in user
    // units and thus before the matrix is applied.
    if (graphState && graphState->m_LineWidth <= 0)
        stroker.setWidth(0.01);
    QPainterPath outline = stroker.createStroke(qp);
    if (matrix)
        outline = MatrixToQTransform(*matrix).map(outline);
    m_pPainter->setClipPath(outline, m_pPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return true;
}

// Puts the blend mode on the painter before a draw. False means that the mode is refused and the
// painter is unchanged, and the drawing methods then return false without painting. Normal is set
// explicitly too, so that a mode left on the painter does not carry over, and it is accepted
// whatever SupportsBlend says.
bool CFX_PainterDriver::ApplyBlend(int blendType) {
    if (blendType == FXDIB_BLEND_NORMAL) {
        m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return true;
    }
    if (!SupportsBlend())
        return false;
    m_pPainter->setCompositionMode(BlendToCompositionMode(blendType));
    return true;
}

bool CFX_PainterDriver::DrawPath(const CFX_PathData* path, const CFX_Matrix* matrix,
                                 const CFX_GraphStateData* graphState, uint32_t fillColor, uint32_t strokeColor,
                                 int fillMode, int, void*, int blendType) {
    if (!ApplyBlend(blendType))
        return false;
    // Set anew for each path, so that FXFILL_NOPATHSMOOTH on one path does not affect the next.
    m_pPainter->setRenderHint(QPainter::Antialiasing, !(fillMode & FXFILL_NOPATHSMOOTH));
    const int fillType = fillMode & 3;
    if (fillType != FXFILL_NONE && FXARGB_A(fillColor)) {
        QPainterPath qp = PathDataToQPainterPath(*path, matrix, fillType);
        m_pPainter->fillPath(qp, ArgbToQColor(fillColor));
    }
    // The stroke is painted after the fill and so lies over the inner half of the line. The path
    // is converted again without the matrix, because the pen has to be applied in user space.
    if (graphState && FXARGB_A(strokeColor)) {
        QPainterPath qp = PathDataToQPainterPath(*path, nullptr, FXFILL_WINDING);
        QPen pen = GraphStateToQPen(graphState, ArgbToQColor(strokeColor));
        CFX_Matrix m = matrix ? *matrix : CFX_Matrix();
        // Hairlines (width 0) are drawn one pixel wide, lines too thin to show at the smallest
        // visible width; other thin lines keep their width and show lighter.
        float devWidth = graphState->m_LineWidth * std::sqrt(std::abs(m.a * m.d - m.b * m.c));
        // The square root of the determinant is the matrix's mean scale. A line of width 0.1 at
        // scale 2 is 0.2 pixels wide and is drawn at 0.25; at scale 5 it is 0.5 wide and takes the
        // other branch.
        if (graphState->m_LineWidth <= 0 || devWidth < kMinVisibleLineWidth) {
            // The path is mapped to device space here and the matrix is not given to the painter,
            // so the widths set below are not scaled by it. The copied pen keeps the colour, caps
            // and joins.
            QPainterPath dev = MatrixToQTransform(m).map(qp);
            QPen cosmetic = pen;
            const bool hairline = graphState->m_LineWidth <= 0;
            cosmetic.setCosmetic(hairline);
            cosmetic.setWidthF(hairline ? 1.0 : kMinVisibleLineWidth);
            if (!graphState->m_DashArray.empty()) {
                // Qt measures dashes in pen widths.
                float scale = std::max(1e-3f, std::sqrt(std::abs(m.a * m.d - m.b * m.c))) / cosmetic.widthF();
                // The pattern made by GraphStateToQPen was in units of the user-space width and no
                // longer fits, so it is rebuilt. At scale 2 with a pen of 0.25, the factor is 8: a
                // dash of 3 becomes 24 pen widths, which is the 6 pixels it should cover.
                QVector<qreal> dashes;
                for (float d : graphState->m_DashArray)
                    dashes.append(std::max<qreal>(d * scale, 1e-3));
                if (dashes.size() % 2)
                    dashes += dashes;
                cosmetic.setDashPattern(dashes);
                cosmetic.setDashOffset(graphState->m_DashPhase * scale);
            }
            m_pPainter->strokePath(dev, cosmetic);
        } else {
            // Here the matrix goes on the painter, so that width, dashes and joins are transformed
            // with the path, uneven scales included. The former transform is put back for later
            // draws.
            QTransform old = m_pPainter->worldTransform();
            m_pPainter->setWorldTransform(MatrixToQTransform(m));
            m_pPainter->strokePath(qp, pen);
            m_pPainter->setWorldTransform(old);
        }
    }
    m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

bool CFX_PainterDriver::FillRect(const FX_RECT* rect, uint32_t fillColor, int, void*, int blendType) {
    if (!ApplyBlend(blendType))
        return false;
    m_pPainter->fillRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()), ArgbToQColor(fillColor));
    m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

bool CFX_PainterDriver::DrawCosmeticLine(float x1, float y1, float x2, float y2, uint32_t color, int, void*,
                                         int blendType) {
    if (!ApplyBlend(blendType))
        return false;
    QPen pen(ArgbToQColor(color));
    pen.setCosmetic(true);
    pen.setWidthF(1);
    m_pPainter->setPen(pen);
    m_pPainter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
    m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

bool CFX_PainterDriver::GetClipBox(FX_RECT* rect) {
    QRect box(0, 0, m_Width, m_Height);
    if (m_pPainter->hasClipping()) {
        QRectF clip = m_pPainter->clipBoundingRect();
        // The clip's bounds are rounded outwards, so that partly covered pixels stay inside the
        // box. A clip from 2.3 to 7.6 is reported as 2 to 8. If nothing of the device remains, the
        // width and height are 0.
        box = box.intersected(clip.toAlignedRect());
    }
    *rect = FX_RECT(box.left(), box.top(), box.left() + std::max(0, box.width()), box.top() + std::max(0, box.height()));
    return true;
}

QImage CFX_PainterDriver::ImageOf(const CFX_DIBitmap* bitmap, uint32_t colour, bool* stencil) {
    *stencil = false;
    if (bitmap && bitmap->GetBuffer() && bitmap->GetFormat() == FXDIB_1bppMask && FXARGB_A(colour) == 255 &&
        WritesImageObjects()) {
        // Colour 1 (black) paints, colour 0 (white) leaves the page as it is.
        QImage mono(bitmap->GetWidth(), bitmap->GetHeight(), QImage::Format_Mono);
        if (!mono.isNull()) {
            mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            // Rows are copied one by one because the two images may pad their rows differently.
            // Only the bytes that hold pixels are copied: a width of 10 takes 2. Both formats keep
            // the leftmost pixel in the highest bit, so no bits need moving.
            const int bytes = (bitmap->GetWidth() + 7) / 8;
            for (int y = 0; y < bitmap->GetHeight(); ++y)
                memcpy(mono.scanLine(y), bitmap->GetScanline(y), size_t(bytes));
            *stencil = true;
            return mono;
        }
    }
    return DIBitmapToQImage(bitmap, colour);
}

bool CFX_PainterDriver::SetDIBits(const CFX_DIBitmap* bitmap, uint32_t color, const FX_RECT* srcRect, int left,
                                  int top, int blendType, int, void*) {
    if (!ApplyBlend(blendType))
        return false;
    // A colour of 0 is taken as none given and replaced by opaque black; with its alpha of 0 a
    // mask would otherwise paint nothing.
    QImage img = DIBitmapToQImage(bitmap, color ? color : 0xFF000000);
    if (img.isNull())
        return false;
    QRect src = srcRect ? QRect(srcRect->left, srcRect->top, srcRect->Width(), srcRect->Height()) : img.rect();
    m_pPainter->drawImage(QPoint(left, top), Shared(img), src);
    m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

bool CFX_PainterDriver::StretchDIBits(const CFX_DIBitmap* bitmap, uint32_t color, int destLeft, int destTop,
                                      int destWidth, int destHeight, const FX_RECT* clipRect, uint32_t flags, int,
                                      void*, int blendType) {
    if (!ApplyBlend(blendType))
        return false;
    bool stencil = false;
    QImage img = ImageOf(bitmap, color ? color : 0xFF000000, &stencil);
    if (img.isNull())
        return false;
    // A plain painter save, not SaveState, so m_SaveDepth does not count it. The restore below
    // undoes the clip, the pen and the smoothing hint together, and no return may be placed in
    // between.
    m_pPainter->save();
    if (clipRect)
        m_pPainter->setClipRect(QRect(clipRect->left, clipRect->top, clipRect->Width(), clipRect->Height()),
                                Qt::IntersectClip);
    if (stencil)
        m_pPainter->setPen(ArgbToQColor(color ? color : 0xFF000000));
    m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, !(flags & FXDIB_NOSMOOTH));
    m_pPainter->drawImage(QRectF(destLeft, destTop, destWidth, destHeight), Shared(img));
    m_pPainter->restore();
    // The blend mode was set before the save, so the restore brings it back and it has to be
    // cleared after it.
    m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

namespace {

// An axis-aligned image covers whole device pixels: its edges move out to the pixel grid, so
// that a partly covered edge pixel is painted with the image and neighbouring images meet.
CFX_Matrix GridFitImageMatrix(const CFX_Matrix& m) {
    const float eps = 1e-3f;
    // A matrix with a noticeable turn or shear, quarter turns included, or with no extent along an
    // axis is returned unchanged. Cross terms of up to a thousandth of the scale count as rounding
    // noise and are dropped below.
    if (std::abs(m.b) > eps * std::abs(m.a) || std::abs(m.c) > eps * std::abs(m.d) || m.a == 0 || m.d == 0)
        return m;
    // Works on one axis. An origin of 10.3 with extent 5.4 spans 10.3 to 15.7 and becomes origin
    // 10, extent 6. A flipped axis keeps its sign: origin 20.6 with extent -5.2 becomes origin 21,
    // extent -6.
    auto fit = [eps](float origin, float extent, float* newOrigin, float* newExtent) {
        float lo = std::min(origin, origin + extent), hi = std::max(origin, origin + extent);
        if (std::abs(lo) > 1e7f || std::abs(hi) > 1e7f)
            return false;
        // The tolerance keeps an edge that misses a grid line by rounding only, such as 10.0005,
        // from taking in one more pixel. For a very thin image it can make both edges equal, and
        // the image is then given one whole pixel.
        float flo = std::floor(lo + eps), fhi = std::ceil(hi - eps);
        if (fhi <= flo)
            fhi = flo + 1;
        *newExtent = extent > 0 ? fhi - flo : flo - fhi;
        *newOrigin = extent > 0 ? flo : fhi;
        return true;
    };
    CFX_Matrix out = m;
    out.b = out.c = 0;
    // If either axis is too far out to fit, the original matrix is returned, never one with a
    // single axis fitted.
    if (!fit(m.e, m.a, &out.e, &out.a) || !fit(m.f, m.d, &out.f, &out.d))
        return m;
    return out;
}

// The copy of src whose pixel (u, v) is src's pixel (v, u), in square tiles so that both sides
// stay in the cache.
template <typename Pixel>
void TransposePixels(const QImage& src, QImage* dst) {
    // dst must already have src's height as its width and src's width as its height, with pixels
    // of the size of Pixel. Tiles at the right and bottom edges are cut short by xEnd and yEnd.
    constexpr int kTile = 32;
    const int w = src.width(), h = src.height();
    const uchar* in = src.constBits();
    uchar* outBits = dst->bits();
    const size_t inPitch = size_t(src.bytesPerLine()), outPitch = size_t(dst->bytesPerLine());
    for (int ty = 0; ty < h; ty += kTile) {
        const int yEnd = std::min(h, ty + kTile);
        for (int tx = 0; tx < w; tx += kTile) {
            const int xEnd = std::min(w, tx + kTile);
            for (int x = tx; x < xEnd; ++x) {
                Pixel* out = reinterpret_cast<Pixel*>(outBits + size_t(x) * outPitch);
                // Column x of the source tile is read downwards, one pitch at a time, and written
                // along row x of the copy.
                const uchar* from = in + size_t(ty) * inPitch + size_t(x) * sizeof(Pixel);
                int y = ty;
                // Four rows a step, then the rest.
                for (; y + 4 <= yEnd; y += 4, from += 4 * inPitch) {
                    out[y] = *reinterpret_cast<const Pixel*>(from);
                    out[y + 1] = *reinterpret_cast<const Pixel*>(from + inPitch);
                    out[y + 2] = *reinterpret_cast<const Pixel*>(from + 2 * inPitch);
                    out[y + 3] = *reinterpret_cast<const Pixel*>(from + 3 * inPitch);
                }
                for (; y < yEnd; ++y, from += inPitch)
                    out[y] = *reinterpret_cast<const Pixel*>(from);
            }
        }
    }
}

// An image drawn under a quarter turn (with any scale, no shear) is transposed in memory first,
// so that the painter's draw is a plain scale: the copy's rows run along the device's rows.
// Device x = m21 * y + dx and device y = m12 * x + dy become x = m21 * u + dx and
// y = m12 * v + dy for the copy's pixel (u, v) = (y, x); scales keep their signs, so that the
// image is sampled in the same direction as before. Null when the transform is no quarter turn
// or the image cannot be turned; *turnedTransform is then left alone.
QImage TurnForQuarterTurn(const QImage& img, const QTransform& t, QTransform* turnedTransform) {
    // The zeros are compared exactly: with even a slight skew the copy's rows would not follow the
    // device's rows. The last three tests rule out perspective.
    if (t.m11() != 0 || t.m22() != 0 || t.m12() == 0 || t.m21() == 0 || t.m13() != 0 || t.m23() != 0 ||
        t.m33() != 1)
        return QImage();
    // TransposePixels is instantiated for 4-byte and 1-byte pixels only. Other depths, such as
    // 24-bit colour or one-bit stencils, are drawn through the unturned transform.
    if (img.depth() != 32 && img.format() != QImage::Format_Alpha8)
        return QImage();
    // A copy of far more pixels than the draw covers would cost more than the draw saves.
    const double drawn = std::abs(t.m12() * img.width() * t.m21() * img.height());
    // A 1000 by 1000 image drawn over 100 by 100 pixels has 1000000 pixels against a limit of
    // 44096 and is not turned. The constant lets small images through however small they are
    // drawn.
    if (double(img.width()) * img.height() > 4 * drawn + 4096)
        return QImage();
    QImage turned(img.height(), img.width(), img.format());
    if (turned.isNull())
        return QImage();
    if (img.depth() == 32)
        TransposePixels<uint32_t>(img, &turned);
    else
        TransposePixels<uint8_t>(img, &turned);
    *turnedTransform = QTransform(t.m21(), 0, 0, t.m12(), t.dx(), t.dy());
    return turned;
}

}  // namespace

// The order of steps matters: the matrix is fitted first because the reduced size is taken from
// it, and the pixel transform is built after the reduction because it depends on the final image
// size.
bool CFX_PainterDriver::DrawQImage(const QImage& source,
                                   const CFX_Matrix& unfitted,
                                   int alpha,
                                   bool smooth,
                                   int blendType) {
    if (source.isNull())
        return false;
    const CFX_Matrix matrix = GridFitImageMatrix(unfitted);
    if (!ApplyBlend(blendType))
        return false;
    QImage img = source;
    // Large reductions are averaged first: bilinear sampling alone would alias.
    const float destW = std::sqrt(matrix.a * matrix.a + matrix.b * matrix.b);
    // The lengths of the matrix's two axis vectors are the drawn width and height in pixels, and
    // they hold under rotation too.
    const float destH = std::sqrt(matrix.c * matrix.c + matrix.d * matrix.d);
    // A stencil mask goes to its writer as it is: the reader scales it.
    if (smooth && img.depth() > 1 && destW >= 1 && destH >= 1 && (destW * 2 < img.width() || destH * 2 < img.height())) {
        // One side reduced by more than half is enough to get here, and then both sides are
        // brought to the drawn size. An image of 1000 by 600 drawn at 100 by 400 is scaled to 100
        // by 400. No side is ever enlarged.
        int tw = std::max(1, std::min(img.width(), int(std::ceil(destW))));
        int th = std::max(1, std::min(img.height(), int(std::ceil(destH))));
        // The key uses the source's cacheKey, which changes when the QImage is modified, so an
        // outdated reduction is not found again.
        const auto key = std::make_tuple(source.cacheKey(), tw, th);
        auto known = m_Reduced.find(key);
        if (known != m_Reduced.end()) {
            img = known->second;
        } else {
            img = img.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Entries are not evicted. Once the budget is used up, further reductions are still
            // drawn but not kept, and are made again at the next draw.
            if (!img.isNull() && m_ReducedBytes + img.sizeInBytes() <= kMaxReducedBytes) {
                m_ReducedBytes += img.sizeInBytes();
                m_Reduced.emplace(key, img);
            }
        }
    }
    const float w = img.width(), h = img.height();
    // Maps image pixels to the unit square with y flipped: for an image of 200 by 100, the corner
    // (0, 0) goes to (0, 1) and (200, 100) to (1, 0). Concatenating the matrix then takes the
    // square to the device.
    CFX_Matrix toUnit(1 / w, 0, 0, -1 / h, 0, 1);
    toUnit.Concat(matrix);
    QTransform transform = MatrixToQTransform(toUnit);
    // The same object is passed as input and output. This works because the new transform is built
    // completely from the old one before it is assigned, and nothing is read from the old one
    // afterwards.
    QImage turned = TurnForQuarterTurn(img, transform, &transform);
    if (!turned.isNull())
        img = turned;
    QTransform old = m_pPainter->worldTransform();
    m_pPainter->setWorldTransform(transform);
    m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Image edges cover the pixels whose centres they contain, without partial coverage:
    // neighbouring images then meet without seams.
    const bool antialiased = m_pPainter->testRenderHint(QPainter::Antialiasing);
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    if (alpha < 255)
        m_pPainter->setOpacity(alpha / 255.0);
    m_pPainter->drawImage(QPointF(0, 0), Shared(img));
    if (alpha < 255)
        m_pPainter->setOpacity(1);
    m_pPainter->setRenderHint(QPainter::Antialiasing, antialiased);
    m_pPainter->setWorldTransform(old);
    m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

bool CFX_PainterDriver::StartDIBits(const CFX_DIBitmap* bitmap, int bitmapAlpha, uint32_t color,
                                    const CFX_Matrix* matrix, uint32_t renderFlags, void*& handle, int, void*,
                                    int blendType) {
    // The image is drawn completely within this call, so there is no state to continue from and
    // the handle stays null.
    handle = nullptr;
    bool stencil = false;
    QImage img = ImageOf(bitmap, color ? color : 0xFF000000, &stencil);
    if (!stencil)
        return DrawQImage(img, *matrix, bitmapAlpha, !(renderFlags & FXDIB_NOSMOOTH), blendType);
    const QPen pen = m_pPainter->pen();
    m_pPainter->setPen(ArgbToQColor(color));
    const bool drawn = DrawQImage(img, *matrix, bitmapAlpha, !(renderFlags & FXDIB_NOSMOOTH), blendType);
    m_pPainter->setPen(pen);
    return drawn;
}

// ---- Bitmap driver ----------------------------------------------------------------------------

std::unique_ptr<CFX_BitmapDriver> CFX_BitmapDriver::Create(CFX_DIBitmap* bitmap) {
    // Each failure returns null before a driver exists, and the unique pointers release what was
    // made so far. The bitmap is not owned: it must keep its buffer for as long as the driver
    // lives.
    if (!bitmap || !bitmap->GetBuffer())
        return nullptr;
    QImage::Format format;
    switch (bitmap->GetFormat()) {
        case FXDIB_Rgb32: format = QImage::Format_RGB32; break;
        case FXDIB_Argb: format = QImage::Format_ARGB32; break;
        case FXDIB_Rgb: format = QImage::Format_BGR888; break;
        case FXDIB_8bppMask: format = QImage::Format_Alpha8; break;
        default: return nullptr;
    }
    // The image is built on the writable buffer, so the painter changes the bitmap itself. It
    // lives on the heap because the painter keeps a pointer to it: moving the unique pointer into
    // the driver leaves the image's address unchanged.
    auto image = std::make_unique<QImage>(bitmap->GetBuffer(), bitmap->GetWidth(), bitmap->GetHeight(),
                                          bitmap->GetPitch(), format);
    if (image->isNull())
        return nullptr;
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(image.get()))
        return nullptr;
    return std::unique_ptr<CFX_BitmapDriver>(new CFX_BitmapDriver(bitmap, std::move(image), std::move(painter)));
}

// The base class is initialised first and takes the raw painter pointer before the unique pointer
// is moved into its member. m_pOwnPainter is declared after m_pImage and so is destroyed before
// it.
CFX_BitmapDriver::CFX_BitmapDriver(CFX_DIBitmap* bitmap, std::unique_ptr<QImage> image,
                                   std::unique_ptr<QPainter> painter)
    : CFX_PainterDriver(painter.get(), bitmap->GetWidth(), bitmap->GetHeight()),
      m_pBitmap(bitmap),
      m_pImage(std::move(image)),
      m_pOwnPainter(std::move(painter)) {}

// The base destructor runs only after m_pOwnPainter is gone, so the saved states must be unwound
// here. That leaves m_SaveDepth at 0, and the base's own loop does not touch the dead painter.
CFX_BitmapDriver::~CFX_BitmapDriver() {
    while (m_SaveDepth > 0) {
        m_pPainter->restore();
        --m_SaveDepth;
    }
    m_pOwnPainter->end();
}

int CFX_BitmapDriver::GetDeviceCaps(int capsId) const {
    if (capsId == FXDC_BITS_PIXEL)
        return m_pBitmap->GetBPP();
    if (capsId == FXDC_RENDER_CAPS)
        return CFX_PainterDriver::GetDeviceCaps(capsId) | FXRC_GET_BITS;
    return CFX_PainterDriver::GetDeviceCaps(capsId);
}

bool CFX_BitmapDriver::GetDIBits(CFX_DIBitmap* bitmap, int left, int top, void*) {
    if (!bitmap || bitmap->GetFormat() != FXDIB_Argb && bitmap->GetFormat() != FXDIB_Rgb32)
        return false;
    QImage dst(bitmap->GetBuffer(), bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPitch(),
               bitmap->GetFormat() == FXDIB_Argb ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QPainter p(&dst);
    // Source mode overwrites the target's pixels, alpha included; the default mode would blend
    // over what the caller's bitmap already holds.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), *m_pImage, QRect(left, top, bitmap->GetWidth(), bitmap->GetHeight()));
    return true;
}

// ---- Bitmap device ----------------------------------------------------------------------------

CFX_FxgeDevice::CFX_FxgeDevice() = default;

// m_pOwned is a member of this class and m_pDriver belongs to the base, so without the reset the
// bitmap would be destroyed first, while the driver's painter is still open on its pixels.
CFX_FxgeDevice::~CFX_FxgeDevice() {
    // The driver paints on the bitmap, so it goes first.
    m_pDriver.reset();
}

// The driver is made before anything is changed, so a bitmap that cannot be painted on leaves the
// device with its former bitmap and driver.
bool CFX_FxgeDevice::Attach(CFX_DIBitmap* bitmap) {
    auto driver = CFX_BitmapDriver::Create(bitmap);
    if (!driver)
        return false;
    SetBitmap(bitmap);
    SetDeviceDriver(std::move(driver));
    return true;
}

bool CFX_FxgeDevice::Create(int width, int height, FXDIB_Format format) {
    auto bitmap = std::make_unique<CFX_DIBitmap>();
    if (!bitmap->Create(width, height, format))
        return false;
    if (!Attach(bitmap.get()))
        return false;
    // Ownership is taken last. If a step above fails, the new bitmap is freed on return and
    // m_pOwned keeps what it had. On a repeated call the new driver is handed over before the
    // earlier bitmap is released.
    m_pOwned = std::move(bitmap);
    return true;
}
