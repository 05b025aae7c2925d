// What the page view's table and Word exports need from the export jobs of the conversion
// subsystem, which sits above the page view and hands its jobs in as PageExportJob.
#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

class CPDF_Page;
class PDFShape;
class QImage;
class QSize;
class QSizeF;

// One ruled table found in a page image: its outer frame and the x of its column lines and the
// y of its row lines, in image pixels.
struct PageTable {
    QRect area;
    QList<int> columns;
    QList<int> rows;
};

// A table export job (CSV, spreadsheet or Word tables). The job passed to a page's table export
// implements it beside PageExportJob; its detector finds the ruled tables of a page image.
class TableDocument {
public:
    virtual ~TableDocument() = default;
    virtual QList<PageTable> DetectTables(const QImage& image, const QSize& imageSize, const QSizeF& pageSize,
                                          const QList<PDFShape*>& shapes) = 0;
    // One page's tables with the image size, the page size in points, the page's shapes, the
    // page index and the engine page.
    virtual void AddTables(const QList<PageTable>& tables, const QSize& imageSize, const QSizeF& pageSize,
                           const QList<PDFShape*>& shapes, int pageIndex, CPDF_Page* page) = 0;
};

// A run of characters of one style in a paragraph of the Word export.
struct WordRun {
    QString text;
    QString font;
    bool bold = false;
    bool italic = false;
    QColor colour;
    double size = 0;
    // The glyphs' width in percent of their height's, as the page scales them (100: unscaled).
    int scale = 100;
};

struct WordParagraph {
    QList<WordRun> runs;
    QList<QRectF> lines;
    QRectF rect;
    // The distance between the baselines of its lines as the page sets them (0: one line).
    double linePitch = 0;
    // Where the paragraph is placed on the page (a frame as wide, as high as its text), for pages
    // whose blocks, one below the other, would take more than a page (columns, grids, blocks side
    // by side); empty: the paragraph flows.
    QRectF frame;
    QString Text() const {
        QString t;
        for (const WordRun& r : runs)
            t += r.text;
        return t;
    }
};

// The Word writer of a Word export job, which implements it beside PageExportJob. Lengths are in
// points unless named otherwise.
class WordDocument {
public:
    virtual ~WordDocument() = default;
    // Starts the section of a page.
    virtual void SetPageSize(double width, double height) = 0;
    virtual double GetTopMarginPoints() = 0;
    // The font size of the last paragraph written (11 at the start).
    virtual double GetLastFontSize() = 0;
    virtual bool IsFillEmptyLines() = 0;
    virtual void AddEmptyLine(double fontSize) = 0;
    // Space before and after and the line spacing, in twentieths of a point.
    virtual void SetSpacing(int before, int after, int line) = 0;
    // One block of the page's text as a paragraph: its runs in reading order, each with the
    // font, weight, slant, colour and size (points, as the page draws it) of its characters, and
    // the rectangles of its lines and the block (points from the page's top-left corner).
    virtual void AddParagraph(const WordParagraph& paragraph, bool keepOpen) = 0;
    virtual void AddImage(const QImage& image, const QSize& size, double left, double right, int spaceBefore,
                          bool newParagraph, bool keepOpen) = 0;
    // A picture that text lies on, at its place on the page (points from the page's top-left
    // corner), behind the text and taking no room; starts the paragraph the next text block goes
    // on.
    virtual void AddImageBehindText(const QImage& image, const QRectF& rect) {
        AddImage(image, rect.size().toSize(), rect.left(), rect.right(), 0, true, false);
    }
    // Ends the section of a page that is not the last.
    virtual void AddSection() = 0;
    virtual void AdvanceProgress(int steps) = 0;
};
