/*
 * Paints an edit's words on a device in one pass. DrawEdit walks them in order, paints the
 * background of a selected word at once, and either collects its code into a run or, when words
 * are individually spaced, draws it alone. Both routes end in EditDrawTextString, which maps the
 * origin to the device and hands the codes to the text renderer. Because a run is held back until
 * it is flushed, its glyphs land on top of the selection backgrounds beneath them.
 */
#include "engine/forms/cfx_editdraw.h"

#include <cmath>

#include "engine/core/fx_path.h"
#include "engine/font/cpdf_font.h"
#include "engine/forms/ifx_edit.h"
#include "engine/render/cpdf_textrenderer.h"
#include "engine/render/fx_renderdevice.h"

uint32_t EditWordCode(CPDF_Font* font, wchar_t unicode, wchar_t substitute) {
    if (!font)
        return static_cast<uint32_t>(-1);
    return font->CharCodeFromUnicode(substitute ? substitute : unicode);
}

void EditDrawTextString(CFX_RenderDevice* device,
                        float x,
                        float y,
                        CPDF_Font* font,
                        float fontSize,
                        const CFX_Matrix& user2Device,
                        const std::vector<uint32_t>& codeRun,
                        uint32_t fillArgb,
                        uint32_t strokeArgb,
                        int horizontalScale) {
    if (!font)
        return;
    // The origin is mapped with the unsqueezed matrix, so horizontal scaling narrows the glyphs
    // without moving the start of the text.
    CFX_PointF origin = user2Device.Transform(CFX_PointF(x, y));
    CFX_Matrix matrix = user2Device;
    if (horizontalScale != 100) {
        // The squeeze is concatenated first so that it acts along the user-space x axis, before
        // any page rotation; a scale of 50 gives an x factor of 0.5.
        matrix = CFX_Matrix(horizontalScale / 100.0f, 0, 0, 1, 0, 0);
        matrix.Concat(user2Device);
    }
    CFX_GraphStateData stroke;
    if (strokeArgb) {
        // One user unit along x, measured on the device.
        CFX_PointF a = user2Device.Transform(CFX_PointF(0, 0)), b = user2Device.Transform(CFX_PointF(1, 0));
        // With a page scale of 2, b - a is (2, 0), or (0, 2) after a quarter turn; both give a
        // width of 2, and fabs covers mirrored axes.
        stroke.m_LineWidth = std::fabs((b.x + b.y) - (a.x + a.y));
    }
    CPDF_TextRenderer::DrawTextString(device, origin.x, origin.y, font, fontSize, &matrix, codeRun, fillArgb,
                                      strokeArgb, strokeArgb ? &stroke : nullptr);
}

void DrawEdit(CFX_RenderDevice* device,
              const CFX_Matrix& user2Device,
              const IFX_Edit& edit,
              uint32_t textFillArgb,
              uint32_t textStrokeArgb,
              const CFX_FloatRect& clip,
              const CFX_PointF& offset,
              const CFX_EditWordRange* range,
              IFX_EditSelectionPainter* selectionPainter,
              const CFX_EditFontMap& fonts) {
    if (!device)
        return;
    // Runs are drawn whole only where characters follow each other freely: not in comb cells,
    // not with extra character spacing.
    const bool continuous = !edit.HasCharArray() && !(edit.GetCharSpace() > 0);
    const wchar_t substitute = edit.GetPasswordChar();
    const float fontSize = edit.GetFontSize();
    const int scale = edit.GetHorzScale();
    int selStart = 0, selEnd = 0;
    edit.GetSel(&selStart, &selEnd);
    const bool hasSelection = selStart != selEnd;

    device->SaveState();
    if (!clip.IsEmpty()) {
        CFX_FloatRect deviceClip = user2Device.TransformRect(clip);
        device->SetClip_Rect(deviceClip.GetOutterRect());
    }

    std::vector<uint32_t> run;
    CFX_PointF runStart;
    int runLine = -1, runFont = -1;
    uint32_t runColour = 0;
    // Draws with the font, colour and start recorded for the run, so it must be called before
    // those change; on an empty run it draws nothing.
    auto flush = [&]() {
        if (!run.empty())
            EditDrawTextString(device, runStart.x + offset.x, runStart.y + offset.y, fonts ? fonts(runFont) : nullptr,
                               fontSize, user2Device, run, runColour, textStrokeArgb, scale);
        run.clear();
    };
    for (const IFX_Edit::Word& word : edit.GetWords()) {
        if (range && word.place < range->first)
            continue;
        // Stopping here relies on words coming in ascending place order; the run gathered so far
        // is still drawn by the flush after the loop.
        if (range && word.place > range->last)
            break;
        // The selection end is exclusive, unlike range->last: a selection of 2 to 4 covers places
        // 2 and 3.
        const bool selected = hasSelection && word.place >= selStart && word.place < selEnd;
        uint32_t colour = textFillArgb;
        if (selected && !selectionPainter)
            colour = 0xFFFFFFFF;
        if (selected) {
            CFX_FloatRect box(word.x + offset.x, word.y + word.descent + offset.y, word.x + word.width + offset.x,
                              word.y + word.ascent + offset.y);
            if (!clip.IsEmpty())
                box.Intersect(clip);
            if (selectionPainter) {
                selectionPainter->DrawSelectionRect(device, user2Device.TransformRect(box));
            } else {
                CFX_PathData band;
                band.AppendRect(box.left, box.bottom, box.right, box.top);
                device->DrawPath(&band, &user2Device, nullptr, kEditSelectionBackground, 0, FXFILL_WINDING);
            }
        }
        CPDF_Font* font = fonts ? fonts(word.fontIndex) : nullptr;
        const uint32_t code = EditWordCode(font, word.unicode, substitute);
        if (continuous) {
            // With places 0 to 5 on one line in one font and 2 to 4 selected, this yields three
            // runs: 0-1, 2-3 and 4-5.
            if (!run.empty() && (word.line != runLine || word.fontIndex != runFont || colour != runColour))
                flush();
            if (run.empty()) {
                // Only the first word's position is kept; the renderer places the rest of the run
                // from it.
                runStart = CFX_PointF(word.x, word.y);
                runLine = word.line;
                runFont = word.fontIndex;
                runColour = colour;
            }
            run.push_back(code);
        } else {
            EditDrawTextString(device, word.x + offset.x, word.y + offset.y, font, fontSize, user2Device, {code}, colour,
                               textStrokeArgb, scale);
        }
    }
    flush();
    device->RestoreState(false);
}
