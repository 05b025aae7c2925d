/*
 * Turns drawing requests in top-down page points into calls on one XpsPdfWriter, which Begin
 * creates and End closes. A clip is sent first as a path that opens a saved graphics state, and
 * the drawing after it closes that state again. Glyph runs remember the last colours and opacity
 * so that a repeated run can skip the colour operators; page and group changes and calls that
 * disturb the colours mark this memory stale. Begin must come before drawing, since the drawing
 * calls use the writer unchecked.
 */
#include "convert/xps/xpspainter.h"

#include "engine_ext/stream/pdfbytestream.h"

// Levels 1, 2, 3, 2 give the parents -1, 0, 1, 0 and the counts 3, 1, 0, 0: count covers all
// descendants, not just direct children. Links are indexes into the returned list, and a negative
// one means that there is no such node.
std::vector<OutlineNode> BuildOutlineTree(const std::vector<OutlineItem>& items) {
    std::vector<OutlineNode> nodes(items.size());
    std::vector<int> lastChild(items.size(), -1);
    int lastTop = -1;
    for (int i = 0; i < int(items.size()); ++i) {
        OutlineNode& n = nodes[i];
        n.title = items[i].title;
        n.level = items[i].level;
        n.page = items[i].page;
        int parent = -1;
        for (int j = i - 1; j >= 0; --j)
            if (nodes[j].level < n.level) {
                parent = j;
                break;
            }
        n.parent = parent;
        int& previous = parent >= 0 ? lastChild[parent] : lastTop;
        if (previous >= 0) {
            nodes[previous].next = i;
            n.prev = previous;
        }
        previous = i;
        if (parent >= 0) {
            if (nodes[parent].first < 0)
                nodes[parent].first = i;
            nodes[parent].last = i;
        }
        for (int p = parent; p >= 0; p = nodes[p].parent)
            ++nodes[p].count;
    }
    return nodes;
}

XpsPdfPainter::XpsPdfPainter() = default;
XpsPdfPainter::~XpsPdfPainter() = default;

bool XpsPdfPainter::Begin(const QString& pdfPath, int pageCount) {
    m_pWriter.reset(new XpsPdfWriter(pdfPath, pageCount));
    if (!m_pWriter->IsOpen())
        return false;
    // The strings have to be set before WriteDocumentStart, which puts them into the file at once.
    m_pWriter->SetTitle(m_Info.strings[2]);
    m_pWriter->SetAuthor(m_Info.strings[3]);
    m_pWriter->SetSubject(m_Info.strings[4]);
    m_pWriter->SetKeywords(m_Info.strings[5]);
    m_pWriter->SetCreator(m_Info.strings[6]);
    m_pWriter->SetProducer(m_Info.strings[7]);
    m_pWriter->WriteDocumentStart();
    return true;
}

void XpsPdfPainter::NewPage(int width, int height, int pageIndex) {
    m_pWriter->StartPage(float(width), float(height), pageIndex);
    // A new page has a fresh graphics state, so the remembered colours no longer hold. Remembering
    // opacity 0 makes the next visible run select its alpha state.
    m_bColourDirty = true;
    m_LastOpacity = 0;
}

void XpsPdfPainter::BeginGroup() {
    m_pWriter->BeginGroup();
    m_bColourDirty = true;
    m_LastOpacity = 0;
}

int XpsPdfPainter::EndGroup(const QRectF& box) {
    m_bColourDirty = true;
    m_LastOpacity = 0;
    return m_pWriter->EndGroup(box);
}

void XpsPdfPainter::PaintGroup(int form, double alpha, int mask) {
    m_pWriter->PaintGroup(form, alpha, mask);
    m_bColourDirty = true;
    m_LastOpacity = 0;
}

void XpsPdfPainter::WriteOutline(const std::vector<OutlineItem>& items) {
    std::vector<OutlineNode> nodes = BuildOutlineTree(items);
    m_pWriter->WriteOutline(nodes);
}

bool XpsPdfPainter::End() { return m_pWriter && m_pWriter->Close(); }

void XpsPdfPainter::DrawImage(const QPainterPath& clip, const QRectF& target, const QImage& image, bool keepX,
                              bool keepY) {
    // The writer closes the clip's saved state, also when it leaves the image out. The drawing
    // lies between q and Q, so the remembered glyph colours stay valid.
    const bool clipped = !clip.isEmpty();
    if (clipped)
        m_pWriter->WritePath(QBrush(), QPen(Qt::NoPen), clip, XpsPdfWriter::ClipPath, false, nullptr);
    m_pWriter->DrawImage(target, image, keepX, keepY, clipped);
}

void XpsPdfPainter::DrawPath(const StrokeStyle* style, const QPainterPath& path, const QPainterPath& clip,
                             const QBrush& brush, const QPen& pen) {
    m_bColourDirty = true;
    if (clip.isEmpty()) {
        m_pWriter->WritePath(brush, pen, path, XpsPdfWriter::Styled, false, style);
    } else {
        m_pWriter->WritePath(QBrush(), QPen(Qt::NoPen), clip, XpsPdfWriter::ClipPath, false, nullptr);
        m_pWriter->WritePath(brush, pen, path, XpsPdfWriter::Styled, true, style);
    }
}

// The flip is applied after the gradient's own matrix: on a page 800 high, a point 100 below the
// top gets y 700.
void XpsPdfPainter::FillGradient(const QPainterPath& clip, bool radial, const float coords[6],
                                 const std::vector<GradientStop>& stops, const QTransform& matrix, int spread) {
    m_bColourDirty = true;
    if (clip.isEmpty())
        return;
    // The pattern is in the page's default (bottom-up) space.
    const QTransform toDefault = matrix * QTransform(1, 0, 0, -1, 0, m_pWriter->PageHeight());
    PdfPage& p = *m_pWriter->Page();
    p << "q\n/GSa gs\n";
    // Called inside the saved state because, for translucent stops, it selects a soft mask in the
    // page content that must end with this fill.
    const int pattern = m_pWriter->GradientPattern(radial, coords, stops, spread, toDefault);
    if (pattern < 0) {
        p << "Q\n";
        return;
    }
    p << "/PCSp cs /Pat" << pattern << "scn\n";
    m_pWriter->WritePath(QBrush(), QPen(Qt::NoPen), clip, XpsPdfWriter::PatternFill, false, nullptr);
    // Two levels are open here: the q above and the one PatternFill starts.
    p << "Q\nQ\n";
    m_pWriter->AlphaStateStale() = true;
}

void XpsPdfPainter::FillImagePattern(const QPainterPath& clip, const QImage& image,
                                     const std::vector<QTransform>& placements, const QRectF& cell,
                                     const QTransform& matrix) {
    m_bColourDirty = true;
    if (clip.isEmpty())
        return;
    const QTransform toDefault = matrix * QTransform(1, 0, 0, -1, 0, m_pWriter->PageHeight());
    const int pattern = m_pWriter->ImagePattern(image, placements, cell, toDefault);
    if (pattern < 0)
        return;
    PdfPage& p = *m_pWriter->Page();
    p << "q\n/GSa gs\n/Pattern cs /Pat" << pattern << "scn\n";
    m_pWriter->WritePath(QBrush(), QPen(Qt::NoPen), clip, XpsPdfWriter::PatternFill, false, nullptr);
    p << "Q\nQ\n";
    m_pWriter->AlphaStateStale() = true;
}

void XpsPdfPainter::DrawGlyphs(const QByteArray& fontKey, const QPainterPath& clip, double strokeWidth,
                               const QTransform& textSpace, const QString& text, const QColor& fill,
                               const QColor& stroke, FT_Face face, double fontSize,
                               const std::vector<GlyphOrigin>& origins, const QVector<int>& glyphs,
                               double opacity, int renderMode) {
    bool clipped = false;
    if (!clip.isEmpty()) {
        m_pWriter->WritePath(QBrush(), QPen(Qt::NoPen), clip, XpsPdfWriter::ClipPath, false, nullptr);
        clipped = true;
    }
    PdfPage& p = *m_pWriter->Page();
    if (stroke != m_LastStroke || fill != m_LastFill || opacity != m_LastOpacity || m_bColourDirty ||
        renderMode > 0 || clipped) {
        p << "/CSp cs " << SafeRealToString(fill.redF()) << SafeRealToString(fill.greenF())
          << SafeRealToString(fill.blueF()) << "scn\n";
        if (renderMode > 0)
            p << SafeRealToString(stroke.redF()) << SafeRealToString(stroke.greenF())
              << SafeRealToString(stroke.blueF()) << "SCN\n";
        p << "/GSa gs\n";
        // /GSa has just put the alpha back to 1. An unchanged opacity of 0.5 must therefore be
        // selected again, while an unchanged 1 needs nothing more.
        if (opacity != m_LastOpacity || opacity < 1) {
            const int gs = m_pWriter->AlphaState(opacity, 1);
            p << "/GState" << gs << " gs\n";
        }
    }
    // The Q that ends a clipped run brings the earlier colours back, so the values stored below do
    // not describe the page then.
    m_bColourDirty = clipped;
    m_LastFill = fill;
    m_LastStroke = stroke;
    m_LastOpacity = opacity;
    m_pWriter->WriteGlyphRun(fontKey, glyphs, origins, fontSize, face, text, textSpace, renderMode, strokeWidth,
                             clipped);
}
