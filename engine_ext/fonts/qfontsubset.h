// Font subsetting: the glyphs our own text uses from one FreeType face, written as a small
// TrueType program (glyphs renumbered from 0), with the ToUnicode CMap and the glyph widths
// that the PDF font dictionaries need.
#pragma once

#include <QByteArray>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVector>

#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

class CPDF_Array;
class CPDF_Font;
class CPDF_Number;

// Appends the outline of the glyph loaded in slot to path, points taken as (x / 64 + origin.x,
// -y / 64 + origin.y) after scaling by scale * 1024 / units-per-em (16.16). The slot's outline
// is scaled in place.
void OutlineToPath(FT_Face face,
                   FT_GlyphSlot slot,
                   const QPointF& origin,
                   QPainterPath& path,
                   int xScale,
                   int yScale);
// Traces a one-bit bitmap (rows of bytesPerRow bytes, most significant bit first) as closed
// rectilinear contours, pixel (x, y) at (x0 + x, y0 + y).
void BitmapToPath(int x0,
                  int y0,
                  const uint8_t* bits,
                  int bytesPerRow,
                  int width,
                  int rows,
                  QPainterPath& path);
// Bytes of an SFNT table of the face; empty when the face is no SFNT font or lacks the table.
QByteArray LoadSfntTable(FT_Face face, uint32_t tag);
// Whether the face keeps its outlines in a CFF or CFF2 table (OpenType "OTTO" fonts).
bool FaceHasCffOutlines(FT_Face face);

class QFontSubset {
public:
    // The face is borrowed; its character size is set to one pixel per font unit while the
    // subset lives. objectId is the number of the PDF font dictionary the subset belongs to.
    QFontSubset(FT_Face face, unsigned int objectId, CPDF_Font* font = nullptr);
    ~QFontSubset();
    QFontSubset(const QFontSubset&) = delete;
    QFontSubset& operator=(const QFontSubset&) = delete;

    // Subset index of the face's glyph, added with its Unicode value when new (index 0 is
    // always glyph 0).
    int AddGlyph(unsigned int glyphIndex, unsigned int unicode);
    int GlyphCount() const { return m_Glyphs.size(); }
    const QVector<unsigned int>& Glyphs() const { return m_Glyphs; }
    const QVector<unsigned int>& Unicodes() const { return m_Unicodes; }

    // The subset's TrueType program; empty when it could not be made (no head table, or a face
    // with CFF outlines, which is never rewritten as TrueType).
    QByteArray ToTrueType();

    // Widths and ToUnicode; the width operations need ToTrueType() to have run.
    QByteArray CreateToUnicodeMap() const;
    QByteArray WidthArray() const;
    bool IsFixedPitch() const;
    std::unique_ptr<CPDF_Number> DefaultWidthObject() const;
    std::unique_ptr<CPDF_Array> WidthArrayObject() const;
    // A width of the 2048-unit em in thousandths of an em, as the width operations write it.
    int ScaledWidth(int width) const;
    const QVector<int>& Widths() const { return m_Widths; }

    // Embed flag: real outlines (set) or empty placeholder glyphs (clear, the default).
    void SetEmbed(bool embed) { m_bEmbed = embed; }
    bool Embed() const { return m_bEmbed; }
    void SetWeight(unsigned int weight) { m_Weight = weight; }

    // Set once the subset, with its current glyphs, has been written into a document.
    bool IsEmbedded() const { return m_bEmbedded; }
    void SetEmbedded(bool embedded) { m_bEmbedded = embedded; }

    unsigned int ObjectId() const { return m_ObjectId; }
    CPDF_Font* EngineFont() const { return m_pFont; }
    FT_Face Face() const { return m_Face; }
    bool HasCffOutlines() const { return m_bCff; }

    // Face properties; the metrics are 26.6 fixed point, the bounding box in font units with
    // x = xMin, y = -yMax.
    const QByteArray& PostScriptName() const { return m_PostScriptName; }
    const QByteArray& Notice() const { return m_Notice; }
    const QString& FamilyName() const { return m_FamilyName; }
    const QRectF& BoundingBox() const { return m_BoundingBox; }
    int EmSquare() const { return m_EmSquare; }
    int Ascent() const { return m_Ascent; }
    int Descent() const { return m_Descent; }
    int Leading() const { return m_Leading; }
    int ItalicAngle() const { return m_ItalicAngle; }
    int CapHeight() const { return m_CapHeight; }
    int LineWidth() const { return m_LineWidth; }
    int StemV() const { return m_StemV; }

private:
    void ReadFaceProperties();
    void SetUnitSize();

    FT_Face m_Face;
    unsigned int m_ObjectId;
    CPDF_Font* m_pFont;
    bool m_bEmbed = false;
    bool m_bEmbedded = false;
    bool m_bCff = false;
    unsigned int m_Weight = 400;
    int m_WidthScaleEm = 0;
    QVector<int> m_Widths;
    QVector<unsigned int> m_Glyphs;
    QVector<unsigned int> m_Unicodes;
    QString m_FamilyName;
    QByteArray m_PostScriptName;
    QByteArray m_Notice;
    QRectF m_BoundingBox;
    int m_EmSquare = 0;
    int m_Ascent = 0;
    int m_Descent = 0;
    int m_Leading = 0;
    int m_ItalicAngle = 0;
    int m_CapHeight = 0;
    int m_LineWidth = 0;
    int m_StemV = 4224;
};
