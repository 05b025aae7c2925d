// Package side of the XPS reading: the zip archive, parts (with interleaved pieces), reference
// resolution, the fixed documents and pages in document order.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "convert/xps/xpsxml.h"

class XpsDevice;
struct XpsFont;
struct ColorSpace;

// Bounds on untrusted packages: a part (one entry or all its pieces together) never inflates to
// more than this many bytes.
constexpr qint64 kXpsMaxPartSize = 256 * 1024 * 1024;
// Longest resolved part name.
constexpr int kXpsMaxNameLength = 1023;

struct XpsPart {
    QByteArray name;
    QByteArray data;  // NUL-terminated by QByteArray
    int size() const { return data.size(); }
};

struct XpsPageEntry {
    QByteArray name;
    int width = 0;
    int height = 0;
    XmlElement* root = nullptr;
};

struct XpsDocument {
    QByteArray startPart;
    std::vector<QByteArray> documents;
    std::vector<XpsPageEntry> pages;
    QByteArray baseUri, partUri;
    std::vector<std::pair<QByteArray, XpsFont*>> fonts;  // newest first
    const ColorSpace* colorSpace = nullptr;
    float colour[8] = {};
    float alpha = 1;
    ~XpsDocument();
};

// Minimal zip reader over a file: stored and deflated entries, sizes checked before and while
// inflating.
class XpsZip {
public:
    explicit XpsZip(const QString& path);
    bool IsReadable() const { return m_bReadable; }
    bool IsZip() const { return m_bZip; }
    bool Contains(const QByteArray& name) const { return m_Entries.contains(name); }
    // The entry's bytes; empty when missing, damaged or larger than limit.
    QByteArray Read(const QByteArray& name, qint64 limit) const;

private:
    struct Entry {
        quint16 method;
        quint32 compressedSize;
        quint32 size;
        quint32 localOffset;
    };
    mutable QFile m_File;
    bool m_bReadable = false;
    bool m_bZip = false;
    QHash<QByteArray, Entry> m_Entries;
};

// Resolves reference against base: an absolute reference as is, any other joined to base;
// then "." and ".." segments and doubled slashes are removed. At most 1023 bytes.
QByteArray ResolvePartName(const QByteArray& base, const QByteArray& reference);

class XpsPackage {
public:
    XpsPackage(XpsDevice* device, const QString& path);
    bool IsReadable() const { return m_Zip.IsReadable(); }

    std::unique_ptr<XpsPart> ReadPart(const QByteArray& name) const;
    QByteArray ReadPartBytes(const QByteArray& name) const;
    void ReadPageList(XpsDocument* document) const;
    // The page's markup, parsed; null when it cannot be read, with the reason in *reason (in
    // the product's words, when reason is given).
    XpsPageEntry* LoadPage(XpsDocument* document, int index, QString* reason = nullptr) const;
    void FreePage(XpsPageEntry* entry) const;

private:
    bool ReadStructurePart(XpsDocument* document, const QByteArray& name) const;
    XpsDevice* m_pDevice;
    XpsZip m_Zip;
};

// Elements of a tree in document order (iterative, any depth).
std::vector<XmlElement*> XmlElementsInOrder(XmlElement* root);
