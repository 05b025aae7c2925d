/*
 * Looks up document properties in two separate places: the information dictionary and the XML
 * packet attached to the catalog. GetXMPValue fetches the packet through GetXMPPacket and
 * stream-parses it until the first match, in either attribute or element form. Nothing is kept
 * between calls, so each XMP lookup loads and parses the packet again. Missing data and failed
 * loading both come back as an empty string.
 */
#include "engine/doc/cpdf_metadata.h"

#include <QXmlStreamReader>

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/parser/cpdf_streamacc.h"

CFX_WideString CPDF_Metadata::GetInfoText(const CFX_ByteString& key) const {
    CPDF_Dictionary* info = m_pDocument ? m_pDocument->GetInfo() : nullptr;
    return info ? info->GetUnicodeTextBy(key) : CFX_WideString();
}

CFX_ByteString CPDF_Metadata::GetXMPPacket() const {
    CPDF_Dictionary* root = m_pDocument ? m_pDocument->GetRoot() : nullptr;
    CPDF_Stream* stream = root ? root->GetStreamBy("Metadata") : nullptr;
    if (!stream)
        return CFX_ByteString();
    CPDF_StreamAcc acc;
    if (!acc.LoadAllData(stream, false, kMaxPacketSize))
        return CFX_ByteString();
    return acc.GetString();
}

CFX_WideString CPDF_Metadata::GetXMPValue(const CFX_ByteString& namespaceUri,
                                          const CFX_ByteString& localName) const {
    CFX_ByteString packet = GetXMPPacket();
    if (packet.IsEmpty())
        return CFX_WideString();
    const QString ns = QString::fromLatin1(namespaceUri.c_str());
    const QString name = QString::fromLatin1(localName.c_str());
    const QString rdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
    // Raw bytes go in, so the reader works out the encoding from the packet itself.
    QXmlStreamReader xml(QByteArray(packet.c_str(), packet.GetLength()));
    // Entities are not expanded beyond the predefined ones, so no document can grow the text.
    while (!xml.atEnd()) {
        // On malformed XML atEnd() turns true, which ends this loop and the inner one; text the
        // inner loop gathered by then is still returned.
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // The property as an attribute of rdf:Description (the abbreviated form).
        if (xml.name() == QLatin1String("Description") && xml.namespaceUri() == rdf) {
            for (const QXmlStreamAttribute& attr : xml.attributes()) {
                if (attr.namespaceUri() == ns && attr.name() == name)
                    return CFX_WideString(attr.value().toString().toStdWString());
            }
            // Properties written as child elements are still ahead, and later iterations reach
            // them.
            continue;
        }
        if (xml.namespaceUri() != ns || xml.name() != name)
            continue;
        // Plain text, or the first rdf:li of an Alt/Seq/Bag (x-default preferred in an Alt).
        QString first, preferred;
        // Counts open elements, the property itself being 1. For a title holding an Alt with one
        // li it goes 1, 2, 3, back to 2 after the li, then 1 and 0 at the closing tags.
        int depth = 1;
        QString text;
        while (!xml.atEnd() && depth > 0) {
            xml.readNext();
            if (xml.isStartElement()) {
                ++depth;
                if (xml.name() == QLatin1String("li")) {
                    QString lang = xml.attributes()
                                       .value(QStringLiteral("http://www.w3.org/XML/1998/namespace"),
                                              QStringLiteral("lang"))
                                       .toString();
                    QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    // readElementText has already consumed the li's end tag, so the end-element
                    // branch will not see it.
                    --depth;
                    if (first.isNull())
                        first = value;
                    if (lang == QLatin1String("x-default") && preferred.isNull())
                        preferred = value;
                }
            } else if (xml.isEndElement()) {
                --depth;
            } else if (xml.isCharacters() && depth == 1) {
                // Only text directly inside the property is gathered, not that of nested elements.
                text += xml.text();
            }
        }
        // Default language first, then the first item, then plain text; only the plain text is
        // trimmed.
        QString result = !preferred.isNull() ? preferred : !first.isNull() ? first : text.trimmed();
        return CFX_WideString(result.toStdWString());
    }
    return CFX_WideString();
}
