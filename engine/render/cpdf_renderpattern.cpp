// Patterns and shadings: axial and radial shadings as Qt gradients, function-based and mesh
// shadings rasterised here, tiling patterns as a rendered cell repeated by a brush.
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cfx_painterdriver.h"
#include "engine/render/cpdf_rendercontext.h"
#include "engine/render/cpdf_renderstatus.h"

namespace {

// Longest side of a tiling cell image in pixels. A larger cell is rendered at this size and
// stretched by the brush in DrawTiling.
constexpr int kMaxCellSide = 2048;
// 16777216 pixels, such as 4096 by 4096, which takes 64 MiB at four bytes each. DrawShading leaves
// out the raster step for larger bounds.
constexpr int kMaxRasterPixels = 1 << 24;

// Evaluates the shading at n inputs and returns an opaque colour with the colour mode applied;
// transparency comes later from the painter's opacity. Channels are clamped to 0..1 and rounded,
// so 0.5 becomes int(127.5 + 0.5) = 128.
QRgb ShadingColour(const CPDF_ShadingPattern* sh, const float* in, int n, const CPDF_RenderOptions* options) {
    float r = 0, g = 0, b = 0;
    sh->GetColorAt(in, n, r, g, b);
    auto c = [](float v) { return int(std::max(0.f, std::min(1.f, v)) * 255 + 0.5f); };
    return options->TranslateColor(0xFF000000 | (c(r) << 16) | (c(g) << 8) | c(b));
}

// A mesh vertex: position in pixels of the target image, channels as levels from 0 to 255.
struct Vtx {
    float x, y;
    float c[3];
};

// Fills a triangle with Gouraud colours into an ARGB32 image (device space offset applied).
void FillTriangle(QImage& img, const Vtx& a, const Vtx& b, const Vtx& c) {
    // The triangle's bounding box is cut to the image, which keeps every write below inside it; a
    // triangle wholly outside ends with min above max.
    float minY = std::max(0.f, std::floor(std::min({a.y, b.y, c.y})));
    float maxY = std::min(float(img.height() - 1), std::ceil(std::max({a.y, b.y, c.y})));
    float minX = std::max(0.f, std::floor(std::min({a.x, b.x, c.x})));
    float maxX = std::min(float(img.width() - 1), std::ceil(std::max({a.x, b.x, c.x})));
    // Twice the signed area. Near zero the triangle is a line or a point, and the divisions below
    // would blow up.
    float den = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (std::abs(den) < 1e-9f || minY > maxY || minX > maxX)
        return;
    for (int y = int(minY); y <= int(maxY); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        float py = y + 0.5f;
        for (int x = int(minX); x <= int(maxX); ++x) {
            float px = x + 0.5f;
            // Barycentric weights of the pixel centre. Dividing by the signed area makes them
            // positive inside for either winding. For a=(0,0), b=(4,0), c=(0,4) den is 16, and
            // pixel (0,0) with centre (0.5,0.5) gets w0 = 12/16 = 0.75, w1 = 2/16 = 0.125 and w2 =
            // 0.125.
            float w0 = ((b.y - c.y) * (px - c.x) + (c.x - b.x) * (py - c.y)) / den;
            float w1 = ((c.y - a.y) * (px - c.x) + (a.x - c.x) * (py - c.y)) / den;
            float w2 = 1 - w0 - w1;
            // The small tolerance lets both triangles at a shared edge claim a centre lying on it,
            // so rounding leaves no gap; the later one overwrites. It also lets weights go
            // slightly negative, hence the clamp below.
            const float e = -1e-4f;
            if (w0 < e || w1 < e || w2 < e)
                continue;
            float col[3];
            for (int k = 0; k < 3; ++k)
                col[k] = std::max(0.f, std::min(255.f, w0 * a.c[k] + w1 * b.c[k] + w2 * c.c[k]));
            line[x] = qRgba(int(col[0]), int(col[1]), int(col[2]), 255);
        }
    }
}

// Returns the surface point at u, v in 0..1. p must hold 16 points when n is 16 or more, otherwise
// 12. The corners come out as p[0] at (0,0), p[3] at (0,1), p[6] at (1,1) and p[9] at (1,0), the
// order RasteriseMeshShading relies on for its corner colours.
CFX_PointF CoonsPoint(const CFX_PointF* p, int n, float u, float v) {
    // Control points in the stream order around the edge (12) and, for tensor patches, the
    // four inner points. Evaluated as a bicubic surface with the inner points estimated for
    // Coons patches.
    static const int kEdge[4][4][2] = {{{0, 0}, {0, 1}, {0, 2}, {0, 3}},
                                       {{1, 3}, {2, 3}, {3, 3}, {3, 2}},
                                       {{3, 1}, {3, 0}, {2, 0}, {1, 0}},
                                       {{0, 0}, {0, 0}, {0, 0}, {0, 0}}};
    (void)kEdge;
    CFX_PointF g[4][4];
    // Row/column grid g[i][j]: i along u (0..3), j along v (0..3), from the edge order
    // 0:(0,0) 1:(0,1) 2:(0,2) 3:(0,3) 4:(1,3) 5:(2,3) 6:(3,3) 7:(3,2) 8:(3,1) 9:(3,0) 10:(2,0) 11:(1,0)
    static const int idx[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                   {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    for (int k = 0; k < 12; ++k)
        g[idx[k][0]][idx[k][1]] = p[k];
    if (n >= 16) {
        // The four inner points run round the inner square, not row by row, so the third one is
        // g[2][2] and the fourth g[2][1].
        g[1][1] = p[12];
        g[1][2] = p[13];
        g[2][2] = p[14];
        g[2][1] = p[15];
    } else {
        // Reads edge points only, so the four calls do not depend on each other's results. i0 and
        // j0 pick the nearest corner. The weights -4, 12, -4, 6 and -1 sum to 9, hence the
        // division. On an even grid with g[i][j] = (i, j), x of g[1][1] is (0 + 6 - 6 + 12 - 3) /
        // 9 = 1, exactly on the grid.
        auto inner = [&](int i, int j) {
            int i0 = i == 1 ? 0 : 3, j0 = j == 1 ? 0 : 3;
            CFX_PointF r;
            r.x = (-4 * g[i0][j0].x + 6 * (g[i0][j].x + g[i][j0].x) - 2 * (g[i0][3 - j0].x + g[3 - i0][j0].x) +
                   3 * (g[3 - i0][j].x + g[i][3 - j0].x) - g[3 - i0][3 - j0].x) /
                  9;
            r.y = (-4 * g[i0][j0].y + 6 * (g[i0][j].y + g[i][j0].y) - 2 * (g[i0][3 - j0].y + g[3 - i0][j0].y) +
                   3 * (g[3 - i0][j].y + g[i][3 - j0].y) - g[3 - i0][3 - j0].y) /
                  9;
            return r;
        };
        g[1][1] = inner(1, 1);
        g[1][2] = inner(1, 2);
        g[2][1] = inner(2, 1);
        g[2][2] = inner(2, 2);
    }
    // Cubic Bernstein weights, which sum to 1 for any t; at t = 0.5 they are 0.125, 0.375, 0.375
    // and 0.125.
    auto bern = [](int i, float t) {
        float s = 1 - t;
        switch (i) {
            case 0: return s * s * s;
            case 1: return 3 * t * s * s;
            case 2: return 3 * t * t * s;
            default: return t * t * t;
        }
    };
    CFX_PointF out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float w = bern(i, u) * bern(j, v);
            out.x += w * g[i][j].x;
            out.y += w * g[i][j].y;
        }
    return out;
}

}  // namespace

// Alpha passes through unchanged in every mode, and the alpha of m_ForeColor and m_BackColor is
// not used.
uint32_t CPDF_RenderOptions::TranslateColor(uint32_t argb) const {
    if (m_ColorMode == RENDER_COLOR_NORMAL)
        return argb;
    int a = argb >> 24;
    // The weights sum to 100, so grey stays within 0..255. Pure red gives 255 * 30 / 100 = 76.
    int grey = (FXARGB_R(argb) * 30 + FXARGB_G(argb) * 59 + FXARGB_B(argb) * 11) / 100;
    if (m_ColorMode == RENDER_COLOR_GRAY)
        return ArgbEncode(a, grey, grey, grey);
    // Two colours: black maps to the foreground, white to the background.
    auto mix = [&](int f, int b) { return (f * (255 - grey) + b * grey) / 255; };
    // Each channel is blended by grey on its own. With a foreground channel of 255, a background
    // channel of 0 and grey 76, the result is 255 * 179 / 255 = 179.
    return ArgbEncode(a, mix(FXARGB_R(m_ForeColor), FXARGB_R(m_BackColor)),
                      mix(FXARGB_G(m_ForeColor), FXARGB_G(m_BackColor)),
                      mix(FXARGB_B(m_ForeColor), FXARGB_B(m_BackColor)));
}

// Replaces the flags, the printing state and the colour mode; m_pOCContext and m_pCancel are left
// as the caller set them.
void CPDF_RenderOptions::SetFromCallerFlags(int flags, uint32_t foreBGR, uint32_t backBGR) {
    // A plain assignment, so bits from an earlier call are dropped and the default
    // RENDER_CLEARTYPE survives only if LCD text is requested. The lines that follow add to it.
    m_Flags = (flags & FPDF_LCD_TEXT) ? RENDER_CLEARTYPE : 0;
    if (flags & FPDF_NO_NATIVETEXT)
        m_Flags |= RENDER_NO_NATIVETEXT;
    if (flags & FPDF_RENDER_LIMITEDIMAGECACHE)
        m_Flags |= RENDER_LIMITEDIMAGECACHE;
    if (flags & FPDF_RENDER_FORCEHALFTONE)
        m_Flags |= RENDER_FORCE_HALFTONE;
    m_Flags |= uint32_t(flags) & (RENDER_NOTEXTSMOOTH | RENDER_NOPATHSMOOTH | RENDER_NOIMAGESMOOTH);
    // Keeps the caller bits from 0x100 upwards, moved down by eight: FPDF_PRINTING, 0x800, becomes
    // 0x8, while FPDF_GRAYSCALE, 0x08, falls away.
    m_AddFlags = uint32_t(flags) >> 8;
    m_bPrinting = (flags & FPDF_PRINTING) != 0;
    // Swaps the red and blue bytes and makes the colour opaque: 0x0000FF, red in BGR order,
    // becomes 0xFFFF0000.
    auto bgrToArgb = [](uint32_t bgr) {
        return 0xFF000000 | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    };
    if (flags & FPDF_GRAYSCALE) {
        m_ColorMode = RENDER_COLOR_GRAY;
        m_ForeColor = 0xFF000000;
        m_BackColor = 0xFFFFFFFF;
        // Two zero colours, the default arguments, mean plain grey. One non-zero value is enough
        // for two colours, so black on white is passed as 0 and 0xFFFFFF.
        if (foreBGR || backBGR) {
            m_ColorMode = RENDER_COLOR_TWOCOLOR;
            m_ForeColor = bgrToArgb(foreBGR);
            m_BackColor = bgrToArgb(backBGR);
        }
    } else {
        // The colour arguments have no effect here. The stored pair keeps its earlier values,
        // which TranslateColor does not read in this mode.
        m_ColorMode = RENDER_COLOR_NORMAL;
    }
}

// Fills region, given in device space, with the pattern held by colour; without a pattern nothing
// is painted.
void CPDF_RenderStatus::FillWithPattern(const QPainterPath& region, const CPDF_Color* colour,
                                        const CFX_Matrix& matrix, int alpha) {
    CPDF_Pattern* pattern = colour ? colour->GetPattern() : nullptr;
    if (!pattern)
        return;
    (void)matrix;
    // Pattern space maps to the page's default space; the page layer's matrix takes it to
    // the device.
    CFX_Matrix patternToDevice = pattern->GetPatternToForm();
    // m_RootMatrix is used and not the object's matrix, so a pattern keeps its place whichever
    // object it fills. The tiling code sets m_RootMatrix on its inner status, which makes patterns
    // nested in a cell follow that cell.
    patternToDevice.Concat(m_RootMatrix);
    if (pattern->GetPatternType() == CPDF_Pattern::SHADING) {
        auto* sh = static_cast<CPDF_ShadingPattern*>(pattern);
        if (!sh->Load())
            return;
        // The last argument asks for the shading's background, which only a shading used as a
        // pattern gets.
        DrawShading(sh, patternToDevice, &region, alpha, true);
    } else {
        DrawTiling(static_cast<CPDF_TilingPattern*>(pattern), patternToDevice, region, colour, alpha);
    }
}

void CPDF_RenderStatus::RenderShadingObj(const CPDF_ShadingObject* obj, const CFX_Matrix& matrix) {
    if (!obj->m_pShading || !obj->m_pShading->Load())
        return;
    // The object's own matrix comes first, then the one passed in. With no region, the clip box
    // and the shading's box alone bound the painted area.
    CFX_Matrix m = obj->m_Matrix;
    m.Concat(matrix);
    DrawShading(obj->m_pShading.get(), m, nullptr, AlphaOf(obj), false);
}

void CPDF_RenderStatus::DrawShading(const CPDF_ShadingPattern* sh, const CFX_Matrix& toDevice,
                                    const QPainterPath* region, int alpha, bool background) {
    QPainter* p = Painter();
    if (!p)
        return;
    QPainterPath area;
    QRect bounds;
    // Runs before save(), so returning here leaves nothing to restore.
    if (!ShadingArea(sh, toDevice, region, &area, &bounds))
        return;
    p->save();
    p->setOpacity(alpha / 255.0);
    p->setRenderHint(QPainter::Antialiasing, true);
    if (background)
        FillShadingBackground(p, sh, area);
    const auto type = sh->GetShadingType();
    const auto& coords = sh->GetCoords();
    // The size tests guard the direct indexing of coords in the draw functions: axial reads
    // entries 0 to 3, radial 0 to 5.
    if (type == CPDF_ShadingPattern::kAxialShading && coords.size() >= 4)
        DrawAxialShading(p, sh, toDevice, area);
    else if (type == CPDF_ShadingPattern::kRadialShading && coords.size() >= 6)
        DrawRadialShading(p, sh, toDevice, area);
    else if (qint64(bounds.width()) * bounds.height() <= kMaxRasterPixels)
        DrawRasterShading(p, sh, toDevice, area, bounds);
    // Also undoes the clip that DrawRasterShading sets on the painter.
    p->restore();
}

// The device area a shading paints: the clip box, cut by the region it fills and its /BBox.
// False when nothing of it is on the device.
bool CPDF_RenderStatus::ShadingArea(const CPDF_ShadingPattern* sh, const CFX_Matrix& toDevice,
                                    const QPainterPath* region, QPainterPath* area, QRect* bounds) const {
    // area must arrive empty, since the clip rectangle is added to it and not assigned.
    FX_RECT clip = m_pDevice->GetClipBox();
    area->addRect(clip.left, clip.top, clip.Width(), clip.Height());
    if (region)
        *area = area->intersected(*region);
    if (sh->HasBBox()) {
        QPainterPath bbox;
        CFX_FloatRect b = sh->GetBBox();
        // Mapped as a polygon, so under rotation or skew the box keeps its true outline and does
        // not grow to an upright rectangle.
        bbox.addPolygon(MatrixToQTransform(toDevice).map(QPolygonF(QRectF(b.left, b.bottom, b.Width(), b.Height()))));
        *area = area->intersected(bbox);
    }
    *bounds = area->boundingRect().toAlignedRect().intersected(QRect(clip.left, clip.top, clip.Width(), clip.Height()));
    // bounds was rounded outwards to whole pixels, so partly covered edge pixels are included,
    // then cut to the clip box again.
    return !bounds->isEmpty();
}

// /Background, painted under a shading used as a pattern (never by sh).
void CPDF_RenderStatus::FillShadingBackground(QPainter* p, const CPDF_ShadingPattern* sh,
                                              const QPainterPath& area) const {
    const auto& bg = sh->GetBackground();
    if (bg.empty() || !sh->GetCS())
        return;
    std::vector<float> v(bg);
    // Padded with zeros to the largest component count, so the buffer is long enough for any
    // colour space even if the array is short.
    v.resize(std::max<size_t>(v.size(), CPDF_ColorSpace::kMaxComponents), 0.f);
    float r = 0, g = 0, b = 0;
    if (sh->GetCS()->GetRGB(v.data(), r, g, b))
        p->fillPath(area, QColor::fromRgbF(std::min(1.f, std::max(0.f, r)), std::min(1.f, std::max(0.f, g)),
                                           std::min(1.f, std::max(0.f, b))));
}

namespace {

// The stops a PDF writer needs for the same gradient: those the colour bends at. A stop whose
// channels lie within one level of the line between the stops kept on either side is left out,
// so a shading of two colours keeps two stops and writes one function, not 255.
QGradientStops FewerStops(const QGradientStops& stops) {
    if (stops.size() <= 2)
        return stops;
    auto off = [](const QColor& a, const QColor& b, const QColor& c, double f) {
        // Compares the level z with the line from x to y at fraction f. Between 0 and 100 at f =
        // 0.5 the line gives 50, so 51 still passes and 52 counts as a bend.
        auto channel = [f](int x, int y, int z) { return std::fabs(x + (y - x) * f - z) > 1.0; };
        return channel(a.red(), b.red(), c.red()) || channel(a.green(), b.green(), c.green()) ||
               channel(a.blue(), b.blue(), c.blue()) || channel(a.alpha(), b.alpha(), c.alpha());
    };
    QGradientStops out;
    out.append(stops.first());
    int anchor = 0;
    // Starts at 2 because a line needs a stop between its ends to test.
    for (int end = 2; end < stops.size(); ++end) {
        const QGradientStop& a = stops[anchor];
        const QGradientStop& b = stops[end];
        bool straight = true;
        for (int k = anchor + 1; k < end && straight; ++k)
            straight = !off(a.second, b.second, stops[k].second, (stops[k].first - a.first) / (b.first - a.first));
        if (!straight) {
            // The line held up to the stop before end, so that one is kept and becomes the new
            // anchor.
            anchor = end - 1;
            out.append(stops[anchor]);
        }
    }
    // The anchor never gets beyond the last stop but one, so the last stop is not added twice.
    out.append(stops.last());
    return out;
}

// The stops as the painter takes them: fewer on a PDF writer, which writes a function object
// for each pair of neighbouring stops.
QGradientStops StopsFor(QPainter* p, const QGradientStops& stops) {
    // A null painter, or one without an active engine, gets the full list.
    const QPaintEngine* engine = p ? p->paintEngine() : nullptr;
    return engine && engine->type() == QPaintEngine::Pdf ? FewerStops(stops) : stops;
}

}  // namespace

// The colours of an axial or radial shading over its domain, as gradient stops.
QGradientStops CPDF_RenderStatus::ShadingStops(const CPDF_ShadingPattern* sh) const {
    // The domain is 0 to 1 unless the shading gives both ends.
    float t0 = 0, t1 = 1;
    if (sh->GetDomain().size() >= 2) {
        t0 = sh->GetDomain()[0];
        t1 = sh->GetDomain()[1];
    }
    const int kStops = 256;
    QGradientStops stops;
    for (int i = 0; i < kStops; ++i) {
        // Dividing by 255 makes the first sample land on t0 and the last on t1. With a domain of 0
        // to 2, i = 51 samples t = 0.4 and places it at position 0.2.
        float t = t0 + (t1 - t0) * i / (kStops - 1);
        stops.append(QGradientStop(double(i) / (kStops - 1), QColor::fromRgba(ShadingColour(sh, &t, 1, m_pOptions))));
    }
    return stops;
}

void CPDF_RenderStatus::DrawAxialShading(QPainter* p, const CPDF_ShadingPattern* sh, const CFX_Matrix& toDevice,
                                         const QPainterPath& area) const {
    const auto& coords = sh->GetCoords();
    QPainterPath fillArea = area;
    QTransform shToDev = MatrixToQTransform(toDevice);
    // The gradient is built in shading space and carried to the device by the brush transform, so
    // its colour lines stay correct under skew and uneven scaling.
    QLinearGradient grad(coords[0], coords[1], coords[2], coords[3]);
    grad.setStops(StopsFor(p, ShadingStops(sh)));
    // Pad continues the end colours without limit, which gives the extension; a side that must not
    // extend is cut off by the band below.
    grad.setSpread(QGradient::PadSpread);
    // Without extension the shading stops at the lines through the end points.
    float dx = coords[2] - coords[0], dy = coords[3] - coords[1];
    float len = std::sqrt(dx * dx + dy * dy);
    // Coinciding end points have no direction, and the length test avoids dividing by zero.
    if (len > 0 && (!sh->GetExtendStart() || !sh->GetExtendEnd())) {
        // (nx, ny) runs across the axis and (ex, ey) along it, both 1e5 units long. For an axis
        // from (0,0) to (100,0) without extension the band spans x from 0 to 100 and y from -1e5
        // to 1e5; extending the start moves its left side to x = -1e5.
        float nx = -dy / len * 1e5f, ny = dx / len * 1e5f;
        float ex = dx / len * 1e5f, ey = dy / len * 1e5f;
        QPointF s0(coords[0], coords[1]), s1(coords[2], coords[3]);
        if (sh->GetExtendStart())
            s0 -= QPointF(ex, ey);
        if (sh->GetExtendEnd())
            s1 += QPointF(ex, ey);
        QPolygonF band;
        band << s0 + QPointF(nx, ny) << s1 + QPointF(nx, ny) << s1 - QPointF(nx, ny) << s0 - QPointF(nx, ny);
        QPainterPath bandPath;
        bandPath.addPolygon(shToDev.map(band));
        fillArea = fillArea.intersected(bandPath);
    }
    QBrush brush(grad);
    brush.setTransform(shToDev);
    p->fillPath(fillArea, brush);
}

void CPDF_RenderStatus::DrawRadialShading(QPainter* p, const CPDF_ShadingPattern* sh, const CFX_Matrix& toDevice,
                                          const QPainterPath& area) const {
    const auto& coords = sh->GetCoords();
    QPainterPath fillArea = area;
    QTransform shToDev = MatrixToQTransform(toDevice);
    // Qt takes the end circle first and the start circle as the focal one, so position 0 lies on
    // the circle of coords 0 to 2 and position 1 on that of coords 3 to 5. Negative radii are
    // raised to zero.
    QRadialGradient grad(QPointF(coords[3], coords[4]), std::max(0.f, coords[5]), QPointF(coords[0], coords[1]),
                         std::max(0.f, coords[2]));
    grad.setStops(StopsFor(p, ShadingStops(sh)));
    grad.setSpread(QGradient::PadSpread);
    if (!sh->GetExtendEnd()) {
        // Without extension past the end circle nothing is painted outside it.
        QPainterPath circle;
        circle.addEllipse(QPointF(coords[3], coords[4]), coords[5], coords[5]);
        // The circle is mapped as a path, so it becomes the right ellipse when the matrix scales
        // unevenly.
        fillArea = fillArea.intersected(shToDev.map(circle));
    }
    QBrush brush(grad);
    brush.setTransform(shToDev);
    p->fillPath(fillArea, brush);
}

// Function-based shadings are evaluated per device pixel, mesh shadings filled per triangle,
// into an image over bounds that is then drawn clipped to area.
void CPDF_RenderStatus::DrawRasterShading(QPainter* p, const CPDF_ShadingPattern* sh, const CFX_Matrix& toDevice,
                                          const QPainterPath& area, const QRect& bounds) const {
    QImage img(bounds.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents. Pixels that the rasterisers skip must stay transparent
    // so that the background shows through.
    img.fill(Qt::transparent);
    if (sh->GetShadingType() == CPDF_ShadingPattern::kFunctionBasedShading)
        RasteriseFunctionShading(&img, sh, toDevice, bounds.topLeft());
    else
        RasteriseMeshShading(&img, sh, toDevice, bounds.topLeft());
    // The clip stays set on return; the caller's save and restore remove it.
    p->setClipPath(area, Qt::IntersectClip);
    p->drawImage(bounds.topLeft(), img);
}

void CPDF_RenderStatus::RasteriseFunctionShading(QImage* img, const CPDF_ShadingPattern* sh,
                                                 const CFX_Matrix& toDevice, const QPoint& origin) const {
    // Holds the forward mapping first, shading matrix then toDevice, and only after GetInverse the
    // way from device pixels back to the function's inputs.
    CFX_Matrix inv = sh->GetShadingMatrix();
    inv.Concat(toDevice);
    inv = inv.GetInverse();
    // Ordered as x minimum, x maximum, y minimum, y maximum. A short domain array replaces only
    // the leading entries.
    float d[4] = {0, 1, 0, 1};
    for (size_t i = 0; i < 4 && i < sh->GetDomain().size(); ++i)
        d[i] = sh->GetDomain()[i];
    for (int y = 0; y < img->height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img->scanLine(y));
        for (int x = 0; x < img->width(); ++x) {
            float in[2];
            // Samples at the pixel centre: with origin (100, 50), image pixel (0, 0) is evaluated
            // at device point (100.5, 50.5).
            inv.TransformPoint(origin.x() + x + 0.5f, origin.y() + y + 0.5f, in[0], in[1]);
            if (in[0] < d[0] || in[0] > d[1] || in[1] < d[2] || in[1] > d[3])
                continue;
            line[x] = ShadingColour(sh, in, 2, m_pOptions);
        }
        // Checked once a row. Rows finished before a cancel are still drawn by DrawRasterShading.
        if (IsCancelled())
            break;
    }
}

// Free-form and lattice triangles, then Coons and tensor patches cut into a grid of triangles.
void CPDF_RenderStatus::RasteriseMeshShading(QImage* img, const CPDF_ShadingPattern* sh, const CFX_Matrix& toDevice,
                                             const QPoint& origin) const {
    const auto type = sh->GetShadingType();
    // Number of colour values per vertex: one function input if there is a function, otherwise one
    // per colour space component, or three without a colour space. It must not exceed the size of
    // col below.
    const int nIn = sh->HasFunction() ? 1 : (sh->GetCS() ? sh->GetCS()->CountComponents() : 3);
    // Moves a vertex into image pixels and converts its colour to RGB levels, which FillTriangle
    // then blends.
    auto toVtx = [&](float x, float y, const float* colour) {
        Vtx v;
        toDevice.TransformPoint(x, y, v.x, v.y);
        v.x -= origin.x();
        v.y -= origin.y();
        QRgb c = ShadingColour(sh, colour, nIn, m_pOptions);
        v.c[0] = qRed(c);
        v.c[1] = qGreen(c);
        v.c[2] = qBlue(c);
        return v;
    };
    const auto& tris = sh->GetTriangles();
    // Three vertices make a triangle; one or two left over at the end are ignored.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        FillTriangle(*img, toVtx(tris[i].x, tris[i].y, tris[i].color),
                     toVtx(tris[i + 1].x, tris[i + 1].y, tris[i + 1].color),
                     toVtx(tris[i + 2].x, tris[i + 2].y, tris[i + 2].color));
        // i moves in steps of 3, so the test holds at multiples of 3072, once every 1024
        // triangles.
        if ((i & 1023) == 0 && IsCancelled())
            return;
    }
    // Each patch becomes 13 by 13 vertices and 12 * 12 * 2 = 288 triangles.
    const int kSub = 12;
    for (const auto& patch : sh->GetPatches()) {
        const int n = type == CPDF_ShadingPattern::kTensorProductPatchMeshShading ? 16 : 12;
        // Corner colours: c0 at (0,0), c1 at (0,1), c2 at (1,1), c3 at (1,0).
        Vtx grid[kSub + 1][kSub + 1];
        for (int i = 0; i <= kSub; ++i)
            for (int j = 0; j <= kSub; ++j) {
                float u = float(i) / kSub, v = float(j) / kSub;
                CFX_PointF pt = CoonsPoint(patch.points, n, u, v);
                float col[CPDF_ColorSpace::kMaxComponents];
                // Bilinear mix of the corner values, done before the conversion to RGB. The
                // weights sum to 1; in the middle of the patch each corner counts 0.25.
                for (int k = 0; k < nIn; ++k)
                    col[k] = (1 - u) * (1 - v) * patch.colors[0][k] + (1 - u) * v * patch.colors[1][k] +
                             u * v * patch.colors[2][k] + u * (1 - v) * patch.colors[3][k];
                grid[i][j] = toVtx(pt.x, pt.y, col);
            }
        for (int i = 0; i < kSub; ++i)
            for (int j = 0; j < kSub; ++j) {
                // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and together
                // cover the grid square.
                FillTriangle(*img, grid[i][j], grid[i + 1][j], grid[i + 1][j + 1]);
                FillTriangle(*img, grid[i][j], grid[i + 1][j + 1], grid[i][j + 1]);
            }
        if (IsCancelled())
            return;
    }
}

// Returns false only before anything is painted, so DrawTiling can go on to a tile without
// painting twice. xStep and yStep must be positive, as DrawTiling ensures.
bool CPDF_RenderStatus::DrawTilingCells(CPDF_TilingPattern* pattern, const CFX_Matrix& patternToDevice,
                                        const QPainterPath& region, const CFX_FloatRect& bbox, float xStep,
                                        float yStep, uint32_t uncolouredArgb) {
    // Up to this many cells are drawn one by one; more go through a tile.
    constexpr int kMaxCells = 4;
    QPainter* p = Painter();
    const QRectF area = region.boundingRect();
    // A determinant near zero means the matrix has no usable inverse.
    if (!p || area.isEmpty() || std::fabs(patternToDevice.a * patternToDevice.d - patternToDevice.b * patternToDevice.c) < 1e-12f)
        return false;
    // The region's box in pattern space, and the cells whose box meets it.
    const CFX_Matrix deviceToPattern = patternToDevice.GetInverse();
    float xs[4], ys[4];
    const QPointF corners[4] = {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()};
    for (int i = 0; i < 4; ++i)
        deviceToPattern.TransformPoint(float(corners[i].x()), float(corners[i].y()), xs[i], ys[i]);
    const float left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
    const float bottom = *std::min_element(ys, ys + 4), top = *std::max_element(ys, ys + 4);
    // With a box from 0 to 10, a step of 20 and a region from 25 to 50, firstI = ceil(0.75) = 1
    // and lastI = floor(2.5) = 2. A region from 12 to 18 falls in a gap: firstI = 1 and lastI = 0,
    // so the loops do not run and true is returned. Doubles hold indices too large for an int
    // until the count is checked.
    const double firstI = std::ceil((left - bbox.right) / xStep), lastI = std::floor((right - bbox.left) / xStep);
    const double firstJ = std::ceil((bottom - bbox.top) / yStep), lastJ = std::floor((top - bbox.bottom) / yStep);
    if (!std::isfinite(firstI) || !std::isfinite(lastI) || !std::isfinite(firstJ) || !std::isfinite(lastJ) ||
        (lastI - firstI + 1) * (lastJ - firstJ + 1) > kMaxCells)
        return false;
    p->save();
    // Intersecting keeps a clip that is already active; with none set, the region simply becomes
    // the clip.
    p->setClipPath(region, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    bool drawn = true;
    for (double i = firstI; drawn && i <= lastI; ++i) {
        for (double j = firstJ; drawn && j <= lastJ; ++j) {
            CFX_Matrix cellToDevice(1, 0, 0, 1, float(i * xStep), float(j * yStep));
            cellToDevice.Concat(patternToDevice);
            CFX_FloatRect cell = cellToDevice.TransformRect(bbox);
            // Under rotation the region's box in pattern space is larger than the region, so some
            // counted cells may miss it.
            if (!QRectF(cell.left, cell.bottom, cell.Width(), cell.Height()).intersects(area))
                continue;
            QPainterPath box;
            box.addPolygon(MatrixToQTransform(cellToDevice).map(QPolygonF(QRectF(bbox.left, bbox.bottom, bbox.Width(), bbox.Height()))));
            // Each cell has its own save, otherwise the box clips would accumulate and the second
            // cell would be cut by the first one's box.
            p->save();
            p->setClipPath(box, Qt::IntersectClip);
            CPDF_RenderStatus inner(m_pData, m_pDevice, m_pOptions, m_Level + 1);
            // Patterns used inside the cell are placed relative to this copy of it.
            inner.m_RootMatrix = cellToDevice;
            if (!pattern->IsColored())
                inner.SetType3Colour(uncolouredArgb);
            drawn = inner.RenderList(pattern->GetForm(), cellToDevice);
            p->restore();
        }
    }
    p->restore();
    return true;
}

void CPDF_RenderStatus::DrawTiling(CPDF_TilingPattern* pattern, const CFX_Matrix& patternToDevice,
                                   const QPainterPath& region, const CPDF_Color* colour, int alpha) {
    QPainter* p = Painter();
    // The level limit stops a pattern whose content paints with itself, directly or through
    // others.
    if (!p || m_Level >= 8 || !pattern->Load() || !pattern->GetForm())
        return;
    CFX_FloatRect bbox = pattern->GetBBox();
    bbox.Normalize();
    // The sign of a step does not alter the set of grid positions, so the size is enough.
    float xStep = std::abs(pattern->GetXStep()), yStep = std::abs(pattern->GetYStep());
    // A zero step falls back to the box size, which puts cells edge to edge.
    if (xStep <= 0)
        xStep = bbox.Width();
    if (yStep <= 0)
        yStep = bbox.Height();
    if (xStep <= 0 || yStep <= 0)
        return;
    // Cell resolution: the device size of one step.
    float sx = std::sqrt(patternToDevice.a * patternToDevice.a + patternToDevice.b * patternToDevice.b);
    float sy = std::sqrt(patternToDevice.c * patternToDevice.c + patternToDevice.d * patternToDevice.d);
    int w = std::max(1, std::min(kMaxCellSide, int(std::ceil(xStep * sx))));
    int h = std::max(1, std::min(kMaxCellSide, int(std::ceil(yStep * sy))));
    // Image pixel space to pattern space (top row = top of the cell).
    CFX_Matrix imgToPattern(xStep / w, 0, 0, -yStep / h, bbox.left, bbox.bottom + yStep);
    CFX_Matrix patternToImg = imgToPattern.GetInverse();
    // Stays 0 for coloured patterns, so their cached tile does not depend on the fill colour.
    uint32_t uncolouredArgb = 0;
    if (!pattern->IsColored()) {
        int r = 0, g = 0, b = 0;
        // Opaque black stands in when no colour values are given or they cannot be converted.
        uint32_t c = 0xFF000000;
        if (colour && !colour->GetValues().empty()) {
            // The pattern's colour values in the underlying space.
            if (colour->GetRGB(r, g, b))
                c = ArgbEncode(255, r, g, b);
        }
        uncolouredArgb = m_pOptions->TranslateColor(c);
    }
    // The cell, then the copies of its neighbours that overlap it.
    // Only near the top: nested patterns would multiply the copies.
    const bool overlaps = m_Level < 3 && (bbox.Width() > xStep + 1e-3f || bbox.Height() > yStep + 1e-3f);
    // A printer takes the few cells that a region shows as they are, each clipped to the region
    // and to its box: a writer keeps them as vectors, where a tile would go out as an image of a
    // whole cell (mostly empty when the step is far larger than the box).
    if (m_pDevice->GetDeviceClass() == FXDC_PRINTER && alpha == 255 && !overlaps &&
        DrawTilingCells(pattern, patternToDevice, region, bbox, xStep, yStep, uncolouredArgb))
        return;
    // A cell depends on the pattern, its pixel size and the colour: rendered once, then reused.
    const CPDF_DocRenderData::TileKey key{pattern->GetPatternObj(),
                                          w,
                                          h,
                                          uncolouredArgb,
                                          overlaps,
                                          m_pOptions->m_ColorMode,
                                          m_pOptions->m_ForeColor,
                                          m_pOptions->m_BackColor,
                                          m_pData->GetOCContext(m_pOptions),
                                          m_pOptions->m_bPrinting};
    // A pattern without an object is not cached, since all such patterns would share a null
    // pointer in the key. Alpha is not part of the key because it is applied only when the tile is
    // painted.
    QImage tile = pattern->GetPatternObj() ? m_pData->GetTile(key) : QImage();
    if (tile.isNull()) {
        CFX_DIBitmap cell;
        if (!cell.Create(w, h, FXDIB_Argb))
            return;
        {
            // The block ends the device's life before the pixels are read below.
            CFX_FxgeDevice dev;
            if (!dev.Attach(&cell))
                return;
            CPDF_RenderStatus inner(m_pData, &dev, m_pOptions, m_Level + 1);
            inner.m_RootMatrix = patternToImg;
            if (!pattern->IsColored())
                inner.SetType3Colour(uncolouredArgb);
            static const int kOffsets[9][2] = {{0, 0},   {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                               {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            // The cell is drawn first and its neighbours over it. Each copy is shifted by whole
            // steps, so the parts reaching out of one cell appear in the next.
            for (int k = 0; k < (overlaps ? 9 : 1); ++k) {
                CFX_Matrix m(1, 0, 0, 1, kOffsets[k][0] * xStep, kOffsets[k][1] * yStep);
                m.Concat(patternToImg);
                // An interrupted cell is neither painted nor cached, so a half-drawn tile is never
                // reused.
                if (!inner.RenderList(pattern->GetForm(), m))
                    return;
            }
        }
        // This QImage constructor only wraps the bitmap's buffer; the deep copy is needed because
        // cell is destroyed at the end of the block.
        tile = QImage(cell.GetBuffer(), w, h, cell.GetPitch(), QImage::Format_ARGB32).copy();
        if (pattern->GetPatternObj())
            m_pData->PutTile(key, tile);
    }
    // A textured brush repeats every w by h pixels, which imgToPattern turns into exactly one
    // step, even where w and h were rounded or capped.
    QBrush brush(tile);
    CFX_Matrix imgToDevice = imgToPattern;
    imgToDevice.Concat(patternToDevice);
    brush.setTransform(MatrixToQTransform(imgToDevice));
    p->save();
    p->setOpacity(alpha / 255.0);
    // The tile is resampled when the matrix rotates it or its size was rounded or capped;
    // smoothing softens the result.
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->fillPath(region, brush);
    p->restore();
}
