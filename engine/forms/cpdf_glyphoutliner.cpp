/*
 * Turns glyph outlines and Qt painter paths into PDF path operators. Both methods of the built-in
 * outliner collect points in a CFX_PathData, which CPDF_PathDataOperators writes as m, l, c and h
 * lines; a glyph also gets a final f to fill it. An outliner set at run time replaces the built-in
 * one until null is set again.
 */
#include "engine/forms/ipdf_glyphoutliner.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include <QPainterPath>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/core/fx_textbuf.h"
#include "engine/font/cfx_font.h"

namespace {

// The engine's own outliner: unhinted outlines in font units, scaled to the size.
class CPDF_EngineGlyphOutliner final : public IPDF_GlyphOutliner {
public:
    CFX_ByteString GlyphOutline(FT_Face face, uint32_t glyphIndex, float fontSize, float x, float y,
                                double* advance) override {
        if (!face || fontSize <= 0 || !std::isfinite(fontSize))
            return CFX_ByteString();
        int unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
        // At size 12 with 2048 units per em the factor is about 0.00586, so 1000 font units become
        // about 5.86.
        const double scale = fontSize / static_cast<double>(unitsPerEm);
        CFX_PathData path;
        if (FX_AppendGlyphOutline(face, glyphIndex, scale, scale, x, y, &path) == 0)
            return CFX_ByteString();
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
            // Qt stores a cubic curve as one CurveTo and two CurveToData elements, which gives
            // three Bezier points in a row.
            int flag = e.type == QPainterPath::MoveToElement   ? FXPT_MOVETO
                       : e.type == QPainterPath::LineToElement ? FXPT_LINETO
                                                               : FXPT_BEZIERTO;
            path.AppendPoint(static_cast<float>(e.x), static_cast<float>(e.y), flag);
        }
        return CPDF_PathDataOperators(path);
    }
};

CPDF_EngineGlyphOutliner g_EngineOutliner;
// Null stands for the built-in outliner. The pointer is not owned, so a replacement must outlive
// its use.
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
            // A curve takes three points; an incomplete one at the end is dropped.
            if (i + 2 >= count)
                break;
            for (int j = 0; j < 3; ++j)
                buf << path.GetPointX(i + j) << " " << path.GetPointY(i + j) << (j < 2 ? " " : " c\n");
            // A curve's close flag is read from its end point.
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
