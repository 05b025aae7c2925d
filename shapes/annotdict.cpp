/*
 * Converts between entries of PDF dictionaries and arrays and Qt values, and maps page rectangles
 * to view space. The functions keep no state and can be called in any order. A null dictionary or
 * array is accepted and gives an empty, invalid or zero result, so callers can chain lookups
 * without testing each step. Walks and counts that depend on document content are bounded.
 */
#include "shapes/annotdict.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/forms/cpdf_formcontrol.h"
#include "engine/parser/cpdf_objects.h"

namespace annotdict {

QString ReadText(const CPDF_Dictionary* dict, const char* key) {
    if (!dict || !dict->KeyExist(key))
        return QString();
    return dict->GetUnicodeTextBy(key).ToQString();
}

void WriteText(CPDF_Dictionary* dict, const char* key, const QString& text, bool removeWhenEmpty) {
    if (!dict)
        return;
    // Without removeWhenEmpty an empty text is still written, which leaves the key present with an
    // empty string.
    if (text.isEmpty() && removeWhenEmpty) {
        dict->RemoveAt(key);
        return;
    }
    dict->SetAtString(key, CFX_WideString::FromUTF8(CFX_ByteString::FromQStringUTF8(text)));
}

QByteArray ReadBytes(const CPDF_Dictionary* dict, const char* key) {
    if (!dict)
        return QByteArray();
    CFX_ByteString bytes = dict->GetStringBy(key);
    return QByteArray(bytes.c_str(), bytes.GetLength());
}

QColor ColorFromArray(const CPDF_Array* array) {
    if (!array)
        return QColor();
    // File values are clamped to 0..1, and NaN or infinity becomes 0, so QColor gets only values
    // in its range.
    auto channel = [&](int i) {
        float v = array->GetNumberAt(i);
        return std::isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) : 0.0f;
    };
    switch (array->GetCount()) {
        case 1:
            return QColor::fromRgbF(channel(0), channel(0), channel(0));
        case 3:
            return QColor::fromRgbF(channel(0), channel(1), channel(2));
        case 4: {
            // Black is added to each ink and the sum is capped at 1 so that no channel goes
            // negative: cyan 0.2 with black 0.5 gives red 0.3, cyan 0.8 with black 0.5 gives red
            // 0.
            float k = channel(3);
            return QColor::fromRgbF(1 - std::min(1.0f, channel(0) + k), 1 - std::min(1.0f, channel(1) + k),
                                    1 - std::min(1.0f, channel(2) + k));
        }
        default:
            return QColor();
    }
}

// Returns a new array that the caller must hand over to a dictionary or delete. Alpha is dropped.
CPDF_Array* NewRgbArray(const QColor& colour) {
    QColor rgb = colour.toRgb();
    auto* array = new CPDF_Array;
    array->AddNumber(float(rgb.redF()));
    array->AddNumber(float(rgb.greenF()));
    array->AddNumber(float(rgb.blueF()));
    return array;
}

QColor GrayOf(const QColor& colour) {
    QColor rgb = colour.toRgb();
    // The weights add up to 32, so white stays 255, while pure red gives 2805 / 32 = 87.
    int gray = (11 * rgb.red() + 16 * rgb.green() + 5 * rgb.blue()) / 32;
    return QColor(gray, gray, gray, 255);
}

// Returns null only for a null parent, so with a valid one the result can be written to at once.
CPDF_Dictionary* EnsureDict(CPDF_Dictionary* parent, const char* key) {
    if (!parent)
        return nullptr;
    if (CPDF_Object* value = parent->GetElementValue(key)) {
        if (value->IsDictionary())
            return value->AsDictionary();
    }
    auto* dict = new CPDF_Dictionary;
    parent->SetAt(key, dict);
    return dict;
}

QString FullName(const CPDF_Dictionary* dict) {
    QString name;
    std::unordered_set<const CPDF_Dictionary*> visited;
    // Climbs from the field to the root and puts each name in front; levels without a name add no
    // dot. A field "c" below an unnamed level below "a" gives "a.c". A dictionary met twice ends
    // the walk.
    for (int steps = 0; dict && steps < kMaxChain && visited.insert(dict).second; ++steps) {
        QString part = ReadText(dict, "T");
        if (!part.isEmpty())
            name = name.isEmpty() ? part : part + "." + name;
        dict = dict->GetDictBy("Parent");
    }
    return name;
}

int BoundedCount(const CPDF_Array* array) {
    return array ? std::min(array->GetCount(), kMaxPoints) : 0;
}

QColor DAColor(const CFX_ByteString& da) {
    CPDF_DefaultAppearance appearance(da);
    if (!appearance.HasColor())
        return QColor();
    uint32_t argb = appearance.GetColor().ToARGB();
    // An ARGB value of zero is taken as no colour; for others the alpha is forced to opaque.
    if (!argb)
        return QColor();
    return QColor::fromRgb(argb | 0xFF000000u);
}

// Either output pointer may be null, and both targets stay untouched when false is returned.
bool DAFont(const CFX_ByteString& da, QString* name, double* size) {
    CFX_ByteString font;
    float fontSize = 0;
    if (!CPDF_DefaultAppearance(da).GetFont(&font, &fontSize))
        return false;
    if (name)
        *name = font.ToQString();
    if (size)
        *size = fontSize;
    return true;
}

// Page-space rectangle to view-space bounds (left, top, right, bottom) by rotation.
QRectF MapPageRectToView(const CFX_FloatRect& r, const CFX_FloatRect& box, int rotation) {
    double l, t, rr, b;
    // Page y grows upwards and view y downwards, and quarter turns swap the axes. On a 600 x 800
    // page at the origin, x 100..200 and y 700..750 map to left 100, top 50, right 200, bottom 100
    // unturned, and to left 700, top 100, right 750, bottom 200 for rotation 1.
    switch (rotation) {
        case 1:
            l = r.bottom - box.bottom, t = r.left - box.left, rr = r.top - box.bottom, b = r.right - box.left;
            break;
        case 2:
            l = box.right - r.right, t = r.bottom - box.bottom, rr = box.right - r.left, b = r.top - box.bottom;
            break;
        case 3:
            l = box.top - r.top, t = box.right - r.right, rr = box.top - r.bottom, b = box.right - r.left;
            break;
        default:
            l = r.left - box.left, t = box.top - r.top, rr = r.right - box.left, b = box.top - r.bottom;
            break;
    }
    return QRectF(QPointF(l, t), QPointF(rr, b));
}

}  // namespace annotdict
