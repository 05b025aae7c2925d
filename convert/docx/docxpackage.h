// A minimal word-processor package (.docx): the main document built as a DOM while paragraphs,
// runs, pictures and section breaks are added, one PNG entry per picture, and the content types
// and relationships parts. Everything the document shows is direct formatting.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class SafeOutputFile;
class QZipWriter;

class DocxRun {
public:
    DocxRun(QDomDocument* document, const QDomElement& paragraph);
    // Appends w:t holding the text (XML-invalid characters dropped), the run properties before it.
    void AddText(const QString& text);
    // `scale`: the glyphs' width in percent of their height's (100: as the font draws them).
    void SetFormat(const QString& font,
                   bool italic,
                   bool bold,
                   bool strike,
                   const QColor& colour,
                   double size,
                   int scale = 100);
    // An anchored drawing is placed offsetX from the page's left edge and offsetY below the
    // paragraph, text above and below it; one `behind` the text is placed offsetY below the page's
    // top edge and takes no room.
    void AddDrawing(int imageNumber,
                    int drawingId,
                    const QString& relationshipId,
                    qint64 cx,
                    qint64 cy,
                    qint64 offsetX,
                    qint64 offsetY,
                    bool isInline,
                    bool behind = false);
    QDomElement Element() const { return run; }

private:
    QDomDocument* document;
    QDomElement paragraph;
    QDomElement run;
    QDomElement properties;
};

class DocxParagraph {
public:
    DocxParagraph(QDomDocument* document, std::vector<std::unique_ptr<DocxRun>>* runs);
    DocxRun* AddRun(const QString& text = QString());
    void AlignBoth() { SetAlignment(QStringLiteral("both")); }
    void AlignCenter() { SetAlignment(QStringLiteral("center")); }
    void AlignLeft() { SetAlignment(QStringLiteral("left")); }
    void AlignRight() { SetAlignment(QStringLiteral("right")); }
    void SetFontSize(int size);
    void SetIndent(int firstLine, int left);
    // Space before and after and the line spacing in twips; the spacing is in 240ths of a line,
    // or the exact distance between lines with `exact`.
    void SetSpacing(int before, int after, int line, bool exact = false);
    // Places the paragraph in a frame at (x, y) from the page's top-left corner, `width` wide and
    // as high as its text, other text not kept out of its place; twips.
    void SetFrame(int x, int y, int width);
    void SetSectionProperties(int top, int right, int bottom, int left, int header, int footer, int gutter,
                              int width, int height, bool landscape);
    QDomElement Element() const { return paragraph; }
    QDomElement Properties() const { return properties; }

private:
    void SetAlignment(const QString& value);
    // Puts a child into w:pPr in the standard's order, replacing one of the same name.
    void PutProperty(const QDomElement& child);

    QDomDocument* document;
    std::vector<std::unique_ptr<DocxRun>>* runs;
    QDomElement paragraph;
    QDomElement properties;
    QDomElement section;
};

class DocxContentTypes {
public:
    DocxContentTypes();
    void AddDefault(const QString& extension);
    QByteArray ToXml() const;

private:
    QMap<QString, QString> defaults;
    QMap<QString, QString> overrides;
};

struct DocxRelationship {
    QString target;
    QString type;
    QString id;
};

class DocxRelationships {
public:
    void AddOfficeDocument();
    void AddImage(const QString& fileName, const QString& id);
    void Add(const QString& target, const QString& type, const QString& id);
    QString NextId() const { return QStringLiteral("rId%1").arg(list.size() + 1); }
    QByteArray ToXml() const;
    const QList<DocxRelationship>& Relationships() const { return list; }

private:
    QList<DocxRelationship> list;
};

class DocxPackage {
public:
    // Opens a temporary file beside the path; the path itself is replaced only by a complete Save.
    explicit DocxPackage(const QString& path);
    ~DocxPackage();

    void InitDocument();
    DocxParagraph* AddParagraph(const QString& text = QString());
    DocxParagraph* CurrentParagraph();
    // A picture run; size in whole points, offsets in EMU. A picture that cannot be encoded adds
    // nothing. Returns whether the picture went in. A picture `behind` the text is placed from the
    // page's top-left corner and takes no room.
    bool AddImage(DocxParagraph* paragraph,
                  const QImage& image,
                  const QSize& size,
                  qint64 offsetX,
                  qint64 offsetY,
                  bool isInline,
                  const QString& format,
                  bool behind = false);
    // The body's last section properties, those of the last page: margins and size in twips.
    void Finish(int top, int right, int bottom, int left, int header, int footer, int gutter, int width, int height,
                bool landscape);
    // Writes the XML parts, closes the zip and puts it in place of the path; false on any
    // failure, which leaves an existing file at the path as it was.
    bool Save();
    // Why the package could not be written.
    QString ErrorString() const { return reason; }

    QDomDocument& Document() { return document; }
    QDomElement Body() const { return body; }

private:
    bool AddPackageFile(const QString& name, const QByteArray& bytes);

    QString path;
    QDomDocument document;
    QDomElement body;
    QDomElement finalSection;
    DocxParagraph* current = nullptr;
    DocxContentTypes contentTypes;
    DocxRelationships packageRelationships;
    DocxRelationships documentRelationships;
    std::unique_ptr<SafeOutputFile> file;
    std::unique_ptr<QZipWriter> zip;
    bool failed = false;
    QString reason;
    int imageNumber = 1;
    int drawingId = 0;
    std::vector<std::unique_ptr<DocxParagraph>> paragraphs;
    std::vector<std::unique_ptr<DocxRun>> runs;
};
