/*
 * Turns the attribute text of XPS markup into numbers, points, colours and matrices, and looks up
 * the resources that attributes refer to. ReadNumber is the base: the point, colour and matrix
 * readers call it and step over the separators themselves. ParseColor yields a colour space and
 * samples with alpha first, while ConvertColor takes components alone and gives RGB. Malformed
 * text leads to a default or a false result, not to an error report.
 */
#include "convert/xps/xpsvalues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/fx_chartype.h"

const ColorSpace kDeviceGray{"DeviceGray", 1};
const ColorSpace kDeviceRGB{"DeviceRGB", 3};
const ColorSpace kDeviceCMYK{"DeviceCMYK", 4};

// Skips leading blanks, reads one number and sets end just past it. Without a number it returns 0
// and sets end to the first character that is not blank; null text gives 0 and a null end.
float ReadNumber(const char* text, const char** end) {
    if (!text) {
        if (end)
            *end = text;
        return 0;
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no leading '+' and no leading point; both are handled here.
    const char* q = p;
    // This only gathers candidate characters; from_chars decides where the number stops. For "1-2"
    // it collects all three but uses one, so end points at the minus.
    while ((*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E' || *q == '+' || *q == '-')
        ++q;
    std::string digits(p, q);
    if (!digits.empty() && digits[0] == '.')
        digits.insert(0, "0");
    float value = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec == std::errc::invalid_argument) {
        if (end)
            *end = start;
        return 0;
    }
    // Takes back the inserted zero: ".5" is parsed as "0.5", three characters used, and end moves
    // by two.
    const size_t used = size_t(res.ptr - digits.data()) - (p[0] == '.' ? 1 : 0);
    if (end)
        *end = p + used;
    // A number outside the range of float gives 1 whatever its sign, with end already past it.
    if (res.ec == std::errc::result_out_of_range || !std::isfinite(value))
        return 1;
    return negative ? -value : value;
}

int ReadWholeNumber(const char* text) {
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Capping at every step keeps v from overflowing on long digit strings, and the negated
        // cap still fits an int.
        v = std::min<long long>(v * 10 + (*p - '0'), 2147483647LL);
        ++p;
    }
    return int(negative ? -v : v);
}

// Reads "x,y" with optional blanks around the comma. x and y are written only on success, and text
// after the second number is left to the caller through end.
bool ReadPoint(const char* text, float* x, float* y, const char** end) {
    if (!text)
        return false;
    const char* p;
    const float a = ReadNumber(text, &p);
    if (p == text)
        return false;
    while (*p == ' ')
        ++p;
    if (*p != ',')
        return false;
    ++p;
    const char* q;
    const float b = ReadNumber(p, &q);
    if (q == p)
        return false;
    *x = a;
    *y = b;
    if (end)
        *end = q;
    return true;
}

namespace {

// A character that is no hexadecimal digit counts as 0.
int HexValue(char c) {
    return std::max(0, FXSYS_HexDigitValue(static_cast<unsigned char>(c)));
}

// Positions past the end count as digit 0, so short colour strings can be read without a length
// check.
int HexPair(const char* s, size_t length, size_t at) {
    const int hi = at < length ? HexValue(s[at]) : 0;
    const int lo = at + 1 < length ? HexValue(s[at + 1]) : 0;
    return hi * 16 + lo;
}

}  // namespace

// Starts from opaque black in RGB, which remains when the text is null or has an unknown form.
// samples[0] is alpha and the components follow: "#80FF0000" gives alpha 128/255 and full red,
// while "#FF0000" keeps alpha 1.
void ParseColor(const char* text, const ColorSpace** space, float samples[kMaxColorSamples]) {
    *space = &kDeviceRGB;
    for (int i = 0; i < kMaxColorSamples; ++i)
        samples[i] = 0;
    samples[0] = 1;
    if (!text)
        return;
    const size_t length = strlen(text);
    if (text[0] == '#') {
        if (length == 9) {
            samples[0] = HexPair(text, length, 1) / 255.0f;
            samples[1] = HexPair(text, length, 3) / 255.0f;
            samples[2] = HexPair(text, length, 5) / 255.0f;
            samples[3] = HexPair(text, length, 7) / 255.0f;
        } else {
            samples[1] = HexPair(text, length, 1) / 255.0f;
            samples[2] = HexPair(text, length, 3) / 255.0f;
            samples[3] = HexPair(text, length, 5) / 255.0f;
        }
        return;
    }
    if (strncmp(text, "sc#", 3) == 0) {
        const int commas = int(std::count(text, text + length, ','));
        if (commas != 2 && commas != 3)
            return;
        // Collected apart from samples, so that a malformed list leaves the default colour whole.
        float v[4] = {0, 0, 0, 0};
        const char* p = text + 3;
        for (int i = 0; i <= commas; ++i) {
            const char* q;
            v[i] = ReadNumber(p, &q);
            if (q == p)
                return;
            p = q;
            while (*p == ' ')
                ++p;
            if (i < commas) {
                if (*p != ',')
                    return;
                ++p;
            }
        }
        if (commas == 2) {
            samples[1] = v[0];
            samples[2] = v[1];
            samples[3] = v[2];
        } else {
            samples[0] = v[0];
            samples[1] = v[1];
            samples[2] = v[2];
            samples[3] = v[3];
        }
        return;
    }
    if (strncmp(text, "ContextColor ", 13) == 0) {
        const char* p = strchr(text + 13, ' ');
        if (!p)
            return;
        // Counted from the blank after the profile name, so commas in the name don't matter. The
        // first number is alpha: "1,0,0,0,1" has four commas and so is opaque CMYK with full
        // black.
        const int commas = int(std::count(p, text + length, ','));
        *space = commas == 3 ? &kDeviceRGB : commas == 4 ? &kDeviceCMYK : &kDeviceGray;
        // Alpha and the space's components; further numbers are ignored.
        const int wanted = std::min(commas + 1, 1 + (*space)->components);
        ++p;
        for (int i = 0; i < wanted; ++i) {
            samples[i] = ReadNumber(p);
            p = strchr(p, ',');
            if (!p)
                break;
            ++p;
        }
    }
}

// Spaces are told apart by address, so pass one of the constants above; any other pointer is
// treated as RGB. c must start at the first component, not at ParseColor's alpha.
void ConvertColor(const ColorSpace* space, const float* c, float rgb[3]) {
    if (space == &kDeviceGray) {
        rgb[0] = rgb[1] = rgb[2] = c[0];
    } else if (space == &kDeviceCMYK) {
        static const float corners[16][3] = {
            {1, 1, 1},
            {0.1373f, 0.1216f, 0.1255f},
            {1, 0.949f, 0},
            {0.1098f, 0.102f, 0},
            {0.9255f, 0, 0.549f},
            {0.1412f, 0, 0},
            {0.9294f, 0.1098f, 0.1412f},
            {0.1333f, 0, 0},
            {0, 0.6784f, 0.9373f},
            {0, 0.0588f, 0.1412f},
            {0, 0.651f, 0.3137f},
            {0, 0.0745f, 0},
            {0.1804f, 0.1922f, 0.5725f},
            {0, 0, 0.0078f},
            {0.2118f, 0.2119f, 0.2235f},
            {0, 0, 0},
        };
        float v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = std::isfinite(c[i]) ? std::max(0.0f, std::min(1.0f, c[i])) : 0;
        rgb[0] = rgb[1] = rgb[2] = 0;
        for (int corner = 0; corner < 16; ++corner) {
            float w = 1;
            for (int i = 0; i < 4; ++i) {
                // Bit 8 of the corner index stands for the first component and bit 1 for the
                // fourth. The weights add up to 1: for (0, 0, 0, 0.5) corners 0 and 1 weigh 0.5
                // each, so red is 0.5 + 0.5 * 0.1373 = 0.5687.
                const bool one = corner & (8 >> i);
                w *= one ? v[i] : 1 - v[i];
            }
            for (int k = 0; k < 3; ++k)
                rgb[k] += w * corners[corner][k];
        }
    } else {
        rgb[0] = c[0];
        rgb[1] = c[1];
        rgb[2] = c[2];
    }
    for (int k = 0; k < 3; ++k)
        rgb[k] = std::isfinite(rgb[k]) ? std::max(0.0f, std::min(1.0f, rgb[k])) : 0;
}

// Numbers that are missing at the end keep their identity values: "2,0,0,2" scales by 2 without
// moving. Null text gives the identity.
Matrix6 ParseRenderTransform(const char* text) {
    float v[6] = {1, 0, 0, 1, 0, 0};
    const char* p = text;
    for (int i = 0; i < 6 && p && *p; ++i) {
        v[i] = ReadNumber(p);
        p = strchr(p, ',');
        if (p)
            ++p;
    }
    return Matrix6{v[0], v[1], v[2], v[3], v[4], v[5]};
}

Matrix6 ParseMatrixTransform(const XmlElement* element) {
    if (!element || strcmp(element->name, "MatrixTransform") != 0)
        return Matrix6();
    const char* m = XmlAttributeValue(element, "Matrix");
    return m ? ParseRenderTransform(m) : Matrix6();
}

void FreeResourceDictionary(XpsResource* dict) {
    if (!dict)
        return;
    // The first entry's markup is freed once for the whole list; parent dictionaries are not
    // touched.
    XmlFree(dict->markup);
    while (dict) {
        XpsResource* next = dict->next;
        delete dict;
        dict = next;
    }
}

void ResolveResourceReference(const XpsResource* dict, const char** attribute, XmlElement** element,
                              QByteArray* baseUri) {
    if (!*attribute || strncmp(*attribute, "{StaticResource ", 16) != 0)
        return;
    QByteArray name(*attribute + 16);
    const int close = name.lastIndexOf('}');
    if (close >= 0)
        name.truncate(close);
    // The nearest dictionary wins over its parents, and the first entry with the key wins within
    // one. On a match attribute becomes null and element takes its place; otherwise both stay as
    // they were. The base URI comes from the dictionary's first entry, not from the matching one.
    for (const XpsResource* d = dict; d; d = d->parent) {
        for (const XpsResource* e = d; e; e = e->next) {
            if (e->key == name) {
                *attribute = nullptr;
                *element = e->element;
                if (baseUri)
                    *baseUri = d->baseUri;
                return;
            }
        }
    }
}

// Returns the first child inside the first property element of that name, or null if that element
// is empty, even when a later one has the same name.
XmlElement* PropertyElement(const XmlElement* element, const char* name) {
    for (XmlElement* c = element ? element->firstChild : nullptr; c; c = c->nextSibling)
        if (strcmp(c->name, name) == 0)
            return c->firstChild;
    return nullptr;
}
