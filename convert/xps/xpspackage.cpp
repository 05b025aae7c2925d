/*
 * Finds the parts of an XPS package inside its zip file and lists its pages. The zip directory is
 * indexed once when XpsZip is constructed; after that Read fetches one entry at a time by name.
 * ReadPageList must run first: it follows the package relationships to the start part, from there
 * to the documents, and gathers page entries in XpsDocument. LoadPage then parses one page's
 * markup on demand, and FreePage drops the tree again while the entry stays.
 */
#include "convert/xps/xpspackage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

#include "convert/xps/xpsfont.h"
#include "convert/xps/xpsvalues.h"

namespace {

quint16 U16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
quint32 U32(const uchar* p) { return quint32(p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24); }

// The start part's relationship in both forms of the format: the original one and the
// standardised OpenXPS.
const char kFixedRepresentation[] = "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation";
const char kOpenXpsFixedRepresentation[] = "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation";

}  // namespace

XpsDocument::~XpsDocument() {
    for (XpsPageEntry& p : pages)
        XmlFree(p.root);
    for (auto& f : fonts)
        f.second->Release();
}

XpsZip::XpsZip(const QString& path) : m_File(path) {
    m_bReadable = m_File.open(QIODevice::ReadOnly);
    if (!m_bReadable)
        return;
    const qint64 size = m_File.size();
    if (size < 22)
        return;
    // The end record is 22 bytes plus a comment whose length is a 16-bit field, so it starts
    // within the last 22 + 65535 = 65557 bytes.
    const qint64 tail = std::min<qint64>(size, 65557);
    m_File.seek(size - tail);
    const QByteArray end = m_File.read(tail);
    const uchar* e = reinterpret_cast<const uchar*>(end.constData());
    qint64 eocd = -1;
    for (qint64 i = end.size() - 22; i >= 0; --i)
        if (U32(e + i) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd < 0)
        return;
    const quint32 cdSize = U32(e + eocd + 12), cdOffset = U32(e + eocd + 16);
    if (qint64(cdOffset) + cdSize > size)
        return;
    m_File.seek(cdOffset);
    const QByteArray cd = m_File.read(cdSize);
    if (cd.size() != qint64(cdSize))
        return;
    const uchar* c = reinterpret_cast<const uchar*>(cd.constData());
    qint64 pos = 0;
    // A record is 46 fixed bytes followed by name, extra field and comment. The walk ends at the
    // first one that is cut short or lacks the signature, keeping the entries found so far.
    while (pos + 46 <= cd.size() && U32(c + pos) == 0x02014b50) {
        const quint16 nameLength = U16(c + pos + 28), extra = U16(c + pos + 30), comment = U16(c + pos + 32);
        if (pos + 46 + nameLength > cd.size())
            break;
        Entry entry{U16(c + pos + 10), U32(c + pos + 20), U32(c + pos + 24), U32(c + pos + 42)};
        const QByteArray name(reinterpret_cast<const char*>(c + pos + 46), nameLength);
        // Of two entries with the same name the first one counts.
        if (!m_Entries.contains(name))
            m_Entries.insert(name, entry);
        pos += 46 + nameLength + extra + comment;
    }
    m_bZip = true;
}

QByteArray XpsZip::Read(const QByteArray& name, qint64 limit) const {
    auto it = m_Entries.constFind(name);
    if (it == m_Entries.constEnd())
        return QByteArray();
    // 0xFFFFFFFF in a size field is the Zip64 marker for a size kept elsewhere, which is not
    // looked up, so such an entry reads as empty.
    const Entry& entry = it.value();
    // Declared sizes are checked before anything is read or inflated.
    if (qint64(entry.size) > limit || entry.compressedSize == 0xFFFFFFFFu || entry.size == 0xFFFFFFFFu)
        return QByteArray();
    if (!m_File.seek(entry.localOffset))
        return QByteArray();
    const QByteArray header = m_File.read(30);
    if (header.size() != 30 || U32(reinterpret_cast<const uchar*>(header.constData())) != 0x04034b50)
        return QByteArray();
    const uchar* h = reinterpret_cast<const uchar*>(header.constData());
    // The lengths come from the local header, as its extra field may differ from the directory's:
    // a header at 1000 with a 10-byte name and 4 extra bytes puts the data at 1044.
    const qint64 dataOffset = qint64(entry.localOffset) + 30 + U16(h + 26) + U16(h + 28);
    if (dataOffset + entry.compressedSize > m_File.size() || !m_File.seek(dataOffset))
        return QByteArray();
    const QByteArray compressed = m_File.read(entry.compressedSize);
    if (compressed.size() != qint64(entry.compressedSize))
        return QByteArray();
    if (entry.method == 0)
        return compressed.left(int(std::min<qint64>(entry.size, compressed.size())));
    if (entry.method != 8)
        return QByteArray();
    z_stream z;
    memset(&z, 0, sizeof(z));
    // Negative window bits select raw deflate, the form zip stores, without a zlib header or
    // checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return QByteArray();
    // Output never grows past the declared size: an entry that inflates further is damaged.
    QByteArray out(int(entry.size), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int rc = entry.size == 0 ? Z_STREAM_END : inflate(&z, Z_FINISH);
    const qint64 produced = qint64(entry.size) - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK)
        return QByteArray();
    out.truncate(int(produced));
    return out;
}

// The segments act as a stack: "/Documents/1" with "../Pages/1.fpage" pops "1" and gives
// "/Documents/Pages/1.fpage". An empty base still puts a slash in front, so the result is
// absolute.
QByteArray ResolvePartName(const QByteArray& base, const QByteArray& reference) {
    QByteArray joined = reference.startsWith('/') ? reference : base + "/" + reference;
    const bool absolute = joined.startsWith('/');
    std::vector<QByteArray> segments;
    for (const QByteArray& s : joined.split('/')) {
        if (s.isEmpty() || s == ".")
            continue;
        if (s == "..") {
            // A ".." above the root is dropped in an absolute name but kept at the front of a
            // relative one.
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(s);
            continue;
        }
        segments.push_back(s);
    }
    QByteArray out = absolute ? "/" : "";
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i)
            out += '/';
        out += segments[i];
    }
    if (out.isEmpty())
        out = ".";
    return out.left(kXpsMaxNameLength);
}

std::vector<XmlElement*> XmlElementsInOrder(XmlElement* root) {
    std::vector<XmlElement*> out;
    std::vector<XmlElement*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        XmlElement* e = stack.back();
        stack.pop_back();
        out.push_back(e);
        // The sibling goes on the stack below the child, so a whole subtree comes out before the
        // next sibling.
        if (e->nextSibling)
            stack.push_back(e->nextSibling);
        if (e->firstChild)
            stack.push_back(e->firstChild);
    }
    return out;
}

XpsPackage::XpsPackage(XpsDevice* device, const QString& path) : m_pDevice(device), m_Zip(path) {}

QByteArray XpsPackage::ReadPartBytes(const QByteArray& requested) const {
    QByteArray name = requested;
    if (name.startsWith('/'))
        name.remove(0, 1);
    // Leading segments are cut until no ".." is left, so "../../Resources/a.odttf" is looked up as
    // "Resources/a.odttf".
    while (name.contains("..")) {
        const int slash = name.indexOf('/');
        if (slash < 0)
            break;
        name.remove(0, slash + 1);
    }
    QByteArray data = m_Zip.Read(name, kXpsMaxPartSize);
    if (!data.isEmpty())
        return data;
    // With no entry of that name, the part may be split into pieces: name/[0].piece,
    // name/[1].piece and so on, closed by name/[2].last.piece. Each read gets what is left of the
    // size limit, so the pieces share one bound.
    data.clear();
    int n = 0;
    while (true) {
        const QByteArray piece = m_Zip.Read(name + "/[" + QByteArray::number(n) + "].piece",
                                            kXpsMaxPartSize - data.size());
        if (piece.isEmpty())
            break;
        data += piece;
        ++n;
    }
    const QByteArray last =
        m_Zip.Read(name + "/[" + QByteArray::number(n) + "].last.piece", kXpsMaxPartSize - data.size());
    data += last;
    return data;
}

std::unique_ptr<XpsPart> XpsPackage::ReadPart(const QByteArray& name) const {
    QByteArray data = ReadPartBytes(name);
    if (data.isEmpty())
        return nullptr;
    std::unique_ptr<XpsPart> part(new XpsPart);
    part->name = name;
    part->data = data;
    return part;
}

// One walk serves the relationships, the document sequence and the documents, told apart by
// element names. False means the part could not be read or parsed, not that it held nothing of
// use.
bool XpsPackage::ReadStructurePart(XpsDocument* doc, const QByteArray& name) const {
    std::unique_ptr<XpsPart> part = ReadPart(name);
    if (!part)
        return false;
    QByteArray base = name.left(std::max(0, name.lastIndexOf('/')));
    // Targets in a relationships part count from the folder that holds _rels: "/_rels/.rels" gives
    // an empty base.
    const int rels = base.indexOf("/_rels");
    if (rels >= 0)
        base.truncate(rels);
    doc->baseUri = base;
    // name may refer to doc->startPart or an item of doc->documents, both of which the walk below
    // can change, so it is used up before that.
    doc->partUri = name;
    XmlElement* root = XmlParse(part->data.constData(), part->size());
    if (!root)
        return false;
    for (XmlElement* e : XmlElementsInOrder(root)) {
        if (strcmp(e->name, "Relationship") == 0) {
            const char* target = XmlAttributeValue(e, "Target");
            const char* type = XmlAttributeValue(e, "Type");
            if (target && type &&
                (strcmp(type, kFixedRepresentation) == 0 || strcmp(type, kOpenXpsFixedRepresentation) == 0))
                doc->startPart = ResolvePartName(base, target);
        } else if (strcmp(e->name, "DocumentReference") == 0) {
            if (const char* source = XmlAttributeValue(e, "Source")) {
                const QByteArray resolved = ResolvePartName(base, source);
                // Listing a document once also ends ReadPageList's loop when a document refers to
                // itself.
                if (std::find(doc->documents.begin(), doc->documents.end(), resolved) == doc->documents.end())
                    doc->documents.push_back(resolved);
            }
        } else if (strcmp(e->name, "PageContent") == 0) {
            if (const char* source = XmlAttributeValue(e, "Source")) {
                XpsPageEntry page;
                page.name = ResolvePartName(base, source);
                page.width = ReadWholeNumber(XmlAttributeValue(e, "Width"));
                page.height = ReadWholeNumber(XmlAttributeValue(e, "Height"));
                bool known = false;
                for (const XpsPageEntry& p : doc->pages)
                    if (p.name == page.name)
                        known = true;
                if (!known)
                    doc->pages.push_back(page);
            }
        }
    }
    XmlFree(root);
    return true;
}

void XpsPackage::ReadPageList(XpsDocument* doc) const {
    if (!ReadStructurePart(doc, "/_rels/.rels"))
        return;
    if (doc->startPart.isEmpty() || !ReadStructurePart(doc, doc->startPart))
        return;
    // Indexed, because reading a document can append to the list. An unreadable one ends the loop,
    // and the pages gathered before it stay.
    for (size_t i = 0; i < doc->documents.size(); ++i)
        if (!ReadStructurePart(doc, doc->documents[i]))
            break;
}

XpsPageEntry* XpsPackage::LoadPage(XpsDocument* doc, int index, QString* reason) const {
    auto refuse = [reason](const char* why) -> XpsPageEntry* {
        if (reason)
            *reason = QString::fromLatin1(why);
        return nullptr;
    };
    if (index < 0 || index >= int(doc->pages.size()))
        return refuse("the package lists no such page");
    XpsPageEntry* entry = &doc->pages[index];
    if (entry->root)
        return entry;
    std::unique_ptr<XpsPart> part = ReadPart(entry->name);
    if (!part)
        return refuse("its part is missing or cannot be read");
    // Document type declarations are refused outright: no entity is ever expanded.
    if (part->data.contains("<!DOCTYPE"))
        return refuse("its markup holds a DOCTYPE declaration, which is not read");
    XmlElement* root = XmlParse(part->data.constData(), part->size());
    if (!root)
        return refuse("its markup is malformed");
    const char* w = XmlAttributeValue(root, "Width");
    const char* h = XmlAttributeValue(root, "Height");
    if (strcmp(root->name, "FixedPage") != 0) {
        XmlFree(root);
        return refuse("its markup is not a FixedPage");
    }
    if (!w || !h) {
        XmlFree(root);
        return refuse(!w ? "it has no Width" : "it has no Height");
    }
    // Page units are 1/96 inch and points 1/72, hence 0.75: 816 becomes 612, and 793.7 gives
    // 595.275, rounded to 595.
    const double width = std::floor(ReadNumber(w) * 0.75 + 0.5);
    // The range tests are written negated so that NaN, which fails each comparison, is refused
    // before the casts to int.
    const double height = std::floor(ReadNumber(h) * 0.75 + 0.5);
    // A page without area, or one beyond the coordinate range, cannot be converted.
    if (!(width >= 1 && width <= 1000000)) {
        XmlFree(root);
        return refuse("its Width is not a valid size");
    }
    if (!(height >= 1 && height <= 1000000)) {
        XmlFree(root);
        return refuse("its Height is not a valid size");
    }
    // The entry changes only after each check has passed, so a refused page can be asked for
    // again.
    entry->width = int(width);
    entry->height = int(height);
    entry->root = root;
    return entry;
}

void XpsPackage::FreePage(XpsPageEntry* entry) const {
    if (!entry)
        return;
    XmlFree(entry->root);
    // Cleared so that LoadPage parses afresh and ~XpsDocument does not free the tree twice.
    entry->root = nullptr;
}
