/*
 * Draws the document model's engine pages onto a painter for printing, with form fields drawn over
 * the page by the form layer. PaintPage sets up layer states and kept watermarks around the
 * drawing and frees the page's render cache afterwards, while PrintPageToDevice draws the page as
 * it stands. Coloured hairlines take a separate route: HideColouredHairlines makes them invisible
 * and remembers their alphas, the page can then be printed without them, and TakeColouredHairlines
 * restores them and hands them to the caller. The two calls must come in pairs for a page, as the
 * saved alphas exist nowhere else.
 */
#include "model/engineprintpages.h"

#include <QPainter>

#include <cmath>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine_ext/render/qtdevice.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/optionalcontent.h"
#include "model/pagedecorations.h"

namespace {

FPDF_PAGE PrintPageHandle(CPDF_Page* page) {
    return reinterpret_cast<FPDF_PAGE>(page);
}

int PrintRenderFlags(bool grayscale, bool annotations, int extra) {
    int flags = FPDF_PRINTING | extra;
    if (grayscale)
        flags |= FPDF_GRAYSCALE;
    if (annotations)
        flags |= FPDF_ANNOT;
    return flags;
}

// The stroke colour as the page view reads it: RGB with components rounded, black without a
// colour or where the colour has no RGB form.
QColor HairlineStrokeColour(const CPDF_PageObject* object) {
    const CPDF_Color* colour = object->m_ColorState.GetObject() ? object->m_ColorState.GetStrokeColor() : nullptr;
    const CPDF_ColorSpace* cs = colour ? colour->GetColorSpace() : nullptr;
    // Too few values for the colour space count as no colour, because GetRGB reads one value for
    // each component from the bare array.
    if (!cs || cs->GetFamily() == PDFCS_PATTERN || colour->GetValues().size() < size_t(cs->CountComponents()))
        return QColor(Qt::black);
    float r = 0, g = 0, b = 0;
    if (!cs->GetRGB(colour->GetValues().data(), r, g, b))
        return QColor(Qt::black);
    // Clamped, then rounded by adding a half: 0.5 gives 128, and 1.2 gives 255.
    auto component = [](float v) { return int(std::min(1.0f, std::max(0.0f, v)) * 255 + 0.5f); };
    return QColor(component(r), component(g), component(b));
}

}  // namespace

// The default answer: nothing was painted and the painter is untouched.
bool PrintPages::PaintCurrentPage(QPainter*, const QRect&, double, bool, bool, int) {
    return false;
}

// An EnginePageSet cannot be copied, so pages_ is the model's own set: unsaved edits are printed,
// and what is hidden here is hidden there too.
EnginePrintPages::EnginePrintPages(DocumentModel& model) : model_(model), pages_(model.EnginePages()) {}

int EnginePrintPages::PageCount() {
    return pages_.Count();
}

// An index out of range gives 1.0, while a page in range that the engine cannot load gets the
// set's default size.
double EnginePrintPages::PageWidth(int page) {
    return page >= 0 && page < pages_.Count() ? pages_.Width(page) : 1.0;
}

double EnginePrintPages::PageHeight(int page) {
    return page >= 0 && page < pages_.Count() ? pages_.Height(page) : 1.0;
}

bool EnginePrintPages::IsDynamicXFA() {
    return model_.DocType() == 1;
}

CPDF_Page* EnginePrintPages::EnginePage(int page) {
    return pages_.EnginePage(page);
}

// False means the page number is out of range. A missing painter or a page the engine cannot give
// returns true with nothing drawn.
bool EnginePrintPages::PaintPage(QPainter* painter, const QRect& target, double zoom, int page, bool grayscale,
                                 bool annotations, int layerMode, double keptWatermarkScale) {
    (void)zoom;
    if (page < 0 || page >= pages_.Count())
        return false;
    CPDF_Page* engine = pages_.EnginePage(page);
    FPDF_FORMHANDLE form = pages_.FormHandle();
    // Taking the focus away makes a field still being edited store its value, so the sheet shows
    // what was typed.
    if (form)
        FORM_ForceToKillFocus(form);
    if (!painter || !engine)
        return true;
    {
        // Both guards last to the end of this block, so page and fields are drawn under the same
        // settings, and the page has its normal state back before its cache is released. A scale
        // of zero or less passes no page.
        const KeptPrintWatermarks kept(keptWatermarkScale > 0 ? engine : nullptr, QSizeF(target.size()),
                                       keptWatermarkScale);
        ScopedLayerStates states(model_.Document(), pages_.Layers(), layerMode);
        painter->fillRect(target, Qt::white);
        RenderPageToQtDevice(nullptr, painter, PrintPageHandle(engine), target.left(), target.top(), target.width(),
                             target.height(), FX_RECT(), 0, PrintRenderFlags(grayscale, annotations, 0), 0, 0);
        if (annotations && form && pages_.HasFormWidgets(page)) {
            painter->save();
            // QRect::right() is the last pixel inside, while this rectangle wants the edge after
            // it: left 10 and width 100 give 109, so 110 is passed.
            DrawFormFieldsToQtDevice(form, painter, PrintPageHandle(engine), target.left(), target.top(), target.width(),
                                     target.height(),
                                     FX_RECT(target.left(), target.top(), target.right() + 1, target.bottom() + 1), 0);
            painter->restore();
        }
    }
    // Printing a long document must not keep every page parsed.
    pages_.ReleaseCaches(page);
    return true;
}

// Stricter than PaintPage: a missing or inactive painter and a missing page all return false. It
// paints no white ground and leaves layers and caches alone, so the caller has to see to those.
bool EnginePrintPages::PrintPageToDevice(QPainter* painter, int page, const QRect& target, bool grayscale,
                                         bool annotations) {
    CPDF_Page* engine = page >= 0 && page < pages_.Count() ? pages_.EnginePage(page) : nullptr;
    FPDF_FORMHANDLE form = pages_.FormHandle();
    if (form)
        FORM_ForceToKillFocus(form);
    if (!painter || !painter->isActive() || !engine)
        return false;
    const FX_RECT clip(target.left(), target.top(), target.right() + 1, target.bottom() + 1);
    // Page and fields are each drawn between save and restore, so painter settings left by one do
    // not reach the other or the caller.
    painter->save();
    RenderPageToQtDevice(nullptr, painter, PrintPageHandle(engine), target.left(), target.top(), target.width(),
                         target.height(), clip, 0, PrintRenderFlags(grayscale, annotations, FPDF_RENDER_LIMITEDIMAGECACHE),
                         0, 0);
    painter->restore();
    if (annotations && form && pages_.HasFormWidgets(page)) {
        painter->save();
        DrawFormFieldsToQtDevice(form, painter, PrintPageHandle(engine), target.left(), target.top(), target.width(),
                                 target.height(), clip, 0);
        painter->restore();
    }
    return true;
}

// As the page view does: the page's own stroke-only paths in a colour other than black and at
// full stroke opacity lose their alphas for the sheet, and exactly those come back.
void EnginePrintPages::HideColouredHairlines(int page) {
    QList<Hidden>& hidden = hidden_[page];
    // Clearing drops alphas saved by an earlier call, and paths already at stroke alpha 0 fail the
    // opacity test below. A second call before TakeColouredHairlines would therefore leave them
    // invisible.
    hidden.clear();
    CPDF_Page* engine = EnginePage(page);
    if (!engine)
        return;
    for (const auto& owned : *engine->GetPageObjectList()) {
        CPDF_PageObject* object = owned.get();
        if (!object || !object->IsPath())
            continue;
        auto* path = static_cast<CPDF_PathObject*>(object);
        if (!path->m_bStroke || path->m_FillType > 0)
            continue;
        const QColor colour = HairlineStrokeColour(path);
        const bool general = object->m_GeneralState.GetObject() != nullptr;
        // Opacity is compared in 255 steps: 0.999 rounds to 255 and counts as full, 0.99 gives 252
        // and is skipped. A path without a general state counts as opaque.
        if (colour == QColor(Qt::black) || (general && std::round(object->m_GeneralState.GetStrokeAlpha() * 255.0) != 255))
            continue;
        Hidden entry;
        // A bare pointer into the page's object list, so the page's objects must stay in place
        // until the lines are taken back.
        entry.line.path = path;
        entry.line.colour = colour;
        entry.line.matrix = path->m_Matrix;
        // Read before GetModify and the zeroing below, which overwrite them.
        entry.fillAlpha = general ? object->m_GeneralState.GetFillAlpha() : 1.0f;
        entry.strokeAlpha = general ? object->m_GeneralState.GetStrokeAlpha() : 1.0f;
        CPDF_GeneralStateData* state = object->m_GeneralState.GetModify();
        state->m_FillAlpha = 0;
        state->m_StrokeAlpha = 0;
        hidden << entry;
    }
    // Without this an image drawn earlier, with the lines still in it, could be used again.
    if (!hidden.isEmpty())
        engine->ClearRenderCache();
}

QList<PrintHairline> EnginePrintPages::TakeColouredHairlines(int page) {
    QList<PrintHairline> lines;
    // take() also removes the entry, so a second call for the page, or one without a preceding
    // hide, returns an empty list and changes nothing.
    for (const Hidden& entry : hidden_.take(page)) {
        CPDF_GeneralStateData* state = entry.line.path->m_GeneralState.GetModify();
        state->m_FillAlpha = entry.fillAlpha;
        state->m_StrokeAlpha = entry.strokeAlpha;
        lines << entry.line;
    }
    // What was cached while the lines were hidden lacks them, so it is dropped once they are back.
    if (!lines.isEmpty())
        if (CPDF_Page* engine = EnginePage(page))
            engine->ClearRenderCache();
    return lines;
}
