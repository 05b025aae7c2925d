/*
 * Copies the text unit by unit and leaves out what XML 1.0 forbids, putting nothing in its place.
 */
#include "libs/xmltext/xmltext.h"

QString XmlSafeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const ushort u = c.unicode();
        if (c.isHighSurrogate()) {
            // ++i takes the low half too, which the next turn would otherwise drop as unpaired.
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += c;
                out += text[++i];
            }
            continue;
        }
        if (c.isLowSurrogate() || (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}
