#include "engine_ext/text/qtglyphoutliner.h"

#include <cmath>

#include <QPainterPath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "engine/core/fx_textbuf.h"
#include "engine_ext/fonts/qfontsubset.h"

namespace {

// The outline is loaded at this many pixels per em and scaled to the font size by the face's
// transform, which keeps the precision of large sizes and small ones alike.
constexpr int kLoadPixelsPerEm = 1024;

}  // namespace

CFX_ByteString QtGlyphOutliner::GlyphOutline(FT_Face face, uint32_t glyphIndex, float fontSize, float x, float y,
                                             double* advance) {
    if (!face || face->units_per_EM == 0 || !(fontSize > 0) || !std::isfinite(fontSize) || fontSize > 10000)
        return CFX_ByteString();
    // Font size in 16.16 over the loading size: x as is, y flipped (the converter flips back).
    FT_Matrix matrix;
    matrix.xx = static_cast<FT_Fixed>(std::trunc(fontSize * 64));
    matrix.xy = 0;
    matrix.yx = 0;
    matrix.yy = static_cast<FT_Fixed>(std::trunc(-fontSize * 64));
    if (FT_Set_Char_Size(face, 0, kLoadPixelsPerEm * 64, 72, 72) != 0)
        return CFX_ByteString();
    FT_Set_Transform(face, &matrix, nullptr);
    FT_Error error = FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    QPainterPath path;
    if (!error && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        // A blank character (nothing to cover) writes nothing.
        if (box.xMax - box.xMin >= 1 && box.yMax - box.yMin >= 1)
            OutlineToPath(face, face->glyph, QPointF(x, y), path, face->units_per_EM * 64, face->units_per_EM * 64);
    }
    FT_Set_Transform(face, nullptr, nullptr);
    if (path.isEmpty())
        return CFX_ByteString();
    if (advance)
        *advance = path.boundingRect().width();
    return PathOperators(path) + "f\n";
}

CFX_ByteString QtGlyphOutliner::PathOperators(const QPainterPath& path) {
    CFX_ByteTextBuf buf;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo()) {
            buf << static_cast<float>(e.x) << " " << static_cast<float>(e.y) << " m\n";
        } else if (e.isLineTo()) {
            buf << static_cast<float>(e.x) << " " << static_cast<float>(e.y) << " l\n";
        } else if (e.isCurveTo()) {
            if (i + 2 >= count)
                break;
            const QPainterPath::Element& c2 = path.elementAt(i + 1);
            const QPainterPath::Element& end = path.elementAt(i + 2);
            buf << static_cast<float>(e.x) << " " << static_cast<float>(e.y) << " " << static_cast<float>(c2.x)
                << " " << static_cast<float>(c2.y) << " " << static_cast<float>(end.x) << " "
                << static_cast<float>(end.y) << " c\n";
            i += 2;
        }
    }
    return buf.GetByteString();
}

void QtGlyphOutliner::Install() {
    static QtGlyphOutliner outliner;
    CPDF_SetGlyphOutliner(&outliner);
}
