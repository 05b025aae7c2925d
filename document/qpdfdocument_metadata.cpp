// Questions about the document as a whole (information texts, opening action, viewer
// preferences) and the PDF/A-1a metadata packet.
#include <QDateTime>

#include "document/qpdfdocument.h"
#include "engine/doc/cpdf_viewerpreferences.h"
#include "engine/parser/cpdf_boolean.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/doc/openaction.h"

namespace {

// Text for element content: the characters XML does not allow are dropped, "&", "<" and ">"
// become entity references; the packet is UTF-8.
QByteArray XmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Working on code points lets a character above 0xFFFF be tested whole. Its two UTF-16 halves
    // lie between 0xD800 and 0xDFFF, which the test below refuses, so a loop over QChar would drop
    // it.
    const QVector<uint> codes = text.toUcs4();
    for (uint c : codes) {
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            continue;
        // Quotes stay as they are, so the result fits between tags but not inside an attribute
        // value. The loop reads codes and never out, so the ampersand of an inserted reference is
        // not escaped a second time.
        if (c == '&')
            out += QStringLiteral("&amp;");
        else if (c == '<')
            out += QStringLiteral("&lt;");
        else if (c == '>')
            out += QStringLiteral("&gt;");
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out.toUtf8();
}

QByteArray BuildPdfAPacket(const DocInfo& info, const QDateTime& now) {
    QByteArray p;
    auto line = [&p](int indent, const QByteArray& text) { p += QByteArray(indent, ' ') + text + '\n'; };
    // The three escaped bytes are the UTF-8 byte order mark, which tells a program scanning for
    // the packet how it is encoded. Text added below must therefore be UTF-8, as XmlText returns
    // it.
    line(0, "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
    line(0, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
    line(1, "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">");
    line(2, "<rdf:Description rdf:about=\"\"");
    line(6, "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">");
    line(3, "<pdfaid:part>1</pdfaid:part>");
    line(3, "<pdfaid:conformance>A</pdfaid:conformance>");
    line(2, "</rdf:Description>");
    line(2, "<rdf:Description rdf:about=\"\"");
    line(5, "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
    line(4, "<dc:title>");
    line(5, "<rdf:Alt>");
    // An empty title still gets its element, with no text in it. The x-default entry is the one a
    // reader takes when no language matches.
    line(6, "<rdf:li xml:lang=\"x-default\">" + XmlText(info.title) + "</rdf:li>");
    line(5, "</rdf:Alt>");
    line(4, "</dc:title>");
    line(4, "<dc:description>");
    line(8, "<rdf:Alt>");
    line(9, "<rdf:li xml:lang=\"x-default\">" + XmlText(info.subject) + "</rdf:li>");
    line(8, "</rdf:Alt>");
    line(7, "</dc:description>");
    line(2, "</rdf:Description>");
    line(2, "<rdf:Description rdf:about=\"\"");
    line(5, "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">");
    line(3, "<pdf:Producer>" + XmlText(info.producer) + "</pdf:Producer>");
    line(3, "<pdf:Keywords>" + XmlText(info.keywords) + "</pdf:Keywords>");
    line(2, "</rdf:Description>");
    line(2, "<rdf:Description rdf:about=\"\"");
    line(4, "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">");
    line(3, "<xmp:CreatorTool>Quennet Pro</xmp:CreatorTool>");
    line(0, "<xmp:CreateDate>" + now.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() +
                "</xmp:CreateDate>");
    line(0, "</rdf:Description>");
    line(0, "</rdf:RDF>");
    line(0, "</x:xmpmeta>");
    // Twenty lines of 100 spaces and a newline make 2020 bytes of padding. With the end marker "w"
    // (writable), a tool can edit the packet in place without changing its size.
    for (int i = 0; i < 20; ++i)
        line(0, QByteArray(100, ' '));
    line(0, "<?xpacket end=\"w\"?>");
    return p;
}

}  // namespace

// Without a document or an information dictionary the result is a default DocInfo, so callers such
// as AddMetadata need no check of their own.
DocInfo QPDFDocument::GetDocInfo() const {
    DocInfo info;
    CPDF_Dictionary* dict = document_ ? document_->GetInfo() : nullptr;
    if (!dict)
        return info;
    auto text = [dict](const char* key) { return dict->GetUnicodeTextBy(key).ToQString(); };
    info.title = text("Title");
    info.subject = text("Subject");
    info.author = text("Author");
    info.creator = text("Creator");
    info.producer = text("Producer");
    info.keywords = text("Keywords");
    return info;
}

QString QPDFDocument::GetTitle() const {
    CPDF_Dictionary* dict = document_ ? document_->GetInfo() : nullptr;
    return dict ? dict->GetUnicodeTextBy("Title").ToQString() : QString();
}

// The leading :: is needed: inside the class the plain name finds this member, which takes no
// argument, and hides the free function.
CPDF_Dictionary* QPDFDocument::GetOpenActionDict() const {
    return document_ ? ::GetOpenActionDict(document_) : nullptr;
}

CPDF_Object* QPDFDocument::GetOpenDestination() const {
    return document_ ? ::GetOpenAction(document_) : nullptr;
}

bool QPDFDocument::IsFullScreenMode() const {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    CPDF_Object* mode = root ? root->GetElement("PageMode") : nullptr;
    return mode && mode->IsName() && mode->GetString() == "FullScreen";
}

// With no document this gives -1, where GetPageLayout gives 0.
int QPDFDocument::GetPageMode() const {
    return document_ ? CPDF_ViewerPreferences::GetPageMode(document_) : -1;
}

// The result is the place in kNames counted from 1, so "TwoPageLeft" at index 2 gives 3. A missing
// entry, a value that is not a name and an unknown name all give 0, which keeps them apart from an
// explicit "SinglePage", 1.
int QPDFDocument::GetPageLayout() const {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    CPDF_Object* layout = root ? root->GetDirectObjectBy("PageLayout") : nullptr;
    if (!layout || !layout->IsName())
        return 0;
    // The order of the names decides the numbers returned, and the loop bound must match their
    // count.
    static const char* const kNames[] = {"SinglePage",  "OneColumn",    "TwoPageLeft",
                                         "TwoColumnLeft", "TwoPageRight", "TwoColumnRight"};
    for (int i = 0; i < 6; ++i)
        if (layout->GetString() == kNames[i])
            return i + 1;
    return 0;
}

// A key that is missing or holds something other than a boolean reads as false, just like an
// explicit false.
bool QPDFDocument::viewerPreference(const char* key) const {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    CPDF_Dictionary* prefs = root ? root->GetDictBy("ViewerPreferences") : nullptr;
    CPDF_Object* value = prefs ? prefs->GetElement(key) : nullptr;
    return value && value->IsBoolean() && value->AsBoolean()->GetValue();
}

bool QPDFDocument::IsHideMenubar() const {
    return viewerPreference("HideMenubar");
}

bool QPDFDocument::IsHideToolbar() const {
    return viewerPreference("HideToolbar");
}

bool QPDFDocument::IsDisplayDocTitle() const {
    return viewerPreference("DisplayDocTitle");
}

void QPDFDocument::AddMetadata() {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    if (!root)
        return;
    root->RemoveAt("Metadata");
    // The packet is a snapshot of the information dictionary: a title changed later reaches the
    // metadata only through another call.
    const QByteArray packet = BuildPdfAPacket(GetDocInfo(), QDateTime::currentDateTime());
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "Metadata");
    dict->SetAtName("Subtype", "XML");
    // The packet is already encoded, so this size counts bytes and not characters.
    dict->SetAtInteger("Length", packet.size());
    auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(packet.constData()),
                                                static_cast<size_t>(packet.size()), std::move(dict));
    // A PDF stream has to be an indirect object, so the document takes ownership of it first and
    // the catalog then refers to it by the number returned.
    const FX_DWORD objNum = document_->AddIndirectObject(std::move(stream));
    root->SetAtReference("Metadata", document_, objNum);
}
