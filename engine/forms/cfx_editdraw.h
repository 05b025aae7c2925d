// On-screen drawing of an edit being typed into: its characters are collected into runs of
// character codes and drawn as glyph outlines; selected characters come out white on the
// selection colour.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/fx_coordinates.h"

class CFX_RenderDevice;
class CPDF_Font;
class IFX_Edit;

// Draws selections itself when a host asks to (the rectangle in device space); the edit
// layer then draws every word in the text colour over it.
class IFX_EditSelectionPainter {
public:
    virtual ~IFX_EditSelectionPainter() = default;
    virtual void DrawSelectionRect(CFX_RenderDevice* device, const CFX_FloatRect& deviceRect) = 0;
};

// The engine font of an edit's font index (null when the index names none).
using CFX_EditFontMap = std::function<CPDF_Font*(int fontIndex)>;

// The range of words to draw: text places first..last, both included.
struct CFX_EditWordRange {
    int first = 0;
    int last = 0;
};

constexpr uint32_t kEditSelectionBackground = 0xFF003371;

// The code a word is drawn with: the substitute character when there is one, else the font's
// code for the character; -1 when there is no font or it has no code.
uint32_t EditWordCode(CPDF_Font* font, wchar_t unicode, wchar_t substitute);

// A run of codes at (x, y) in user space, through the user-to-device matrix, squeezed to
// horizontalScale percent; strokeArgb 0 strokes nothing.
void EditDrawTextString(CFX_RenderDevice* device,
                        float x,
                        float y,
                        CPDF_Font* font,
                        float fontSize,
                        const CFX_Matrix& user2Device,
                        const std::vector<uint32_t>& codeRun,
                        uint32_t fillArgb,
                        uint32_t strokeArgb,
                        int horizontalScale);

// The edit's words of the range (all words when range is null) in plate space moved by offset,
// through the user-to-device matrix, cut to clip (in user space; empty: no cut).
void DrawEdit(CFX_RenderDevice* device,
              const CFX_Matrix& user2Device,
              const IFX_Edit& edit,
              uint32_t textFillArgb,
              uint32_t textStrokeArgb,
              const CFX_FloatRect& clip,
              const CFX_PointF& offset,
              const CFX_EditWordRange* range,
              IFX_EditSelectionPainter* selectionPainter,
              const CFX_EditFontMap& fonts);
