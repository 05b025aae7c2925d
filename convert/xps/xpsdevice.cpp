/*
 * Turns the drawing requests of a page into calls on the PDF painter, with coordinates in points.
 * An element's matrix is followed by m_BaseMatrix and then m_Scale. PushClip and PopClip maintain
 * a stack of outlines that Recompute intersects into m_ClipPath, which accompanies the drawing
 * calls; when nothing is left of it, m_bVisible makes them return early. BeginPage has to come
 * first on a page, as it resets this clip state. Pushes and pops must balance within the page.
 */
#include "convert/xps/xpsdevice.h"

#include <cmath>
#include FT_OUTLINE_H

#include "convert/xps/xpspainter.h"
#include "engine_ext/fonts/qfontsubset.h"

// The cells are a flat list in which a code is followed by its points: Move and Line take 3 cells,
// Curve 7 and Close 1. Reads go by the code alone, so a path must hold all the points its codes
// call for.
QPainterPath XpsPathToPainterPath(const XpsPath& path, const Matrix6& m) {
    QPainterPath out;
    const std::vector<float>& c = path.cells;
    size_t i = 0;
    float x[3], y[3];
    while (i < c.size()) {
        const int code = int(c[i]);
        const int points = code == XpsPath::Curve ? 3 : code == XpsPath::Close ? 0 : 1;
        for (int k = 0; k < points; ++k)
            m.Map(c[i + 1 + 2 * k], c[i + 2 + 2 * k], &x[k], &y[k]);
        switch (code) {
        case XpsPath::Move:
            out.moveTo(x[0], y[0]);
            break;
        case XpsPath::Line:
            out.lineTo(x[0], y[0]);
            break;
        case XpsPath::Curve:
            out.cubicTo(x[0], y[0], x[1], y[1], x[2], y[2]);
            break;
        default:
            out.closeSubpath();
        }
        i += 1 + 2 * points;
    }
    return out;
}

QPainterPath XpsDevice::ToPoints(const XpsPath& path, const Matrix6& ctm) const {
    return XpsPathToPainterPath(path, ctm.Then(m_BaseMatrix).Then(Matrix6::Scale(float(m_Scale), float(m_Scale))));
}

// Clips left over from the previous page must not cut the new one, and with an empty stack
// everything is visible.
void XpsDevice::BeginPage() {
    m_ClipStack.clear();
    m_ClipDepth = 0;
    m_ClipPath = QPainterPath();
    m_bVisible = true;
}

void XpsDevice::PushClip(const XpsPath& path, bool evenOdd, const Matrix6& ctm) {
    // m_Scale is left out here because Recompute applies it once to the finished intersection.
    QPainterPath outline = XpsPathToPainterPath(path, ctm.Then(m_BaseMatrix));
    outline.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    const QRectF box = outline.controlPointRect();
    // An outline without area, such as a single line, becomes an empty path but is still pushed:
    // it hides everything, and the matching PopClip finds its entry.
    if (!(box.width() > 0 && box.height() > 0))
        outline = QPainterPath();
    m_ClipStack.push_back({outline});
    ++m_ClipDepth;
    Recompute();
}

void XpsDevice::PopClip() {
    m_ClipPath = QPainterPath();
    if (m_ClipDepth == 0)
        return;
    --m_ClipDepth;
    m_ClipStack.pop_back();
    Recompute();
}

// Starts again from the whole stack, since an intersection cannot be undone when a clip is popped.
// An empty m_ClipPath can mean "no clip" or "nothing left"; m_bVisible tells the two apart.
void XpsDevice::Recompute() {
    m_bVisible = true;
    m_ClipPath = QPainterPath();
    if (m_ClipStack.empty())
        return;
    QPainterPath result = m_ClipStack[0].outline;
    for (size_t i = 1; i < m_ClipStack.size() && !result.isEmpty(); ++i)
        result = result.intersected(m_ClipStack[i].outline);
    // Clips that merely touch share a line or a point, which has no area and so counts as nothing
    // visible.
    if (result.isEmpty() || !(result.controlPointRect().width() > 0 && result.controlPointRect().height() > 0)) {
        m_bVisible = false;
        result = QPainterPath();
    }
    QPainterPath scaled;
    scaled.setFillRule(result.fillRule());
    for (int i = 0; i < result.elementCount(); ++i) {
        const QPainterPath::Element e = result.elementAt(i);
        if (e.isMoveTo()) {
            scaled.moveTo(e.x * m_Scale, e.y * m_Scale);
        } else if (e.isLineTo()) {
            // Qt stores a curve as three consecutive elements: the first control point, the second
            // and the end point. All three are read here, and i moves past the two extra ones.
            scaled.lineTo(e.x * m_Scale, e.y * m_Scale);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < result.elementCount()) {
            const QPainterPath::Element b = result.elementAt(i + 1), c = result.elementAt(i + 2);
            scaled.cubicTo(e.x * m_Scale, e.y * m_Scale, b.x * m_Scale, b.y * m_Scale, c.x * m_Scale, c.y * m_Scale);
            i += 2;
        }
    }
    m_ClipPath = scaled;
}

void XpsDevice::BeginGroup() {
    if (m_pPainter)
        m_pPainter->BeginGroup();
}

int XpsDevice::EndGroup() {
    // Nothing is drawn beyond the clip: it bounds the group.
    return m_pPainter ? m_pPainter->EndGroup(m_ClipDepth > 0 ? m_ClipPath.boundingRect() : QRectF()) : -1;
}

// A group number of -1, as EndGroup gives without a painter, is ignored. Opacity is clamped to 0
// to 1, and a NaN or infinite value counts as opaque.
void XpsDevice::PaintGroup(int group, float alpha, int mask) {
    if (m_pPainter && group >= 0)
        m_pPainter->PaintGroup(group, std::isfinite(alpha) ? std::max(0.0f, std::min(1.0f, alpha)) : 1, mask);
}

namespace {

// Colour components are cut down to whole steps while opacity can be rounded: 0.5 * 255 is 127.5,
// giving 127 for a component and 128 for a rounded alpha. Paths and outlined glyphs ask for
// rounding, ordinary text does not.
QColor MakeColour(const ColorSpace* space, const float* components, float alpha, bool roundAlpha) {
    float rgb[3];
    ConvertColor(space, components, rgb);
    const float a = std::isfinite(alpha) ? std::max(0.0f, std::min(1.0f, alpha)) : 1;
    return QColor(int(rgb[0] * 255), int(rgb[1] * 255), int(rgb[2] * 255),
                  roundAlpha ? int(std::lround(a * 255)) : int(a * 255));
}

}  // namespace

// Shared by FillPath and StrokePath: a null style means fill, and evenOdd matters for fills alone.
void XpsDevice::PaintPath(const XpsPath& path, const StrokeStyle* style, bool evenOdd, const Matrix6& ctm,
                          const ColorSpace* space, const float* components, float alpha) {
    if (alpha == 0 || !m_bVisible || !m_pPainter || path.IsEmpty())
        return;
    const QColor colour = MakeColour(space, components, alpha, true);
    QPainterPath outline = ToPoints(path, ctm);
    if (style) {
        // The line width and dashes are in the element's units: they follow its matrix and the
        // scale to points like the outline does.
        const Matrix6 m = ctm.Then(m_BaseMatrix);
        // The square root of the determinant is the mean enlargement of the matrix. With a = 2, d
        // = 8, b = c = 0 and m_Scale 0.75 it is 4 * 0.75 = 3, so a line of width 1 becomes 3
        // points wide.
        const float factor = float(std::sqrt(std::fabs(double(m.a) * m.d - double(m.b) * m.c)) * m_Scale);
        StrokeStyle scaled = *style;
        scaled.width *= factor;
        scaled.dashOffset *= factor;
        // The limit of 32 keeps the loop inside the dash array whatever dashCount says.
        for (int i = 0; i < scaled.dashCount && i < 32; ++i)
            scaled.dashes[i] *= factor;
        QPen pen(colour);
        pen.setWidthF(scaled.width);
        m_pPainter->DrawPath(&scaled, outline, m_ClipPath, Qt::NoBrush, pen);
    } else {
        outline.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        m_pPainter->DrawPath(nullptr, outline, m_ClipPath, QBrush(colour), Qt::NoPen);
    }
}

void XpsDevice::FillPath(const XpsPath& path, bool evenOdd, const Matrix6& ctm, const ColorSpace* space,
                         const float* components, float alpha) {
    PaintPath(path, nullptr, evenOdd, ctm, space, components, alpha);
}

void XpsDevice::StrokePath(const XpsPath& path, const StrokeStyle& style, const Matrix6& ctm,
                           const ColorSpace* space, const float* components, float alpha) {
    PaintPath(path, &style, false, ctm, space, components, alpha);
}

void XpsDevice::FillImage(const QImage& image, const Matrix6& m, bool keepX, bool keepY) {
    if (!m_bVisible || !m_pPainter)
        return;
    Rect box = Rect{0, 0, 1, 1}.Transformed(m.Then(m_BaseMatrix));
    // The edges are widened to whole page units before scaling. The 0.001 absorbs rounding noise:
    // a right edge at 20.0005 stays at 20 instead of growing to 21, and a left edge at 9.9995
    // gives 10 instead of 9.
    const double x0 = std::floor(box.x0 + 0.001), y0 = std::floor(box.y0 + 0.001);
    const double x1 = std::ceil(box.x1 - 0.001), y1 = std::ceil(box.y1 - 0.001);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    const QRectF target(QPointF(x0 * m_Scale, y0 * m_Scale), QPointF(x1 * m_Scale, y1 * m_Scale));
    m_pPainter->DrawImage(m_ClipPath, target, image, keepX, keepY);
}

// Reduces a part name to its file name without the extension: "/Fonts/abc.odttf" gives "abc". A
// name without a slash is used whole, because lastIndexOf then returns -1. The extension is
// matched in lower case only.
QByteArray XpsFontKey(const QByteArray& partName) {
    QByteArray key = partName.mid(partName.lastIndexOf('/') + 1);
    const int odttf = key.lastIndexOf(".odttf");
    if (odttf >= 0)
        key.remove(odttf, 6);
    return key;
}

// Gives the image's size in units of 1/96 inch. Without a stored resolution, 3780 dots per metre
// is used, which rounds to 96 dpi and makes one pixel one unit. The division is between integers:
// 100 pixels at 144 dpi give 66, not 66.67.
void ImageTileSize(const QImage& image, float* width, float* height) {
    const int dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 3780;
    const int dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 3780;
    // At least 1, since a very low resolution would round to 0 and be divided by below.
    const int dpiX = std::max(1, int(std::lround(dpmX * 0.0254))), dpiY = std::max(1, int(std::lround(dpmY * 0.0254)));
    *width = float(image.width() * 96 / dpiX);
    *height = float(image.height() * 96 / dpiY);
}

void XpsDevice::FillImagePattern(const QImage& image, const Matrix6& tile, int mode, const Rect& viewbox,
                                 float xstep, float ystep) {
    if (!m_bVisible || !m_pPainter || image.isNull())
        return;
    float w, h;
    ImageTileSize(image, &w, &h);
    // The copies in one cell, in the viewbox's space: the image, then the mirrored ones.
    std::vector<Matrix6> copies{Matrix6{w, 0, 0, -h, 0, h}};
    // Negating x and then moving by twice the right edge mirrors the copy about that edge: with x1
    // = 100, the span 0 to 100 lands on 200 to 100. Mode 3 does the same about the bottom edge,
    // and mode 4 fills all four places.
    if (mode == 2 || mode == 4)
        copies.push_back(copies[0].Then(Matrix6::Scale(-1, 1)).Then(Matrix6::Translate(2 * viewbox.x1, 0)));
    if (mode == 3 || mode == 4)
        copies.push_back(copies[0].Then(Matrix6::Scale(1, -1)).Then(Matrix6::Translate(0, 2 * viewbox.y1)));
    if (mode == 4)
        copies.push_back(
            copies[0].Then(Matrix6::Scale(-1, -1)).Then(Matrix6::Translate(2 * viewbox.x1, 2 * viewbox.y1)));
    std::vector<QTransform> placements;
    for (const Matrix6& c : copies)
        placements.push_back(c.ToTransform());
    const QRectF cell(viewbox.x0, viewbox.y0, xstep, ystep);
    const Matrix6 m = tile.Then(m_BaseMatrix).Then(Matrix6::Scale(float(m_Scale), float(m_Scale)));
    m_pPainter->FillImagePattern(m_ClipPath, image, placements, cell, m.ToTransform());
}

namespace {

struct OutlineSink {
    QPainterPath* path;
    QTransform m;
    // The current point, already in page points. FreeType does not pass a segment's start, and
    // ConicFn needs it.
    QPointF last;
};

QPointF P(const FT_Vector* v, const OutlineSink* s) { return s->m.map(QPointF(v->x, v->y)); }

int MoveFn(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    // FreeType reports no end of a contour, so the start of the next one closes it; FillText
    // closes the last.
    s->path->closeSubpath();
    s->last = P(to, s);
    s->path->moveTo(s->last);
    return 0;
}
int LineFn(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->last = P(to, s);
    s->path->lineTo(s->last);
    return 0;
}
int ConicFn(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    const QPointF c = P(control, s), e = P(to, s);
    // Qt stores cubics, so the quadratic curve is raised by placing each control point two thirds
    // of the way from an end to the old one. Start (0,0), control (3,3) and end (6,0) give (2,2)
    // and (4,2).
    s->path->cubicTo(s->last + 2.0 / 3 * (c - s->last), e + 2.0 / 3 * (c - e), e);
    s->last = e;
    return 0;
}
int CubicFn(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->last = P(to, s);
    s->path->cubicTo(P(c1, s), P(c2, s), s->last);
    return 0;
}

}  // namespace

// Hands the run to the painter as glyphs with their origins, or as one filled path when the font
// has CFF outlines. The size test also rejects NaN and protects the later division by run.size.
void XpsDevice::FillText(const GlyphRun& run, const Matrix6& ctm, const ColorSpace* space, const float* components,
                         float alpha) {
    if (!m_bVisible || !m_pPainter || run.glyphs.empty() || !run.font || !(run.size > 0) || alpha == 0)
        return;
    const Matrix6 m = ctm.Then(m_BaseMatrix);
    const Matrix6 points = m.Then(Matrix6::Scale(float(m_Scale), float(m_Scale)));
    FT_Face face = run.font->face;
    if (FaceHasCffOutlines(face)) {
        // Outlines the subsetter cannot write as TrueType are drawn as filled shapes.
        QPainterPath path;
        // The whole run shares this path. Under the even-odd rule, overlapping neighbours would
        // cut holes into each other.
        path.setFillRule(Qt::WindingFill);
        const float upem = face->units_per_EM;
        for (const GlyphItem& g : run.glyphs) {
            // Outlines are loaded in font units, hence the division by units_per_EM below. A glyph
            // that fails to load or has no outline is skipped and the rest are still drawn.
            if (FT_Load_Glyph(face, FT_UInt(g.glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                continue;
            const Matrix6 glyphToPage = Matrix6::Scale(1 / upem, 1 / upem)
                                            .Then(run.matrix)
                                            .Then(Matrix6::Translate(g.x, g.y))
                                            .Then(points);
            OutlineSink sink{&path, glyphToPage.ToTransform(), QPointF()};
            FT_Outline_Funcs funcs{MoveFn, LineFn, ConicFn, CubicFn, 0, 0};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
            path.closeSubpath();
        }
        const QColor colour = MakeColour(space, components, alpha, true);
        m_pPainter->DrawPath(nullptr, path, m_ClipPath, QBrush(colour), Qt::NoPen);
        return;
    }
    // Entry i of ids, origins and text belongs to glyph i, so each glyph must add exactly one
    // entry to all three.
    QVector<int> ids;
    std::vector<GlyphOrigin> origins;
    QString text;
    for (const GlyphItem& g : run.glyphs) {
        float x, y;
        points.Map(g.x, g.y, &x, &y);
        ids.append(g.glyph);
        // Code 0 would end the text: it stands for a missing character.
        const ushort code = ushort(g.code & 0xFFFF);
        text.append(QChar(code ? code : 0xFFFD));
        origins.push_back({x, y, 0});
    }
    const QColor colour = MakeColour(space, components, alpha, false);
    // Glyph space (y up, one em) to page points, without translation.
    Matrix6 textSpace = run.matrix.Then(Matrix6::Scale(1 / run.size, 1 / run.size)).Then(points);
    // The origins are already full positions in points; keeping the translation would shift the
    // glyphs twice.
    textSpace.e = textSpace.f = 0;
    m_pPainter->DrawGlyphs(XpsFontKey(run.font->name), m_ClipPath, 1.0, textSpace.ToTransform(), text, colour, colour, face, run.size,
                           origins, ids, colour.alphaF(), 0);
}

void XpsDevice::FillLinearGradient(const std::vector<GradientStop>& stops, float startX, float startY, float endX,
                                   float endY, const Matrix6& ctm, int spread) {
    if (!m_bVisible || !m_pPainter)
        return;
    // Both gradient kinds pass six numbers; a linear one uses the first four.
    const float coords[6] = {startX, startY, endX, endY, 0, 0};
    const Matrix6 m = ctm.Then(m_BaseMatrix).Then(Matrix6::Scale(float(m_Scale), float(m_Scale)));
    m_pPainter->FillGradient(m_ClipPath, false, coords, stops, m.ToTransform(), spread);
}

void XpsDevice::FillRadialGradient(const std::vector<GradientStop>& stops, float originX, float originY,
                                   float radiusY, float centerX, float centerY, float radiusX, const Matrix6& ctm,
                                   int spread) {
    if (!m_bVisible || !m_pPainter || !(radiusX > 0) || !(radiusY > 0))
        return;
    // ctm begins with Scale(1, radiusY / radiusX): positions are given before it.
    const float k = radiusX / radiusY;
    // The ellipse is described as a circle of radiusX that the matrix squashes. With radii 20 and
    // 10, k is 2: an originY of 5 is passed as 10, and the matrix's scale of 0.5 brings it back to
    // 5.
    const float coords[6] = {originX, originY * k, centerX, centerY * k, radiusX, 0};
    const Matrix6 m = ctm.Then(m_BaseMatrix).Then(Matrix6::Scale(float(m_Scale), float(m_Scale)));
    m_pPainter->FillGradient(m_ClipPath, true, coords, stops, m.ToTransform(), spread);
}
