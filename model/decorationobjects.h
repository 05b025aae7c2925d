// Page decorations as tagged form XObjects: the content of a text block or a colour fill, the
// builders that make the XObject with its form page object, and the tag in PieceInfo /
// ADBE_CompoundType (Private kind name, LastModified, DocSettings) by which the decorations are
// found again after a save.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPair>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Font;
class CPDF_FormObject;
class CPDF_Stream;
class QFontSubset;

// Kind of a decoration, as CPDF_FormObject keeps it: 0 none, 1 header or footer, 2 watermark,
// 3 background, 5 rich text, 6 header or footer with a Bates number.
using DecorationKind = int;

// Appends the operators that draw the text in the font (Fm1) at size and colour, one line per
// line feed, underlined when asked; the glyphs go into the subset. Returns the block's width and
// height in points. The text holds at least one character.
QPair<float, float> WriteDecorationText(QByteArray& buffer, CPDF_Font* font, QFontSubset* subset, float size,
                                        const QColor& colour, const QString& text, bool underline);
// A fill of the rectangle (left, top, width, height) in the colour.
QByteArray WriteColorFillContent(const QColor& colour, const QRectF& rect);

// A text decoration (with a font) or a colour fill (without) over the content; the XObject is
// added to the document. The caller owns the returned form object.
std::unique_ptr<CPDF_FormObject> CreateDecorationXObject(const QByteArray& content, CPDF_Font* font,
                                                         const QRectF& rect, CPDF_Document* document,
                                                         CPDF_Dictionary* pageResources, DecorationKind kind,
                                                         int rotation);
// One header or footer box: kind 6 with the Bates flag, else 1; the settings document goes into
// a DocSettings stream; an empty lastModified stands for the present time. With settingsStream
// the boxes of one page share that stream: a number other than 0 names the one to take (the
// settings are then not written again), and the number of a new one is put there.
std::unique_ptr<CPDF_FormObject> CreateHeaderFooterXObject(const QByteArray& content, const QByteArray& settings,
                                                           CPDF_Font* font, const QRectF& rect,
                                                           CPDF_Document* document, CPDF_Dictionary* pageResources,
                                                           int rotation, bool bates, const QString& lastModified,
                                                           uint32_t* settingsStream = nullptr);
// Tags a source form (from a file page or an image) in place as a decoration of the kind and
// makes it an object of the document. Null without a stream or document.
std::unique_ptr<CPDF_FormObject> CreateFilePageXObject(CPDF_Stream* source, CPDF_Document* document,
                                                       CPDF_Dictionary* pageResources, DecorationKind kind,
                                                       int rotation, bool transparencyGroup);

// The LastModified text of a new decoration: the present time as a PDF date, but always a later
// second than the text given out before in this process, so that two applications never share
// a key.
QString NextDecorationDate();
// While one lives, every decoration made without a LastModified text of its own takes the one
// date of the scope: the objects of one application share one key. Scopes nest; the outermost
// gives the date.
class DecorationDateScope {
public:
    DecorationDateScope();
    // A scope of a fixed date that takes nothing from the clock (previews).
    explicit DecorationDateScope(const QString& fixed);
    ~DecorationDateScope();
    DecorationDateScope(const DecorationDateScope&) = delete;
    DecorationDateScope& operator=(const DecorationDateScope&) = delete;
    static QString Current();
};

// Write Private and LastModified into pieceInfo's ADBE_CompoundType (which must exist).
void SetDecorationKind(CPDF_Dictionary* pieceInfo, DecorationKind kind);
void SetDecorationLastModified(CPDF_Dictionary* pieceInfo, const QString& text);

// The LastModified text of a decoration form, empty when it has none.
QString DecorationLastModified(const CPDF_FormObject* form);
// The settings document of a header or footer box, decoded; empty when it has none.
QByteArray DecorationSettings(const CPDF_FormObject* form);

// Pages a file offers as a decoration source: a PDF's page count, 1 for an image, 0 otherwise.
int GetFilePageCount(const QString& path);
