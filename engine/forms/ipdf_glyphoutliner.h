// Text of generated appearances is written as glyph outlines, never as text with a font. The
// two routines doing it are provided by the engine extensions (which draw with Qt); the engine
// declares them here and keeps an implementation of its own for programs without the
// extensions.
#pragma once

#include <cstdint>

#include "engine/core/fx_path.h"
#include "engine/core/fx_string.h"

class QPainterPath;
typedef struct FT_FaceRec_* FT_Face;

class IPDF_GlyphOutliner {
public:
    virtual ~IPDF_GlyphOutliner() = default;

    // Glyph outline of one character: the glyph `glyphIndex` of the face at the font size
    // with its origin at (x, y), as content bytes ("m", "l", "c" operators, then "f\n"). A
    // blank glyph gives empty bytes and leaves *advance unchanged; otherwise *advance becomes
    // the width of the outline's bounding box. The caller holds the face's lock.
    virtual CFX_ByteString GlyphOutline(FT_Face face,
                                        uint32_t glyphIndex,
                                        float fontSize,
                                        float x,
                                        float y,
                                        double* advance) = 0;

    // Path operators of a path: "x y m\n", "x y l\n", "x1 y1 x2 y2 x3 y3 c\n" in the engine's
    // float format, nothing for the path's curve-data elements.
    virtual CFX_ByteString PathOperators(const QPainterPath& path) = 0;
};

// The outliner in use: the one installed, else the engine's own. Never null. Installing is
// meant for program start; the installed object is not owned and must outlive its use.
IPDF_GlyphOutliner* CPDF_GetGlyphOutliner();
void CPDF_SetGlyphOutliner(IPDF_GlyphOutliner* outliner);

// Operators of engine path data (the same format, closed sub-paths end with "h").
CFX_ByteString CPDF_PathDataOperators(const CFX_PathData& path);
