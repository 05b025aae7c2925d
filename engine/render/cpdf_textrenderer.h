// Drawing of text runs with the fonts of the document: filled text as cached glyph masks
// where the device and the transform allow it, everything else (strokes, clips, rotated or
// skewed text, devices that ask for outlines) as glyph outlines.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"
#include "engine/core/fx_string.h"

class CFX_Font;
class CFX_RenderDevice;
class CPDF_Font;
class CPDF_RenderOptions;

// One character to draw: its glyph in the font's face and its glyph origin in text space
// (after the shift of vertical writing).
struct FXTEXT_CHARPOS {
    uint32_t m_GlyphIndex = 0;
    float m_OriginX = 0;
    float m_OriginY = 0;
    // Advance (1/1000 em) the glyph is scaled to horizontally; 0 for none (a substitute drawn
    // at the document's widths gets one).
    int m_FontCharWidth = 0;
    // The face the glyph comes from when the font's own lacks the character (a fallback for
    // scripts the substitute does not cover); null for the font's own face.
    CFX_Font* m_pFallbackFont = nullptr;
    // The character code the glyph shows.
    uint32_t m_CharCode = 0;
};

class CPDF_CharPosList {
public:
    // positions[i]: x origin of character i in text space; vOffsets: null, or the y origin of
    // each character (element 0 is not used: the first character sits on y 0). Characters
    // of an installed stand-in that it lacks come from a fallback face that has them;
    // characters without any glyph are left out.
    void Load(int nChars,
              const uint32_t* codes,
              const float* positions,
              const float* vOffsets,
              CPDF_Font* font,
              float fontSize);

    std::vector<FXTEXT_CHARPOS> m_Chars;

    // The face for characters an installed stand-in lacks (wide script coverage); null when
    // none is installed. Shared by all documents.
    static CFX_Font* GetFallbackFont();
};

class CPDF_TextRenderer {
public:
    // Filled text through text2Device. False when this route cannot draw it (the device asks
    // for outlines, the transform rotates or skews, the glyphs are too large, the device
    // refuses masks): nothing was drawn then and the caller takes DrawTextPath.
    static bool DrawNormalText(CFX_RenderDevice* device,
                               int nChars,
                               const uint32_t* codes,
                               const float* positions,
                               const float* vOffsets,
                               CPDF_Font* font,
                               float fontSize,
                               const CFX_Matrix* text2Device,
                               uint32_t fillArgb,
                               const CPDF_RenderOptions* options,
                               int blendType = 0);

    // Text as glyph outlines: placed by text2User, drawn through user2Device with a fill
    // (fillArgb, when fillMode has a fill rule) and/or a stroke (strokeArgb, with graphState).
    // The outlines in user space are also added to clippingPath when one is given.
    static bool DrawTextPath(CFX_RenderDevice* device,
                             int nChars,
                             const uint32_t* codes,
                             const float* positions,
                             const float* vOffsets,
                             CPDF_Font* font,
                             float fontSize,
                             const CFX_Matrix* text2User,
                             const CFX_Matrix* user2Device,
                             const CFX_GraphStateData* graphState,
                             uint32_t fillArgb,
                             uint32_t strokeArgb,
                             CFX_PathData* clippingPath,
                             int fillMode,
                             int blendType = 0);

    // A run of codes in the font's encoding at (x, y): positions are the cumulative widths,
    // the matrix's translation is replaced by the origin, and the run is always drawn as
    // outlines. An empty run draws nothing.
    static void DrawTextString(CFX_RenderDevice* device,
                               float x,
                               float y,
                               CPDF_Font* font,
                               float fontSize,
                               const CFX_Matrix* matrix,
                               const CFX_ByteString& codeRun,
                               uint32_t fillArgb,
                               uint32_t strokeArgb,
                               const CFX_GraphStateData* graphState,
                               const CPDF_RenderOptions* options);

    // The same for a run of character codes: one code is drawn without positions, several at
    // the cumulative widths of the characters before them. Codes of -1 are left out.
    static void DrawTextString(CFX_RenderDevice* device,
                               float x,
                               float y,
                               CPDF_Font* font,
                               float fontSize,
                               const CFX_Matrix* matrix,
                               const std::vector<uint32_t>& codeRun,
                               uint32_t fillArgb,
                               uint32_t strokeArgb,
                               const CFX_GraphStateData* graphState);

    // The outlines of the characters in user space (text2User applied), appended to path.
    static void AppendTextPath(int nChars,
                               const uint32_t* codes,
                               const float* positions,
                               const float* vOffsets,
                               CPDF_Font* font,
                               float fontSize,
                               const CFX_Matrix* text2User,
                               CFX_PathData* path);

    // Whether a matrix only scales (and translates), within a small tolerance for rotation
    // and skew: the glyph masks are drawn unrotated.
    static bool IsPlainScale(const CFX_Matrix& m);
};
