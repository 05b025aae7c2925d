/*
 * Reads and changes the colours, opacity and line width held in a page object's state records.
 * Colour reads go through RgbOf, which turns a colour of any non-pattern space into 8-bit RGB and
 * falls back to black, and the gray conversion builds on the same result. Readers return a default
 * when the object or its state is missing.
 */
#include "shapes/pageobjectstyle.h"

#include <cmath>

#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_pageobject.h"

namespace PageObjectStyle {

namespace {

int Component(float v) {
    if (v < 0)
        v = 0;
    if (v > 1)
        v = 1;
    // Adding a half before the cut rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The
    // clamping above keeps the result within 0 to 255.
    return int(v * 255 + 0.5f);
}

// Sets ok to tell a real black from the fallback. The callers here accept black in both cases.
QColor RgbOf(const CPDF_Color* colour, bool* ok) {
    *ok = false;
    const CPDF_ColorSpace* cs = colour ? colour->GetColorSpace() : nullptr;
    // A pattern paints with a tile or a shading, so it has no single RGB value.
    if (!cs || cs->GetFamily() == PDFCS_PATTERN)
        return QColor(Qt::black);
    const std::vector<float>& values = colour->GetValues();
    // GetRGB gets a bare pointer without a length, so a list shorter than the component count must
    // not reach it.
    if (values.size() < size_t(cs->CountComponents()))
        return QColor(Qt::black);
    float r = 0, g = 0, b = 0;
    if (!cs->GetRGB(values.data(), r, g, b))
        return QColor(Qt::black);
    *ok = true;
    return QColor(Component(r), Component(g), Component(b), 255);
}

}  // namespace

int GrayOf(const QColor& c) {
    // The weights add up to 32, so white stays 255 and the result cannot exceed it. Pure red gives
    // 2805 / 32, cut to 87.
    return (11 * c.red() + 16 * c.green() + 5 * c.blue()) / 32;
}

QColor GetColor(const CPDF_PageObject* object, bool fill) {
    if (!object || !object->m_ColorState.GetObject())
        return QColor(Qt::black);
    bool ok = false;
    return RgbOf(fill ? object->m_ColorState.GetFillColor() : object->m_ColorState.GetStrokeColor(), &ok);
}

void SetColors(CPDF_PageObject* object, const QColor& fill, const QColor& stroke, bool createState) {
    if (!object || (!createState && !object->m_ColorState.GetObject()))
        return;
    CPDF_ColorState& state = object->m_ColorState;
    // Defaults are filled in only for a state that did not exist, so other settings of an existing
    // one survive.
    if (!state.GetObject())
        state.GetModify()->SetDefault();
    const auto rgb = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB);
    const float f[3] = {float(fill.red() / 255.0), float(fill.green() / 255.0), float(fill.blue() / 255.0)};
    const float s[3] = {float(stroke.red() / 255.0), float(stroke.green() / 255.0), float(stroke.blue() / 255.0)};
    state.SetFillColor(rgb, f, 3);
    state.SetStrokeColor(rgb, s, 3);
}

bool ConvertToGray(CPDF_PageObject* object, const CPDF_ColorSpace* colorSpace, bool createState) {
    if (!object || !colorSpace || colorSpace->GetFamily() != PDFCS_DEVICEGRAY)
        return false;
    CPDF_ColorState& state = object->m_ColorState;
    if (!state.GetObject()) {
        if (!createState)
            return false;
        state.GetModify()->SetDefault();
    }
    bool ok = false;
    // Both colours are read before either is replaced. One without an RGB form counts as black and
    // ends up as gray 0; pure green becomes 127 / 255.
    const float fill = float(GrayOf(RgbOf(state.GetFillColor(), &ok)) / 255.0);
    const float stroke = float(GrayOf(RgbOf(state.GetStrokeColor(), &ok)) / 255.0);
    const auto gray = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY);
    state.SetFillColor(gray, &fill, 1);
    state.SetStrokeColor(gray, &stroke, 1);
    return true;
}

double GetOpacity(const CPDF_PageObject* object, bool stroke) {
    if (!object || !object->m_GeneralState.GetObject())
        return 255;
    const float alpha = stroke ? object->m_GeneralState.GetStrokeAlpha() : object->m_GeneralState.GetFillAlpha();
    // Rounded to a whole step, so an alpha of 0.5 reads as 128.
    return std::round(alpha * 255.0);
}

void SetOpacity(CPDF_PageObject* object, double alpha) {
    if (!object)
        return;
    // Takes 0 to 1, so a value from GetOpacity has to be divided by 255 before it is passed here.
    CPDF_GeneralStateData* state = object->m_GeneralState.GetModify();
    state->m_FillAlpha = float(alpha);
    state->m_StrokeAlpha = float(alpha);
}

double GetLineWidth(const CPDF_PageObject* object) {
    if (!object || !object->m_GraphState.GetObject())
        return 1.0;
    return object->m_GraphState.GetObject()->m_LineWidth;
}

void SetLineWidth(CPDF_PageObject* object, double width) {
    if (object)
        object->m_GraphState.GetModify()->m_LineWidth = float(width);
}

}  // namespace PageObjectStyle
