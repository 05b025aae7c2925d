// Attribute values of XPS markup: numbers, colours, transforms and keyed resources.
#pragma once

#include <QByteArray>

#include "convert/xps/xpstypes.h"
#include "convert/xps/xpsxml.h"

struct ColorSpace {
    const char* name;
    int components;
};
extern const ColorSpace kDeviceGray;
extern const ColorSpace kDeviceRGB;
extern const ColorSpace kDeviceCMYK;

// Decimal number with a point, whatever the locale; the longest prefix that forms a number;
// a value out of the float range reads as 1; none reads as 0. *end (optional) gets the position
// after the number.
float ReadNumber(const char* text, const char** end = nullptr);
// Optional sign and decimal digits at the start; 0 when none.
int ReadWholeNumber(const char* text);
// "%g,%g": two numbers separated by a comma; false (values unchanged) when not both read.
bool ReadPoint(const char* text, float* x, float* y, const char** end = nullptr);

// Most numbers a colour carries, alpha included; further numbers are ignored.
constexpr int kMaxColorSamples = 9;
// samples[0] is the alpha, the components follow.
void ParseColor(const char* text, const ColorSpace** space, float samples[kMaxColorSamples]);
void ConvertColor(const ColorSpace* space, const float* components, float rgb[3]);

Matrix6 ParseRenderTransform(const char* text);
Matrix6 ParseMatrixTransform(const XmlElement* element);

struct XpsResource {
    QByteArray key;
    XmlElement* element = nullptr;
    XpsResource* next = nullptr;
    // First entry of a dictionary only:
    QByteArray baseUri;
    XmlElement* markup = nullptr;
    XpsResource* parent = nullptr;
};
// Frees a dictionary (its first entry and the chain), not its parent.
void FreeResourceDictionary(XpsResource* dict);

// When *attribute names a key ("{StaticResource key}"), replaces it by the keyed element:
// *attribute becomes null, *element the entry's element, and *baseUri (when given) the
// dictionary's base URI.
void ResolveResourceReference(const XpsResource* dict, const char** attribute, XmlElement** element,
                              QByteArray* baseUri = nullptr);

// First child of the child element named name, or null.
XmlElement* PropertyElement(const XmlElement* element, const char* name);
