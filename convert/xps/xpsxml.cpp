/*
 * Turns a block of markup into a tree of heap-allocated elements and attributes, and reads and
 * frees that tree. XmlParse first rewrites UTF-16 input as UTF-8, then Parse makes one forward
 * pass, hanging new elements under a holder on the caller's stack and moving a current pointer
 * down at each start tag and up at each end tag. Attribute values are decoded once, while parsing,
 * so lookups return finished strings. Strings and nodes come from malloc and calloc and belong to
 * the tree; a pointer from XmlAttributeValue is valid only until XmlFree.
 */
#include "convert/xps/xpsxml.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The colon counts as a name character, so a prefix stays part of the name and lookups must spell
// it out. Bytes above 127 are not accepted, and a tag name starting with one fails the parse.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '_';
}

void AppendUtf8(std::string& out, unsigned long cp) {
    // Values past the last Unicode code point become the replacement character U+FFFD.
    if (cp >= 0x110000)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three-byte form: 0x20AC gives E2 82 AC, the top 4 bits first and then two groups of 6.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Copies the text from s up to end into a new 0-terminated string, replacing the five named
// entities and numeric references. Output is not scanned again, so "&amp;lt;" yields "&lt;". The
// caller owns the result and releases it with free.
char* DecodeValue(const char* s, const char* end) {
    std::string out;
    out.reserve(end - s);
    while (s < end) {
        if (*s != '&') {
            out += *s++;
            continue;
        }
        struct Entity {
            const char* text;
            char c;
        };
        static const Entity entities[] = {{"&amp;", '&'}, {"&apos;", '\''}, {"&gt;", '>'}, {"&lt;", '<'}, {"&quot;", '"'}};
        bool done = false;
        for (const Entity& e : entities) {
            const size_t n = strlen(e.text);
            // The length test comes first so that the comparison cannot read past the end of the
            // value.
            if (size_t(end - s) >= n && memcmp(s, e.text, n) == 0) {
                out += e.c;
                s += n;
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (end - s > 2 && s[1] == '#') {
            // Only a lower-case x marks a hexadecimal reference: "&#x41;" and "&#65;" both give
            // 'A'.
            const bool hex = s[2] == 'x';
            const char* p = s + (hex ? 3 : 2);
            unsigned long cp = 0;
            const char* digits = p;
            while (p < end && (hex ? isxdigit((unsigned char)*p) : isdigit((unsigned char)*p))) {
                // Accumulation stops once the value is out of the Unicode range, so a long run of
                // digits cannot overflow; the remaining digits are still consumed.
                if (cp < 0x110000)
                    cp = cp * (hex ? 16 : 10) + (isdigit((unsigned char)*p) ? *p - '0' : (tolower(*p) - 'a' + 10));
                ++p;
            }
            // Without a digit or the closing semicolon the reference is not accepted, and s still
            // points at the ampersand.
            if (p > digits && p < end && *p == ';') {
                AppendUtf8(out, cp);
                s = p + 1;
                continue;
            }
        }
        // An ampersand that starts nothing known is kept as an ordinary character.
        out += *s++;
    }
    char* r = static_cast<char*>(malloc(out.size() + 1));
    memcpy(r, out.data(), out.size());
    r[out.size()] = 0;
    return r;
}

// Fits the 49-byte name fields: at most 48 bytes and the final 0. Longer names are cut, so two
// that agree in their first 48 bytes become equal.
void CopyName(char* dst, const char* s, size_t n) {
    if (n > 48)
        n = 48;
    memcpy(dst, s, n);
    dst[n] = 0;
}

// Appends a zeroed element as the last child of parent, which must not be null. Using lastChild
// keeps document order without walking the siblings.
XmlElement* NewElement(XmlElement* parent) {
    XmlElement* e = static_cast<XmlElement*>(calloc(1, sizeof(XmlElement)));
    e->parent = parent;
    if (parent->lastChild)
        parent->lastChild->nextSibling = e;
    else
        parent->firstChild = e;
    parent->lastChild = e;
    return e;
}

// Returns false at the first construct it cannot read. What was built by then stays linked under
// holder, so the caller can free it in both cases.
bool Parse(const char* p, const char* end, XmlElement* holder) {
    XmlElement* current = holder;
    while (true) {
        // Character data is skipped here, as is anything before the first tag, such as a byte
        // order mark.
        while (p < end && *p != '<')
            ++p;
        if (p >= end)
            return true;
        ++p;
        if (p < end && *p == '/') {
            ++p;
            while (p < end && IsSpace(*p))
                ++p;
            while (p < end && IsNameChar(*p))
                ++p;
            while (p < end && IsSpace(*p))
                ++p;
            if (p >= end || *p != '>')
                return false;
            ++p;
            // A surplus end tag at the top level is ignored; climbing from holder would make
            // current null.
            if (current != holder)
                current = current->parent;
            continue;
        }
        if (p < end && *p == '!') {
            if (end - p >= 8 && memcmp(p, "![CDATA[", 8) == 0) {
                // Skipped as a whole, because the section may contain '<' characters that would
                // otherwise be read as tags.
                const char* q = static_cast<const char*>(memmem(p, end - p, "]]>", 3));
                if (!q)
                    return false;
                p = q + 3;
                continue;
            }
            if (end - p >= 3 && memcmp(p, "!--", 3) == 0) {
                // The search starts after the opening dashes, so that they cannot also serve as
                // part of the closing mark.
                const char* q = static_cast<const char*>(memmem(p + 3, end - p - 3, "-->", 3));
                if (!q)
                    return false;
                p = q + 3;
                continue;
            }
            // Other declarations, a DOCTYPE among them, fail the parse.
            return false;
        }
        if (p < end && *p == '?') {
            // An XML declaration is passed over here too, so an encoding named in it has no
            // effect.
            const char* q = static_cast<const char*>(memmem(p, end - p, "?>", 2));
            if (!q)
                return false;
            p = q + 2;
            continue;
        }
        while (p < end && IsSpace(*p))
            ++p;
        if (p >= end || !IsNameChar(*p))
            return false;
        const char* name = p;
        while (p < end && IsNameChar(*p))
            ++p;
        // Linked into the tree before its attributes are read, so a failure further on does not
        // leak it.
        XmlElement* e = NewElement(current);
        CopyName(e->name, name, p - name);
        current = e;
        while (true) {
            if (p >= end)
                return false;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                ++p;
                if (p >= end || *p != '>')
                    return false;
                ++p;
                // An empty-element tag has no end tag to come, so the parent becomes current again
                // at once.
                current = current->parent;
                break;
            }
            while (p < end && IsSpace(*p))
                ++p;
            if (p < end && IsNameChar(*p)) {
                const char* an = p;
                while (p < end && IsNameChar(*p))
                    ++p;
                const char* anEnd = p;
                while (p < end && IsSpace(*p))
                    ++p;
                if (p >= end || *p != '=')
                    return false;
                ++p;
                while (p < end && IsSpace(*p))
                    ++p;
                if (p >= end || (*p != '"' && *p != '\''))
                    return false;
                const char quote = *p++;
                const char* v = p;
                // Only the same quote ends the value; the other quote, '>' and '<' may appear
                // inside it.
                while (p < end && *p != quote)
                    ++p;
                if (p >= end)
                    return false;
                XmlAttribute* a = static_cast<XmlAttribute*>(calloc(1, sizeof(XmlAttribute)));
                CopyName(a->name, an, anEnd - an);
                a->value = DecodeValue(v, p);
                // Adding at the front makes the last written of two equal names the one a lookup
                // finds.
                a->next = e->attributes;
                e->attributes = a;
                ++p;
                continue;
            }
            // Back to the top of the loop, which handles both ways a tag can end.
            if (p < end && (*p == '>' || *p == '/'))
                continue;
            return false;
        }
    }
}

}  // namespace

XmlElement* XmlParse(const char* data, int size) {
    if (!data || size < 0)
        return nullptr;
    std::string converted;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(data);
    if (size >= 2 && ((u[0] == 0xFE && u[1] == 0xFF) || (u[0] == 0xFF && u[1] == 0xFE))) {
        const bool big = u[0] == 0xFE;
        // Each 2-byte unit becomes at most 3 bytes of UTF-8, so twice the size is always enough.
        converted.reserve(size_t(size) * 2);
        // The byte order mark is converted with the rest and then skipped as text before the first
        // tag. An odd last byte is dropped.
        for (int i = 0; i + 1 < size; i += 2) {
            const unsigned unit = big ? (u[i] << 8 | u[i + 1]) : (u[i + 1] << 8 | u[i]);
            AppendUtf8(converted, unit);
        }
        data = converted.data();
        size = int(converted.size());
    }
    XmlElement holder;
    memset(&holder, 0, sizeof(holder));
    const bool ok = Parse(data, data + size, &holder);
    XmlElement* first = holder.firstChild;
    // The holder dies with this call, so top-level elements must not keep pointing to it.
    for (XmlElement* e = first; e; e = e->nextSibling)
        e->parent = nullptr;
    if (!ok) {
        XmlFree(first);
        return nullptr;
    }
    return first;
}

const char* XmlAttributeValue(const XmlElement* element, const char* name) {
    if (!element)
        return nullptr;
    for (const XmlAttribute* a = element->attributes; a; a = a->next)
        if (strcmp(a->name, name) == 0)
            return a->value;
    return nullptr;
}

void XmlFree(XmlElement* element) {
    // Iterative, so that deeply nested markup cannot exhaust the stack.
    std::vector<XmlElement*> stack;
    if (element)
        stack.push_back(element);
    while (!stack.empty()) {
        XmlElement* e = stack.back();
        stack.pop_back();
        // Links are read before the element is freed, and each element is pushed by exactly one
        // other, its parent or its previous sibling, so none is freed twice.
        if (e->nextSibling)
            stack.push_back(e->nextSibling);
        if (e->firstChild)
            stack.push_back(e->firstChild);
        for (XmlAttribute* a = e->attributes; a;) {
            XmlAttribute* next = a->next;
            free(a->value);
            free(a);
            a = next;
        }
        free(e);
    }
}
