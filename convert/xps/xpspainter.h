// Drawing operations of the XPS import on the PDF writer, with the glyph colour cache and the
// document-level steps (begin, pages, outline, end).
#pragma once

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "convert/xps/xpspdfwriter.h"
#include "convert/xps/xpstypes.h"

// The ten document-information strings: 0 category, 1 description, 2 title, 3 creator
// (written as /Author), 4 subject, 5 keywords, 6 creator, 7 producer, 8 and 9 unused.
class PdfInfo {
public:
    virtual ~PdfInfo() = default;
    QString strings[10];
};

struct OutlineItem {
    int level = 0;
    QString title;
    int page = 0;
};

// Builds the linked outline records of a flat list in document order: the parent of an item is
// the nearest earlier item of a lower level, siblings are linked in list order.
std::vector<OutlineNode> BuildOutlineTree(const std::vector<OutlineItem>& items);

class XpsPdfPainter {
public:
    XpsPdfPainter();
    ~XpsPdfPainter();

    void SetInfo(const PdfInfo& info) { m_Info = info; }
    // Opens the output and writes the document start; false when the file cannot be made.
    bool Begin(const QString& pdfPath, int pageCount);
    void NewPage(int width, int height, int pageIndex);
    void WriteOutline(const std::vector<OutlineItem>& items);
    // Finishes and puts the file in place; false when it could not be written.
    bool End();

    void DrawImage(const QPainterPath& clip, const QRectF& target, const QImage& image, bool keepX, bool keepY);
    void DrawPath(const StrokeStyle* style, const QPainterPath& path, const QPainterPath& clip, const QBrush& brush,
                  const QPen& pen);
    // Gradient over the clip path; coords are in gradient space (linear: x1 y1 x2 y2; radial:
    // focal x y, centre x y, radius), matrix maps gradient space to page points, top-down.
    void FillGradient(const QPainterPath& clip, bool radial, const float coords[6],
                      const std::vector<GradientStop>& stops, const QTransform& matrix, int spread);
    // Image tiles over the clip path as one tiling pattern: placements put the image (unit
    // square) into the cell, matrix maps the cell's space to page points, top-down.
    void FillImagePattern(const QPainterPath& clip, const QImage& image, const std::vector<QTransform>& placements,
                          const QRectF& cell, const QTransform& matrix);
    void DrawGlyphs(const QByteArray& fontKey, const QPainterPath& clip, double strokeWidth,
                    const QTransform& textSpace, const QString& text, const QColor& fill, const QColor& stroke,
                    FT_Face face, double fontSize, const std::vector<GlyphOrigin>& origins,
                    const QVector<int>& glyphs, double opacity, int renderMode);

    // A transparency group: content drawn between them, painted by PaintGroup.
    void BeginGroup();
    int EndGroup(const QRectF& box);
    void PaintGroup(int form, double alpha, int mask);

    XpsPdfWriter* Writer() const { return m_pWriter.get(); }

private:
    PdfInfo m_Info;
    std::unique_ptr<XpsPdfWriter> m_pWriter;
    bool m_bColourDirty = true;
    QColor m_LastStroke, m_LastFill;
    double m_LastOpacity = 0;
};
