// Questions about the document as a whole (information texts, opening action, viewer
// preferences) and the PDF/A metadata packet.
#include <QDateTime>

#include <cctype>
#include <cstdlib>

#include "model/documentmodel.h"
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
    // Whole code points are needed for the range test. U+1F600 is stored as the two units D83D and
    // DE00, and both would fall into the excluded gap D800 to DFFF if the units were tested one by
    // one.
    const QVector<uint> codes = text.toUcs4();
    for (uint c : codes) {
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            continue;
        // Quotation marks stay as they are, which is correct between tags but not inside an
        // attribute value.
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

// A PDF date ("D:YYYYMMDDHHmmSSOHH'mm'", parts from the month on optional) as an XMP date; empty
// when it is not one.
QByteArray XmpDate(const QByteArray& pdfDate) {
    // The "D:" prefix is optional on input, and all offsets below count from the first digit of
    // the year.
    QByteArray d = pdfDate.startsWith("D:") ? pdfDate.mid(2) : pdfDate;
    // The year is the one part without a fallback, so anything shorter than four characters is no
    // date.
    if (d.size() < 4)
        return QByteArray();
    // Only the characters present are tested, up to the 14 that run from year to seconds. A zone
    // is therefore accepted only after a full 14 digits: in YYYYMMDDZ the Z stands at index 8 and
    // the value is rejected.
    for (int i = 0; i < std::min<int>(14, d.size()); ++i)
        if (!std::isdigit(static_cast<unsigned char>(d[i])))
            return QByteArray();
    // Takes two digits at an offset, or the fallback when the text ends before them. Month and day
    // fall back to 01 because neither has a zero value; the time parts fall back to 00.
    auto part = [&d](int at, const char* fallback) { return d.size() >= at + 2 ? d.mid(at, 2) : QByteArray(fallback); };
    // A value of only YYYYMM gives YYYY-MM-01T00:00:00.
    QByteArray out = d.left(4) + '-' + part(4, "01") + '-' + part(6, "01") + 'T' + part(8, "00") + ':' + part(10, "00") +
                     ':' + part(12, "00");
    const QByteArray zone = d.size() > 14 ? d.mid(14) : QByteArray();
    if (zone.startsWith('Z')) {
        out += 'Z';
    } else if (zone.startsWith('+') || zone.startsWith('-')) {
        // Collecting only the digits drops the apostrophes: +05'30' yields 0530 and becomes
        // +05:30, while +05 alone becomes +05:00. With fewer than two digits no zone is written
        // and the date stands without one.
        QByteArray digits;
        for (char c : zone.mid(1))
            if (std::isdigit(static_cast<unsigned char>(c)))
                digits += c;
        if (digits.size() >= 2)
            out += zone.left(1) + digits.left(2) + ':' + (digits.size() >= 4 ? digits.mid(2, 2) : QByteArray("00"));
    }
    return out;
}

// The identification packet of PDF/A-2b, with the information dictionary's entries as their
// XMP equivalents (a PDF/A reader requires both to agree).
QByteArray BuildPdfAPacket(const DocInfo& info, const QByteArray& created, const QByteArray& modified) {
    QByteArray p;
    // Ends every line of the packet with a line feed and indents it by the given number of spaces.
    auto line = [&p](int indent, const QByteArray& text) { p += QByteArray(indent, ' ') + text + '\n'; };
    // XMP defines title and description as language alternatives, so their text is wrapped in an
    // rdf:Alt with a single x-default entry. The author goes into an rdf:Seq further down, since
    // dc:creator is an ordered list.
    auto alt = [&line](const char* element, const QString& text) {
        line(3, QByteArray("<") + element + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(text) +
                    "</rdf:li></rdf:Alt></" + element + ">");
    };
    // The three escaped bytes are the UTF-8 byte order mark, which tells a program scanning for
    // packets how the text is encoded. They agree with XmlText, which returns UTF-8.
    line(0, "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
    line(0, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
    line(1, "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">");
    line(2, "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">");
    line(3, "<pdfaid:part>2</pdfaid:part>");
    line(3, "<pdfaid:conformance>B</pdfaid:conformance>");
    line(2, "</rdf:Description>");
    line(2, "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
    line(3, "<dc:format>application/pdf</dc:format>");
    // Empty entries are left out altogether instead of being written as empty elements; the same
    // goes for the other optional entries below.
    if (!info.title.isEmpty())
        alt("dc:title", info.title);
    if (!info.subject.isEmpty())
        alt("dc:description", info.subject);
    if (!info.author.isEmpty())
        line(3, "<dc:creator><rdf:Seq><rdf:li>" + XmlText(info.author) + "</rdf:li></rdf:Seq></dc:creator>");
    line(2, "</rdf:Description>");
    line(2, "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">");
    if (!info.producer.isEmpty())
        line(3, "<pdf:Producer>" + XmlText(info.producer) + "</pdf:Producer>");
    if (!info.keywords.isEmpty())
        line(3, "<pdf:Keywords>" + XmlText(info.keywords) + "</pdf:Keywords>");
    line(2, "</rdf:Description>");
    line(2, "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">");
    line(3, "<xmp:CreatorTool>" + (info.creator.isEmpty() ? QByteArray("Quennet Pro") : XmlText(info.creator)) +
                "</xmp:CreatorTool>");
    // An empty value means there was no usable creation date, and AddMetadata then removes the
    // dictionary's entry too, so neither place states one.
    if (!created.isEmpty())
        line(3, "<xmp:CreateDate>" + created + "</xmp:CreateDate>");
    // The same value serves both dates, because the document's modification date and the packet
    // are written in the same call.
    line(3, "<xmp:ModifyDate>" + modified + "</xmp:ModifyDate>");
    line(3, "<xmp:MetadataDate>" + modified + "</xmp:MetadataDate>");
    line(2, "</rdf:Description>");
    line(1, "</rdf:RDF>");
    line(0, "</x:xmpmeta>");
    // Twenty lines of 100 spaces and a line feed add 2020 bytes of padding. Together with the "w"
    // in the closing line, which marks the packet as writable, this lets a tool edit it in place
    // without moving the rest of the file.
    for (int i = 0; i < 20; ++i)
        line(0, QByteArray(100, ' '));
    line(0, "<?xpacket end=\"w\"?>");
    return p;
}

}  // namespace

// Without a document or an information dictionary the fields keep their defaults, so the caller
// cannot tell these cases from a document whose entries are empty.
DocInfo DocumentModel::GetDocInfo() const {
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

QString DocumentModel::GetTitle() const {
    CPDF_Dictionary* dict = document_ ? document_->GetInfo() : nullptr;
    return dict ? dict->GetUnicodeTextBy("Title").ToQString() : QString();
}

// The leading colons pick the free function; inside this class the plain name would find this
// method, which takes no argument.
CPDF_Dictionary* DocumentModel::GetOpenActionDict() const {
    return document_ ? ::GetOpenActionDict(document_) : nullptr;
}

CPDF_Object* DocumentModel::GetOpenDestination() const {
    return document_ ? ::GetOpenAction(document_) : nullptr;
}

// Only a PDF name counts. A text string with the same letters, or no entry at all, gives false.
bool DocumentModel::IsFullScreenMode() const {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    CPDF_Object* mode = root ? root->GetElement("PageMode") : nullptr;
    return mode && mode->IsName() && mode->GetString() == "FullScreen";
}

// Here -1 stands for "no document"; other results come from CPDF_ViewerPreferences unchanged.
int DocumentModel::GetPageMode() const {
    return document_ ? CPDF_ViewerPreferences::GetPageMode(document_) : -1;
}

// The result is 0 when the layout is absent, not a name or not in the table, and otherwise the
// position in the table counted from 1.
int DocumentModel::GetPageLayout() const {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    CPDF_Object* layout = root ? root->GetDirectObjectBy("PageLayout") : nullptr;
    if (!layout || !layout->IsName())
        return 0;
    // The order of the names defines the returned codes: TwoColumnLeft stands at index 3 and gives
    // 4. Reordering changes the meaning for callers, and a new name also needs a higher loop
    // bound.
    static const char* const kNames[] = {"SinglePage",  "OneColumn",    "TwoPageLeft",
                                         "TwoColumnLeft", "TwoPageRight", "TwoColumnRight"};
    for (int i = 0; i < 6; ++i)
        if (layout->GetString() == kNames[i])
            return i + 1;
    return 0;
}

// A missing dictionary, a missing key and a value of another type all count as false, so a number
// 1 does not switch a preference on.
bool DocumentModel::ViewerPreference(const char* key) const {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    CPDF_Dictionary* prefs = root ? root->GetDictBy("ViewerPreferences") : nullptr;
    CPDF_Object* value = prefs ? prefs->GetElement(key) : nullptr;
    return value && value->IsBoolean() && value->AsBoolean()->GetValue();
}

bool DocumentModel::IsHideMenubar() const {
    return ViewerPreference("HideMenubar");
}

bool DocumentModel::IsHideToolbar() const {
    return ViewerPreference("HideToolbar");
}

bool DocumentModel::IsDisplayDocTitle() const {
    return ViewerPreference("DisplayDocTitle");
}

// The information dictionary is brought up to date before the packet is built from it, and the
// root gets its new entry only once the stream belongs to the document. Keeping this order is what
// makes the dates in both places match.
void DocumentModel::AddMetadata() {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    if (!root)
        return;
    // This removes the root's entry for any earlier packet, so the document refers to no outdated
    // one while the new one is being built.
    root->RemoveAt("Metadata");
    // The modification date goes into the information dictionary and the packet alike.
    const QDateTime now = QDateTime::currentDateTime();
    // The offset is in seconds and can be negative. The sign is written separately and the parts
    // come from the absolute value: 19800 gives +05'30' and -12600 gives -03'30'. Without the
    // padding a single digit would break the two-digit fields.
    const int offset = now.offsetFromUtc();
    const QByteArray zone = QByteArray(offset < 0 ? "-" : "+") +
                            QByteArray::number(std::abs(offset) / 3600).rightJustified(2, '0') + "'" +
                            QByteArray::number(std::abs(offset) % 3600 / 60).rightJustified(2, '0') + "'";
    // XmpDate later converts this same string, so dictionary and packet share one reading of the
    // clock.
    const QByteArray pdfNow = "D:" + now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + zone;
    QByteArray created;
    // If the document has no information dictionary, none is created: the packet then carries the
    // modification date alone and no creation date.
    if (CPDF_Dictionary* info = document_->GetInfo()) {
        info->SetAtString("ModDate", CFX_ByteString(pdfNow.constData()));
        created = XmpDate(QByteArray(info->GetStringBy("CreationDate").c_str()));
        // A creation date that is no date cannot be given in the packet: it goes.
        if (created.isEmpty())
            info->RemoveAt("CreationDate");
    }
    const QByteArray packet = BuildPdfAPacket(GetDocInfo(), created, XmpDate(pdfNow));
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "Metadata");
    dict->SetAtName("Subtype", "XML");
    // The length counts bytes of the UTF-8 packet, not characters.
    dict->SetAtInteger("Length", packet.size());
    auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(packet.constData()),
                                                static_cast<size_t>(packet.size()), std::move(dict));
    // PDF requires a stream to be an indirect object, so the document takes it over and the root
    // refers to it by number.
    const FX_DWORD objNum = document_->AddIndirectObject(std::move(stream));
    root->SetAtReference("Metadata", document_, objNum);
    // Sent last, so that listeners reading the properties find the dictionary and the packet
    // complete.
    emit changed(PropertiesChanged, {});
}
