// One-pass PDF writer of the XPS import: object numbers, offsets, pages, images, shadings,
// graphics states, fonts, outline, cross-reference table.
#pragma once

#include <QBrush>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "convert/xps/xpstypes.h"
#include "platform/system/safefile.h"

class PdfPage;
class QFontSubset;

// Whole-number-free form "%0.4f" without a zero fraction, "0" for zero, then one blank.
// Values are clamped to +-1,000,000 and NaN is written as 0.
QByteArray FixedRealToString(double value);
// RealToString with the same clamping.
QByteArray SafeRealToString(double value);

struct OutlineNode {
    QString title;
    int level = 0;
    int page = 0;  // 1-based position in the package's page list
    int next = -1;
    int prev = -1;
    int parent = -1;
    int first = -1;
    int last = -1;
    int count = 0;
    int objectNumber = -1;
};

class XpsPdfWriter {
public:
    enum PathKind { ClipPath, PatternFill, Styled };

    // Opens a temporary file beside outputPath; Close() renames it over outputPath.
    XpsPdfWriter(const QString& outputPath, int announcedPages);
    ~XpsPdfWriter();
    XpsPdfWriter(const XpsPdfWriter&) = delete;
    XpsPdfWriter& operator=(const XpsPdfWriter&) = delete;

    bool IsOpen() const { return m_bOpen; }
    int PagesStarted() const { return m_PagesStarted; }

    void SetTitle(const QString& s) { m_Title = s; }
    void SetAuthor(const QString& s) { m_Author = s; }
    void SetSubject(const QString& s) { m_Subject = s; }
    void SetKeywords(const QString& s) { m_Keywords = s; }
    void SetCreator(const QString& s) { m_Creator = s; }
    void SetProducer(const QString& s) { m_Producer = s; }
    void SetCreationTime(const QDateTime& t) { m_CreationTime = t.toUTC(); }

    void WriteDocumentStart();
    // Finishes the current page and starts page pageIndex (0-based, of the announced pages).
    void StartPage(float width, float height, int pageIndex);
    void WriteOutline(std::vector<OutlineNode>& nodes);
    // Finishes the document and puts the file in place; false when anything failed to write.
    bool Close();

    int NewObject(int number, bool writeHeader);
    int ReserveObject() { return m_NextObject++; }
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Write(const QByteArray& bytes);
    int WriteCompressed(const QByteArray& data);
    void WriteTextString(const QString& text);
    int ImageObjectFor(const QImage& image, qint64 cacheKey);
    // Shading pattern of a gradient in pattern space; matrix maps it to default page space.
    int GradientPattern(bool radial, const float coords[6], const std::vector<GradientStop>& stops,
                        int spread, const QTransform& matrix);
    // Tiling pattern of an image: each placement maps the image's unit square into the cell,
    // which repeats at its own width and height; matrix maps the cell's space to default page space.
    int ImagePattern(const QImage& image, const std::vector<QTransform>& placements, const QRectF& cell,
                     const QTransform& matrix);

    // Content operations.
    void WritePath(const QBrush& brush, const QPen& pen, const QPainterPath& path, PathKind kind,
                   bool closeQ, const StrokeStyle* style);
    void WritePathElements(const QPainterPath& path);
    void DrawImage(const QRectF& target, const QImage& image, bool keepX, bool keepY, bool clipped);
    void WriteGlyphRun(const QByteArray& fontKey, const QVector<int>& glyphs,
                       const std::vector<GlyphOrigin>& origins, double fontSize, FT_Face face,
                       const QString& text, const QTransform& textSpace, int renderMode,
                       double strokeWidth, bool closeQ);
    // A new constant-alpha graphics state added to the page; returns its number.
    int AlphaState(double fillAlpha, double strokeAlpha);

    // Content written from BeginGroup to EndGroup goes into a transparency group of its own (a
    // form in the page's top-down space, sharing the page's resources, bounded by box, in points;
    // the page when box is empty); EndGroup returns the form's number. Groups nest.
    void BeginGroup();
    int EndGroup(const QRectF& box = QRectF());
    // Paints a group with a constant alpha and, when mask > 0, the alpha of group mask as a soft mask.
    void PaintGroup(int form, double alpha, int mask);

    PdfPage* Page() const { return m_pPage.get(); }
    float PageHeight() const { return m_PageHeight; }
    bool& AlphaStateStale() { return m_bAlphaStale; }

private:
    void FinishPage();
    void FinishDocument();
    void WriteFonts();
    void WriteOutlineNode(std::vector<OutlineNode>& nodes, int i);
    int ShadingFunction(const std::vector<GradientStop>& stops, int from, int to, bool reflect,
                        bool alpha);
    int Number(std::vector<OutlineNode>& nodes, int i);
    int WriteImageObject(int width, int height, int kind, const QByteArray& data, bool jpeg, int mask,
                         bool softMask);

    QDateTime m_CreationTime;
    QString m_Title, m_Author, m_Subject, m_Keywords, m_Creator, m_Producer;
    int m_NextObject = 1;
    int m_AnnouncedPages;
    int m_PagesStarted = 0;
    int m_CurrentPageIndex = -1;
    bool m_bAlphaStale = true;
    float m_PageWidth = 0, m_PageHeight = 0;
    std::vector<qint64> m_Offsets;
    SafeFile m_File;
    bool m_bOpen = false;
    bool m_bFailed = false;
    qint64 m_BytesWritten = 0;
    std::unique_ptr<PdfPage> m_pPage;
    // The pages and groups a group being written is inside, outermost first.
    std::vector<std::unique_ptr<PdfPage>> m_Groups;
    int m_PageResources = 0;  // 0 until a group or the page's end numbers it
    int m_Info = 0, m_Catalog = 0, m_PageTree = 0, m_Outlines = 0, m_DefaultState = 0,
        m_PatternSpace = 0;
    std::vector<int> m_PageObjects;
    std::vector<bool> m_PageWritten;
    QHash<qint64, int> m_ImageCache;
    struct FontEntry {
        QByteArray key;
        FT_Face face;
        std::unique_ptr<QFontSubset> subset;
    };
    std::vector<FontEntry> m_Fonts;
};
