// Small non-validating reader of the markup parts of an XPS package: elements and attributes
// only, character data ignored.
#pragma once

struct XmlAttribute {
    char name[49];
    char* value;
    XmlAttribute* next;
};

struct XmlElement {
    char name[49];
    XmlAttribute* attributes;  // newest first
    XmlElement* parent;
    XmlElement* firstChild;
    XmlElement* lastChild;
    XmlElement* nextSibling;
};

// Parses data (size bytes followed by a 0 byte); the first top-level element or null when the
// markup is malformed.
XmlElement* XmlParse(const char* data, int size);
// Value of the first attribute of that name in the element's list (the last written), or null.
const char* XmlAttributeValue(const XmlElement* element, const char* name);
// Frees the element, its descendants and its following siblings.
void XmlFree(XmlElement* element);
