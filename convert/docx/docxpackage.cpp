/*
 * Builds the XML of a word-processor document in memory and writes it with its pictures into one
 * zip file. DocxPackage owns the document, the output file and the zip writer, and also keeps the
 * DocxParagraph and DocxRun objects that callers fill through plain pointers. These objects hold
 * handles into one shared DOM tree, so an element that is already attached can still be changed.
 * The order of calls is the constructor, InitDocument, then paragraphs and pictures, then Finish
 * and Save. Picture bytes enter the zip as soon as they are added, while the XML parts are
 * serialised only in Save. The first error is kept in `failed` and `reason`, and Save then returns
 * false.
 */
#include "convert/docx/docxpackage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QtGui/private/qzipwriter_p.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "convert/tables/exportdocument.h"
#include "libs/xmltext/xmltext.h"

namespace {

// Common beginnings of the namespace, relationship and content type names below. Readers compare
// these names character by character, so a change here alters each name built from them.
const QString kOoxml = QStringLiteral("http://schemas.openxmlformats.org");
const QString kOffice = QStringLiteral("http://schemas.microsoft.com");
const QString kStrict = QStringLiteral("http://purl.oclc.org");
const QString kPackageTypes = QStringLiteral("application/vnd.openxmlformats-package.");
const QString kDocumentTypes = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");

QDomDocument NewPart() {
    QDomDocument d;
    d.appendChild(d.createProcessingInstruction(QStringLiteral("xml"),
                                                QStringLiteral("version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"")));
    return d;
}

// Works although `parent` is passed by value, because a QDomElement is a handle to a shared node.
// The new element is attached at once and the caller fills it in afterwards, so the order of Child
// calls is the order of the elements in the output.
QDomElement Child(QDomDocument* d, QDomElement parent, const QString& name) {
    QDomElement e = d->createElement(name);
    parent.appendChild(e);
    return e;
}

// Covers the common form in which an element carries its whole meaning in one w:val attribute.
QDomElement Valued(QDomDocument* d, QDomElement parent, const QString& name, const QString& value) {
    QDomElement e = Child(d, parent, name);
    e.setAttribute(QStringLiteral("w:val"), value);
    return e;
}

// Gives the place of a paragraph property inside w:pPr, from 0 for w:framePr to 5 for w:sectPr. A
// name not in the list gives -1 and would be sorted ahead of the listed ones, so a new kind of
// property has to be added here at its place in the schema's sequence.
int PropertyRank(const QString& name) {
    static const QStringList order{QStringLiteral("w:framePr"), QStringLiteral("w:spacing"),
                                   QStringLiteral("w:ind"),     QStringLiteral("w:jc"),
                                   QStringLiteral("w:rPr"),     QStringLiteral("w:sectPr")};
    return int(order.indexOf(name));
}

}  // namespace

// ---- runs ------------------------------------------------------------------------------------------------

DocxRun::DocxRun(QDomDocument* d, const QDomElement& p) : document(d), paragraph(p) {
    // The run joins its paragraph at once, but the properties element stays outside the tree until
    // AddText puts it in. A run that holds only a drawing therefore has no w:rPr.
    run = d->createElement(QStringLiteral("w:r"));
    properties = d->createElement(QStringLiteral("w:rPr"));
    paragraph.appendChild(run);
}

void DocxRun::AddText(const QString& text) {
    QDomElement t = Child(document, run, QStringLiteral("w:t"));
    // Without this attribute a reader may drop spaces at the start or end of the text, and words
    // split over two runs would join.
    t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    t.appendChild(document->createTextNode(XmlSafeText(text)));
    // Run properties have to come before the content they format. The member still refers to the
    // same node afterwards, so SetFormat takes effect whether it is called before or after the
    // text is added.
    run.insertBefore(properties, t);
}

void DocxRun::SetFormat(const QString& font,
                        bool italic,
                        bool bold,
                        bool strike,
                        const QColor& colour,
                        double size,
                        int scale) {
    // Starts from an empty w:rPr, so a second call replaces the earlier format instead of adding
    // duplicate elements.
    while (!properties.firstChild().isNull())
        properties.removeChild(properties.firstChild());
    QDomElement fonts = Child(document, properties, QStringLiteral("w:rFonts"));
    const QString name = XmlSafeText(font);
    fonts.setAttribute(QStringLiteral("w:ascii"), name);
    fonts.setAttribute(QStringLiteral("w:hAnsi"), name);
    fonts.setAttribute(QStringLiteral("w:cs"), name);
    // The elements from here to w:sz follow the sequence the schema sets for run properties: bold,
    // italic, strike, colour, width, size. Keep that order when adding another one.
    if (bold)
        Child(document, properties, QStringLiteral("w:b"));
    if (italic)
        Child(document, properties, QStringLiteral("w:i"));
    if (strike)
        Child(document, properties, QStringLiteral("w:strike"));
    // An invalid colour becomes black, and any transparency is dropped, since only red, green and
    // blue are written. Each takes two hex digits padded with zero: 255, 128, 0 gives ff8000.
    const QColor rgb = colour.isValid() ? colour.toRgb() : QColor(Qt::black);
    Valued(document, properties, QStringLiteral("w:color"),
           QStringLiteral("%1%2%3")
               .arg(rgb.red(), 2, 16, QLatin1Char('0'))
               .arg(rgb.green(), 2, 16, QLatin1Char('0'))
               .arg(rgb.blue(), 2, 16, QLatin1Char('0')));
    // 100 is the normal width and is left out. Other values are held between 1 and 600, so 0 is
    // written as 1 and 700 as 600.
    if (scale != 100)
        Valued(document, properties, QStringLiteral("w:w"), QString::number(std::clamp(scale, 1, 600)));
    // Half-points; a size between two of them goes to the nearer.
    const double halfPoints = std::isfinite(size) ? std::round(size * 2.0) : 22.0;
    // A size of 10.3 points doubles to 20.6 and is written as 21, which is 10.5 points. A size
    // that is NaN or infinite is written as 22, which is 11 points.
    Valued(document, properties, QStringLiteral("w:sz"), QString::number(qint64(halfPoints)));
}

// Writes the picture's frame and, inside it, the graphic that refers to the image by
// `relationshipId`. The caller must register that same id in the document's relationships, or the
// reference leads nowhere. The prefixes wp and r are bound on the root by InitDocument, while a
// and pic are bound here on their own elements.
void DocxRun::AddDrawing(int imageNumber,
                         int drawingId,
                         const QString& relationshipId,
                         qint64 cx,
                         qint64 cy,
                         qint64 offsetX,
                         qint64 offsetY,
                         bool isInline,
                         bool behind) {
    QDomDocument* d = document;
    QDomElement drawing = Child(d, run, QStringLiteral("w:drawing"));
    QDomElement frame = Child(d, drawing, isInline ? QStringLiteral("wp:inline") : QStringLiteral("wp:anchor"));
    for (const char* a : {"distT", "distB", "distL", "distR"})
        frame.setAttribute(QString::fromLatin1(a), QStringLiteral("0"));
    const QString name = QStringLiteral("Picture%1").arg(imageNumber);
    // The size is written twice, once for the frame and once for the picture's shape. Sharing one
    // lambda keeps the two equal.
    auto extent = [&](QDomElement parent, const QString& tag) {
        QDomElement e = Child(d, parent, tag);
        e.setAttribute(QStringLiteral("cx"), QString::number(cx));
        e.setAttribute(QStringLiteral("cy"), QString::number(cy));
    };
    // An anchor's children have a fixed sequence: positions, extent, effect extent, wrapping, then
    // the properties and the graphic. This is why the code for anchored drawings is split in two
    // around the extent, which inline drawings need as well.
    if (!isInline) {
        frame.setAttribute(QStringLiteral("simplePos"), QStringLiteral("0"));
        // Each anchored drawing gets the same value, so this attribute sets no stacking order
        // among them.
        frame.setAttribute(QStringLiteral("relativeHeight"), QStringLiteral("251658240"));
        frame.setAttribute(QStringLiteral("behindDoc"), behind ? QStringLiteral("1") : QStringLiteral("0"));
        frame.setAttribute(QStringLiteral("locked"), QStringLiteral("0"));
        frame.setAttribute(QStringLiteral("layoutInCell"), QStringLiteral("1"));
        frame.setAttribute(QStringLiteral("allowOverlap"), QStringLiteral("1"));
        // The schema requires this element in an anchor even though the simplePos attribute of 0
        // tells readers to ignore it and use positionH and positionV.
        QDomElement simple = Child(d, frame, QStringLiteral("wp:simplePos"));
        simple.setAttribute(QStringLiteral("x"), QStringLiteral("0"));
        simple.setAttribute(QStringLiteral("y"), QStringLiteral("0"));
        QDomElement h = Child(d, frame, QStringLiteral("wp:positionH"));
        h.setAttribute(QStringLiteral("relativeFrom"), QStringLiteral("page"));
        Child(d, h, QStringLiteral("wp:posOffset")).appendChild(d->createTextNode(QString::number(offsetX)));
        QDomElement v = Child(d, frame, QStringLiteral("wp:positionV"));
        v.setAttribute(QStringLiteral("relativeFrom"),
                       behind ? QStringLiteral("page") : QStringLiteral("paragraph"));
        Child(d, v, QStringLiteral("wp:posOffset")).appendChild(d->createTextNode(QString::number(offsetY)));
    }
    extent(frame, QStringLiteral("wp:extent"));
    if (!isInline) {
        QDomElement effect = Child(d, frame, QStringLiteral("wp:effectExtent"));
        for (const char* a : {"l", "t", "r", "b"})
            effect.setAttribute(QString::fromLatin1(a), QStringLiteral("0"));
        Child(d, frame, behind ? QStringLiteral("wp:wrapNone") : QStringLiteral("wp:wrapTopAndBottom"));
    }
    QDomElement docPr = Child(d, frame, QStringLiteral("wp:docPr"));
    // One drawing uses two ids, `drawingId` here and the next number for the picture inside. A
    // caller has to advance by two between drawings: the first takes 0 and 1, the second 2 and 3.
    docPr.setAttribute(QStringLiteral("id"), QString::number(drawingId));
    docPr.setAttribute(QStringLiteral("name"), name);
    QDomElement graphic = Child(d, frame, QStringLiteral("a:graphic"));
    graphic.setAttribute(QStringLiteral("xmlns:a"), kStrict + QStringLiteral("/ooxml/drawingml/main"));
    QDomElement data = Child(d, graphic, QStringLiteral("a:graphicData"));
    const QString picture = kStrict + QStringLiteral("/ooxml/drawingml/picture");
    data.setAttribute(QStringLiteral("uri"), picture);
    QDomElement pic = Child(d, data, QStringLiteral("pic:pic"));
    pic.setAttribute(QStringLiteral("xmlns:pic"), picture);
    QDomElement nv = Child(d, pic, QStringLiteral("pic:nvPicPr"));
    QDomElement cNvPr = Child(d, nv, QStringLiteral("pic:cNvPr"));
    cNvPr.setAttribute(QStringLiteral("id"), QString::number(drawingId + 1));
    cNvPr.setAttribute(QStringLiteral("name"), name);
    Child(d, nv, QStringLiteral("pic:cNvPicPr"));
    QDomElement fill = Child(d, pic, QStringLiteral("pic:blipFill"));
    Child(d, fill, QStringLiteral("a:blip")).setAttribute(QStringLiteral("r:embed"), relationshipId);
    // The image is stretched to fill the whole box, so a `cx` and `cy` in another proportion than
    // the image's pixels distort it.
    Child(d, Child(d, fill, QStringLiteral("a:stretch")), QStringLiteral("a:fillRect"));
    QDomElement sp = Child(d, pic, QStringLiteral("pic:spPr"));
    QDomElement xfrm = Child(d, sp, QStringLiteral("a:xfrm"));
    // The shape starts at the frame's own corner; where the picture stands on the page is decided
    // by the frame alone.
    QDomElement off = Child(d, xfrm, QStringLiteral("a:off"));
    off.setAttribute(QStringLiteral("x"), QStringLiteral("0"));
    off.setAttribute(QStringLiteral("y"), QStringLiteral("0"));
    extent(xfrm, QStringLiteral("a:ext"));
    QDomElement geometry = Child(d, sp, QStringLiteral("a:prstGeom"));
    geometry.setAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    Child(d, geometry, QStringLiteral("a:avLst"));
}

// ---- paragraphs ------------------------------------------------------------------------------------------

DocxParagraph::DocxParagraph(QDomDocument* d, std::vector<std::unique_ptr<DocxRun>>* list)
    : document(d), runs(list) {
    // The paragraph belongs to no parent yet; DocxPackage::AddParagraph appends it to the body.
    paragraph = d->createElement(QStringLiteral("w:p"));
    // Attached before any run can be, because w:pPr has to be the paragraph's first child. It
    // stays in the output, empty, when no property is set.
    properties = Child(d, paragraph, QStringLiteral("w:pPr"));
}

// The run object goes into the list shared by all paragraphs of the package. The list holds unique
// pointers, so the returned pointer stays valid when the list grows, and the caller must not
// delete it.
DocxRun* DocxParagraph::AddRun(const QString& text) {
    runs->push_back(std::make_unique<DocxRun>(document, paragraph));
    DocxRun* run = runs->back().get();
    // An empty text leaves a run without w:t, which is what AddImage asks for before it adds a
    // drawing.
    if (!text.isEmpty())
        run->AddText(text);
    return run;
}

// Walks the present properties, which are already in rank order, and stops at the first with the
// same name or a higher rank. With w:ind (2) present, a new w:spacing (1) goes in front of it, and
// a w:jc (3) after that finds nothing higher and is appended. The setters can thus be called in
// any order, and the last call for a property wins.
void DocxParagraph::PutProperty(const QDomElement& child) {
    const int rank = PropertyRank(child.tagName());
    for (QDomElement e = properties.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == child.tagName()) {
            properties.replaceChild(child, e);
            return;
        }
        if (PropertyRank(e.tagName()) > rank) {
            properties.insertBefore(child, e);
            return;
        }
    }
    properties.appendChild(child);
}

void DocxParagraph::SetAlignment(const QString& value) {
    QDomElement jc = document->createElement(QStringLiteral("w:jc"));
    jc.setAttribute(QStringLiteral("w:val"), value);
    PutProperty(jc);
}

// Takes whole points and writes half-points, so 12 becomes 24. Run properties inside w:pPr format
// the paragraph mark and not the text of the runs; this is what gives a paragraph without text its
// height. Text gets its size from DocxRun::SetFormat.
void DocxParagraph::SetFontSize(int size) {
    QDomElement rPr = document->createElement(QStringLiteral("w:rPr"));
    Valued(document, rPr, QStringLiteral("w:sz"), QString::number(size * 2));
    PutProperty(rPr);
}

// Mind the order of the arguments: the first-line indent comes before the left one, and it is
// counted from the left indent, not from the margin.
void DocxParagraph::SetIndent(int firstLine, int left) {
    QDomElement ind = document->createElement(QStringLiteral("w:ind"));
    ind.setAttribute(QStringLiteral("w:left"), QString::number(left));
    ind.setAttribute(QStringLiteral("w:firstLine"), QString::number(firstLine));
    PutProperty(ind);
}

void DocxParagraph::SetSpacing(int before, int after, int line, bool exact) {
    QDomElement spacing = document->createElement(QStringLiteral("w:spacing"));
    spacing.setAttribute(QStringLiteral("w:before"), QString::number(before));
    spacing.setAttribute(QStringLiteral("w:after"), QString::number(after));
    spacing.setAttribute(QStringLiteral("w:line"), QString::number(line));
    // The rule decides what `line` means: 360 is one and a half lines under auto, but a fixed 18
    // points under exact.
    spacing.setAttribute(QStringLiteral("w:lineRule"), exact ? QStringLiteral("exact") : QStringLiteral("auto"));
    PutProperty(spacing);
}

void DocxParagraph::SetFrame(int x, int y, int width) {
    QDomElement frame = document->createElement(QStringLiteral("w:framePr"));
    frame.setAttribute(QStringLiteral("w:w"), QString::number(width));
    // No height is written, because with this rule the frame takes it from the text.
    frame.setAttribute(QStringLiteral("w:hRule"), QStringLiteral("auto"));
    frame.setAttribute(QStringLiteral("w:wrap"), QStringLiteral("none"));
    frame.setAttribute(QStringLiteral("w:hAnchor"), QStringLiteral("page"));
    frame.setAttribute(QStringLiteral("w:vAnchor"), QStringLiteral("page"));
    frame.setAttribute(QStringLiteral("w:x"), QString::number(x));
    frame.setAttribute(QStringLiteral("w:y"), QString::number(y));
    PutProperty(frame);
}

namespace {

// Builds one w:sectPr with the margins exactly as given. `landscape` only adds the orientation
// mark and does not swap width and height, so the caller has to pass the size of the page as it is
// seen.
QDomElement SectionElement(QDomDocument* d, int top, int right, int bottom, int left, int header, int footer,
                           int gutter, int width, int height, bool landscape) {
    QDomElement s = d->createElement(QStringLiteral("w:sectPr"));
    QDomElement size = Child(d, s, QStringLiteral("w:pgSz"));
    size.setAttribute(QStringLiteral("w:w"), QString::number(width));
    size.setAttribute(QStringLiteral("w:h"), QString::number(height));
    if (landscape)
        size.setAttribute(QStringLiteral("w:orient"), QStringLiteral("landscape"));
    QDomElement margins = Child(d, s, QStringLiteral("w:pgMar"));
    // The two arrays are paired by index; a change to one needs the same change in the other and
    // in the loop's bound.
    const int values[] = {top, right, bottom, left, header, footer, gutter};
    const char* names[] = {"w:top", "w:right", "w:bottom", "w:left", "w:header", "w:footer", "w:gutter"};
    for (int i = 0; i < 7; ++i)
        margins.setAttribute(QString::fromLatin1(names[i]), QString::number(values[i]));
    Child(d, s, QStringLiteral("w:cols")).setAttribute(QStringLiteral("w:space"), QStringLiteral("425"));
    QDomElement grid = Child(d, s, QStringLiteral("w:docGrid"));
    // No grid that lines snap to: the lines keep the page's own pitch.
    grid.setAttribute(QStringLiteral("w:type"), QStringLiteral("default"));
    grid.setAttribute(QStringLiteral("w:linePitch"), QStringLiteral("312"));
    return s;
}

// A page's section; a landscape section turns its margins with the page.
QDomElement PageSection(QDomDocument* d, int top, int right, int bottom, int left, int header, int footer,
                        int gutter, int width, int height, bool landscape) {
    // The margins move round by one side. Top 10, right 20, bottom 30, left 40 become top 20,
    // right 30, bottom 40, left 10. The header, footer and gutter distances are passed on
    // unchanged.
    return landscape ? SectionElement(d, right, bottom, left, top, header, footer, gutter, width, height, true)
                     : SectionElement(d, top, right, bottom, left, header, footer, gutter, width, height, false);
}

}  // namespace

// Section properties in a paragraph end a section with that paragraph, so this belongs on the last
// paragraph of a page group that others follow. The final section has no such paragraph and gets
// its properties from DocxPackage::Finish.
void DocxParagraph::SetSectionProperties(int top, int right, int bottom, int left, int header, int footer,
                                         int gutter, int width, int height, bool landscape) {
    section = PageSection(document, top, right, bottom, left, header, footer, gutter, width, height, landscape);
    PutProperty(section);
}

// ---- content types and relationships ---------------------------------------------------------------------

DocxContentTypes::DocxContentTypes() {
    // Defaults give a type by file extension, and overrides give one to a single part, named by
    // its full path with a leading slash. The main document needs an override because its xml
    // extension alone would make it plain application/xml.
    defaults[QStringLiteral("rels")] = kPackageTypes + QStringLiteral("relationships+xml");
    defaults[QStringLiteral("xml")] = QStringLiteral("application/xml");
    overrides[QStringLiteral("/word/document.xml")] = kDocumentTypes + QStringLiteral("document.main+xml");
}

// Adding an extension again changes nothing, so this can be called for each picture, and the
// entries for rels and xml cannot be overwritten.
void DocxContentTypes::AddDefault(const QString& extension) {
    if (!defaults.contains(extension))
        defaults[extension] = QStringLiteral("image/") + extension;
}

QByteArray DocxContentTypes::ToXml() const {
    QDomDocument d = NewPart();
    QDomElement root = d.createElement(QStringLiteral("Types"));
    root.setAttribute(QStringLiteral("xmlns"), kOoxml + QStringLiteral("/package/2006/content-types"));
    d.appendChild(root);
    // QMap iterates in key order, so the entries come out in the same order whatever order they
    // were added in.
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        QDomElement e = Child(&d, root, QStringLiteral("Default"));
        e.setAttribute(QStringLiteral("Extension"), it.key());
        e.setAttribute(QStringLiteral("ContentType"), it.value());
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        QDomElement e = Child(&d, root, QStringLiteral("Override"));
        e.setAttribute(QStringLiteral("PartName"), it.key());
        e.setAttribute(QStringLiteral("ContentType"), it.value());
    }
    return d.toByteArray(1);
}

// The package's entry point, from which a reader finds the main document. The target is relative
// to the root of the zip.
void DocxRelationships::AddOfficeDocument() {
    Add(QStringLiteral("word/document.xml"), kOoxml + QStringLiteral("/officeDocument/2006/relationships/officeDocument"),
        QStringLiteral("rId%1").arg(1));
}

// This target is relative to the folder of the main document: media/image1.png stands for the zip
// entry word/media/image1.png.
void DocxRelationships::AddImage(const QString& fileName, const QString& id) {
    Add(QStringLiteral("media/") + fileName, kOoxml + QStringLiteral("/officeDocument/2006/relationships/image"), id);
}

// Stores the id as given, without looking for duplicates. NextId derives an id from the list's
// length, rId3 after two entries, and so gives the same answer until the next Add. Take an id and
// add its entry before asking for another.
void DocxRelationships::Add(const QString& target, const QString& type, const QString& id) {
    list.append({target, type, id});
}

// An empty list gives a root element without children, which is what a document without pictures
// gets.
QByteArray DocxRelationships::ToXml() const {
    QDomDocument d = NewPart();
    QDomElement root = d.createElement(QStringLiteral("Relationships"));
    root.setAttribute(QStringLiteral("xmlns"), kOoxml + QStringLiteral("/package/2006/relationships"));
    d.appendChild(root);
    for (const DocxRelationship& r : list) {
        QDomElement e = Child(&d, root, QStringLiteral("Relationship"));
        e.setAttribute(QStringLiteral("Target"), r.target);
        e.setAttribute(QStringLiteral("Type"), r.type);
        e.setAttribute(QStringLiteral("Id"), r.id);
    }
    return d.toByteArray(1);
}

// ---- the package -----------------------------------------------------------------------------------------

DocxPackage::DocxPackage(const QString& p) : path(p) {
    packageRelationships.AddOfficeDocument();
    file = std::make_unique<SafeOutputFile>(path);
    // A file that does not open leaves `zip` null. The document can still be built in memory, and
    // Save then returns false with this reason available from ErrorString.
    if (!file->Open()) {
        failed = true;
        reason = file->ErrorString();
        return;
    }
    // The writer uses the device that `file` owns and must not outlive it. The header declares
    // `file` before `zip`, so on destruction the writer goes first; keep that order.
    zip = std::make_unique<QZipWriter>(file->Device());
    zip->setCompressionPolicy(QZipWriter::AutoCompress);
}

// Defined here and not in the header because the unique pointers need the complete types of
// SafeOutputFile and QZipWriter to delete them, and the header only declares those names.
DocxPackage::~DocxPackage() = default;

// Has to run before the first paragraph is added. Until then `body` is a null handle, and nodes
// appended to a null handle are lost.
void DocxPackage::InitDocument() {
    document = NewPart();
    QDomElement root = document.createElement(QStringLiteral("w:document"));
    // The prefixes are written as plain text in element and attribute names, so nothing binds them
    // but these declarations. The code here relies on w, wp, r and mc.
    const std::vector<std::pair<const char*, QString>> namespaces{
        {"wpc", kOffice + QStringLiteral("/office/word/2010/wordprocessingCanvas")},
        {"cx", kOffice + QStringLiteral("/office/drawing/2014/chartex")},
        {"cx1", kOffice + QStringLiteral("/office/drawing/2015/9/8/chartex")},
        {"cx2", kOffice + QStringLiteral("/office/drawing/2015/10/21/chartex")},
        {"cx3", kOffice + QStringLiteral("/office/drawing/2016/5/9/chartex")},
        {"cx4", kOffice + QStringLiteral("/office/drawing/2016/5/10/chartex")},
        {"cx5", kOffice + QStringLiteral("/office/drawing/2016/5/11/chartex")},
        {"cx6", kOffice + QStringLiteral("/office/drawing/2016/5/12/chartex")},
        {"cx7", kOffice + QStringLiteral("/office/drawing/2016/5/13/chartex")},
        {"cx8", kOffice + QStringLiteral("/office/drawing/2016/5/14/chartex")},
        {"mc", kOoxml + QStringLiteral("/markup-compatibility/2006")},
        {"aink", kOffice + QStringLiteral("/office/drawing/2016/ink")},
        {"am3d", kOffice + QStringLiteral("/office/drawing/2017/model3d")},
        {"o", QStringLiteral("urn:schemas-microsoft-com:office:office")},
        {"oel", kOffice + QStringLiteral("/office/2019/extlst")},
        {"r", kOoxml + QStringLiteral("/officeDocument/2006/relationships")},
        {"m", kOoxml + QStringLiteral("/officeDocument/2006/math")},
        {"v", QStringLiteral("urn:schemas-microsoft-com:vml")},
        {"wp14", kOffice + QStringLiteral("/office/word/2010/wordprocessingDrawing")},
        {"wp", kOoxml + QStringLiteral("/drawingml/2006/wordprocessingDrawing")},
        {"w10", QStringLiteral("urn:schemas-microsoft-com:office:word")},
        {"w", kOoxml + QStringLiteral("/wordprocessingml/2006/main")},
        {"w14", kOffice + QStringLiteral("/office/word/2010/wordml")},
        {"w15", kOffice + QStringLiteral("/office/word/2012/wordml")},
        {"w16cex", kOffice + QStringLiteral("/office/word/2018/wordml/cex")},
        {"w16cid", kOffice + QStringLiteral("/office/word/2016/wordml/cid")},
        {"w16", kOffice + QStringLiteral("/office/word/2018/wordml")},
        {"w16sdtdh", kOffice + QStringLiteral("/office/word/2020/wordml/sdtdatahash")},
        {"w16se", kOffice + QStringLiteral("/office/word/2015/wordml/symex")},
        {"wpg", kOffice + QStringLiteral("/office/word/2010/wordprocessingGroup")},
        {"wpi", kOffice + QStringLiteral("/office/word/2010/wordprocessingInk")},
        {"wne", kOffice + QStringLiteral("/office/word/2006/wordml")},
        {"wps", kOffice + QStringLiteral("/office/word/2010/wordprocessingShape")},
    };
    for (const auto& [prefix, uri] : namespaces)
        root.setAttribute(QStringLiteral("xmlns:") + QString::fromLatin1(prefix), uri);
    // Lists the prefixes a reader may skip if it does not know them. Each one named here must also
    // be declared above, otherwise the attribute is invalid.
    root.setAttribute(QStringLiteral("mc:Ignorable"), QStringLiteral("w14 w15 w16se w16cid w16 w16cex w16sdtdh wp14"));
    document.appendChild(root);
    body = Child(&document, root, QStringLiteral("w:body"));
}

// The package keeps the paragraph, and the returned pointer stays valid as more are added. It also
// becomes the current paragraph.
DocxParagraph* DocxPackage::AddParagraph(const QString& text) {
    paragraphs.push_back(std::make_unique<DocxParagraph>(&document, &runs));
    current = paragraphs.back().get();
    if (!text.isEmpty())
        current->AddRun(text);
    // The body receives a handle to the same node, so runs and properties added to the paragraph
    // later still appear in the document.
    body.appendChild(current->Element());
    return current;
}

// Starts an empty paragraph if none has been added yet, so the result is never null.
DocxParagraph* DocxPackage::CurrentParagraph() {
    return current ? current : AddParagraph();
}

bool DocxPackage::AddPackageFile(const QString& name, const QByteArray& bytes) {
    // After a failure nothing more is written, which also keeps the first error's reason from
    // being replaced.
    if (failed || !zip || zip->status() != QZipWriter::NoError)
        return false;
    zip->addFile(name, bytes);
    // addFile returns nothing, so the writer's status is the only sign of a failed write.
    if (zip->status() != QZipWriter::NoError) {
        failed = true;
        reason = file->Device()->errorString();
    }
    return !failed;
}

bool DocxPackage::AddImage(DocxParagraph* paragraph,
                           const QImage& image,
                           const QSize& size,
                           qint64 offsetX,
                           qint64 offsetY,
                           bool isInline,
                           const QString& format,
                           bool behind) {
    if (!paragraph)
        return false;
    // Encode first: a picture without bytes leaves no drawing, relationship or content type.
    QImage picture = image;
    const int kLargest = 10000;
    // Images over 10000 pixels on a side are scaled down in proportion: 20000 by 5000 becomes
    // 10000 by 2500. The size on the page does not change, as it comes from `size`.
    if (picture.width() > kLargest || picture.height() > kLargest)
        picture = picture.scaled(kLargest, kLargest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A null image or a format Qt cannot write ends here, before any number or id is used up.
        if (picture.isNull() || !picture.save(&buffer, format.toLatin1().constData()) || bytes.isEmpty())
            return false;
    }
    // Converts points to EMU, 914400 to the inch: 36 points are half an inch, or 457200.
    const qint64 cx = qint64(size.width() / 72.0 * 914400), cy = qint64(size.height() / 72.0 * 914400);
    // The id is only computed here and is registered by AddImage below. No other document
    // relationship may be added in between, or two entries would share it.
    const QString id = documentRelationships.NextId();
    const QString fileName = QStringLiteral("image%1.%2").arg(imageNumber).arg(format);
    // A failed write is remembered in `failed` and makes Save return false.
    AddPackageFile(QStringLiteral("word/media/") + fileName, bytes);
    // `behind` overrides `isInline`, because only an anchored drawing can lie behind the text.
    paragraph->AddRun()->AddDrawing(imageNumber, drawingId, id, cx, cy, offsetX, offsetY, isInline && !behind,
                                    behind);
    contentTypes.AddDefault(QStringLiteral("png"));
    documentRelationships.AddImage(fileName, id);
    ++imageNumber;
    // Steps by two since each drawing uses two ids.
    drawingId += 2;
    return true;
}

void DocxPackage::Finish(int top, int right, int bottom, int left, int header, int footer, int gutter, int width,
                         int height, bool landscape) {
    // A w:sectPr directly in the body has to be its last child, so call this once, after the last
    // paragraph.
    finalSection = PageSection(&document, top, right, bottom, left, header, footer, gutter, width, height, landscape);
    body.appendChild(finalSection);
}

bool DocxPackage::Save() {
    const QByteArray types = contentTypes.ToXml();
    const QByteArray main = document.toByteArray(1);
    const QByteArray rels = packageRelationships.ToXml();
    const QByteArray docRels = documentRelationships.ToXml();
    if (failed || !zip)
        return false;
    // The results of these four calls are not checked one by one: the first failure sets `failed`,
    // the later calls then do nothing, and the test below catches it.
    AddPackageFile(QStringLiteral("_rels/.rels"), rels);
    AddPackageFile(QStringLiteral("word/_rels/document.xml.rels"), docRels);
    AddPackageFile(QStringLiteral("[Content_Types].xml"), types);
    AddPackageFile(QStringLiteral("word/document.xml"), main);
    if (failed)
        return false;
    // Closing writes the zip's directory of entries and can itself fail, so the status is tested
    // once more before the file is committed.
    zip->close();
    if (zip->status() != QZipWriter::NoError) {
        failed = true;
        reason = file->Device()->errorString();
        return false;
    }
    // Ends the writer's use of the device before the file is committed. It also means a second
    // Save finds no writer and returns false.
    zip.reset();
    if (!file->Commit()) {
        failed = true;
        reason = file->ErrorString();
        return false;
    }
    return true;
}
