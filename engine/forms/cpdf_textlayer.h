// Invisible text (render mode 3) laid over the glyph outlines of a generated appearance, so that
// other readers find, search and copy what the outlines draw. Each character is placed where its
// outline is, in a simple font whose codes 1… stand for the characters in order of first use,
// with their advances from the appearance font and a ToUnicode map.
#pragma once

#include <vector>

#include "engine/core/fx_string.h"

class CPDF_AppearanceFont;
class CPDF_Dictionary;
class CPDF_Document;

class CPDF_TextLayer {
public:
    // Name of the layer's font in the appearance's resources.
    static const char kFontName[];

    // One character whose origin is at (x, y), drawn at fontSize.
    void Add(wchar_t unicode, float x, float y, float fontSize);
    bool IsEmpty() const { return m_Chars.empty(); }

    // The BT…ET block of the layer, its font written into the document and named in the /Font
    // dictionary of `resources` (made when missing). Characters past the 255th distinct one are
    // left out. Empty, and nothing written, when the layer holds nothing.
    CFX_ByteString Write(CPDF_Document* document, CPDF_AppearanceFont& font, CPDF_Dictionary* resources) const;

    // The layer of one check box or radio button symbol: its code in the standard ZapfDingbats
    // font at (x, y), which readers map as they map the symbols of any appearance.
    static CFX_ByteString WriteSymbol(CPDF_Document* document, char code, float fontSize, float x, float y,
                                      CPDF_Dictionary* resources);

private:
    struct Char {
        wchar_t unicode;
        float x, y, fontSize;
    };
    std::vector<Char> m_Chars;
};
