#include "engine/forms/ipdf_glyphoutliner.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include <QPainterPath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "engine/core/fx_textbuf.h"

namespace {

// Outline decomposition into engine path data, scaled from font units to the font size.
struct Decomposer {
    CFX_PathData* path;
    double scale;
    double x, y;
    FT_Vector last{0, 0};

    void Add(double px, double py, int flag) {
        path->AppendPoint(static_cast<float>(x + px * scale), static_cast<float>(y + py * scale), flag);
    }
};

int MoveTo(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    int count = d->path->GetPointCount();
    if (count > 0 && (d->path->GetFlag(count - 1) & FXPT_TYPE) != FXPT_MOVETO)
        d->path->SetPoint(count - 1, d->path->GetPointX(count - 1), d->path->GetPointY(count - 1),
                          d->path->GetFlag(count - 1) | FXPT_CLOSEFIGURE);
    d->Add(to->x, to->y, FXPT_MOVETO);
    d->last = *to;
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->Add(to->x, to->y, FXPT_LINETO);
    d->last = *to;
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    // A quadratic segment as the equivalent cubic.
    double c1x = d->last.x + 2.0 / 3.0 * (control->x - d->last.x);
    double c1y = d->last.y + 2.0 / 3.0 * (control->y - d->last.y);
    double c2x = to->x + 2.0 / 3.0 * (control->x - to->x);
    double c2y = to->y + 2.0 / 3.0 * (control->y - to->y);
    d->Add(c1x, c1y, FXPT_BEZIERTO);
    d->Add(c2x, c2y, FXPT_BEZIERTO);
    d->Add(to->x, to->y, FXPT_BEZIERTO);
    d->last = *to;
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->Add(c1->x, c1->y, FXPT_BEZIERTO);
    d->Add(c2->x, c2->y, FXPT_BEZIERTO);
    d->Add(to->x, to->y, FXPT_BEZIERTO);
    d->last = *to;
    return 0;
}

// The engine's own outliner: unhinted outlines in font units, scaled to the size.
class CPDF_EngineGlyphOutliner final : public IPDF_GlyphOutliner {
public:
    CFX_ByteString GlyphOutline(FT_Face face, uint32_t glyphIndex, float fontSize, float x, float y,
                                double* advance) override {
        if (!face || fontSize <= 0 || !std::isfinite(fontSize))
            return CFX_ByteString();
        if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
            return CFX_ByteString();
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0)
            return CFX_ByteString();
        int unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
        CFX_PathData path;
        Decomposer d{&path, fontSize / static_cast<double>(unitsPerEm), x, y};
        FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0 || path.GetPointCount() == 0)
            return CFX_ByteString();
        int last = path.GetPointCount() - 1;
        path.SetPoint(last, path.GetPointX(last), path.GetPointY(last), path.GetFlag(last) | FXPT_CLOSEFIGURE);
        CFX_FloatRect box = path.GetBoundingBox();
        if (box.Width() <= 0 && box.Height() <= 0)
            return CFX_ByteString();
        if (advance)
            *advance = box.Width();
        return CPDF_PathDataOperators(path) + "f\n";
    }

    CFX_ByteString PathOperators(const QPainterPath& qpath) override {
        CFX_PathData path;
        for (int i = 0; i < qpath.elementCount(); ++i) {
            const QPainterPath::Element& e = qpath.elementAt(i);
            int flag = e.type == QPainterPath::MoveToElement   ? FXPT_MOVETO
                       : e.type == QPainterPath::LineToElement ? FXPT_LINETO
                                                               : FXPT_BEZIERTO;
            path.AppendPoint(static_cast<float>(e.x), static_cast<float>(e.y), flag);
        }
        return CPDF_PathDataOperators(path);
    }
};

CPDF_EngineGlyphOutliner g_EngineOutliner;
std::atomic<IPDF_GlyphOutliner*> g_Outliner{nullptr};

}  // namespace

IPDF_GlyphOutliner* CPDF_GetGlyphOutliner() {
    IPDF_GlyphOutliner* outliner = g_Outliner.load();
    return outliner ? outliner : &g_EngineOutliner;
}

void CPDF_SetGlyphOutliner(IPDF_GlyphOutliner* outliner) {
    g_Outliner.store(outliner);
}

CFX_ByteString CPDF_PathDataOperators(const CFX_PathData& path) {
    CFX_ByteTextBuf buf;
    int count = path.GetPointCount();
    for (int i = 0; i < count; ++i) {
        int flag = path.GetFlag(i);
        int type = flag & FXPT_TYPE;
        if (type == FXPT_BEZIERTO) {
            if (i + 2 >= count)
                break;
            for (int j = 0; j < 3; ++j)
                buf << path.GetPointX(i + j) << " " << path.GetPointY(i + j) << (j < 2 ? " " : " c\n");
            flag = path.GetFlag(i + 2);
            i += 2;
        } else {
            buf << path.GetPointX(i) << " " << path.GetPointY(i) << (type == FXPT_MOVETO ? " m\n" : " l\n");
        }
        if (flag & FXPT_CLOSEFIGURE)
            buf << "h\n";
    }
    return buf.GetByteString();
}
