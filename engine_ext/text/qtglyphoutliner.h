// Glyph outlines of characters and the path operators of a QPainterPath: the routines that
// write the text of form appearances as filled paths.
#pragma once

#include "engine/forms/ipdf_glyphoutliner.h"

class QtGlyphOutliner final : public IPDF_GlyphOutliner {
public:
    CFX_ByteString GlyphOutline(FT_Face face, uint32_t glyphIndex, float fontSize, float x, float y,
                                double* advance) override;
    CFX_ByteString PathOperators(const QPainterPath& path) override;

    // Makes this outliner the engine's (once, at program start).
    static void Install();
};
