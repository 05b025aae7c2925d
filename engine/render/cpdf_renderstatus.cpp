/*
 * Paints the objects of a page, form or glyph stream onto a render device. RenderList walks the
 * objects in order; RenderObject drops hidden ones, sets the clip, skips what falls outside it and
 * hands the rest to DrawObject, or to RenderThroughLayer when a soft mask, blend mode or group
 * needs an offscreen bitmap. Forms, Type3 glyphs, masks and layers are drawn by nested statuses
 * one level deeper, which share the document data and options and get the root matrix copied by
 * hand. Device state is saved and restored in pairs: BeginList opens one level, ApplyClip at most
 * one more, and EndList closes both. Cancellation is polled per object and travels up as a false
 * return.
 */
#include "engine/render/cpdf_renderstatus.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "engine/font/cpdf_cidfont.h"
#include "engine/font/cpdf_font.h"
#include "engine/doc/cpdf_occontext.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cfx_painterdriver.h"
#include "engine/render/cpdf_blend.h"
#include "engine/render/cpdf_rendercontext.h"
#include "engine/render/cpdf_renderfont.h"
#include "engine/render/cpdf_textrenderer.h"
#include "engine/render/fx_renderdevice.h"

namespace {

// Bound on nested statuses. Every nested status is made with m_Level + 1, so a form that ends up
// drawing itself stops here instead of exhausting the stack.
constexpr int kMaxLevel = 32;
// Largest side of an offscreen layer, pattern cell or shading raster.
constexpr int kMaxLayerSide = 8192;

// Packs an RGB value with an opacity from 0 to 1, clamped and rounded: 0.5 gives 128. The value
// 0xFFFFFFFF is treated as no colour and becomes black; ordinary white, 0x00FFFFFF, is kept.
uint32_t RgbToArgb(uint32_t rgb, float alpha) {
    if (rgb == 0xFFFFFFFF)
        rgb = 0;
    int a = int(std::max(0.f, std::min(1.f, alpha)) * 255 + 0.5f);
    return (uint32_t(a) << 24) | (rgb & 0xFFFFFF);
}

int AlphaByte(float alpha) {
    return int(std::max(0.f, std::min(1.f, alpha)) * 255 + 0.5f);
}

QRectF ToQRect(const FX_RECT& r) {
    return QRectF(r.left, r.top, r.Width(), r.Height());
}

// Rounds outwards to whole pixels, so a layer sized by it holds pixels that are covered only in
// part.
QRect DeviceBounds(const CFX_FloatRect& rect) {
    FX_RECT r = rect.GetOutterRect();
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

// Without a cancel flag the drawing can't be cancelled. A relaxed load is enough because the flag
// stands alone: no other data is read on the strength of it.
bool CPDF_RenderStatus::IsCancelled() const {
    return m_pOptions->m_pCancel && m_pOptions->m_pCancel->load(std::memory_order_relaxed);
}

// The pointers are borrowed and must outlive the status. The root matrix and the Type3 colour are
// not arguments here, so code that makes a nested status has to copy them itself where they
// matter.
CPDF_RenderStatus::CPDF_RenderStatus(CPDF_DocRenderData* data, CFX_RenderDevice* device,
                                     const CPDF_RenderOptions* options, int level)
    : m_pData(data), m_pDevice(device), m_pOptions(options), m_Level(level) {}

// Closes a list that is still open, so the device gets its saved state back on an early exit too.
// After an EndList this does nothing.
CPDF_RenderStatus::~CPDF_RenderStatus() {
    EndList();
}

QPainter* CPDF_RenderStatus::Painter() const {
    return m_pDevice->GetPainter();
}

// A second call on an open list does nothing, so the device state is saved once per list. The clip
// memory is reset because no clip of this list is on the device yet.
void CPDF_RenderStatus::BeginList() {
    if (m_bListOpen)
        return;
    m_pDevice->SaveState();
    m_bListOpen = true;
    m_pLastClip = nullptr;
    m_bClipApplied = false;
}

void CPDF_RenderStatus::EndList() {
    if (!m_bListOpen)
        return;
    // The clip's level lies on top of the list's level, so it is popped first. Dropping either
    // restore would leave the device one level too deep and leak a clip into whatever is drawn
    // next.
    if (m_bClipApplied)
        m_pDevice->RestoreState(false);
    m_pDevice->RestoreState(false);
    m_bListOpen = false;
    m_bClipApplied = false;
}

// Returns false only when drawing was cancelled. A null holder or too deep a nesting counts as
// done, so the caller carries on with its next object.
bool CPDF_RenderStatus::RenderList(const CPDF_PageObjectHolder* holder, const CFX_Matrix& matrix) {
    if (!holder || m_Level > kMaxLevel)
        return true;
    BeginList();
    bool ok = true;
    for (const auto& obj : *holder->GetPageObjectList()) {
        if (!RenderObject(obj.get(), matrix)) {
            ok = false;
            break;
        }
    }
    EndList();
    return ok;
}

// An object can be switched off by its own marked content and, if it is a form, by the OC entry of
// the form's dictionary. Both must be visible when both are present; with neither entry, or with
// no context to ask, the object is drawn.
bool CPDF_RenderStatus::IsVisible(const CPDF_PageObject* obj) const {
    const CPDF_Dictionary* oc = obj->m_ContentMark.FindOC();
    const CPDF_Dictionary* formOC = nullptr;
    if (obj->IsForm()) {
        const auto* form = static_cast<const CPDF_FormObject*>(obj);
        if (form->m_pForm && form->m_pForm->GetFormDict())
            formOC = form->m_pForm->GetFormDict()->GetDictBy("OC");
    }
    if (!oc && !formOC)
        return true;
    const CPDF_OCContext* context = m_pData->GetOCContext(m_pOptions);
    if (!context)
        return true;
    return (!oc || context->CheckOCGVisible(oc)) && (!formOC || context->CheckOCGVisible(formOC));
}

// Brings the device to the object's clip. Neighbouring objects often share one clip, so the data
// pointer is compared and an unchanged clip stays in place. That shortcut relies on the matrix
// being the same for the whole list, as RenderList passes it.
void CPDF_RenderStatus::ApplyClip(const CPDF_ClipPath& clip, const CFX_Matrix& matrix) {
    const CPDF_ClipPathData* data = clip.GetObject();
    if (m_bClipApplied && data == m_pLastClip)
        return;
    // Clips on the device can only be narrowed by intersecting, so the former clip is popped
    // before a new one is built from the list's starting state.
    if (m_bClipApplied) {
        m_pDevice->RestoreState(false);
        m_bClipApplied = false;
    }
    m_pLastClip = data;
    if (!data || (data->m_PathList.empty() && data->m_TextList.empty()))
        return;
    // The level is opened only once there is something to clip, and m_bClipApplied records it so
    // that the next ApplyClip or EndList pops it exactly once.
    m_pDevice->SaveState();
    m_bClipApplied = true;
    for (const auto& entry : data->m_PathList) {
        if (entry.first.GetPointCount() == 0) {
            // An empty clip path hides everything after it.
            m_pDevice->SetClip_Rect(FX_RECT(0, 0, 0, 0));
            continue;
        }
        // The paths are set one after another, so the result is their intersection. A fill type of
        // 0 would name no rule at all, hence the fall back to winding.
        m_pDevice->SetClip_PathFill(&entry.first, &matrix, entry.second ? entry.second : FXFILL_WINDING);
    }
    if (!data->m_TextList.empty()) {
        // The outlines of all the text objects are gathered into one path before clipping.
        // Intersecting them one by one would keep only the places where the texts overlap.
        QPainterPath textClip;
        textClip.setFillRule(Qt::WindingFill);
        for (const auto& text : data->m_TextList) {
            if (text)
                RenderText(text.get(), matrix, &textClip);
        }
        // RenderText has already mapped the outlines to device space. IntersectClip keeps the
        // paths set above; ReplaceClip is for a painter that has no clip to narrow.
        if (QPainter* p = Painter())
            p->setClipPath(textClip, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
}

int CPDF_RenderStatus::AlphaOf(const CPDF_PageObject* obj) const {
    return AlphaByte(obj->m_GeneralState.GetFillAlpha());
}

// The colour of an uncoloured Type3 glyph comes from the text that shows it, so the object's own
// colour is passed over in that case. The fill alpha is put in before TranslateColor, which has
// the last word on the result.
uint32_t CPDF_RenderStatus::FillArgb(const CPDF_PageObject* obj) const {
    uint32_t argb = m_bType3Uncoloured ? (m_Type3Colour & 0xFFFFFF) | 0xFF000000
                                       : RgbToArgb(obj->m_ColorState.GetFillRGB(), 1);
    argb = (argb & 0xFFFFFF) | (uint32_t(AlphaByte(obj->m_GeneralState.GetFillAlpha() * (FXARGB_A(argb) / 255.f))) << 24);
    return m_pOptions->TranslateColor(argb);
}

// The stroke counterpart of FillArgb: the same choice of colour, but with the stroke alpha, which
// can differ from the fill alpha on one object.
uint32_t CPDF_RenderStatus::StrokeArgb(const CPDF_PageObject* obj) const {
    uint32_t argb = m_bType3Uncoloured ? (m_Type3Colour & 0xFFFFFF) | 0xFF000000
                                       : RgbToArgb(obj->m_ColorState.GetStrokeRGB(), 1);
    argb = (argb & 0xFFFFFF) | (uint32_t(AlphaByte(obj->m_GeneralState.GetStrokeAlpha())) << 24);
    return m_pOptions->TranslateColor(argb);
}

// Decides whether an object must be composited as a whole. Without a painter there is nothing to
// lay a layer onto, so the answer is then no and the object is drawn directly.
bool CPDF_RenderStatus::NeedsLayer(const CPDF_PageObject* obj) const {
    const CPDF_GeneralStateData* gs = obj->m_GeneralState.GetObject();
    // A form that is no transparency group is no object of its own: its objects are painted
    // through the mask one by one.
    const bool plainForm = obj->IsForm() && !(static_cast<const CPDF_FormObject*>(obj)->m_pForm &&
                                              static_cast<const CPDF_FormObject*>(obj)->m_pForm->HasTransparencyGroup());
    if (gs && gs->m_pSoftMask && !plainForm)
        return Painter() != nullptr;
    // Hue, Saturation, Color and Luminosity are composited here, pixel by pixel.
    if (obj->m_GeneralState.GetBlendType() >= FXDIB_BLEND_NONSEPARABLE)
        return Painter() != nullptr && dynamic_cast<QImage*>(Painter()->device()) != nullptr;
    if (obj->IsForm()) {
        const auto* form = static_cast<const CPDF_FormObject*>(obj);
        // A group that is opaque, blends normally and knocks nothing out gives the same picture
        // when its objects are painted straight onto the page, so the cost of a layer is spared.
        if (form->m_pForm && form->m_pForm->HasTransparencyGroup() &&
            (obj->m_GeneralState.GetFillAlpha() < 1 ||
             obj->m_GeneralState.GetBlendType() != FXDIB_BLEND_NORMAL || form->m_pForm->IsKnockoutGroup()))
            return Painter() != nullptr;
    }
    return false;
}

// Takes one object through cancel check, visibility, clip, culling and drawing. Hidden and culled
// objects return true; false means cancelled and makes RenderList stop.
bool CPDF_RenderStatus::RenderObject(const CPDF_PageObject* obj, const CFX_Matrix& matrix) {
    if (!obj)
        return true;
    if (IsCancelled())
        return false;
    if (!IsVisible(obj))
        return true;
    // This has to come before the culling below, since the clip box read there should already be
    // narrowed by this object's own clip.
    ApplyClip(obj->m_ClipPath, matrix);
    // Skip objects wholly outside the device clip.
    CFX_FloatRect box = matrix.TransformRect(obj->GetBBox());
    const FX_RECT& clipBox = m_pDevice->GetClipBox();
    // Text with a mode of 4 or more also acts as a clip and is not culled.
    if (!obj->IsText() || obj->m_TextState.GetObject() == nullptr ||
        obj->m_TextState.GetObject()->m_TextMode < 4) {
        FX_RECT r = box.GetOutterRect();
        // One pixel of slack on each side keeps an object whose edge falls just outside the box,
        // where smoothing can still touch a pixel.
        r.right += 1;
        r.bottom += 1;
        r.left -= 1;
        r.top -= 1;
        // Forms and stroked paths go on even when their box misses the clip box, so their boxes
        // aren't relied on to drop them.
        if (!obj->IsForm() && (r.right < clipBox.left || r.left > clipBox.right || r.bottom < clipBox.top ||
                               r.top > clipBox.bottom) &&
            !(obj->IsPath() && static_cast<const CPDF_PathObject*>(obj)->m_bStroke))
            return true;
    }
    if (NeedsLayer(obj))
        RenderThroughLayer(obj, matrix);
    else
        DrawObject(obj, matrix);
    return !IsCancelled();
}

// Draws the object itself, with no visibility, clip or layer step. RenderThroughLayer calls it for
// that reason: going back through RenderObject would ask for a layer again without end.
void CPDF_RenderStatus::DrawObject(const CPDF_PageObject* obj, const CFX_Matrix& matrix) {
    switch (obj->GetType()) {
        case CPDF_PageObject::PATH: RenderPath(static_cast<const CPDF_PathObject*>(obj), matrix); break;
        case CPDF_PageObject::TEXT: RenderText(static_cast<const CPDF_TextObject*>(obj), matrix, nullptr); break;
        case CPDF_PageObject::IMAGE: RenderImage(static_cast<const CPDF_ImageObject*>(obj), matrix); break;
        case CPDF_PageObject::SHADING: RenderShadingObj(static_cast<const CPDF_ShadingObject*>(obj), matrix); break;
        case CPDF_PageObject::FORM: RenderForm(static_cast<const CPDF_FormObject*>(obj), matrix); break;
    }
}

// ---- Paths ------------------------------------------------------------------------------------

void CPDF_RenderStatus::RenderPath(const CPDF_PathObject* obj, const CFX_Matrix& matrix) {
    CFX_Matrix pathMatrix = obj->m_Matrix;
    pathMatrix.Concat(matrix);
    int fillType = obj->m_FillType & 3;
    const CPDF_Color* fillColour = obj->m_ColorState.GetFillColor();
    const CPDF_Color* strokeColour = obj->m_ColorState.GetStrokeColor();
    const int blend = obj->m_GeneralState.GetBlendType();
    int smooth = (m_pOptions->m_Flags & RENDER_NOPATHSMOOTH) ? FXFILL_NOPATHSMOOTH : 0;
    // Pattern fills can't go through DrawPath, which takes a plain colour. The region is built in
    // device space, while the pattern gets the list's matrix, not the path's, so the object's own
    // matrix doesn't move the pattern. Clearing fillType then leaves just the stroke for DrawPath.
    if (fillType && fillColour && fillColour->IsPattern() && !m_bType3Uncoloured) {
        QPainterPath region = PathDataToQPainterPath(obj->m_Path, &pathMatrix, fillType);
        FillWithPattern(region, fillColour, matrix, AlphaByte(obj->m_GeneralState.GetFillAlpha()));
        fillType = FXFILL_NONE;
    }
    bool stroke = obj->m_bStroke;
    // An object without a graph state is stroked with the defaults. The default object has to live
    // as long as gs, which may point to it until the end of the method.
    const CFX_GraphStateData* gs = obj->m_GraphState.GetObject();
    CFX_GraphStateData defaultGs;
    if (!gs)
        gs = &defaultGs;
    if (stroke && strokeColour && strokeColour->IsPattern() && !m_bType3Uncoloured) {
        // The stroke is outlined in the path's own space and mapped afterwards, so an uneven
        // matrix also distorts the line: with a scale of 2 by 1, vertical lines come out twice as
        // thick as horizontal ones. The minimum of 0.01 keeps a zero width from giving no usable
        // outline.
        QPainterPath path = PathDataToQPainterPath(obj->m_Path, nullptr, FXFILL_WINDING);
        QPainterPathStroker stroker(GraphStateToQPen(gs, Qt::black));
        stroker.setWidth(std::max(0.01f, gs->m_LineWidth));
        QPainterPath outline = MatrixToQTransform(pathMatrix).map(stroker.createStroke(path));
        FillWithPattern(outline, strokeColour, matrix, AlphaByte(obj->m_GeneralState.GetStrokeAlpha()));
        stroke = false;
    }
    if (!fillType && !stroke)
        return;
    // What a pattern has already painted is passed as 0 or null. The non-separable modes go down
    // as normal, because RenderThroughLayer is where they are composited.
    m_pDevice->DrawPath(&obj->m_Path, &pathMatrix, stroke ? gs : nullptr, fillType ? FillArgb(obj) : 0,
                        stroke ? StrokeArgb(obj) : 0, fillType | smooth, 0, nullptr,
                        blend >= FXDIB_BLEND_NONSEPARABLE ? FXDIB_BLEND_NORMAL : blend);
}

// ---- Text -------------------------------------------------------------------------------------

// A text object's characters: codes with their origins in text space (kerning items left out).
struct CPDF_RenderStatus::GlyphRun {
    std::vector<uint32_t> codes;
    std::vector<float> xs, ys;
    int Count() const { return static_cast<int>(codes.size()); }
};

// Serves two callers. With clipOut null the text is painted; with clipOut set its outlines are
// added to that path in device space for ApplyClip. Text without a state, a usable font or any
// glyphs is left out.
void CPDF_RenderStatus::RenderText(const CPDF_TextObject* obj, const CFX_Matrix& matrix, QPainterPath* clipOut) {
    const CPDF_TextStateData* ts = obj->m_TextState.GetObject();
    if (!ts)
        return;
    int mode = ts->m_TextMode;
    // Modes 3 and 7 put no ink on the page, so they matter only when a clip is being gathered.
    if (!clipOut && (mode == 3 || mode == 7))
        return;
    CPDF_Font* font = ts->m_pFont;
    // This pointer keeps the font alive for the whole call, since font may point into it. The
    // render font is looked up for Type3, whose glyph streams it supplies, and for text with no
    // font of its own.
    std::shared_ptr<CPDF_RenderFont> renderFont;
    if (!font || font->IsType3Font()) {
        renderFont = m_pData->GetFont(ts->m_pFontDict);
        font = renderFont ? renderFont->GetFont() : nullptr;
    }
    if (!font)
        return;
    GlyphRun run = CollectGlyphs(obj);
    if (run.Count() == 0)
        return;
    // The next two steps replace positions made by CollectGlyphs. They are left out when the
    // object places each character itself, as those positions are final.
    if (!ts->m_pFontDict && renderFont && renderFont->IsStandIn() && !obj->IsPerCharPlacement())
        SpaceStandInGlyphs(obj, font, &run);
    if (font->IsVertWriting() && font->IsCIDFont() && !obj->IsPerCharPlacement())
        LayOutVerticalGlyphs(obj, static_cast<CPDF_CIDFont*>(font), &run);

    // Type3 glyphs are content streams and have no outlines, so they add nothing to a text clip.
    // The level check stops a glyph whose stream shows text in its own font.
    if (font->IsType3Font()) {
        if (!clipOut && m_Level < kMaxLevel && renderFont)
            RenderType3Glyphs(obj, renderFont.get(), run, matrix);
        return;
    }
    const CFX_Matrix textMatrix = obj->GetTextMatrix();
    if (clipOut) {
        CFX_PathData clipPath;
        CPDF_TextRenderer::AppendTextPath(run.Count(), run.codes.data(), run.xs.data(), run.ys.data(), font,
                                          ts->m_FontSize, &textMatrix, &clipPath);
        if (clipPath.GetPointCount() > 0)
            clipOut->addPath(PathDataToQPainterPath(clipPath, &matrix, FXFILL_WINDING));
        if (mode < 4)
            return;
    }
    if (mode == 3 || mode == 7)
        return;
    PaintGlyphs(obj, font, run, matrix);
}

// Turns the item list into a run without kerning entries. Kerning items hold a slot in the
// position list too, so positions are looked up by item index and not by glyph index.
CPDF_RenderStatus::GlyphRun CPDF_RenderStatus::CollectGlyphs(const CPDF_TextObject* obj) const {
    const std::vector<uint32_t>& items = obj->GetCharCodes();
    const std::vector<float>& itemPos = obj->GetCharPositions();
    const std::vector<float>& itemVert = obj->GetVertOffsets();
    GlyphRun run;
    run.codes.reserve(items.size());
    run.xs.reserve(items.size());
    run.ys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == CPDF_TextObject::kKerningCode)
            continue;
        run.codes.push_back(items[i]);
        // Item 0 sits at 0 and has no entry, so item i takes entry i - 1. For the items A,
        // kerning, B, glyph B is item 2 and takes itemPos[1]. The vertical offsets have no such
        // shift and are read at i.
        run.xs.push_back(i > 0 && i - 1 < itemPos.size() ? itemPos[i - 1] : 0);
        run.ys.push_back(i > 0 && i < itemVert.size() ? itemVert[i] : 0);
    }
    return run;
}

// No font resource: the positions were made with placeholder widths; the stand-in's glyphs are
// spaced by its own widths.
void CPDF_RenderStatus::SpaceStandInGlyphs(const CPDF_TextObject* obj, CPDF_Font* font, GlyphRun* run) const {
    const CPDF_TextStateData* ts = obj->m_TextState.GetObject();
    const float size = ts->m_FontSize;
    const std::vector<uint32_t>& items = obj->GetCharCodes();
    float pen = 0;
    size_t k = 0;
    // Walks the items in the same order as CollectGlyphs, with k counting just the glyphs, so that
    // each pen position lands on its own glyph.
    for (size_t i = 0; i < items.size() && k < run->codes.size(); ++i) {
        if (items[i] == CPDF_TextObject::kKerningCode) {
            // Adjustments are in thousandths of the font size and are subtracted: at size 10 a
            // value of -200 moves the pen on by 2, and 120 pulls it back by 1.2.
            pen -= obj->GetKerning(static_cast<int>(i)) * size / 1000;
            continue;
        }
        run->xs[k++] = pen;
        // A width of 500 at size 10 advances the pen by 5, to which the character spacing is added
        // unscaled.
        pen += font->GetCharWidthFloat(items[i]) * size / 1000 + ts->m_CharSpace;
        if (items[i] == 32)
            pen += ts->m_WordSpace;
    }
}

// Vertical writing: the pen moves down the column by the vertical advances, with the spacing
// and the adjustments of TJ applied along it.
void CPDF_RenderStatus::LayOutVerticalGlyphs(const CPDF_TextObject* obj, CPDF_CIDFont* cid, GlyphRun* run) const {
    const CPDF_TextStateData* ts = obj->m_TextState.GetObject();
    const float size = ts->m_FontSize;
    const std::vector<uint32_t>& items = obj->GetCharCodes();
    float pen = 0;
    size_t k = 0;
    for (size_t i = 0; i < items.size() && k < run->codes.size(); ++i) {
        if (items[i] == CPDF_TextObject::kKerningCode) {
            pen -= obj->GetKerning(static_cast<int>(i)) * size / 1000;
            continue;
        }
        // The column has no sideways offset here, and the pen runs along y. Each glyph takes the
        // pen as it stood before its own advance.
        run->xs[k] = 0;
        run->ys[k] = pen;
        ++k;
        // Vertical advances are normally negative, which takes the pen down: -1000 at size 12
        // moves it by -12. Word spacing applies only where code 32 is a single byte, as PDF
        // demands; in a two-byte encoding that code can be any character.
        pen += cid->GetVertWidth(cid->CIDFromCharCode(items[i])) * size / 1000 + ts->m_CharSpace;
        if (items[i] == 32 && cid->GetCharSize(32) == 1)
            pen += ts->m_WordSpace;
    }
}

// Each Type3 glyph is its own content stream, rendered with the glyph's matrix.
void CPDF_RenderStatus::RenderType3Glyphs(const CPDF_TextObject* obj, CPDF_RenderFont* renderFont,
                                          const GlyphRun& run, const CFX_Matrix& matrix) {
    const float size = obj->m_TextState.GetObject()->m_FontSize;
    auto* type3 = static_cast<CPDF_Type3Font*>(renderFont->GetFont());
    CFX_Matrix tm = obj->GetTextMatrix();
    tm.Concat(matrix);
    for (int i = 0; i < run.Count(); ++i) {
        CPDF_RenderFont::Type3Glyph glyph = renderFont->GetType3Glyph(run.codes[i]);
        if (!glyph.form)
            continue;
        // The order of the products matters. A glyph point goes through the font matrix, is scaled
        // by the font size and moved to its origin in text space, and then goes through the text
        // matrix to the device. With a font matrix of 0.001 and size 12, 500 glyph units become 6
        // text units.
        CFX_Matrix charMatrix = type3->GetFontMatrix();
        charMatrix.Concat(CFX_Matrix(size, 0, 0, size, run.xs[i], run.ys[i]));
        charMatrix.Concat(tm);
        // A fresh status for each glyph keeps the glyph's clips and list state apart from those of
        // the text around it.
        CPDF_RenderStatus inner(m_pData, m_pDevice, m_pOptions, m_Level + 1);
        inner.m_RootMatrix = m_RootMatrix;
        // A glyph that sets no colours of its own takes the text's fill colour. A coloured one
        // keeps what its stream asks for.
        if (!glyph.colored)
            inner.SetType3Colour(FillArgb(obj));
        // False means cancelled, so the remaining glyphs and the printer's text layer are dropped
        // as well.
        if (!inner.RenderList(glyph.form, charMatrix))
            return;
    }
    // On a printer the glyphs' text goes over them, for readers of what it writes.
    IFX_RenderDeviceDriver* driver = m_pDevice->GetDeviceClass() == FXDC_PRINTER ? m_pDevice->GetDeviceDriver() : nullptr;
    if (driver && run.Count() > 0) {
        std::vector<CFX_WideString> texts(size_t(run.Count()));
        std::vector<float> widths(size_t(run.Count()));
        for (int i = 0; i < run.Count(); ++i) {
            texts[size_t(i)] = type3->UnicodeFromCharCode(run.codes[i]);
            widths[size_t(i)] = type3->GetCharWidthF(run.codes[i]);
        }
        driver->DrawTextLayer(run.Count(), texts.data(), run.xs.data(), run.ys.data(), widths.data(), tm, size);
    }
}

// Fills and strokes the glyphs as the text render mode asks: a pattern fill through the glyph
// outlines, a plain fill through the device's text road, everything else as paths.
void CPDF_RenderStatus::PaintGlyphs(const CPDF_TextObject* obj, CPDF_Font* font, const GlyphRun& run,
                                    const CFX_Matrix& matrix) {
    const CPDF_TextStateData* ts = obj->m_TextState.GetObject();
    const int mode = ts->m_TextMode;
    const float size = ts->m_FontSize;
    const CFX_Matrix textMatrix = obj->GetTextMatrix();
    // Modes 4 to 6 paint just as 0 to 2 do and differ only in adding to the clip, so each pair
    // shares a branch: 2 and 6, for example, both fill and stroke.
    bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    const int smooth = (m_pOptions->m_Flags & RENDER_NOTEXTSMOOTH) ? FXFILL_NOPATHSMOOTH : 0;
    const CPDF_Color* fillColour = obj->m_ColorState.GetFillColor();
    // The outlines of the whole run go into one path, so the pattern is painted once through all
    // the glyphs. A stroke asked for by the mode is still drawn further down.
    if (fill && fillColour && fillColour->IsPattern() && !m_bType3Uncoloured) {
        CFX_PathData path;
        CPDF_TextRenderer::AppendTextPath(run.Count(), run.codes.data(), run.xs.data(), run.ys.data(), font, size,
                                          &textMatrix, &path);
        if (path.GetPointCount() > 0)
            FillWithPattern(PathDataToQPainterPath(path, &matrix, FXFILL_WINDING), fillColour, matrix,
                            AlphaByte(obj->m_GeneralState.GetFillAlpha()));
        fill = false;
    }
    if (!fill && !stroke)
        return;
    int blend = obj->m_GeneralState.GetBlendType();
    if (blend >= FXDIB_BLEND_NONSEPARABLE)
        blend = FXDIB_BLEND_NORMAL;
    // A printer's text road takes the fill of filled and stroked text too: the outlines are
    // stroked over it.
    if (fill && (!stroke || m_pDevice->GetDeviceClass() == FXDC_PRINTER)) {
        CFX_Matrix text2Device = textMatrix;
        text2Device.Concat(matrix);
        // DrawNormalText can decline, in which case fill stays set and the glyphs are painted as
        // paths below. When it succeeds on text that is also stroked, fill is cleared so that the
        // interior isn't painted twice.
        if (CPDF_TextRenderer::DrawNormalText(m_pDevice, run.Count(), run.codes.data(), run.xs.data(),
                                              run.ys.data(), font, size, &text2Device, FillArgb(obj), m_pOptions,
                                              blend)) {
            if (!stroke)
                return;
            fill = false;
        }
    }
    const CFX_GraphStateData* gs = obj->m_GraphState.GetObject();
    CFX_GraphStateData defaultGs;
    if (!gs)
        gs = &defaultGs;
    // The line width is in the user space of the moment the text was shown, whose linear part
    // the text matrix already holds: the outlines are stroked in that space.
    CFX_Matrix text2User = textMatrix;
    CFX_Matrix user2Device = matrix;
    const float* c = ts->m_CTM;
    const CFX_Matrix ctm(c[0], c[2], c[1], c[3], 0, 0);
    // Moves the linear part of the CTM from the text side to the device side. The product of both
    // matrices stays the same, so the glyphs don't move, but the pen is now scaled: a CTM that
    // doubles turns a line width of 1 into 2. An identity CTM would change nothing, and one with a
    // determinant near zero can't be inverted.
    if (stroke && std::fabs(ctm.a * ctm.d - ctm.b * ctm.c) > 1e-12f &&
        (ctm.a != 1 || ctm.b != 0 || ctm.c != 0 || ctm.d != 1)) {
        text2User.Concat(ctm.GetInverse());
        user2Device = ctm;
        user2Device.Concat(matrix);
    }
    CPDF_TextRenderer::DrawTextPath(m_pDevice, run.Count(), run.codes.data(), run.xs.data(), run.ys.data(), font,
                                    size, &text2User, &user2Device, stroke ? gs : nullptr, fill ? FillArgb(obj) : 0,
                                    stroke ? StrokeArgb(obj) : 0, nullptr,
                                    (fill ? FXFILL_WINDING : FXFILL_NONE) | smooth, blend);
}

// ---- Images -----------------------------------------------------------------------------------

void CPDF_RenderStatus::RenderImage(const CPDF_ImageObject* obj, const CFX_Matrix& matrix) {
    if (!obj->m_pImage)
        return;
    CFX_Matrix imageMatrix = obj->m_Matrix;
    imageMatrix.Concat(matrix);
    // An image drawn at half its size or less is decoded smaller (by halves), never below the
    // size it is drawn at.
    int reduceLevel = 0;
    {
        // An image fills the unit square, so the lengths of the matrix's two axis vectors are its
        // drawn width and height in pixels, whatever the rotation.
        const double drawnW = std::hypot(imageMatrix.a, imageMatrix.b);
        const double drawnH = std::hypot(imageMatrix.c, imageMatrix.d);
        const int64_t w = obj->m_pImage->GetPixelWidth(), h = obj->m_pImage->GetPixelHeight();
        while (reduceLevel < 3) {
            const int next = reduceLevel + 1;
            // Halves are rounded up. For 1000 pixels drawn 240 wide the candidates are 500, 250
            // and 125; 125 is too small, so the level ends at 2. Both sides must stay large
            // enough, and 3, an eighth, is the limit.
            const int64_t rw = (w + (int64_t(1) << next) - 1) >> next, rh = (h + (int64_t(1) << next) - 1) >> next;
            if (double(rw) < drawnW || double(rh) < drawnH)
                break;
            reduceLevel = next;
        }
    }
    // A soft mask finer than its image raises the image to the mask's detail: no finer than
    // twice the size it is drawn at (a power of two, so that nearby sizes share the image).
    int detailSide = 0;
    if (const CPDF_Dictionary* dict = obj->m_pImage->GetDict()) {
        const CPDF_Stream* smask = dict->GetStreamBy("SMask");
        const CPDF_Dictionary* maskDict = smask ? smask->GetDict() : nullptr;
        // The pixel counts are multiplied as doubles, since the product of two large sides would
        // overflow an int.
        if (maskDict && double(maskDict->GetIntegerBy("Width")) * maskDict->GetIntegerBy("Height") >
                            double(obj->m_pImage->GetPixelWidth()) * obj->m_pImage->GetPixelHeight()) {
            const double drawn = std::max(std::hypot(imageMatrix.a, imageMatrix.b), std::hypot(imageMatrix.c, imageMatrix.d));
            // Finds the first power of two from 256 that is at least twice the drawn side: 300
            // pixels need 600 and get 1024. The cap is 65536, and 0 means that no mask asks for
            // more detail.
            detailSide = 256;
            while (detailSide < 2 * drawn && detailSide < (1 << 16))
                detailSide *= 2;
        }
    }
    bool isMask = false;
    QImage image = m_pData->GetImage(obj->m_pImage.get(), nullptr, &isMask, reduceLevel, detailSide);
    if (image.isNull())
        return;
    int alpha = AlphaByte(obj->m_GeneralState.GetFillAlpha());
    bool smooth = !(m_pOptions->m_Flags & RENDER_NOIMAGESMOOTH);
    if (const CPDF_Dictionary* dict = obj->m_pImage->GetDict()) {
        // Small images scaled up a lot keep their pixels unless they ask to be interpolated.
        float dw = std::sqrt(imageMatrix.a * imageMatrix.a + imageMatrix.b * imageMatrix.b);
        // A picture 10 pixels wide keeps hard pixel edges once it is drawn more than 40 wide.
        // Stencils stay smooth at any scale.
        if (dw > image.width() * 4 && !dict->GetBooleanBy("Interpolate") && !isMask)
            smooth = false;
    }
    int blend = obj->m_GeneralState.GetBlendType();
    if (blend >= FXDIB_BLEND_NONSEPARABLE)
        blend = FXDIB_BLEND_NORMAL;
    if (isMask) {
        const CPDF_Color* fillColour = obj->m_ColorState.GetFillColor();
        if (fillColour && fillColour->IsPattern() && !m_bType3Uncoloured) {
            // Pattern through a stencil: paint the pattern in a layer cut by the mask.
            QPainter* p = Painter();
            if (!p)
                return;
            CFX_FloatRect unit(0, 0, 1, 1);
            // The layer covers just the part of the image that lies on the device, so a hugely
            // enlarged stencil doesn't need a bitmap of its full size.
            QRect area = DeviceBounds(imageMatrix.TransformRect(unit)).intersected(
                QRect(0, 0, m_pDevice->GetWidth(), m_pDevice->GetHeight()));
            if (area.isEmpty() || area.width() > kMaxLayerSide || area.height() > kMaxLayerSide)
                return;
            CFX_DIBitmap layerBmp;
            if (!layerBmp.Create(area.width(), area.height(), FXDIB_Argb))
                return;
            CFX_FxgeDevice layer;
            if (!layer.Attach(&layerBmp))
                return;
            // The layer's pixel (0, 0) is the device's area corner. Both the matrix and the root
            // matrix are shifted by it, so that the pattern falls where it would if painted on the
            // device itself.
            CFX_Matrix shift = matrix;
            shift.Translate(-area.left(), -area.top());
            CPDF_RenderStatus inner(m_pData, &layer, m_pOptions, m_Level + 1);
            inner.m_RootMatrix = m_RootMatrix;
            inner.m_RootMatrix.Translate(-area.left(), -area.top());
            QPainterPath all;
            all.addRect(0, 0, area.width(), area.height());
            // The pattern is painted at full strength, because the object's alpha is applied once,
            // when the layer is laid onto the page.
            inner.FillWithPattern(all, fillColour, shift, 255);
            {
                // This QImage wraps the bitmap's own memory, so cutting it changes layerBmp. The
                // block ends the painter before those pixels are read again.
                QImage layerImg(layerBmp.GetBuffer(), area.width(), area.height(), layerBmp.GetPitch(),
                                QImage::Format_ARGB32);
                QPainter lp(&layerImg);
                // DestinationIn multiplies the pattern by the stencil's alpha, so it remains only
                // where the stencil paints.
                lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                CFX_Matrix m = imageMatrix;
                m.Translate(-area.left(), -area.top());
                const float w = image.width(), h = image.height();
                // Maps image pixels to the unit square and turns them over: row 0 goes to y = 1
                // and the bottom edge to y = 0, because PDF space runs upwards while image rows
                // run downwards.
                CFX_Matrix toUnit(1 / w, 0, 0, -1 / h, 0, 1);
                toUnit.Concat(m);
                lp.setWorldTransform(MatrixToQTransform(toUnit));
                lp.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                lp.drawImage(QPointF(0, 0), image);
            }
            p->setOpacity(alpha / 255.0);
            p->drawImage(area.topLeft(), QImage(layerBmp.GetBuffer(), area.width(), area.height(),
                                                layerBmp.GetPitch(), QImage::Format_ARGB32));
            // The painter is the device's own and serves later objects too, so the opacity is put
            // back.
            p->setOpacity(1);
            return;
        }
        uint32_t colour = FillArgb(obj);
        QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
        if (tinted.isNull())
            return;
        // The fill is opaque and the stencil then cuts it, which leaves the colour with the
        // stencil's alpha. The colour's own alpha goes to DrawQImage instead, so it counts only
        // once.
        tinted.fill(QColor(FXARGB_R(colour), FXARGB_G(colour), FXARGB_B(colour)));
        {
            QPainter tp(&tinted);
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(0, 0, image);
        }
        m_pDevice->DrawQImage(tinted, imageMatrix, FXARGB_A(colour), smooth, blend);
        return;
    }
    if (m_pOptions->m_ColorMode != CPDF_RenderOptions::RENDER_COLOR_NORMAL) {
        // Converting to ARGB32 makes each pixel one QRgb that TranslateColor can take. The first
        // scanLine() call detaches shared data, so an image held elsewhere keeps its colours.
        QImage grey = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < grey.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                uint32_t c = m_pOptions->TranslateColor(line[x]);
                line[x] = c;
            }
        }
        image = grey;
    }
    m_pDevice->DrawQImage(image, imageMatrix, alpha, smooth, blend);
}

// ---- Forms and layers -------------------------------------------------------------------------

void CPDF_RenderStatus::RenderForm(const CPDF_FormObject* obj, const CFX_Matrix& matrix) {
    if (!obj->m_pForm || m_Level >= kMaxLevel)
        return;
    CFX_Matrix formMatrix = obj->m_FormMatrix;
    formMatrix.Concat(matrix);
    CPDF_RenderStatus inner(m_pData, m_pDevice, m_pOptions, m_Level + 1);
    inner.m_RootMatrix = m_RootMatrix;
    if (m_bType3Uncoloured)
        inner.SetType3Colour(m_Type3Colour);
    inner.RenderList(obj->m_pForm.get(), formMatrix);
}

// Draws a knockout group straight into the target's pixels. Each object gets a bitmap of its own,
// so that its alpha is known apart from the objects before it, and is then merged pixel by pixel.
// The target must already be in the coordinates of the matrix passed.
void CPDF_RenderStatus::RenderKnockoutGroup(const CPDF_FormObject* obj,
                                            const CFX_Matrix& matrix,
                                            CFX_DIBitmap* target) {
    if (!obj->m_pForm || m_Level >= kMaxLevel || !target)
        return;
    CFX_Matrix formMatrix = obj->m_FormMatrix;
    formMatrix.Concat(matrix);
    // Wraps the target's memory without copying, so the writes in the loop below go into the
    // target.
    QImage group(target->GetBuffer(), target->GetWidth(), target->GetHeight(), target->GetPitch(),
                 QImage::Format_ARGB32);
    const QRect bounds = group.rect();
    // Each object is drawn on its own and replaces what the group's earlier objects left
    // where it paints: it composites with the group's backdrop, not with them.
    for (const auto& child : *obj->m_pForm->GetPageObjectList()) {
        if (IsCancelled())
            return;
        // The piece is only as large as the object's box, with one pixel of slack for smoothed
        // edges, cut to the group. An object outside the group costs nothing.
        const QRect box = DeviceBounds(formMatrix.TransformRect(child->GetBBox()))
                              .adjusted(-1, -1, 1, 1)
                              .intersected(bounds);
        if (box.isEmpty())
            continue;
        CFX_DIBitmap piece;
        if (!piece.Create(box.width(), box.height(), FXDIB_Argb))
            continue;
        {
            CFX_FxgeDevice dev;
            if (!dev.Attach(&piece))
                continue;
            CFX_Matrix m = formMatrix;
            m.Translate(float(-box.left()), float(-box.top()));
            CPDF_RenderStatus one(m_pData, &dev, m_pOptions, m_Level + 1);
            one.m_RootMatrix = m_RootMatrix;
            one.m_RootMatrix.Translate(float(-box.left()), float(-box.top()));
            one.m_bType3Uncoloured = m_bType3Uncoloured;
            one.m_Type3Colour = m_Type3Colour;
            // RenderObject may open a clip level, so it has to run between BeginList and EndList
            // to leave the device balanced. The enclosing block also ends the device before the
            // piece's pixels are read.
            one.BeginList();
            one.RenderObject(child.get(), m);
            one.EndList();
        }
        // The object's shape (coverage) is its painted alpha over its constant opacity; where
        // it covers, it replaces the group's earlier objects in proportion.
        const bool strokeOnly = child->IsPath() &&
                                static_cast<const CPDF_PathObject*>(child.get())->m_bStroke &&
                                !(static_cast<const CPDF_PathObject*>(child.get())->m_FillType & 3);
        // An object that is only stroked carries its opacity in the stroke alpha; the rest are
        // judged by the fill alpha. An opacity of zero paints nothing and would make the division
        // below fail.
        const float opacity =
            strokeOnly ? child->m_GeneralState.GetStrokeAlpha() : child->m_GeneralState.GetFillAlpha();
        if (opacity <= 0)
            continue;
        const float toShape = 1.f / (opacity * 255.f);
        for (int y = 0; y < box.height(); ++y) {
            const uint32_t* src = reinterpret_cast<const uint32_t*>(piece.GetScanline(y));
            uint32_t* dst = reinterpret_cast<uint32_t*>(group.scanLine(box.top() + y)) + box.left();
            for (int x = 0; x < box.width(); ++x) {
                const int pa = int(src[x] >> 24);
                if (!pa)
                    continue;
                // At opacity 0.5 a fully covered pixel has an alpha of 128, so its shape is 1 and
                // nothing earlier is kept. An edge pixel with alpha 64 has a shape of about 0.5:
                // over an opaque pixel, half of the old alpha stays and the result is about 0.75.
                const float shape = std::min(1.f, pa * toShape);
                const float keep = (1 - shape) * float(dst[x] >> 24) / 255.f;
                const float alpha = keep + pa / 255.f;
                if (alpha <= 0) {
                    dst[x] = 0;
                    continue;
                }
                // The pixels hold colour that isn't multiplied by alpha, so each channel is
                // averaged with the two alphas as weights. The old dst[x] is read for all channels
                // before the new value is stored.
                auto channel = [&](int shift) {
                    const float v = (keep * float((dst[x] >> shift) & 0xFF) +
                                     pa / 255.f * float((src[x] >> shift) & 0xFF)) /
                                    alpha;
                    return uint32_t(std::min(255.f, v + 0.5f)) << shift;
                };
                dst[x] = (uint32_t(std::min(255.f, alpha * 255.f + 0.5f)) << 24) | channel(16) | channel(8) |
                         channel(0);
            }
        }
    }
}

// Gives one mask byte for each pixel of area, 255 letting the layer through and 0 hiding it. A
// null image means that the mask couldn't be made, and the caller then leaves its layer uncut.
QImage CPDF_RenderStatus::RenderSoftMask(const CPDF_Dictionary* smask, const CFX_Matrix& smaskMatrix,
                                         const QRect& area) {
    QImage mask(area.size(), QImage::Format_Alpha8);
    if (mask.isNull())
        return mask;
    CPDF_Stream* groupStream = smask->GetStreamBy("G");
    // Anything but Alpha, a missing entry included, is treated as luminosity.
    bool luminosity = smask->GetStringBy("S") != "Alpha";
    if (!groupStream) {
        // Without a group there is nothing to measure: a luminosity mask hides everything and an
        // alpha mask lets everything through.
        mask.fill(luminosity ? 0 : 255);
        return mask;
    }
    CPDF_Document* doc = m_pData->GetDocument();
    CPDF_Form form(doc, nullptr, groupStream, nullptr);
    CPDF_ParseOptions options;
    form.ParseContent(nullptr, nullptr, nullptr, &options, m_Level + 1);
    CFX_DIBitmap bmp;
    if (!bmp.Create(area.width(), area.height(), FXDIB_Argb))
        return QImage();
    uint32_t backdrop = 0xFF000000;
    if (luminosity) {
        // Backdrop colour in the group's colour space (default black).
        if (const CPDF_Array* bc = smask->GetArrayBy("BC")) {
            std::shared_ptr<CPDF_ColorSpace> cs;
            if (const CPDF_Dictionary* group = groupStream->GetDict()->GetDictBy("Group"))
                cs = CPDF_ColorSpace::Load(doc, group->GetDirectObjectBy("CS"));
            // When the group names no usable colour space, the number of values decides: one is
            // grey, four are CMYK, anything else is read as RGB.
            if (!cs)
                cs = CPDF_ColorSpace::GetStockCS(bc->GetCount() == 1   ? PDFCS_DEVICEGRAY
                                                 : bc->GetCount() == 4 ? PDFCS_DEVICECMYK
                                                                       : PDFCS_DEVICERGB);
            // Sized by the larger of the two counts, so that extra values still fit and missing
            // ones read as 0 when GetRGB takes its components.
            std::vector<float> values(std::max(bc->GetCount(), cs->CountComponents()), 0.f);
            for (int i = 0; i < bc->GetCount(); ++i)
                values[i] = bc->GetNumberAt(i);
            float r = 0, g = 0, b = 0;
            if (cs->GetRGB(values.data(), r, g, b))
                backdrop = ArgbEncode(255, int(r * 255 + .5f), int(g * 255 + .5f), int(b * 255 + .5f));
        }
        bmp.Clear(backdrop);
    }
    {
        CFX_FxgeDevice dev;
        if (!dev.Attach(&bmp))
            return QImage();
        // The group's own matrix comes first, then the mask's matrix, then the shift that puts the
        // corner of area at the bitmap's origin.
        CFX_Matrix m = groupStream->GetDict()->GetMatrixBy("Matrix");
        m.Concat(smaskMatrix);
        m.Translate(-area.left(), -area.top());
        CPDF_RenderStatus inner(m_pData, &dev, m_pOptions, m_Level + 1);
        inner.m_RootMatrix = m_RootMatrix;
        inner.m_RootMatrix.Translate(-area.left(), -area.top());
        CFX_FloatRect bbox = groupStream->GetDict()->GetRectBy("BBox");
        if (!bbox.IsEmpty()) {
            dev.SaveState();
            CFX_PathData clip;
            bbox.Normalize();
            clip.AppendRect(bbox.left, bbox.bottom, bbox.right, bbox.top);
            dev.SetClip_PathFill(&clip, &m, FXFILL_WINDING);
        }
        inner.RenderList(&form, m);
        // Tests the same condition as the SaveState above, so that the two stay paired.
        if (!bbox.IsEmpty())
            dev.RestoreState(false);
    }
    for (int y = 0; y < area.height(); ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(bmp.GetScanline(y));
        uchar* dst = mask.scanLine(y);
        for (int x = 0; x < area.width(); ++x) {
            uint32_t c = src[x];
            if (luminosity) {
                // Composite over the backdrop, then take the luminosity.
                int a = FXARGB_A(c);
                int r = (FXARGB_R(c) * a + FXARGB_R(backdrop) * (255 - a)) / 255;
                int g = (FXARGB_G(c) * a + FXARGB_G(backdrop) * (255 - a)) / 255;
                int b = (FXARGB_B(c) * a + FXARGB_B(backdrop) * (255 - a)) / 255;
                // The weights add up to 256, so the shift by 8 is the division and white stays
                // 255. Pure red gives 255 * 77 >> 8 = 76.
                dst[x] = uchar((r * 77 + g * 151 + b * 28) >> 8);
            } else {
                dst[x] = uchar(FXARGB_A(c));
            }
        }
    }
    return mask;
}

// Draws the object into a transparent bitmap of its own, cuts that by the soft mask and lays the
// result onto the device with the blend mode and group alpha. The clip is already on the device,
// so it takes effect at that last step.
void CPDF_RenderStatus::RenderThroughLayer(const CPDF_PageObject* obj, const CFX_Matrix& matrix) {
    QPainter* p = Painter();
    FX_RECT clip = m_pDevice->GetClipBox();
    CFX_FloatRect box = matrix.TransformRect(obj->GetBBox());
    // One pixel of slack for smoothed edges, cut to the clip box: pixels that the clip would hide
    // are neither drawn nor masked.
    QRect area = DeviceBounds(box).adjusted(-1, -1, 1, 1).intersected(
        QRect(clip.left, clip.top, clip.Width(), clip.Height()));
    if (!p || area.isEmpty())
        return;
    // A layer that is too large or can't be allocated falls back to drawing the object directly,
    // so it still appears, though without its mask or group effects.
    if (area.width() > kMaxLayerSide || area.height() > kMaxLayerSide) {
        DrawObject(obj, matrix);
        return;
    }
    CFX_DIBitmap bmp;
    if (!bmp.Create(area.width(), area.height(), FXDIB_Argb)) {
        DrawObject(obj, matrix);
        return;
    }
    CFX_Matrix shifted = matrix;
    shifted.Translate(-area.left(), -area.top());
    // Stays 1 for all but transparency groups. Other objects put their alpha into their own
    // colours, so applying it again here would count it twice.
    float groupAlpha = 1;
    {
        // The block ends the layer's device before its pixels are wrapped and cut below.
        CFX_FxgeDevice dev;
        if (!dev.Attach(&bmp))
            return;
        CPDF_RenderStatus inner(m_pData, &dev, m_pOptions, m_Level + 1);
        inner.m_RootMatrix = m_RootMatrix;
        inner.m_RootMatrix.Translate(-area.left(), -area.top());
        inner.m_bType3Uncoloured = m_bType3Uncoloured;
        inner.m_Type3Colour = m_Type3Colour;
        inner.BeginList();
        if (obj->IsForm()) {
            // The group's alpha and blend apply to the composited group; the objects of a form
            // that is no group carry the alpha themselves.
            const auto* formObj = static_cast<const CPDF_FormObject*>(obj);
            if (formObj->m_pForm && formObj->m_pForm->HasTransparencyGroup())
                groupAlpha = obj->m_GeneralState.GetFillAlpha();
            if (formObj->m_pForm && formObj->m_pForm->IsKnockoutGroup())
                inner.RenderKnockoutGroup(formObj, shifted, &bmp);
            else
                inner.RenderForm(formObj, shifted);
        } else {
            // The object itself without its soft mask.
            inner.DrawObject(obj, shifted);
        }
        inner.EndList();
    }
    QImage layer(bmp.GetBuffer(), area.width(), area.height(), bmp.GetPitch(), QImage::Format_ARGB32);
    const CPDF_GeneralStateData* gs = obj->m_GeneralState.GetObject();
    if (gs && gs->m_pSoftMask && gs->m_pSoftMask->IsDictionary()) {
        // The mask is made for the same area as the layer, so the two line up at (0, 0). A mask
        // matrix goes in front of the list's matrix; an identity leaves the list's matrix alone.
        QImage mask = RenderSoftMask(gs->m_pSoftMask->GetDict(), gs->m_SMaskMatrix.IsIdentity() ? matrix : [&] {
            CFX_Matrix m = gs->m_SMaskMatrix;
            m.Concat(matrix);
            return m;
        }(), area);
        if (!mask.isNull()) {
            QPainter lp(&layer);
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.drawImage(0, 0, mask);
        }
    }
    int blend = obj->m_GeneralState.GetBlendType();
    // Blend mode and opacity are set on the shared painter. The save has a matching restore on
    // both ways out, so neither setting reaches the next object.
    p->save();
    if (blend >= FXDIB_BLEND_NONSEPARABLE) {
        auto* backdrop = dynamic_cast<QImage*>(p->device());
        // The blend reads the page's pixels at the layer's position, so its result already holds
        // the mixed colours and is drawn with the painter's current mode. If the blend gives no
        // image, the plain layer is drawn instead.
        QImage blended = backdrop ? BlendNonSeparable(layer, *backdrop, area.topLeft(), blend) : QImage();
        p->setOpacity(groupAlpha);
        p->drawImage(area.topLeft(), blended.isNull() ? layer : blended);
        p->restore();
        return;
    }
    p->setCompositionMode(BlendToCompositionMode(blend));
    p->setOpacity(groupAlpha);
    p->drawImage(area.topLeft(), layer);
    p->restore();
}
