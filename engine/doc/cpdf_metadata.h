// Document information (/Info) and the catalog's XMP metadata packet, read-only.
#pragma once

#include <vector>

#include "engine/core/fx_string.h"

class CPDF_Document;

class CPDF_Metadata {
public:
    explicit CPDF_Metadata(CPDF_Document* doc) : m_pDocument(doc) {}

    // An /Info text entry (Title, Author, Subject, Keywords, Creator, Producer, CreationDate,
    // ModDate, …), decoded as a text string; empty when absent.
    CFX_WideString GetInfoText(const CFX_ByteString& key) const;
    // The decoded /Metadata stream of the catalog; empty when there is none.
    CFX_ByteString GetXMPPacket() const;
    // A simple XMP property by namespace URI and local name (dc:title's default language
    // alternative, the first item of a sequence or bag, or plain text); empty when absent.
    CFX_WideString GetXMPValue(const CFX_ByteString& namespaceUri, const CFX_ByteString& localName) const;

    // The XMP packet is read only up to this size.
    static constexpr size_t kMaxPacketSize = size_t(16) << 20;

private:
    CPDF_Document* m_pDocument;
};
