// Opens the input as an embedded font program and reads what text drawing reads: metrics,
// glyph names and outlines of the first glyphs.
#include <cstddef>
#include <cstdint>

#include "engine/core/fx_path.h"
#include "engine/font/cfx_font.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInitEngine();
    CFX_Font font;
    if (!font.LoadEmbedded(data, size))
        return 0;
    font.GetPsName();
    font.GetBBox();
    font.GetAscent();
    font.GetDescent();
    const int glyphs = font.GetGlyphCount();
    for (uint32_t g = 0; g < static_cast<uint32_t>(glyphs) && g < 32; ++g) {
        font.GetGlyphWidth(g);
        font.GetGlyphBBox(g);
        font.GlyphName(g);
        font.LoadGlyphPath(g);
    }
    font.GlyphFromUnicode('A');
    font.GlyphFromName("a");
    return 0;
}
