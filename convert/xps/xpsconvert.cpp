/*
 * Converts an XPS package to PDF. A parser opens the package and takes its page list and metadata,
 * then draws the pages one after another through a device into a PDF painter, and finally resolves
 * the outline against link target names collected from the first document. The free functions at
 * the end run one parser and one painter per conversion and turn each way of failing into a result
 * code. Opening must succeed before converting, because converting works on the page list and
 * package that opening leaves in the parser.
 */
#include "convert/xps/xpsconvert.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>

#include "convert/xps/xpsdevice.h"
#include "convert/xps/xpspackage.h"
#include "convert/xps/xpspagereader.h"
#include "convert/xps/xpsvalues.h"
#include "convert/xps/xpsxml.h"

namespace {

// The relationship type differs between Microsoft XPS and OpenXPS packages; ReadDocumentStructure
// accepts either.
const char kDocumentStructure[] = "http://schemas.microsoft.com/xps/2005/06/documentstructure";
const char kOpenXpsDocumentStructure[] = "http://schemas.openxps.org/oxps/v1.0/documentstructure";
const char kCoreProperties[] =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

// Largest outline read from a package.
constexpr int kMaxOutlineItems = 100000;

}  // namespace

// The device is created first because Open hands its raw pointer to both the package and the page
// reader. It is also the first member declared, so it is destroyed after them.
xpsParser::xpsParser(QObject* parent) : QObject(parent), device(new XpsDevice) {}

xpsParser::~xpsParser() {
    // The document record holds the fonts; it goes before the package it was read from.
    document.reset();
    // The reader was built on the package's raw pointer, so it must go before the package does.
    pageReader.reset();
    package.reset();
}

// True means the package was readable, not that it has pages: an empty page list still succeeds,
// and the caller has to check PageCount().
bool xpsParser::Open(const QString& path) {
    package.reset(new XpsPackage(device.get(), path));
    pageReader.reset(new XpsPageReader(device.get(), package.get()));
    if (!package->IsReadable())
        return false;
    document.reset(new XpsDocument);
    package->ReadPageList(document.get());
    pageCount = int(document->pages.size());
    ReadCoreProperties();
    return true;
}

void xpsParser::Convert(XpsPdfPainter* p) {
    painter = p;
    device->SetPainter(p);
    badPages.clear();
    for (currentPage = 0; currentPage < pageCount; ++currentPage) {
        QString reason;
        XpsPageEntry* entry = package->LoadPage(document.get(), currentPage, &reason);
        if (!entry) {
            // Pages are reported from 1, so index 0 becomes page 1. Skipping ahead of NewPage
            // keeps a failed page from leaving a blank one. NewPage still gets the package index:
            // if the second of three pages fails, it is called with 0 and 2.
            badPages.push_back({currentPage + 1, reason});
            continue;
        }
        pageWidth = entry->width;
        pageHeight = entry->height;
        painter->NewPage(pageWidth, pageHeight, currentPage);
        device->BeginPage();
        pageReader->RenderPage(document.get(), entry);
        package->FreePage(entry);
    }
    // This fills the outline, so it has to run before WriteOutline.
    ReadDocumentStructure();
    painter->WriteOutline(outline);
}

// Maps each link target name in the first document to the number of the page that declares it. A
// name under the third PageContent gets 3; a name that occurs again takes the later page.
void xpsParser::ReadLinkTargets() {
    if (document->documents.empty())
        return;
    std::unique_ptr<XpsPart> part = package->ReadPart(document->documents.front());
    if (!part)
        return;
    XmlElement* root = XmlParse(part->data.constData(), part->size());
    if (!root)
        return;
    int count = 0;
    for (XmlElement* c = root->firstChild; c; c = c->nextSibling) {
        if (strcmp(c->name, "PageContent") != 0)
            continue;
        // Counted before looking for targets, so that pages without any still advance the number.
        ++count;
        if (c->firstChild && !strcmp(c->firstChild->name, "PageContent.LinkTargets")) {
            for (XmlElement* t = c->firstChild->firstChild; t; t = t->nextSibling) {
                const char* name = XmlAttributeValue(t, "Name");
                if (!strcmp(t->name, "LinkTarget") && name)
                    linkTargets.insert(QString::fromUtf8(name), count);
            }
        }
    }
    XmlFree(root);
}

void xpsParser::ReadDocumentStructure() {
    // Must come first: ReadOutline looks its entries up in the names gathered here.
    ReadLinkTargets();
    if (!document || document->documents.empty())
        return;
    const QByteArray first = document->documents.front();
    const int slash = first.lastIndexOf('/');
    // Builds the path of the document's relationships part: "/Documents/1/FixedDocument.fdoc"
    // gives the folder "Documents/1/" and then "Documents/1/_rels/FixedDocument.fdoc.rels".
    // Without a slash the folder is empty and the whole name is kept.
    QByteArray folder = first.left(slash + 1);
    if (folder.startsWith('/'))
        folder.remove(0, 1);
    const QByteArray rels = folder + "_rels/" + first.mid(slash + 1) + ".rels";
    std::unique_ptr<XpsPart> part = package->ReadPart(rels);
    if (!part)
        return;
    XmlElement* root = XmlParse(part->data.constData(), part->size());
    if (!root)
        return;
    QByteArray target;
    if (!strcmp(root->name, "Relationships")) {
        for (XmlElement* c = root->firstChild; c; c = c->nextSibling) {
            const char* type = XmlAttributeValue(c, "Type");
            const char* t = XmlAttributeValue(c, "Target");
            if (type && (!strcmp(type, kDocumentStructure) || !strcmp(type, kOpenXpsDocumentStructure))) {
                // The assignment copies the text, so target stays usable once XmlFree has released
                // the tree.
                if (t)
                    target = t;
                break;
            }
        }
    }
    XmlFree(root);
    if (target.isEmpty())
        return;
    // The target is tried as written, then below "Documents/1/", which covers targets given
    // relative to that folder.
    std::unique_ptr<XpsPart> structure = package->ReadPart(target);
    if (!structure)
        structure = package->ReadPart("Documents/1/" + target);
    if (!structure)
        return;
    XmlElement* sroot = XmlParse(structure->data.constData(), structure->size());
    if (!sroot)
        return;
    ReadOutline(sroot);
    XmlFree(sroot);
}

// Descends through first children to the outline element, then on to the first OutlineEntry, and
// from there moves along its siblings. The walk never climbs back up, so nesting comes from each
// entry's level and not from the tree.
void xpsParser::ReadOutline(XmlElement* root) {
    XmlElement* e = root->firstChild;
    while (e && strcmp(e->name, "DocumentStructure.Outline") != 0)
        e = e->firstChild;
    while (e && int(outline.size()) < kMaxOutlineItems) {
        if (!strcmp(e->name, "OutlineEntry")) {
            OutlineItem item;
            const char* description = XmlAttributeValue(e, "Description");
            item.title = description ? QString::fromUtf8(description) : QString();
            const char* level = XmlAttributeValue(e, "OutlineLevel");
            // Levels are stored from 0: "1" becomes 0, and a missing attribute gives -1.
            item.level = (level ? ReadWholeNumber(level) : 0) - 1;
            const char* target = XmlAttributeValue(e, "OutlineTarget");
            QByteArray name = target ? QByteArray(target) : QByteArray();
            // Only the part after '#' is the name: "../FixedDocument.fdoc#Chapter2" is looked up
            // as "Chapter2". Without '#' the whole target is the key.
            const int hash = name.indexOf('#');
            if (hash >= 0)
                name = name.mid(hash + 1);
            const QString key = QString::fromUtf8(name);
            // Real pages count from 1, so 0 marks a name that no page declares. The unknown name
            // also stays in linkTargets.
            if (!linkTargets.contains(key))
                linkTargets.insert(key, 0);
            item.page = linkTargets.value(key);
            outline.push_back(item);
            e = e->nextSibling;
        } else {
            e = e->firstChild;
        }
    }
}

void xpsParser::ReadCoreProperties() {
    std::unique_ptr<XpsPart> part = package->ReadPart("/_rels/.rels");
    if (!part)
        return;
    XmlElement* root = XmlParse(part->data.constData(), part->size());
    if (!root)
        return;
    if (!strcmp(root->name, "Relationships")) {
        for (XmlElement* c = root->firstChild; c; c = c->nextSibling) {
            const char* type = XmlAttributeValue(c, "Type");
            const char* target = XmlAttributeValue(c, "Target");
            if (!type || strcmp(type, kCoreProperties) != 0 || !target)
                continue;
            const QByteArray bytes = package->ReadPartBytes(target);
            if (bytes.isEmpty())
                break;
            // Each slot is an index into info.strings, so these numbers must stay in step with
            // that array's order.
            static const struct {
                const char* open;
                const char* close;
                int slot;
            } properties[] = {
                {"<dc:title>", "</dc:title>", 2},       {"<dc:subject>", "</dc:subject>", 4},
                {"<dc:description>", "</dc:description>", 1}, {"<dc:creator>", "</dc:creator>", 3},
                {"<keywords>", "</keywords>", 5},        {"<category>", "</category>", 0},
            };
            for (const auto& p : properties) {
                const int open = bytes.indexOf(p.open);
                const int close = bytes.indexOf(p.close);
                // indexOf returns -1 for a missing tag; that property then keeps the value it had.
                if (open > 0 && close > 0) {
                    const int start = open + int(strlen(p.open));
                    // Keeps the length from going negative, which mid() could take as "up to the
                    // end". With "<dc:title>" at 40 the text starts at 50, and a closing tag at 55
                    // yields five bytes; equal positions yield an empty string.
                    if (close >= start)
                        info.strings[p.slot] = QString::fromUtf8(bytes.mid(start, close - start));
                }
            }
        }
    }
    XmlFree(root);
}

int ConvertXpsToPdf(const QString& xpsPath, const QString& pdfPath) {
    return ConvertXpsToPdfNamingBadPages(xpsPath, pdfPath, true, nullptr);
}

int ConvertXpsToPdfNamingBadPages(const QString& xpsPath,
                                  const QString& pdfPath,
                                  bool skipBadPages,
                                  std::vector<XpsBadPage>* badPages) {
    // Cleared up front, so a failure before Convert leaves the caller an empty list and not one
    // from an earlier run.
    if (badPages)
        badPages->clear();
    std::unique_ptr<xpsParser> parser(new xpsParser);
    if (!parser->Open(xpsPath))
        return kXpsUnreadable;
    // Checked before Begin, so no output is started for a package that lists no pages.
    if (parser->PageCount() < 1)
        return kXpsNoPages;
    XpsPdfPainter painter;
    painter.SetInfo(parser->Info());
    if (!painter.Begin(pdfPath, parser->PageCount()))
        return kXpsNotWritten;
    parser->Convert(&painter);
    // Copied before the checks below, so the caller learns which pages failed even when the
    // conversion is given up.
    if (badPages)
        *badPages = parser->BadPages();
    // Pages were listed but none could be loaded: there is nothing to open.
    if (painter.Writer()->PagesStarted() == 0)
        return kXpsNoPages;
    // Without leave to skip them, pages that cannot be read keep the file from being written.
    if (!skipBadPages && !parser->BadPages().empty())
        return kXpsBadPages;
    // Only this path calls End; the earlier returns leave the PDF unfinished.
    const bool written = painter.End();
    parser.reset();
    return written ? kXpsConverted : kXpsNotWritten;
}

QString XpsConvertMessage(int result) {
    switch (result) {
    case kXpsConverted:
        return QString();
    case kXpsUnreadable:
        return QCoreApplication::translate("XpsConvert", "The XPS package cannot be opened or read.");
    case kXpsNotWritten:
        return QCoreApplication::translate("XpsConvert", "The PDF file could not be written.");
    case kXpsNoPages:
        return QCoreApplication::translate("XpsConvert", "The XPS package has no pages.");
    case kXpsBadPages:
        return QCoreApplication::translate("XpsConvert", "Some pages of the XPS package cannot be read.");
    // The parameter is a plain int, so values outside the enum can arrive and get this general
    // text.
    default:
        return QCoreApplication::translate("XpsConvert", "There was an error opening the document !");
    }
}
