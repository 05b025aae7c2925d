/*
 * Turns runs of character codes into placed glyphs and paints them, as one coverage mask or as
 * outlines. Both routes first build a CPDF_CharPosList, which picks a glyph, a face and a
 * text-space origin per code. DrawNormalText handles unrotated text of moderate size: it adds
 * cached glyph bitmaps into a mask and has the driver colour it; its false result tells the caller
 * to use another route. DrawTextPath collects outlines through AppendTextPath and fills, strokes
 * or adds them to a clip. The two DrawTextString overloads work out pen positions from the font's
 * widths and then take the outline route.
 */
#include "engine/render/cpdf_textrenderer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "engine/font/cpdf_cidfont.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_graphicstates.h"
#include "engine/render/cfx_painterdriver.h"
#include "engine/render/cpdf_glyphcache.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine/render/fx_renderdevice.h"

namespace {

// Rotation or skew below this share of the scale still counts as a plain scale.
constexpr float kSkewTolerance = 1e-3f;
// Text whose em is larger than this many device pixels is drawn as outlines.
constexpr float kMaxMaskEm = 256;
// Largest mask of one text run, in pixels.
constexpr int64_t kMaxRunPixels = int64_t(4096) * 4096;

// Splits a device coordinate into a whole pixel and a sub-pixel position (nearest quarter).
void SplitPosition(float v, int& whole, int& sub) {
    const int n = CFX_GlyphCache::kSubPositions;
    // Rounding happens on the sub-pixel grid before the split, so a value just below a pixel
    // carries into the next one. With four positions, 10.9 gives q = 44, so whole 11 and sub 0;
    // 10.3 gives q = 41, so 10 and 1. The second floor keeps sub non-negative left of zero: -0.3
    // gives q = -1, so whole -1 and sub 3.
    double q = std::floor(double(v) * n + 0.5);
    double w = std::floor(q / n);
    whole = int(w);
    sub = int(q - w * n);
}

}  // namespace

// ---- Character positions ----------------------------------------------------------------------

void CPDF_CharPosList::Load(int nChars,
                            const uint32_t* codes,
                            const float* positions,
                            const float* vOffsets,
                            CPDF_Font* font,
                            float fontSize) {
    // Cleared before the argument checks, so a rejected call leaves an empty list and not the
    // previous run. Codes without a drawable glyph are skipped, so the list can be shorter than
    // nChars, and its indices need not match those of codes or positions.
    m_Chars.clear();
    if (!font || nChars <= 0 || !codes)
        return;
    m_Chars.reserve(size_t(nChars));
    const CFX_SubstFont* subst = font->GetSubstFont();
    const bool vertical = font->IsVertWriting();
    const bool scaleWidths = subst && subst->m_bScaleToWidths && !vertical;
    // Glyph 0 is the missing glyph, except in embedded CID programs, whose CIDToGIDMap may
    // put a real glyph there for a CID other than 0.
    const bool drawGlyphZero = font->IsCIDFont() && font->GetLoadStatus() == CPDF_Font::kEmbeddedProgram;
    const bool installed = !font->IsEmbedded() && font->GetFont() && font->GetSubstFont();
    for (int i = 0; i < nChars; ++i) {
        const uint32_t code = codes[i];
        uint32_t glyph = font->GlyphFromCharCode(code);
        CFX_Font* fallback = nullptr;
        if (glyph == 0 && installed && (glyph = font->FallbackGlyphFromCharCode(code)) != 0) {
            // A CJK substitute without Latin letters: the font's own Latin stand-in draws them.
            fallback = font->GetFallbackFont();
        } else if (glyph == 0 && installed) {
            CFX_WideString text = font->UnicodeFromCharCode(code);
            uint32_t unicode = text.IsEmpty() ? 0 : static_cast<uint32_t>(text.GetAt(0));
            // Only the first character of the Unicode text is looked up. Spaces, control
            // characters and codes with no text (unicode 0) don't reach the fallback face.
            if (unicode > 0x20 && (fallback = GetFallbackFont()) != nullptr)
                glyph = fallback->GlyphFromUnicode(unicode);
            if (glyph == 0)
                fallback = nullptr;
        }
        // drawGlyphZero is true only for CID fonts, so the short-circuit also guards the cast.
        // Even in an embedded program, CID 0 itself is not drawn.
        if (glyph == 0 && (!drawGlyphZero || static_cast<CPDF_CIDFont*>(font)->CIDFromCharCode(code) == 0))
            continue;
        FXTEXT_CHARPOS pos;
        pos.m_GlyphIndex = glyph;
        pos.m_pFallbackFont = fallback;
        pos.m_CharCode = code;
        // Without positions each glyph starts at 0, which suits a run of one character. The first
        // entry of vOffsets is ignored: character 0 stays on the baseline whatever it holds.
        pos.m_OriginX = positions ? positions[i] : 0;
        pos.m_OriginY = (vOffsets && i > 0) ? vOffsets[i] : 0;
        // A width is recorded only where the glyph comes from a face whose own widths may differ
        // from the PDF font's; it goes on to the glyph cache with the glyph index. Negative widths
        // become 0.
        if (scaleWidths || (fallback && !vertical))
            pos.m_FontCharWidth = std::max(0, font->GetCharWidthF(code));
        if (vertical) {
            // The glyph's vertical origin sits on the pen position.
            auto* cid = static_cast<CPDF_CIDFont*>(font);
            int vx = 0, vy = 0;
            cid->GetVertOrigin(cid->CIDFromCharCode(code), vx, vy);
            // The origin is in thousandths of an em, so it scales with the font size: vx = 500 and
            // vy = 880 at size 12 move the glyph by -6 and -10.56 in text space.
            pos.m_OriginX -= vx * fontSize / 1000;
            pos.m_OriginY -= vy * fontSize / 1000;
        }
        m_Chars.push_back(pos);
    }
}

// The face is loaded on the first call and kept for the life of the process, so callers must not
// free it. A failed load is remembered as null and not tried again.
CFX_Font* CPDF_CharPosList::GetFallbackFont() {
    // A face with the CJK scripts covers what the usual Latin stand-ins lack most often.
    static CFX_Font* const fallback = [] {
        static CFX_Font font;
        return font.LoadSubst("", false, 0, 400, 0, FXFONT_GB2312_CHARSET, false) ? &font : nullptr;
    }();
    return fallback;
}

// ---- Text renderer ----------------------------------------------------------------------------

bool CPDF_TextRenderer::IsPlainScale(const CFX_Matrix& m) {
    // The tolerance is relative to the larger scale, so the answer doesn't depend on text size:
    // with a = 0.012, b and c may reach 0.000012. Mirrored text (negative a or d) passes; a
    // quarter turn fails because a and d are 0.
    float scale = std::max(std::fabs(m.a), std::fabs(m.d));
    if (m.a == 0 || m.d == 0 || !std::isfinite(scale))
        return false;
    return std::fabs(m.b) <= scale * kSkewTolerance && std::fabs(m.c) <= scale * kSkewTolerance;
}

// True means the run is done, including when there was nothing to paint; false leaves the run to
// the caller. The checks and the glyph loading come before the driver call, so a false from any of
// them leaves the device untouched and an outline pass won't paint over half a run.
bool CPDF_TextRenderer::DrawNormalText(CFX_RenderDevice* device,
                                       int nChars,
                                       const uint32_t* codes,
                                       const float* positions,
                                       const float* vOffsets,
                                       CPDF_Font* font,
                                       float fontSize,
                                       const CFX_Matrix* text2Device,
                                       uint32_t fillArgb,
                                       const CPDF_RenderOptions* options,
                                       int blendType) {
    if (!device || !font || !text2Device)
        return false;
    if (nChars <= 0)
        return true;
    IFX_RenderDeviceDriver* driver = device->GetDeviceDriver();
    if (!driver)
        return false;
    CFX_Font* program = font->GetFont();
    if (!program || !program->GetFace())
        return false;
    if (device->GetDeviceClass() == FXDC_PRINTER) {
        // A printer driver that writes text of its own takes the run; others get outlines. It
        // is given the PDF font in place of a glyph cache, for the text the codes stand for.
        CPDF_CharPosList list;
        list.Load(nChars, codes, positions, vOffsets, font, fontSize);
        if (list.m_Chars.empty())
            return true;
        // Another blend mode returns false before the driver is asked.
        return blendType == FXDIB_BLEND_NORMAL &&
               driver->DrawDeviceText(int(list.m_Chars.size()), list.m_Chars.data(), program, font, text2Device,
                                      fontSize, fillArgb, 0, nullptr);
    }
    if (!driver->CanDrawNormalText())
        return false;
    // Glyph space (1/1000 em) to device, without the translation.
    CFX_Matrix glyph2Device(fontSize / 1000, 0, 0, fontSize / 1000, 0, 0);
    // The translation is left out because it only affects where a glyph goes, which is worked out
    // per character below. Size 12 under a text2Device scale of 2 gives 0.024 here, an em of 24
    // pixels.
    glyph2Device.Concat(CFX_Matrix(text2Device->a, text2Device->b, text2Device->c, text2Device->d, 0, 0));
    if (!IsPlainScale(glyph2Device))
        return false;
    // Skew within the tolerance is dropped from the glyph shapes only. Origins still go through
    // the full text2Device, so a slightly tilted baseline keeps its slope.
    glyph2Device.b = glyph2Device.c = 0;
    float em = std::max(std::fabs(glyph2Device.a), std::fabs(glyph2Device.d)) * 1000;
    if (em > kMaxMaskEm || !device->IsPainterUntransformed())
        return false;

    CPDF_CharPosList list;
    list.Load(nChars, codes, positions, vOffsets, font, fontSize);
    if (list.m_Chars.empty())
        return true;
    const bool antiAlias = !(options && (options->m_Flags & RENDER_NOTEXTSMOOTH));
    CFX_GlyphCache* cache = CFX_GlyphCache::GetInstance();
    // Glyphs whose origin lies far outside the clip cannot reach it and are not looked up (a
    // page drawn in strips meets most of a long text object's glyphs outside each strip): the
    // reach is the font's box, at least four ems, and a pixel of rounding.
    const FX_RECT& clipBox = device->GetClipBox();
    const FX_RECT fontBox = font->GetFontBBox();
    const int boxReach = std::max({std::abs(fontBox.left), std::abs(fontBox.right), std::abs(fontBox.top),
                                   std::abs(fontBox.bottom), 4000});
    // An em of 24 pixels with the minimum box of 4000 gives a reach of 24 * 4 + 2 = 98 pixels. The
    // cap of 100000 limits a huge font box to 100 ems.
    const double reach = double(em) * std::min(boxReach, 100000) / 1000 + 2;
    struct Placed {
        std::shared_ptr<const CFX_GlyphBitmap> bitmap;
        int left;
        int top;
    };
    std::vector<Placed> placed;
    placed.reserve(list.m_Chars.size());
    // The bounds start inside out, so the first glyph sets all four. They are 64-bit so that
    // adding a bitmap's size to its position can't overflow.
    int64_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const FXTEXT_CHARPOS& pos : list.m_Chars) {
        float dx = 0, dy = 0;
        text2Device->TransformPoint(pos.m_OriginX, pos.m_OriginY, dx, dy);
        // This must precede the clip test, where every comparison with NaN is false and the glyph
        // would slip through. The 1e7 limit also keeps the conversions to int in SplitPosition
        // within range.
        if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e7f || std::fabs(dy) > 1e7f)
            continue;
        if (dx < clipBox.left - reach || dx > clipBox.right + reach || dy < clipBox.top - reach ||
            dy > clipBox.bottom + reach)
            continue;
        int ix, iy, subX, subY;
        SplitPosition(dx, ix, subX);
        SplitPosition(dy, iy, subY);
        auto bitmap =
            cache->LoadGlyphBitmap(pos.m_pFallbackFont ? pos.m_pFallbackFont : program, pos.m_GlyphIndex,
                                   pos.m_FontCharWidth, glyph2Device, subX, subY, antiAlias);
        // One glyph that can't be rasterised gives up the whole run, while nothing has been
        // painted yet. An empty bitmap is different: it has nothing to show and is skipped.
        if (!bitmap)
            return false;
        if (bitmap->m_Width <= 0 || bitmap->m_Height <= 0)
            continue;
        // Holding the shared pointer keeps the bitmap alive until the mask is composed, whatever
        // the cache does during later lookups.
        Placed p{bitmap, ix + bitmap->m_Left, iy + bitmap->m_Top};
        left = std::min<int64_t>(left, p.left);
        top = std::min<int64_t>(top, p.top);
        right = std::max<int64_t>(right, int64_t(p.left) + bitmap->m_Width);
        bottom = std::max<int64_t>(bottom, int64_t(p.top) + bitmap->m_Height);
        placed.push_back(std::move(p));
    }
    if (placed.empty())
        return true;
    const FX_RECT& clip = device->GetClipBox();
    // The mask covers only the part of the run inside the clip, so a long line crossing a narrow
    // strip needs a small mask. An empty intersection counts as success.
    left = std::max<int64_t>(left, clip.left);
    top = std::max<int64_t>(top, clip.top);
    right = std::min<int64_t>(right, clip.right);
    bottom = std::min<int64_t>(bottom, clip.bottom);
    if (left >= right || top >= bottom)
        return true;
    const int width = int(right - left), height = int(bottom - top);
    // Multiplied in 64 bits and checked before the mask is allocated.
    if (int64_t(width) * height > kMaxRunPixels)
        return false;
    CFX_DIBitmap mask;
    if (!mask.Create(width, height, FXDIB_8bppMask))
        return false;
    for (const Placed& p : placed) {
        const CFX_GlyphBitmap& g = *p.bitmap;
        // Clips each glyph to the mask, in the glyph's own pixels. With left = 100 and p.left =
        // 97, x0 is 3 and shift is -3, so source column 3 lands in mask column 0.
        const int x0 = std::max(0, int(left - p.left)), x1 = std::min(g.m_Width, int(right - p.left));
        const int y0 = std::max(0, int(top - p.top)), y1 = std::min(g.m_Height, int(bottom - p.top));
        for (int y = y0; y < y1; ++y) {
            const uint8_t* src = g.m_Coverage.data() + size_t(y) * size_t(g.m_Width);
            uint8_t* dst = mask.GetScanline(int(p.top + y - top));
            const int64_t shift = p.left - left;  // may be negative: x starts past it then
            for (int x = x0; x < x1; ++x) {
                // Coverage of touching or overlapping glyphs adds up and stops at 255: 200 + 100
                // is stored as 255, where a plain byte would wrap to 44.
                int v = dst[shift + x] + src[x];
                dst[shift + x] = uint8_t(v > 255 ? 255 : v);
            }
        }
    }
    FX_RECT src(0, 0, width, height);
    // The colour is applied once for the whole mask, so translucent text doesn't get darker where
    // its glyphs overlap.
    return driver->SetDIBits(&mask, fillArgb, &src, int(left), int(top), blendType);
}

// Adds to path without clearing it, so several runs can build up one outline. A null text2User
// leaves the result in text space. A glyph without an outline is skipped and the rest of the run
// still goes in.
void CPDF_TextRenderer::AppendTextPath(int nChars,
                                       const uint32_t* codes,
                                       const float* positions,
                                       const float* vOffsets,
                                       CPDF_Font* font,
                                       float fontSize,
                                       const CFX_Matrix* text2User,
                                       CFX_PathData* path) {
    if (!font || !path || nChars <= 0)
        return;
    CFX_Font* program = font->GetFont();
    if (!program || !program->GetFace())
        return;
    CPDF_CharPosList list;
    list.Load(nChars, codes, positions, vOffsets, font, fontSize);
    CFX_GlyphCache* cache = CFX_GlyphCache::GetInstance();
    for (const FXTEXT_CHARPOS& pos : list.m_Chars) {
        auto glyph = cache->LoadGlyphPath(pos.m_pFallbackFont ? pos.m_pFallbackFont : program,
                                          pos.m_GlyphIndex, pos.m_FontCharWidth);
        if (!glyph)
            continue;
        // Scales from thousandths of an em and moves to the character's origin before text2User
        // applies: at size 12 with origin x = 30, a glyph point at x = 500 lands at 36.
        CFX_Matrix charMatrix(fontSize / 1000, 0, 0, fontSize / 1000, pos.m_OriginX, pos.m_OriginY);
        if (text2User)
            charMatrix.Concat(*text2User);
        path->Append(*glyph, &charMatrix);
    }
}

// A stroke is requested by passing graphState, not by strokeArgb, and a fill by the low two bits
// of fillMode. An empty outline, or a call that only collects a clip, returns true.
bool CPDF_TextRenderer::DrawTextPath(CFX_RenderDevice* device,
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
                                     int blendType) {
    CFX_PathData path;
    AppendTextPath(nChars, codes, positions, vOffsets, font, fontSize, text2User, &path);
    if (path.GetPointCount() == 0)
        return true;
    // The clip receives the outline in user space, before user2Device, and does so even when there
    // is no device or nothing to paint.
    if (clippingPath)
        clippingPath->Append(path, nullptr);
    const bool fill = (fillMode & 3) != 0;
    const bool stroke = graphState != nullptr;
    if (!device || (!fill && !stroke))
        return true;
    return device->DrawPath(&path, user2Device, stroke ? graphState : nullptr, fill ? fillArgb : 0,
                            stroke ? strokeArgb : 0, fillMode, 0, nullptr, blendType);
}

void CPDF_TextRenderer::DrawTextString(CFX_RenderDevice* device,
                                       float x,
                                       float y,
                                       CPDF_Font* font,
                                       float fontSize,
                                       const CFX_Matrix* matrix,
                                       const CFX_ByteString& codeRun,
                                       uint32_t fillArgb,
                                       uint32_t strokeArgb,
                                       const CFX_GraphStateData* graphState,
                                       const CPDF_RenderOptions* options) {
    if (!device || !font || codeRun.IsEmpty())
        return;
    std::vector<uint32_t> codes;
    std::vector<float> positions;
    int offset = 0;
    float pen = 0;
    while (offset < codeRun.GetLength()) {
        int before = offset;
        uint32_t code = font->GetNextChar(codeRun, offset);
        // Forces at least one byte of progress, so a code that consumes nothing can't loop
        // forever.
        if (offset <= before)
            offset = before + 1;
        codes.push_back(code);
        positions.push_back(pen);
        // The pen moves in text space, before the matrix: a width of 500 at size 12 advances it by
        // 6.
        pen += font->GetCharWidthFloat(code) * fontSize / 1000;
    }
    CFX_Matrix text2Device = matrix ? *matrix : CFX_Matrix();
    // x and y replace the matrix's own translation rather than adding to it; only its scale,
    // rotation and skew are used.
    text2Device.e = x;
    text2Device.f = y;
    // A colour value of 0 means no fill, and likewise no stroke below; with both 0, nothing is
    // painted.
    int fillMode = fillArgb ? FXFILL_WINDING : FXFILL_NONE;
    if (options && (options->m_Flags & RENDER_NOTEXTSMOOTH))
        fillMode |= FXFILL_NOPATHSMOOTH;
    // A stroke colour without a graphics state strokes with the default one.
    CFX_GraphStateData defaultState;
    const CFX_GraphStateData* stroke = strokeArgb ? (graphState ? graphState : &defaultState) : nullptr;
    DrawTextPath(device, int(codes.size()), codes.data(), positions.data(), nullptr, font, fontSize,
                 &text2Device, nullptr, stroke, fillArgb, strokeArgb, nullptr, fillMode);
}

void CPDF_TextRenderer::DrawTextString(CFX_RenderDevice* device,
                                       float x,
                                       float y,
                                       CPDF_Font* font,
                                       float fontSize,
                                       const CFX_Matrix* matrix,
                                       const std::vector<uint32_t>& codeRun,
                                       uint32_t fillArgb,
                                       uint32_t strokeArgb,
                                       const CFX_GraphStateData* graphState) {
    std::vector<uint32_t> codes;
    codes.reserve(codeRun.size());
    for (uint32_t code : codeRun) {
        // Entries of -1 stand for no character: they are dropped before the widths are summed, so
        // they leave no gap, and a run made only of them draws nothing.
        if (code != static_cast<uint32_t>(-1))
            codes.push_back(code);
    }
    if (!device || !font || codes.empty())
        return;
    // Character i starts where the widths of characters 0 to i - 1 end.
    std::vector<float> positions;
    float pen = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        positions.push_back(pen);
        pen += font->GetCharWidthFloat(codes[i]) * fontSize / 1000;
    }
    std::vector<float> vOffsets(codes.size(), 0.0f);
    CFX_Matrix text2Device = matrix ? *matrix : CFX_Matrix();
    text2Device.e = x;
    text2Device.f = y;
    // Declared at function level because stroke may point to it until DrawTextPath returns.
    CFX_GraphStateData defaultState;
    const CFX_GraphStateData* stroke = strokeArgb ? (graphState ? graphState : &defaultState) : nullptr;
    // Always the outline route, whatever the colours are.
    DrawTextPath(device, int(codes.size()), codes.data(), codes.size() > 1 ? positions.data() : nullptr,
                 vOffsets.data(), font, fontSize, &text2Device, nullptr, stroke, fillArgb, strokeArgb, nullptr,
                 fillArgb ? FXFILL_WINDING : FXFILL_NONE);
}
