/*
 * Backs three of the script globals: colour arrays with their conversions, the console, and the
 * user's identity. Colour work takes one path: a script array is read into a ColorRecord,
 * converted between gray, RGB and CMYK, and then written to a new array or compared component by
 * component. The console and identity objects do nothing useful without the engine pointer passed
 * at construction. Console calls go on to the document environment or its platform callbacks,
 * while identity keeps the user's answers in the object so that a later read does not ask again.
 */
#include "scripting/js/jsobjects.h"

#include <algorithm>
#include <cmath>

#include "engine/forms/cpdfdoc_environment.h"
#include "scripting/js/jsengine.h"
#include "scripting/js/jswidetext.h"

namespace {

// Element 0 holds the space name and the components follow from index 1, so "RGB" with {1, 0, 0}
// becomes the four-element array ["RGB", 1, 0, 0]. ArrayToColor reads the same layout back.
QJSValue MakeArray(QJSEngine* engine, const QString& space, std::initializer_list<double> components) {
    QJSValue array = engine->newArray(uint(components.size() + 1));
    array.setProperty(0, space);
    quint32 i = 1;
    for (double c : components)
        array.setProperty(i++, c);
    return array;
}

// Both comparisons are false for NaN, so a component missing from the script array counts as out
// of range.
bool InRange(float v) {
    return v >= 0 && v <= 1;
}

}  // namespace

// ---- color ---------------------------------------------------------------------------------------

JSColor::JSColor(JSEngine* engine) : QObject(engine), m_pEngine(engine) {
    m_Transparent = MakeArray(engine, "T", {});
    m_Black = MakeArray(engine, "G", {0});
    m_White = MakeArray(engine, "G", {1});
    m_Red = MakeArray(engine, "RGB", {1, 0, 0});
    m_Green = MakeArray(engine, "RGB", {0, 1, 0});
    m_Blue = MakeArray(engine, "RGB", {0, 0, 1});
    m_Cyan = MakeArray(engine, "CMYK", {1, 0, 0, 0});
    m_Magenta = MakeArray(engine, "CMYK", {0, 1, 0, 0});
    m_Yellow = MakeArray(engine, "CMYK", {0, 0, 1, 0});
    m_DkGray = MakeArray(engine, "G", {0.25});
    m_Gray = MakeArray(engine, "G", {0.5});
    m_LtGray = MakeArray(engine, "G", {0.75});
}

int JSColor::SpaceOf(const QString& name) {
    if (name == "G")
        return 1;
    if (name == "RGB")
        return 2;
    if (name == "CMYK")
        return 3;
    return 0;
}

ColorRecord JSColor::ArrayToColor(const QJSValue& array) {
    ColorRecord color;
    const QString name = array.property(0).toString();
    float c[4];
    // Four slots are read whatever the space is, and a missing one becomes NAN. ["RGB", 1, 0]
    // gives {1, 0, NAN} in space 2, which makes equal return false.
    for (int i = 0; i < 4; ++i) {
        QJSValue v = array.property(quint32(i + 1));
        c[i] = v.isUndefined() ? NAN : float(v.toNumber());
    }
    color.space = SpaceOf(name);
    const int used = color.space == 1 ? 1 : color.space == 2 ? 3 : color.space == 3 ? 4 : 0;
    // Components beyond those the space uses keep the zero from ColorRecord.
    for (int i = 0; i < used; ++i)
        color.c[i] = c[i];
    return color;
}

ColorRecord JSColor::Convert(ColorRecord in, int space) {
    ColorRecord out = in;
    out.space = space;
    if (in.space == space || space == 0 || in.space == 0) {
        if (space == 0 || in.space == 0)
            out.c[0] = out.c[1] = out.c[2] = out.c[3] = 0;
        return out;
    }
    const float* c = in.c;
    // The result is collected here and copied at the end when ok is set; components the target
    // space does not use therefore come out as 0.
    float r[4] = {0, 0, 0, 0};
    bool ok = false;
    if (in.space == 1 && space == 2 && InRange(c[0])) {
        r[0] = r[1] = r[2] = c[0];
        ok = true;
    } else if (in.space == 1 && space == 3 && InRange(c[0])) {
        r[3] = 1.0f - c[0];
        ok = true;
    } else if (in.space == 2 && space == 1 && InRange(c[0]) && InRange(c[1]) && InRange(c[2])) {
        r[0] = 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
        ok = true;
    } else if (in.space == 2 && space == 3 && InRange(c[0]) && InRange(c[1]) && InRange(c[2])) {
        r[0] = 1.0f - c[0];
        r[1] = 1.0f - c[1];
        r[2] = 1.0f - c[2];
        r[3] = std::min(r[0], std::min(r[1], r[2]));
        ok = true;
    } else if (in.space == 3 && space == 1 && InRange(c[0]) && InRange(c[1]) && InRange(c[2]) && InRange(c[3])) {
        // The ink sum is capped at 1 so that the gray value cannot go below 0: full ink in all
        // four channels sums to 2, is cut to 1 and gives black.
        r[0] = 1.0f - std::min(1.0f, 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2] + c[3]);
        ok = true;
    } else if (in.space == 3 && space == 2 && InRange(c[0]) && InRange(c[1]) && InRange(c[2]) && InRange(c[3])) {
        r[0] = 1.0f - std::min(1.0f, c[0] + c[3]);
        r[1] = 1.0f - std::min(1.0f, c[1] + c[3]);
        r[2] = 1.0f - std::min(1.0f, c[2] + c[3]);
        ok = true;
    }
    if (ok)
        std::copy(r, r + 4, out.c);
    return out;
}

QJSValue JSColor::ColorToArray(const ColorRecord& color) const {
    const float* c = color.c;
    switch (color.space) {
        case 1: return MakeArray(m_pEngine, "G", {double(c[0])});
        case 2: return MakeArray(m_pEngine, "RGB", {double(c[0]), double(c[1]), double(c[2])});
        case 3: return MakeArray(m_pEngine, "CMYK", {double(c[0]), double(c[1]), double(c[2]), double(c[3])});
        default: return MakeArray(m_pEngine, "T", {});
    }
}

QJSValue JSColor::convert(const QJSValue& colorArray, const QJSValue& cColorSpace) {
    return ColorToArray(Convert(ArrayToColor(colorArray), SpaceOf(cColorSpace.toString())));
}

bool JSColor::equal(const QJSValue& color1, const QJSValue& color2) {
    // Colours, not array objects: the second in the first one's space, components equal within
    // single-precision rounding.
    if (!color1.isObject() || !color2.isObject())
        return false;
    ColorRecord a = ArrayToColor(color1);
    // The first colour's space decides: ["RGB", 0.5, 0.5, 0.5] compared with ["G", 0.5] becomes
    // gray 0.15 + 0.295 + 0.055 = 0.5 when it is the second argument, and the two are equal.
    ColorRecord b = Convert(ArrayToColor(color2), a.space);
    if (SpaceOf(color1.property(0).toString()) == 0 && color1.property(0).toString() != "T")
        return false;
    const int used = a.space == 1 ? 1 : a.space == 2 ? 3 : a.space == 3 ? 4 : 0;
    for (int i = 0; i < used; ++i) {
        // NaN needs its own test, because a comparison of NaN with the tolerance is false and the
        // pair would pass as equal.
        if (std::isnan(a.c[i]) || std::isnan(b.c[i]) || std::fabs(a.c[i] - b.c[i]) > 1e-6f)
            return false;
    }
    return true;
}

// ---- console -------------------------------------------------------------------------------------

void JSConsole::clear() {
    CPDFDoc_Environment* env = m_pEngine ? m_pEngine->GetEnvironment() : nullptr;
    IPDF_JSPLATFORM* js = env ? env->GetJSPlatform() : nullptr;
    // The callback is an optional entry in the platform structure, so it is tested as well as the
    // structure itself.
    if (js && js->console_clear)
        js->console_clear(js);
}

void JSConsole::show() {
    if (CPDFDoc_Environment* env = m_pEngine ? m_pEngine->GetEnvironment() : nullptr)
        env->JsConsoleShow();
}

void JSConsole::hide() {
    CPDFDoc_Environment* env = m_pEngine ? m_pEngine->GetEnvironment() : nullptr;
    IPDF_JSPLATFORM* js = env ? env->GetJSPlatform() : nullptr;
    if (js && js->console_hide)
        js->console_hide(js);
}

void JSConsole::println(const QJSValue& val) {
    if (CPDFDoc_Environment* env = m_pEngine ? m_pEngine->GetEnvironment() : nullptr)
        env->JsPrintLn(WideViaUtf8(val.toString()));
}

// ---- identity ------------------------------------------------------------------------------------

QString JSIdentity::Share(const QString& value, int& answer) {
    // Safe mode is tested before the stored answer, so a name the user has already agreed to share
    // is withheld too. An empty value returns here without a question.
    if (!m_pEngine || m_pEngine->IsSafeMode() || value.isEmpty())
        return QString();
    if (answer < 0) {
        // The answer is stored through the reference, so the name and the login name are each
        // asked about on their own.
        answer = m_pEngine->Ask(QString::fromUtf8("This document asks for your name. Share \u201c%1\u201d?").arg(value))
                     ? 1
                     : 0;
    }
    return answer == 1 ? value : QString();
}

QString JSIdentity::getName() {
    return Share(JSEngine::UserName(), m_nNameAnswer);
}

QString JSIdentity::getLoginName() {
    return Share(JSEngine::AccountName(), m_nLoginAnswer);
}
